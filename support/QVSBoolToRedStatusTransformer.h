#pragma once
// A status light that shows red ("NSStatusUnavailable") for true.

#include "support/QVSBoolToStatusTransformer.h"

class QVSBoolToRedStatusTransformer : public QVSBoolToStatusTransformer
{
public:
    QVSBoolToRedStatusTransformer() : QVSBoolToStatusTransformer(2) {}
};

#pragma once
// Power sources for tests: answers the descriptions, warning level and adapter details the test
// sets, and counts how often the descriptions are asked for. At first: no sources, warning
// level 1 (none), no adapter.

#include "platform/PowerSources.h"

namespace platform {

class FakePowerSources : public PowerSources
{
public:
    std::optional<QList<PlistValue::Dict>> descriptions() override
    {
        ++descriptionRequests;
        return sources;
    }
    int batteryWarningLevel() override { return warningLevel; }
    std::optional<PlistValue::Dict> externalPowerAdapterDetails() override { return adapter; }

    std::optional<QList<PlistValue::Dict>> sources = QList<PlistValue::Dict>{};
    int warningLevel = 1;
    std::optional<PlistValue::Dict> adapter;
    int descriptionRequests = 0;
};

} // namespace platform

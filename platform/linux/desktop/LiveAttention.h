#pragma once
// The live attention backend: QApplication::alert for requests, QWidget::activateWindow to come forward.
#include "platform/Attention.h"

#include <memory>

namespace platform {

// A new live backend. Never nullptr.
std::unique_ptr<Attention> createLiveAttention();

} // namespace platform

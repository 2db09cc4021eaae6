#pragma once
// The logging category of the hardware model's own subsystem; its other files log under the
// platform's categories of the subsystem they belong to (platform::lcBluetooth, lcMachine,
// lcProcess, see platform/core/Log.h).

#include "platform/core/Log.h"

Q_DECLARE_LOGGING_CATEGORY(lcBattery)   // "ampervale.battery": batteries and power sources

#pragma once
// The logging categories of the application: its own below, the ones it shares with the lower
// layers (lcApp, lcHistory, platform::lcNotifications, platform::lcFiles ...) from their headers.
// One can be turned on or off alone: QT_LOGGING_RULES="ampervale.capacitylog.debug=true".

#include "support/Logging.h"

Q_DECLARE_LOGGING_CATEGORY(lcCapacityLog)   // "ampervale.capacitylog": the capacity log and its file

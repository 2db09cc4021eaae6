#pragma once
// The logging categories of the application library, shared with the application above it (see
// platform/core/Log.h and device_data/Logging.h for the lower layers').

#include "device_data/Logging.h"

Q_DECLARE_LOGGING_CATEGORY(lcApp)       // "ampervale.app": start-up, windows, menus, bindings, diagnostics
Q_DECLARE_LOGGING_CATEGORY(lcHistory)   // "ampervale.history": history buffers, archive, CSV export

/*
 * Defines the battery logging category declared in the header.
 */
#include "device_data/Logging.h"

Q_LOGGING_CATEGORY(lcBattery, "ampervale.battery")

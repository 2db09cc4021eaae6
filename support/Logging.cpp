/*
 * Defines the application's two logging categories with their names.
 */
#include "support/Logging.h"

Q_LOGGING_CATEGORY(lcApp, "ampervale.app")
Q_LOGGING_CATEGORY(lcHistory, "ampervale.history")

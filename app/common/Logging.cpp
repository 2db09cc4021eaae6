#include "app/common/Logging.h"

Q_LOGGING_CATEGORY(lcApp, "ampervale.app")
Q_LOGGING_CATEGORY(lcHistory, "ampervale.history")
Q_LOGGING_CATEGORY(lcCapacityLog, "ampervale.capacitylog")
Q_LOGGING_CATEGORY(lcNotifications, "ampervale.notifications")
Q_LOGGING_CATEGORY(lcFiles, "ampervale.files")

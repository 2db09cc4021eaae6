/*
 * Defines the capacity log's logging category under the name "ampervale.capacitylog".
 */
#include "app/common/Logging.h"

Q_LOGGING_CATEGORY(lcCapacityLog, "ampervale.capacitylog")

#pragma once
// The logging categories of the application, one per feature, so that one can be turned on or off
// alone (QT_LOGGING_RULES="ampervale.history.debug=true", "ampervale.capacitylog=false", ...).

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)             // "ampervale.app": start-up, preferences, windows, menus
Q_DECLARE_LOGGING_CATEGORY(lcHistory)         // "ampervale.history": history buffers, archive, CSV export
Q_DECLARE_LOGGING_CATEGORY(lcCapacityLog)     // "ampervale.capacitylog": the capacity log and its file
Q_DECLARE_LOGGING_CATEGORY(lcNotifications)   // "ampervale.notifications": notification rules and warnings
Q_DECLARE_LOGGING_CATEGORY(lcFiles)           // "ampervale.files": the application-support folder

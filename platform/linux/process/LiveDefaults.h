#pragma once
// The live defaults: a QSettings INI file, ~/.config/Ampervale/Ampervale.conf unless another path
// is given (see Defaults.h for how values read back and how an unreadable file is handled).

#include "platform/Defaults.h"

#include <memory>

namespace platform {

// A new live store on the settings file at path ("" for the user's). Never nullptr.
std::unique_ptr<Defaults> createLiveDefaults(const QString &path = QString());

} // namespace platform

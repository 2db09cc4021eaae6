#pragma once
// The refusals to run before the application controller is made: each logs its reason, tells the
// user in an alert and answers the process's exit status (kExitStatus, not 0).
//
// - No home folder (HOME unset and none in the user's account): every file path would be wrong.
// - The single-instance lock cannot be taken and no running Ampervale holds it: this process would
//   be a second writer of the history archive and the capacity log.

#include "platform/SingleInstance.h"

#include <QString>

namespace LaunchRefusal {

inline constexpr int kExitStatus = 1;

int refuseWithoutHomeFolder();
// reason: why the lock could not be taken (platform::SingleInstance::failureReason()); failure
// chooses what the user is told to do (platform::SingleInstance::failure()).
int refuseWithoutInstanceLock(const QString &reason,
                              platform::SingleInstance::Failure failure = platform::SingleInstance::Failure::CannotCreate);

} // namespace LaunchRefusal

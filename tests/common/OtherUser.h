#pragma once

// The account the programs a test starts run as when the test runs as root (nobody), so that the
// program meets its files as a user meets them: root would read and write every file.

#include <QString>

#include <sys/types.h>

namespace OtherUser {

constexpr uid_t kUid = 65534;
constexpr gid_t kGid = 65534;

bool testRunsAsRoot();

// Gives up root for the other user, as setpriv --reuid=65534 --regid=65534 --clear-groups does.
// For a child between fork and exec; false when a step fails.
bool become();

// The built program where the other user can run it: the checkout may lie in a folder that other
// users cannot enter (a clone in /root, or in a folder made by mktemp -d). A link to the same file
// (or a copy, across file systems) in a folder of the test's own that every user may enter; the
// program needs nothing else beside it. The same path for the whole test run; built itself when
// neither can be made.
QString programItCanRun(const QString &built);

} // namespace OtherUser

#pragma once
// The user's home folder, which every data and settings path is built on.
//
// A process started without HOME (or with it empty) would put its files under "/" ("//.config/...").
// ensureHomeVariable() sets HOME from the user's account entry in that case, before anything builds
// a path; it answers the home folder, or "" when HOME is unset and the account names no absolute
// folder (logged): the process must then not run.
//
// accountHomeFolder() is the account entry's folder for the effective user ("" when there is none).
// Call ensureHomeVariable() first thing in main, before any thread starts (it changes the
// environment).

#include <QString>

namespace platform::HomeFolder {

QString accountHomeFolder();
QString ensureHomeVariable();

} // namespace platform::HomeFolder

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

// The XDG base folders of the user, by the XDG Base Directory rules: XDG_CONFIG_HOME and
// XDG_DATA_HOME when they hold an absolute path, else HOME + "/.config" and HOME +
// "/.local/share". A relative value is ignored (logged once per variable). Not created here.
// "" when HOME is not set either.
// whyNot, when given, gets the system's reason when the folder is "" for a folder that can be
// neither made nor opened.
QString configHome(QString *whyNot = nullptr);
QString dataHome(QString *whyNot = nullptr);
// The same folders as the bytes the environment names, for telling the user of a folder that
// cannot be used ("" folders included).
QByteArray configHomeBytes();
QByteArray dataHomeBytes();

// A path from the environment as a text that names the same bytes. A path that is valid UTF-8 is
// that text. One that is not (HOME=/home/caf\xe9 written in Latin-1) has no such text in Qt, whose
// file names are UTF-8: its folder part up to the last component that is not valid UTF-8 is
// created when missing (mode 0700) and held open for the rest of the process, and the answer is
// "/proc/self/fd/<n>" followed by the rest, which the system resolves to the very folder. ""
// (logged once, the folder named as a shell shows it) when that folder can be neither made nor
// opened, so nothing is written elsewhere; whyNot then gets the system's reason.
QString pathKeepingBytes(const QByteArray &path, QString *whyNot = nullptr);

} // namespace platform::HomeFolder

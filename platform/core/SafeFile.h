#pragma once
// Safe writing of the application's own files.
//
// writeAtomically(): the bytes go to a temporary file in the destination's folder (QSaveFile),
// which replaces the destination only once everything was written and flushed. On any failure the
// destination keeps its old content (or stays absent) and no temporary file is left behind.
//
// A file that is read but cannot be parsed is never written over: its owner moves it aside first,
// under "<name>.unreadable-<yyyyMMdd-HHmmss>" (the local time of the shared clock; when that name is
// taken, "-2", "-3", ... follow), and the move is logged, so what the user had stays on disk. A link
// to a regular file is kept: what it leads to is copied aside, and the next write goes through it.
// A file that cannot be opened for lack of permission is not damaged: its owner leaves it alone for
// the whole run (never renamed, replaced or written), keeps its store in memory, logs the reason
// and notes the file (noteFileWithoutPermission) so that the user is told once.
// A readable file that its owner rewrites in another form (an older version's file, a file whose
// damaged parts were dropped) is copied aside first under "<name>.previous-<yyyyMMdd-HHmmss>".
//
// Main thread only.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

namespace SafeFile {

// True when something is at path that is neither a regular file nor a folder, nor a link to one:
// a named pipe, a socket, a device, or a link to one of these. Such an entry is never opened or
// written through: its owner sets it aside (the entry itself, not what a link leads to).
bool isSpecialFile(const QString &path);

// Opens path for reading when it is a regular file (or a link to one), without waiting on a named
// pipe or a device. false with an English reason in error otherwise.
bool openRegularFileForReading(QFile &file, const QString &path, QString *error = nullptr);

// True when path is a regular file (or a link to one) that this process may not open for reading
// (the system answers EACCES or EPERM); *error, when given, gets the system's reason. Anything else
// (no entry, a special file, a file that opens) answers false.
bool isUnreadableForLackOfPermission(const QString &path, QString *error = nullptr);

// The files that could not be read for lack of permission in this run, each noted once, so that the
// application tells the user once which files and what to do. takeFilesWithoutPermission() answers
// them in the order noted and forgets them.
void noteFileWithoutPermission(const QString &path);
QStringList takeFilesWithoutPermission();

// Writes bytes to path atomically. false with an English reason in error when the temporary file
// could not be created, written or renamed into place (path is then unchanged), or when path is a
// special file (isSpecialFile): nothing is written through it.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// The aside name for path now: "<path>.unreadable-<yyyyMMdd-HHmmss>", with "-2", "-3", ... appended
// when something of that name exists.
QString unreadableAsidePath(const QString &path);

// Renames the plain file at path to unreadableAsidePath(path) and logs it (error level) with reason.
// A special file (isSpecialFile) is renamed aside alike: the entry itself, never what it leads to.
// A link to a regular file stays where it is: what it leads to is copied aside, so that the user's
// link (to a dotfile, say) keeps working and the next write goes through it to its target.
// Answers the new path; "" when there is neither at path (nothing logged) or the rename failed
// (logged; the file then stays where it was).
QString moveUnreadableFileAside(const QString &path, const QString &reason);

// The same, but copies the file and leaves it in place (for a file that was read in part and is
// still in use).
QString copyUnreadableFileAside(const QString &path, const QString &reason);

// The name for a copy of a readable file's previous content: "<path>.previous-<yyyyMMdd-HHmmss>",
// with "-2", "-3", ... appended when something of that name exists.
QString previousCopyPath(const QString &path);

// Copies the plain file at path to previousCopyPath(path), leaves it in place and logs it (warning
// level) with reason. Answers the copy's path; "" when there is no plain file at path (nothing
// logged) or the copy failed (logged).
QString keepCopyBeforeRewriting(const QString &path, const QString &reason);

// A process that ends between creating the temporary file of writeAtomically() and renaming it
// leaves "<name>.XXXXXX" (six letters or digits) beside the file. Removes, in folder, every plain
// file of that form whose <name> isOwnFile() accepts, logging each; no other name is touched, nor
// one whose six characters are all lowercase letters (a word such as "backup" names a user's copy).
// Answers how many were removed.
int removeLeftoverTemporaryFiles(const QString &folder, const std::function<bool(const QString &name)> &isOwnFile);

// Tests: the file system cannot be made to refuse a write or a rename for every user (root may do
// anything), so a test can make these operations fail. The hook is asked with the operation and
// the destination path just before the temporary file would replace the destination (Write) or the
// file would be renamed or copied aside, or its previous copy kept (SetAside); a non-empty answer
// makes the operation fail there with that text as its reason, as the file system's refusal would.
// nullptr removes it.
enum class Operation { Write, SetAside };
void setFailureHookForTesting(std::function<QString(Operation operation, const QString &path)> hook);

} // namespace SafeFile
} // namespace platform

#pragma once
// Safe writing of the application's own files.
//
// writeAtomically(): the bytes go to a temporary file in the destination's folder (QSaveFile),
// which replaces the destination only once everything was written and flushed. On any failure the
// destination keeps its old content (or stays absent) and no temporary file is left behind.
//
// A file that is read but cannot be parsed is never written over: its owner moves it aside first,
// under "<name>.unreadable-<yyyyMMdd-HHmmss>" (the local time of the moment its owner gives, read
// from its clock; when that name is taken, "-2", "-3", ... follow), and the move is logged, so what
// the user had stays on disk. A link to a regular file is kept: what it leads to is copied aside,
// and the next write goes through it.
// A file that cannot be opened for lack of permission is not damaged: its owner leaves it alone for
// the whole run (never renamed, replaced or written), keeps its store in memory, logs the reason
// and notes the file in the list of file notes it is handed (FileNotes::noteWithoutPermission) so
// that the user is told once.
// A readable file that its owner rewrites in another form (an older version's file, a file whose
// damaged parts were dropped) is copied aside first under "<name>.previous-<yyyyMMdd-HHmmss>".
//
// Main thread only.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QList>
#include <QStringList>

#include <functional>
#include <utility>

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

// True for the system's answers that mean "not allowed" (EACCES, EPERM), as opposed to a missing,
// damaged or busy file.
bool isPermissionError(int systemError);

// What is at one of the application's own paths, and whether the application may use it. Each
// file the application keeps checks its path this way first, so that every state of a path is
// handled alike for all of them.
enum class PathState {
    Missing,        // nothing there, or a link that leads nowhere: the file is made (through the link)
    File,           // a regular file, or a link to one, that this process may open for reading
    NoPermission,   // a file it may not read, or a folder on the way it may not enter
    Loop,           // a loop of links (or too many links in a row) on the way
    Special,        // a named pipe, socket or device, or a link to one
    Folder,         // a folder, or a link to one
    Unusable,       // anything else the system refuses (a file in place of a folder on the way, a
                    // name too long, ...)
};

// Every state, for tables that must cover them all.
inline constexpr PathState kPathStates[] = {PathState::Missing, PathState::File,    PathState::NoPermission,
                                            PathState::Loop,    PathState::Special, PathState::Folder,
                                            PathState::Unusable};

struct PathCheck
{
    PathState state = PathState::Missing;
    QString reason;          // the system's reason, for NoPermission, Loop, Folder and Unusable
    QString blockingFolder;  // NoPermission: the folder that cannot be entered, when that is the cause
    // Missing and File: whether an atomic write can make or replace the file (the file, or what a
    // link leads to, belongs to this process's user and may be written, and its folder, or the
    // nearest folder that exists on the way to it, may be written and entered). saveReason says
    // why not; saveForLackOfPermission tells a refusal of the system's permissions (or a file of
    // another account) from anything else.
    bool canSave = false;
    QString saveReason;
    bool saveForLackOfPermission = false;
};

PathCheck checkPath(const QString &path);

// Makes the missing folders on the way to the file at path, or to what the links at path lead to
// (mode 0700). false when they cannot be made; *error, when given, gets the system's reason.
bool makeFoldersFor(const QString &path, QString *error = nullptr);
// Makes the folders of path (its bytes) that are missing, each with mode 0700 (as the XDG rules
// ask). A link on the way that leads nowhere (a dotfiles or synced folder not there yet) is
// followed: what it names is made, however many links lead there. false when one can be neither
// made nor found (a file on the way, a loop of links, no permission); *error, when given, gets the
// system's reason.
bool makeFolders(const QByteArray &folder, QString *error = nullptr);

// What the user is told about a file of the application's own, each its own heading.
enum class FileTrouble {
    CannotRead,   // may not be read (permissions): left alone, its store lives in memory
    CannotUse,    // the path cannot hold the file (a folder, a loop of links, a file on the way, a
                  // name too long): left alone, its store lives in memory
    CannotSave,   // read, or missing, but what changes in this run cannot be saved
    SaveFailed,   // a save failed during the run
};

inline constexpr FileTrouble kFileTroubles[] = {FileTrouble::CannotRead, FileTrouble::CannotUse,
                                                FileTrouble::CannotSave, FileTrouble::SaveFailed};

struct FileNote
{
    QString path;
    QString shownPath;   // as the user knows it (shownPath())
    FileTrouble trouble = FileTrouble::CannotRead;
    QString detail;   // why, in English, the system's own reason ("Is a directory"); may be empty
    bool forLackOfPermission = false;   // permissions (or another account's file) are the cause
};

// The files the user is to be told of, each once in a run: note() records a file (a file noted
// once is not noted again, whatever the trouble), take() answers those not taken yet in the order
// noted. The listener, when set, is called after each new note (to tell the user of a save that
// fails during the run). Beside them, the files whose latest save failed (saveFailed() until a
// save succeeds again, saved()): what the end of a run would lose. Whoever notes a file is handed
// the list to note it in, so that each run, and each test case, can have its own.
class FileNotes
{
public:
    virtual ~FileNotes() = default;

    void note(const FileNote &note);
    void note(const QString &path, FileTrouble trouble, const QString &detail = {}, bool forLackOfPermission = false);
    // The same for a path that only its bytes can name (a folder from the environment that is not
    // UTF-8 and cannot be opened).
    void noteByBytes(const QByteArray &path, FileTrouble trouble, const QString &detail = {});
    QList<FileNote> take() { return std::exchange(m_pending, {}); }
    void setListener(std::function<void()> listener) { m_listener = std::move(listener); }
    // A save of path failed (noted, and kept among the failing saves) or succeeded (no longer failing).
    void saveFailed(const FileNote &note);
    void saveFailed(const QString &path, const QString &detail, bool forLackOfPermission = false);
    void saved(const QString &path);
    QList<FileNote> failingSaves() const { return m_failing; }

    // The files that could not be read for lack of permission (note() with CannotRead), each noted
    // once. takeWithoutPermission() answers the paths of every note not taken yet, in the order
    // noted, and forgets them.
    void noteWithoutPermission(const QString &path, const QString &detail = {});
    QStringList takeWithoutPermission();

private:
    QList<FileNote> m_pending;
    QStringList m_noted;   // every path noted in this run
    QList<FileNote> m_failing;
    std::function<void()> m_listener;
};

// A path as the user knows it, for an alert or the log: a folder held open under
// "/proc/self/fd/<n>" (a name that is not UTF-8, see HomeFolder) is named by the path it was
// opened at, and bytes that are not UTF-8 are shown as a shell shows them ('caf'$'\351').
void registerHeldFolder(const QString &heldPath, const QByteArray &realPath);
QString shownPath(const QString &path);
QString shownPathOfBytes(const QByteArray &path);

// Writes bytes to path atomically. false with an English reason in error when the temporary file
// could not be created, written or renamed into place (path is then unchanged), or when path is a
// special file (isSpecialFile): nothing is written through it.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// The aside name for path at the moment now: "<path>.unreadable-<yyyyMMdd-HHmmss>" (now's local
// time), with "-2", "-3", ... appended when something of that name exists. Each operation below
// that names a file by the time takes the moment from its caller.
QString unreadableAsidePath(const QString &path, const QDateTime &now);

// Renames the plain file at path to unreadableAsidePath(path) and logs it (error level) with reason.
// A special file (isSpecialFile) is renamed aside alike: the entry itself, never what it leads to.
// A link to a regular file stays where it is: what it leads to is copied aside, so that the user's
// link (to a dotfile, say) keeps working and the next write goes through it to its target.
// Answers the new path; "" when there is neither at path (nothing logged) or the rename failed
// (logged; the file then stays where it was).
QString moveUnreadableFileAside(const QString &path, const QString &reason, const QDateTime &now);

// The same, but copies the file and leaves it in place (for a file that was read in part and is
// still in use).
QString copyUnreadableFileAside(const QString &path, const QString &reason, const QDateTime &now);

// The name for a copy of a readable file's previous content: "<path>.previous-<yyyyMMdd-HHmmss>",
// with "-2", "-3", ... appended when something of that name exists.
QString previousCopyPath(const QString &path, const QDateTime &now);

// Copies the plain file at path to previousCopyPath(path), leaves it in place and logs it (warning
// level) with reason. Answers the copy's path; "" when there is no plain file at path (nothing
// logged) or the copy failed (logged).
QString keepCopyBeforeRewriting(const QString &path, const QString &reason, const QDateTime &now);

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

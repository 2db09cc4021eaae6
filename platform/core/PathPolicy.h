#pragma once
// What every store of the application's own files (the settings file, the history archive, the
// capacity log) does with its path: one rule for every state of the path and every failure, so
// that no store decides for itself. The stores ask and follow; every failure reaches the list of
// file notes they hand in (SafeFile::FileNotes), from which the user is told once per file.
//
// At the start of a run (startUsing), by the state SafeFile::checkPath finds:
//
// | state                       | read | set aside | save | told, under             | reason              |
// |-----------------------------|------|-----------|------|-------------------------|---------------------|
// | Missing, can be saved       | no   | no        | yes  | -                       |                     |
// | Missing, cannot be saved    | no   | no        | no   | CannotSave              | why not (the folder)|
// | File, can be saved          | yes  | no        | yes  | -                       |                     |
// | File, cannot be saved       | yes  | no        | no   | CannotSave              | why not (mode, owner)|
// | NoPermission                | no   | no        | no   | CannotRead              | the system's        |
// | Loop                        | no   | no        | no   | CannotUse               | the system's        |
// | Special (FIFO, device, ...) | no   | yes       | yes  | - (logged)              |                     |
// | Folder                      | no   | no        | no   | CannotUse               | "Is a directory"    |
// | Unusable (ENOTDIR, ...)     | no   | no        | no   | CannotUse               | the system's        |
//
// "Cannot be saved" includes a file of another account, whatever its mode, also behind a link.
// What is not read and not saved is left exactly as it is for the whole run; the store lives in
// memory. A file that is read but cannot be parsed is set aside by its store before it is written.
//
// During the run, before every save (maySave): the same check again; anything but a file or a
// missing file that can be saved (a folder made in the file's place, a link turned to another
// account's file, a full or read-only disk found by the write itself) is a failed save, told under
// SaveFailed with the system's reason, and tried again at the next save. So is a folder that cannot
// be prepared. A save that succeeds again takes the file off the failing list; what is still on it
// when the run ends (SafeFile::FileNotes::failingSaves) is what the end of the run loses.
//
// The permission advice (chmod, chown) fits only a note whose forLackOfPermission is set.
//
// Main thread only.

#include "platform/core/SafeFile.h"

#include <QString>

#include <optional>

namespace platform::PathPolicy {

struct Decision
{
    bool read = false;       // read what is at the path
    bool setAside = false;   // set the entry aside (never opened), then make the file anew
    bool save = false;       // save to the path in this run
    std::optional<SafeFile::FileTrouble> told;   // the user is told, under this heading
    QString reason;          // the system's own reason, in English
    bool forLackOfPermission = false;
};

// The rule at the start of a run, for a checked path.
Decision atStart(const SafeFile::PathCheck &check);

// Checks path, decides, and when the user is to be told, logs why (naming what, "the settings
// file") and notes the file.
Decision startUsing(SafeFile::FileNotes &notes, const QString &path, const QString &what);

// Right before a save: true when path may be written now; otherwise the failed save is logged and
// noted, and false answered.
bool maySave(SafeFile::FileNotes &notes, const QString &path, const QString &what);

// The outcome of a save: a failure is logged and noted (told once per run); a success takes the
// file off the failing list.
void saveFailed(SafeFile::FileNotes &notes, const QString &path, const QString &what, const QString &reason,
                bool forLackOfPermission = false);
void saved(SafeFile::FileNotes &notes, const QString &path);

} // namespace platform::PathPolicy

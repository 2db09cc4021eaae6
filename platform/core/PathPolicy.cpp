/*
 * Turns the state of a checked path into one Decision and carries out the logging and noting that
 * go with it. atStart only decides. startUsing runs SafeFile::checkPath through atStart and, when
 * the user is to be told, logs a critical message and notes the file. maySave repeats the check
 * before each save and reports any refusal through saveFailed. saveFailed logs and notes a failure
 * unless the same path is already noted as failing for the same reason, and saved passes a success
 * on to the notes.
 */
#include "platform/core/PathPolicy.h"

#include "platform/core/Log.h"

namespace platform::PathPolicy {

using SafeFile::FileTrouble;
using SafeFile::PathState;

Decision atStart(const SafeFile::PathCheck &check)
{
    Decision decision;
    switch (check.state) {
    case PathState::Missing:
    case PathState::File:
        // Missing and File share the save rule; only an existing file is read.
        decision.read = check.state == PathState::File;
        decision.save = check.canSave;
        // reason and forLackOfPermission are filled only when the user is to be told.
        if (!check.canSave) {
            decision.told = FileTrouble::CannotSave;
            decision.reason = check.saveReason;
            decision.forLackOfPermission = check.saveForLackOfPermission;
        }
        break;
    case PathState::Special:
        // A special file is neither read nor reported: it is set aside and a new file is saved in
        // its place.
        decision.setAside = true;
        decision.save = true;
        break;
    case PathState::NoPermission:
        decision.told = FileTrouble::CannotRead;
        // With a blocking folder the reason names it, e.g. "Permission denied: the folder <shown
        // path> cannot be entered".
        decision.reason = check.blockingFolder.isEmpty()
            ? check.reason
            : QStringLiteral("%1: the folder %2 cannot be entered").arg(check.reason, SafeFile::shownPath(check.blockingFolder));
        decision.forLackOfPermission = true;
        break;
    case PathState::Loop:
    case PathState::Folder:
    case PathState::Unusable:
        decision.told = FileTrouble::CannotUse;
        decision.reason = check.reason;
        break;
    }
    return decision;
}

Decision startUsing(SafeFile::FileNotes &notes, const QString &path, const QString &what)
{
    const Decision decision = atStart(SafeFile::checkPath(path));
    // Nothing to tell, so there is no log line and no note.
    if (!decision.told)
        return decision;
    const QString shown = SafeFile::shownPath(path);
    switch (*decision.told) {
    case FileTrouble::CannotRead:
    case FileTrouble::CannotUse:
        qCCritical(lcFiles).noquote()
            << QStringLiteral("%1 %2 cannot be %3 (%4); it is left as it is and not written in this run, which "
                              "keeps its data in memory only.")
                   .arg(what, shown,
                        *decision.told == FileTrouble::CannotRead ? QStringLiteral("read for lack of permission")
                                                                  : QStringLiteral("used"),
                        decision.reason);
        break;
    // atStart never yields SaveFailed; it shares the save message so that every value is covered.
    case FileTrouble::CannotSave:
    case FileTrouble::SaveFailed:
        qCCritical(lcFiles).noquote()
            << QStringLiteral("%1 %2 cannot be saved (%3); it is left as it is, and this run keeps its changes in "
                              "memory only.")
                   .arg(what, shown, decision.reason);
        break;
    }
    notes.note(path, *decision.told, decision.reason, decision.forLackOfPermission);
    return decision;
}

bool maySave(SafeFile::FileNotes &notes, const QString &path, const QString &what)
{
    const SafeFile::PathCheck check = SafeFile::checkPath(path);
    switch (check.state) {
    case PathState::Missing:
    case PathState::File:
        if (check.canSave)
            return true;
        saveFailed(notes, path, what, check.saveReason, check.saveForLackOfPermission);
        return false;
    case PathState::Special:
        return true;   // the store sets it aside; the write never goes through it
    case PathState::NoPermission:
    case PathState::Loop:
    case PathState::Folder:
    case PathState::Unusable:
        // The reason comes from atStart so that it matches the start-of-run text, blocking folder
        // included; only NoPermission counts as a lack of permission.
        saveFailed(notes, path, what, atStart(check).reason, check.state == PathState::NoPermission);
        return false;
    }
    return false;
}

void saveFailed(SafeFile::FileNotes &notes, const QString &path, const QString &what, const QString &reason,
                bool forLackOfPermission)
{
    // Logged when it starts failing, or fails otherwise; not again at every save that fails alike.
    for (const SafeFile::FileNote &failing : notes.failingSaves()) {
        // A failure with the same path and reason as a noted failing save is neither logged nor
        // noted again; a new reason for the same path is.
        if (failing.path == path && failing.detail == reason)
            return;
    }
    qCCritical(lcFiles).noquote() << QStringLiteral("%1 %2 could not be saved: %3.")
                                         .arg(what, SafeFile::shownPath(path), reason);
    notes.saveFailed(path, reason, forLackOfPermission);
}

void saved(SafeFile::FileNotes &notes, const QString &path)
{
    notes.saved(path);
}

} // namespace platform::PathPolicy

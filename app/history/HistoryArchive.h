#pragma once
// The history archive: one file per machine, "BatteryHistory-<serial>.qvsbth" in the
// application-support folder, holding every history buffer as a keyed archive (a root dictionary
// of dataset keys to QVSCircularHistoryBuffer objects). Read once at start-up, written by the save
// tick and at shut-down; every write replaces the whole file atomically.
//
// Reading never loses what is on disk:
// - a file that cannot be read as a whole (not a keyed archive, the older sequential form, a root
//   that is no dictionary, a read error) is renamed aside ("<name>.unreadable-<yyyyMMdd-HHmmss>",
//   logged) and the history starts fresh; should the rename fail, the next save is refused rather
//   than write over it;
// - a buffer that cannot be decoded costs only its own dataset, which starts fresh; a copy of the
//   file is set aside the same way at once (or, should that fail, before the next save);
// - a file that this process may not read (a permission problem, not damage) is left exactly as it
//   is for the whole run: never set aside, never written; the history of the run lives in memory,
//   and the file is noted so that the user is told (FileNotes::noteWithoutPermission).
// A link to a regular file is kept and written through; what it leads to is copied aside.
// The serial number goes into the file name with "/", "\", NUL and control characters replaced by
// "_", and a leading "." as "_", so that no serial can break or redirect the path.
//
// Main thread only.

#include "support/QVSCircularHistoryBuffer.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

using HistoryBuffers = QMap<QString, std::shared_ptr<QVSCircularHistoryBuffer>>;

class HistoryArchive
{
public:
    // A fresh buffer: 2880 slots of 60 s (48 hours).
    static constexpr quint64 kBufferCapacity = 2880;
    static constexpr double kTimeResolution = 60.0;
    static std::shared_ptr<QVSCircularHistoryBuffer> freshBuffer();

    // "BatteryHistory-<file-name form of serial>.qvsbth".
    static QString fileNameForSerialNumber(const QString &serialNumber);
    static QString fileNameFormOfSerialNumber(const QString &serialNumber);
    // Whether name has the form of an archive's file name.
    static bool isArchiveFileName(const QString &name);
    // The archive's path in the application-support folder; "" when there is no such folder.
    static QString pathOfPersistentHistoryArchive(const QString &serialNumber);

    // The archive of the machine with serialNumber, in the application-support folder (without
    // such a folder nothing is read or written).
    explicit HistoryArchive(const QString &serialNumber);

    const QString &path() const { return m_path; }

    // Reads the archive for the configured dataset keys (in configuration order). nullopt when
    // there is no readable archive (logged: "Could not read persistent history: unarchiving failed
    // - <reason>"); the caller then starts fresh buffers. Otherwise every dataset of the archive,
    // each resized to kBufferCapacity slots and brought up to date, plus a fresh buffer for each
    // configured key the archive lacks (logged).
    std::optional<HistoryBuffers> loadPersistentHistory(const QStringList &configuredKeys);

    // Writes every buffer (creating the folder when needed). false, the old file unchanged, when the
    // folder cannot be used, the archive cannot be made or written, or an unreadable file at the
    // path could not be set aside (each logged).
    bool savePersistentHistory(const HistoryBuffers &buffers);

private:
    // Sets an unreadable file aside; false when it stays in the way.
    bool setUnreadableFileAside(const QString &reason);

    QString m_path;
    // A file at m_path that could not be read and is not yet set aside: it is moved (or, when it
    // was read in part, copied) aside before the first write. LeaveAlone: a file this process may
    // not read, which is neither set aside nor written in this run.
    enum class Pending { Nothing, MoveAside, CopyAside, LeaveAlone } m_pending = Pending::Nothing;
    QString m_pendingReason;
};

/*
 * Finds, reads and writes the one history archive file of a machine, named from its serial number.
 * loadPersistentHistory decodes each dataset buffer separately and fills in fresh buffers for
 * configured keys the file lacks. A file that cannot be read is recorded in m_pending and
 * m_pendingReason, and setUnreadableFileAside moves or copies it aside. If setting it aside fails,
 * the pending state stays set, and savePersistentHistory tries again and refuses to write until it
 * works. LeaveAlone, set when the path policy forbids saving, makes every later save return false.
 */
#include "app/history/HistoryArchive.h"

#include "app/common/Logging.h"

#include "app/common/ApplicationSupportFolder.h"
#include "platform/Clock.h"
#include "platform/FileNotes.h"
#include "platform/core/KeyedArchive.h"
#include "platform/core/Log.h"
#include "platform/core/PathPolicy.h"
#include "platform/core/PropertyList.h"
#include "platform/core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

using platform::KeyedArchive;

namespace {

// The prefix and the extension are shared by fileNameForSerialNumber and isArchiveFileName, so
// every name that one builds passes the other.
const QString kFilePrefix = QStringLiteral("BatteryHistory-");
const QString kFileExtension = QStringLiteral("qvsbth");
// The name under which this store is reported to PathPolicy and FileNotes.
const QString kArchiveFile = QStringLiteral("HistoryArchive: the history archive");

void logUnreadable(const QString &reason)
{
    qCCritical(lcHistory).noquote() << QStringLiteral("Could not read persistent history: unarchiving failed - %1").arg(reason);
}

} // namespace

std::shared_ptr<QVSCircularHistoryBuffer> HistoryArchive::freshBuffer()
{
    // 2880 slots of 60 s each, which is 48 hours.
    return std::shared_ptr<QVSCircularHistoryBuffer>(QVSCircularHistoryBuffer::initWithCapacity(kBufferCapacity, kTimeResolution));
}

QString HistoryArchive::fileNameFormOfSerialNumber(const QString &serialNumber)
{
    QString form = serialNumber;
    for (QChar &c : form) {
        // Example: "A/B" followed by a control character becomes "A_B_".
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    // Only the first character is changed, so "..x" becomes "_.x".
    if (form.startsWith(QLatin1Char('.')))
        form[0] = QLatin1Char('_');
    return form;
}

bool HistoryArchive::isArchiveFileName(const QString &name)
{
    // Only the prefix and ".qvsbth" are checked; any text may come between them.
    return name.startsWith(kFilePrefix) && name.endsWith(QLatin1Char('.') + kFileExtension);
}

QString HistoryArchive::fileNameForSerialNumber(const QString &serialNumber)
{
    return kFilePrefix + fileNameFormOfSerialNumber(serialNumber) + QLatin1Char('.') + kFileExtension;
}

QString HistoryArchive::pathOfPersistentHistoryArchive(const QString &serialNumber)
{
    // An empty folder gives an empty m_path, and both load and save then return at once.
    const QString folder = ApplicationSupportFolder::pathOfApplicationSupportFolder();
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(fileNameForSerialNumber(serialNumber));
}

HistoryArchive::HistoryArchive(const QString &serialNumber)
    : m_path(pathOfPersistentHistoryArchive(serialNumber))
{
}

// The result tells savePersistentHistory whether it may write. A failed move or copy leaves
// m_pending as it is, so the next call tries again.
bool HistoryArchive::setUnreadableFileAside(const QString &reason)
{
    if (m_pending == Pending::Nothing)
        return true;
    if (m_pending == Pending::LeaveAlone)
        return false;
    const QFileInfo info(m_path);
    // A missing path or a folder clears the pending state. A special file still goes on to be set
    // aside.
    if (!info.isFile() && !platform::SafeFile::isSpecialFile(m_path)) {   // gone, or a folder: nothing to keep
        m_pending = Pending::Nothing;
        return true;
    }
    const QDateTime now = platform::Clock::shared().now();
    // MoveAside takes the file out of the way. CopyAside keeps the original because its decoded
    // datasets are in use.
    const QString aside = m_pending == Pending::MoveAside ? platform::SafeFile::moveUnreadableFileAside(m_path, reason, now)
                                                          : platform::SafeFile::copyUnreadableFileAside(m_path, reason, now);
    // An empty returned path means setting aside failed.
    if (aside.isEmpty())
        return false;
    m_pending = Pending::Nothing;
    return true;
}

std::optional<HistoryBuffers> HistoryArchive::loadPersistentHistory(const QStringList &configuredKeys)
{
    // Clears any earlier pending state, so each load decides it afresh.
    m_pending = Pending::Nothing;
    if (m_path.isEmpty())
        return std::nullopt;

    // A whole file that cannot be read is logged and set aside; the history starts fresh.
    bool mayReplace = true;   // false: a file that cannot be saved is never set aside either
    // The result of setUnreadableFileAside is ignored here: a failure leaves MoveAside pending,
    // and the next save retries it.
    auto unreadable = [this, &mayReplace](const QString &reason) -> std::optional<HistoryBuffers> {
        logUnreadable(reason);
        if (!mayReplace)
            return std::nullopt;   // left alone; loadPersistentHistory said why
        m_pending = Pending::MoveAside;
        m_pendingReason = reason;
        setUnreadableFileAside(reason);
        return std::nullopt;
    };

    namespace SafeFile = platform::SafeFile;
    const QString shown = SafeFile::shownPath(m_path);
    // What is done with the path, by its state: the one policy of every store. A path that is not
    // saved in this run is left exactly as it is; the history then lives in memory.
    const platform::PathPolicy::Decision decision = platform::PathPolicy::startUsing(platform::FileNotes::shared(), m_path, kArchiveFile);
    // LeaveAlone and mayReplace = false stop both setting aside and writing for the rest of the
    // run.
    if (!decision.save) {
        m_pending = Pending::LeaveAlone;
        mayReplace = false;
    }
    if (decision.setAside)   // a named pipe, a device, a link to one: set aside, never opened
        return unreadable(QStringLiteral("%1 is not a regular file.").arg(shown));
    // An unreadable or missing path is only logged. It is not set aside, and a later save may
    // still create the file.
    if (!decision.read) {
        logUnreadable(decision.reason.isEmpty() ? QStringLiteral("there is no file %1.").arg(shown)
                                                : QStringLiteral("the file %1 could not be opened: %2.").arg(shown, decision.reason));
        return std::nullopt;
    }
    const QFileInfo info(m_path);
    // The size is checked before opening, so an oversized file is never loaded into memory.
    if (info.size() > platform::PropertyList::kMaxBytes)
        return unreadable(QStringLiteral("the file %1 is too large (%2 bytes).").arg(m_path).arg(info.size()));
    QFile file;
    QString why;
    if (!platform::SafeFile::openRegularFileForReading(file, m_path, &why))
        return unreadable(QStringLiteral("the file %1 could not be opened: %2.").arg(m_path, why));
    // Reading stops one byte past the limit. A file that grew after the size check comes through
    // as kMaxBytes + 1 bytes instead of being cut off exactly at the limit.
    const QByteArray bytes = file.read(platform::PropertyList::kMaxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return unreadable(QStringLiteral("the file %1 could not be read: %2.").arg(m_path, file.errorString()));
    file.close();

    QString error;
    // Only the buffer class is named as allowed for decoding.
    std::optional<KeyedArchive::ReadResult> archive =
        KeyedArchive::read(bytes, {QVSCircularHistoryBuffer::className()}, &error);
    if (!archive)
        return unreadable(error + QLatin1Char('.'));

    // Each dataset on its own: a bad one starts fresh, the others are kept.
    HistoryBuffers buffers;
    QStringList badKeys = archive->droppedKeys;
    // A root entry of another class, or one that initWithCoder rejects, counts as bad. The other
    // datasets are still kept.
    for (auto it = archive->root.cbegin(); it != archive->root.cend(); ++it) {
        std::unique_ptr<QVSCircularHistoryBuffer> buffer;
        if (it.value().className() == QVSCircularHistoryBuffer::className())
            buffer = QVSCircularHistoryBuffer::initWithCoder(it.value(), it.key());
        if (!buffer) {
            badKeys.append(it.key());
            continue;
        }
        buffers.insert(it.key(), std::shared_ptr<QVSCircularHistoryBuffer>(std::move(buffer)));
    }
    // Counts both the decoded entries and the keys the reader dropped. Example: 3 root entries and
    // 1 dropped key give found = 4, so 5 configured keys log the note.
    const qsizetype found = archive->root.size() + archive->droppedKeys.size();
    if (!badKeys.isEmpty()) {
        const QString reason = QStringLiteral("the datasets '%1' could not be decoded").arg(badKeys.join(QStringLiteral("', '")));
        qCCritical(lcHistory).noquote()
            << QStringLiteral("Could not read persistent history: %1; they start empty, the other datasets are kept.").arg(reason);
        // Copied rather than moved, because the datasets read from this file are kept.
        if (mayReplace) {
            m_pending = Pending::CopyAside;
            m_pendingReason = reason;
            setUnreadableFileAside(reason);
        }
    }

    if (configuredKeys.size() != found)
        qCInfo(lcHistory).noquote() << QStringLiteral("Note: expected %1 datasets in history, found %2.").arg(configuredKeys.size()).arg(found);
    // Reports a key listed twice in configuredKeys only once.
    QSet<QString> reported;
    for (const QString &key : configuredKeys) {
        if (!buffers.contains(key) && !reported.contains(key)) {
            reported.insert(key);
            qCCritical(lcHistory).noquote() << QStringLiteral("Expected dataset '%1' is missing.").arg(key);
        }
    }
    // Buffers of any other capacity are brought to 2880 slots.
    for (const std::shared_ptr<QVSCircularHistoryBuffer> &buffer : std::as_const(buffers)) {
        if (buffer->capacity() != kBufferCapacity)
            buffer->resizeToNewCapacity(kBufferCapacity);
    }
    // Fresh buffers are added after the resize loop; they already have kBufferCapacity slots.
    for (const QString &key : configuredKeys) {
        if (!buffers.contains(key)) {
            qCInfo(lcHistory).noquote() << QStringLiteral("Adding empty history for missing dataset '%1'.").arg(key);
            buffers.insert(key, freshBuffer());
        }
    }
    return buffers;
}

bool HistoryArchive::savePersistentHistory(const HistoryBuffers &buffers)
{
    if (m_path.isEmpty())
        return false;   // no folder: told by the folders
    QString why;
    // The folder is prepared before the LeaveAlone check, so it may be created even when nothing
    // is written afterwards.
    const bool prepared = ApplicationSupportFolder::prepareFolderToUseFileWithName(QFileInfo(m_path).fileName(), &why);
    if (m_pending == Pending::LeaveAlone)
        return false;   // told at the start
    if (!prepared) {
        platform::PathPolicy::saveFailed(platform::FileNotes::shared(), m_path, kArchiveFile, why);
        return false;
    }
    if (!platform::PathPolicy::maySave(platform::FileNotes::shared(), m_path, kArchiveFile))
        return false;
    // With nothing pending this returns true at once. Otherwise it retries the move or copy left
    // over from loading, and a failure blocks the write so the unreadable file is never
    // overwritten.
    if (!setUnreadableFileAside(m_pendingReason)) {
        qCCritical(lcHistory).noquote()
            << QStringLiteral("Could not save persistent history: the unreadable file %1 could not be set aside.")
                   .arg(platform::SafeFile::shownPath(m_path));
        platform::PathPolicy::saveFailed(platform::FileNotes::shared(), m_path, kArchiveFile, QStringLiteral("it cannot be read and cannot be set aside"));
        return false;
    }

    KeyedArchive::RootDictionary root;
    for (auto it = buffers.cbegin(); it != buffers.cend(); ++it) {
        // A null buffer is skipped, so its key is missing from the written file.
        if (!it.value())
            continue;
        KeyedArchive::Object coder(QVSCircularHistoryBuffer::className());
        it.value()->encodeWithCoder(coder);
        root.insert(it.key(), std::move(coder));
    }
    QString error;
    const QByteArray bytes = KeyedArchive::write(root, &error);
    // An empty result is treated as failure; an archive with an empty root still comes out
    // non-empty.
    if (bytes.isEmpty()) {
        qCCritical(lcHistory).noquote() << QStringLiteral("Could not create persistent history: %1").arg(error);
        return false;
    }
    // The old file stays unchanged if the write fails, and the failure is reported to the path
    // policy.
    if (!platform::SafeFile::writeAtomically(m_path, bytes, &error)) {
        qCCritical(lcHistory).noquote() << QStringLiteral("Could not save persistent history: %1").arg(error);
        platform::PathPolicy::saveFailed(platform::FileNotes::shared(), m_path, kArchiveFile, error);
        return false;
    }
    // Only a completed write is reported as saved.
    platform::PathPolicy::saved(platform::FileNotes::shared(), m_path);
    return true;
}

/*
 * Keeps one capacity log (LogBatteryNode) per battery, stores them in a property-list file in the
 * application support folder, and keeps a map from battery identifiers to log names that decides
 * which log a connected battery writes to. loadPersistentLog asks PathPolicy what may be done with
 * the file, then readRoot rebuilds the logs and the map, moving older or damaged files into the
 * current form. savePersistentLog first moves aside or copies the original file, as m_originalFile
 * says, then writes atomically. notifyAboutNewBattery and addLogEntryIfNecessaryForBattery add at
 * most one reading per day, and the window's merge, rename, split and delete steps keep the map in
 * line with the list. appendLog and removeLogAt surround each list change with about-to and done
 * signals.
 */
#include "app/capacity_log/CapacityLogController.h"

#include "app/common/Logging.h"

#include "app/common/ApplicationSupportFolder.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/FileNotes.h"
#include "platform/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/PathPolicy.h"
#include "platform/core/PropertyList.h"
#include "platform/core/SafeFile.h"

#include <QDir>
#include <QFileInfo>

using platform::PlistValue;

namespace {

// The label under which PathPolicy and the file notes know this file; the file's own name is
// kLogFileName.
const QString kLogFile = QStringLiteral("CapacityLogController: the capacity log");

// Removes every U+0000 from a copy, so names and identifiers built from device strings never hold
// a zero character, which isAcceptableNewName also refuses.
QString withoutZeroCharacters(QString text)
{
    return text.remove(QChar(0));
}

} // namespace

void CapacityLogController::setDateRejectionSource(std::function<bool()> isRejectingDateSetting)
{
    m_isRejectingDateSetting = std::move(isRejectingDateSetting);
}

bool CapacityLogController::isRejectingDateSetting() const
{
    // With no source set, dates are never rejected and readings are recorded.
    return m_isRejectingDateSetting && m_isRejectingDateSetting();
}

void CapacityLogController::setCurrentBatterySource(std::function<const QVSSmartBattery *()> batteryUnit)
{
    m_batteryUnit = std::move(batteryUnit);
}

const QVSSmartBattery *CapacityLogController::batteryUnit() const
{
    // Null when no source is set; callers treat that as no current battery.
    return m_batteryUnit ? m_batteryUnit() : nullptr;
}

// ---- The list -------------------------------------------------------------------------------------

LogBatteryNode *CapacityLogController::appendLog(std::unique_ptr<LogBatteryNode> log)
{
    // The new log's position is the end of the list, e.g. 3 for a list of three, and both signals
    // carry it so attached views can insert the row.
    const int index = int(m_batteryList.size());
    emit batteryListAboutToBeInserted(index);
    LogBatteryNode *node = log.release();
    // Ownership moves from the unique_ptr to the controller as QObject parent.
    node->setParent(this);
    m_batteryList.append(node);
    emit batteryListInserted(index);
    return node;
}

void CapacityLogController::removeLogAt(int index)
{
    // The index is not checked; callers pass a position they got from indexOf.
    emit batteryListAboutToBeRemoved(index);
    LogBatteryNode *node = m_batteryList.takeAt(index);
    emit batteryListRemoved(index);
    // Callers may still hold the log for the rest of this event (a sheet's candidates).
    node->deleteLater();
}

LogBatteryNode *CapacityLogController::logNamed(const QString &name) const
{
    // Linear search, and the first log with the name wins.
    for (LogBatteryNode *log : m_batteryList) {
        if (log->batteryName() == name)
            return log;
    }
    return nullptr;
}

// ---- The file -------------------------------------------------------------------------------------

QString CapacityLogController::pathForPersistentCapacityLog()
{
    const QString folder = ApplicationSupportFolder::pathOfApplicationSupportFolder();
    // An empty path means no persistent log; both load and save stop on it.
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(kLogFileName);
}

void CapacityLogController::loadPersistentLog()
{
    const QString path = pathForPersistentCapacityLog();
    if (path.isEmpty())
        return;
    // What is done with the path, by its state: the one policy of every store. A path that is not
    // saved in this run is left exactly as it is; the readings of the run then live in memory.
    const platform::PathPolicy::Decision decision = platform::PathPolicy::startUsing(platform::FileNotes::shared(), path, kLogFile);
    // A path that may not be saved stays blocked for the whole run, so every savePersistentLog
    // returns false.
    m_isWritingBlocked = !decision.save;
    // Neither readable nor to be set aside: the log starts empty and m_originalFile is left as it
    // is.
    if (!decision.read && !decision.setAside) {
        qCCritical(lcCapacityLog).noquote() << QStringLiteral("Could not read capacity log.");
        return;
    }
    QString why;
    bool substitutions = false;
    // substitutions reports whether the reader put substitutes in place of characters it could not
    // keep.
    const std::optional<PlistValue> root = platform::PropertyList::readFile(path, &why, &substitutions);
    if (!root || !root->isDict()) {
        qCCritical(lcCapacityLog).noquote() << QStringLiteral("Could not read capacity log.");
        qCWarning(lcCapacityLog).noquote()
            << QStringLiteral("CapacityLogController: %1 cannot be read (%2); the log starts empty and the file "
                              "is moved aside before it is written again.")
                   .arg(path, root ? QStringLiteral("its root is no dictionary") : why);
        // Not setting it aside leaves the unreadable file untouched, because nothing will be
        // written over it.
        if (!m_isWritingBlocked)   // a file that cannot be saved is never set aside either
            m_originalFile = OriginalFile::MoveAside;
        return;
    }
    readRoot(*root->dict());
    // Nothing is written in this run, so any copy-aside chosen by readRoot is dropped.
    if (m_isWritingBlocked)
        m_originalFile = OriginalFile::Keep;
    // Only when readRoot kept the file as is; a CopyAside it already chose keeps its own reason.
    if (substitutions && m_originalFile == OriginalFile::Keep) {
        // A name with a zero character is read with a substitute in its place: the file as it was
        // is kept before it is rewritten.
        qCWarning(lcCapacityLog).noquote()
            << QStringLiteral("CapacityLogController: %1 holds a name with a zero character; it is read with a "
                              "substitute in its place.")
                   .arg(path);
        m_originalFile = OriginalFile::CopyAside;
        m_originalFileReason = QStringLiteral("a capacity log with a zero character in a name");
    }
}

void CapacityLogController::readRoot(const PlistValue::Dict &root)
{
    // Each key except kPseudoBatteryKey is a log name holding an array of readings; the pseudo key
    // holds an array whose first element is the header with the version and the identifier-to-name
    // map.
    bool hasVersionEntry = false;
    bool droppedParts = false;
    std::optional<double> newerVersion;   // the version of a later release's log
    for (auto it = root.cbegin(); it != root.cend(); ++it) {
        if (it.key() == kPseudoBatteryKey) {
            const PlistValue::Array *entry = it.value().array();
            const PlistValue head = entry && !entry->isEmpty() ? entry->first() : PlistValue();
            const std::optional<double> version = head.value(kVersionKey).number();
            const PlistValue knownValue = head.value(kKnownBatteriesKey);
            const PlistValue::Dict *known = knownValue.dict();
            // A newer version is remembered even though its header is then skipped, for the
            // warning and the quieter migration below.
            if (version && *version > double(kLogVersion))
                newerVersion = *version;
            // Only a header of exactly kLogVersion with a dictionary of known batteries counts;
            // any other header leaves the map as it was.
            if (!version || *version != double(kLogVersion) || !known)
                continue;
            hasVersionEntry = true;
            // The file's mapping replaces whatever the map held.
            m_batteryNamesByInternalIdentifiers.clear();
            for (auto k = known->cbegin(); k != known->cend(); ++k) {
                // A non-string name drops only that mapping but marks the file as damaged, so it
                // is copied aside before rewriting.
                if (const QString *name = k.value().string())
                    m_batteryNamesByInternalIdentifiers.insert(k.key(), *name);
                else
                    droppedParts = true;
            }
            continue;
        }
        const PlistValue::Array *elements = it.value().array();
        // A battery entry that is no array is dropped entirely, with no log for it.
        if (!elements) {
            droppedParts = true;
            continue;
        }
        std::vector<std::unique_ptr<LogCapacityNode>> readings;
        readings.reserve(size_t(elements->size()));
        for (const PlistValue &element : *elements) {
            // Unreadable readings are dropped one by one: an entry of 5 readings with 1 bad gives
            // a log of 4, and an entry with none readable still gives an empty log.
            if (auto reading = LogCapacityNode::initWithPropertyListDescription(element))
                readings.push_back(std::move(reading));
            else
                droppedParts = true;
        }
        // The log's name is the file key; logs are appended in dictionary order.
        auto log = std::make_unique<LogBatteryNode>(it.key());
        log->setLogEntries(std::move(readings));
        appendLog(std::move(log));
    }

    // Warns only when a newer header was seen and no current-version header was found.
    if (newerVersion && !hasVersionEntry) {
        qCWarning(lcCapacityLog).noquote()
            << QStringLiteral("CapacityLogController: the capacity log is of a newer version (%1); it is read as "
                              "version %2 and kept aside before it is rewritten in version %2.")
                   .arg(*newerVersion)
                   .arg(kLogVersion);
    }
    // More logs than mapped identifiers counts as a pre-mapping file: every log gets its own name
    // as its identifier, e.g. 3 logs and 1 mapping give 3 name-to-name entries, overwriting any
    // key equal to a name.
    if (m_batteryList.size() > m_batteryNamesByInternalIdentifiers.size()) {
        // For a newer file the banner lines are left out but every entry is still logged.
        if (!newerVersion)
            qCInfo(lcCapacityLog).noquote() << QStringLiteral("*** Migrating pre-2.0 capacity log:");
        for (const LogBatteryNode *log : std::as_const(m_batteryList)) {
            m_batteryNamesByInternalIdentifiers.insert(log->batteryName(), log->batteryName());
            qCInfo(lcCapacityLog).noquote()
                << QStringLiteral("Processed entry for battery '%1'.").arg(log->batteryName());
        }
        if (!newerVersion)
            qCInfo(lcCapacityLog).noquote() << QStringLiteral("*** Migration complete.");
    }

    // A log that no identifier leads to (a file this application did not write) gets its name as
    // its legacy identifier, as the migration gives it, unless that identifier leads elsewhere.
    QSet<QString> identified;
    for (const QString &name : std::as_const(m_batteryNamesByInternalIdentifiers))
        identified.insert(name);
    for (const LogBatteryNode *log : std::as_const(m_batteryList)) {
        const QString name = log->batteryName();
        if (identified.contains(name))
            continue;
        // The name is already a key for another log, so this log stays without an identifier
        // rather than take that key over.
        if (m_batteryNamesByInternalIdentifiers.contains(name)) {
            qCWarning(lcCapacityLog).noquote()
                << QStringLiteral("CapacityLogController: the capacity log '%1' has no identifier, and its name "
                                  "identifies the log '%2'.")
                       .arg(name, m_batteryNamesByInternalIdentifiers.value(name));
            continue;
        }
        m_batteryNamesByInternalIdentifiers.insert(name, name);
        qCWarning(lcCapacityLog).noquote()
            << QStringLiteral("CapacityLogController: the capacity log '%1' had no identifier; its name is now "
                              "its identifier.")
                   .arg(name);
    }

    // The rewritten file will differ from the original, e.g. a pre-2.0 file with no header, so the
    // original is copied aside first with the matching reason.
    if (!hasVersionEntry || droppedParts) {
        m_originalFile = OriginalFile::CopyAside;
        m_originalFileReason = !hasVersionEntry
            ? QStringLiteral("a capacity log of another version, rewritten in this version's form")
            : QStringLiteral("a capacity log with damaged parts, rewritten without them");
    }
}

bool CapacityLogController::keepOriginalFile(const QString &path)
{
    // True means the save may go on; Keep needs no action.
    if (m_originalFile == OriginalFile::Keep)
        return true;
    const QFileInfo info(path);
    // QFileInfo::exists follows links, so a dangling link is still counted as present and set
    // aside instead of written through.
    if (!info.exists() && !info.isSymLink()) {
        m_originalFile = OriginalFile::Keep;   // gone meanwhile: nothing to keep
        return true;
    }
    // SafeFile logs where the file or its copy went, or why it could not be kept.
    const QString aside = m_originalFile == OriginalFile::MoveAside
        ? platform::SafeFile::moveUnreadableFileAside(path, QStringLiteral("no capacity log"), platform::Clock::shared().now())
        : platform::SafeFile::keepCopyBeforeRewriting(path, m_originalFileReason, platform::Clock::shared().now());
    if (aside.isEmpty()) {
        qCCritical(lcCapacityLog).noquote()
            << QStringLiteral("CapacityLogController: the capacity log is not written in this run, so that %1 is "
                              "not written over.")
                   .arg(platform::SafeFile::shownPath(path));
        // The original could not be preserved, so all writing stops for the run and PathPolicy
        // records the failure.
        m_isWritingBlocked = true;
        platform::PathPolicy::saveFailed(platform::FileNotes::shared(), path, kLogFile, QStringLiteral("it cannot be read and cannot be set aside"));
        return false;
    }
    // Preserved once; later saves in the run make no further copies.
    m_originalFile = OriginalFile::Keep;
    return true;
}

bool CapacityLogController::savePersistentLog()
{
    const QString path = pathForPersistentCapacityLog();
    // No folder: the folder code reports that, so nothing more is said here.
    if (path.isEmpty())
        return false;   // no folder: told by the folders
    QString why;
    const bool prepared = ApplicationSupportFolder::prepareFolderToUseFileWithName(kLogFileName, &why);
    // A blocked path returns without a new report; the block was reported when it was set.
    if (m_isWritingBlocked)
        return false;   // left alone: told at the start
    if (!prepared) {
        platform::PathPolicy::saveFailed(platform::FileNotes::shared(), path, kLogFile, why);
        return false;
    }
    // PathPolicy must allow the save and the original must be preserved, in that order, before
    // anything is written.
    if (!platform::PathPolicy::maySave(platform::FileNotes::shared(), path, kLogFile) || !keepOriginalFile(path))
        return false;

    PlistValue::Dict root;
    // Each log is stored under its name; usedBatteryNames reserves kPseudoBatteryKey, so no log
    // name clashes with the header entry inserted next.
    for (const LogBatteryNode *log : std::as_const(m_batteryList))
        root.insert(log->batteryName(), PlistValue(log->logDescriptions()));
    PlistValue::Dict known;
    for (auto it = m_batteryNamesByInternalIdentifiers.cbegin(); it != m_batteryNamesByInternalIdentifiers.cend(); ++it)
        known.insert(it.key(), PlistValue(it.value()));
    // The header array is the version and identifier map, followed by a default LogCapacityNode's
    // description.
    root.insert(kPseudoBatteryKey,
                PlistValue(PlistValue::Array{
                    PlistValue(PlistValue::Dict{{kVersionKey, PlistValue(kLogVersion)},
                                                {kKnownBatteriesKey, PlistValue(known)}}),
                    LogCapacityNode().propertyListDescription(),
                }));

    // An empty byte array counts as a serialisation failure, and why is preset so that case has a
    // reason; writeAtomically may replace it with its own.
    const QByteArray bytes = platform::PropertyList::write(PlistValue(root), platform::PropertyList::Format::Binary);
    why = QStringLiteral("the log cannot be serialised");
    if (bytes.isEmpty() || !platform::SafeFile::writeAtomically(path, bytes, &why)) {
        qCCritical(lcCapacityLog).noquote() << QStringLiteral("Could not write capacity log!");
        platform::PathPolicy::saveFailed(platform::FileNotes::shared(), path, kLogFile, why);
        return false;
    }
    // Success is recorded with PathPolicy so the path's state follows the written file.
    platform::PathPolicy::saved(platform::FileNotes::shared(), path);
    return true;
}

// ---- Identities -----------------------------------------------------------------------------------

QString CapacityLogController::logNameForBatteryWithDeviceName(const QString &deviceName,
                                                               const QString &smartSerialNumber)
{
    // Joins the non-empty parts with a space, after removing zero characters: ("Pack", "123")
    // gives "Pack 123", ("", "123") gives "123", and two empty parts give "Battery".
    QStringList parts;
    for (const QString &part : {deviceName, smartSerialNumber}) {
        const QString clean = withoutZeroCharacters(part);
        if (!clean.isEmpty())
            parts.append(clean);
    }
    return parts.isEmpty() ? QStringLiteral("Battery") : parts.join(QLatin1Char(' '));
}

QString CapacityLogController::uniqueIdentifierForBatteryWithDeviceName(const QString &deviceName,
                                                                         const QString &smartSerialNumber,
                                                                         const QString &appleSerialNumber)
{
    // Wraps the three parts in '$', e.g. ("Pack", "123", "X") gives "$Pack$123$X$"; an empty Apple
    // serial number ends the identifier in "$$".
    return QStringLiteral("$%1$%2$%3$").arg(withoutZeroCharacters(deviceName), withoutZeroCharacters(smartSerialNumber),
                                            withoutZeroCharacters(appleSerialNumber));
}

QString CapacityLogController::batteryNameForBattery(const QVSSmartBattery *battery)
{
    if (!battery)
        return {};
    return logNameForBatteryWithDeviceName(battery->batteryDeviceName(), battery->serialNumber());
}

QString CapacityLogController::uniqueIdentifierForBattery(const QVSSmartBattery *battery)
{
    if (!battery)
        return {};
    return uniqueIdentifierForBatteryWithDeviceName(battery->batteryDeviceName(), battery->serialNumber(),
                                                    battery->appleSerialNumber());
}

bool CapacityLogController::isUniqueIdentifierWithAppleSerialNumber(const QString &identifier)
{
    // True for a '$' identifier whose last part is not empty: "$Pack$123$X$" is true,
    // "$Pack$123$$" and the legacy "Pack 123" are false.
    return !identifier.isEmpty() && identifier.startsWith(QLatin1Char('$'))
        && !identifier.endsWith(QLatin1String("$$"));
}

std::optional<QStringList> CapacityLogController::batteryDefinitionTripleForUniqueIdentifier(const QString &identifier)
{
    if (identifier.isEmpty())
        return std::nullopt;
    // "$Pack$123$X$" splits into "", "Pack", "123", "X", "" and yields the middle three; a legacy
    // name gives one piece and nullopt, as does any part holding a '$'.
    const QStringList pieces = identifier.split(QLatin1Char('$'));
    if (pieces.size() != 5 || !pieces.first().isEmpty() || !pieces.last().isEmpty())
        return std::nullopt;
    return pieces.mid(1, 3);
}

QStringList CapacityLogController::identifiersOfBatteryWithName(const QString &name) const
{
    QStringList out;
    // Every identifier leading to the log; after a merge or migration there may be several.
    for (auto it = m_batteryNamesByInternalIdentifiers.cbegin(); it != m_batteryNamesByInternalIdentifiers.cend(); ++it) {
        if (it.value() == name)
            out.append(it.key());
    }
    return out;
}

QString CapacityLogController::uniqueIdentifierOfBatteryWithName(const QString &name) const
{
    if (name.isEmpty())
        return {};
    // Hash order decides which identifier is returned when several lead to the name.
    for (auto it = m_batteryNamesByInternalIdentifiers.cbegin(); it != m_batteryNamesByInternalIdentifiers.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    qCInfo(lcCapacityLog).noquote()
        << QStringLiteral("WARNING: could not find reverse mapping to determine unique identifier for battery name '%1'.")
               .arg(name);
    return {};
}

QSet<QString> CapacityLogController::usedBatteryNames() const
{
    QSet<QString> names;
    // One more for the reserved pseudo key.
    names.reserve(m_batteryList.size() + 1);
    for (const LogBatteryNode *log : m_batteryList)
        names.insert(log->batteryName());
    names.insert(kPseudoBatteryKey);
    return names;
}

QString CapacityLogController::uniqueBatteryNameForSuggestedName(const QString &name, const QSet<QString> &existingNames)
{
    // Empty for an empty name or an empty set; usedBatteryNames never gives an empty set, since it
    // holds the pseudo key.
    if (name.isEmpty() || existingNames.isEmpty())
        return {};
    if (!existingNames.contains(name))
        return name;
    // Counts up from 2 until a name is free: with "Pack" and "Pack (2)" taken, the result is "Pack
    // (3)".
    for (unsigned long long n = 2;; ++n) {
        const QString candidate = name + QStringLiteral(" (%1)").arg(n);
        if (!existingNames.contains(candidate))
            return candidate;
    }
}

// ---- Batteries ------------------------------------------------------------------------------------

LogBatteryNode *CapacityLogController::batteryNodeForBattery(const QVSSmartBattery *battery)
{
    if (!battery)
        return nullptr;
    const QString legacy = batteryNameForBattery(battery);
    const QString identifier = uniqueIdentifierForBattery(battery);
    bool foundByLegacy = false;
    // Tries the full identifier first, then the legacy name that migration uses as a key.
    auto it = m_batteryNamesByInternalIdentifiers.constFind(identifier);
    if (it == m_batteryNamesByInternalIdentifiers.cend()) {
        it = m_batteryNamesByInternalIdentifiers.constFind(legacy);
        if (it == m_batteryNamesByInternalIdentifiers.cend())
            return nullptr;
        foundByLegacy = true;
    }
    const QString mapped = it.value();
    LogBatteryNode *log = logNamed(mapped);
    if (!log)
        return nullptr;
    // A legacy hit is re-keyed to the full identifier, e.g. "Pack 123"→"Pack 123" becomes
    // "$Pack$123$X$"→"Pack 123", so later lookups find it directly; a mapping to a missing log
    // returns null and changes nothing.
    if (foundByLegacy) {
        m_batteryNamesByInternalIdentifiers.remove(legacy);
        m_batteryNamesByInternalIdentifiers.insert(identifier, mapped);
    }
    return log;
}

void CapacityLogController::notifyAboutNewBattery(const QVSSmartBattery *battery)
{
    if (!battery)
        return;
    if (!batteryNodeForBattery(battery)) {
        QString name = batteryNameForBattery(battery);
        const QSet<QString> used = usedBatteryNames();
        // A name already taken gets a numbered form, e.g. "Pack 123 (2)", before it is mapped and
        // given a new log.
        if (used.contains(name))
            name = uniqueBatteryNameForSuggestedName(name, used);
        m_batteryNamesByInternalIdentifiers.insert(uniqueIdentifierForBattery(battery), name);
        appendLog(std::make_unique<LogBatteryNode>(name));
    }
    // The log is created even when dates are rejected, but a reading is added only when they are
    // not.
    if (!isRejectingDateSetting())
        addLogEntryIfNecessaryForBattery(battery);
}

void CapacityLogController::addLogEntryIfNecessaryForBattery(const QVSSmartBattery *battery)
{
    if (!battery)
        return;
    LogBatteryNode *log = batteryNodeForBattery(battery);
    if (!log)
        return;
    const QDateTime now = platform::Clock::shared().now();
    // At most one reading per log and day.
    if (log->hasLogEntryForSameDayAsDate(now))
        return;
    const double capacity = battery->totalCapacity();
    // The negated test also sends NaN to the skip branch.
    if (!(capacity > 0)) {
        // Not available (-1) or marked unusable (0): a later tick of the day records a real value.
        const QString today = LogBatteryNode::dayCodeForDate(now);
        // One message per day for all batteries together, since a single day code is kept.
        if (today != m_lastSkippedDayCode) {
            m_lastSkippedDayCode = today;
            qCInfo(lcCapacityLog).noquote()
                << QStringLiteral("CapacityLogController: no reading for '%1' yet: the full-charge capacity reads %2.")
                       .arg(log->batteryName())
                       .arg(capacity);
        }
        return;
    }
    log->logCapacityValue(capacity, now);
}

// ---- Model steps of the window's commands ---------------------------------------------------------

bool CapacityLogController::isAcceptableNewName(const QString &name) const
{
    // The reserved pseudo key counts as a used name, so it can never become a log name.
    return !name.isEmpty() && !name.contains(QChar(0)) && !usedBatteryNames().contains(name);
}

bool CapacityLogController::mergeBatteryLog(LogBatteryNode *first, LogBatteryNode *withLog)
{
    if (!first || !withLog)
        return false;
    // The position is taken before merging so the absorbed log can be removed from it.
    const int index = int(m_batteryList.indexOf(withLog));
    // The two logs must differ and both be in the list.
    if (first == withLog || index < 0 || !m_batteryList.contains(first)) {
        qCWarning(lcCapacityLog).noquote()
            << QStringLiteral("The battery logs to be merged could not be found by the log controller.");
        return false;
    }
    // Identifiers are collected before removal so they can be pointed at the kept log; a log
    // without any is still merged, with a warning.
    const QStringList identifiers = identifiersOfBatteryWithName(withLog->batteryName());
    if (identifiers.isEmpty()) {
        qCWarning(lcCapacityLog).noquote()
            << QStringLiteral("CapacityLogController: the capacity log '%1' to be merged has no identifier.")
                   .arg(withLog->batteryName());
    }
    // A failed node merge leaves the list and the map unchanged.
    if (!first->mergeWithNode(withLog))
        return false;
    removeLogAt(index);
    for (const QString &identifier : identifiers)
        m_batteryNamesByInternalIdentifiers.insert(identifier, first->batteryName());
    return true;
}

bool CapacityLogController::renameLog(LogBatteryNode *log, const QString &newName)
{
    if (!log || !m_batteryList.contains(log) || !isAcceptableNewName(newName))
        return false;
    const QString oldName = log->batteryName();
    const QStringList identifiers = identifiersOfBatteryWithName(oldName);
    if (identifiers.isEmpty()) {
        // Called only for its log line about the missing mapping; a log without identifiers is not
        // renamed.
        uniqueIdentifierOfBatteryWithName(oldName);   // logs the missing mapping
        return false;
    }
    log->setBatteryName(newName);
    for (const QString &identifier : identifiers)
        m_batteryNamesByInternalIdentifiers.insert(identifier, newName);
    return true;
}

LogBatteryNode *CapacityLogController::splitLog(LogBatteryNode *log, int index, const QString &newName,
                                                const QString &identifier)
{
    if (!log || !m_batteryList.contains(log) || !isAcceptableNewName(newName) || index < 0
        || index >= log->childCount())
        return nullptr;
    const QString name = log->batteryName();
    // A given identifier is used only when it currently leads to this log; otherwise any
    // identifier of the log is taken.
    const QString id = !identifier.isEmpty() && m_batteryNamesByInternalIdentifiers.value(identifier) == name
        ? identifier
        : uniqueIdentifierOfBatteryWithName(name);
    const std::optional<QStringList> triple = batteryDefinitionTripleForUniqueIdentifier(id);
    // With a triple identifier the old log keeps only a legacy-name key and the full identifier
    // goes to the new log: "$Pack$123$X$"→"Old" becomes "Pack 123"→"Old" plus
    // "$Pack$123$X$"→"New", so the connected battery then writes to the new log.
    if (triple) {
        m_batteryNamesByInternalIdentifiers.remove(id);
        m_batteryNamesByInternalIdentifiers.insert(logNameForBatteryWithDeviceName(triple->at(0), triple->at(1)), name);
    } else {
        qCWarning(lcCapacityLog).noquote()
            << QStringLiteral("CapacityLogController: could not identify battery via unique identifier of splitting "
                              "node '%1'; the new log '%2' is identified by its name.")
                   .arg(name, newName);
    }
    LogBatteryNode *newLog = appendLog(log->splitNodeAtChildIndex(index, newName));
    if (triple)
        m_batteryNamesByInternalIdentifiers.insert(id, newName);
    else if (!m_batteryNamesByInternalIdentifiers.contains(newName))
        m_batteryNamesByInternalIdentifiers.insert(newName, newName);
    return newLog;
}

bool CapacityLogController::deleteLog(LogBatteryNode *log)
{
    // indexOf gives -1 for null too, so a null or foreign log returns false.
    const int index = int(m_batteryList.indexOf(log));
    if (!log || index < 0)
        return false;
    const QStringList identifiers = identifiersOfBatteryWithName(log->batteryName());
    if (identifiers.isEmpty()) {
        qCWarning(lcCapacityLog).noquote()
            << QStringLiteral("CapacityLogController: the deleted capacity log '%1' had no identifier.")
                   .arg(log->batteryName());
    }
    // With its identifiers gone, the battery gets a fresh log the next time notifyAboutNewBattery
    // sees it.
    for (const QString &identifier : identifiers)
        m_batteryNamesByInternalIdentifiers.remove(identifier);
    // The node is deleted later, after signals that carry its index.
    removeLogAt(index);
    return true;
}

/*
 * Keeps one battery's capacity readings in three structures that must agree: m_entries owns the
 * shown reading of each local day under its day code, m_children points at those same readings in
 * date order for the tree view, and m_heldAside owns extra same-day readings read from a file.
 * Loading fills the structures silently and rebuilds m_children at the end. Later edits
 * (recording, splitting, merging) change m_children one range at a time inside paired before/after
 * signals, so a view can follow each step.
 */
#include "app/capacity_log/LogBatteryNode.h"

#include "app/common/Logging.h"

#include "platform/core/Log.h"

#include <algorithm>

using platform::PlistValue;

namespace {

// Strict "earlier instant" ordering for the sort and binary searches over m_children; readings of
// the same instant compare equal.
bool isOlder(const LogCapacityNode *a, const LogCapacityNode *b)
{
    return a->compare(*b) < 0;
}

QString dateText(const LogCapacityNode &reading)
{
    return reading.logDate().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
}

} // namespace

LogBatteryNode::LogBatteryNode(QObject *parent)
    : QObject(parent)
{
}

LogBatteryNode::LogBatteryNode(const QString &batteryName, QObject *parent)
    : QObject(parent), m_batteryName(batteryName)
{
}

LogBatteryNode::~LogBatteryNode() = default;

QString LogBatteryNode::dayCodeForDate(const QDateTime &date)
{
    // An invalid date gives a null code, which hasLogEntryForSameDayAsDate treats as "no entry".
    if (!date.isValid())
        return {};
    // Year, month and day of the local (Gregorian) calendar date.
    const QDate day = date.toLocalTime().date();
    if (!day.isValid())
        return {};
    const int year = day.year();
    // The hand-built path below needs exactly four year digits; other years go through asprintf
    // and may give a longer code or one with a sign.
    if (year < 0 || year > 9999)
        return QString::asprintf("%04d%02d%02d", year, day.month(), day.day());
    char text[8];
    int y = year;
    // Writes the year right to left with zero padding, e.g. 987 gives "0987", so 2024-03-07
    // becomes "20240307".
    for (int i = 3; i >= 0; --i, y /= 10)
        text[i] = char('0' + y % 10);
    text[4] = char('0' + day.month() / 10);
    text[5] = char('0' + day.month() % 10);
    text[6] = char('0' + day.day() / 10);
    text[7] = char('0' + day.day() % 10);
    return QString::fromLatin1(text, 8);
}

void LogBatteryNode::setBatteryName(const QString &name)
{
    // An unchanged name emits nothing.
    if (name == m_batteryName)
        return;
    m_batteryName = name;
    emit batteryNameChanged(m_batteryName);
}

void LogBatteryNode::setLogEntries(std::vector<std::unique_ptr<LogCapacityNode>> entries)
{
    m_entries.clear();
    m_heldAside.clear();
    QString firstPair;   // the first two readings of one day, named in the log line
    for (std::unique_ptr<LogCapacityNode> &entry : entries) {
        if (!entry)
            continue;
        const QString code = dayCodeForDate(entry->logDate());
        // operator[] creates an empty slot for a new day, so a non-empty slot means an earlier
        // entry in the input had the same day.
        std::unique_ptr<LogCapacityNode> &slot = m_entries[code];
        if (slot) {
            // Only the first collision is named; later ones are only counted in the warning below.
            if (firstPair.isEmpty())
                firstPair = QStringLiteral("%1 and %2").arg(dateText(*slot), dateText(*entry));
            // The earlier reading in input order is held aside, whatever its date, and the later
            // one takes the slot.
            m_heldAside.emplace_back(code, std::move(slot));
        }
        slot = std::move(entry);
    }
    // One line for the whole log: a large log of several readings a day would otherwise log one
    // line per reading.
    if (!m_heldAside.empty()) {
        qCWarning(lcCapacityLog).noquote()
            << QStringLiteral("Capacity log '%1' holds %2 more readings for the same day as another (the first: "
                              "%3); the latest of each day is shown, the others are kept in the file.")
                   .arg(m_batteryName)
                   .arg(m_heldAside.size())
                   .arg(firstPair);
    }
    rebuildChildren();
}

void LogBatteryNode::rebuildChildren()
{
    // Rebuilds from scratch without signals; callers use it only where no view is following this
    // log's children yet.
    m_children.clear();
    m_children.reserve(qsizetype(m_entries.size()));
    for (const auto &[code, reading] : m_entries)
        m_children.append(reading.get());
    // Day codes are in date order already, unless the readings were made in other time zones.
    if (!std::is_sorted(m_children.cbegin(), m_children.cend(), isOlder))
        std::stable_sort(m_children.begin(), m_children.end(), isOlder);
}

PlistValue::Array LogBatteryNode::logDescriptions() const
{
    PlistValue::Array out;
    out.reserve(qsizetype(m_heldAside.size() + m_entries.size()));
    // Held-aside readings first: read again, the shown reading of their day is the later one.
    for (const auto &[code, reading] : m_heldAside)
        out.append(reading->propertyListDescription());
    for (const auto &[code, reading] : m_entries)
        out.append(reading->propertyListDescription());
    return out;
}

QList<const LogCapacityNode *> LogBatteryNode::logEntries() const
{
    QList<const LogCapacityNode *> out;
    out.reserve(qsizetype(m_entries.size()));
    for (const auto &[code, reading] : m_entries)
        out.append(reading.get());
    return out;
}

bool LogBatteryNode::hasLogEntryForSameDayAsDate(const QDateTime &date) const
{
    const QString code = dayCodeForDate(date);
    return !code.isNull() && m_entries.count(code) != 0;
}

int LogBatteryNode::positionOf(const LogCapacityNode *node) const
{
    // Requires m_children in date order. lower_bound lands on the first reading of node's instant,
    // which may be another reading of the same moment.
    const auto it = std::lower_bound(m_children.cbegin(), m_children.cend(), node, isOlder);
    if (it != m_children.cend() && *it == node)
        return int(it - m_children.cbegin());
    // Children are in date order, so this only happens for two readings of the same moment.
    return int(m_children.indexOf(node));
}

int LogBatteryNode::insertionPositionFor(const LogCapacityNode &node) const
{
    // upper_bound places a new reading after every reading of the same instant.
    const auto it = std::upper_bound(m_children.cbegin(), m_children.cend(), &node, isOlder);
    return int(it - m_children.cbegin());
}

void LogBatteryNode::logCapacityValue(double value, const QDateTime &date)
{
    if (!date.isValid())
        return;
    auto reading = std::make_unique<LogCapacityNode>(date, value);
    // Checked on the converted seconds so a reading the file could not read back is never kept.
    if (!LogCapacityNode::isStorableDate(reading->secondsSince2001())) {
        // Once per log: a clock past the representable range would repeat this on every tick.
        if (!m_hasReportedUnstorableDate) {
            m_hasReportedUnstorableDate = true;
            qCWarning(lcCapacityLog).noquote()
                << QStringLiteral("Capacity log '%1': the reading of %2 is not recorded; its date cannot be stored. "
                                  "Later readings with such dates are not recorded either.")
                       .arg(m_batteryName, date.toString(Qt::ISODate));
        }
        return;
    }
    const QString code = dayCodeForDate(date);
    // A same-day reading is removed first, with its own signal pair, so the insert position below
    // is computed on the list without it; the old reading is destroyed by erase.
    if (const auto it = m_entries.find(code); it != m_entries.end()) {
        const int position = positionOf(it->second.get());
        emit childrenAboutToBeRemoved(position, position);
        m_children.removeAt(position);
        m_entries.erase(it);
        emit childrenRemoved(position, position);
    }
    const int position = insertionPositionFor(*reading);
    emit childrenAboutToBeInserted(position, position);
    m_children.insert(position, reading.get());
    m_entries.emplace(code, std::move(reading));
    emit childrenInserted(position, position);
}

// Precondition: positions ascending without duplicates, all valid in m_children. Only m_children
// changes; the caller removes the readings from m_entries.
void LogBatteryNode::removeFromChildren(const QList<int> &positions)
{
    // Contiguous runs, the last one first, so the positions of earlier runs stay valid.
    qsizetype end = positions.size();
    while (end > 0) {
        qsizetype begin = end - 1;
        // Walks back while positions are consecutive, e.g. {1,2,5,6,7} removes 5..7 first, then
        // 1..2.
        while (begin > 0 && positions.at(begin - 1) == positions.at(begin) - 1)
            --begin;
        const int first = positions.at(begin);
        const int last = positions.at(end - 1);
        emit childrenAboutToBeRemoved(first, last);
        m_children.remove(first, last - first + 1);
        emit childrenRemoved(first, last);
        end = begin;
    }
}

std::unique_ptr<LogBatteryNode> LogBatteryNode::splitNodeAtChildIndex(int index, const QString &newName)
{
    if (index < 0 || index >= childCount() || newName.isEmpty())
        return nullptr;
    const LogCapacityNode *first = m_children.at(index);
    QString splitCode;
    // Linear search, because m_children holds only pointers and the day code lives in the map key.
    for (const auto &[code, reading] : m_entries) {
        if (reading.get() == first) {
            splitCode = code;
            break;
        }
    }

    auto newLog = std::make_unique<LogBatteryNode>(newName);
    // Every day code at or after the split day moves, taken in code order rather than child order.
    const auto from = m_entries.lower_bound(splitCode);
    QList<int> positions;
    for (auto it = from; it != m_entries.end(); ++it)
        positions.append(positionOf(it->second.get()));
    // Sorted because removeFromChildren needs ascending positions.
    std::sort(positions.begin(), positions.end());

    removeFromChildren(positions);
    for (auto it = from; it != m_entries.end();)
        newLog->m_entries.insert(m_entries.extract(it++));
    for (auto it = m_heldAside.begin(); it != m_heldAside.end();) {
        if (it->first >= splitCode) {
            newLog->m_heldAside.push_back(std::move(*it));
            it = m_heldAside.erase(it);
        } else {
            ++it;
        }
    }
    // newLog has no listeners yet, so its children are built without signals.
    newLog->rebuildChildren();
    return newLog;
}

bool LogBatteryNode::canMergeWithNode(const LogBatteryNode *other) const
{
    if (!other)
        return false;
    if (m_entries.empty() || other->m_entries.empty())
        return true;
    // Counts every shared day but logs only the first nine, e.g. three shared days give three
    // notices and false; one shared day is still allowed.
    int shared = 0;
    for (const auto &[code, reading] : other->m_entries) {
        if (m_entries.count(code) == 0)
            continue;
        if (++shared <= 9) {
            qCInfo(lcCapacityLog).noquote()
                << QStringLiteral("Merge notice: Battery capacity logs '%1' and '%2' overlap at date %3.")
                       .arg(m_batteryName, other->m_batteryName, dateText(*reading));
        }
    }
    return shared < 2;
}

bool LogBatteryNode::mergeWithNode(const LogBatteryNode *other)
{
    if (!canMergeWithNode(other))
        return false;
    // Merging a log into itself changes nothing.
    if (other == this)
        return true;
    for (const auto &[code, reading] : other->m_entries) {
        if (m_entries.count(code) != 0)
            continue;
        // Each reading is copied, so other keeps ownership of its own.
        auto copy = std::make_unique<LogCapacityNode>(*reading);
        // Inserted one at a time with its own signal pair, each position found in the list as it
        // stands then.
        const int position = insertionPositionFor(*copy);
        emit childrenAboutToBeInserted(position, position);
        m_children.insert(position, copy.get());
        m_entries.emplace(code, std::move(copy));
        emit childrenInserted(position, position);
    }
    for (const auto &[code, reading] : other->m_heldAside)
        m_heldAside.emplace_back(code, std::make_unique<LogCapacityNode>(*reading));
    return true;
}

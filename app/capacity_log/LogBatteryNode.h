#pragma once
// One battery's capacity log: a log name and at most one reading per local calendar day, kept under
// the day's code ("yyyyMMdd" of the local date, which sorts as text in date order).
//
// Changes of the readings are announced as inserts and removals of "children" (the readings in date
// order), each as a pair of signals before and after the change, with the positions in children()
// before the change (removals) or after it (inserts). A new name is announced by
// batteryNameChanged(). Loading (setLogEntries) announces nothing.
//
// Readings that a file holds for a day that already has a later reading (two readings whose local
// day became the same after a change of the time zone) are held aside: they are not children, and
// logDescriptions() still lists them, so the file keeps them.
//
// Tree-node answers for the capacity log outline: batteryName() the log name, children() and
// childCount() its readings, logDate() null and capacity() a null value.

#include "app/capacity_log/LogCapacityNode.h"

#include <QList>
#include <QObject>

#include <map>
#include <memory>
#include <vector>

class LogBatteryNode : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString batteryName READ batteryName WRITE setBatteryName NOTIFY batteryNameChanged)
    Q_PROPERTY(int childCount READ childCount)

public:
    using EntryMap = std::map<QString, std::unique_ptr<LogCapacityNode>>;

    // Log name "" and no readings.
    explicit LogBatteryNode(QObject *parent = nullptr);
    explicit LogBatteryNode(const QString &batteryName, QObject *parent = nullptr);
    ~LogBatteryNode() override;

    // The local calendar day of a date as "%04d%02d%02d"; a null text for an invalid date.
    static QString dayCodeForDate(const QDateTime &date);

    QString batteryName() const { return m_batteryName; }
    void setBatteryName(const QString &name);

    // Day code to reading.
    const EntryMap &logEntriesByDateCode() const { return m_entries; }

    // Loading: stores each reading under its day code, in order; a later reading of a day replaces
    // an earlier one, which is held aside (logged). Replaces what the log held. No change signals.
    void setLogEntries(std::vector<std::unique_ptr<LogCapacityNode>> entries);

    // The readings' dictionaries for the file: the readings held aside first, then the others.
    platform::PlistValue::Array logDescriptions() const;
    // The readings (not those held aside), in no particular order.
    QList<const LogCapacityNode *> logEntries() const;
    // The readings in date order, oldest first.
    const QList<const LogCapacityNode *> &children() const { return m_children; }
    int childCount() const { return int(m_children.size()); }
    // Readings held aside (see above).
    int heldAsideCount() const { return int(m_heldAside.size()); }

    QDateTime logDate() const { return {}; }
    platform::PlistValue capacity() const { return {}; }

    // Whether a reading is stored under the date's day code.
    bool hasLogEntryForSameDayAsDate(const QDateTime &date) const;

    // Records a reading of value at date under the date's day code, replacing that day's reading.
    // Nothing for an invalid date or one the file cannot hold (logged the first time only).
    void logCapacityValue(double value, const QDateTime &date);

    // Moves every reading from the day of children()[index] on (by day code) into a new log named
    // newName and answers it. nullptr, with nothing changed, when index is not below childCount()
    // or newName is empty. Readings held aside go with their day.
    std::unique_ptr<LogBatteryNode> splitNodeAtChildIndex(int index, const QString &newName);

    // Whether other may be merged into this log: no for nullptr; yes when either log has no
    // readings; otherwise yes when they share fewer than two days. The first nine shared days are
    // logged ("Merge notice: ..."). The answer does not depend on the order of the two logs.
    bool canMergeWithNode(const LogBatteryNode *other) const;
    // When canMergeWithNode(other): records every reading of other whose day this log lacks (the
    // reading of a shared day stays this log's), takes copies of other's readings held aside and
    // answers true. other is not changed. Otherwise false and nothing changes.
    bool mergeWithNode(const LogBatteryNode *other);

signals:
    void childrenAboutToBeInserted(int first, int last);
    void childrenInserted(int first, int last);
    void childrenAboutToBeRemoved(int first, int last);
    void childrenRemoved(int first, int last);
    void batteryNameChanged(const QString &batteryName);

private:
    int positionOf(const LogCapacityNode *node) const;
    int insertionPositionFor(const LogCapacityNode &node) const;
    void rebuildChildren();
    void removeFromChildren(const QList<int> &positions);

    QString m_batteryName;
    EntryMap m_entries;
    QList<const LogCapacityNode *> m_children;   // m_entries' readings in date order
    std::vector<std::pair<QString, std::unique_ptr<LogCapacityNode>>> m_heldAside;   // day code, reading
    bool m_hasReportedUnstorableDate = false;
};

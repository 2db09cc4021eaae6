#pragma once
// One reading of the capacity log: a moment and the battery's full-charge capacity in mAh.
//
// A reading never changes after it has been made; its log owns it. The date is kept as the
// property-list date (seconds since 2001-01-01 00:00 UTC) and the capacity as the number that was
// stored (an integer or a real), so a file read and written again keeps every reading as it was.
//
// Tree-node answers for the capacity log outline (a reading is a leaf): batteryName() null,
// childCount() 0, logDate() and capacity() the reading's.

#include "platform/core/PlistValue.h"

#include <QDateTime>

#include <memory>

class LogCapacityNode
{
public:
    // A reading dated now (Clock::shared()) with capacity 0.0.
    LogCapacityNode();
    LogCapacityNode(const QDateTime &logDate, double capacity);
    LogCapacityNode(const LogCapacityNode &) = default;
    LogCapacityNode &operator=(const LogCapacityNode &) = delete;

    // A reading from its dictionary {"LogDate": date, "Capacity": number}. Any kind of number is
    // kept as it is. nullptr, with the log line "Detected an invalid entry in the capacity log. This
    // value will be removed.", for anything else: a missing key, a wrong kind, no dictionary at all,
    // a capacity that is not a finite number, or a date the file format cannot hold.
    static std::unique_ptr<LogCapacityNode> initWithPropertyListDescription(const platform::PlistValue &description);

    // {"LogDate": logDate, "Capacity": capacity}.
    platform::PlistValue propertyListDescription() const;

    // Date order: negative when this reading is older than other, 0 for the same moment.
    int compare(const LogCapacityNode &other) const;

    QDateTime logDate() const;                     // UTC
    double secondsSince2001() const { return m_secondsSince2001; }
    const platform::PlistValue &capacity() const { return m_capacity; }   // an integer or a real
    double capacityValue() const { return m_capacity.number().value_or(0.0); }

    QString batteryName() const { return {}; }
    int childCount() const { return 0; }

    // Whether a date is finite and inside the range of the file format's dates (whole seconds since
    // 2001 that fit 32 bits, about 1933 to 2069).
    static bool isStorableDate(double secondsSince2001);

private:
    LogCapacityNode(double secondsSince2001, platform::PlistValue capacity);

    double m_secondsSince2001 = 0;
    platform::PlistValue m_capacity;
};

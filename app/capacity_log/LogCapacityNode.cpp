/*
 * Holds one capacity reading as seconds since 2001 plus the capacity value, and converts it to and
 * from a property-list dictionary with "LogDate" and "Capacity" keys.
 */
#include "app/capacity_log/LogCapacityNode.h"

#include "app/common/Logging.h"

#include "platform/Clock.h"
#include "platform/core/Log.h"

#include <cmath>

using platform::PlistValue;

namespace {

const QString kLogDateKey = QStringLiteral("LogDate");
const QString kCapacityKey = QStringLiteral("Capacity");

double secondsSince2001Of(const QDateTime &date)
{
    const std::optional<PlistValue::Date> d = PlistValue::fromDateTime(date).date();
    // A date the property-list value cannot hold becomes 0 seconds, the 2001 reference instant.
    return d ? d->secondsSince2001 : 0.0;
}

} // namespace

LogCapacityNode::LogCapacityNode()
    : LogCapacityNode(platform::Clock::shared().now(), 0.0)
{
}

LogCapacityNode::LogCapacityNode(const QDateTime &logDate, double capacity)
    : m_secondsSince2001(secondsSince2001Of(logDate)), m_capacity(capacity)
{
}

LogCapacityNode::LogCapacityNode(double secondsSince2001, PlistValue capacity)
    : m_secondsSince2001(secondsSince2001), m_capacity(std::move(capacity))
{
}

bool LogCapacityNode::isStorableDate(double secondsSince2001)
{
    // The seconds must be finite and fit a signed 32-bit count.
    return std::isfinite(secondsSince2001) && secondsSince2001 >= -2147483648.0
        && secondsSince2001 < 2147483648.0;
}

std::unique_ptr<LogCapacityNode> LogCapacityNode::initWithPropertyListDescription(const PlistValue &description)
{
    const PlistValue date = description.value(kLogDateKey);
    const PlistValue capacity = description.value(kCapacityKey);
    const std::optional<PlistValue::Date> d = date.date();
    const std::optional<double> c = capacity.number();
    // Entries without a date, without a finite number or with an unstorable date are dropped, and
    // the caller gets nullptr.
    if (!d || !c || !std::isfinite(*c) || !isStorableDate(d->secondsSince2001)) {
        qCInfo(lcCapacityLog).noquote()
            << QStringLiteral("Detected an invalid entry in the capacity log. This value will be removed.");
        return nullptr;
    }
    // Keeps the original capacity value rather than the converted double, so its property-list
    // form is written back unchanged.
    return std::unique_ptr<LogCapacityNode>(new LogCapacityNode(d->secondsSince2001, capacity));
}

PlistValue LogCapacityNode::propertyListDescription() const
{
    return PlistValue(PlistValue::Dict{
        {kLogDateKey, PlistValue(PlistValue::Date{m_secondsSince2001})},
        {kCapacityKey, m_capacity},
    });
}

int LogCapacityNode::compare(const LogCapacityNode &other) const
{
    // Three-way comparison of the instants only; capacity plays no part.
    if (m_secondsSince2001 < other.m_secondsSince2001)
        return -1;
    return m_secondsSince2001 > other.m_secondsSince2001 ? 1 : 0;
}

QDateTime LogCapacityNode::logDate() const
{
    return PlistValue(PlistValue::Date{m_secondsSince2001}).toDateTime();
}

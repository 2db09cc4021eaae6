/*
 * Turns the bundle property list "HistoryConfiguration" into the list of history datasets.
 * readEntry checks and converts one dictionary, stopping at the first bad key with its reason.
 * fromPropertyList collects the datasets and the distinct targets in the order they first appear.
 * It then checks that the sort orders put each target into its own menu slot. fromBundle loads the
 * resource and logs why it was refused.
 */
#include "app/history/HistoryConfiguration.h"

#include "app/common/Logging.h"

#include "platform/core/Bundle.h"
#include "platform/core/Log.h"

#include <QHash>

#include <cmath>

using platform::PlistValue;

namespace {

const QString kResourceName = QStringLiteral("HistoryConfiguration");

// Reads one entry; false with the reason in why.
bool readEntry(const PlistValue &entry, HistoryDataset &d, QString *why)
{
    // Any entry that is not a dictionary is refused before any key is read.
    const PlistValue::Dict *dict = entry.dict();
    if (!dict) {
        *why = QStringLiteral("it is not a dictionary");
        return false;
    }
    // notEmpty refuses "" for keys that must name something; Label, Unit and ShortTitle may be
    // empty.
    auto string = [&](const char *key, QString &out, bool notEmpty) {
        const std::optional<QString> s = entry.value(QLatin1String(key)).stringValue();
        if (!s || (notEmpty && s->isEmpty())) {
            *why = QStringLiteral("\"%1\" is missing or not a%2 text").arg(QLatin1String(key), notEmpty ? QStringLiteral(" non-empty") : QString());
            return false;
        }
        out = *s;
        return true;
    };
    // std::isfinite also refuses NaN, which would pass both range comparisons.
    auto component = [&](const char *key, double &out) {
        const std::optional<double> v = entry.value(QLatin1String(key)).number();
        if (!v || !std::isfinite(*v) || *v < 0.0 || *v > 1.0) {
            *why = QStringLiteral("\"%1\" is missing or not a number from 0 to 1").arg(QLatin1String(key));
            return false;
        }
        out = *v;
        return true;
    };
    // The field is set only when the key holds a true boolean.
    auto boolean = [&](const char *key, bool &out) {
        const std::optional<bool> v = entry.value(QLatin1String(key)).boolean();
        if (!v) {
            *why = QStringLiteral("\"%1\" is missing or not a boolean").arg(QLatin1String(key));
            return false;
        }
        out = *v;
        return true;
    };

    double red = 0, green = 0, blue = 0;
    // The checks stop at the first failure, so the reason names the first bad key in this order.
    // In that case d may be partly filled.
    if (!string("Key", d.key, true) || !string("Target", d.target, true) || !component("Red", red)
        || !component("Green", green) || !component("Blue", blue) || !string("Label", d.label, false)
        || !string("Unit", d.unit, false) || !string("ShortTitle", d.shortTitle, false)
        || !boolean("IsCapacity", d.isCapacity) || !boolean("IsTemperature", d.isTemperature))
        return false;
    // Any integer is accepted here; only its low bits are kept.
    const std::optional<qint64> precision = entry.value(QStringLiteral("Precision")).integer();
    if (!precision) {
        *why = QStringLiteral("\"Precision\" is missing or not an integer");
        return false;
    }
    // Example: 300 & 0xFF gives a precision of 44.
    d.precision = quint8(quint64(*precision) & 0xFF);
    const std::optional<qint64> sortOrder = entry.value(QStringLiteral("SortOrder")).integer();
    // A negative value is refused before the conversion to unsigned.
    if (!sortOrder || *sortOrder < 0) {
        *why = QStringLiteral("\"SortOrder\" is missing or not an unsigned integer");
        return false;
    }
    d.sortOrder = quint64(*sortOrder);
    // A missing Condition gives a null value and leaves condition empty. A present one must be
    // non-empty text.
    const PlistValue condition = entry.value(QStringLiteral("Condition"));
    if (!condition.isNull()) {
        if (!condition.string() || condition.string()->isEmpty()) {
            *why = QStringLiteral("\"Condition\" is not a non-empty text");
            return false;
        }
        d.condition = *condition.string();
        d.conditionName = d.condition.toUtf8();
    }
    // The UTF-8 name is filled only after every check has passed.
    d.propertyName = d.key.toUtf8();
    // Alpha is always 1.
    d.color = QColor::fromRgbF(float(red), float(green), float(blue), 1.0f);
    return true;
}

} // namespace

// error may be null; the reason is then dropped, but nullopt is still returned.
std::optional<HistoryConfiguration> HistoryConfiguration::fromPropertyList(const PlistValue &root, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // A root that is not an array refuses the whole table.
    const PlistValue::Array *entries = root.array();
    if (!entries)
        return fail(QStringLiteral("the table is not an array"));

    HistoryConfiguration c;
    c.m_datasets.reserve(entries->size());
    for (qsizetype i = 0; i < entries->size(); ++i) {
        HistoryDataset d;
        QString why;
        // One bad entry refuses the whole table, with the entry's index in the reason.
        if (!readEntry(entries->at(i), d, &why))
            return fail(QStringLiteral("entry %1: %2").arg(i).arg(why));
        // A linear search keeps the first-appearance order.
        if (!c.m_targets.contains(d.target))
            c.m_targets.append(d.target);
        c.m_datasets.append(std::move(d));
    }

    // Each target at the position of its sort order; every position taken by exactly one target.
    const quint64 count = quint64(c.m_targets.size());
    // One empty slot per distinct target, filled by sort order.
    c.m_sortedTargetLabels = QStringList(qsizetype(count), QString());
    QHash<QString, quint64> orderOfTarget;
    for (const HistoryDataset &d : std::as_const(c.m_datasets)) {
        // Example: targets A and B give count 2, so only sort orders 0 and 1 are allowed.
        if (d.sortOrder >= count)
            return fail(QStringLiteral("sort order %1 of target \"%2\" is not below the number of targets (%3)")
                            .arg(d.sortOrder).arg(d.target).arg(count));
        const auto known = orderOfTarget.constFind(d.target);
        // All entries of one target must agree on their sort order.
        if (known != orderOfTarget.constEnd() && *known != d.sortOrder)
            return fail(QStringLiteral("the entries of target \"%1\" carry different sort orders").arg(d.target));
        orderOfTarget.insert(d.target, d.sortOrder);
        QString &slot = c.m_sortedTargetLabels[qsizetype(d.sortOrder)];
        // Two targets on one slot are refused. Since every target then has its own slot among
        // count slots, no slot stays empty.
        if (!slot.isEmpty() && slot != d.target)
            return fail(QStringLiteral("targets \"%1\" and \"%2\" share the sort order %3").arg(slot, d.target).arg(d.sortOrder));
        slot = d.target;
    }
    return c;
}

std::optional<HistoryConfiguration> HistoryConfiguration::fromBundle()
{
    // A missing resource and a non-array both get the "not found" message.
    const std::optional<PlistValue> table = platform::Bundle::main().propertyListResource(kResourceName);
    if (!table || !table->isArray()) {
        qCCritical(lcHistory).noquote() << QStringLiteral("Could not setup history: configuration description not found!");
        return std::nullopt;
    }
    QString why;
    std::optional<HistoryConfiguration> c = fromPropertyList(*table, &why);
    // The reason from fromPropertyList is logged here; the empty optional is passed on.
    if (!c)
        qCCritical(lcHistory).noquote() << QStringLiteral("Could not setup history: configuration description invalid - %1.").arg(why);
    return c;
}

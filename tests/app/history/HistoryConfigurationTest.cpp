/*
 * Tests HistoryConfiguration in three ways. The real bundled table is checked against
 * QVSSmartBattery's Qt properties through its meta-object. Tables built by the test helpers check
 * parsing: record order, target sorting, precision truncation and the rejection reasons for
 * malformed input. A last test checks that a missing bundle table is logged exactly once.
 */
#include "app/history/HistoryConfiguration.h"

#include "HistoryTestSupport.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"

#include <QMetaProperty>
#include <QSet>

#include <gtest/gtest.h>

using namespace historytest;
using platform::Bundle;
using platform::LogCapture;

namespace {

// An unknown property name yields an invalid QMetaType, which is neither numeric nor Bool, so both
// checks below reject it.
QMetaType batteryPropertyType(const QString &name)
{
    const QMetaObject &meta = QVSSmartBattery::staticMetaObject;
    const int index = meta.indexOfProperty(name.toUtf8().constData());
    return index < 0 ? QMetaType() : meta.property(index).metaType();
}

// Bool is left out on purpose, so a condition property can never pass as a value key.
bool isNumeric(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::SChar: case QMetaType::Char:
        return true;
    default:
        return false;
    }
}

TEST(HistoryConfiguration, BundleTableSamplesBatteryPropertiesAndHasItsTexts)
{
    const std::optional<HistoryConfiguration> c = HistoryConfiguration::fromBundle();
    ASSERT_TRUE(c.has_value());
    ASSERT_FALSE(c->datasets().isEmpty());
    QSet<QString> keys;
    for (const HistoryDataset &d : c->datasets()) {
        SCOPED_TRACE(d.key.toStdString());
        // Each dataset key must name a numeric battery property, and a non-empty condition must
        // name a Bool one.
        EXPECT_TRUE(isNumeric(batteryPropertyType(d.key))) << "not a numeric battery property";
        if (!d.condition.isEmpty()) {
            EXPECT_EQ(batteryPropertyType(d.condition).id(), QMetaType::Bool) << d.condition.toStdString();
        }
        // Each key may appear only once in the table.
        EXPECT_FALSE(keys.contains(d.key)) << "two datasets share a buffer";
        keys.insert(d.key);
        for (const QString &text : {d.target, d.label, d.shortTitle})
            EXPECT_TRUE(Bundle::main().hasLocalizedString(text)) << text.toStdString();
        EXPECT_TRUE(d.color.isValid());
    }
    // There is exactly one sorted label for each target.
    EXPECT_EQ(c->sortedTargetLabels().size(), c->targets().size());
    EXPECT_TRUE(Bundle::main().hasLocalizedString(QStringLiteral("History '%@'")));
    // The charge window can show percentages, the temperature window converts units.
    bool capacity = false, temperature = false;
    for (const HistoryDataset &d : c->datasets()) {
        capacity = capacity || d.isCapacity;
        temperature = temperature || d.isTemperature;
    }
    EXPECT_TRUE(capacity);
    EXPECT_TRUE(temperature);
    // A battery without a temperature sensor records no value instead of 0 degrees; one without
    // charge figures, voltage or current records none instead of -1.
    const QMap<QString, QString> conditions{{"temperature", "hasTemperature"}, {"currentCapacity", "hasCurrentCapacity"},
                                            {"totalCapacity", "hasTotalCapacity"}, {"voltage", "hasVoltage"},
                                            {"current", "hasCurrent"}, {"power", "hasPower"}};
    // Each dataset that is a temperature or whose key is in the map must carry exactly the mapped
    // condition. A temperature key missing from the map would get an empty expected value, and so
    // could have no condition.
    for (const HistoryDataset &d : c->datasets()) {
        if (d.isTemperature || conditions.contains(d.key)) {
            EXPECT_EQ(d.condition, conditions.value(d.key)) << d.key.toStdString();
        }
    }
}

TEST(HistoryConfiguration, ReadsRecordsInFileOrderAndSortsTargets)
{
    QList<Entry> entries = {{"a1", "A", "First"}, {"a2", "A", "Second"}, {"b", "B", "Third"}};
    // A is given order 1 and B keeps the helper's default. The expected sorted labels put B first,
    // so the default must sort below 1.
    entries[0].sortOrder = entries[1].sortOrder = 1;
    entries[2].condition = "hasB";
    // 259 is 256 + 3, so keeping the low 8 bits gives the precision of 3 checked below.
    entries[2].precision = 259;   // its low 8 bits
    entries[2].isTemperature = true;
    const HistoryConfiguration c = configuration(entries);
    ASSERT_EQ(c.datasets().size(), 3);
    EXPECT_EQ(c.datasets()[0].key, "a1");
    EXPECT_EQ(c.datasets()[1].key, "a2");
    // Targets are listed in the order they first appear in the records, not in sort order.
    EXPECT_EQ(c.targets(), (QStringList{"A", "B"}));
    EXPECT_EQ(c.sortedTargetLabels(), (QStringList{"B", "A"}));
    const HistoryDataset &b = c.datasets()[2];
    EXPECT_EQ(b.condition, "hasB");
    EXPECT_EQ(b.precision, 3);
    EXPECT_TRUE(b.isTemperature);
    EXPECT_FALSE(b.isCapacity);
    EXPECT_EQ(b.color, QColor::fromRgbF(0.25f, 0.5f, 1.0f));
    EXPECT_TRUE(c.datasets()[0].condition.isEmpty());
}

TEST(HistoryConfiguration, BrokenTablesAreRefusedWithAReason)
{
    // Both lambdas start from one valid record: without removes one field, and with replaces one
    // field's value.
    auto without = [](const char *key) {
        PlistValue v = entryValue({"k", "T", "L"});
        v.dict()->remove(QLatin1String(key));
        return PlistValue(PlistValue::Array{v});
    };
    auto with = [](const char *key, const PlistValue &value) {
        PlistValue v = entryValue({"k", "T", "L"});
        v.dict()->insert(QLatin1String(key), value);
        return PlistValue(PlistValue::Array{v});
    };
    Entry a{"a", "A", "L"}, b{"b", "B", "L"}, a2{"a2", "A", "L"};
    b.sortOrder = 1;
    Entry outOfRange = b;
    // Two targets allow sort orders 0 and 1 only.
    outOfRange.sortOrder = 2;   // equal to the number of targets
    Entry shared = b;
    shared.sortOrder = 0;
    // Target A now has order 0 on a and order 1 on a2.
    a2.sortOrder = 1;

    const struct { const char *name; PlistValue table; const char *reason; } cases[] = {
        {"not an array", PlistValue(PlistValue::Dict{}), "not an array"},
        {"entry not a dictionary", PlistValue(PlistValue::Array{PlistValue("x")}), "entry 0"},
        {"no Key", without("Key"), "\"Key\""},
        {"no Target", without("Target"), "\"Target\""},
        {"empty Target", with("Target", ""), "\"Target\""},
        {"no Red", without("Red"), "\"Red\""},
        {"Blue above 1", with("Blue", 1.5), "\"Blue\""},
        {"no Label", without("Label"), "\"Label\""},
        {"no Unit", without("Unit"), "\"Unit\""},
        {"Precision as text", with("Precision", "2"), "\"Precision\""},
        {"no IsCapacity", without("IsCapacity"), "\"IsCapacity\""},
        {"negative SortOrder", with("SortOrder", -1), "\"SortOrder\""},
        {"Condition not a text", with("Condition", true), "\"Condition\""},
        {"sort order out of range", table({a, outOfRange}), "not below the number of targets"},
        {"two targets, one order", table({a, shared}), "share the sort order"},
        {"one target, two orders", table({a, a2, b}), "different sort orders"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(HistoryConfiguration::fromPropertyList(c.table, &error).has_value());
        // Each failure must fill the error text, and the test checks for the reason by substring.
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
}

TEST(HistoryConfiguration, MissingBundleTableIsLoggedOnce)
{
    QTemporaryDir empty;
    // An empty temporary folder as the resource root makes the bundle table missing.
    Bundle::main().setResourceRootOverride(empty.path());
    LogCapture log;
    EXPECT_FALSE(HistoryConfiguration::fromBundle().has_value());
    // The override is cleared before the count is checked, so later tests read the real bundle
    // even if the check fails.
    Bundle::main().setResourceRootOverride({});
    EXPECT_EQ(log.count("Could not setup history: configuration description not found!"), 1);
}

} // namespace

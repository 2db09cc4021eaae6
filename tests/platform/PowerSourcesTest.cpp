/*
 * Checks the power source backends. LivePowerSources reads a sysfs fixture (usbpd, hid, charge,
 * energy, sparse, bad) and turns it into source descriptions, a battery warning level and external
 * adapter details; DumpPowerSources answers the same three from keys of a dump. Missing or wrongly
 * typed values fall back to fixed answers: no entry, level 1, or no details. LogCapture counts the
 * messages about bad values, and the last tests check that the ampervale logging categories
 * silence them and that the shared backend can be replaced.
 */
#include "platform/PowerSources.h"

#include "common/ScopedTestEnvironment.h"

#include "platform/dump/DumpFile.h"
#include "platform/dump/DumpPowerSources.h"
#include "platform/core/Log.h"
#include "platform/linux/power/LivePowerSources.h"
#include "platform/linux/registry/LiveRegistry.h"
#include "linux/SysfsFixture.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

using namespace platform;

namespace {
// Builds a backend over the named fixture's folder; "does-not-exist" names a fixture with no tree
// behind it.
LivePowerSources live(const QString &fixture)
{
    return LivePowerSources(SysfsReader(SysfsFixture::path(fixture)));
}
} // namespace

TEST(LivePowerSources, OneInternalDescriptionPerSystemBattery)
{
    LivePowerSources usbpd = live("usbpd");
    const auto list = usbpd.descriptions();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1);
    const PlistValue::Dict expected = {
        {"Name", "BAT0"},
        {"Type", "InternalBattery"},
        {"Transport Type", "Internal"},
        {"Power Source State", "AC Power"},
        {"Current Capacity", 25},
        {"Max Capacity", 100},
        {"Is Charging", true},
        {"Is Present", true},
        {"Time to Empty", -1},
        {"Time to Full Charge", 90},
        {"BatteryHealth", "Check Battery"},
        {"BatteryHealthCondition", "Permanent Battery Failure"},
    };
    // On failure the whole description is printed in readable form.
    EXPECT_EQ(list->first(), expected) << PlistValue(list->first()).description().toStdString();
    EXPECT_EQ(usbpd.batteryWarningLevel(), 1);   // capacity level Low, but on external power

    // The peripheral's battery is no power source of the machine; the list is empty, not missing.
    LivePowerSources hid = live("hid");
    ASSERT_TRUE(hid.descriptions());
    EXPECT_TRUE(hid.descriptions()->isEmpty());

    // A battery discharging with no adapter: Battery Power, a real time to empty, Good health and
    // no condition key.
    LivePowerSources charge = live("charge");
    ASSERT_TRUE(charge.descriptions());
    EXPECT_EQ(charge.descriptions()->first().value("Power Source State"), PlistValue("Battery Power"));
    EXPECT_EQ(charge.descriptions()->first().value("Time to Empty"), PlistValue(135));
    EXPECT_EQ(charge.descriptions()->first().value("BatteryHealth"), PlistValue("Good"));
    EXPECT_FALSE(charge.descriptions()->first().contains("BatteryHealthCondition"));
}

TEST(LivePowerSources, WarningLevelFollowsTheCapacityLevelOnBattery)
{
    // Each change is read on the next tick (a reading serves half a second).
    ScopedTestEnvironment environment;
    // One tick moves the test clock by 1000 ms, past the half second a reading is kept, so the
    // next call reads sysfs again.
    const auto nextTick = [&environment] { environment.clock().advanceMs(1000); };
    SysfsFixture tree("charge");
    LivePowerSources sources{SysfsReader(tree.root())};
    // The charge fixture starts at level 1.
    EXPECT_EQ(sources.batteryWarningLevel(), 1);
    tree.setAttribute("BAT0", "CAPACITY_LEVEL", "Low");
    nextTick();
    // Capacity level Low on battery gives 2, and Critical gives 3 below.
    EXPECT_EQ(sources.batteryWarningLevel(), 2);
    tree.setAttribute("BAT0", "CAPACITY_LEVEL", "Critical");
    nextTick();
    EXPECT_EQ(sources.batteryWarningLevel(), 3);
    tree.setAttribute("AC", "ONLINE", "1");
    nextTick();
    EXPECT_EQ(sources.batteryWarningLevel(), 3);   // an adapter weaker than the draw: still draining
    tree.setAttribute("BAT0", "STATUS", "Charging");
    nextTick();
    // Once the battery reports Charging, the level drops back to 1.
    EXPECT_EQ(sources.batteryWarningLevel(), 1);
}

TEST(LivePowerSources, AdapterDetailsOnlyWhileAnAdapterIsOnline)
{
    // The charge fixture has no adapter online, so there are no details at all.
    EXPECT_FALSE(live("charge").externalPowerAdapterDetails());
    // The energy fixture gives only a family code and a name; usbpd adds voltage, current and
    // watts.
    EXPECT_EQ(live("energy").externalPowerAdapterDetails(),
              (PlistValue::Dict{{"FamilyCode", PlistValue(qint64(-536723456))}, {"Name", PlistValue("ADP1")}}));
    EXPECT_EQ(live("usbpd").externalPowerAdapterDetails(),
              (PlistValue::Dict{{"FamilyCode", PlistValue(qint64(-536854518))},
                                {"Voltage", 20000}, {"Current", 3250}, {"Watts", 65}, {"Name", "ucsi-source-psy-USBC000:001"}}));
    EXPECT_FALSE(live("sparse").externalPowerAdapterDetails());
    EXPECT_FALSE(live("does-not-exist").externalPowerAdapterDetails());
    // A missing tree gives an empty list of descriptions, while the adapter details above are
    // absent.
    ASSERT_TRUE(live("does-not-exist").descriptions());
    EXPECT_TRUE(live("does-not-exist").descriptions()->isEmpty());
}

TEST(LivePowerSources, BadValuesAreLoggedOnce)
{
    // Captures the messages logged while it exists, so the count below covers every read made
    // after this line.
    LogCapture log;
    LivePowerSources bad = live("bad");
    const auto list = bad.descriptions();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1);
    // An unreadable capacity leaves the key out, and an unknown time to empty reads as -1.
    EXPECT_FALSE(list->first().contains("Current Capacity"));
    EXPECT_EQ(list->first().value("Time to Empty"), PlistValue(-1));
    // A further read of the same bad values still leaves one cycle_count message.
    bad.batteryWarningLevel();
    EXPECT_EQ(log.count("cycle_count "), 1);
}

TEST(DumpPowerSources, ServesTheDumpsKeys)
{
    // Values come back exactly as the dump holds them.
    const PlistValue::Dict source = {{"Transport Type", "Internal"}, {"Time to Full Charge", 42}};
    const PlistValue::Dict details = {{"Watts", 96}, {"FamilyCode", qint64(-536854518)}};
    DumpPowerSources dump(DumpFile::fromValue(PlistValue::Dict{
        {"PowerSources", PlistValue::Array{PlistValue(source)}},
        {"BatteryWarningLevel", 3},
        {"ExternalPowerAdapterDetails", details},
    }));
    EXPECT_EQ(dump.descriptions(), QList<PlistValue::Dict>{source});
    EXPECT_EQ(dump.batteryWarningLevel(), 3);
    EXPECT_EQ(dump.externalPowerAdapterDetails(), details);
}

TEST(DumpPowerSources, MissingOrMistypedKeysGiveTheSafeAnswers)
{
    // An empty PowerSources array is an empty list; the other two keys are missing, so the level
    // is 1 and there are no details.
    DumpPowerSources empty(DumpFile::fromValue(PlistValue::Dict{{"PowerSources", PlistValue::Array{}}}));
    EXPECT_EQ(empty.descriptions(), QList<PlistValue::Dict>{});
    EXPECT_EQ(empty.batteryWarningLevel(), 1);
    EXPECT_FALSE(empty.externalPowerAdapterDetails());

    LogCapture log;
    // Three bad values, one message each: a string among the sources is dropped, the text "3" is
    // no number so the level is 1, and an array is no details dict.
    DumpPowerSources wrong(DumpFile::fromValue(PlistValue::Dict{
        {"PowerSources", PlistValue::Array{PlistValue("no dict"), PlistValue(PlistValue::Dict{{"Name", "B"}})}},
        {"BatteryWarningLevel", "3"},
        {"ExternalPowerAdapterDetails", PlistValue::Array{}},
    }));
    EXPECT_EQ(wrong.descriptions(), (QList<PlistValue::Dict>{PlistValue::Dict{{"Name", "B"}}}));
    EXPECT_EQ(wrong.batteryWarningLevel(), 1);
    EXPECT_FALSE(wrong.externalPowerAdapterDetails());
    EXPECT_EQ(log.messages().size(), 3) << log.messages().join('\n').toStdString();

    // PowerSources as a dict instead of an array gives no list at all, not an empty one.
    DumpPowerSources notArray(DumpFile::fromValue(PlistValue::Dict{{"PowerSources", PlistValue::Dict{}}}));
    EXPECT_FALSE(notArray.descriptions());
}

TEST(PowerSources, EveryBackendIsSilentWithTheAmpervaleCategoriesOff)
{
    // Bad sysfs values and odd dump values, which the tests above see logged.
    QLoggingCategory::setFilterRules(QStringLiteral("ampervale.*=false"));
    LogCapture log;
    // A live registry over the bad fixture, whose bad voltage reads as -1.
    LiveRegistry registry(SysfsReader(SysfsFixture::path("bad")), false);
    const RegistryHandle battery = registry.batteryEntry("BAT0");
    ASSERT_NE(battery, 0u);
    EXPECT_EQ(registry.property(battery, "Voltage"), PlistValue(-1));
    LivePowerSources sources = live("bad");
    EXPECT_TRUE(sources.descriptions());
    DumpPowerSources dump(DumpFile::fromValue(PlistValue::Dict{
        {"PowerSources", PlistValue::Array{PlistValue("no dict")}},
        {"BatteryWarningLevel", 7},
        {"ExternalPowerAdapterDetails", PlistValue::Array{}},
    }));
    EXPECT_EQ(dump.batteryWarningLevel(), 1);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
}

TEST(PowerSources, SharedIsReplaceableAndLiveWithoutADump)
{
    // A stand-alone backend that answers level 2 and nothing else.
    class Fixed : public PowerSources
    {
    public:
        std::optional<QList<PlistValue::Dict>> descriptions() override { return std::nullopt; }
        int batteryWarningLevel() override { return 2; }
        std::optional<PlistValue::Dict> externalPowerAdapterDetails() override { return std::nullopt; }
    };
    PowerSources::setShared(std::make_unique<Fixed>());
    EXPECT_EQ(PowerSources::shared().batteryWarningLevel(), 2);
    // Clearing the replacement brings back the default backend.
    PowerSources::setShared(nullptr);
    // The tests run with AMPERVALE_REGISTRY empty: the live backend.
    EXPECT_NE(dynamic_cast<LivePowerSources *>(&PowerSources::shared()), nullptr);
    // Cleared again so later tests start from the default backend.
    PowerSources::setShared(nullptr);
}

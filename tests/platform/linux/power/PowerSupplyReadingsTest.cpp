// The shared readings of the power supplies: one reading a tick however often it is asked for, the
// folder listed again only when an event says something changed (or when nobody delivers events),
// peripherals read only then, and one object per sysfs root.

#include "platform/linux/power/PowerSupplyReadings.h"

#include "common/ScopedTestEnvironment.h"
#include "platform/fake/FakeClock.h"
#include "platform/linux/SysfsFixture.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

const QString kMouse = QStringLiteral("hid-11:22:33:44:55:66-battery");

class PowerSupplyReadingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tree.copySupplyFrom(QStringLiteral("hid"), kMouse);
        readings = table.forRoot(SysfsReader(tree.root()));
    }
    void nextTick() { testEnvironment.clock().advanceMs(1000); }

    // name=status of each supply (status empty when it reports none), "name=capacity" for the mouse.
    std::string read()
    {
        QStringList parts;
        for (const PowerSupply &s : readings->supplies()) {
            const QString value = s.name() == kMouse ? s.text(QStringLiteral("capacity")).value_or(QString())
                                                     : s.status();
            parts << s.name() + u'=' + value;
        }
        return parts.join(QStringLiteral(", ")).toStdString();
    }

    ScopedTestEnvironment testEnvironment;
    SysfsFixture tree{QStringLiteral("charge")};
    PowerSupplyReadingsTable table;
    std::shared_ptr<PowerSupplyReadings> readings;
};

} // namespace

TEST_F(PowerSupplyReadingsTest, OneReadingATickListedAgainOnlyAfterAnEvent)
{
    readings->addEventSource();
    EXPECT_EQ(read(), "AC=, BAT0=Discharging, " + kMouse.toStdString() + "=80");
    const quint64 first = readings->generation();

    // Within the tick: the same reading, whatever changed.
    tree.setAttribute(QStringLiteral("BAT0"), "STATUS", "Charging");
    testEnvironment.clock().advanceMs(PowerSupplyReadings::kReuseMs - 1);
    EXPECT_EQ(read(), "AC=, BAT0=Discharging, " + kMouse.toStdString() + "=80");
    EXPECT_EQ(readings->generation(), first);

    // The next tick reads the machine's supplies again; the mouse and a new supply wait for an event.
    tree.setAttribute(kMouse, "CAPACITY", "60");
    tree.copySupplyFrom(QStringLiteral("energy"), QStringLiteral("BAT1"));
    nextTick();
    EXPECT_EQ(read(), "AC=, BAT0=Charging, " + kMouse.toStdString() + "=80");
    EXPECT_EQ(readings->generation(), first + 1);

    readings->listAgain();
    EXPECT_EQ(read(), "AC=, BAT0=Charging, BAT1=Charging, " + kMouse.toStdString() + "=60");

    // A supply that has gone is left out at once, and the folder is listed again next time.
    tree.removeSupply(QStringLiteral("BAT0"));
    nextTick();
    EXPECT_EQ(read(), "AC=, BAT1=Charging, " + kMouse.toStdString() + "=60");
    tree.setAttribute(kMouse, "CAPACITY", "40");
    nextTick();
    EXPECT_EQ(read(), "AC=, BAT1=Charging, " + kMouse.toStdString() + "=40");
    readings->removeEventSource();
}

TEST_F(PowerSupplyReadingsTest, WithoutEventsEveryTickListsTheFolder)
{
    EXPECT_EQ(read(), "AC=, BAT0=Discharging, " + kMouse.toStdString() + "=80");
    tree.copySupplyFrom(QStringLiteral("energy"), QStringLiteral("BAT1"));
    tree.setAttribute(kMouse, "CAPACITY", "60");
    EXPECT_EQ(read(), "AC=, BAT0=Discharging, " + kMouse.toStdString() + "=80");   // within the tick
    nextTick();
    EXPECT_EQ(read(), "AC=, BAT0=Discharging, BAT1=Charging, " + kMouse.toStdString() + "=60");
}

TEST_F(PowerSupplyReadingsTest, OneObjectPerRootWhileItIsHeld)
{
    EXPECT_EQ(table.forRoot(SysfsReader(tree.root())), readings);
    EXPECT_EQ(table.forRoot(SysfsReader(tree.root() + QStringLiteral("/"))), readings);
    SysfsFixture other(QStringLiteral("charge"));
    EXPECT_NE(table.forRoot(SysfsReader(other.root())), readings);
    const std::weak_ptr<PowerSupplyReadings> held = readings;
    readings.reset();
    EXPECT_TRUE(held.expired());
}

// The battery model on the live Linux backends, end to end: a sysfs tree (a fixture copied into a
// temporary folder, so that a case can change it) read by the sysfs registry and power sources.

#include "BatteryTestSupport.h"

#include "device_data/QVSSmartBattery.h"
#include "platform/linux/power/LivePowerSources.h"
#include "platform/linux/sysfs/SysfsReader.h"
#include "platform/linux/registry/LiveRegistry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

using namespace battery_test;

namespace {

class SmartBatterySysfsTest : public BatteryTest
{
protected:
    void SetUp() override
    {
        BatteryTest::SetUp();
        ASSERT_TRUE(m_root.isValid());
        const QString fixture = QStringLiteral(AMPERVALE_FIXTURES "/sysfs/model");
        QDirIterator it(fixture, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString target = m_root.filePath(QDir(fixture).relativeFilePath(source));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
            ASSERT_TRUE(QFile::copy(source, target));
        }
        facts->modelCode = QStringLiteral("Test Notebook");   // not in the cycle table: 1000
    }

    // Replaces one "POWER_SUPPLY_<key>=" line of a supply's uevent; an empty value removes it.
    void setAttribute(const QString &supply, const QByteArray &key, const QByteArray &value)
    {
        QFile file(m_root.filePath(QStringLiteral("class/power_supply/") + supply + QStringLiteral("/uevent")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        const QByteArray prefix = "POWER_SUPPLY_" + key + "=";
        lines.removeIf([&](const QByteArray &line) { return line.startsWith(prefix) || line.isEmpty(); });
        if (!value.isEmpty())
            lines.append(prefix + value);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.join('\n') + '\n');
    }

    // The live backends over the tree as it is now, and the battery they give.
    std::unique_ptr<QVSSmartBattery> liveBattery()
    {
        const platform::SysfsReader reader(m_root.path());
        testEnvironment.replace(std::make_unique<platform::LiveRegistry>(m_readings.forRoot(reader), false));
        testEnvironment.replace(std::make_unique<platform::LivePowerSources>(m_readings.forRoot(reader)));
        QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
        auto batteries = QVSSmartBattery::allBatteries();
        EXPECT_EQ(batteries.size(), 1u);
        return batteries.empty() ? nullptr : std::move(batteries.front());
    }

    QTemporaryDir m_root;
    platform::PowerSupplyReadingsTable m_readings;   // the registry and power sources share a reading
};

TEST_F(SmartBatterySysfsTest, DischargingBatteryGivesChargeHealthCyclesAndTimeToEmpty)
{
    const auto b = liveBattery();
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->isAppleSiliconMachine());
    EXPECT_DOUBLE_EQ(b->voltage(), 12.0);
    EXPECT_DOUBLE_EQ(b->current(), -1.0);
    EXPECT_DOUBLE_EQ(b->currentCapacity(), 2250.0);
    EXPECT_DOUBLE_EQ(b->totalCapacity(), 4500.0);
    EXPECT_DOUBLE_EQ(b->maximumCapacity(), 5000.0);
    EXPECT_DOUBLE_EQ(b->currentCapacityPercentage(), 50.0);
    EXPECT_NEAR(b->currentCapacityFakePercentage(), 2250.0 / (4500.0 * 0.95) * 100.0, 1e-9);
    EXPECT_DOUBLE_EQ(b->totalCapacityPercentage(), 90.0);
    EXPECT_NEAR(b->temperature(), 25.04, 1e-9);   // 25.0 °C as 2982 tenths of a kelvin, read with 273.16
    EXPECT_EQ(b->chargeCycles(), 300u);
    EXPECT_EQ(b->presentedRemainingCycleSpecification(), QStringLiteral("700 (70%)"));
    EXPECT_EQ(b->healthAssessment(), 1);
    EXPECT_EQ(b->presentedHealthAssessment(), QStringLiteral("Good"));
    EXPECT_EQ(b->estimatedRemainingMinutes(), 135u);   // 2250 mAh at 1000 mA
    EXPECT_FALSE(b->isACAdapterConnected());
    EXPECT_EQ(b->presentedManufacturer(), QStringLiteral("SMP"));
    EXPECT_EQ(b->batteryDeviceName(), QStringLiteral("TEST-BAT"));
    EXPECT_EQ(b->presentedSerialNumber(), QStringLiteral("4321"));
    EXPECT_EQ(b->presentedFailureSummary(), QStringLiteral("None"));
}

TEST_F(SmartBatterySysfsTest, ChargingBatteryTakesTimeToFullFromThePowerSource)
{
    setAttribute(QStringLiteral("BAT0"), "STATUS", "Charging");
    setAttribute(QStringLiteral("AC"), "ONLINE", "1");
    const auto b = liveBattery();
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->isACAdapterConnected());
    EXPECT_TRUE(b->isCharging());
    EXPECT_DOUBLE_EQ(b->current(), 1.0);
    EXPECT_EQ(b->estimatedRemainingMinutes(), 135u);   // 2250 mAh to go at 1000 mA
    EXPECT_EQ(b->familyCodeOfACAdapter(), -536723456);

    // A mains adapter that tells nothing but that it is there is described by what is known, with
    // no error: its name, that it is connected, its family.
    QVSError error;
    const auto mains = QVSSmartBattery::localizedDescriptionOfACAdapterForBattery(b.get(), &error);
    ASSERT_TRUE(mains);
    EXPECT_EQ(error, QVSError{});
    EXPECT_EQ(mains->value(QStringLiteral("PresentationName")), QStringLiteral("AC"));
    EXPECT_EQ(mains->value(QStringLiteral("Status")), QStringLiteral("connected"));
    EXPECT_EQ(mains->value(QStringLiteral("Family")), QStringLiteral("AC"));
    EXPECT_EQ(mains->value(QStringLiteral("Power")), QStringLiteral("-unknown-"));

    setAttribute(QStringLiteral("AC"), "VOLTAGE_NOW", "20000000");
    setAttribute(QStringLiteral("AC"), "CURRENT_MAX", "3250000");
    clock->advance(1.0);   // sysfs is read once a tick
    const auto adapter = QVSSmartBattery::localizedDescriptionOfACAdapterForBattery(b.get(), &error);
    ASSERT_TRUE(adapter);
    EXPECT_EQ(adapter->value(QStringLiteral("Voltage")), QStringLiteral("20 V"));
    EXPECT_EQ(adapter->value(QStringLiteral("Current")), QStringLiteral("3.25 A"));
    EXPECT_EQ(adapter->value(QStringLiteral("Power")), QStringLiteral("65 W"));
    EXPECT_EQ(adapter->value(QStringLiteral("Family")), QStringLiteral("AC"));
}

TEST_F(SmartBatterySysfsTest, BatteryWithoutCycleCountOrHealthShowsUnknown)
{
    setAttribute(QStringLiteral("BAT0"), "CYCLE_COUNT", "");
    setAttribute(QStringLiteral("BAT0"), "HEALTH", "");
    const auto b = liveBattery();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->chargeCycles(), std::numeric_limits<quint64>::max());
    EXPECT_EQ(b->presentedRemainingCycleSpecification(), QStringLiteral("unknown"));
    EXPECT_EQ(b->healthAssessment(), 0);
    EXPECT_EQ(b->presentedHealthAssessment(), QStringLiteral("unknown"));
    EXPECT_DOUBLE_EQ(b->currentCapacityPercentage(), 50.0);
}

TEST_F(SmartBatterySysfsTest, ValuesFollowSysfsWithoutANewBattery)
{
    const auto b = liveBattery();
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b->currentCapacityPercentage(), 50.0);
    setAttribute(QStringLiteral("BAT0"), "CHARGE_NOW", "900000");
    clock->advance(1.0);   // the registry reads sysfs again once its reading is a second old
    EXPECT_DOUBLE_EQ(b->currentCapacityPercentage(), 20.0);
    EXPECT_EQ(b->estimatedRemainingMinutes(), 54u);   // 900 mAh at 1000 mA
}

} // namespace

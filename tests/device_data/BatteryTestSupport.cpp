/*
 * Sets up and tears down the battery fixture. SetUp saves the default locale before switching to
 * US English, so TearDown can restore it. SetUp also points the fake pointers at the scoped
 * environment's parts. SetUp and TearDown both clear the shared machine information and the smart
 * battery's process-wide settings, so no test sees what another left behind.
 */
#include "BatteryTestSupport.h"

#include "device_data/QVSSmartBattery.h"

namespace battery_test {

void BatteryTest::SetUp()
{
    m_savedLocale = QLocale();
    useLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    platform::Bundle::main().setLanguagesOverride({QStringLiteral("en")});
    powerSources = &testEnvironment.powerSources();
    facts = &testEnvironment.systemFacts();
    facts->modelCode = QStringLiteral("MacBookPro16,1");
    clock = &testEnvironment.clock();
    QVSMachineInfo::resetSharedForTesting();
    QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
    QVSSmartBattery::setAlwaysUsesPositiveCurrents(false);
}

void BatteryTest::TearDown()
{
    QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
    QVSSmartBattery::setAlwaysUsesPositiveCurrents(false);
    QVSMachineInfo::resetSharedForTesting();
    QLocale::setDefault(m_savedLocale);
}

void BatteryTest::installBatteries(const QList<PlistValue::Dict> &batteries)
{
    testEnvironment.installBatteries(batteries);
}

void BatteryTest::setBatteryProperty(int n, const QString &key, const PlistValue &value)
{
    // A bad index fails the test here instead of reaching at(). An ASSERT in this helper leaves
    // only the helper, not the calling test.
    ASSERT_LT(n, testEnvironment.batteryHandles().size());
    ASSERT_TRUE(testEnvironment.registry().setProperty(testEnvironment.batteryHandles().at(n), key, value));
}

} // namespace battery_test

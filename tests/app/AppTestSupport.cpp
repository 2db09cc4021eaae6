/*
 * Implements the controller test bench's setup and teardown. SetUp pins the locale, the bundle
 * language and the fake clock, and routes the termination hooks into exitStatuses and quitCodes.
 * It also clears cached process, machine and battery state, then installs one notebook battery.
 * TearDown puts the same process-wide settings back before the fixture goes, with the saved locale
 * restored last. installBatteries and installDump swap the registry backend; the battery helpers
 * address entries by their index in batteryHandles, so they only work after installBatteries, not
 * after a dump.
 */
#include "AppTestSupport.h"

#include "app/common/WindowRestoration.h"
#include "device_data/NSProcessInfoQVSAdditions.h"
#include "device_data/QVSMachineInfo.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/core/Bundle.h"
#include "platform/dump/DumpFile.h"
#include "platform/dump/DumpPowerSources.h"
#include "platform/dump/DumpRegistry.h"
#include "platform/dump/DumpSystemFacts.h"
#include "platform/TerminationSignals.h"
#include "support/QVSTemperatureTransformer.h"

namespace app_test {

// A fixed UTC instant shared by SetUp and the tests, so a test can compare the controller's time
// stamps with it while the fake clock has not moved.
QDateTime testNow()
{
    return QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0), Qt::UTC);
}

void AppTest::SetUp()
{
    // Saved before the default is replaced so TearDown can restore it; locale-formatted texts the
    // tests compare, such as "15%" or "1/15/17", rely on the US English default set here.
    m_savedLocale = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    platform::Bundle::main().setLanguagesOverride({QStringLiteral("en")});
    testEnvironment.setDesktopFolder(folder.filePath(QStringLiteral("desktop")));
    // The fixture keeps plain pointers into testEnvironment's fakes rather than copies, so a test
    // moves the very clock and changes the very sources the controller reads.
    clock = &testEnvironment.clock();
    clock->setNow(testNow());
    powerSources = &testEnvironment.powerSources();
    alerts = &testEnvironment.alerts();
    icon = &testEnvironment.applicationIcon();
    // Cached values are cleared so that a version or machine fact gathered by an earlier test, or
    // from an earlier dump, is not seen by this one.
    NSProcessInfoQVSAdditions::resetCachedVersionCodeForTesting();
    forgetMachineInfo();

    platform::TerminationSignals::resetForTesting();
    // The handlers capture this and append instead of ending the process; TearDown sets them to
    // nullptr so no later call reaches a destroyed fixture.
    platform::TerminationSignals::setExitHandlerForTesting([this](int status) { exitStatuses.append(status); });
    platform::TerminationSignals::setQuitHandlerForTesting([this](int code) { quitCodes.append(code); });

    // These settings are process-wide, so a test that changes them would otherwise leak its choice
    // into the next test.
    QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
    QVSSmartBattery::setAlwaysUsesPositiveCurrents(false);
    QVSTemperatureTransformer::setPreferredUnit(QVSTemperatureTransformer::Celsius);
    WindowRestoration::shared().reset();
    // Every test starts with one notebook battery; a test that needs another set calls
    // installBatteries again, which replaces this registry and its handles.
    installBatteries({notebookBattery()});
}

void AppTest::TearDown()
{
    WindowRestoration::shared().reset();
    QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
    QVSSmartBattery::setAlwaysUsesPositiveCurrents(false);
    QVSTemperatureTransformer::setPreferredUnit(QVSTemperatureTransformer::Celsius);
    platform::TerminationSignals::setExitHandlerForTesting(nullptr);
    platform::TerminationSignals::setQuitHandlerForTesting(nullptr);
    platform::TerminationSignals::resetForTesting();
    // registry points into testEnvironment's backend, so it is cleared rather than left pointing
    // at a registry that goes with the environment.
    registry = nullptr;
    NSProcessInfoQVSAdditions::resetCachedVersionCodeForTesting();
    forgetMachineInfo();
    QLocale::setDefault(m_savedLocale);
}

void AppTest::forgetMachineInfo()
{
    QVSMachineInfo::resetSharedForTesting();
}

void AppTest::installBatteries(const QList<PlistValue::Dict> &batteries)
{
    // The handles are read after the install so that index n matches the n-th dictionary of the
    // given list.
    registry = &testEnvironment.installBatteries(batteries);
    batteryHandles = testEnvironment.batteryHandles();
}

void AppTest::installDump(const QString &path)
{
    const platform::DumpFile dump = platform::DumpFile::load(path);
    // A missing or unreadable file gives an empty dump and fails with the path; the ASSERT only
    // returns from this helper, so the calling test goes on.
    ASSERT_FALSE(dump.isEmpty()) << qPrintable(path);
    // From here the registry comes from the dump, so the fake tree pointer and its handles are
    // dropped; setBatteryProperty and removeBattery then fail their first assertion.
    registry = nullptr;
    batteryHandles.clear();
    testEnvironment.replace(platform::createDumpRegistry(dump));
    powerSources = nullptr;
    testEnvironment.replace(platform::createDumpPowerSources(dump));
    testEnvironment.replace(platform::createDumpSystemFacts(dump.contents()));
    // Caches are cleared only after all three backends are replaced, so the next request reads the
    // dump's facts, not those of the fake registry.
    NSProcessInfoQVSAdditions::resetCachedVersionCodeForTesting();
    QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
    forgetMachineInfo();
}

void AppTest::setBatteryProperty(int n, const QString &key, const PlistValue &value)
{
    // Fails the test when no fake registry is installed, when n is past the last handle, or when
    // the registry refuses the change.
    ASSERT_TRUE(registry);
    ASSERT_LT(n, batteryHandles.size());
    ASSERT_TRUE(registry->setProperty(batteryHandles.at(n), key, value));
}

void AppTest::removeBattery(int n)
{
    ASSERT_TRUE(registry);
    ASSERT_LT(n, batteryHandles.size());
    ASSERT_TRUE(registry->removeEntry(batteryHandles.at(n)));
}

} // namespace app_test

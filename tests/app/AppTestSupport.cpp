#include "AppTestSupport.h"

#include "app/common/WindowRestoration.h"
#include "device_data/NSProcessInfoQVSAdditions.h"
#include "device_data/QVSMachineInfo.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/core/Bundle.h"
#include "platform/Defaults.h"
#include "platform/dump/DumpFile.h"
#include "platform/dump/DumpPowerSources.h"
#include "platform/dump/DumpRegistry.h"
#include "platform/dump/DumpSystemFacts.h"
#include "platform/Folders.h"
#include "platform/NetworkInterfaces.h"
#include "platform/Registry.h"
#include "platform/TerminationSignals.h"
#include "support/QVSTemperatureTransformer.h"
#include "platform/fake/FakeAlerts.h"
#include "platform/fake/FakeApplicationIcon.h"
#include "platform/fake/FakeDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/dump/DumpNetworkInterfaces.h"

namespace app_test {

QDateTime testNow()
{
    return QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0), Qt::UTC);
}

void AppTest::SetUp()
{
    ASSERT_TRUE(folder.isValid());
    m_savedLocale = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    platform::Bundle::main().setLanguagesOverride({QStringLiteral("en")});
    platform::Folders::setApplicationSupportOverride(folder.filePath(QStringLiteral("support")));
    platform::Folders::setDesktopOverride(folder.filePath(QStringLiteral("desktop")));

    platform::Defaults::setShared(std::make_unique<platform::FakeDefaults>());
    auto fakeClock = std::make_unique<platform::FakeClock>(testNow());
    clock = fakeClock.get();
    platform::Clock::setShared(std::move(fakeClock));
    auto sources = std::make_unique<FakePowerSources>();
    powerSources = sources.get();
    platform::PowerSources::setShared(std::move(sources));
    platform::SystemFacts::setShared(std::make_unique<FakeSystemFacts>());
    NSProcessInfoQVSAdditions::resetCachedVersionCodeForTesting();
    // The machine's facts come from each test's registry, never from this computer's network.
    platform::NetworkInterfaces::setShared(platform::createDumpNetworkInterfaces());
    forgetMachineInfo();
    auto recordingAlerts = std::make_unique<platform::FakeAlerts>();
    alerts = recordingAlerts.get();
    platform::Alerts::setShared(std::move(recordingAlerts));
    auto recordingIcon = std::make_unique<platform::FakeApplicationIcon>();
    icon = recordingIcon.get();
    platform::ApplicationIcon::setShared(std::move(recordingIcon));

    platform::TerminationSignals::resetForTesting();
    platform::TerminationSignals::setExitHandlerForTesting([this](int status) { exitStatuses.append(status); });
    platform::TerminationSignals::setQuitHandlerForTesting([this](int code) { quitCodes.append(code); });

    QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
    QVSSmartBattery::setAlwaysUsesPositiveCurrents(false);
    QVSTemperatureTransformer::setPreferredUnit(QVSTemperatureTransformer::Celsius);
    WindowRestoration::shared().reset();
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
    registry = nullptr;
    platform::Registry::setShared(nullptr);
    platform::PowerSources::setShared(nullptr);
    platform::SystemFacts::setShared(nullptr);
    NSProcessInfoQVSAdditions::resetCachedVersionCodeForTesting();
    forgetMachineInfo();
    platform::NetworkInterfaces::setShared(nullptr);
    platform::Clock::setShared(nullptr);
    platform::Alerts::setShared(nullptr);
    platform::ApplicationIcon::setShared(nullptr);
    platform::Defaults::setShared(nullptr);
    platform::Folders::setApplicationSupportOverride(QString());
    platform::Folders::setDesktopOverride(QString());
    platform::Bundle::main().setLanguagesOverride({});
    QLocale::setDefault(m_savedLocale);
}

void AppTest::forgetMachineInfo()
{
    QVSMachineInfo::resetSharedForTesting();
}

void AppTest::installBatteries(const QList<PlistValue::Dict> &batteries)
{
    auto tree = std::make_unique<platform::TreeRegistry>();
    const platform::RegistryHandle root =
        tree->addEntry(0, platform::kIOServicePlane, QStringLiteral("IORegistryEntry"), QStringLiteral("Root"));
    batteryHandles.clear();
    for (const PlistValue::Dict &battery : batteries)
        batteryHandles.append(tree->addEntry(root, platform::kIOServicePlane, QStringLiteral("AppleSmartBattery"),
                                             QStringLiteral("AppleSmartBattery"), battery));
    registry = tree.get();
    platform::Registry::setShared(std::move(tree));
}

void AppTest::installDump(const QString &path)
{
    const platform::DumpFile dump = platform::DumpFile::load(path);
    ASSERT_FALSE(dump.isEmpty()) << qPrintable(path);
    registry = nullptr;
    batteryHandles.clear();
    platform::Registry::setShared(std::make_unique<platform::DumpRegistry>(dump));
    powerSources = nullptr;
    platform::PowerSources::setShared(std::make_unique<platform::DumpPowerSources>(dump));
    platform::SystemFacts::setShared(platform::createDumpSystemFacts(dump.contents()));
    NSProcessInfoQVSAdditions::resetCachedVersionCodeForTesting();
    QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
    forgetMachineInfo();
}

void AppTest::setBatteryProperty(int n, const QString &key, const PlistValue &value)
{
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

PlistValue::Dict with(PlistValue::Dict battery, std::initializer_list<std::pair<const char *, PlistValue>> changes)
{
    for (const auto &[key, value] : changes) {
        if (value.isNull())
            battery.remove(QString::fromUtf8(key));
        else
            battery.insert(QString::fromUtf8(key), value);
    }
    return battery;
}

PlistValue::Dict notebookBattery()
{
    return PlistValue::Dict{
        {QStringLiteral("Voltage"), PlistValue(qint64(12500))},
        {QStringLiteral("Amperage"), PlistValue(qint64(-2000))},
        {QStringLiteral("CurrentCapacity"), PlistValue(qint64(2500))},
        {QStringLiteral("MaxCapacity"), PlistValue(qint64(5000))},
        {QStringLiteral("DesignCapacity"), PlistValue(qint64(5500))},
        {QStringLiteral("CycleCount"), PlistValue(qint64(400))},
        {QStringLiteral("ExternalConnected"), PlistValue(false)},
        {QStringLiteral("IsCharging"), PlistValue(false)},
        {QStringLiteral("BatteryInstalled"), PlistValue(true)},
        {QStringLiteral("Temperature"), PlistValue(qint64(2982))},
        {QStringLiteral("CellVoltage"),
         PlistValue(PlistValue::Array{PlistValue(qint64(4100)), PlistValue(qint64(4110)), PlistValue(qint64(4120))})},
        {QStringLiteral("Manufacturer"), PlistValue("SMP")},
        {QStringLiteral("DeviceName"), PlistValue("bq20z451")},
        {QStringLiteral("ManufactureDate"), PlistValue(qint64(0x4A2F))},
        {QStringLiteral("TimeRemaining"), PlistValue(qint64(185))},
    };
}

} // namespace app_test

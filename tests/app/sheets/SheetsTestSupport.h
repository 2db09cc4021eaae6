#pragma once
// The sheets' test bench: the application test bench with a settable system version, power sources
// that report adapter details, a power-source reader that runs a script, batteries made from
// property dicts and an application controller that leaves the process-wide Bluetooth monitors alone.

#include "../AppTestSupport.h"
#include "../WindowTestDelegate.h"

#include "app/ApplicationDelegate.h"
#include "device_data/NSProcessInfoQVSAdditions.h"
#include "device_data/QVSPowerSourceInfo.h"
#include "device_data/QVSSmartBattery.h"
#include "device_data/ScriptDir.h"

namespace sheets_test {

using platform::PlistValue;

class VersionedSystemFacts : public app_test::FakeSystemFacts
{
public:
    explicit VersionedSystemFacts(QString version) : m_version(std::move(version)) {}
    platform::OperatingSystemIdentity operatingSystem() override
    {
        platform::OperatingSystemIdentity os = FakeSystemFacts::operatingSystem();
        os.version = m_version;
        os.prettyVersion = m_version;
        os.isOtherPlatform = true;   // a set version stands for the other platform's system
        return os;
    }

private:
    QString m_version;
};

class AdapterPowerSources : public app_test::FakePowerSources
{
public:
    std::optional<PlistValue::Dict> externalPowerAdapterDetails() override { return details; }
    std::optional<PlistValue::Dict> details;
};


// A power-source reader whose utility prints the battery dictionary written by setBatteryInfo().
class ScriptedReader
{
public:
    ScriptedReader()
    {
        setBatteryInfo({});
        reader.setUtilityPath(dir.script("pmset", "cat '" + dir.path("output").toUtf8() + "'"));
        reader.setPermissionTest([](const QString &path) { return std::optional<QString>(path); });
    }
    // The keys and values as they stand in the dictionary's XML.
    void setBatteryInfo(const QByteArray &members)
    {
        dir.file("output", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                           "<key>Transport Type</key><string>Internal</string>\n"
                               + members + "</dict>\n</plist>\n");
    }
    ScriptDir dir;
    QVSPowerSourceInfo reader;
};

class SheetsTest : public app_test::AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        auto sources = std::make_unique<AdapterPowerSources>();
        adapterSources = sources.get();
        powerSources = sources.get();
        platform::PowerSources::setShared(std::move(sources));
    }

    void setSystemVersion(const QString &version)
    {
        platform::SystemFacts::setShared(std::make_unique<VersionedSystemFacts>(version));
        NSProcessInfoQVSAdditions::resetCachedVersionCodeForTesting();
    }

    // The battery of a registry holding only this entry.
    std::unique_ptr<QVSSmartBattery> makeBattery(const PlistValue::Dict &entry)
    {
        installBatteries({entry});
        std::vector<std::unique_ptr<QVSSmartBattery>> all = QVSSmartBattery::allBatteries();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? nullptr : std::move(all.front());
    }

    // An application controller started on the current registry (the overview window hidden).
    std::unique_ptr<ApplicationDelegate> startDelegate()
    {
        auto d = app_test::windowTestDelegate();
        EXPECT_TRUE(d->applicationWillFinishLaunching());
        return d;
    }

    AdapterPowerSources *adapterSources = nullptr;
};

inline PlistValue::Dict lifetimeBattery(const PlistValue::Dict &lifetime,
                                        std::initializer_list<std::pair<const char *, PlistValue>> changes = {})
{
    PlistValue::Dict battery = app_test::with(app_test::notebookBattery(), changes);
    battery.insert(QStringLiteral("BatteryData"),
                   PlistValue(PlistValue::Dict{{QStringLiteral("LifetimeData"), PlistValue(lifetime)},
                                               {QStringLiteral("DataFlashWriteCount"), PlistValue(qint64(462))}}));
    return battery;
}

} // namespace sheets_test

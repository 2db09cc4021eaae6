#pragma once
// The application controller's test bench: in-memory preferences, a fake clock, a registry holding
// given battery entries (or a registry dump), fake power sources and system facts, recording alerts
// and application icon, temporary folders, and a terminate path that records instead of ending the
// process. Everything is restored on teardown.

#include "platform/ApplicationIcon.h"
#include "platform/Alerts.h"
#include "platform/Clock.h"
#include "platform/core/PlistValue.h"
#include "platform/PowerSources.h"
#include "platform/SystemFacts.h"
#include "platform/core/TreeRegistry.h"
#include "platform/fake/FakeAlerts.h"
#include "platform/fake/FakeApplicationIcon.h"
#include "platform/fake/FakeClock.h"

#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace app_test {

using platform::PlistValue;

class FakePowerSources : public platform::PowerSources
{
public:
    std::optional<QList<PlistValue::Dict>> descriptions() override { return sources; }
    int batteryWarningLevel() override { return warningLevel; }
    std::optional<PlistValue::Dict> externalPowerAdapterDetails() override { return std::nullopt; }

    std::optional<QList<PlistValue::Dict>> sources = QList<PlistValue::Dict>{};
    int warningLevel = 1;
};

class FakeSystemFacts : public platform::SystemFacts
{
public:
    std::optional<QList<int>> mibForName(const QString &) override { return std::nullopt; }
    std::optional<QByteArray> value(const QList<int> &) override { return std::nullopt; }
    platform::OperatingSystemIdentity operatingSystem() override
    {
        platform::OperatingSystemIdentity os;
        os.name = QStringLiteral("Test OS");
        os.version = QStringLiteral("14.0");
        os.prettyVersion = os.version;
        return os;
    }
    std::optional<QString> hostUUID() override { return std::nullopt; }
    QString computerName() override { return QString(); }
    QList<platform::ProcessInfo> processes() override { return {}; }
    qint64 effectiveUid() override { return 1000; }
};

class AppTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the registry with one holding these "AppleSmartBattery" entries, in order.
    void installBatteries(const QList<PlistValue::Dict> &batteries);
    // Serves registry, power sources and system facts from a registry dump file (the machine's
    // facts are gathered from it anew).
    void installDump(const QString &path);
    // The next machine-information request gathers the facts again from the current backends.
    static void forgetMachineInfo();
    void setBatteryProperty(int n, const QString &key, const PlistValue &value);
    void removeBattery(int n);

    platform::FakeClock *clock = nullptr;
    FakePowerSources *powerSources = nullptr;
    platform::FakeAlerts *alerts = nullptr;
    platform::FakeApplicationIcon *icon = nullptr;
    platform::TreeRegistry *registry = nullptr;
    QList<platform::RegistryHandle> batteryHandles;
    QList<int> exitStatuses;   // terminateAndExit calls
    QList<int> quitCodes;      // terminate calls
    QTemporaryDir folder;

private:
    QLocale m_savedLocale;
};

// 2024-05-01 12:00:00 UTC.
QDateTime testNow();

// A battery of an Intel notebook: 2500 of 5000 mAh (50 %), discharging at 2 A, 185 minutes left,
// three cells, manufacturer "SMP" and a manufacturing date.
PlistValue::Dict notebookBattery();
PlistValue::Dict with(PlistValue::Dict battery, std::initializer_list<std::pair<const char *, PlistValue>> changes);

} // namespace app_test

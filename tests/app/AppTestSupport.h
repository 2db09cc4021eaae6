#pragma once
// The application controller's test bench: the scoped test environment (in-memory preferences, a
// fake clock, fake power sources and system facts, recording alerts and application icon,
// temporary folders ...) with a registry holding given battery entries (or a registry dump), and a
// terminate path that records instead of ending the process. Everything is restored on teardown.

#include "common/Batteries.h"
#include "common/ScopedTestEnvironment.h"
#include "platform/core/PlistValue.h"
#include "platform/fake/FakeApplicationIcon.h"
#include "platform/fake/FakeAlerts.h"
#include "platform/fake/FakeClock.h"
#include "platform/TreeRegistry.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <memory>

namespace app_test {

using platform::PlistValue;

using platform::FakePowerSources;
using platform::FakeSystemFacts;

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

    ScopedTestEnvironment testEnvironment;
    platform::FakeClock *clock = nullptr;
    FakePowerSources *powerSources = nullptr;
    platform::FakeAlerts *alerts = nullptr;
    platform::FakeApplicationIcon *icon = nullptr;
    platform::TreeRegistry *registry = nullptr;
    QList<platform::RegistryHandle> batteryHandles;
    QList<int> exitStatuses;   // terminateAndExit calls
    QList<int> quitCodes;      // terminate calls
    const QTemporaryDir &folder = testEnvironment.temporaryFolder();   // holds support/ and desktop/

private:
    QLocale m_savedLocale;
};

// 2024-05-01 12:00:00 UTC.
QDateTime testNow();

using test_batteries::notebookBattery;
using test_batteries::with;

} // namespace app_test

#pragma once
// Fakes and fixtures for the battery model tests: a power-source list that counts how often it is
// asked, sysctl facts with a settable architecture, model code and OS version, and a registry
// holding given battery entries.

#include "common/Batteries.h"
#include "common/ScopedTestEnvironment.h"
#include "device_data/QVSMachineInfo.h"
#include "platform/core/Bundle.h"
#include "platform/fake/FakeClock.h"
#include "platform/core/PlistValue.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace battery_test {

using platform::PlistValue;

using platform::FakePowerSources;
using platform::FakeSystemFacts;

// The scoped test environment (its power sources, system facts of a "MacBookPro16,1" and clock),
// the English language and a fixed locale; restores on teardown.
class BatteryTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the shared registry with one holding these "AppleSmartBattery" entries (each a dict
    // of properties) under the root, in this order.
    void installBatteries(const QList<PlistValue::Dict> &batteries);
    // Changes one property of the n-th installed battery in place (PlistValue() removes it).
    void setBatteryProperty(int n, const QString &key, const PlistValue &value);

    void useLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    // Sets the architecture the fakes report and forgets the machine information that read it.
    void setArm64(bool arm64)
    {
        facts->arm64 = arm64;
        QVSMachineInfo::resetSharedForTesting();
    }

    ScopedTestEnvironment testEnvironment;
    FakePowerSources *powerSources = nullptr;
    FakeSystemFacts *facts = nullptr;
    platform::FakeClock *clock = nullptr;

private:
    QLocale m_savedLocale;
};

using test_batteries::appleSiliconBattery;
using test_batteries::intelBattery;
using test_batteries::sparseBattery;
using test_batteries::with;

} // namespace battery_test

#pragma once
// Fakes and fixtures for the battery model tests: a power-source list that counts how often it is
// asked, sysctl facts with a settable architecture, model code and OS version, and a registry
// holding given battery entries.

#include "device_data/QVSMachineInfo.h"
#include "platform/core/Bundle.h"
#include "platform/Clock.h"
#include "platform/core/PlistValue.h"
#include "platform/PowerSources.h"
#include "platform/SystemFacts.h"
#include "platform/fake/FakeClock.h"

#include <QLocale>
#include <QtEndian>

#include <gtest/gtest.h>

namespace battery_test {

using platform::PlistValue;

class FakePowerSources : public platform::PowerSources
{
public:
    std::optional<QList<PlistValue::Dict>> descriptions() override
    {
        ++descriptionRequests;
        return sources;
    }
    int batteryWarningLevel() override { return warningLevel; }
    std::optional<PlistValue::Dict> externalPowerAdapterDetails() override { return adapter; }

    std::optional<QList<PlistValue::Dict>> sources = QList<PlistValue::Dict>{};
    int warningLevel = 1;
    std::optional<PlistValue::Dict> adapter;
    int descriptionRequests = 0;
};

class FakeSystemFacts : public platform::SystemFacts
{
public:
    static constexpr int kArm64Mib[2] = {100, 7};

    std::optional<QList<int>> mibForName(const QString &name) override
    {
        if (name == QLatin1String("hw.model"))
            return QList<int>{6, 2};
        if (name == QLatin1String("hw.optional.arm64") && arm64)
            return QList<int>{kArm64Mib[0], kArm64Mib[1]};
        return std::nullopt;
    }
    std::optional<QByteArray> value(const QList<int> &mib) override
    {
        if (mib == QList<int>{6, 2} && !modelCode.isNull())
            return modelCode.toUtf8() + '\0';
        if (mib == QList<int>{kArm64Mib[0], kArm64Mib[1]} && arm64) {
            QByteArray bytes(4, '\0');
            qToLittleEndian<quint32>(1, bytes.data());
            return bytes;
        }
        return std::nullopt;
    }
    platform::OperatingSystemIdentity operatingSystem() override
    {
        platform::OperatingSystemIdentity os;
        os.name = QStringLiteral("Test OS");
        os.version = osVersion;
        os.prettyVersion = osVersion;
        return os;
    }
    std::optional<QString> hostUUID() override { return std::nullopt; }
    QString computerName() override { return QString(); }
    QList<platform::ProcessInfo> processes() override { return {}; }
    qint64 effectiveUid() override { return 1000; }

    bool arm64 = false;
    QString modelCode = QStringLiteral("MacBookPro16,1");
    QString osVersion = QStringLiteral("14.0");
};

// Installs the fakes, a fake clock, the English language and a fixed locale; restores on teardown.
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

    FakePowerSources *powerSources = nullptr;
    FakeSystemFacts *facts = nullptr;
    platform::FakeClock *clock = nullptr;

private:
    QLocale m_savedLocale;
};

// A complete battery of an Intel machine, as the controller reports it.
PlistValue::Dict intelBattery();
// A complete battery of an Apple-silicon machine (capacities in percent at the plain keys, the
// milliampere-hours at the "AppleRaw" keys).
PlistValue::Dict appleSiliconBattery();
// Only the eight required keys, each -1 or false, as a sparse battery reads.
PlistValue::Dict sparseBattery();

} // namespace battery_test

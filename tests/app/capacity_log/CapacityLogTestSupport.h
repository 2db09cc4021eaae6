#pragma once
// Fixtures for the capacity log tests: the scoped test environment with a fixed local time zone, a
// fake clock, an empty temporary application-support folder and batteries from a registry built in
// the test.

#include "common/ScopedEnv.h"
#include "common/ScopedTestEnvironment.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/Clock.h"
#include "platform/core/PlistValue.h"
#include "platform/Registry.h"
#include "platform/fake/FakeClock.h"

#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <optional>
#include <vector>

namespace capacity_log_test {

using platform::PlistValue;

// Sets TZ for the lifetime of the object (and tells the C library).
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const QByteArray &zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    std::optional<ScopedEnv> m_env;
};

// Records the (first, last) or (index) arguments of a signal, like a signal spy.
class SignalRecorder
{
public:
    template<typename Object, typename... Args>
    SignalRecorder(Object *object, void (Object::*signal)(Args...))
    {
        QObject::connect(object, signal, &m_context, [this](auto... args) { calls.append(QList<int>{number(args)...}); });
    }
    template<typename T>
    static int number(const T &value)
    {
        if constexpr (std::is_integral_v<T>)
            return int(value);
        else
            return 0;
    }
    qsizetype count() const { return calls.size(); }
    QList<QList<int>> calls;

private:
    QObject m_context;
};

// A local date and time in the zone in force.
QDateTime localTime(int year, int month, int day, int hour = 12, int minute = 0);

// A reading dictionary.
PlistValue reading(const QDateTime &date, const PlistValue &capacity);

struct BatterySpec
{
    QString deviceName;                 // null: no "DeviceName"
    qint64 firmwareSerialNumber = -1;   // -1: none (the serial number is then the Apple serial)
    QString appleSerialNumber;          // null: none
    qint64 capacity = 5000;
};

class CapacityLogTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The application-support folder (not created until the first save).
    QString supportFolder() const;
    QString logPath() const;
    // Writes a property list (binary) as the log file, creating the folder.
    void writeLogFile(const PlistValue &root);
    void writeLogBytes(const QByteArray &bytes);
    // The file as read back (nullopt when unreadable).
    std::optional<PlistValue> readLogFile() const;
    // Files in the support folder whose name begins with the given text.
    QStringList filesStartingWith(const QString &prefix) const;

    // Replaces the registry by one with these batteries, in order, and creates their objects.
    void installBatteries(const QList<BatterySpec> &specs);
    QVSSmartBattery *battery(int n) const { return m_batteries.at(size_t(n)).get(); }
    void setCapacity(int n, qint64 capacity);

    ScopedTestEnvironment testEnvironment;
    platform::FakeClock *clock = nullptr;

private:
    std::unique_ptr<ScopedTimeZone> m_zone;
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QVSSmartBattery>> m_batteries;
    QList<platform::RegistryHandle> m_handles;
    platform::Registry *m_registry = nullptr;
};

} // namespace capacity_log_test

/*
 * Supplies the shared fixture and helpers for the capacity log tests. SetUp sets TZ to UTC, points
 * the application support folder at a temporary directory and fixes the fake clock. Helpers build
 * readings as LogDate/Capacity dictionaries, write or read the log file and list files beside it.
 * installBatteries swaps in a fresh tree registry holding one battery entry per spec and keeps
 * their handles, which setCapacity later edits, so it must run first.
 */
#include "CapacityLogTestSupport.h"

#include "platform/Folders.h"
#include "platform/core/PropertyList.h"
#include "platform/TreeRegistry.h"
#include "platform/fake/FakeClock.h"

#include <QDir>
#include <QFile>

#include <ctime>

namespace capacity_log_test {

ScopedTimeZone::ScopedTimeZone(const QByteArray &zone)
{
    // m_env keeps TZ set while this object lives; tzset makes the C time functions reread it.
    m_env.emplace("TZ", zone);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    // m_env is released first, then tzset rereads whatever TZ is now set.
    m_env.reset();
    tzset();
}

QDateTime localTime(int year, int month, int day, int hour, int minute)
{
    // Builds the wall-clock time in the local zone, then converts to UTC; with TZ=UTC nothing
    // shifts.
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toUTC();
}

PlistValue reading(const QDateTime &date, const PlistValue &capacity)
{
    return PlistValue(PlistValue::Dict{{QStringLiteral("LogDate"), PlistValue::fromDateTime(date)},
                                       {QStringLiteral("Capacity"), capacity}});
}

void CapacityLogTest::SetUp()
{
    // The zone is set before the clock, so localTime in setNow is read as UTC.
    m_zone = std::make_unique<ScopedTimeZone>("UTC");
    ASSERT_TRUE(m_dir.isValid());
    testEnvironment.setApplicationSupportFolder(m_dir.filePath(QStringLiteral("Ampervale")));
    clock = &testEnvironment.clock();
    clock->setNow(localTime(2023, 11, 14, 9, 0));
}

void CapacityLogTest::TearDown()
{
    // Batteries are released before the handles and registry pointer they came from, then the zone
    // is restored.
    m_batteries.clear();
    m_handles.clear();
    m_registry = nullptr;
    m_zone.reset();
}

QString CapacityLogTest::supportFolder() const
{
    return m_dir.filePath(QStringLiteral("Ampervale"));
}

QString CapacityLogTest::logPath() const
{
    return supportFolder() + QStringLiteral("/BatteryCapacityLog.plist");
}

void CapacityLogTest::writeLogFile(const PlistValue &root)
{
    // The file is written as a binary property list.
    writeLogBytes(platform::PropertyList::write(root, platform::PropertyList::Format::Binary));
}

void CapacityLogTest::writeLogBytes(const QByteArray &bytes)
{
    ASSERT_TRUE(QDir().mkpath(supportFolder()));
    QFile file(logPath());
    // Truncate drops any longer earlier contents.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

std::optional<PlistValue> CapacityLogTest::readLogFile() const
{
    return platform::PropertyList::readFile(logPath());
}

QStringList CapacityLogTest::filesStartingWith(const QString &prefix) const
{
    // Only plain files whose names start with prefix, sorted by name.
    return QDir(supportFolder()).entryList({prefix + QLatin1Char('*')}, QDir::Files, QDir::Name);
}

void CapacityLogTest::installBatteries(const QList<BatterySpec> &specs)
{
    m_batteries.clear();
    m_handles.clear();
    // Each call builds a new registry; the root entry has parent 0 and batteries hang below it.
    auto registry = std::make_unique<platform::TreeRegistry>();
    const platform::RegistryHandle root = registry->addEntry(0, platform::kIOServicePlane,
                                                             QStringLiteral("IORegistryEntry"), QStringLiteral("Root"));
    for (const BatterySpec &spec : specs) {
        PlistValue::Dict props{
            {QStringLiteral("Voltage"), PlistValue(qint64(12000))},
            {QStringLiteral("Amperage"), PlistValue(qint64(-500))},
            {QStringLiteral("CurrentCapacity"), PlistValue(qint64(3000))},
            {QStringLiteral("MaxCapacity"), PlistValue(spec.capacity)},
            {QStringLiteral("AppleRawMaxCapacity"), PlistValue(spec.capacity)},
            {QStringLiteral("CycleCount"), PlistValue(qint64(100))},
            {QStringLiteral("DesignCycleCount9C"), PlistValue(qint64(1000))},
            {QStringLiteral("ExternalConnected"), PlistValue(false)},
            {QStringLiteral("IsCharging"), PlistValue(false)},
            {QStringLiteral("BatteryInstalled"), PlistValue(true)},
        };
        // Optional properties are left out when the spec holds a null string or a firmware serial
        // of -1.
        if (!spec.deviceName.isNull())
            props.insert(QStringLiteral("DeviceName"), PlistValue(spec.deviceName));
        if (spec.firmwareSerialNumber != -1)
            props.insert(QStringLiteral("FirmwareSerialNumber"), PlistValue(spec.firmwareSerialNumber));
        if (!spec.appleSerialNumber.isNull())
            props.insert(QStringLiteral("Serial"), PlistValue(spec.appleSerialNumber));
        m_handles.append(registry->addEntry(root, platform::kIOServicePlane, QStringLiteral("AppleSmartBattery"),
                                            QStringLiteral("AppleSmartBattery"), props));
    }
    // The environment takes ownership; m_registry keeps only a raw pointer to it.
    m_registry = &testEnvironment.replace(std::move(registry));
    // Batteries are read back from the registry, so their count must equal the specs.
    m_batteries = QVSSmartBattery::allBatteries();
    ASSERT_EQ(m_batteries.size(), size_t(specs.size()));
}

void CapacityLogTest::setCapacity(int n, qint64 capacity)
{
    // Assumes m_registry is the TreeRegistry from installBatteries; n indexes specs in their given
    // order.
    auto *registry = static_cast<platform::TreeRegistry *>(m_registry);
    // Both capacity keys get the same value, as installBatteries sets them.
    ASSERT_TRUE(registry->setProperty(m_handles.at(n), QStringLiteral("MaxCapacity"), PlistValue(capacity)));
    ASSERT_TRUE(registry->setProperty(m_handles.at(n), QStringLiteral("AppleRawMaxCapacity"), PlistValue(capacity)));
}

} // namespace capacity_log_test

#pragma once
// Shared set-up of the history tests: a fake clock, the application-support folder in a temporary
// directory, history tables built in the test, and a stand-in battery whose values are dynamic
// properties (read by key exactly as the battery model's are).

#include "app/history/HistoryConfiguration.h"
#include "common/ScopedTestEnvironment.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/core/PlistValue.h"
#include "platform/fake/FakeClock.h"
#include "support/QVSCircularHistoryBuffer.h"

#include <QDir>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace historytest {

using platform::PlistValue;

// What a history buffer holds for a sample without a value.
inline constexpr double NV = QVSCircularHistoryBuffer::valueIndicatingNoValue();

struct Entry
{
    QString key;
    QString target;
    QString label;
    QString unit = QStringLiteral("u");
    qint64 sortOrder = 0;
    QString condition = {};
    bool isCapacity = false;
    bool isTemperature = false;
    qint64 precision = 0;
    QString shortTitle = QStringLiteral("S");
};

inline PlistValue entryValue(const Entry &e)
{
    PlistValue::Dict d;
    d.insert(QStringLiteral("Key"), e.key);
    d.insert(QStringLiteral("Target"), e.target);
    d.insert(QStringLiteral("Red"), 0.25);
    d.insert(QStringLiteral("Green"), 0.5);
    d.insert(QStringLiteral("Blue"), 1.0);
    d.insert(QStringLiteral("Label"), e.label);
    d.insert(QStringLiteral("Unit"), e.unit);
    d.insert(QStringLiteral("ShortTitle"), e.shortTitle);
    d.insert(QStringLiteral("Precision"), e.precision);
    d.insert(QStringLiteral("IsCapacity"), e.isCapacity);
    d.insert(QStringLiteral("IsTemperature"), e.isTemperature);
    d.insert(QStringLiteral("SortOrder"), e.sortOrder);
    if (!e.condition.isEmpty())
        d.insert(QStringLiteral("Condition"), e.condition);
    return PlistValue(d);
}

inline PlistValue table(const QList<Entry> &entries)
{
    PlistValue::Array a;
    for (const Entry &e : entries)
        a.append(entryValue(e));
    return PlistValue(a);
}

inline HistoryConfiguration configuration(const QList<Entry> &entries)
{
    QString error;
    std::optional<HistoryConfiguration> c = HistoryConfiguration::fromPropertyList(table(entries), &error);
    EXPECT_TRUE(c.has_value()) << error.toStdString();
    return c.value_or(HistoryConfiguration());
}

// The scoped test environment: a fake clock at 2023-11-14 22:13:20 UTC and the application-support
// folder <tmp>/Ampervale.
class HistoryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_clock = &testEnvironment.clock();
        m_clock->setNow(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("Ampervale"));
        testEnvironment.setApplicationSupportFolder(m_folder);
    }

    platform::FakeClock &clock() { return *m_clock; }
    QString folder() const { return m_folder; }
    QString archivePath(const QString &serial = QStringLiteral("TESTSERIAL")) const
    {
        return m_folder + QStringLiteral("/BatteryHistory-") + serial + QStringLiteral(".qvsbth");
    }
    QStringList folderEntries() const
    {
        return QDir(m_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    ScopedTestEnvironment testEnvironment;

private:
    platform::FakeClock *m_clock = nullptr;
    QTemporaryDir m_dir;
    QString m_folder;
};

} // namespace historytest

/*
 * Writes a binary property-list capacity log of kBatteries batteries with kDays daily readings
 * each to the path CapacityLogController reads its persistent log from, and swaps the shared
 * application-support folder and clock for fakes. The caller's capacity function supplies every
 * reading, so each benchmark picks the shape of its curves. The destructor clears both shared
 * settings. fileBytes reports the written size, but only while an instance keeps the override in
 * place.
 */
#pragma once
// A ten-year capacity log of three batteries (3 x 3652 daily readings, with the map of known
// batteries) in a temporary application-support folder; the fake clock stands after its last day.

#include "app/capacity_log/CapacityLogController.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/core/PlistValue.h"
#include "platform/core/PropertyList.h"
#include "platform/fake/FakeClock.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace bench_support {

using platform::PlistValue;

constexpr int kBatteries = 3;
constexpr int kDays = 3652;

// The application-support folder holding a ten-year log; the fake clock stands after its last day.
class TenYearLog
{
public:
    // capacity(battery, day): the reading of a battery on a day.
    explicit TenYearLog(const std::function<double(int, int)> &capacity)
    {
        // m_dir is a member, so it exists before this body runs; pointing the folder at it puts
        // the log inside a directory that QTemporaryDir deletes when the object dies.
        platform::Folders::setApplicationSupportOverride(m_dir.filePath(QStringLiteral("Ampervale")));
        const QDateTime start(QDate(2014, 3, 1), QTime(10, 15), Qt::LocalTime);
        // The clock stands kDays days after the first reading, one day past the last, converted to
        // UTC.
        platform::Clock::setShared(std::make_unique<platform::FakeClock>(start.addDays(kDays).toUTC()));

        PlistValue::Dict root;
        PlistValue::Dict known;
        for (int b = 0; b < kBatteries; ++b) {
            // For example, b = 1 gives the name "bq20z451 1001".
            const QString name = QStringLiteral("bq20z45%1 %2").arg(b).arg(1000 + b);
            PlistValue::Array readings;
            readings.reserve(kDays);
            for (int day = 0; day < kDays; ++day) {
                // Each reading is moved (day * 37) % 3600 seconds past 10:15, so it stays inside
                // the hour; day 100 gives 3700 % 3600 = 100 seconds.
                const QDateTime at = start.addDays(day).addSecs((day * 37) % 3600);
                readings.append(PlistValue(PlistValue::Dict{
                    {QStringLiteral("LogDate"), PlistValue::fromDateTime(at)},
                    {QStringLiteral("Capacity"), PlistValue(capacity(b, day))},
                }));
            }
            root.insert(name, PlistValue(readings));
            // Maps a key to the battery name; b = 2 gives "$bq20z452$1002$C02$".
            known.insert(QStringLiteral("$bq20z45%1$%2$C0%1$").arg(b).arg(1000 + b), PlistValue(name));
        }
        // The pseudo-battery entry holds two records: version 2 with the map of known batteries,
        // and one zero-capacity reading at the start time.
        root.insert(CapacityLogController::kPseudoBatteryKey,
                    PlistValue(PlistValue::Array{
                        PlistValue(PlistValue::Dict{{QStringLiteral("Version"), PlistValue(qint64(2))},
                                                    {QStringLiteral("KnownBatteries"), PlistValue(known)}}),
                        PlistValue(PlistValue::Dict{{QStringLiteral("LogDate"), PlistValue::fromDateTime(start)},
                                                    {QStringLiteral("Capacity"), PlistValue(0.0)}}),
                    }));
        // QFile does not create missing folders, so the path is made before the file is opened.
        QDir().mkpath(platform::Folders::applicationSupport());
        QFile file(CapacityLogController::pathForPersistentCapacityLog());
        file.open(QIODevice::WriteOnly);
        file.write(platform::PropertyList::write(PlistValue(root), platform::PropertyList::Format::Binary));
    }
    ~TenYearLog()
    {
        // The body runs before m_dir is destroyed, so the shared clock and the override are
        // cleared while the folder still exists.
        platform::Clock::setShared(nullptr);
        platform::Folders::setApplicationSupportOverride({});
    }

    // Static, so it reads whatever file is at the current log path; the size is only the log's
    // while an instance is alive.
    static qint64 fileBytes() { return QFileInfo(CapacityLogController::pathForPersistentCapacityLog()).size(); }

private:
    QTemporaryDir m_dir;
};

} // namespace bench_support

/*
 * Exercises the capacity log controller from start to save against a real file in the test support
 * folder. The helpers at the top build property-list contents and read back what the controller
 * holds. The fixture's started() constructs a controller and has it read the file. Each test
 * installs fake batteries, sets the fake clock, writes a file with writeLogFile or writeLogBytes,
 * and then checks three things: the controller's log list, its identifier-to-name map, and the
 * bytes or copies left on disk. Files that are migrated or damaged are kept as a previous- copy,
 * and unreadable or special files are moved aside as unreadable-, before the log is written over.
 */
#include "CapacityLogTestSupport.h"
#include "common/FileSizeLimit.h"

#include "app/capacity_log/CapacityLogController.h"
#include "platform/FileNotes.h"
#include "platform/Folders.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <sys/stat.h>

using namespace capacity_log_test;
using platform::LogCapture;

namespace {

// Key under which the file keeps its bookkeeping entry (version and known batteries) instead of a
// battery's log. The tests also use it as a name that must be refused or made unique.
const QString kReserved = QStringLiteral("com.quorvel.ampervale.pseudobattery");
// Logged when a start finds no readable file: a first start with no file at all, or any of the
// unreadable byte sets below.
const QString kCouldNotRead = QStringLiteral("Could not read capacity log.");

// Battery D/S/A in the examples: device name "bq20z451", serial 1234, Apple serial "A1".
const BatterySpec kBatteryD{QStringLiteral("bq20z451"), 1234, QStringLiteral("A1"), 5000};
// Second battery, distinct in every part so that its log name and identifier never collide with
// D's.
const BatterySpec kBatteryE{QStringLiteral("bq40z651"), 777, QStringLiteral("B2"), 6000};
// Expected log name: the device name and the serial number joined by one space, as
// logNameForBatteryWithDeviceName is tested to do.
const QString kNameD = QStringLiteral("bq20z451 1234");
// Expected unique identifier: the three battery parts, each bounded by '$'.
const QString kIdD = QStringLiteral("$bq20z451$1234$A1$");
const QString kNameE = QStringLiteral("bq40z651 777");
const QString kIdE = QStringLiteral("$bq40z651$777$B2$");

// Builds the array stored under the reserved key: a dictionary of Version and KnownBatteries
// (identifier to log name), followed by a zero-capacity reading. Version 2 is the value the
// controller writes; one test passes 3 to stand for a newer file.
PlistValue versionEntry(const PlistValue::Dict &known, qint64 version = 2)
{
    // The trailing zero reading matches the second element the controller is shown writing in the
    // first test.
    return PlistValue(PlistValue::Array{
        PlistValue(PlistValue::Dict{{QStringLiteral("Version"), PlistValue(version)},
                                    {QStringLiteral("KnownBatteries"), PlistValue(known)}}),
        reading(QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC), PlistValue(0.0)),
    });
}

// Readings at noon on each given day of November 2023.
PlistValue readingsOnDays(const QList<int> &days, double capacity = 5000.0)
{
    // Each capacity is the base minus the day, so readings are told apart by value. Day 3, for
    // example, gives 5000 - 3 = 4997, which the merge test checks.
    PlistValue::Array out;
    for (int day : days)
        out.append(reading(localTime(2023, 11, day), PlistValue(capacity - day)));
    return PlistValue(out);
}

// Log names in the controller's list order; every names() comparison below depends on that order.
QStringList names(const CapacityLogController &controller)
{
    QStringList out;
    for (const LogBatteryNode *log : controller.batteryList())
        out.append(log->batteryName());
    return out;
}

// Linear search by name; returns nullptr when no log has the name, and tests pass the result
// straight to merge and delete.
LogBatteryNode *logNamed(const CapacityLogController &controller, const QString &name)
{
    for (LogBatteryNode *log : controller.batteryList()) {
        if (log->batteryName() == name)
            return log;
    }
    return nullptr;
}

// Builds the whole expected identifier map, so a comparison against it fails on any extra or
// missing identifier. A repeated key keeps its last value, because insert overwrites.
QMap<QString, QString> map(std::initializer_list<std::pair<QString, QString>> entries)
{
    QMap<QString, QString> out;
    for (const auto &[k, v] : entries)
        out.insert(k, v);
    return out;
}

// The readings of every log of a file as (log name, date, capacity) texts, sorted.
QStringList readingsOf(const PlistValue &root)
{
    // Expects a dictionary root whose other values are arrays, as every file in these tests is.
    // Sorting makes the result independent of key and reading order, so files written in different
    // orders compare equal.
    QStringList out;
    for (auto it = root.dict()->cbegin(); it != root.dict()->cend(); ++it) {
        // This literal is the same text as kReserved; the bookkeeping entry is not a log and is
        // left out.
        if (it.key() == QStringLiteral("com.quorvel.ampervale.pseudobattery"))
            continue;
        for (const PlistValue &r : *it.value().array())
            out.append(it.key() + QLatin1Char('|') + r.description());
    }
    out.sort();
    return out;
}

// Delivers pending deferred-delete events, so that a node the controller scheduled for deletion is
// actually destroyed and a QPointer to it becomes null.
void flushDeletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class CapacityLogStoreTest : public CapacityLogTest
{
protected:
    // The content of the one copy of the file kept before it was rewritten ("" when not one).
    QByteArray previousCopy() const
    {
        // When there is not exactly one kept copy, the size check fails first and no file is
        // opened; value(0) then yields an empty name that is never used.
        const QStringList previous = filesStartingWith(QStringLiteral("BatteryCapacityLog.plist.previous-"));
        QFile kept(supportFolder() + QLatin1Char('/') + previous.value(0));
        return previous.size() == 1 && kept.open(QIODevice::ReadOnly) ? kept.readAll() : QByteArray();
    }

    // A controller that has read the file.
    std::unique_ptr<CapacityLogController> started()
    {
        // Constructing reads nothing; loadPersistentLog reads the file. The signals test
        // constructs and loads in two steps so that it can connect recorders in between.
        auto controller = std::make_unique<CapacityLogController>();
        controller->loadPersistentLog();
        return controller;
    }
};

} // namespace

// With no file, a new battery gets a log holding one reading at the clock's time. Saving writes a
// binary property list with two top-level keys, the log and the bookkeeping entry, and leaves no
// side copies.
TEST_F(CapacityLogStoreTest, FirstStartCreatesTheBatteryLogWithTodaysReadingAndWritesABinaryFile)
{
    installBatteries({kBatteryD});
    LogCapture capture;
    auto controller = started();
    EXPECT_TRUE(capture.contains(kCouldNotRead));
    EXPECT_TRUE(controller->batteryList().isEmpty());

    controller->notifyAboutNewBattery(battery(0));
    ASSERT_EQ(names(*controller), QStringList{kNameD});
    ASSERT_EQ(controller->batteryList().first()->childCount(), 1);
    EXPECT_EQ(controller->batteryList().first()->children().first()->capacity(), PlistValue(5000.0));
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers(), map({{kIdD, kNameD}}));

    ASSERT_TRUE(controller->savePersistentLog());
    QFile file(logPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // "bplist00" is the header of the binary property-list format, so the save chose binary over
    // XML.
    EXPECT_TRUE(file.readAll().startsWith("bplist00"));
    const auto root = readLogFile();
    ASSERT_TRUE(root && root->isDict());
    // One key for D's log and one for the bookkeeping entry; nothing else is written.
    EXPECT_EQ(root->dict()->size(), 2);
    EXPECT_EQ(root->value(kNameD).arrayValue().value_or(PlistValue::Array()),
              (PlistValue::Array{reading(clock->now(), PlistValue(5000.0))}));
    const PlistValue reservedValue = root->value(kReserved);
    const PlistValue::Array *reserved = reservedValue.array();
    ASSERT_TRUE(reserved && reserved->size() == 2);
    EXPECT_EQ(reserved->at(0).value(QStringLiteral("Version")), PlistValue(qint64(2)));
    EXPECT_EQ(reserved->at(0).value(QStringLiteral("KnownBatteries")),
              PlistValue(PlistValue::Dict{{kIdD, PlistValue(kNameD)}}));
    // The bookkeeping array ends with a zero-capacity reading at the current time.
    EXPECT_EQ(reserved->at(1), reading(clock->now(), PlistValue(0.0)));
    // No previous- or unreadable- copy is made, because there was no earlier file to keep.
    EXPECT_TRUE(filesStartingWith(QStringLiteral("BatteryCapacityLog.plist.")).isEmpty());
}

// A log gets at most one reading per battery and local calendar day, and that rule holds across a
// save and a restart.
TEST_F(CapacityLogStoreTest, OneReadingPerBatteryAndLocalDayAcrossRestarts)
{
    // In November this zone is five hours behind UTC, so UTC midnight falls at 19:00 local, inside
    // the loop below. A count of 1 therefore shows that days are counted in local time.
    ScopedTimeZone zone("America/New_York");
    clock->setNow(localTime(2023, 11, 14, 9));
    installBatteries({kBatteryD, kBatteryE});
    {
        auto controller = started();
        controller->notifyAboutNewBattery(battery(0));
        controller->notifyAboutNewBattery(battery(1));
        // 840 one-minute ticks take the clock from 9:00 to 23:00 local. The capacity changes on
        // every tick, yet the log keeps only the 5000 reading taken at adoption.
        for (int minute = 0; minute < 14 * 60; ++minute) {   // ticks until 23:00 local
            clock->advance(60);
            setCapacity(0, 4000 + minute);
            controller->addLogEntryIfNecessaryForBattery(battery(0));
            controller->addLogEntryIfNecessaryForBattery(battery(1));
        }
        EXPECT_EQ(controller->batteryList().at(0)->childCount(), 1);
        EXPECT_EQ(controller->batteryList().at(0)->children().first()->capacity(), PlistValue(5000.0));
        EXPECT_EQ(controller->batteryList().at(1)->childCount(), 1);
        // The save writes both logs, so the next controller starts from them.
        ASSERT_TRUE(controller->savePersistentLog());
    }
    {
        // A restart later the same evening adds nothing; the first tick after local midnight adds one.
        clock->setNow(localTime(2023, 11, 14, 23, 30));
        auto controller = started();
        ASSERT_EQ(names(*controller), (QStringList{kNameD, kNameE}));
        controller->notifyAboutNewBattery(battery(0));
        controller->addLogEntryIfNecessaryForBattery(battery(0));
        EXPECT_EQ(controller->batteryList().at(0)->childCount(), 1);
        // One minute after local midnight is a new local day. The first tick records 4321, and the
        // second tick in the same minute adds nothing.
        clock->setNow(localTime(2023, 11, 15, 0, 1));
        setCapacity(0, 4321);
        controller->addLogEntryIfNecessaryForBattery(battery(0));
        controller->addLogEntryIfNecessaryForBattery(battery(0));
        ASSERT_EQ(controller->batteryList().at(0)->childCount(), 2);
        EXPECT_EQ(controller->batteryList().at(0)->children().last()->capacity(), PlistValue(4321.0));
        // Battery E received no tick on the new day, so its log still holds one reading.
        EXPECT_EQ(controller->batteryList().at(1)->childCount(), 1);   // E was not ticked
        ASSERT_TRUE(controller->savePersistentLog());
    }
    // A third start reads both days back, together with both unique identifiers.
    auto controller = started();
    EXPECT_EQ(controller->batteryList().at(0)->childCount(), 2);
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers(), map({{kIdD, kNameD}, {kIdE, kNameE}}));
}

// Capacities of zero or below create no reading, but the battery still gets its log. A day left
// without a reading stays open, so a positive value later that day is recorded.
TEST_F(CapacityLogStoreTest, CapacitiesThatAreNotPositiveAreNotRecorded)
{
    installBatteries({kBatteryD});
    setCapacity(0, -1);
    auto controller = started();
    controller->notifyAboutNewBattery(battery(0));
    ASSERT_EQ(controller->batteryList().size(), 1);
    EXPECT_EQ(controller->batteryList().first()->childCount(), 0);
    // Per the inline note, this value marks the capacity as unusable and reads as 0, which is not
    // positive.
    setCapacity(0, 0x10000);   // marked unusable: reads 0
    clock->advance(60);
    controller->addLogEntryIfNecessaryForBattery(battery(0));
    EXPECT_EQ(controller->batteryList().first()->childCount(), 0);
    setCapacity(0, 4800);
    clock->advance(60);
    controller->addLogEntryIfNecessaryForBattery(battery(0));
    // The 4800 reading is taken on the same day as the skipped ones, because that day had no
    // reading yet.
    ASSERT_EQ(controller->batteryList().first()->childCount(), 1);
    EXPECT_EQ(controller->batteryList().first()->children().first()->capacity(), PlistValue(4800.0));
}

// While the date-rejection source returns true, adopting a battery creates its log but records
// nothing. Once the source returns false, re-notifying the same battery adds the day's reading and
// no second log.
TEST_F(CapacityLogStoreTest, WhileTheDateIsRejectedAnAdoptedBatteryGetsAnEmptyLog)
{
    installBatteries({kBatteryD});
    bool rejecting = true;
    auto controller = started();
    // The lambda captures rejecting by reference, so flipping the local changes the answer. The
    // controller is declared after rejecting and is destroyed first, so the reference outlives
    // every call.
    controller->setDateRejectionSource([&rejecting] { return rejecting; });
    controller->notifyAboutNewBattery(battery(0));
    ASSERT_EQ(names(*controller), QStringList{kNameD});
    EXPECT_EQ(controller->batteryList().first()->childCount(), 0);
    rejecting = false;
    controller->notifyAboutNewBattery(battery(0));
    EXPECT_EQ(controller->batteryList().first()->childCount(), 1);
    EXPECT_EQ(controller->batteryList().size(), 1);
}

// A file without the bookkeeping key is migrated: each log's name becomes its own identifier, and
// the migration is logged. The first save keeps the original bytes as a previous- copy before
// rewriting.
TEST_F(CapacityLogStoreTest, AFileWithoutKnownBatteriesIsMigratedAndItsOriginalKept)
{
    writeLogFile(PlistValue(PlistValue::Dict{{kNameD, readingsOnDays({1, 2})}, {kNameE, readingsOnDays({3})}}));
    installBatteries({kBatteryD});
    LogCapture capture;
    auto controller = started();
    EXPECT_EQ(names(*controller), (QStringList{kNameD, kNameE}));
    // Before adoption each legacy identifier is the log name itself.
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers(), map({{kNameD, kNameD}, {kNameE, kNameE}}));
    EXPECT_TRUE(capture.contains(QStringLiteral("*** Migrating pre-2.0 capacity log:")));
    EXPECT_TRUE(capture.contains(QStringLiteral("Processed entry for battery '%1'.").arg(kNameE)));
    EXPECT_TRUE(capture.contains(QStringLiteral("*** Migration complete.")));

    controller->notifyAboutNewBattery(battery(0));
    // Adopting D finds its log through the legacy name and replaces that entry with kIdD. E's
    // legacy entry stays.
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers(), map({{kIdD, kNameD}, {kNameE, kNameE}}));
    // Two readings from the file plus today's give 3.
    EXPECT_EQ(controller->batteryList().first()->childCount(), 3);

    QFile original(logPath());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray originalBytes = original.readAll();
    original.close();
    ASSERT_TRUE(controller->savePersistentLog());
    // The kept copy's name carries the day of the test clock; exactly one copy is made.
    const QStringList kept = filesStartingWith(QStringLiteral("BatteryCapacityLog.plist.previous-20231114-"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(capture.contains(QStringLiteral("kept a copy of %1 (a capacity log of another version").arg(logPath())));
    // The reason given is another version, not an unreadable file.
    EXPECT_FALSE(capture.contains(QStringLiteral("could not be read")));
    QFile copy(supportFolder() + QLatin1Char('/') + kept.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), originalBytes);
    // Only the first save keeps a copy.
    ASSERT_TRUE(controller->savePersistentLog());
    // The log itself, "BatteryCapacityLog.plist", does not match this prefix with its trailing
    // dot. The count of 1 is therefore the single kept copy: a second save keeps no further copy.
    EXPECT_EQ(filesStartingWith(QStringLiteral("BatteryCapacityLog.plist.")).size(), 1);
}

// A file of a newer version is read as version 2. Its known batteries are dropped and its logs are
// keyed by name, as in a migration. The save writes version 2 and keeps the original as a
// previous- copy.
TEST_F(CapacityLogStoreTest, AnotherVersionsKnownBatteriesAreIgnoredAndTheLogsMigrated)
{
    // The only known battery points at "elsewhere", which has no log.
    writeLogFile(PlistValue(PlistValue::Dict{
        {kNameD, readingsOnDays({1})},
        {kReserved, versionEntry({{kIdD, PlistValue(QStringLiteral("elsewhere"))}}, 3)},
    }));
    LogCapture capture;
    auto controller = started();
    // Said as what it is: a newer log read as this version, not an old one migrated.
    EXPECT_TRUE(capture.contains(QStringLiteral("the capacity log is of a newer version (3); it is read as version 2")));
    EXPECT_FALSE(capture.contains(QStringLiteral("pre-2.0")));
    // Only the name-derived identifier of the one log remains.
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers(), map({{kNameD, kNameD}}));
    ASSERT_TRUE(controller->savePersistentLog());
    EXPECT_EQ(filesStartingWith(QStringLiteral("BatteryCapacityLog.plist.previous-")).size(), 1);
    EXPECT_EQ(readLogFile()->value(kReserved).arrayValue().value().at(0).value(QStringLiteral("Version")), PlistValue(qint64(2)));
}

// The file holds logs "R" and kNameD. kIdD points at "Gone", which has no log, kNameD is a legacy
// entry for its own log, and kNameE is a legacy entry pointing at "R".
TEST_F(CapacityLogStoreTest, BatteriesAreFoundByUniqueThenLegacyIdentifier)
{
    // The unique identifier leads to a name no log has: the legacy identifier is not asked, and the
    // next adoption creates a new log and overwrites the entry. A legacy identifier of a renamed log
    // is replaced by the unique one.
    writeLogFile(PlistValue(PlistValue::Dict{
        {QStringLiteral("R"), readingsOnDays({1})},
        {kNameD, readingsOnDays({2})},
        {kReserved, versionEntry({{kIdD, PlistValue(QStringLiteral("Gone"))},
                                  {kNameD, PlistValue(kNameD)},
                                  {kNameE, PlistValue(QStringLiteral("R"))}})},
    }));
    installBatteries({kBatteryD, kBatteryE});
    auto controller = started();
    // kIdD leads to "Gone", which has no log, so the lookup returns null without falling back to
    // the legacy kNameD entry.
    EXPECT_EQ(controller->batteryNodeForBattery(battery(0)), nullptr);
    // Adoption creates a new log. kNameD is already taken, so the new log gets the " (2)" suffix,
    // and kIdD is overwritten to point at it.
    controller->notifyAboutNewBattery(battery(0));
    EXPECT_EQ(names(*controller), (QStringList{QStringLiteral("R"), kNameD, kNameD + QStringLiteral(" (2)")}));
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers().value(kIdD), kNameD + QStringLiteral(" (2)"));

    // E's unique identifier is not known, so the lookup falls back to legacy kNameE and finds "R".
    // As it does so, it replaces kNameE with kIdE.
    EXPECT_EQ(controller->batteryNodeForBattery(battery(1)), controller->batteryList().first());
    EXPECT_FALSE(controller->batteryNamesByInternalIdentifiers().contains(kNameE));
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers().value(kIdE), QStringLiteral("R"));
    // The repeated lookup now goes through the unique identifier and gives the same log.
    EXPECT_EQ(controller->batteryNodeForBattery(battery(1)), controller->batteryList().first());
    // A null battery finds no log.
    EXPECT_EQ(controller->batteryNodeForBattery(nullptr), nullptr);
}

TEST_F(CapacityLogStoreTest, NamesAndIdentifiers)
{
    // One case of uniqueBatteryNameForSuggestedName: the suggestion, the names already in use, and
    // the expected answer.
    struct NameCase { QString suggested; QStringList used; QString answer; };
    // A free name is returned unchanged. A taken one gets the lowest free " (n)" suffix counting
    // from 2, so with only "(3)" in use, "(2)" is reused. An empty suggestion yields a null
    // string.
    const QList<NameCase> nameCases = {
        {"D S", {"E T"}, "D S"},
        {"D S", {"D S"}, "D S (2)"},
        {"D S", {"D S", "D S (2)", "D S (3)"}, "D S (4)"},
        {"D S", {"D S", "D S (3)"}, "D S (2)"},
        {"", {"D S"}, QString()},
        {"D S", {}, QString()},
    };
    for (const NameCase &c : nameCases) {
        const QSet<QString> used(c.used.cbegin(), c.used.cend());
        // The used names are streamed into the failure message to tell the cases apart.
        EXPECT_EQ(CapacityLogController::uniqueBatteryNameForSuggestedName(c.suggested, used), c.answer)
            << qPrintable(c.used.join(QLatin1Char(',')));
    }

    // Log names join the parts there are.
    EXPECT_EQ(CapacityLogController::logNameForBatteryWithDeviceName("D", "S"), QStringLiteral("D S"));
    // A missing part is left out together with its separating space; if both parts are missing the
    // name is "Battery".
    EXPECT_EQ(CapacityLogController::logNameForBatteryWithDeviceName(QString(), "S"), QStringLiteral("S"));
    EXPECT_EQ(CapacityLogController::logNameForBatteryWithDeviceName("D", ""), QStringLiteral("D"));
    EXPECT_EQ(CapacityLogController::logNameForBatteryWithDeviceName(QString(), QString()), QStringLiteral("Battery"));
    // Empty parts stay as empty fields between the dollar signs.
    EXPECT_EQ(CapacityLogController::uniqueIdentifierForBatteryWithDeviceName(QString(), "S", "A"),
              QStringLiteral("$$S$A$"));

    // The triple is the three fields between the dollar signs; text without that exact form gives
    // nullopt. The two checks are independent: the five-field case is flagged true yet yields no
    // triple.
    struct IdCase { QString id; bool withApple; std::optional<QStringList> triple; };
    const QList<IdCase> idCases = {
        {"$D$S$A$", true, QStringList{"D", "S", "A"}},
        {"$D$S$$", false, QStringList{"D", "S", ""}},
        {"$$S$A$", true, QStringList{"", "S", "A"}},
        {"D S", false, std::nullopt},
        {"", false, std::nullopt},
        {"$D$x$S$A$", true, std::nullopt},
    };
    for (const IdCase &c : idCases) {
        EXPECT_EQ(CapacityLogController::isUniqueIdentifierWithAppleSerialNumber(c.id), c.withApple) << qPrintable(c.id);
        EXPECT_EQ(CapacityLogController::batteryDefinitionTripleForUniqueIdentifier(c.id), c.triple) << qPrintable(c.id);
    }

    // A battery without a device name.
    installBatteries({BatterySpec{QString(), -1, QStringLiteral("A9"), 3000}});
    // Its name falls back to the third part alone.
    EXPECT_EQ(CapacityLogController::batteryNameForBattery(battery(0)), QStringLiteral("A9"));
    // The third part fills both the serial field and the last field of the identifier.
    EXPECT_EQ(CapacityLogController::uniqueIdentifierForBattery(battery(0)), QStringLiteral("$$A9$A9$"));
    // A null battery yields a null name, not an empty one.
    EXPECT_TRUE(CapacityLogController::batteryNameForBattery(nullptr).isNull());
}

// The file points both kIdD and the legacy kNameD at D's log.
TEST_F(CapacityLogStoreTest, RenameMovesEveryIdentifierAndRefusesNamesInUse)
{
    writeLogFile(PlistValue(PlistValue::Dict{
        {kNameD, readingsOnDays({1, 2})},
        {kNameE, readingsOnDays({3})},
        {kReserved, versionEntry({{kIdD, PlistValue(kNameD)}, {kNameD, PlistValue(kNameD)}, {kIdE, PlistValue(kNameE)}})},
    }));
    installBatteries({kBatteryD});
    auto controller = started();
    LogBatteryNode *log = controller->batteryList().first();
    SignalRecorder renamed(log, &LogBatteryNode::batteryNameChanged);

    // Refused names: null, the names of existing logs, the reserved key, and a name holding a NUL
    // character. The length of 3 passed to fromUtf8 keeps that NUL in the string.
    for (const QString &refused : {QString(), kNameD, kNameE, kReserved, QString::fromUtf8("a\0b", 3)})
        EXPECT_FALSE(controller->renameLog(log, refused)) << qPrintable(refused);
    // The reserved key counts as a used name, which is why renaming to it is refused.
    EXPECT_TRUE(controller->usedBatteryNames().contains(kReserved));
    // Refused renames emit no batteryNameChanged.
    EXPECT_EQ(renamed.count(), 0);

    ASSERT_TRUE(controller->renameLog(log, QStringLiteral("Old battery")));
    EXPECT_EQ(renamed.count(), 1);
    // Every identifier that pointed at the old name now points at the new one; E's entry is
    // untouched.
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers(),
              map({{kIdD, "Old battery"}, {kNameD, "Old battery"}, {kIdE, kNameE}}));
    controller->addLogEntryIfNecessaryForBattery(battery(0));
    // Two readings from the file plus today's give 3. Today's reading lands in the renamed log
    // because kIdD moved with it.
    EXPECT_EQ(log->childCount(), 3);   // the battery still logs into its renamed log
}

TEST_F(CapacityLogStoreTest, DeleteRemovesTheLogAndEveryIdentifier)
{
    writeLogFile(PlistValue(PlistValue::Dict{
        {kNameD, readingsOnDays({1, 2})},
        {kNameE, readingsOnDays({3})},
        {kReserved, versionEntry({{kIdD, PlistValue(kNameD)}, {kNameD, PlistValue(kNameD)}, {kIdE, PlistValue(kNameE)}})},
    }));
    auto controller = started();
    // QPointer turns null once the node is destroyed, which lets the test see the deferred
    // deletion happen.
    QPointer<LogBatteryNode> log = controller->batteryList().first();
    SignalRecorder removed(controller.get(), &CapacityLogController::batteryListRemoved);
    ASSERT_TRUE(controller->deleteLog(log));
    // One removal is announced, at row 0.
    EXPECT_EQ(removed.calls, (QList<QList<int>>{{0}}));
    EXPECT_EQ(names(*controller), QStringList{kNameE});
    // Both identifiers of the deleted log, kIdD and kNameD, are removed.
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers(), map({{kIdE, kNameE}}));
    // The node has left the list but is not yet destroyed; deleting it again is refused.
    EXPECT_FALSE(controller->deleteLog(log));
    flushDeletions();
    EXPECT_TRUE(log.isNull());
}

// "Old" holds days 1 to 3, E's log holds days 3 to 6, and "Other" holds days 2 and 3.
TEST_F(CapacityLogStoreTest, MergePointsEveryIdentifierOfTheAbsorbedLogAtTheSurvivor)
{
    // E's log (days 3 to 6, two identifiers) is absorbed by "Old" (days 1 to 3): the current
    // battery E keeps logging into the merged log.
    writeLogFile(PlistValue(PlistValue::Dict{
        {QStringLiteral("Old"), readingsOnDays({1, 2, 3})},
        {kNameE, readingsOnDays({3, 4, 5, 6})},
        {QStringLiteral("Other"), readingsOnDays({2, 3})},
        {kReserved, versionEntry({{kIdD, PlistValue(QStringLiteral("Old"))},
                                  {kIdE, PlistValue(kNameE)},
                                  {kNameE, PlistValue(kNameE)},
                                  {QStringLiteral("Other"), PlistValue(QStringLiteral("Other"))}})},
    }));
    installBatteries({kBatteryE});
    // Day 7 comes after every day in the file, so the reading added at the end is new.
    clock->setNow(localTime(2023, 11, 7, 9));
    auto controller = started();
    LogBatteryNode *survivor = logNamed(*controller, QStringLiteral("Old"));
    LogBatteryNode *absorbed = logNamed(*controller, kNameE);
    LogBatteryNode *other = logNamed(*controller, QStringLiteral("Other"));

    // "Old" and "Other" share two days, and that merge is refused. The successful merge below
    // shares day 3 only.
    EXPECT_FALSE(controller->mergeBatteryLog(survivor, other));   // two shared days
    // Merging a log into itself, or with a null survivor, is refused, and the list keeps all 3
    // logs.
    EXPECT_FALSE(controller->mergeBatteryLog(survivor, survivor));
    EXPECT_FALSE(controller->mergeBatteryLog(nullptr, absorbed));
    EXPECT_EQ(controller->batteryList().size(), 3);

    // Three readings plus four, with day 3 counted once, leave 6.
    ASSERT_TRUE(controller->mergeBatteryLog(survivor, absorbed));
    EXPECT_EQ(names(*controller), (QStringList{QStringLiteral("Old"), QStringLiteral("Other")}));
    EXPECT_EQ(survivor->childCount(), 6);
    // Index 2 is day 3, whose value in both logs is 5000 - 3 = 4997.
    EXPECT_EQ(survivor->children().at(2)->capacity(), PlistValue(4997.0));
    // Both of E's identifiers now point at "Old"; the other entries are unchanged.
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers(),
              map({{kIdD, "Old"}, {kIdE, "Old"}, {kNameE, "Old"}, {"Other", "Other"}}));
    controller->addLogEntryIfNecessaryForBattery(battery(0));
    // Battery E, found through kIdE, logs day 7 into the merged log.
    EXPECT_EQ(survivor->childCount(), 7);
}

TEST_F(CapacityLogStoreTest, SplitHandsTheNewerPartToTheBatterysUniqueIdentifier)
{
    // Ten readings, one for each of days 1 to 10.
    QList<int> days;
    for (int day = 1; day <= 10; ++day)
        days.append(day);
    writeLogFile(PlistValue(PlistValue::Dict{
        {kNameD, readingsOnDays(days)},
        {kReserved, versionEntry({{kIdD, PlistValue(kNameD)}})},
    }));
    installBatteries({kBatteryD});
    clock->setNow(localTime(2023, 11, 11, 9));
    auto controller = started();
    LogBatteryNode *log = controller->batteryList().first();
    SignalRecorder inserted(controller.get(), &CapacityLogController::batteryListInserted);

    // A split at 10 would move nothing and is refused. Names in use and the reserved key are
    // refused too. None of these calls changes the log.
    EXPECT_EQ(controller->splitLog(log, 10, QStringLiteral("New")), nullptr);
    EXPECT_EQ(controller->splitLog(log, 4, kNameD), nullptr);
    EXPECT_EQ(controller->splitLog(log, 4, kReserved), nullptr);
    EXPECT_EQ(log->childCount(), 10);

    // The first 4 readings stay; the newer 6 move to "New".
    LogBatteryNode *part = controller->splitLog(log, 4, QStringLiteral("New"));
    ASSERT_TRUE(part);
    // The new log is announced at row 1, after the original.
    EXPECT_EQ(inserted.calls, (QList<QList<int>>{{1}}));
    EXPECT_EQ(log->childCount(), 4);
    EXPECT_EQ(part->childCount(), 6);
    // The battery's unique identifier moves to the newer part. The original log, left without an
    // identifier, gets its own name as one.
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers(), map({{kIdD, "New"}, {kNameD, kNameD}}));
    controller->addLogEntryIfNecessaryForBattery(battery(0));
    // Today's reading follows kIdD into the new part; the old part stays at 4.
    EXPECT_EQ(part->childCount(), 7);
    EXPECT_EQ(log->childCount(), 4);
}

// Splitting with an explicit identifier moves only that identifier: kIdE goes to "New" and kIdD
// stays with "Merged".
TEST_F(CapacityLogStoreTest, SplitOfAMergedLogMovesTheGivenBatterysIdentifier)
{
    // After a merge the log has two batteries' identifiers; the one of the current battery moves.
    writeLogFile(PlistValue(PlistValue::Dict{
        {QStringLiteral("Merged"), readingsOnDays({1, 2, 3, 4})},
        {kReserved, versionEntry({{kIdD, PlistValue(QStringLiteral("Merged"))},
                                  {kIdE, PlistValue(QStringLiteral("Merged"))}})},
    }));
    auto controller = started();
    LogBatteryNode *part = controller->splitLog(controller->batteryList().first(), 2, QStringLiteral("New"), kIdE);
    ASSERT_TRUE(part);
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers(),
              map({{kIdD, "Merged"}, {kIdE, "New"}, {kNameE, "Merged"}}));
}

TEST_F(CapacityLogStoreTest, SplitOfALogWithoutABatteryIdentifierCarriesOnWithAWarningAndLosesNothing)
{
    // Logs of a file from elsewhere: their identifiers name no device name, serial number and
    // Apple serial number.
    for (const QString &identifier : {QStringLiteral("Stray"), QStringLiteral("$only$two$")}) {
        writeLogFile(PlistValue(PlistValue::Dict{
            {QStringLiteral("Stray"), readingsOnDays({1, 2, 3, 4})},
            {kReserved, versionEntry({{identifier, PlistValue(QStringLiteral("Stray"))}})},
        }));
        auto controller = started();
        // The capture starts after the load, so it holds only the lines of the split.
        LogCapture capture;
        LogBatteryNode *log = controller->batteryList().first();
        LogBatteryNode *part = controller->splitLog(log, 2, QStringLiteral("New"));
        ASSERT_TRUE(part) << qPrintable(identifier);
        EXPECT_TRUE(capture.contains(
            QStringLiteral("could not identify battery via unique identifier of splitting node 'Stray'")));
        // The 4 readings split 2 and 2.
        EXPECT_EQ(log->childCount(), 2);
        EXPECT_EQ(part->childCount(), 2);
        // The stray identifier stays with the original log, and the new part gets its own name as
        // its identifier.
        EXPECT_EQ(controller->batteryNamesByInternalIdentifiers(), map({{identifier, "Stray"}, {"New", "New"}}));

        ASSERT_TRUE(controller->savePersistentLog());
        // After a save and reload nothing is lost: 4 readings in all and the same identifier map.
        auto reloaded = started();
        EXPECT_EQ(names(*reloaded), (QStringList{QStringLiteral("New"), QStringLiteral("Stray")}));
        EXPECT_EQ(reloaded->batteryList().at(0)->childCount() + reloaded->batteryList().at(1)->childCount(), 4);
        EXPECT_EQ(reloaded->batteryNamesByInternalIdentifiers(), controller->batteryNamesByInternalIdentifiers());
    }
}

TEST_F(CapacityLogStoreTest, ABatteryNamedLikeTheReservedKeyGetsAUniqueLogName)
{
    // No device name; the Apple serial number is also the serial number.
    installBatteries({BatterySpec{QString(), -1, kReserved, 4000}});
    ASSERT_EQ(CapacityLogController::batteryNameForBattery(battery(0)), kReserved);
    auto controller = started();
    controller->notifyAboutNewBattery(battery(0));
    // That name collides with the bookkeeping key, so the log gets the " (2)" suffix.
    const QString name = kReserved + QStringLiteral(" (2)");
    EXPECT_EQ(names(*controller), QStringList{name});
    ASSERT_TRUE(controller->savePersistentLog());

    const auto written = readLogFile();
    ASSERT_TRUE(written);
    // The log is stored under the suffixed name, while the reserved key still holds the version
    // entry.
    EXPECT_EQ(written->value(name).arrayValue().value().size(), 1);
    const PlistValue head = written->value(kReserved).arrayValue().value().at(0);
    EXPECT_EQ(head.value(QStringLiteral("Version")), PlistValue(qint64(2)));
    // Found again after a restart: no further log, no second reading today.
    auto restarted = started();
    restarted->notifyAboutNewBattery(battery(0));
    EXPECT_EQ(names(*restarted), QStringList{name});
    EXPECT_EQ(restarted->batteryList().first()->childCount(), 1);
}

TEST_F(CapacityLogStoreTest, AClockPastTheStorableRangeIsReportedOncePerLog)
{
    installBatteries({kBatteryD, kBatteryE});
    auto controller = started();
    controller->notifyAboutNewBattery(battery(0));
    controller->notifyAboutNewBattery(battery(1));
    LogCapture capture;
    // A moment past the storable range of the file's date type.
    const QDateTime late(QDate(2070, 1, 1), QTime(9, 0), Qt::UTC);
    // Five ticks a minute apart for both batteries. Exactly one line is logged per log, naming the
    // log and the moment, and no reading is added.
    for (int minute = 0; minute < 5; ++minute) {
        clock->setNow(late.addSecs(60 * minute));
        controller->addLogEntryIfNecessaryForBattery(battery(0));
        controller->addLogEntryIfNecessaryForBattery(battery(1));
    }
    EXPECT_EQ(capture.count(QStringLiteral("its date cannot be stored")), 2);
    EXPECT_TRUE(capture.contains(QStringLiteral("Capacity log '%1': the reading of 2070-01-01T09:00:00Z").arg(kNameD)));
    EXPECT_TRUE(capture.contains(QStringLiteral("Capacity log '%1': the reading of 2070-01-01T09:00:00Z").arg(kNameE)));
    // Each log keeps only the reading taken at adoption.
    EXPECT_EQ(controller->batteryList().at(0)->childCount(), 1);
    EXPECT_EQ(controller->batteryList().at(1)->childCount(), 1);
}

// A file with a bookkeeping entry is not migrated. Logs with no identifier get their own name as
// one, and known entries whose log is missing ("Gone") are kept.
TEST_F(CapacityLogStoreTest, AFileFromElsewhereGivesIdentifierlessLogsTheirNames)
{
    writeLogFile(PlistValue(PlistValue::Dict{
        {kNameD, readingsOnDays({1})},
        {QStringLiteral("Stray"), readingsOnDays({1, 2})},
        {QStringLiteral("Stray 2"), readingsOnDays({5})},
        {kReserved, versionEntry({{kIdD, PlistValue(kNameD)}, {kIdE, PlistValue(kNameD)},
                                  {"Gone", PlistValue(QStringLiteral("Gone"))}})},
    }));
    LogCapture capture;
    auto controller = started();
    EXPECT_FALSE(capture.contains(QStringLiteral("Migrating")));
    // kIdD and kIdE both point at kNameD, as the file says.
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers(),
              map({{kIdD, kNameD}, {kIdE, kNameD}, {"Gone", "Gone"}, {"Stray", "Stray"}, {"Stray 2", "Stray 2"}}));
    // Merge and delete carry on.
    ASSERT_TRUE(controller->mergeBatteryLog(logNamed(*controller, QStringLiteral("Stray")),
                                            logNamed(*controller, QStringLiteral("Stray 2"))));
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers().value(QStringLiteral("Stray 2")), QStringLiteral("Stray"));
    // Deleting "Stray" removes both identifiers that now point at it; "Gone" stays.
    ASSERT_TRUE(controller->deleteLog(logNamed(*controller, QStringLiteral("Stray"))));
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers(), map({{kIdD, kNameD}, {kIdE, kNameD}, {"Gone", "Gone"}}));
}

TEST_F(CapacityLogStoreTest, DamagedPartsAreDroppedAndTheOriginalKept)
{
    // Two good readings, then one with a string capacity and one value that is not a reading at
    // all.
    PlistValue::Array mixed = readingsOnDays({1, 2}).arrayValue().value();
    mixed.append(reading(localTime(2023, 11, 3), PlistValue(QStringLiteral("4000"))));
    mixed.append(PlistValue(QStringLiteral("not a reading")));
    writeLogFile(PlistValue(PlistValue::Dict{
        {kNameD, PlistValue(mixed)},
        {QStringLiteral("All bad"), PlistValue(PlistValue::Array{PlistValue(qint64(1))})},
        {QStringLiteral("A dictionary"), PlistValue(PlistValue::Dict{})},
        {kReserved, versionEntry({{kIdD, PlistValue(kNameD)}, {kIdE, PlistValue(qint64(5))}})},
    }));
    LogCapture capture;
    auto controller = started();
    // Three invalid-entry lines are logged for these damaged parts.
    EXPECT_EQ(capture.count(QStringLiteral("Detected an invalid entry in the capacity log. This value will be removed.")), 3);
    // "All bad" survives as an empty log; "A dictionary" is dropped.
    EXPECT_EQ(names(*controller), (QStringList{QStringLiteral("All bad"), kNameD}));
    EXPECT_EQ(controller->batteryList().at(0)->childCount(), 0);
    EXPECT_EQ(controller->batteryList().at(1)->childCount(), 2);
    // kNameD and "All bad" get their own names as identifiers; the entry for kIdE, which held an
    // integer, is gone.
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers(), map({{kIdD, kNameD}, {kNameD, kNameD}, {"All bad", "All bad"}}));
    ASSERT_TRUE(controller->savePersistentLog());
    // The damaged file is kept once as a previous- copy, with that reason logged. No unreadable-
    // copy is made, because the file could be read.
    EXPECT_EQ(filesStartingWith(QStringLiteral("BatteryCapacityLog.plist.previous-")).size(), 1);
    EXPECT_TRUE(capture.contains(QStringLiteral("(a capacity log with damaged parts, rewritten without them)")));
    EXPECT_TRUE(filesStartingWith(QStringLiteral("BatteryCapacityLog.plist.unreadable-")).isEmpty());
}

TEST_F(CapacityLogStoreTest, AnUnreadableFileIsMovedAsideBeforeItIsWrittenOver)
{
    // A file over 16 MiB is sparse: its start is written, the rest is a hole of zeros.
    const qsizetype overTheLimit = platform::PropertyList::kMaxBytes + 1;
    const QByteArray readableStart = platform::PropertyList::write(
        PlistValue(PlistValue::Dict{{kNameE, readingsOnDays({1})}}), platform::PropertyList::Format::Binary);
    // Four unreadable kinds: bytes that are no property list, a property list whose root is an
    // array, a binary header followed by junk, and a readable start padded with zeros past the
    // limit.
    const QList<QByteArray> unreadable = {
        QByteArray("this is no property list"),
        platform::PropertyList::write(PlistValue(PlistValue::Array{}), platform::PropertyList::Format::Binary),
        QByteArray("bplist00") + QByteArray(40, '\xff'),
        readableStart.leftJustified(overTheLimit, '\0'),
    };
    for (const QByteArray &bytes : unreadable) {
        SCOPED_TRACE(bytes.size());
        // A fresh folder for each case, so set-aside files from earlier cases are not counted.
        QDir(supportFolder()).removeRecursively();
        const bool sparse = bytes.size() == overTheLimit;
        // For the oversized case only the start is written, and resize extends the file with
        // zeros. The bytes on disk then equal the zero-padded array compared below.
        writeLogBytes(sparse ? readableStart : bytes);
        if (sparse) {
            ASSERT_TRUE(QFile::resize(logPath(), overTheLimit));
        }
        installBatteries({kBatteryD});
        LogCapture capture;
        auto controller = started();
        EXPECT_TRUE(capture.contains(kCouldNotRead));
        EXPECT_TRUE(controller->batteryList().isEmpty());
        controller->notifyAboutNewBattery(battery(0));
        ASSERT_TRUE(controller->savePersistentLog());
        // Exactly one unreadable- copy, whose name carries the clock's day.
        const QStringList aside = filesStartingWith(QStringLiteral("BatteryCapacityLog.plist.unreadable-20231114-"));
        ASSERT_EQ(aside.size(), 1);
        QFile kept(supportFolder() + QLatin1Char('/') + aside.first());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The set-aside file keeps every original byte, the zero-filled tail of the oversized case
        // included.
        EXPECT_TRUE(kept.readAll() == bytes);
        EXPECT_TRUE(capture.contains(QStringLiteral("it was renamed to")));
        // A new start reads the rewritten file and finds D's log alone.
        EXPECT_EQ(names(*started()), QStringList{kNameD});
    }
}

// A named pipe at the log's path, or a link to one elsewhere: the start neither blocks nor reads
// it, and the save sets the entry itself aside and writes a file of its own.
TEST_F(CapacityLogStoreTest, ANamedPipeAtTheLogsPathIsSetAsideAndNeverWrittenThrough)
{
    // A named pipe outside the support folder, used as the target of the link case.
    const QString pipeElsewhere = supportFolder() + QStringLiteral("/../elsewhere.fifo");
    ASSERT_TRUE(QDir().mkpath(supportFolder()));
    // mkfifo creates a named pipe readable and writable by the owner only.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipeElsewhere).constData(), 0600), 0);
    installBatteries({kBatteryD});
    // QDir::System is needed, or the listing would leave out a named pipe and a broken link.
    const auto asideEntries = [this] {
        return QDir(supportFolder()).entryList({QStringLiteral("BatteryCapacityLog.plist.unreadable-*")},
                                               QDir::AllEntries | QDir::System);
    };
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to a named pipe" : "a named pipe");
        // Removes the previous round's log entry and asides; removing a link removes the link, not
        // the pipe it targets.
        QFile::remove(logPath());
        for (const QString &aside : asideEntries())
            QFile::remove(supportFolder() + QLatin1Char('/') + aside);
        if (link)
            ASSERT_TRUE(QFile::link(pipeElsewhere, logPath()));
        else
            ASSERT_EQ(::mkfifo(QFile::encodeName(logPath()).constData(), 0600), 0);
        LogCapture capture;
        auto controller = started();
        // The start reports the special file instead of opening it.
        EXPECT_TRUE(capture.contains(QStringLiteral("not a regular file")));
        controller->notifyAboutNewBattery(battery(0));
        ASSERT_TRUE(controller->savePersistentLog());
        const QStringList aside = asideEntries();
        ASSERT_EQ(aside.size(), 1);
        // What was set aside is the special entry itself, not a copy of any content.
        EXPECT_TRUE(platform::SafeFile::isSpecialFile(supportFolder() + QLatin1Char('/') + aside.first()));
        // The log path now holds a regular file, not a link.
        EXPECT_TRUE(QFileInfo(logPath()).isFile() && !QFileInfo(logPath()).isSymLink());
        EXPECT_EQ(names(*started()), QStringList{kNameD});
    }
    // After both rounds the external pipe is still a named pipe, so the save never wrote through
    // or replaced the link's target.
    struct stat target;
    ASSERT_EQ(::stat(QFile::encodeName(pipeElsewhere).constData(), &target), 0);
    EXPECT_TRUE(S_ISFIFO(target.st_mode));
}

// A capacity log in XML: the given logs, then the bookkeeping entry that names the battery
// "bq20z451 1234".
static QByteArray xmlLogFile(const QByteArray &logs)
{
    // Wraps the given log keys in an XML plist with a version 2 bookkeeping entry that maps kIdD
    // to kNameD. Unlike versionEntry, it adds no trailing zero reading.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + logs +
           "<key>com.quorvel.ampervale.pseudobattery</key><array><dict><key>Version</key><integer>2</integer>"
           "<key>KnownBatteries</key><dict><key>$bq20z451$1234$A1$</key><string>bq20z451 1234</string></dict>"
           "</dict></array></dict></plist>\n";
}

// Readings dated before 1932-12-13 or after 2069 cannot be stored: they are dropped with a line
// each and the original file is kept, never moved to another date.
TEST_F(CapacityLogStoreTest, ReadingsOutsideTheStorableRangeAreDroppedNeverRedated)
{
    // Two readings fall outside the storable range and one falls inside it.
    const QByteArray file = xmlLogFile(
        "<key>bq20z451 1234</key><array>"
        "<dict><key>LogDate</key><date>1900-01-01T12:00:00Z</date><key>Capacity</key><real>4000</real></dict>"
        "<dict><key>LogDate</key><date>2200-01-01T12:00:00Z</date><key>Capacity</key><real>4100</real></dict>"
        "<dict><key>LogDate</key><date>2023-11-02T12:00:00Z</date><key>Capacity</key><real>4200</real></dict>"
        "</array>");
    writeLogBytes(file);
    LogCapture capture;
    auto controller = started();
    // One invalid-entry line for each dropped reading.
    EXPECT_EQ(capture.count(QStringLiteral("Detected an invalid entry in the capacity log.")), 2);
    ASSERT_EQ(controller->batteryList().size(), 1);
    ASSERT_EQ(controller->batteryList().first()->childCount(), 1);
    // The kept reading keeps its own day.
    EXPECT_EQ(controller->batteryList().first()->children().first()->logDate().date(), QDate(2023, 11, 2));
    ASSERT_TRUE(controller->savePersistentLog());
    const auto saved = platform::PropertyList::readFile(logPath());
    ASSERT_TRUE(saved.has_value());
    // The saved file holds that one reading; on failure the message lists everything read back.
    EXPECT_EQ(readingsOf(*saved).size(), 1) << qPrintable(readingsOf(*saved).join('\n'));
    // The original XML is kept byte for byte as the single previous- copy.
    EXPECT_EQ(previousCopy(), file);
}

// A zero character in one battery's name costs that name its zero, never the other logs; the file
// as it was is kept before it is rewritten.
TEST_F(CapacityLogStoreTest, AZeroCharacterInOneNameCostsNoLog)
{
    // "&#0;" puts a NUL character into the second log's key.
    const QByteArray file = xmlLogFile(
        "<key>bq20z451 1234</key><array>"
        "<dict><key>LogDate</key><date>2023-11-02T12:00:00Z</date><key>Capacity</key><real>4200</real></dict>"
        "</array><key>Head&#0;phones</key><array>"
        "<dict><key>LogDate</key><date>2023-11-03T12:00:00Z</date><key>Capacity</key><real>300</real></dict>"
        "</array>");
    writeLogBytes(file);
    LogCapture capture;
    auto controller = started();
    // The file is still read as a whole.
    EXPECT_FALSE(capture.contains(kCouldNotRead));
    // The NUL becomes U+FFFD, and the other log keeps its name.
    EXPECT_EQ(names(*controller), (QStringList{QStringLiteral("Head\uFFFDphones"), kNameD}));
    for (const LogBatteryNode *log : controller->batteryList())
        EXPECT_EQ(log->childCount(), 1);
    ASSERT_TRUE(controller->savePersistentLog());
    EXPECT_EQ(previousCopy(), file);
    // The replaced name survives a save and restart.
    EXPECT_EQ(names(*started()), (QStringList{QStringLiteral("Head\uFFFDphones"), kNameD}));
}

TEST_F(CapacityLogStoreTest, AFileThatCannotBeSetAsideIsNeverWrittenOver)
{
    // A folder so deep that the file's name fits the system's path limit and the aside name does
    // not, so the move or copy aside fails.
    QString deep = supportFolder();
    // Components of 200 characters are appended to lengthen the folder path.
    const QString component(200, QLatin1Char('d'));
    // Components are added while the folder, '/', the file name, one more component and '/' stay
    // under 4080 characters, so the log's full path lands just under the limit.
    while (deep.size() + 1 + QStringLiteral("BatteryCapacityLog.plist").size() + component.size() + 1 < 4080)
        deep += QLatin1Char('/') + component;
    testEnvironment.setApplicationSupportFolder(deep);
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString path = CapacityLogController::pathForPersistentCapacityLog();
    // Fewer than 30 characters of room remain under 4096. The log's own path fits, while an aside
    // name with its added suffix does not.
    ASSERT_GT(path.size() + 30, 4096);

    struct Case { QByteArray bytes; QString message; };
    // An unreadable file fails to move aside. A file from another version and a file with a
    // damaged part both fail to be kept before rewriting.
    const QList<Case> cases = {
        {QByteArray("garbage"), QStringLiteral("could not be moved aside")},
        // Readable, but of another version: it is migrated and its original must be kept first.
        {platform::PropertyList::write(PlistValue(PlistValue::Dict{{kNameE, readingsOnDays({1, 2})}}),
                                       platform::PropertyList::Format::Binary),
         QStringLiteral("could not be kept at")},
        // Readable, with a damaged part that is dropped.
        {platform::PropertyList::write(PlistValue(PlistValue::Dict{{kNameE, readingsOnDays({1})},
                                                                   {QStringLiteral("bad"), PlistValue(qint64(1))},
                                                                   {kReserved, versionEntry({{kIdE, PlistValue(kNameE)}})}}),
                                       platform::PropertyList::Format::Binary),
         QStringLiteral("could not be kept at")},
    };
    installBatteries({kBatteryD});
    for (const Case &c : cases) {
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.bytes);
        }
        LogCapture capture;
        auto controller = started();
        controller->notifyAboutNewBattery(battery(0));
        // The save fails with the reason for that case.
        EXPECT_FALSE(controller->savePersistentLog()) << qPrintable(c.message);
        EXPECT_TRUE(capture.contains(c.message));
        EXPECT_TRUE(capture.contains(QStringLiteral("the capacity log is not written in this run")));
        // After such a failure no save is attempted again in this run.
        EXPECT_FALSE(controller->savePersistentLog());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file keeps its exact bytes, and the folder holds nothing else, hidden temporary
        // files included.
        EXPECT_EQ(file.readAll(), c.bytes);
        EXPECT_EQ(QDir(deep).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("BatteryCapacityLog.plist")});
    }
}

TEST_F(CapacityLogStoreTest, AFailedOrInterruptedWriteKeepsTheOldFileAndTheNextSaveWritesEveryReading)
{
    const PlistValue::Dict known{{kIdD, PlistValue(kNameD)}};
    installBatteries({kBatteryD});
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "interrupted part-way" : "refused once every byte is out");
        // The file is rewritten for each round, so both rounds start from the same bytes.
        writeLogFile(PlistValue(PlistValue::Dict{{kNameD, readingsOnDays({1, 2})}, {kReserved, versionEntry(known)}}));
        QFile file(logPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray original = file.readAll();
        file.close();
        auto controller = started();
        // Adoption adds today's reading, so the new content is longer than the file.
        controller->notifyAboutNewBattery(battery(0));   // today's reading: more than the file holds

        LogCapture capture;
        if (interrupted) {
            // Caps the size of files written to half of the original, so the longer new content
            // stops part-way.
            FileSizeLimit limit(rlim_t(original.size() / 2));
            EXPECT_FALSE(controller->savePersistentLog());
        } else {
            // Every SafeFile operation reports a full disk. The hook is cleared afterwards so that
            // the next save can succeed.
            platform::SafeFile::setFailureHookForTesting(
                [](platform::SafeFile::Operation, const QString &) { return QStringLiteral("No space left on device"); });
            EXPECT_FALSE(controller->savePersistentLog());
            platform::SafeFile::setFailureHookForTesting(nullptr);
        }
        EXPECT_TRUE(capture.contains(QStringLiteral("Could not write capacity log!")));
        // The user is told of the first failed save of the file, and of that one only.
        const QList<platform::SafeFile::FileNote> notes = platform::FileNotes::shared().take();
        // Only the failure reported through the hook produces a note for the user; the interrupted
        // write produces none.
        ASSERT_EQ(notes.size(), interrupted ? 0 : 1);
        if (!notes.isEmpty()) {
            EXPECT_EQ(notes.first().path, logPath());
            EXPECT_EQ(notes.first().trouble, platform::SafeFile::FileTrouble::SaveFailed);
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), original);
        file.close();
        // An empty prefix lists every file, so no temporary or partial file is left behind.
        EXPECT_EQ(filesStartingWith(QString()), QStringList{QStringLiteral("BatteryCapacityLog.plist")});

        // The next save writes every reading, the one kept in memory meanwhile too.
        ASSERT_TRUE(controller->savePersistentLog());
        const auto written = readLogFile();
        ASSERT_TRUE(written);
        EXPECT_EQ(written->value(kNameD).arrayValue().value_or(PlistValue::Array()).size(), 3);
    }
}

TEST_F(CapacityLogStoreTest, ARoundTripKeepsEveryReading)
{
    // Integer and real capacities, -1 and 0 from the file, and two readings of one day.
    PlistValue::Array readings{
        reading(localTime(2023, 11, 1, 9), PlistValue(qint64(5100))),
        reading(localTime(2023, 11, 2, 9), PlistValue(5099.75)),
        reading(localTime(2023, 11, 3, 9), PlistValue(qint64(-1))),
        reading(localTime(2023, 11, 4, 9), PlistValue(0.0)),
        reading(localTime(2023, 11, 5, 23, 59), PlistValue(5000.0)),
        reading(localTime(2023, 11, 5, 0, 1), PlistValue(5001.0)),
    };
    const PlistValue root(PlistValue::Dict{
        {kNameD, PlistValue(readings)},
        {kNameE, readingsOnDays({1, 2, 3})},
        {kReserved, versionEntry({{kIdD, PlistValue(kNameD)}, {kIdE, PlistValue(kNameE)}})},
    });
    writeLogFile(root);
    auto controller = started();
    // Five of the six readings are shown; one of the two day-5 readings is held aside.
    EXPECT_EQ(controller->batteryList().first()->childCount(), 5);
    ASSERT_TRUE(controller->savePersistentLog());
    const auto written = readLogFile();
    ASSERT_TRUE(written);
    // The written file still holds all six readings, the held-aside one included.
    EXPECT_EQ(readingsOf(*written), readingsOf(root));
    // The bookkeeping head is written back unchanged.
    EXPECT_EQ(written->value(kReserved).arrayValue().value().at(0), versionEntry({{kIdD, PlistValue(kNameD)}, {kIdE, PlistValue(kNameE)}}).arrayValue().value().at(0));

    // An XML file is read as well.
    writeLogBytes(platform::PropertyList::write(root, platform::PropertyList::Format::Xml));
    auto fromXml = started();
    EXPECT_EQ(fromXml->batteryList().first()->childCount(), 5);
    // The XML form of the same content loads to the same counts.
    EXPECT_EQ(fromXml->batteryList().first()->heldAsideCount(), 1);
}

TEST_F(CapacityLogStoreTest, ReadingMomentsStayExactOverManyStarts)
{
    // Moments a clock gives, one a day: fractions of a second, just below a whole second, before 2001.
    PlistValue::Array readings;
    // These are raw second counts of the file's date type, fractional and negative among them.
    for (const double seconds : {-0.5, 818968095.925, 819054495.999999, 819140895.001})
        readings.append(PlistValue(PlistValue::Dict{{QStringLiteral("LogDate"), PlistValue(PlistValue::Date{seconds})},
                                                    {QStringLiteral("Capacity"), PlistValue(5000.0)}}));
    writeLogFile(PlistValue(PlistValue::Dict{
        {kNameD, PlistValue(readings)},
        {kReserved, versionEntry({{kIdD, PlistValue(kNameD)}})},
    }));
    // Ten load-and-save cycles, each by a fresh controller that is destroyed right away.
    for (int start = 0; start < 10; ++start)
        ASSERT_TRUE(started()->savePersistentLog());
    const auto written = readLogFile();
    ASSERT_TRUE(written);
    // Each Date value is written back exactly, so no rounding builds up across starts.
    EXPECT_EQ(written->value(kNameD), PlistValue(readings));
}

TEST_F(CapacityLogStoreTest, ListChangesAreAnnounced)
{
    writeLogFile(PlistValue(PlistValue::Dict{{kNameD, readingsOnDays({1})}, {kNameE, readingsOnDays({2})}}));
    installBatteries({BatterySpec{QStringLiteral("new"), 1, QStringLiteral("N"), 4000}});
    // Built on the stack and loaded only after the recorders connect, so the insertions made by
    // the load are recorded.
    CapacityLogController controller;
    SignalRecorder aboutToInsert(&controller, &CapacityLogController::batteryListAboutToBeInserted);
    SignalRecorder inserted(&controller, &CapacityLogController::batteryListInserted);
    SignalRecorder aboutToRemove(&controller, &CapacityLogController::batteryListAboutToBeRemoved);
    controller.loadPersistentLog();
    // Loading announces the two file logs at rows 0 and 1.
    EXPECT_EQ(inserted.calls, (QList<QList<int>>{{0}, {1}}));
    controller.notifyAboutNewBattery(battery(0));
    // The adopted battery's log is announced at row 2.
    EXPECT_EQ(aboutToInsert.calls, (QList<QList<int>>{{0}, {1}, {2}}));
    EXPECT_EQ(inserted.count(), 3);

    LogBatteryNode *log = controller.batteryList().at(1);
    SignalRecorder children(log, &LogBatteryNode::childrenInserted);
    clock->setNow(localTime(2023, 11, 3));
    ASSERT_TRUE(controller.mergeBatteryLog(log, controller.batteryList().at(0)));
    // The survivor receives one reading, inserted as a range starting and ending at 0.
    EXPECT_EQ(children.calls, (QList<QList<int>>{{0, 0}}));
    // The absorbed log is announced as removed from row 0.
    EXPECT_EQ(aboutToRemove.calls, (QList<QList<int>>{{0}}));
}

TEST_F(CapacityLogStoreTest, FolderAndWriteFailuresWriteNothingAndAreLogged)
{
    installBatteries({kBatteryD});
    struct Case { QString folder; QString message; };
    QTemporaryDir scratch;
    // A plain file where the support folder should be.
    QFile blocker(scratch.filePath(QStringLiteral("Ampervale")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder where the log file should be.
    ASSERT_TRUE(QDir().mkpath(scratch.filePath(QStringLiteral("Taken/BatteryCapacityLog.plist"))));
    const QList<Case> cases = {
        {scratch.filePath(QStringLiteral("Ampervale")), "Cannot work with persistent data: folder path blocked by user file."},
        {scratch.filePath(QStringLiteral("Taken")), "Cannot work with persistent data: destination path blocked by user folder."},
        {QStringLiteral("/proc/ampervale-test"), "Cannot work with persistent data: support folder could not be created."},
        {QStringLiteral("/proc"), "Could not write capacity log!"},
    };
    for (const Case &c : cases) {
        testEnvironment.setApplicationSupportFolder(c.folder);
        auto controller = started();
        // Adoption adds a reading, so each save has something to write.
        controller->notifyAboutNewBattery(battery(0));
        LogCapture capture;
        EXPECT_FALSE(controller->savePersistentLog()) << qPrintable(c.folder);
        EXPECT_TRUE(capture.contains(c.message)) << qPrintable(c.folder);
    }
}

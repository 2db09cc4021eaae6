/*
 * Tests for how HistoryArchive loads and saves a battery's persistent history file. The file is
 * named from the serial number, kept inside the history folder, and never written through a pipe,
 * a link or a folder in its way. Unreadable files and files with bad datasets are set aside under
 * a ".unreadable-" name stamped from the fixture's clock. The fixture builds sample buffers
 * against that clock, encodes them as keyed-archive objects and writes archives straight to disk,
 * and a SafeFile failure hook makes chosen operations fail. A HistoryArchive carries what its load
 * found into its save, so each test loads before it saves with the same instance.
 */
#include "app/history/HistoryArchive.h"

#include "HistoryTestSupport.h"
#include "common/FileSizeLimit.h"
#include "common/TestFiles.h"
#include "app/history/ApplicationHistory.h"
#include "platform/FileNotes.h"
#include "platform/core/KeyedArchive.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace historytest;
using platform::KeyedArchive;
using platform::LogCapture;
namespace SafeFile = platform::SafeFile;

namespace {

using historytest::NV;

using test_files::readFile;
using test_files::writeFile;

class HistoryArchiveTest : public HistoryFixture
{
protected:
    void SetUp() override
    {
        HistoryFixture::SetUp();
        // The history folder exists at the start of every test; the tests that need it missing or
        // blocked remove it themselves.
        ASSERT_TRUE(QDir().mkpath(folder()));
    }

    void TearDown() override
    {
        // The failure hook is process-wide, so it is cleared before the base teardown; a hook left
        // set by a failed assertion would otherwise make file operations in later tests fail.
        SafeFile::setFailureHookForTesting(nullptr);
        HistoryFixture::TearDown();
    }

    // Makes every file operation of this kind fail with reason.
    static void failEvery(SafeFile::Operation failing, const QString &reason)
    {
        // The path argument is ignored: every file of the chosen operation fails with the same
        // reason, and every other operation goes ahead.
        SafeFile::setFailureHookForTesting([failing, reason](SafeFile::Operation operation, const QString &) {
            return operation == failing ? reason : QString();
        });
    }

    // Same format and resolution as the suffix of an aside name. It is one second fine, so tests
    // move the clock between cases to keep aside names apart.
    QString stamp() { return clock().now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")); }

    // A buffer of capacity slots holding the given samples, one minute apart, the newest now.
    std::unique_ptr<QVSCircularHistoryBuffer> samples(std::initializer_list<double> values, quint64 capacity = 2880)
    {
        // The clock is rewound by one minute per value first, so the last sample lands at the
        // original now. For three values: back 180 s, then forward 60 s before each of the three,
        // ending where it began.
        clock().advance(-double(values.size()) * 60.0);
        // 2880 one-minute slots hold 48 hours, the capacity the archive reads every buffer into.
        auto b = QVSCircularHistoryBuffer::initWithCapacity(capacity, 60.0);
        for (double v : values) {
            clock().advance(60.0);
            b->addPresentValue(v);
        }
        return b;
    }

    static KeyedArchive::Object coded(const QVSCircularHistoryBuffer &b)
    {
        // encodeWithCoder fills the object under the buffer's own class name; tests then overwrite
        // single fields such as "Capacity" or "History" to make a dataset bad.
        KeyedArchive::Object o(QVSCircularHistoryBuffer::className());
        b.encodeWithCoder(o);
        return o;
    }

    void writeArchive(const KeyedArchive::RootDictionary &root)
    {
        const QByteArray bytes = KeyedArchive::write(root);
        ASSERT_FALSE(bytes.isEmpty());
        writeFile(archivePath(), bytes);
    }

    static std::vector<double> newest(const QVSCircularHistoryBuffer &b, int count)
    {
        // The vector is pre-filled with -1 and then cut to the number of values copied, so it
        // holds only what the buffer returned for the last count minutes. Slots without a sample
        // come back as NV, as the 48-hour test shows.
        std::vector<double> out(std::size_t(count), -1.0);
        out.resize(std::size_t(b.copyValuesSince(b.timeOfLatestValue().addSecs(-60 * count), out)));
        return out;
    }
};

TEST_F(HistoryArchiveTest, SerialNumberGivesASafeFileName)
{
    // Each '/', '\\', NUL, tab and newline becomes '_', and so does a leading dot; other dots,
    // spaces, parentheses and non-ASCII letters stay. Traced: "../../.bashrc" gives "_" for the
    // first dot, keeps the second, and turns each slash into "_", making "_._.._.bashrc".
    const struct { QString serial; QString form; } cases[] = {
        {"C02XK1ABJGH5", "C02XK1ABJGH5"},
        {"ZZZNOSERIAL-0a1b2c", "ZZZNOSERIAL-0a1b2c"},
        {"N/A", "N_A"},
        {"../../.bashrc", "_._.._.bashrc"},
        {"..", "_."},
        {"a\\b", "a_b"},
        {QString("x") + QChar(0) + "y", "x_y"},
        {"tab\there\nnew", "tab_here_new"},
        {".hidden", "_hidden"},
        {"Serial 12 (ü)", "Serial 12 (ü)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.serial.toStdString());
        EXPECT_EQ(HistoryArchive::fileNameFormOfSerialNumber(c.serial), c.form);
        const QFileInfo path(HistoryArchive::pathOfPersistentHistoryArchive(c.serial));
        // Whatever the serial, the path stays directly in the history folder, so no form can climb
        // out of it.
        EXPECT_EQ(path.absolutePath(), folder());
        EXPECT_EQ(path.fileName(), "BatteryHistory-" + c.form + ".qvsbth");
    }
}

TEST_F(HistoryArchiveTest, UnreadableArchiveIsSetAsideAndReplacedAtTheNextSave)
{
    // Four contents that all must fail unarchiving, from non-plist text to a valid property list
    // that is not a keyed archive.
    const struct { const char *name; QByteArray bytes; } cases[] = {
        {"not an archive", QByteArray("this is no property list")},
        {"empty file", QByteArray()},
        {"older sequential form", QByteArray("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84", 23)},
        {"property list that is no keyed archive", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Moving the clock an hour gives this case an aside name that differs from the previous
        // case's.
        clock().advance(3600.0);   // a new aside name for each case
        writeFile(archivePath(), c.bytes);
        LogCapture log;
        HistoryArchive archive("TESTSERIAL");
        EXPECT_FALSE(archive.loadPersistentHistory({"a"}).has_value());
        EXPECT_TRUE(log.contains("Could not read persistent history: unarchiving failed - "));
        const QString aside = archivePath() + ".unreadable-" + stamp();
        EXPECT_TRUE(log.contains(aside));
        // An unreadable file is moved, not copied: nothing is left at the archive's path, and the
        // aside holds its exact bytes.
        EXPECT_FALSE(QFile::exists(archivePath()));
        EXPECT_EQ(readFile(aside), c.bytes);

        HistoryBuffers fresh{{"a", HistoryArchive::freshBuffer()}};
        ASSERT_TRUE(archive.savePersistentHistory(fresh));
        // The save after the move writes a fresh archive and leaves the aside copy untouched.
        EXPECT_EQ(readFile(aside), c.bytes);
        EXPECT_TRUE(HistoryArchive("TESTSERIAL").loadPersistentHistory({"a"}).has_value());
    }
}

// A named pipe at the archive's path, or a link to one elsewhere: the load neither blocks nor
// reads it, the entry is set aside, and the save writes a file of its own (never into the pipe).
TEST_F(HistoryArchiveTest, ANamedPipeOrALinkToOneIsSetAsideAndNeverWrittenThrough)
{
    // The pipe lies outside the history folder, so in the link case the link is the only thing at
    // the archive's path; after the loop the pipe is checked to still be there and still be a
    // FIFO.
    const QString pipeElsewhere = folder() + "/../elsewhere.fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipeElsewhere).constData(), 0600), 0);
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to a named pipe" : "a named pipe");
        clock().advance(3600.0);   // a new aside name for each case
        if (link)
            ASSERT_TRUE(QFile::link(pipeElsewhere, archivePath()));
        else
            ASSERT_EQ(::mkfifo(QFile::encodeName(archivePath()).constData(), 0600), 0);
        LogCapture log;
        HistoryArchive archive("TESTSERIAL");
        EXPECT_FALSE(archive.loadPersistentHistory({"a"}).has_value());
        EXPECT_TRUE(log.contains("is not a regular file"));
        const QString aside = archivePath() + ".unreadable-" + stamp();
        // The aside is still a pipe or a link: the entry was renamed, never opened.
        EXPECT_TRUE(SafeFile::isSpecialFile(aside));
        ASSERT_TRUE(archive.savePersistentHistory({{"a", HistoryArchive::freshBuffer()}}));
        // The save put a regular file of its own at the path instead of following the link.
        EXPECT_TRUE(QFileInfo(archivePath()).isFile() && !QFileInfo(archivePath()).isSymLink());
        EXPECT_TRUE(HistoryArchive("TESTSERIAL").loadPersistentHistory({"a"}).has_value());
        // The path is cleared so the next case can make its pipe or link there.
        ASSERT_TRUE(QFile::remove(archivePath()));
    }
    struct stat target;
    ASSERT_EQ(::stat(QFile::encodeName(pipeElsewhere).constData(), &target), 0);
    EXPECT_TRUE(S_ISFIFO(target.st_mode));
}

TEST_F(HistoryArchiveTest, BadDatasetStartsFreshAndTheOthersAreKept)
{
    // Three ways a single dataset can fail to decode: capacity 0, a 12-byte history that does not
    // fit the buffer, and an object of a class the decoder does not accept.
    KeyedArchive::Object zeroCapacity = coded(*samples({1, 2}));
    zeroCapacity.encodeInt64("Capacity", 0);
    KeyedArchive::Object shortHistory = coded(*samples({1, 2}));
    shortHistory.encodeBytes("History", QByteArray(12, '\0'));
    const struct { const char *name; KeyedArchive::Object bad; } cases[] = {
        {"capacity 0", zeroCapacity},
        {"history of the wrong length", shortHistory},
        {"object of a class not allowed", KeyedArchive::Object("NSFont")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clock().advance(3600.0);
        writeArchive({{"good", coded(*samples({10.5, 11, 12}))}, {"bad", c.bad}});
        const QByteArray original = readFile(archivePath());

        LogCapture log;
        HistoryArchive archive("TESTSERIAL");
        std::optional<HistoryBuffers> buffers = archive.loadPersistentHistory({"good", "bad"});
        ASSERT_TRUE(buffers.has_value());
        EXPECT_EQ(newest(*buffers->value("good"), 3), (std::vector<double>{10.5, 11, 12}));
        // The bad dataset is replaced by a fresh 48-hour buffer of NV values, while "good" keeps
        // its three samples.
        EXPECT_EQ(newest(*buffers->value("bad"), 3), (std::vector<double>{NV, NV, NV}));
        EXPECT_EQ(buffers->value("bad")->capacity(), 2880u);
        EXPECT_TRUE(log.contains("Could not read persistent history: the datasets 'bad' could not be decoded"));
        EXPECT_TRUE(log.contains("Adding empty history for missing dataset 'bad'."));

        // A copy of the file as it was is kept; the file itself is replaced by the next save.
        const QString aside = archivePath() + ".unreadable-" + stamp();
        EXPECT_EQ(readFile(aside), original);
        // Unlike an unreadable file, a partly bad file is copied aside and stays at its own path,
        // so its good datasets are still on disk until the next save replaces the file.
        EXPECT_EQ(readFile(archivePath()), original);
        ASSERT_TRUE(archive.savePersistentHistory(*buffers));
        EXPECT_EQ(readFile(aside), original);
        std::optional<HistoryBuffers> again = HistoryArchive("TESTSERIAL").loadPersistentHistory({"good", "bad"});
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(newest(*again->value("good"), 3), (std::vector<double>{10.5, 11, 12}));
    }
}

TEST_F(HistoryArchiveTest, DatasetsTheConfigurationNoLongerNamesAreKeptAndMissingOnesAdded)
{
    // The archive holds A and B; the configuration asks for A and C. B is kept though no longer
    // named, C is added empty, and the keys come out sorted A, B, C.
    writeArchive({{"A", coded(*samples({1, 2}))}, {"B", coded(*samples({3, 4}))}});
    LogCapture log;
    HistoryArchive archive("TESTSERIAL");
    std::optional<HistoryBuffers> buffers = archive.loadPersistentHistory({"A", "C"});
    ASSERT_TRUE(buffers.has_value());
    // The note compares only counts: 2 expected and 2 found here gives none, while the later load
    // expecting 1 finds 3 and logs it.
    EXPECT_FALSE(log.contains("Note: expected"));
    EXPECT_TRUE(log.contains("Expected dataset 'C' is missing."));
    EXPECT_TRUE(log.contains("Adding empty history for missing dataset 'C'."));
    EXPECT_FALSE(log.contains("'A'"));
    EXPECT_EQ(buffers->keys(), (QStringList{"A", "B", "C"}));

    ASSERT_TRUE(archive.savePersistentHistory(*buffers));
    log.clear();
    std::optional<HistoryBuffers> again = HistoryArchive("TESTSERIAL").loadPersistentHistory({"A"});
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(newest(*again->value("B"), 2), (std::vector<double>{3, 4}));
    EXPECT_TRUE(log.contains("Note: expected 1 datasets in history, found 3."));
}

TEST_F(HistoryArchiveTest, SmallerBuffersAreReadAs48HourBuffers)
{
    // A 1440-slot buffer of three samples is read into 2880 slots at the same times, so the newest
    // four minutes read NV, 5, 6, 7.
    writeArchive({{"A", coded(*samples({5, 6, 7}, 1440))}});
    std::optional<HistoryBuffers> buffers = HistoryArchive("TESTSERIAL").loadPersistentHistory({"A"});
    ASSERT_TRUE(buffers.has_value());
    EXPECT_EQ(buffers->value("A")->capacity(), 2880u);
    EXPECT_EQ(newest(*buffers->value("A"), 4), (std::vector<double>{NV, 5, 6, 7}));
}

TEST_F(HistoryArchiveTest, BlockedPathsStopTheSaveAndTheFirstSaveMakesTheFolder)
{
    HistoryBuffers buffers{{"a", HistoryArchive::freshBuffer()}};

    // A folder where the archive should be.
    ASSERT_TRUE(QDir().mkpath(archivePath()));
    {
        LogCapture log;
        HistoryArchive archive("TESTSERIAL");
        EXPECT_FALSE(archive.loadPersistentHistory({"a"}).has_value());
        EXPECT_TRUE(log.contains("Could not read persistent history: unarchiving failed - "));
        EXPECT_FALSE(archive.savePersistentHistory(buffers));
        EXPECT_TRUE(log.contains("Cannot work with persistent data: destination path blocked by user folder."));
        EXPECT_TRUE(QFileInfo(archivePath()).isDir());
    }

    // A plain file where the folder should be.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    // After the folder is removed, a plain file takes its name, so the save has no folder to write
    // into.
    writeFile(folder(), "user file");
    {
        LogCapture log;
        HistoryArchive archive("TESTSERIAL");
        EXPECT_FALSE(archive.loadPersistentHistory({"a"}).has_value());
        EXPECT_FALSE(archive.savePersistentHistory(buffers));
        EXPECT_TRUE(log.contains("Cannot work with persistent data: folder path blocked by user file."));
        EXPECT_EQ(readFile(folder()), QByteArray("user file"));
    }

    // First run: no folder, no file.
    ASSERT_TRUE(QFile::remove(folder()));
    // With neither folder nor file, the load finds nothing and the save makes the folder, leaving
    // only the archive in it.
    HistoryArchive archive("TESTSERIAL");
    EXPECT_FALSE(archive.loadPersistentHistory({"a"}).has_value());
    ASSERT_TRUE(archive.savePersistentHistory(buffers));
    EXPECT_EQ(folderEntries(), QStringList{"BatteryHistory-TESTSERIAL.qvsbth"});
}

TEST_F(HistoryArchiveTest, SerialThatWouldLeaveTheFolderStillSaves)
{
    // "../N/A" becomes "_._N_A": the leading dot and both slashes turn into '_', so the file stays
    // inside the folder.
    HistoryArchive archive("../N/A");
    EXPECT_FALSE(archive.loadPersistentHistory({"a"}).has_value());
    ASSERT_TRUE(archive.savePersistentHistory({{"a", HistoryArchive::freshBuffer()}}));
    EXPECT_EQ(folderEntries(), QStringList{"BatteryHistory-_._N_A.qvsbth"});
}

TEST_F(HistoryArchiveTest, AFailedOrInterruptedWriteIsLoggedKeepsTheOldArchiveAndTheNextSaveWritesAll)
{
    // The disk refuses the write once every byte is out, or part-way (the limit lies within the
    // archive, so some new bytes went out before the failure).
    const struct { const char *name; bool interrupted; const char *log; } cases[] = {
        {"refused", false, "Could not save persistent history: No space left on device"},
        {"interrupted", true, "Could not save persistent history: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeArchive({{"a", coded(*samples({1, 2}))}});
        const QByteArray original = readFile(archivePath());
        ApplicationHistory history;
        ASSERT_TRUE(history.setupHistoryConfiguration(configuration({{"a", "T", "L"}}), "TESTSERIAL", nullptr));
        QObject battery;
        auto sample = [&](double value) {
            clock().advance(60.0);
            battery.setProperty("a", value);
            history.sampleHistory(&battery);
        };
        // Memory now holds 1, 2, 3 while the disk still holds 1, 2, so a failed save really loses
        // data unless it is kept for later.
        sample(3);   // the memory now holds more than the disk

        LogCapture log;
        if (c.interrupted) {
            // Half the archive's size lets part of the new bytes out before the write fails. The
            // limit lives only in this block, so the later save runs without it.
            FileSizeLimit limit(rlim_t(original.size() / 2));
            EXPECT_FALSE(history.savePersistentHistory());
        } else {
            failEvery(SafeFile::Operation::Write, "No space left on device");
            EXPECT_FALSE(history.savePersistentHistory());
            // The hook is cleared at once so the next save in this case is not refused.
            SafeFile::setFailureHookForTesting(nullptr);
        }
        EXPECT_TRUE(log.contains(c.log));
        // The user is told of the first failed save of the file, and of that one only.
        const QList<SafeFile::FileNote> notes = platform::FileNotes::shared().take();
        // FileNotes is shared across cases; the second case fails on the same path again and gets
        // no further note, even with a new ApplicationHistory.
        ASSERT_EQ(notes.size(), &c == &cases[0] ? 1 : 0);
        if (!notes.isEmpty()) {
            EXPECT_EQ(notes.first().path, archivePath());
            EXPECT_EQ(notes.first().trouble, SafeFile::FileTrouble::SaveFailed);
        }
        EXPECT_EQ(readFile(archivePath()), original);
        // Neither failure leaves a temporary file beside the archive.
        EXPECT_EQ(folderEntries(), QStringList{"BatteryHistory-TESTSERIAL.qvsbth"});   // no temporary file left

        // The next save, once the disk takes it, writes what was kept in memory meanwhile.
        sample(4);
        ASSERT_TRUE(history.savePersistentHistory());
        std::optional<HistoryBuffers> saved = HistoryArchive("TESTSERIAL").loadPersistentHistory({"a"});
        ASSERT_TRUE(saved.has_value());
        // The next save writes 3, taken in while saving failed, and 4 after the two from the old
        // archive.
        EXPECT_EQ(newest(*saved->value("a"), 4), (std::vector<double>{1, 2, 3, 4}));
    }
}

TEST_F(HistoryArchiveTest, AFileOverTheSizeLimitIsSetAsideNeverWrittenOver)
{
    // Sparse: 16 MiB and one byte take no room on the disk.
    const qint64 size = platform::PropertyList::kMaxBytes + 1;
    writeFile(archivePath(), "bplist00 the start of a large file");
    // Resizing extends the file without writing to it. The load must reject it as too large rather
    // than read 16 MiB.
    ASSERT_TRUE(QFile::resize(archivePath(), size));
    LogCapture log;
    HistoryArchive archive("TESTSERIAL");
    EXPECT_FALSE(archive.loadPersistentHistory({"a"}).has_value());
    EXPECT_TRUE(log.contains("too large"));
    ASSERT_TRUE(archive.savePersistentHistory({{"a", HistoryArchive::freshBuffer()}}));

    const QString aside = archivePath() + ".unreadable-" + stamp();
    EXPECT_EQ(folderEntries(), (QStringList{QFileInfo(archivePath()).fileName(), QFileInfo(aside).fileName()}));
    EXPECT_EQ(QFileInfo(aside).size(), size);
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The first 34 bytes are the whole text written before the resize, so the aside is the same
    // file with its length intact.
    EXPECT_EQ(kept.read(34), QByteArray("bplist00 the start of a large file"));
    EXPECT_TRUE(HistoryArchive("TESTSERIAL").loadPersistentHistory({"a"}).has_value());
}

TEST_F(HistoryArchiveTest, UnreadableFileIsNeverWrittenOverUntilItIsSetAside)
{
    KeyedArchive::Object badDataset = coded(*samples({1, 2}));
    badDataset.encodeInt64("Capacity", 0);
    const QByteArray partlyBad = KeyedArchive::write({{"a", coded(*samples({7, 8}))}, {"b", badDataset}});
    ASSERT_FALSE(partlyBad.isEmpty());
    // An unreadable file is normally moved aside, a partly bad one copied; both kinds are tested
    // with setting aside failing.
    const struct { const char *name; QByteArray bytes; const char *loadLog; } cases[] = {
        {"unreadable file (moved aside)", QByteArray("this is no property list"), "could not be moved aside"},
        {"one bad dataset (copied aside)", partlyBad, "could not be copied aside"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clock().advance(3600.0);
        writeFile(archivePath(), c.bytes);

        // Setting the file aside fails at start-up, and again at the first save: nothing is written.
        failEvery(SafeFile::Operation::SetAside, "Operation not permitted");
        LogCapture log;
        HistoryArchive archive("TESTSERIAL");
        std::optional<HistoryBuffers> loaded = archive.loadPersistentHistory({"a", "b"});
        // For the unreadable file the load returns nothing, so fresh buffers stand in to give the
        // save something to write.
        HistoryBuffers buffers = loaded.value_or(HistoryBuffers{{"a", HistoryArchive::freshBuffer()},
                                                                {"b", HistoryArchive::freshBuffer()}});
        EXPECT_TRUE(log.contains(c.loadLog));
        EXPECT_FALSE(archive.savePersistentHistory(buffers));
        EXPECT_TRUE(log.contains("Could not save persistent history: the unreadable file " + archivePath()
                                 + " could not be set aside."));
        // The save refuses to write over a file that is not yet set aside, and leaves no other
        // file behind.
        EXPECT_EQ(readFile(archivePath()), c.bytes);
        EXPECT_EQ(folderEntries(), QStringList{"BatteryHistory-TESTSERIAL.qvsbth"});

        // Once setting aside works, the next save sets the file aside first and then writes.
        SafeFile::setFailureHookForTesting(nullptr);
        // The clock moves five minutes before the save, so the aside name must carry the save's
        // time, not the load's.
        clock().advance(300.0);
        ASSERT_TRUE(archive.savePersistentHistory(buffers));
        const QString aside = archivePath() + ".unreadable-" + stamp();
        EXPECT_EQ(readFile(aside), c.bytes);
        EXPECT_NE(readFile(archivePath()), c.bytes);
        EXPECT_TRUE(HistoryArchive("TESTSERIAL").loadPersistentHistory({"a", "b"}).has_value());
        // The aside is removed so the next case's folder holds only its own files.
        ASSERT_TRUE(QFile::remove(aside));
    }
}

} // namespace

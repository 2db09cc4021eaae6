/*
 * Tests the settings store at two levels. FakeDefaults checks the rules any store keeps: a stored
 * value hides a registered default, change signals fire only on real changes, and typed
 * conversions follow fixed rules. The file-backed store from createLiveDefaults checks what
 * reaches disk: round trips of every value kind, groups read as dictionaries, recovery from
 * broken, locked or non-regular files, removal of leftover temporaries, and deferred writes. Each
 * DefaultsFile test gets a fresh temporary folder and a ScopedTestEnvironment whose fake clock
 * fixes the names of set-aside copies.
 */
#include "common/ScopedTestEnvironment.h"
#include "common/TestFiles.h"
#include "platform/Defaults.h"

#include "common/ScopedEnv.h"
#include "platform/Clock.h"
#include "platform/core/Log.h"
#include "platform/fake/FakeDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/linux/process/LiveDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QFileInfo>

#include <cmath>
#include <limits>

#include <sys/stat.h>

using namespace platform;

namespace {

using test_files::readFile;
using test_files::writeFile;

// QSettings keeps a parsed file per path for the whole process; a copy under a new name is read
// from disk as a later run of the application would read it.
std::unique_ptr<Defaults> reopenAsNextRun(const QString &path, const QString &copyPath)
{
    // QFile::copy does not overwrite an existing target, so without the remove a second reopen to
    // the same copy path would read the earlier copy.
    QFile::remove(copyPath);
    QFile::copy(path, copyPath);
    return createLiveDefaults(copyPath);
}

} // namespace

TEST(Defaults, StoredValueWinsOverRegisteredDefaultAndRemoveRevealsItAgain)
{
    auto d = std::make_unique<FakeDefaults>();
    d->registerDefaults({{QStringLiteral("A"), 1}, {QStringLiteral("B"), QStringLiteral("b")}});
    d->registerDefaults({{QStringLiteral("A"), 2}});   // a later registration replaces the key only
    EXPECT_EQ(d->value(QStringLiteral("A")), QVariant(2));
    EXPECT_EQ(d->value(QStringLiteral("B")), QVariant(QStringLiteral("b")));
    // contains reports stored values only, so a key that has just a registered default is not
    // contained.
    EXPECT_FALSE(d->contains(QStringLiteral("A")));
    // An unknown key with no default gives an invalid QVariant.
    EXPECT_FALSE(d->value(QStringLiteral("None")).isValid());

    d->setValue(QStringLiteral("A"), 5);
    EXPECT_TRUE(d->contains(QStringLiteral("A")));
    EXPECT_EQ(d->integerValue(QStringLiteral("A")), 5);
    d->remove(QStringLiteral("A"));
    // Removing the stored 5 lets the registered 2 show through again.
    EXPECT_EQ(d->integerValue(QStringLiteral("A")), 2);
    d->setValue(QStringLiteral("B"), QVariant());   // an invalid value removes
    EXPECT_FALSE(d->contains(QStringLiteral("B")));
}

TEST(Defaults, ValueChangedIsEmittedForRealChangesOnly)
{
    auto d = std::make_unique<FakeDefaults>();
    QStringList changed;
    QObject::connect(d.get(), &Defaults::valueChanged, [&](const QString &key) { changed << key; });
    d->setValue(QStringLiteral("K"), true);
    d->setValue(QStringLiteral("K"), true);
    d->setValue(QStringLiteral("K"), false);
    d->remove(QStringLiteral("K"));
    d->remove(QStringLiteral("K"));
    // Five calls give three signals: the first true, the change to false, and the first remove;
    // setting the same value again or removing an absent key emits nothing.
    EXPECT_EQ(changed, (QStringList{QStringLiteral("K"), QStringLiteral("K"), QStringLiteral("K")}));
}

TEST(Defaults, TypedConversionsFollowPropertyListRules)
{
    // NaN never compares equal to itself, so the NaN case is checked with std::isnan further down.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { QVariant v; bool b; qint64 i; double d; QString s; };
    // Fallbacks are false, 99, -1.0 and "fb". Doubles truncate toward zero for integers (2.9 gives
    // 2, -2.9 gives -2) and print with 17 significant digits, so 2.9 reads "2.8999999999999999".
    // NaN gives the bool and integer fallbacks; 1e300 is true but does not fit a qint64, so the
    // integer falls back to 99. Strings are parsed, " 42 " with its spaces as 42 and "0.5" as
    // integer 0 and double 0.5, while "banana" gives every fallback but its own text. A bool's
    // string and every list or map give the fallbacks.
    const Case cases[] = {
        {true, true, 1, 1.0, QStringLiteral("fb")},
        {qint64(0), false, 0, 0.0, QStringLiteral("0")},
        {qint64(-7), true, -7, -7.0, QStringLiteral("-7")},
        {2.9, true, 2, 2.9, QStringLiteral("2.8999999999999999")},
        {-2.9, true, -2, -2.9, QStringLiteral("-2.8999999999999999")},
        {nan, false /*fallback*/, 99 /*fallback*/, nan, QStringLiteral("nan")},
        {1e300, true, 99 /*out of range*/, 1e300, QStringLiteral("1.0000000000000001e+300")},
        {QStringLiteral("true"), true, 1, 1.0, QStringLiteral("true")},
        {QStringLiteral("NO"), false, 0, 0.0, QStringLiteral("NO")},
        {QStringLiteral(" 42 "), true, 42, 42.0, QStringLiteral(" 42 ")},
        {QStringLiteral("0.5"), true, 0, 0.5, QStringLiteral("0.5")},
        {QStringLiteral("9223372036854775807"), true, std::numeric_limits<qint64>::max(), 9223372036854775807.0,
         QStringLiteral("9223372036854775807")},
        {QStringLiteral("banana"), false, 99, -1.0, QStringLiteral("banana")},
        {QStringList{QStringLiteral("1")}, false, 99, -1.0, QStringLiteral("fb")},
        {QVariantMap{}, false, 99, -1.0, QStringLiteral("fb")},
    };
    for (const Case &c : cases) {
        // All cases share one test, so each failure is labelled with the input and its type name.
        SCOPED_TRACE(c.v.toString().toStdString() + " " + c.v.typeName());
        EXPECT_EQ(Defaults::boolFrom(c.v, false), c.b);
        EXPECT_EQ(Defaults::integerFrom(c.v, 99), c.i);
        const double d = Defaults::doubleFrom(c.v, -1.0);
        if (std::isnan(c.d)) {
            EXPECT_TRUE(std::isnan(d));
        } else {
            EXPECT_DOUBLE_EQ(d, c.d);
        }
        EXPECT_EQ(Defaults::stringFrom(c.v, QStringLiteral("fb")), c.s);
    }
    // A single string becomes a one-item list and an empty string an empty list; a variant list
    // converts only when each member is a string, so adding 1 gives an empty list, as does a
    // number.
    EXPECT_EQ(Defaults::stringListFrom(QStringLiteral("a")), QStringList{QStringLiteral("a")});
    EXPECT_EQ(Defaults::stringListFrom(QString()), QStringList());
    EXPECT_EQ(Defaults::stringListFrom(QVariantList{QStringLiteral("a"), QStringLiteral("b")}),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(Defaults::stringListFrom(QVariantList{QStringLiteral("a"), 1}), QStringList());
    EXPECT_EQ(Defaults::stringListFrom(qint64(3)), QStringList());
}

class DefaultsFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The subfolder is not made here: tests that write the file by hand create it first, and
        // the store creates it on its first write.
        m_path = m_dir.filePath(QStringLiteral("Ampervale/Ampervale.conf"));
    }
    // Its fake clock sets the time that names a set-aside file.
    ScopedTestEnvironment testEnvironment;
    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(DefaultsFile, EveryKindSurvivesTheNextRun)
{
    {
        // The store lives in an inner block so it is destroyed before the file is read and
        // reopened.
        auto d = createLiveDefaults(m_path);
        d->setValue(QStringLiteral("Bool"), true);
        d->setValue(QStringLiteral("Int"), qint64(1) << 40);
        d->setValue(QStringLiteral("Neg"), qint64(-3));
        d->setValue(QStringLiteral("Double"), 0.1);
        d->setValue(QStringLiteral("Text"), QStringLiteral("a, b"));
        d->setValue(QStringLiteral("Empty"), QStringList());
        d->setValue(QStringLiteral("One"), QStringList{QStringLiteral("only, one")});
        d->setValue(QStringLiteral("Two"), QStringList{QStringLiteral("x"), QStringLiteral("y")});
        d->setValue(QStringLiteral("VariantList"), QVariantList{QStringLiteral("v")});
        d->setValue(QStringLiteral("Data"), QByteArray("\x00\xff", 2));
        d->setValue(QStringLiteral("Dict"), QVariantMap{{QStringLiteral("Subsystems"), QStringList{QStringLiteral("s")}},
                                                        {QStringLiteral("Level"), 2},
                                                        {QStringLiteral("Inner"), QVariantMap{{QStringLiteral("x"), QStringLiteral("1")}}}});
        d->setValue(QStringLiteral("EmptyDict"), QVariantMap());
    }
    // A dictionary value is written as a group section of its own.
    EXPECT_TRUE(readFile(m_path).contains("[Dict]"));

    auto next = reopenAsNextRun(m_path, m_dir.filePath(QStringLiteral("next.conf")));
    // Empty was stored as an empty list, which counts as stored, so the registered default does
    // not show and the read below gives an empty list.
    next->registerDefaults({{QStringLiteral("Empty"), QStringList{QStringLiteral("default")}}});
    EXPECT_TRUE(next->boolValue(QStringLiteral("Bool")));
    EXPECT_EQ(next->integerValue(QStringLiteral("Int")), qint64(1) << 40);
    EXPECT_EQ(next->integerValue(QStringLiteral("Neg")), -3);
    EXPECT_DOUBLE_EQ(next->doubleValue(QStringLiteral("Double")), 0.1);
    EXPECT_EQ(next->stringValue(QStringLiteral("Text")), QStringLiteral("a, b"));
    EXPECT_TRUE(next->contains(QStringLiteral("Empty")));
    EXPECT_EQ(next->stringListValue(QStringLiteral("Empty")), QStringList());
    // A one-item list whose item holds a comma reads back as one item, not two.
    EXPECT_EQ(next->stringListValue(QStringLiteral("One")), QStringList{QStringLiteral("only, one")});
    EXPECT_EQ(next->stringListValue(QStringLiteral("Two")), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(next->stringListValue(QStringLiteral("VariantList")), QStringList{QStringLiteral("v")});
    EXPECT_EQ(next->value(QStringLiteral("Data")).toByteArray(), QByteArray("\x00\xff", 2));
    const QVariantMap dict = next->dictionaryValue(QStringLiteral("Dict"));
    EXPECT_EQ(Defaults::stringListFrom(dict.value(QStringLiteral("Subsystems"))), QStringList{QStringLiteral("s")});
    EXPECT_EQ(Defaults::integerFrom(dict.value(QStringLiteral("Level"))), 2);
    EXPECT_EQ(dict.value(QStringLiteral("Inner")).toMap().value(QStringLiteral("x")).toString(), QStringLiteral("1"));
    EXPECT_TRUE(next->contains(QStringLiteral("EmptyDict")));
    EXPECT_TRUE(next->dictionaryValue(QStringLiteral("EmptyDict")).isEmpty());
}

TEST_F(DefaultsFile, HandWrittenGroupReadsAsDictionary)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // A group becomes a dictionary, "a, b" reads as a two-item list, "1" reads as true, and the
    // subgroup after the slash becomes a nested dictionary.
    writeFile(m_path,
              "[General]\nShowPercentage=false\n\n"
              "[SCSLEnable]\nSubsystems=com.quorvel.app.ampervale, other\nCategories=History\nDisableReportFile=1\n\n"
              "[SCSLEnable/Extra]\nDepth=2\n");
    auto d = createLiveDefaults(m_path);
    EXPECT_FALSE(d->boolValue(QStringLiteral("ShowPercentage"), true));
    EXPECT_TRUE(d->contains(QStringLiteral("SCSLEnable")));
    const QVariantMap scsl = d->dictionaryValue(QStringLiteral("SCSLEnable"));
    EXPECT_EQ(Defaults::stringListFrom(scsl.value(QStringLiteral("Subsystems"))),
              (QStringList{QStringLiteral("com.quorvel.app.ampervale"), QStringLiteral("other")}));
    EXPECT_EQ(Defaults::stringListFrom(scsl.value(QStringLiteral("Categories"))), QStringList{QStringLiteral("History")});
    EXPECT_TRUE(Defaults::boolFrom(scsl.value(QStringLiteral("DisableReportFile"))));
    EXPECT_EQ(Defaults::integerFrom(scsl.value(QStringLiteral("Extra")).toMap().value(QStringLiteral("Depth"))), 2);
}

TEST_F(DefaultsFile, ReplacingADictionaryLeavesNoStaleMembers)
{
    auto d = createLiveDefaults(m_path);
    d->setValue(QStringLiteral("D"), QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
    d->setValue(QStringLiteral("D"), QVariantMap{{QStringLiteral("c"), 3}});
    // Replacing a dictionary drops the members of the earlier one, leaving only "c".
    EXPECT_EQ(d->dictionaryValue(QStringLiteral("D")).keys(), QStringList{QStringLiteral("c")});
    d->setValue(QStringLiteral("D"), QStringLiteral("plain"));
    EXPECT_EQ(d->stringValue(QStringLiteral("D")), QStringLiteral("plain"));
    d->remove(QStringLiteral("D"));
    EXPECT_FALSE(d->contains(QStringLiteral("D")));
    // Removing a dictionary key also takes its section out of the file.
    EXPECT_FALSE(readFile(m_path).contains("[D]"));
}

TEST_F(DefaultsFile, DictionaryWithKeysTheFileCannotSplitStillRoundTrips)
{
    {
        auto d = createLiveDefaults(m_path);
        // The member key holds a slash, which separates groups in the file, yet it reads back as
        // one key with value 1.
        d->setValue(QStringLiteral("D"), QVariantMap{{QStringLiteral("a/b"), 1}});
    }
    auto next = reopenAsNextRun(m_path, m_dir.filePath(QStringLiteral("next.conf")));
    EXPECT_EQ(Defaults::integerFrom(next->dictionaryValue(QStringLiteral("D")).value(QStringLiteral("a/b"))), 1);
}

TEST_F(DefaultsFile, EachChangeIsOnDiskAtOnce)
{
    auto d = createLiveDefaults(m_path);
    d->setValue(QStringLiteral("Key"), QStringLiteral("value"));
    // The change is on disk while the store is still open, with no flush or destruction first.
    EXPECT_TRUE(readFile(m_path).contains("Key=value"));
}

TEST_F(DefaultsFile, UnreadableFileIsRenamedAsideAndTheStoreStartsEmpty)
{
    // The aside name is taken from the fake clock in local time, so the suffix checked below is
    // known in advance.
    testEnvironment.clock().setNow(QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8), Qt::LocalTime).toUTC());
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // An unclosed section header makes the whole file unreadable.
    const QByteArray broken = "no settings here\n[Section\n";
    writeFile(m_path, broken);
    LogCapture log;
    auto d = createLiveDefaults(m_path);
    EXPECT_TRUE(log.contains(QStringLiteral("could not be read")));
    EXPECT_TRUE(log.contains(QStringLiteral("the settings start empty")));
    EXPECT_EQ(readFile(m_path + QStringLiteral(".unreadable-20240305-060708")), broken);
    // Nothing from the broken file is loaded, and the empty store still takes new values.
    EXPECT_FALSE(d->contains(QStringLiteral("Section")));
    d->setValue(QStringLiteral("Fresh"), 1);
    EXPECT_EQ(d->integerValue(QStringLiteral("Fresh")), 1);
}

// A file edited by hand: a comment ("# ...") and a line without "=" are no settings lines, but the
// values around them stay; the file as it was is set aside.
TEST_F(DefaultsFile, AFileWithLinesThatCannotBeParsedKeepsTheValuesAroundThem)
{
    testEnvironment.clock().setNow(QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8), Qt::LocalTime).toUTC());
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const QByteArray edited = "# my notes\n[General]\nMenuBarDisplay=true\nthe tray only\nTemperatureUnit=2\n"
                              "[SCSLEnable]\nSubsystems=a, b\n";
    writeFile(m_path, edited);
    LogCapture log;
    {
        auto d = createLiveDefaults(m_path);
        // The values around the unparsable lines load, but the file is still set aside as it was.
        EXPECT_TRUE(log.contains(QStringLiteral("some of its lines cannot be parsed")));
        EXPECT_TRUE(d->boolValue(QStringLiteral("MenuBarDisplay")));
        EXPECT_EQ(d->integerValue(QStringLiteral("TemperatureUnit")), 2);
        EXPECT_EQ(Defaults::stringListFrom(d->dictionaryValue(QStringLiteral("SCSLEnable")).value(QStringLiteral("Subsystems"))),
                  (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }
    EXPECT_EQ(readFile(m_path + QStringLiteral(".unreadable-20240305-060708")), edited);
    // The file written in its place reads without a complaint in the next run.
    LogCapture next;
    auto d = createLiveDefaults(m_path);
    EXPECT_FALSE(next.contains(QStringLiteral("could not be read")));
    EXPECT_TRUE(d->boolValue(QStringLiteral("MenuBarDisplay")));
    EXPECT_EQ(d->integerValue(QStringLiteral("TemperatureUnit")), 2);
}

// A lock of the settings file left by a run killed while it wrote (empty) is removed when the
// store opens, so the first write does not wait for it to grow old.
TEST_F(DefaultsFile, ASettingsLockLeftByAnEarlierRunIsRemovedAtStart)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // An empty lock file, as a run killed mid-write would leave.
    writeFile(m_path + QStringLiteral(".lock"), QByteArray());
    LogCapture log;
    auto d = createLiveDefaults(m_path);
    EXPECT_FALSE(QFileInfo::exists(m_path + QStringLiteral(".lock")));
    EXPECT_TRUE(log.contains(QStringLiteral("removed the settings lock")));
    d->setValue(QStringLiteral("Key"), 1);
    // The first write goes through at once once the stale lock has been removed.
    EXPECT_TRUE(readFile(m_path).contains("Key=1"));
}

// What cannot be parsed, and what is no regular file (a named pipe would block the start for ever),
// is set aside before the first write; the writes that follow are written and say nothing.
TEST_F(DefaultsFile, AFileThatCannotBeParsedOrIsNoRegularFileIsSetAsideBeforeItIsWritten)
{
    const QString folder = QFileInfo(m_path).absolutePath();
    const QString pipeElsewhere = m_dir.filePath(QStringLiteral("elsewhere.fifo"));
    // This pipe lies outside the settings folder and is the target of the link case.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipeElsewhere).constData(), 0600), 0);
    const struct { const char *name; QByteArray content; bool pipe; bool link; } cases[] = {
        {"a line without =", "[General]\nShowPercentage=false\nno equals sign here\n", false, false},
        {"a text file", "Dear diary,\ntoday the battery was fine.\n", false, false},
        {"a named pipe", "", true, false},
        {"a link to a named pipe", "", false, true},
    };
    int day = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new aside name for each case.
        testEnvironment.clock().setNow(QDateTime(QDate(2024, 3, day++), QTime(6, 7, 8), Qt::LocalTime).toUTC());
        QDir().mkpath(folder);
        QFile::remove(m_path);
        if (c.pipe)
            ASSERT_EQ(::mkfifo(QFile::encodeName(m_path).constData(), 0600), 0);
        else if (c.link)
            ASSERT_TRUE(QFile::link(pipeElsewhere, m_path));
        else
            writeFile(m_path, c.content);
        LogCapture log;
        auto d = createLiveDefaults(m_path);
        d->setValue(QStringLiteral("Fresh"), 1);
        d->setValue(QStringLiteral("Later"), 2);
        // Each case gives exactly one rename and no write failure, though two writes follow it.
        EXPECT_EQ(log.count(QStringLiteral("could not write")), 0);
        EXPECT_EQ(log.count(QStringLiteral("renamed to")), 1);
        // The settings path becomes a regular file of its own, not the link or the pipe moved
        // aside.
        EXPECT_TRUE(QFileInfo(m_path).isFile() && !QFileInfo(m_path).isSymLink());
        EXPECT_TRUE(readFile(m_path).contains("Later=2"));
        // day was incremented after use, so day - 1 is this case's day, padded to two digits.
        const QFileInfo aside(m_path + QStringLiteral(".unreadable-202403%1-060708").arg(day - 1, 2, 10, QLatin1Char('0')));
        // A moved link may point at a pipe, so isSymLink also accepts the aside being the link
        // itself.
        EXPECT_TRUE(aside.exists() || aside.isSymLink());
        if (c.link) {
            EXPECT_EQ(aside.symLinkTarget(), pipeElsewhere);
        } else if (!c.pipe) {
            // Only the regular files are compared by content; the pipe case has none to compare.
            EXPECT_EQ(readFile(aside.filePath()), c.content);
        }
    }
    // The pipe a link led to is left as it was.
    struct stat target;
    ASSERT_EQ(::stat(QFile::encodeName(pipeElsewhere).constData(), &target), 0);
    EXPECT_TRUE(S_ISFIFO(target.st_mode));
}

TEST_F(DefaultsFile, TemporaryFilesOfAnInterruptedWriteAreRemovedAtStart)
{
    const QString folder = QFileInfo(m_path).absolutePath();
    QDir().mkpath(folder);
    // The two names with a six-character suffix are removed at start, while a ".backup" copy,
    // another file's similar name and the settings file itself are kept.
    const QStringList leftover{QStringLiteral("Ampervale.conf.Ab12Cd"), QStringLiteral("Ampervale.conf.x7QzP0")};
    const QStringList kept{QStringLiteral("Ampervale.conf.backup"), QStringLiteral("Other.conf.Ab12Cd"),
                           QStringLiteral("Ampervale.conf")};
    for (const QString &name : leftover + kept)
        writeFile(folder + QLatin1Char('/') + name, "[General]\nA=1\n");
    auto d = createLiveDefaults(m_path);
    for (const QString &name : leftover)
        EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + name)) << qPrintable(name);
    for (const QString &name : kept)
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + name)) << qPrintable(name);
    // The settings file that was kept still loads.
    EXPECT_EQ(d->integerValue(QStringLiteral("A")), 1);
}

// Many changes at once (the window list and frames at quit) reach the file in one write.
TEST_F(DefaultsFile, DeferredChangesAreWrittenOnceWhenTheLastDeferralEnds)
{
    auto d = createLiveDefaults(m_path);
    d->setValue(QStringLiteral("Before"), 1);
    {
        // Deferrals nest: the inner one ending writes nothing, and only the outer one's end writes
        // all changes at once.
        Defaults::DeferredWrites outer(*d);
        {
            Defaults::DeferredWrites inner(*d);
            for (int i = 0; i < 15; ++i)
                d->setValue(QStringLiteral("Frame%1").arg(i), i);
            d->remove(QStringLiteral("Before"));
        }
        EXPECT_EQ(d->integerValue(QStringLiteral("Frame14")), 14);   // read back from memory
        EXPECT_FALSE(readFile(m_path).contains("Frame"));
        // The removal of Before is deferred too, so the file still holds it.
        EXPECT_TRUE(readFile(m_path).contains("Before=1"));
    }
    const QByteArray written = readFile(m_path);
    EXPECT_TRUE(written.contains("Frame0=0") && written.contains("Frame14=14"));
    EXPECT_FALSE(written.contains("Before"));
}

TEST(DefaultsShared, UsesTheSettingsFileUnderXdgConfigHome)
{
    QTemporaryDir dir;
    // Sets XDG_CONFIG_HOME for this test only; setShared(nullptr) makes shared() build a live
    // store under that folder.
    ScopedEnv config("XDG_CONFIG_HOME", dir.path().toUtf8());
    Defaults::setShared(nullptr);
    Defaults::shared().setValue(QStringLiteral("SharedKey"), 7);
    EXPECT_TRUE(readFile(dir.filePath(QStringLiteral("Ampervale/Ampervale.conf"))).contains("SharedKey=7"));
    // A fake put in its place does not read the file, so the key is absent.
    Defaults::setShared(std::make_unique<FakeDefaults>());
    EXPECT_FALSE(Defaults::shared().contains(QStringLiteral("SharedKey")));
    // Restores the live store so later tests are not left with the fake.
    Defaults::setShared(nullptr);
}

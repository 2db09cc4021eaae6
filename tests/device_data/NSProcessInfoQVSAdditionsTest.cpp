/*
 * Tests the operating-system helpers: version code, marketing name, version string, build-code
 * parsing and comparison, and process lookup by name or ID. Each test swaps the system facts in
 * the scoped environment, either for the live system's facts or for a dump built from given
 * values. The fixture starts on the live facts. The version code is cached across calls: useSystem
 * and TearDown reset that cache, while a direct replace of the facts keeps it.
 */
#include "common/ScopedTestEnvironment.h"
#include "device_data/NSProcessInfoQVSAdditions.h"

#include "platform/dump/DumpSystemFacts.h"
#include "platform/linux/machine/LiveSystemFacts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <limits>

using namespace platform;

namespace {

class OperatingSystemAdditions : public ::testing::Test
{
protected:
    ScopedTestEnvironment testEnvironment;

    // The live system's facts, as outside tests.
    void SetUp() override { useLiveSystem(); }
    // Resets the cached version code, so the next test computes it from its own facts.
    void TearDown() override { NSProcessInfoQVSAdditions::resetCachedVersionCodeForTesting(); }

    void useLiveSystem() { testEnvironment.replace(createLiveSystemFacts()); }

    // A dump whose "OperatingSystem" entry holds the given values (empty ones left out).
    void useSystem(const QString &version, const QString &platformName = QString(),
                          const QString &build = QString(), const QString &name = QString())
    {
        PlistValue::Dict os;
        // An empty argument leaves its key out. This lets a test model facts with no platform,
        // build or name, as on the live system.
        if (!version.isEmpty())
            os.insert(QStringLiteral("Version"), version);
        if (!platformName.isEmpty())
            os.insert(QStringLiteral("Platform"), platformName);
        if (!build.isEmpty())
            os.insert(QStringLiteral("Build"), build);
        if (!name.isEmpty())
            os.insert(QStringLiteral("Name"), name);
        testEnvironment.replace(createDumpSystemFacts({{QStringLiteral("OperatingSystem"), PlistValue(os)}}));
        // Resets the cache so the new facts are not answered from the code computed for the
        // previous ones.
        NSProcessInfoQVSAdditions::resetCachedVersionCodeForTesting();
    }

    // The dump holds only a process list and no operating-system entry.
    void useProcesses(const PlistValue::Array &processes)
    {
        testEnvironment.replace(createDumpSystemFacts({{QStringLiteral("Processes"), PlistValue(processes)}}));
    }

    // euid defaults to 501, so entries differ only in PID and command unless a test passes another
    // user.
    static PlistValue process(qint64 pid, const QString &command, qint64 euid = 501)
    {
        return PlistValue(PlistValue::Dict{{QStringLiteral("pid"), PlistValue(pid)},
                                           {QStringLiteral("command"), PlistValue(command)},
                                           {QStringLiteral("euid"), PlistValue(euid)}});
    }
};

} // namespace

TEST_F(OperatingSystemAdditions, VersionCodesAndTheOtherPlatformsMarketingNames)
{
    // The expected codes put the major version's decimal digits in the top byte, then the minor
    // and patch versions one hex digit each. For example, 10.11.6 gives 0x10, 0xB and 0x6, so
    // 0x10B6. A missing patch counts as 0, so 14.5 gives 0x1450. For 10.16, 0x1000 plus 16 × 0x10
    // gives 0x1100, the same code as 11.0.
    const struct { const char *version; qint64 code; const char *name; } cases[] = {
        {"10.7.5", 0x1075, "Mac OS X"},
        {"10.11.6", 0x10B6, "OS X"},
        {"10.12.0", 0x10C0, "macOS"},
        {"10.15.7", 0x10F7, "macOS"},
        {"11.2.3", 0x1123, "macOS"},
        {"13.6.1", 0x1361, "macOS"},
        {"14.5", 0x1450, "macOS"},
        {"10.16", 0x1100, "macOS"},   // a minor version of 16 runs into the next digit
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        // The platform is given as macOS, so the marketing name comes from the version table.
        useSystem(QString::fromLatin1(c.version), QStringLiteral("macOS"));
        EXPECT_EQ(NSProcessInfoQVSAdditions::operatingSystemVersionCode(), c.code);
        EXPECT_EQ(NSProcessInfoQVSAdditions::operatingSystemMarketingName(), QString::fromLatin1(c.name));
    }
}

TEST_F(OperatingSystemAdditions, ThisSystemIsNamedByItsDistributionNeverByTheOtherPlatformsTable)
{
    // With no platform, the name is the distribution's, while the version code is computed as for
    // any version.
    useSystem(QStringLiteral("14.0"), QString(), QString(), QStringLiteral("Debian GNU/Linux"));
    EXPECT_EQ(NSProcessInfoQVSAdditions::operatingSystemVersionCode(), 0x1400);
    EXPECT_EQ(NSProcessInfoQVSAdditions::operatingSystemMarketingName(), QStringLiteral("Debian GNU/Linux"));

    // With neither a platform nor a name, the name falls back to Linux.
    useSystem(QStringLiteral("10.7.5"));   // an old version with no name: still not "Mac OS X"
    EXPECT_EQ(NSProcessInfoQVSAdditions::operatingSystemMarketingName(), QStringLiteral("Linux"));

    // The live system reports version 14.0 and never a name of the other platform.
    useLiveSystem();
    // useLiveSystem alone keeps the code cached from the dump above; this reset makes the live
    // facts count.
    NSProcessInfoQVSAdditions::resetCachedVersionCodeForTesting();
    EXPECT_EQ(NSProcessInfoQVSAdditions::operatingSystemVersionCode(), 0x1400);
    const QString live = NSProcessInfoQVSAdditions::operatingSystemMarketingName();
    EXPECT_FALSE(live.isEmpty());
    EXPECT_FALSE(live.contains(QStringLiteral("OS X")) || live == QStringLiteral("macOS")) << live.toStdString();
}

TEST_F(OperatingSystemAdditions, VersionCodeIsComputedOncePerProcess)
{
    useSystem(QStringLiteral("10.15.7"), QStringLiteral("macOS"));
    EXPECT_EQ(NSProcessInfoQVSAdditions::operatingSystemVersionCode(), 0x10F7);
    // Replacing the facts directly skips the reset that useSystem does, so the cached 0x10F7
    // stays.
    testEnvironment.replace(createDumpSystemFacts(
        {{QStringLiteral("OperatingSystem"), PlistValue(PlistValue::Dict{{QStringLiteral("Version"), PlistValue("11.0")}})}}));
    EXPECT_EQ(NSProcessInfoQVSAdditions::operatingSystemVersionCode(), 0x10F7);
}

TEST_F(OperatingSystemAdditions, VersionStringShowsDistributionAndKernel)
{
    testEnvironment.replace(createDumpSystemFacts({{QStringLiteral("OperatingSystem"),
        PlistValue(PlistValue::Dict{{QStringLiteral("Name"), PlistValue("Debian GNU/Linux")},
                                    {QStringLiteral("PrettyVersion"), PlistValue("12 (bookworm)")},
                                    {QStringLiteral("Kernel"), PlistValue("6.1.0-18-amd64")}})}}));
    // A pretty version and a kernel give "<pretty version>, Linux <kernel>", while the platform
    // and build below give "Version <version> (Build <build>)".
    EXPECT_EQ(NSProcessInfoQVSAdditions::operatingSystemVersionString(), QStringLiteral("12 (bookworm), Linux 6.1.0-18-amd64"));
    useSystem(QStringLiteral("14.5"), QStringLiteral("macOS"), QStringLiteral("23F79"));
    EXPECT_EQ(NSProcessInfoQVSAdditions::operatingSystemVersionString(), QStringLiteral("Version 14.5 (Build 23F79)"));
}

TEST_F(OperatingSystemAdditions, BuildCodesParse)
{
    // A build code is a Darwin number, one branch letter, a sequence number and an optional
    // variant. For example, 21A5522h gives 21, A, 5522 and "h".
    const struct { const char *code; qint64 darwin; char branch; qint64 sequence; const char *variant; } good[] = {
        {"20G95", 20, 'G', 95, ""},
        {"21A5522h", 21, 'A', 5522, "h"},
        {"9L31a", 9, 'L', 31, "a"},
    };
    for (const auto &c : good) {
        SCOPED_TRACE(c.code);
        // The sentinel values show that each out-parameter is written on success; variant becomes
        // empty when the code has none.
        qint64 darwin = -7, sequence = -7;
        char branch = '?';
        QString variant = QStringLiteral("unset");
        ASSERT_TRUE(NSProcessInfoQVSAdditions::getFromBuildCode(QString::fromLatin1(c.code), &darwin, &branch,
                                                                &sequence, &variant));
        EXPECT_EQ(darwin, c.darwin);
        EXPECT_EQ(branch, c.branch);
        EXPECT_EQ(sequence, c.sequence);
        EXPECT_EQ(variant, QString::fromLatin1(c.variant));
        // Every out-parameter may be left out.
        EXPECT_TRUE(NSProcessInfoQVSAdditions::getFromBuildCode(QString::fromLatin1(c.code), nullptr, nullptr,
                                                                nullptr, nullptr));
    }
}

TEST_F(OperatingSystemAdditions, MalformedBuildCodesFailAndWriteNothing)
{
    // Each case must fail and touch no out-parameter, so every sentinel set below must survive.
    const char *bad[] = {
        "19H",                          // no sequence
        "G95",                          // no leading number
        "2AB5",                         // two letters before the sequence
        "20",                           // too short
        "",
        " 20G95",                       // nothing is skipped
        "99999999999999999999G95",      // the Darwin version overflows
        "20G99999999999999999999",      // the sequence overflows
    };
    for (const char *code : bad) {
        SCOPED_TRACE(code);
        qint64 darwin = -7, sequence = -7;
        char branch = '?';
        QString variant = QStringLiteral("unset");
        EXPECT_FALSE(NSProcessInfoQVSAdditions::getFromBuildCode(QString::fromLatin1(code), &darwin, &branch,
                                                                 &sequence, &variant));
        EXPECT_EQ(darwin, -7);
        EXPECT_EQ(branch, '?');
        EXPECT_EQ(sequence, -7);
        EXPECT_EQ(variant, QStringLiteral("unset"));
    }
    // The largest sequence still fits.
    qint64 sequence = 0;
    // The sequence may reach qint64's maximum, so a sequence is rejected for overflow only beyond
    // it.
    EXPECT_TRUE(NSProcessInfoQVSAdditions::getFromBuildCode(QStringLiteral("20G9223372036854775807"), nullptr,
                                                            nullptr, &sequence, nullptr));
    EXPECT_EQ(sequence, std::numeric_limits<qint64>::max());
}

TEST_F(OperatingSystemAdditions, BuildComparisonAgainstTheRunningBuild)
{
    useSystem(QStringLiteral("11.6"), QStringLiteral("macOS"), QStringLiteral("20G95"));
    // Compared with the running 20G95, these count as at least that build: a lower Darwin number,
    // an earlier branch letter, or the same branch with a lower or equal sequence. 20G95z passes
    // despite its variant. Codes that don't parse give false.
    const struct { const char *code; bool atLeast; } cases[] = {
        {"20G80", true}, {"20G95", true}, {"20F71", true}, {"19H2", true}, {"20G95z", true},
        {"20G96", false}, {"21A5", false}, {"20H1", false},
        {"G95", false}, {"20", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(NSProcessInfoQVSAdditions::isBuildAtLeastVersion(QString::fromLatin1(c.code)), c.atLeast);
    }

    // A running build that doesn't parse, or no build at all, makes the comparison false even for
    // an older code.
    useSystem(QStringLiteral("11.6"), QStringLiteral("macOS"), QStringLiteral("garbage"));
    EXPECT_FALSE(NSProcessInfoQVSAdditions::isBuildAtLeastVersion(QStringLiteral("19H2")));
    useSystem(QStringLiteral("14.0"));   // no build code, as on the live system
    EXPECT_FALSE(NSProcessInfoQVSAdditions::isBuildAtLeastVersion(QStringLiteral("19H2")));
}

// The live process list reads /proc/<pid>/comm, which holds at most 15 characters; the 16-byte
// comparison of the command names is therefore shown with the dump's process list.
TEST_F(OperatingSystemAdditions, ProcessLookupComparesTheFirstSixteenBytesOfTheCommandName)
{
    // PID 1 runs as root and PID 0 is left out of results. The two Finder entries differ in
    // effective user, which lookup by name ignores.
    useProcesses({process(1, QStringLiteral("init"), 0), process(0, QStringLiteral("Finder")),
                  process(77, QStringLiteral("abcdefghijklmnop")), process(78, QStringLiteral("Finder")),
                  process(79, QStringLiteral("Finder"), 502)});

    using Ids = std::optional<QList<qint32>>;
    EXPECT_EQ(NSProcessInfoQVSAdditions::identifiersForRunningProcessesNamed(QStringLiteral("abcdefghijklmnop")),
              Ids(QList<qint32>{77}));
    // Only the first 16 bytes are compared, so a longer name that begins with them finds 77. The
    // 15-character name is different and finds nothing: an empty list, not nullopt.
    EXPECT_EQ(NSProcessInfoQVSAdditions::identifiersForRunningProcessesNamed(QStringLiteral("abcdefghijklmnopqrstuv")),
              Ids(QList<qint32>{77}));
    EXPECT_EQ(NSProcessInfoQVSAdditions::identifiersForRunningProcessesNamed(QStringLiteral("abcdefghijklmno")),
              Ids(QList<qint32>{}));
    // The process with ID 0 is never reported.
    EXPECT_EQ(NSProcessInfoQVSAdditions::identifiersForRunningProcessesNamed(QStringLiteral("Finder")),
              Ids(QList<qint32>({78, 79})));
    // An empty name gives nullopt, and isProcessRunningWithName reports it as false below.
    EXPECT_EQ(NSProcessInfoQVSAdditions::identifiersForRunningProcessesNamed(QString()), Ids());

    EXPECT_TRUE(NSProcessInfoQVSAdditions::isProcessRunningWithName(QStringLiteral("Finder")));
    EXPECT_FALSE(NSProcessInfoQVSAdditions::isProcessRunningWithName(QStringLiteral("Dock")));
    EXPECT_FALSE(NSProcessInfoQVSAdditions::isProcessRunningWithName(QString()));
}

TEST_F(OperatingSystemAdditions, ProcessNameAndEffectiveUserByProcessID)
{
    // Two entries share PID 78. The first one wins: its name is returned and its user, 501, is
    // written to uid.
    useProcesses({process(78, QStringLiteral("Finder"), 501), process(78, QStringLiteral("Second")),
                  process(90, QStringLiteral("daemon"), -1)});
    quint32 uid = 12345;
    EXPECT_EQ(NSProcessInfoQVSAdditions::processNameForProcessID(78, &uid), std::optional<QString>(QStringLiteral("Finder")));
    EXPECT_EQ(uid, 501u);
    EXPECT_EQ(NSProcessInfoQVSAdditions::processNameForProcessID(78), std::optional<QString>(QStringLiteral("Finder")));
    uid = 12345;
    // An unknown PID gives nullopt and leaves uid as it was.
    EXPECT_EQ(NSProcessInfoQVSAdditions::processNameForProcessID(4242, &uid), std::nullopt);
    EXPECT_EQ(uid, 12345u);
}

TEST_F(OperatingSystemAdditions, UnreadableProcessListGivesNothing)
{
    // A dump with no Processes entry cannot give a list, so the answers are nullopt rather than an
    // empty list.
    testEnvironment.replace(createDumpSystemFacts({}));
    EXPECT_EQ(NSProcessInfoQVSAdditions::identifiersForRunningProcessesNamed(QStringLiteral("init")), std::nullopt);
    EXPECT_FALSE(NSProcessInfoQVSAdditions::isProcessRunningWithName(QStringLiteral("init")));
    EXPECT_EQ(NSProcessInfoQVSAdditions::processNameForProcessID(1), std::nullopt);
}

TEST_F(OperatingSystemAdditions, LiveProcessListFindsThisProcess)
{
    useLiveSystem();
    const qint64 self = QCoreApplication::applicationPid();
    // The name is read from /proc, so it holds at most 15 bytes. Looking it up by that name must
    // find this process again.
    const auto name = NSProcessInfoQVSAdditions::processNameForProcessID(qint32(self));
    ASSERT_TRUE(name.has_value());
    EXPECT_LE(name->toUtf8().size(), 15);
    const auto ids = NSProcessInfoQVSAdditions::identifiersForRunningProcessesNamed(*name);
    ASSERT_TRUE(ids.has_value());
    EXPECT_TRUE(ids->contains(qint32(self)));
}

/*
 * Tests system facts answered from two sources: a fake proc, sys and etc tree read by the live
 * source, and a parsed property-list dictionary read by the dump source. Facts are queried by
 * dotted name or numeric path and come back as raw bytes. Strings are NUL-terminated and integers
 * are little-endian in 4 or 8 bytes, which le32, le64 and text build for comparison. A name with
 * no value in the source does not resolve at all. The tests also cover OS identity, host UUID,
 * computer name, the process list, and the replaceable shared instance.
 */
#include "platform/dump/DumpSystemFacts.h"
#include "platform/linux/machine/LiveSystemFacts.h"
#include "platform/core/Log.h"
#include "platform/core/SysctlNameTable.h"
#include "platform/SystemFacts.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

using namespace platform;

namespace {

// For example, le32(4) gives the bytes 04 00 00 00.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le64(quint64 v)
{
    QByteArray b(8, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Adds the terminating NUL that string values are expected to carry.
QByteArray text(const char *s)
{
    return QByteArray(s) + '\0';
}

// AMPERVALE_FIXTURES is a build-time path to the checked-in fixture trees.
QString fixture(const char *tree)
{
    return QStringLiteral(AMPERVALE_FIXTURES "/facts/") + QLatin1String(tree);
}

// The machine string is what the expectations show coming back as hw.machine.
LiveSystemFactsSources sourcesFor(const QString &root, const QString &machine)
{
    LiveSystemFactsSources s;
    s.proc = root + QStringLiteral("/proc");
    s.sys = root + QStringLiteral("/sys");
    s.etc = root + QStringLiteral("/etc");
    s.machine = machine;
    return s;
}

// Returns nullopt both when the name does not resolve and when the path has no value.
std::optional<QByteArray> byName(SystemFacts &facts, const char *name)
{
    const auto mib = facts.mibForName(QString::fromLatin1(name));
    if (!mib)
        return std::nullopt;
    return facts.value(*mib);
}

using test_files::writeFile;

} // namespace

// The listed names have fixed paths that map both ways. Names outside that list are assigned
// paths: hw.optional.arm64 already has one under the same first element, and add() gives a new
// name a path, returns the same path when asked again, and never reuses an existing one.
TEST(SysctlNameTable, FixedPathsOfTheHardwareSection)
{
    SysctlNameTable table;
    const struct { const char *name; QList<int> mib; } cases[] = {
        {"hw.model", {6, 2}},        {"hw.pagesize", {6, 7}},      {"hw.cpufrequency", {6, 15}},
        {"hw.l1icachesize", {6, 17}}, {"hw.l1dcachesize", {6, 18}}, {"hw.l2cachesize", {6, 20}},
        {"hw.l3cachesize", {6, 22}}, {"hw.memsize", {6, 24}},      {"kern.osversion", {1, 65}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(table.mibForName(QLatin1String(c.name)), c.mib) << c.name;
        EXPECT_EQ(table.nameForMib(c.mib), QLatin1String(c.name));
    }
    const auto arm = table.mibForName(QStringLiteral("hw.optional.arm64"));
    ASSERT_TRUE(arm);
    EXPECT_EQ(arm->at(0), 6);
    EXPECT_FALSE(table.mibForName(QStringLiteral("hw.nonsense")));
    const QList<int> added = table.add(QStringLiteral("hw.nonsense"));
    EXPECT_EQ(table.add(QStringLiteral("hw.nonsense")), added);
    EXPECT_NE(table.nameForMib(added), std::nullopt);
    EXPECT_NE(added, *arm);
}

// The expectations show the byte encodings. Memory is the fixture's kB total times 1024 in 8
// bytes, the frequency is in Hz in 8 bytes, cache sizes are in bytes, and CPU counts and
// identifiers take 4 bytes.
TEST(LiveSystemFacts, SysctlValuesFromAnX86FixtureTree)
{
    auto facts = createLiveSystemFacts(sourcesFor(fixture("x86"), QStringLiteral("x86_64")));
    const struct { const char *name; QByteArray bytes; } cases[] = {
        {"hw.model", text("ThinkPad X1 Carbon 6th")},
        {"hw.machine", text("x86_64")},
        {"hw.ncpu", le32(4)},
        {"hw.logicalcpu_max", le32(4)},
        {"hw.activecpu", le32(3)},
        {"hw.logicalcpu", le32(3)},
        {"hw.physicalcpu_max", le32(2)},
        {"hw.packages", le32(1)},
        {"hw.cputhreadtype", le32(1)},
        {"hw.memsize", le64(16303412ull * 1024)},
        {"hw.cpufrequency", le64(4200000000ull)},
        {"hw.l1icachesize", le64(32 * 1024)},
        {"hw.l1dcachesize", le64(32 * 1024)},
        {"hw.l2cachesize", le64(256 * 1024)},
        {"hw.l3cachesize", le64(8192 * 1024)},
        {"machdep.cpu.brand_string", text("Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz")},
        {"machdep.cpu.vendor", text("GenuineIntel")},
        {"machdep.cpu.family", le32(6)},
        {"machdep.cpu.model", le32(142)},
        {"machdep.cpu.stepping", le32(10)},
        {"machdep.cpu.signature", le32(0x806EA)},
        {"machdep.cpu.address_bits.physical", le32(39)},
        {"machdep.cpu.address_bits.virtual", le32(48)},
        {"kern.ostype", text("Linux")},
        {"kern.osrelease", text("6.1.0-18-amd64")},
        {"kern.version", text("#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)")},
        {"kern.hostname", text("fixture-host")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(byName(*facts, c.name), c.bytes) << c.name;

    // The fixture does not fix this value, so only its 8-byte width and positive value are
    // checked.
    const auto page = byName(*facts, "hw.pagesize");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size(), 8);
    EXPECT_GT(qFromLittleEndian<qint64>(page->constData()), 0);

    // The fixed numeric paths read the same values as the names.
    EXPECT_EQ(facts->value({6, 2}), text("ThinkPad X1 Carbon 6th"));
    EXPECT_EQ(facts->value({6, 24}), le64(16303412ull * 1024));
    EXPECT_EQ(facts->value({6, 15}), le64(4200000000ull));

    // These names, known or not, have no source in this tree and must not resolve.
    for (const char *missing : {"hw.optional.arm64", "kern.osversion", "kern.osrevision", "vm.vm_page_free_target",
                                "sysctl.proc_translated", "hw.nonsense"})
        EXPECT_FALSE(facts->mibForName(QLatin1String(missing))) << missing;
    // An unknown path and an empty path both give nothing.
    EXPECT_FALSE(facts->value({6, 9999}));
    EXPECT_FALSE(facts->value({}));
}

TEST(LiveSystemFacts, IdentityNamesAndProcessesFromAnX86FixtureTree)
{
    auto facts = createLiveSystemFacts(sourcesFor(fixture("x86"), QStringLiteral("x86_64")));
    const OperatingSystemIdentity os = facts->operatingSystem();
    // The test expects this version whichever tree is read; the arm64 and dump tests expect it
    // too.
    EXPECT_EQ(os.version, QStringLiteral("14.0"));
    EXPECT_EQ(os.name, QStringLiteral("Debian GNU/Linux"));
    EXPECT_EQ(os.prettyVersion, QStringLiteral("12 (bookworm)"));
    EXPECT_EQ(os.kernel, QStringLiteral("6.1.0-18-amd64"));
    EXPECT_EQ(os.build, QString());
    EXPECT_FALSE(os.isOtherPlatform);
    EXPECT_EQ(facts->hostUUID(), QStringLiteral("4C4C4544-0037-3010-8031-B4C04F4D4B32"));
    EXPECT_EQ(facts->computerName(), QStringLiteral("Ana\"s Notebook"));

    const QList<ProcessInfo> processes = facts->processes();
    ASSERT_EQ(processes.size(), 3);
    EXPECT_EQ(processes[0].pid, 1);
    EXPECT_EQ(processes[0].command, QStringLiteral("systemd"));
    EXPECT_EQ(processes[0].effectiveUid, 0);
    EXPECT_EQ(processes[1].pid, 77);
    EXPECT_EQ(processes[1].command, QStringLiteral("Ampervale"));
    EXPECT_EQ(processes[1].effectiveUid, 1000);
    EXPECT_EQ(processes[2].pid, 4242);
    // The command is kept as the truncated name the fixture gives, 15 characters.
    EXPECT_EQ(processes[2].command, QStringLiteral("a-very-long-nam"));
    EXPECT_EQ(processes[2].effectiveUid, 0);   // effective, not real
}

// The arm64 tree has few files, so most names must be missing rather than zero.
TEST(LiveSystemFacts, Arm64TreeWithSparseSources)
{
    auto facts = createLiveSystemFacts(sourcesFor(fixture("arm64"), QStringLiteral("aarch64")));
    EXPECT_EQ(byName(*facts, "hw.optional.arm64"), le32(1));
    EXPECT_EQ(byName(*facts, "hw.machine"), text("aarch64"));
    EXPECT_EQ(byName(*facts, "hw.ncpu"), le32(1));
    // Only a unified L1 cache is present, and it answers both L1 names.
    EXPECT_EQ(byName(*facts, "hw.l1dcachesize"), le64(128 * 1024));   // a unified L1 serves both
    EXPECT_EQ(byName(*facts, "hw.l1icachesize"), le64(128 * 1024));
    for (const char *missing : {"hw.model", "hw.memsize", "hw.activecpu", "hw.physicalcpu_max", "hw.packages",
                                "hw.cputhreadtype", "hw.cpufrequency", "hw.l2cachesize", "machdep.cpu.brand_string",
                                "machdep.cpu.vendor", "machdep.cpu.signature", "kern.ostype", "kern.osrelease"})
        EXPECT_FALSE(facts->mibForName(QLatin1String(missing))) << missing;
    EXPECT_FALSE(facts->value({6, 2}));

    const OperatingSystemIdentity os = facts->operatingSystem();
    EXPECT_EQ(os.name, QStringLiteral("Fedora"));            // from <etc>/../usr/lib/os-release
    EXPECT_EQ(os.prettyVersion, QStringLiteral("40"));       // VERSION_ID when there is no VERSION
    EXPECT_EQ(os.version, QStringLiteral("14.0"));
    EXPECT_EQ(os.kernel, QString());
    EXPECT_EQ(facts->hostUUID(), std::nullopt);
    EXPECT_EQ(facts->computerName(), QStringLiteral("arm-host"));   // empty PRETTY_HOSTNAME
    EXPECT_TRUE(facts->processes().isEmpty());
}

// Every file holds a bad value: a non-numeric or reversed CPU range, a negative frequency,
// overflowing sizes, an empty product name, a non-UUID, and an unterminated quote. The test
// expects none of the derived names to resolve and nothing to crash. Readable fields still come
// through.
TEST(LiveSystemFacts, OddValuesDoNotResolveAndNothingCrashes)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    writeFile(root + QStringLiteral("/sys/devices/system/cpu/present"), "0-x\n");
    writeFile(root + QStringLiteral("/sys/devices/system/cpu/online"), "3-1\n");
    writeFile(root + QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"), "-5\n");
    writeFile(root + QStringLiteral("/sys/devices/system/cpu/cpu0/cache/index0/level"), "1\n");
    writeFile(root + QStringLiteral("/sys/devices/system/cpu/cpu0/cache/index0/type"), "Data\n");
    writeFile(root + QStringLiteral("/sys/devices/system/cpu/cpu0/cache/index0/size"), "99999999999999999999K\n");
    writeFile(root + QStringLiteral("/sys/class/dmi/id/product_name"), "\n");
    writeFile(root + QStringLiteral("/sys/class/dmi/id/product_uuid"), "not-a-uuid\n");
    writeFile(root + QStringLiteral("/proc/meminfo"), "MemTotal: 99999999999999999999 kB\n");
    // The explicit length of 36 keeps the leading NUL bytes, which a C-string constructor would
    // stop at. The cpu family line after the garbage is still expected to read as 900.
    writeFile(root + QStringLiteral("/proc/cpuinfo"), QByteArray("\0\0garbage: \xff\xfe\n:::\ncpu family : 900\n", 36));
    // A process with a command but nothing else is still listed, with effectiveUid -1.
    writeFile(root + QStringLiteral("/proc/12/comm"), QByteArray("bad\xff", 4));
    writeFile(root + QStringLiteral("/etc/os-release"), "NAME=\"unterminated\n=novalue\nVERSION\n");
    auto facts = createLiveSystemFacts(sourcesFor(root, QStringLiteral("x86_64")));
    LogCapture log;
    for (const char *name : {"hw.ncpu", "hw.activecpu", "hw.cpufrequency", "hw.l1dcachesize", "hw.model",
                             "hw.memsize", "machdep.cpu.signature", "machdep.cpu.brand_string"})
        EXPECT_FALSE(facts->mibForName(QLatin1String(name))) << name;
    EXPECT_EQ(byName(*facts, "machdep.cpu.family"), le32(900));
    EXPECT_EQ(facts->hostUUID(), std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("not a UUID")));
    EXPECT_EQ(facts->operatingSystem().name, QStringLiteral("unterminated"));
    ASSERT_EQ(facts->processes().size(), 1);
    EXPECT_EQ(facts->processes().first().effectiveUid, -1);
}

// hw.model is the first of product_name, product_family and board_name that is present and not a
// filler string. When every value is filler or absent, as in the last case, the name does not
// resolve.
TEST(LiveSystemFacts, ModelFromTheFirstDmiNameThatIsNoFiller)
{
    const struct { const char *product, *family, *board, *model; } cases[] = {
        {"Latitude 5420", "Latitude", "0K4NKH", "Latitude 5420"},
        {"To Be Filled By O.E.M.", "Default string", "B550M Pro4", "B550M Pro4"},
        {nullptr, "ThinkPad T480", "20L7002AUS", "ThinkPad T480"},
        {"System Product Name", nullptr, "Default string", nullptr},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString ids = dir.path() + QStringLiteral("/sys/class/dmi/id/");
        const std::pair<const char *, const char *> files[] = {
            {"product_name", c.product}, {"product_family", c.family}, {"board_name", c.board}};
        for (const auto &[file, value] : files) {
            if (value)
                writeFile(ids + QLatin1String(file), QByteArray(value) + "\n");
        }
        auto facts = createLiveSystemFacts(sourcesFor(dir.path(), QStringLiteral("x86_64")));
        if (c.model)
            EXPECT_EQ(byName(*facts, "hw.model"), text(c.model)) << c.board;
        else
            EXPECT_FALSE(facts->mibForName(QStringLiteral("hw.model"))) << c.board;
    }
}

// The kinds map as follows: strings become text, integers become 8-byte values (so -1 gives all
// one bits), and data bytes pass through unchanged. An unlisted name such as custom.thing is
// added, while a floating-point value is rejected and logged.
TEST(DumpSystemFacts, SysctlKindsAndPaths)
{
    PlistValue::Dict sysctl;
    sysctl.insert(QStringLiteral("hw.model"), PlistValue("MacBookPro18,3"));
    sysctl.insert(QStringLiteral("hw.memsize"), PlistValue(qint64(17179869184)));
    sysctl.insert(QStringLiteral("hw.optional.arm64"), PlistValue(QByteArray("\x01\x00\x00\x00", 4)));
    sysctl.insert(QStringLiteral("vm.vm_page_free_target"), PlistValue(qint64(-1)));
    sysctl.insert(QStringLiteral("custom.thing"), PlistValue("x"));
    sysctl.insert(QStringLiteral("hw.bad"), PlistValue(1.5));
    PlistValue::Dict contents;
    contents.insert(QStringLiteral("sysctl"), PlistValue(sysctl));
    LogCapture log;
    auto facts = createDumpSystemFacts(contents);

    EXPECT_EQ(facts->mibForName(QStringLiteral("hw.model")), (QList<int>{6, 2}));
    EXPECT_EQ(facts->value({6, 2}), text("MacBookPro18,3"));
    EXPECT_EQ(facts->value({6, 24}), le64(17179869184ull));
    EXPECT_EQ(byName(*facts, "hw.optional.arm64"), QByteArray("\x01\x00\x00\x00", 4));
    EXPECT_EQ(byName(*facts, "vm.vm_page_free_target"), le64(~0ull));
    EXPECT_EQ(byName(*facts, "custom.thing"), text("x"));
    EXPECT_FALSE(facts->mibForName(QStringLiteral("hw.bad")));
    EXPECT_TRUE(log.contains(QStringLiteral("hw.bad")));
    // A known name with a fixed path still has no value unless the dump supplies it.
    EXPECT_FALSE(facts->mibForName(QStringLiteral("hw.pagesize")));   // known name, not in this dump
    EXPECT_FALSE(facts->value({6, 7}));
}

// Identity comes from the dump's keys. prettyVersion falls back to Version, and the build also
// answers kern.osversion. The UUID is expected with its braces removed and in upper case.
TEST(DumpSystemFacts, IdentityHostAndProcesses)
{
    PlistValue::Dict os{{QStringLiteral("Name"), PlistValue("macOS")},
                        {QStringLiteral("Version"), PlistValue("13.6.1")},
                        {QStringLiteral("Build"), PlistValue("22G313")},
                        {QStringLiteral("Platform"), PlistValue("macOS")}};
    PlistValue::Array processes{
        PlistValue(PlistValue::Dict{{QStringLiteral("pid"), PlistValue(99)}, {QStringLiteral("command"), PlistValue("loginwindow")},
                                    {QStringLiteral("euid"), PlistValue(501)}}),
        PlistValue(PlistValue::Dict{{QStringLiteral("pid"), PlistValue(0)}, {QStringLiteral("command"), PlistValue("kernel_task")}}),
        PlistValue("not a dict"),
        PlistValue(PlistValue::Dict{{QStringLiteral("pid"), PlistValue(5)}, {QStringLiteral("command"), PlistValue("noeuid")}}),
    };
    PlistValue::Dict contents{{QStringLiteral("OperatingSystem"), PlistValue(os)},
                              {QStringLiteral("HostUUID"), PlistValue("{01234567-89ab-cdef-0123-456789abcdef}")},
                              {QStringLiteral("ComputerName"), PlistValue("Office Mac")},
                              {QStringLiteral("Processes"), PlistValue(processes)}};
    LogCapture log;
    auto facts = createDumpSystemFacts(contents);
    const OperatingSystemIdentity id = facts->operatingSystem();
    EXPECT_EQ(id.name, QStringLiteral("macOS"));
    EXPECT_EQ(id.version, QStringLiteral("13.6.1"));
    EXPECT_EQ(id.build, QStringLiteral("22G313"));
    EXPECT_EQ(id.prettyVersion, QStringLiteral("13.6.1"));
    EXPECT_EQ(id.kernel, QString());
    EXPECT_TRUE(id.isOtherPlatform);
    EXPECT_EQ(byName(*facts, "kern.osversion"), text("22G313"));   // the build answers the sysctl too
    EXPECT_EQ(facts->hostUUID(), QStringLiteral("01234567-89AB-CDEF-0123-456789ABCDEF"));
    EXPECT_EQ(facts->computerName(), QStringLiteral("Office Mac"));
    const QList<ProcessInfo> list = facts->processes();
    // Of the four entries, the pid 0 entry and the non-dictionary are left out, each with one log
    // line. An entry without euid is kept with -1.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].pid, 99);
    EXPECT_EQ(list[0].command, QStringLiteral("loginwindow"));
    EXPECT_EQ(list[0].effectiveUid, 501);
    EXPECT_EQ(list[1].effectiveUid, -1);
    EXPECT_EQ(log.count(QStringLiteral("left out")), 2);
}

// Every top-level value has the wrong type. Each one yields its empty answer and one log line.
TEST(DumpSystemFacts, MissingPartsAnswerNotAvailable)
{
    PlistValue::Dict contents{{QStringLiteral("sysctl"), PlistValue("not a dict")},
                              {QStringLiteral("HostUUID"), PlistValue("zzzz")},
                              {QStringLiteral("Processes"), PlistValue(qint64(3))}};
    LogCapture log;
    auto facts = createDumpSystemFacts(contents);
    EXPECT_FALSE(facts->mibForName(QStringLiteral("hw.model")));
    const OperatingSystemIdentity id = facts->operatingSystem();
    EXPECT_EQ(id.version, QStringLiteral("14.0"));
    EXPECT_EQ(id.name, QString());
    EXPECT_EQ(id.build, QString());
    EXPECT_FALSE(id.isOtherPlatform);
    EXPECT_EQ(facts->hostUUID(), std::nullopt);
    EXPECT_EQ(facts->computerName(), QString());
    EXPECT_TRUE(facts->processes().isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("SystemFacts:")), 3);
}

// setShared takes ownership of the instance, and passing nullptr goes back to the default. The
// last call leaves that default in place for later tests.
TEST(SystemFactsShared, CanBeReplacedAndChosenAgain)
{
    auto dump = createDumpSystemFacts({{QStringLiteral("ComputerName"), PlistValue("Dumped")}});
    SystemFacts *raw = dump.get();
    SystemFacts::setShared(std::move(dump));
    EXPECT_EQ(&SystemFacts::shared(), raw);
    EXPECT_EQ(SystemFacts::shared().computerName(), QStringLiteral("Dumped"));
    SystemFacts::setShared(nullptr);
    EXPECT_NE(&SystemFacts::shared(), raw);   // AMPERVALE_REGISTRY is empty in tests: the live system
    EXPECT_EQ(SystemFacts::shared().operatingSystem().version, QStringLiteral("14.0"));
    SystemFacts::setShared(nullptr);
}

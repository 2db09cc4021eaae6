/*
 * Tests reading sysctl values by name or numeric path against a dump installed into the test
 * environment, instead of the live system. Each test installs a "sysctl" dict, resolves names to
 * numeric paths with sysctlMIBForName, then reads them with sysctlIntegerValue or
 * sysctlStringValue. The expected values pin down the conversions: integers are read little-endian
 * and zero-extended, strings stop at the first NUL, and missing paths or bad arguments give 0, an
 * empty string or false. The last test checks the ARM64 check in QVSMachineInfo, which reads only
 * the low byte of hw.optional.arm64.
 */
#include "device_data/QVSMachineInfo.h"
#include "device_data/QVSSysctl.h"
#include "common/ScopedTestEnvironment.h"

#include "platform/dump/DumpSystemFacts.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class SysctlReads : public ::testing::Test
{
protected:
    // Installs a dump whose "sysctl" dict holds the given values.
    void useSysctl(const PlistValue::Dict &sysctl)
    {
        // Each call replaces the whole dump, so a test that calls this in a loop starts every case
        // from the given dict alone.
        testEnvironment.replace(createDumpSystemFacts({{QStringLiteral("sysctl"), PlistValue(sysctl)}}));
    }

    ScopedTestEnvironment testEnvironment;

    // The mib array is sized to the largest path sysctlMIBForName may write; ok records its return
    // value so each case can assert that resolving succeeded before reading.
    struct Path { qint32 mib[kSysctlMaxMIBComponents] = {}; quint32 count = 0; bool ok = false; };
    static Path resolve(const char *name)
    {
        Path p;
        p.ok = sysctlMIBForName(name, p.mib, &p.count);
        return p;
    }
};

} // namespace

TEST_F(SysctlReads, IntegerReadsOfEveryWidth)
{
    // The values mix 64-bit integers, raw byte strings and text, because the integer read must
    // accept each of these shapes.
    useSysctl({
        {QStringLiteral("t.four"), PlistValue(QByteArray("\xff\xff\xff\xff", 4))},
        {QStringLiteral("t.minus"), PlistValue(qint64(-1))},
        {QStringLiteral("t.small"), PlistValue(qint64(42))},
        {QStringLiteral("t.two"), PlistValue(QByteArray("\x34\x12", 2))},
        {QStringLiteral("t.sixteen"), PlistValue(QByteArray(16, '\x01'))},
        {QStringLiteral("t.nine"), PlistValue(QByteArray(9, '\x01'))},
        {QStringLiteral("t.empty"), PlistValue(QByteArray())},
        {QStringLiteral("t.text"), PlistValue("abc")},
    });
    // Byte values are read little-endian: "\x34\x12" gives 0x1234. Text is counted with its NUL,
    // so "abc" is the four bytes 61 62 63 00, giving 0x636261. More than 8 bytes, like 9 or 16,
    // and no bytes at all give 0.
    const struct { const char *name; quint64 expected; } cases[] = {
        {"t.four", 4294967295ull},            // no sign extension
        {"t.minus", 18446744073709551615ull},
        {"t.small", 42},
        {"t.two", 0x1234},
        {"t.sixteen", 0},                     // longer than 8 bytes
        {"t.nine", 0},
        {"t.empty", 0},
        {"t.text", 0x636261},                 // "abc" + NUL, 4 bytes
    };
    for (const auto &c : cases) {
        const Path p = resolve(c.name);
        ASSERT_TRUE(p.ok) << c.name;
        // Every dotted test name here has two parts, so each resolves to a two-component path.
        EXPECT_EQ(p.count, 2u);
        EXPECT_EQ(sysctlIntegerValue(p.mib, p.count), c.expected) << c.name;
    }
}

TEST_F(SysctlReads, StringReadsStopAtTheFirstNulOrTheEndOfTheValue)
{
    useSysctl({
        {QStringLiteral("hw.model"), PlistValue("MacBookPro18,3")},
        {QStringLiteral("t.nul"), PlistValue(QByteArray("abc\0def", 7))},
        {QStringLiteral("t.nonul"), PlistValue(QByteArray("xyz"))},
        {QStringLiteral("t.empty"), PlistValue(QByteArray())},
        {QStringLiteral("t.utf8"), PlistValue("Caf\u00e9")},
        {QStringLiteral("t.invalid"), PlistValue(QByteArray("ab\xff\xfe", 4))},
        {QStringLiteral("t.invalidAfterNul"), PlistValue(QByteArray("ok\0\xff", 4))},
    });
    // An empty value gives an engaged empty string, while bytes that are not valid UTF-8 give
    // nullopt. Bytes after the first NUL are never decoded, so the invalid tail of
    // t.invalidAfterNul does not matter.
    const struct { const char *name; std::optional<QString> expected; } cases[] = {
        {"hw.model", QStringLiteral("MacBookPro18,3")},
        {"t.nul", QStringLiteral("abc")},
        {"t.nonul", QStringLiteral("xyz")},
        {"t.empty", QString()},
        {"t.utf8", QStringLiteral("Caf\u00e9")},
        {"t.invalid", std::nullopt},
        {"t.invalidAfterNul", QStringLiteral("ok")},
    };
    for (const auto &c : cases) {
        const Path p = resolve(c.name);
        ASSERT_TRUE(p.ok) << c.name;
        EXPECT_EQ(sysctlStringValue(p.mib, p.count), c.expected) << c.name;
    }
    // The fixed path {6, 2} must read the same value as the name hw.model resolved above.
    const qint32 model[] = {6, 2};
    EXPECT_EQ(sysctlStringValue(model, 2), QStringLiteral("MacBookPro18,3"));
}

TEST_F(SysctlReads, MissingOrEmptyPathsGiveTheirFailureValues)
{
    useSysctl({{QStringLiteral("hw.model"), PlistValue("M")}});
    qint32 mib[kSysctlMaxMIBComponents] = {7, 7, 7, 7, 7};
    quint32 count = 99;
    // A name absent from the dump fails and leaves both outputs as the caller set them, which the
    // next two checks prove.
    EXPECT_FALSE(sysctlMIBForName("hw.optional.arm64", mib, &count));
    EXPECT_EQ(count, 99u);   // nothing written
    EXPECT_EQ(mib[0], 7);
    // A null name, a null path buffer or a null count pointer each fail instead of being
    // dereferenced.
    EXPECT_FALSE(sysctlMIBForName(nullptr, mib, &count));
    EXPECT_FALSE(sysctlMIBForName("hw.model", nullptr, &count));
    EXPECT_FALSE(sysctlMIBForName("hw.model", mib, nullptr));

    // An unknown path, a zero count and a null path all read as 0 and an empty string.
    const qint32 unknown[] = {6, 4321};
    EXPECT_EQ(sysctlIntegerValue(unknown, 2), 0u);
    EXPECT_EQ(sysctlStringValue(unknown, 2), QString());
    const qint32 model[] = {6, 2};
    EXPECT_EQ(sysctlIntegerValue(model, 0), 0u);
    EXPECT_EQ(sysctlStringValue(model, 0), QString());
    EXPECT_EQ(sysctlIntegerValue(nullptr, 2), 0u);
    EXPECT_EQ(sysctlStringValue(nullptr, 2), QString());
}

TEST_F(SysctlReads, Arm64TestReadsTheLowByte)
{
    // A fresh dict per case means "absent" really lacks the key. Only the lowest byte decides:
    // 0x100 reads as false, while a 12-byte value is longer than an integer read accepts and so
    // gives false.
    const struct { const char *label; std::optional<PlistValue> value; bool expected; } cases[] = {
        {"absent", std::nullopt, false},
        {"one", PlistValue(qint64(1)), true},
        {"zero", PlistValue(qint64(0)), false},
        {"low byte zero", PlistValue(qint64(0x100)), false},
        {"four bytes", PlistValue(QByteArray("\x01\x00\x00\x00", 4)), true},
        {"too long", PlistValue(QByteArray(12, '\x01')), false},
    };
    for (const auto &c : cases) {
        PlistValue::Dict sysctl{{QStringLiteral("hw.model"), PlistValue("M")}};
        if (c.value)
            sysctl.insert(QStringLiteral("hw.optional.arm64"), *c.value);
        useSysctl(sysctl);
        EXPECT_EQ(QVSMachineInfo::isMachineBasedOnARM64(), c.expected) << c.label;
    }
}

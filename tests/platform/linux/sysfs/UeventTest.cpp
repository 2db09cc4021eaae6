/*
 * Checks Uevent::parse, which turns POWER_SUPPLY_KEY=VALUE lines into lower-case keys without the
 * prefix, trimming text and checking numbers against ranges. A value that fails leaves its key
 * absent and adds one error that names the source label and the key, while the other lines are
 * still read. Lines that are not key and value, carry control characters or NULs, or lie past
 * kMaxBytes are reported and skipped. set() applies the same checks to a single value.
 */
#include "platform/linux/sysfs/Uevent.h"

#include <gtest/gtest.h>

using platform::Uevent;

TEST(Uevent, ReadsPowerSupplyKeysLowerCaseWithoutPrefixAndIgnoresOtherSubsystems)
{
    // SUBSYSTEM has no POWER_SUPPLY_ prefix, so it is not stored; the model name's outer spaces
    // are trimmed.
    const Uevent u = Uevent::parse("SUBSYSTEM=power_supply\n"
                                   "POWER_SUPPLY_NAME=BAT0\n"
                                   "POWER_SUPPLY_STATUS=Not charging\n"
                                   "POWER_SUPPLY_VOLTAGE_NOW=11734000\n"
                                   "POWER_SUPPLY_CURRENT_NOW=-1523000\n"
                                   "POWER_SUPPLY_MODEL_NAME=  5B10W13930 \n");
    EXPECT_EQ(u.text("name"), QStringLiteral("BAT0"));
    EXPECT_EQ(u.text("status"), QStringLiteral("Not charging"));
    EXPECT_EQ(u.integer("voltage_now"), 11734000);
    EXPECT_EQ(u.integer("current_now"), -1523000);
    EXPECT_EQ(u.text("model_name"), QStringLiteral("5B10W13930"));
    EXPECT_FALSE(u.contains("subsystem"));
    // integer() on a text value gives nullopt instead of converting.
    EXPECT_FALSE(u.integer("status"));            // a text key has no integer value
    EXPECT_TRUE(u.errors().isEmpty()) << u.errors().join('\n').toStdString();
}

TEST(Uevent, LastLineWithoutNewlineAndCarriageReturnsAreRead)
{
    // The CR before LF is dropped and the last line counts even with no newline after it.
    const Uevent u = Uevent::parse("POWER_SUPPLY_ONLINE=1\r\nPOWER_SUPPLY_TYPE=Mains");
    EXPECT_EQ(u.integer("online"), 1);
    EXPECT_EQ(u.text("type"), QStringLiteral("Mains"));
}

TEST(Uevent, EmptyTextValueIsAbsentWithoutError)
{
    // Empty and all-space values are treated as not given, so they raise no error.
    const Uevent u = Uevent::parse("POWER_SUPPLY_SERIAL_NUMBER=\nPOWER_SUPPLY_MANUFACTURER=   \n");
    EXPECT_FALSE(u.contains("serial_number"));
    EXPECT_FALSE(u.contains("manufacturer"));
    EXPECT_TRUE(u.errors().isEmpty());
}

TEST(Uevent, BadNumericValuesAreUnknownAndEachIsReported)
{
    struct Case { const char *line; const char *key; };
    // Each range is checked at the edge: capacity 255 fails where 100 passes, temp -2732 fails
    // where -1000 passes, and a sign with no digits or one step below the 64-bit minimum fails as
    // well.
    const Case cases[] = {
        {"POWER_SUPPLY_VOLTAGE_NOW=", "voltage_now"},                       // empty
        {"POWER_SUPPLY_CURRENT_NOW=lots", "current_now"},                   // not a number
        {"POWER_SUPPLY_TEMP=0x1f", "temp"},                                 // not decimal
        {"POWER_SUPPLY_CHARGE_NOW=12.5", "charge_now"},                     // not an integer
        {"POWER_SUPPLY_CHARGE_FULL=99999999999999999999999", "charge_full"}, // overflows 64 bits
        {"POWER_SUPPLY_CHARGE_NOW=-5", "charge_now"},                       // negative charge
        {"POWER_SUPPLY_CYCLE_COUNT=4294967295", "cycle_count"},             // unset register
        {"POWER_SUPPLY_VOLTAGE_NOW=4294967295000", "voltage_now"},          // 4 MV
        {"POWER_SUPPLY_CAPACITY=255", "capacity"},
        {"POWER_SUPPLY_TEMP=-2732", "temp"},
        {"POWER_SUPPLY_TIME_TO_EMPTY_NOW=3932100", "time_to_empty_now"},   // 65535 min in s
        {"POWER_SUPPLY_MANUFACTURE_MONTH=13", "manufacture_month"},
        {"POWER_SUPPLY_ONLINE=-1", "online"},
        {"POWER_SUPPLY_PRESENT=2", "present"},
        {"POWER_SUPPLY_ENERGY_NOW=-", "energy_now"},
        {"POWER_SUPPLY_ENERGY_NOW=+", "energy_now"},
        {"POWER_SUPPLY_ENERGY_NOW=-9223372036854775809", "energy_now"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The second argument labels the source, and every error must name it.
        const Uevent u = Uevent::parse(QByteArray(c.line) + "\nPOWER_SUPPLY_STATUS=Full\n", "BAT0/uevent");
        EXPECT_FALSE(u.contains(QString::fromLatin1(c.key)));
        EXPECT_FALSE(u.integer(QString::fromLatin1(c.key)));
        // ASSERT, so a wrong count stops this case before errors().first() is read.
        ASSERT_EQ(u.errors().size(), 1);
        EXPECT_TRUE(u.errors().first().contains("BAT0/uevent"));
        EXPECT_TRUE(u.errors().first().contains(QString::fromLatin1(c.key)));
        EXPECT_EQ(u.text("status"), QStringLiteral("Full"));   // the rest is still read
    }
}

TEST(Uevent, BoundaryValuesOfTheRangesAreAccepted)
{
    // The accepted ends of the ranges; a leading plus is allowed and dropped, so "+42" reads as
    // 42.
    const Uevent u = Uevent::parse("POWER_SUPPLY_CAPACITY=100\nPOWER_SUPPLY_CURRENT_NOW=-100000000\n"
                                   "POWER_SUPPLY_TEMP=-1000\nPOWER_SUPPLY_CHARGE_NOW=0\n"
                                   "POWER_SUPPLY_ENERGY_NOW=+42\n");
    EXPECT_EQ(u.integer("capacity"), 100);
    EXPECT_EQ(u.integer("current_now"), -100000000);
    EXPECT_EQ(u.integer("temp"), -1000);
    EXPECT_EQ(u.integer("charge_now"), 0);
    EXPECT_EQ(u.integer("energy_now"), 42);
    EXPECT_TRUE(u.errors().isEmpty());
}

TEST(Uevent, GarbageLinesAreReportedAndSkipped)
{
    const QByteArray text = QByteArray("POWER_SUPPLY_STATUS=Charging\n"
                                       "this line is no key and value\n"
                                       "=no key\n"
                                       "POWER_SUPPLY_MODEL_NAME=bin\x01" "ary\n"
                                       "\xff\xfe garbage=\x80\n"
                                       "POWER_SUPPLY_=nothing\n"
                                       "POWER_SUPPLY_CAPACITY=50\n")
                           + QByteArray("POWER_SUPPLY_X=\0y\n", 18);
    const Uevent u = Uevent::parse(text);
    EXPECT_EQ(u.text("status"), QStringLiteral("Charging"));
    EXPECT_EQ(u.integer("capacity"), 50);
    EXPECT_FALSE(u.contains("model_name"));
    EXPECT_FALSE(u.contains("x"));
    // Six bad lines: no '=', an empty key, a control character, non-text bytes, an empty name
    // after the prefix, and the NUL.
    EXPECT_EQ(u.errors().size(), 6) << u.errors().join('\n').toStdString();
}

TEST(Uevent, OversizedInputIsCutAndReported)
{
    QByteArray text = "POWER_SUPPLY_CAPACITY=40\n";
    // kMaxBytes bytes after the first line push the total past the limit, so everything after the
    // cut is lost.
    text += QByteArray(Uevent::kMaxBytes, 'A');
    text += "\nPOWER_SUPPLY_STATUS=Full\n";
    const Uevent u = Uevent::parse(text);
    EXPECT_EQ(u.integer("capacity"), 40);
    EXPECT_FALSE(u.contains("status"));
    EXPECT_FALSE(u.errors().isEmpty());
}

TEST(Uevent, SetValidatesLikeTheParser)
{
    Uevent u = Uevent::parse("POWER_SUPPLY_ONLINE=1\n");
    // A failed set removes the earlier valid value instead of keeping it, and reports under the
    // label given.
    u.set("online", "yes", "AC/online");
    EXPECT_FALSE(u.contains("online"));
    ASSERT_EQ(u.errors().size(), 1);
    EXPECT_TRUE(u.errors().first().contains("AC/online"));
    // Without a label the value is still trimmed like a parsed one.
    u.set("type", "Mains\n");
    EXPECT_EQ(u.text("type"), QStringLiteral("Mains"));
}

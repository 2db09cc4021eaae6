/*
 * Tests the reader that runs a power management utility, splits what it prints into XML property
 * lists and keeps one battery dictionary and one UPS dictionary. Each fixture test builds a shell
 * script in a scratch directory. The script records the arguments it was called with, replays
 * chosen standard output and standard error, and exits with a chosen status. useUtility points the
 * reader at that script and swaps in a permission test that accepts any path. The tests then call
 * retrieveUncensoredData and check batteryInfo, upsInfo, the has-queries, the log and the recorded
 * arguments, while separate tests cover splitPropertyLists alone and the shared reader.
 */
#include "device_data/QVSPowerSourceInfo.h"
#include "platform/ChildProcess.h"
#include "platform/core/Log.h"

#include "ScriptDir.h"
#include "common/TestFiles.h"

#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Wraps body in the XML declaration, doctype and plist element, and always ends with "</plist>"
// plus a line feed, which is the exact end marker the splitter looks for.
QByteArray plist(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           + body + "\n</plist>\n";
}

// One power source as the utility prints it: a dictionary of three keys whose transport type
// decides between battery and UPS, with an integer capacity the tests use to tell sources apart.
QByteArray source(const QByteArray &transportType, int capacity)
{
    return plist("<dict>\n\t<key>Transport Type</key>\n\t<string>" + transportType
                 + "</string>\n\t<key>Maximum Capacity Percent</key>\n\t<integer>" + QByteArray::number(capacity)
                 + "</integer>\n\t<key>Is Present</key>\n\t<true/>\n</dict>");
}

// The value of "Maximum Capacity Percent" in a dictionary, -1 when absent.
qint64 capacityOf(const std::optional<QVSPowerSourceInfo::Dict> &dict)
{
    if (!dict)
        return -1;
    // -2 separates a present dictionary that lacks an integer under the key from an absent
    // dictionary (-1), so a wrong kind cannot pass as absence.
    return dict->value(QStringLiteral("Maximum Capacity Percent")).integer().value_or(-2);
}

// Drops the final byte, the line feed after "</plist>", so the list no longer ends in the full end
// marker and the splitter must ignore it.
QByteArray withoutFinalLineFeed(QByteArray list)
{
    list.chop(1);
    return list;
}

class QVSPowerSourceInfoTest : public ::testing::Test
{
protected:
    // Makes the reader run a script that records its arguments, prints output to its standard output
    // and errorText to its standard error, and exits with status.
    void useUtility(const QByteArray &output, int status = 0, const QByteArray &errorText = {})
    {
        const QString out = dir.file("output", output);
        const QString err = dir.file("errors", errorText);
        // The script writes "$0" and then each argument on its own line to the arguments file, so
        // the record starts with the path the reader really executed. It then replays the two
        // files to stdout and stderr and exits with status.
        utility = dir.script("pmset", "printf '%s\\n' \"$0\" \"$@\" > '" + argumentsFile().toUtf8() + "'\ncat '"
                                          + out.toUtf8() + "'\ncat '" + err.toUtf8() + "' >&2\nexit "
                                          + QByteArray::number(status));
        reader.setUtilityPath(utility);
        // Accepts every path and returns it unchanged as the path to run, so scripts in the
        // scratch directory run whatever their modes; tests about permissions reset this to the
        // runner's own test.
        reader.setPermissionTest([](const QString &path) { return std::optional<QString>(path); });
    }
    QString argumentsFile() const { return dir.path("arguments"); }
    QByteArray recordedArguments() const { return test_files::readFile(argumentsFile()); }

    ScriptDir dir;
    QString utility;
    QVSPowerSourceInfo reader;
};

} // namespace

TEST_F(QVSPowerSourceInfoTest, KeepsTheBatteryAndUpsDictionariesOfTheOutput)
{
    // The cases show the choice rules: an Internal transport fills the battery, USB, Ethernet and
    // Serial fill the UPS, other transports and non-text transport types are skipped, and a later
    // list for the same role replaces the earlier one.
    const struct {
        const char *what;
        QByteArray output;
        qint64 battery;   // "Maximum Capacity Percent" of batteryInfo, -1 when absent
        qint64 ups;
    } cases[] = {
        {"one battery", source("Internal", 87), 87, -1},
        {"battery and USB UPS", source("Internal", 87) + source("USB", 60), 87, 60},
        {"two batteries keep the second", source("Internal", 81) + source("Internal", 82), 82, -1},
        {"Ethernet UPS", source("Ethernet", 61), -1, 61},
        {"Serial UPS, the last one wins", source("Serial", 62) + source("USB", 63), -1, 63},
        {"other transport ignored", source("Bluetooth", 70), -1, -1},
        {"unterminated last list is dropped", source("Internal", 87) + withoutFinalLineFeed(source("USB", 60)), 87, -1},
        {"unterminated only list", withoutFinalLineFeed(source("Internal", 87)), -1, -1},
        {"array and malformed lists are skipped",
         plist("<array><string>Internal</string></array>") + plist("<dict><key>Transport Type</key><string>USB")
             + source("Internal", 88),
         88, -1},
        {"transport type that is no string",
         plist("<dict><key>Transport Type</key><integer>1</integer></dict>") + source("USB", 64), -1, 64},
        {"dictionary without transport type", plist("<dict><key>Name</key><string>InternalBattery-0</string></dict>"),
         -1, -1},
        {"end marker before the first list", "</plist>\n" + source("Internal", 89), 89, -1},
        {"text around the lists", "Now drawing from 'AC Power'\n" + source("Internal", 90) + "trailer\n", 90, -1},
        {"no output", "", -1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        useUtility(c.output);
        // Output with no usable list still counts as a successful run; only the dictionaries stay
        // absent.
        EXPECT_TRUE(reader.retrieveUncensoredData());
        EXPECT_EQ(capacityOf(reader.batteryInfo()), c.battery);
        EXPECT_EQ(capacityOf(reader.upsInfo()), c.ups);
        EXPECT_EQ(reader.hasBattery(), c.battery != -1);
        EXPECT_EQ(reader.hasUninterruptiblePowerSupply(), c.ups != -1);
        // The reader always asks for "-g ps -xml"; the first recorded line is the script path
        // itself, from "$0".
        EXPECT_EQ(recordedArguments(), utility.toUtf8() + "\n-g\nps\n-xml\n");
        // After each parsed run commandOutputData is expected to be empty.
        EXPECT_TRUE(reader.commandOutputData().isEmpty());
    }
}

TEST_F(QVSPowerSourceInfoTest, DictionariesKeepThePropertyListKinds)
{
    useUtility(source("Internal", 87));
    ASSERT_TRUE(reader.retrieveUncensoredData());
    const QVSPowerSourceInfo::Dict &battery = *reader.batteryInfo();
    // All three keys survive, so nothing beyond the transport type is filtered out of the kept
    // dictionary.
    EXPECT_EQ(battery.size(), 3);
    // The true element stays a boolean and the transport type a string; values are not flattened
    // to text.
    EXPECT_EQ(battery.value("Is Present"), platform::PlistValue(true));
    EXPECT_EQ(battery.value("Transport Type"), platform::PlistValue("Internal"));
}

TEST_F(QVSPowerSourceInfoTest, FailingUtilityAnswersNoWithBothDictionariesAbsent)
{
    useUtility(source("Internal", 87) + source("USB", 60));
    ASSERT_TRUE(reader.retrieveUncensoredData());
    ASSERT_TRUE(reader.hasBattery());

    platform::LogCapture log;
    // Same output as the successful run but exit status 1: the failed run must clear the
    // dictionaries kept from before rather than leave them standing.
    useUtility(source("Internal", 87) + source("USB", 60), 1);
    EXPECT_FALSE(reader.retrieveUncensoredData());
    EXPECT_FALSE(reader.hasBattery());
    EXPECT_FALSE(reader.hasUninterruptiblePowerSupply());
    EXPECT_TRUE(log.contains("Power management utility returned error code 1."));

    // Sets up the paths, then puts a plain text file that cannot be executed where the script was;
    // the run fails and the log reports code -999.
    useUtility("", 0);
    QFile::remove(utility);
    dir.file("pmset", "not executable");
    EXPECT_FALSE(reader.retrieveUncensoredData());
    EXPECT_TRUE(log.contains("Power management utility returned error code -999."));
}

TEST_F(QVSPowerSourceInfoTest, ErrorOutputIsLoggedAndNeverParsed)
{
    platform::LogCapture log;
    // The error text holds a complete USB list; it must only reach the log, so no UPS dictionary
    // appears.
    useUtility(source("Internal", 87), 0, "pmset: something odd\n" + source("USB", 60));
    EXPECT_TRUE(reader.retrieveUncensoredData());
    EXPECT_EQ(capacityOf(reader.batteryInfo()), 87);
    EXPECT_FALSE(reader.hasUninterruptiblePowerSupply());
    EXPECT_TRUE(log.contains("Error while communicating with power management: pmset: something odd"));
}

TEST_F(QVSPowerSourceInfoTest, MissingUtilityAnswersNoAndIsLoggedOnce)
{
    platform::LogCapture log;
    // A path where no file exists; useUtility is not called, so the runner's own permission test
    // stays in force.
    reader.setUtilityPath(dir.path("pmset-not-installed"));
    // A battery dictionary set beforehand, which the failing run must clear.
    reader.setBatteryInfo(QVSPowerSourceInfo::Dict{{"Transport Type", platform::PlistValue("Internal")}});
    EXPECT_FALSE(reader.retrieveUncensoredData());
    EXPECT_FALSE(reader.retrieveUncensoredData());
    EXPECT_FALSE(reader.hasBattery());
    // Two failed calls but one log line: the missing-utility message is not repeated.
    EXPECT_EQ(log.count("No power management utility at"), 1);
    // A missing file is reported as missing, not as a permission problem.
    EXPECT_FALSE(log.contains("unsafe permissions"));
}

TEST_F(QVSPowerSourceInfoTest, UtilityWithUnsafePermissionsIsNotRun)
{
    platform::LogCapture log;
    useUtility(source("Internal", 87));
    reader.setPermissionTest({});   // the runner's own test
    // Group write permission makes the script fail the runner's permission test.
    QFile::setPermissions(utility, QFile::permissions(utility) | QFile::WriteGroup);
    EXPECT_FALSE(reader.retrieveUncensoredData());
    EXPECT_FALSE(reader.hasBattery());
    EXPECT_TRUE(log.contains("Power management utility has unsafe permissions."));
    // No arguments file means the script never started.
    EXPECT_FALSE(QFileInfo::exists(argumentsFile()));
}

TEST_F(QVSPowerSourceInfoTest, TheCheckedPathIsTheOneRun)
{
    useUtility(source("Internal", 87));
    reader.setPermissionTest({});
    // Reports the same fixed attributes, mode 0755, for every path, so the runner's permission
    // test passes for the link and its target in the scratch directory.
    platform::ChildProcess::setFileAttributesHook([](const QString &path) {
        return std::optional<platform::ChildProcess::FileAttributes>(
            {0, 0, 0755, QFileInfo(path).isDir()});
    });
    const QString link = dir.path("pmset-link");
    ASSERT_TRUE(QFile::link(utility, link));
    reader.setUtilityPath(link);
    const bool ok = reader.retrieveUncensoredData();
    // Cleared right after the call so later tests see real file attributes.
    platform::ChildProcess::setFileAttributesHook({});
    EXPECT_TRUE(ok);
    EXPECT_TRUE(reader.hasBattery());
    // "$0" is the target's path, not the link's: the runner executes the resolved path it checked
    // rather than the link it was handed.
    EXPECT_TRUE(recordedArguments().startsWith(utility.toUtf8() + "\n"));
}

TEST_F(QVSPowerSourceInfoTest, RefreshAskedForDuringARefreshAnswersNo)
{
    useUtility(source("Internal", 87) + source("USB", 60));
    std::optional<bool> nested;
    // A zero-delay timer only fires while an event loop runs, so it fires inside the outer call
    // while that call waits for the script, producing a nested call.
    QTimer::singleShot(0, [&] { nested = reader.retrieveUncensoredData(); });
    EXPECT_TRUE(reader.retrieveUncensoredData());
    ASSERT_TRUE(nested.has_value());   // the timer fired during the refresh
    // The nested call is refused, and the outer refresh still completes and fills both
    // dictionaries.
    EXPECT_FALSE(*nested);
    EXPECT_EQ(capacityOf(reader.batteryInfo()), 87);
    EXPECT_EQ(capacityOf(reader.upsInfo()), 60);
    // The refusal only lasts while a refresh runs; a later call works again.
    EXPECT_TRUE(reader.retrieveUncensoredData());
}

// The start marker is "<?xml" and the end marker is "</plist>" followed by a line feed.
TEST(QVSPowerSourceInfoSplitTest, SplitsFromEachStartMarkerToTheNextEndMarkerAfterIt)
{
    const struct {
        QByteArray data;
        QList<QByteArray> lists;
    } cases[] = {
        {"", {}},
        {"<?xml a</plist>\n", {"<?xml a</plist>\n"}},
        {"x<?xml a</plist>\ny<?xml b</plist>\nz", {"<?xml a</plist>\n", "<?xml b</plist>\n"}},
        {"</plist>\n<?xml a</plist>\n", {"<?xml a</plist>\n"}},
        {"<?xml a</plist>\n<?xml b", {"<?xml a</plist>\n"}},
        {"<?xml b</plist>\n</plist>\n", {"<?xml b</plist>\n"}},
        {"<?xml a</plist>", {}},
        {"<?xml <?xml a</plist>\n", {"<?xml <?xml a</plist>\n"}},
        {"<?xml</plist>\n", {"<?xml</plist>\n"}},
        {"<?xm</plist>\n", {}},
    };
    // Text outside lists and an end marker with no start before it are ignored; a start without a
    // later end is dropped; a second start inside an open list does not restart it; an end without
    // its line feed, or a shortened start marker, matches nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        EXPECT_EQ(QVSPowerSourceInfo::splitPropertyLists(c.data), c.lists);
    }
}

TEST(QVSPowerSourceInfoSharedTest, SharedReaderWithoutTheUtilityAnswersNo)
{
    QVSPowerSourceInfo &shared = QVSPowerSourceInfo::sharedPowerSourceInfo();
    EXPECT_EQ(&shared, &QVSPowerSourceInfo::sharedPowerSourceInfo());
    // The shared reader is one object that uses the system's default utility path.
    EXPECT_EQ(shared.utilityPath(), QStringLiteral("/usr/bin/pmset"));
    // Where the utility is installed the answers would depend on the real machine, so the test
    // stops here.
    if (QFileInfo::exists(QStringLiteral("/usr/bin/pmset")))
        GTEST_SKIP() << "a power management utility is installed here";
    EXPECT_FALSE(shared.retrieveUncensoredData());
    EXPECT_FALSE(shared.hasBattery());
    EXPECT_FALSE(shared.hasUninterruptiblePowerSupply());
}

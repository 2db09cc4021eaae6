/*
 * Tests an opt-in logger. It is switched on by an SCSLEnable dictionary listing Subsystems and
 * Categories, read first from a property list on the Desktop and then from the user defaults;
 * without one it does nothing. Once it is on, beginLoggingForSubsystem hands out numbered tags for
 * subsystem-category sessions, and log writes numbered, stamped lines per session into a report
 * file. endLoggingWithTag or the termination notification writes the closing lines. The tests also
 * cover how the report file's name is picked among existing files, where it goes when sandboxed or
 * without a Desktop, and that lines reach the process log as well.
 */
#include "support/QVSSimpleCustomerSiteLogger.h"

#include "SupportTestFixture.h"
#include "common/TestFiles.h"
#include "platform/Folders.h"

#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"
#include "platform/linux/process/LiveDefaults.h"

#include <QFileInfo>

using namespace platform;

namespace {

// The helpers write straight into the test Desktop folder, where the logger looks for its
// activation file and writes its report.
class Logger : public SupportTest
{
protected:
    // Writes the activation file on the Desktop with the given top-level dictionary.
    void activationFile(const PlistValue::Dict &top)
    {
        writeFile(QStringLiteral("com.quorvel.app.ampervale.plist"),
                  PropertyList::write(PlistValue(top), PropertyList::Format::Xml));
    }

    static PlistValue activation(const PlistValue::Array &subsystems, const PlistValue::Array &categories)
    {
        return PlistValue(PlistValue::Dict{{QStringLiteral("Subsystems"), PlistValue(subsystems)},
                                           {QStringLiteral("Categories"), PlistValue(categories)}});
    }

    void writeFile(const QString &name, const QByteArray &bytes)
    {
        test_files::writeFile(QDir(desktop.path()).filePath(name), bytes);
    }

    QStringList desktopFiles() const
    {
        // Lists regular and system entries by name, so tests can compare against the exact set of
        // files expected on the Desktop.
        return QDir(desktop.path()).entryList(QDir::Files | QDir::System, QDir::Name);
    }
};

} // namespace

TEST_F(Logger, WithoutActivationNothingIsLoggedAnywhere)
{
    // The capture is set up before the logger exists, so anything logged from construction on is
    // seen.
    LogCapture capture;
    QVSSimpleCustomerSiteLogger logger;
    EXPECT_FALSE(logger.isEnabled());
    // −1 is the tag for a session that is not logged.
    EXPECT_EQ(logger.beginLoggingForSubsystem(QStringLiteral("Application"), QStringLiteral("startup")), -1);
    logger.log(0, QStringLiteral("general line"));
    logger.applicationWillTerminate({});
    // No report file appears, even though a line and the termination call went through.
    EXPECT_TRUE(desktopFiles().isEmpty());
    EXPECT_FALSE(capture.contains(QStringLiteral("general line")));
}

TEST_F(Logger, ActivationFromTheDesktopFileOpensSessionsBySubsystemOrCategory)
{
    // Each case opens a session when its subsystem or its category is listed. The third case also
    // holds a non-text entry, which is ignored. Tags count from 1 in the order sessions are
    // opened.
    const struct { PlistValue::Array subsystems, categories; qint64 startup, webTraffic; } cases[] = {
        {{PlistValue("Application")}, {}, 1, -1},
        {{}, {PlistValue("info")}, -1, 1},
        {{PlistValue("Application"), PlistValue(qint64(5))}, {PlistValue("info")}, 1, 2},   // non-texts skipped
    };
    for (const auto &c : cases) {
        // Encodes the expected tags as one number, so a failing case can be told apart.
        SCOPED_TRACE(c.startup * 10 + c.webTraffic);
        activationFile({{QStringLiteral("SCSLEnable"), activation(c.subsystems, c.categories)}});
        QVSSimpleCustomerSiteLogger logger;
        EXPECT_TRUE(logger.isEnabled());
        EXPECT_EQ(logger.beginLoggingForSubsystem(QStringLiteral("Application"), QStringLiteral("startup")), c.startup);
        EXPECT_EQ(logger.beginLoggingForSubsystem(QStringLiteral("WebTraffic"), QStringLiteral("info")), c.webTraffic);
    }
}

TEST_F(Logger, TheDesktopFileComesBeforeTheUserDefaults)
{
    enableThroughDefaults({QStringLiteral("FromDefaults")}, {});
    activationFile({{QStringLiteral("SCSLEnable"), activation({PlistValue("FromFile")}, {})}});
    // With both sources set, only the file's list is used; the two lists are not merged.
    EXPECT_EQ(QVSSimpleCustomerSiteLogger().activeSubsystems(), QSet<QString>{QStringLiteral("FromFile")});

    // A file without the entry, a corrupt file or a file that is no dictionary: the defaults count.
    activationFile({{QStringLiteral("Other"), PlistValue(true)}});
    EXPECT_EQ(QVSSimpleCustomerSiteLogger().activeSubsystems(), QSet<QString>{QStringLiteral("FromDefaults")});
    // A truncated document that does not parse.
    writeFile(QStringLiteral("com.quorvel.app.ampervale.plist"), "<plist><dict><key>SCSLEnable");
    EXPECT_EQ(QVSSimpleCustomerSiteLogger().activeSubsystems(), QSet<QString>{QStringLiteral("FromDefaults")});
    // A binary property list whose top level is an array, not a dictionary.
    writeFile(QStringLiteral("com.quorvel.app.ampervale.plist"),
              PropertyList::write(PlistValue(PlistValue::Array{PlistValue("SCSLEnable")}), PropertyList::Format::Binary));
    EXPECT_EQ(QVSSimpleCustomerSiteLogger().activeSubsystems(), QSet<QString>{QStringLiteral("FromDefaults")});

    // An entry that is no dictionary leaves the logger off; the defaults are not asked.
    activationFile({{QStringLiteral("SCSLEnable"), PlistValue("yes")}});
    // Unlike a missing entry, an entry of the wrong kind turns the logger off instead of falling
    // back to the defaults.
    EXPECT_FALSE(QVSSimpleCustomerSiteLogger().isEnabled());
}

TEST_F(Logger, ActivationFromAHandWrittenSettingsGroup)
{
    QTemporaryDir config;
    const QString path = config.filePath(QStringLiteral("Ampervale.conf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Categories is one comma-separated entry that is read as two names. DisableReportFile
    // switches off the report file while logging stays on.
    f.write("[SCSLEnable]\nSubsystems=Application\nCategories=info, startup\nDisableReportFile=true\n");
    f.close();
    // The defaults now come from this hand-written file.
    testEnvironment.replace(createLiveDefaults(path));

    QVSSimpleCustomerSiteLogger logger;
    EXPECT_TRUE(logger.isEnabled());
    EXPECT_TRUE(logger.isLogFileDisabled());
    EXPECT_EQ(logger.activeSubsystems(), QSet<QString>{QStringLiteral("Application")});
    EXPECT_EQ(logger.activeCategories(), (QSet<QString>{QStringLiteral("info"), QStringLiteral("startup")}));
}

TEST_F(Logger, BothListsAreNeeded)
{
    // Only Subsystems is given, without Categories, so the logger stays off.
    Defaults::shared().setValue(QStringLiteral("SCSLEnable"),
                                QVariantMap{{QStringLiteral("Subsystems"), QStringList{QStringLiteral("Application")}}});
    QVSSimpleCustomerSiteLogger fromDefaults;
    EXPECT_FALSE(fromDefaults.isEnabled());
    EXPECT_EQ(fromDefaults.beginLoggingForSubsystem(QStringLiteral("Application"), QStringLiteral("startup")), -1);

    // Categories given as a single string rather than an array also leaves the logger off.
    activationFile({{QStringLiteral("SCSLEnable"),
                     PlistValue(PlistValue::Dict{{QStringLiteral("Subsystems"), PlistValue(PlistValue::Array{PlistValue("Application")})},
                                                 {QStringLiteral("Categories"), PlistValue("info")}})}});
    EXPECT_FALSE(QVSSimpleCustomerSiteLogger().isEnabled());
}

TEST_F(Logger, SessionsAreNumberedAndEachLineCarriesItsSessionsLineNumber)
{
    enableThroughDefaults({QStringLiteral("Application")}, {QStringLiteral("info")});
    QVSSimpleCustomerSiteLogger logger;
    const qint64 startup = logger.beginLoggingForSubsystem(QStringLiteral("Application"), QStringLiteral("startup"));
    const qint64 web = logger.beginLoggingForSubsystem(QStringLiteral("WebTraffic"), QStringLiteral("info"));
    EXPECT_EQ(startup, 1);
    EXPECT_EQ(web, 2);
    // Asking again for an open session returns its existing tag. An empty category, or a subsystem
    // and category that are both inactive, get −1.
    EXPECT_EQ(logger.beginLoggingForSubsystem(QStringLiteral("Application"), QStringLiteral("startup")), 1);
    EXPECT_EQ(logger.beginLoggingForSubsystem(QStringLiteral("Application"), QString()), -1);
    EXPECT_EQ(logger.beginLoggingForSubsystem(QStringLiteral("Other"), QStringLiteral("other")), -1);

    // Tag 0 writes to the general section, which keeps its own line count. A tag of −1, an unknown
    // tag, an empty text and a closed session write nothing.
    logger.log(startup, QStringLiteral("first"));
    logger.log(0, QStringLiteral("general"));
    logger.log(web, QStringLiteral("request"));
    logger.log(startup, QStringLiteral("second"));
    logger.log(-1, QStringLiteral("dropped: not logged"));
    logger.log(99, QStringLiteral("dropped: unknown tag"));
    logger.log(startup, QString());
    logger.endLoggingWithTag(startup);
    logger.log(startup, QStringLiteral("dropped: closed session"));
    // Ending tag 0, or a tag already ended, does nothing.
    logger.endLoggingWithTag(0);
    logger.endLoggingWithTag(startup);

    EXPECT_EQ(lines(reportPath()), (QStringList{
        stamped(QStringLiteral("00001 [Application-startup]: --- Begin of log Application-startup ---")),
        stamped(QStringLiteral("00001 [WebTraffic-info]: --- Begin of log WebTraffic-info ---")),
        stamped(QStringLiteral("00002 [Application-startup]: first")),
        stamped(QStringLiteral("00001 [General]: general")),
        stamped(QStringLiteral("00002 [WebTraffic-info]: request")),
        stamped(QStringLiteral("00003 [Application-startup]: second")),
        stamped(QStringLiteral("00004 [Application-startup]: --- End of log Application-startup ---")),
    }));
    // Only the open web session is still mapped, and the ended session's line counter has been
    // removed as well.
    EXPECT_EQ(logger.identifiersByLogTags(), (QMap<qint64, QString>{{2, QStringLiteral("WebTraffic-info")}}));
    EXPECT_FALSE(logger.linesByIdentifiers().contains(QStringLiteral("Application-startup")));
    // A reopened session gets a new tag and counts from 1 again.
    EXPECT_EQ(logger.beginLoggingForSubsystem(QStringLiteral("Application"), QStringLiteral("startup")), 3);
    EXPECT_TRUE(lines(reportPath()).last().endsWith(QStringLiteral("00001 [Application-startup]: --- Begin of log Application-startup ---")));
}

TEST_F(Logger, LinesAlsoReachTheLogUnderTheSessionsOwnCategory)
{
    // Only the subsystem is listed, and the third argument turns the report file off.
    enableThroughDefaults({QStringLiteral("Application")}, {}, true);
    LogCapture capture;
    QVSSimpleCustomerSiteLogger logger;
    const qint64 tag = logger.beginLoggingForSubsystem(QStringLiteral("Application"), QStringLiteral("startup"));
    logger.log(tag, QStringLiteral("into the log"));
    // Session lines go to the log at debug level, under a category built from the subsystem and
    // category names.
    EXPECT_TRUE(capture.contains(QStringLiteral("debug: ampervale.Application.startup: into the log")));
    EXPECT_TRUE(capture.contains(QStringLiteral("--- Begin of log Application-startup ---")));
    // The report file is switched off: no file, and no closing line at termination.
    logger.applicationWillTerminate({});
    EXPECT_TRUE(desktopFiles().isEmpty());
}

TEST_F(Logger, TextFromOutsideIsWrittenVerbatim)
{
    // A name and texts full of format specifiers must appear unchanged, both in the report file
    // name and in its lines.
    identity.name = QStringLiteral("Odd %@ %s");
    enableThroughDefaults({}, {QStringLiteral("info")});
    QVSSimpleCustomerSiteLogger logger;
    const qint64 tag = logger.beginLoggingForSubsystem(QStringLiteral("Web%@"), QStringLiteral("info"));
    logger.log(tag, QStringLiteral("100% of %@ %s %n %05llu"));
    EXPECT_EQ(lines(reportPath(QStringLiteral("Odd %@ %s-Report.txt"))).last(),
              stamped(QStringLiteral("00002 [Web%@-info]: 100% of %@ %s %n %05llu")));
}

TEST_F(Logger, ANewReportTakesTheNextFreeNameAndNeverFollowsALink)
{
    QTemporaryDir elsewhere;
    const QString precious = elsewhere.filePath(QStringLiteral("precious.txt"));
    {
        QFile f(precious);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    writeFile(QStringLiteral("Tester-Report.txt"), "old report");
    // The base name exists, ' 1' is a link to an existing file, and ' 2' is a link to a missing
    // one. The logger must pass over all three and create ' 3'.
    ASSERT_TRUE(QFile::link(precious, reportPath(QStringLiteral("Tester-Report 1.txt"))));
    const QString missingTarget = elsewhere.filePath(QStringLiteral("created-through-link.txt"));
    ASSERT_TRUE(QFile::link(missingTarget, reportPath(QStringLiteral("Tester-Report 2.txt"))));

    enableThroughDefaults({QStringLiteral("Application")}, {});
    QVSSimpleCustomerSiteLogger logger;
    logger.log(logger.beginLoggingForSubsystem(QStringLiteral("Application"), QStringLiteral("startup")),
               QStringLiteral("line"));

    // Two lines: the session's begin line and the text 'line'.
    EXPECT_EQ(lines(reportPath(QStringLiteral("Tester-Report 3.txt"))).size(), 2);
    // The new report carries no group or other permission bits, so only its owner can read or
    // write it.
    EXPECT_EQ(QFileInfo(reportPath(QStringLiteral("Tester-Report 3.txt"))).permissions()
                  & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(lines(reportPath()), QStringList{QStringLiteral("old report")});
    EXPECT_EQ(lines(precious), QStringList{QStringLiteral("keep")});
    // The dangling link was not followed to create its target.
    EXPECT_FALSE(QFileInfo::exists(missingTarget));
}

TEST_F(Logger, WithEveryNameTakenThereIsNoReportForThisRunLoggedOnce)
{
    writeFile(QStringLiteral("Tester-Report.txt"), "");
    // Fills every name the logger may try: the base name plus the numbers 1 to kMaximumReportNames
    // − 1.
    for (int i = 1; i < QVSSimpleCustomerSiteLogger::kMaximumReportNames; ++i)
        writeFile(QStringLiteral("Tester-Report %1.txt").arg(i), "");
    enableThroughDefaults({QStringLiteral("Application")}, {});
    LogCapture capture;
    QVSSimpleCustomerSiteLogger logger;
    const qint64 tag = logger.beginLoggingForSubsystem(QStringLiteral("Application"), QStringLiteral("startup"));
    logger.log(tag, QStringLiteral("one"));
    logger.log(tag, QStringLiteral("two"));
    logger.applicationWillTerminate({});
    // Two lines and the termination call still produce the message only once.
    EXPECT_EQ(capture.count(QStringLiteral("no diagnostic report for this run")), 1);
    EXPECT_TRUE(capture.contains(QStringLiteral("ampervale.Application.startup: two")));   // the log still has the lines
    // No file was added beyond the ones the test wrote.
    EXPECT_EQ(desktopFiles().size(), QVSSimpleCustomerSiteLogger::kMaximumReportNames);
}

TEST_F(Logger, ReportFolderIsTheTemporaryFolderInASandboxOrWithoutDesktop)
{
    QTemporaryDir temporary;
    // TMPDIR points the temporary folder at a directory the test controls.
    ScopedEnv tmpdir("TMPDIR", QFile::encodeName(temporary.path()));
    enableThroughDefaults({QStringLiteral("Application")}, {});

    // When sandboxed, the report goes to the temporary folder even though the fixture's Desktop
    // exists.
    identity.sandboxed = true;
    {
        // The file is read only after this logger has gone out of scope.
        QVSSimpleCustomerSiteLogger logger;
        logger.log(0, QStringLiteral("sandboxed"));
    }
    EXPECT_EQ(lines(QDir(temporary.path()).filePath(QStringLiteral("Tester-Report.txt"))),
              QStringList{stamped(QStringLiteral("00001 [General]: sandboxed"))});

    identity.sandboxed = false;
    QTemporaryDir home;   // a home without a Desktop folder
    ScopedEnv homeEnv("HOME", QFile::encodeName(home.path()));
    ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    // Without a Desktop there is no activation file path, but the defaults still enable logging.
    testEnvironment.setDesktopFolder(QString());
    ASSERT_TRUE(platform::Folders::desktop().isEmpty());
    {
        QVSSimpleCustomerSiteLogger logger;
        EXPECT_EQ(logger.pathOfActivationFile(), std::nullopt);
        logger.log(0, QStringLiteral("no desktop"));
    }
    // The first report already took the base name in the same folder, so this one is ' 1'.
    EXPECT_EQ(lines(QDir(temporary.path()).filePath(QStringLiteral("Tester-Report 1.txt"))),
              QStringList{stamped(QStringLiteral("00001 [General]: no desktop"))});
}

TEST_F(Logger, TerminationEndsEverySessionAndClosesTheReport)
{
    enableThroughDefaults({QStringLiteral("Application"), QStringLiteral("WebTraffic")}, {});
    auto logger = std::make_unique<QVSSimpleCustomerSiteLogger>();
    const qint64 web = logger->beginLoggingForSubsystem(QStringLiteral("WebTraffic"), QStringLiteral("info"));
    const qint64 startup = logger->beginLoggingForSubsystem(QStringLiteral("Application"), QStringLiteral("startup"));
    logger->log(0, QStringLiteral("general"));
    logger->log(startup, QStringLiteral("started"));
    logger->log(web, QStringLiteral("fetched"));
    // Observer count before termination. Handling the notification removes the logger's own
    // observer, so the count drops by one.
    const int observers = NotificationCenter::defaultCenter().observerCount();

    // Sessions are closed in the order they were opened, then the general closing line is written
    // and the file is closed.
    NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification);

    const QStringList report = lines(reportPath());
    ASSERT_GE(report.size(), 3);
    // Each session's end line is its third, after the begin line and one text line. The general
    // closing line follows the one general line written earlier.
    EXPECT_EQ(report.mid(report.size() - 3), (QStringList{
        stamped(QStringLiteral("00003 [WebTraffic-info]: --- End of log WebTraffic-info ---")),
        stamped(QStringLiteral("00003 [Application-startup]: --- End of log Application-startup ---")),
        stamped(QStringLiteral("00002 [General]: Application entered termination phase. [2] EOF.")),
    }));
    EXPECT_EQ(logger->logFile(), nullptr);
    EXPECT_TRUE(logger->identifiersByLogTags().isEmpty());
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(), observers - 1);

    // Lines after the closing line start no second report.
    logger->log(0, QStringLiteral("late"));
    EXPECT_EQ(desktopFiles(), QStringList{QStringLiteral("Tester-Report.txt")});
    EXPECT_EQ(lines(reportPath()), report);
}

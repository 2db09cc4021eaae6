/*
 * Tests QVSApplicationDelegate against fake platform services, so no real alert, URL opening, quit
 * or process exit happens. The Delegate fixture installs fake system facts, a fake sandbox, fake
 * alerts and a fake workspace. It routes quit and exit requests into lists that the tests inspect.
 * Each test builds a delegate, which registers itself as the current ApplicationIdentity, and then
 * drives one area: identity and menu setup, version texts, the startup sequence with its report
 * file and OS upper-limit alert, URL and string helpers, downloads, sandbox access, and the
 * distribution-image location alert. Bundle info and string tables are swapped per test through
 * useInfo and useStrings.
 */
#include "support/QVSApplicationDelegate.h"

#include "SupportTestFixture.h"
#include "common/TestFiles.h"

#include "device_data/NSProcessInfoQVSAdditions.h"

#include "platform/Alerts.h"
#include "platform/core/Bundle.h"
#include "platform/dump/DumpSystemFacts.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/Sandbox.h"
#include "platform/SystemFacts.h"
#include "platform/TerminationSignals.h"
#include "platform/Workspace.h"
#include "platform/fake/FakeAlerts.h"
#include "platform/fake/FakeSandbox.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QThread>

using namespace platform;

namespace {

// Expected informative text of the upper-limit alert. It is built from the fake facts' Name,
// PrettyVersion and Kernel entries, not from Version. When the bundle has a short version, the
// tests expect a closing "This is ..." sentence appended after a blank line.
const QString kUpperLimitText = QStringLiteral(
    "You are using Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64. Ampervale has not been tested with this "
    "system version. For safety reasons, the application will not run.\nPlease update to the next release of "
    "Ampervale as soon as it is available.\n\nTo verify if a new version is already available, open the official "
    "web page with the button below.");

// Fixture shared by every test below. SupportTest supplies testEnvironment, the report path and
// the log helpers.
class Delegate : public SupportTest
{
protected:
    void SetUp() override
    {
        SupportTest::SetUp();
        // Version "14.0" is what the startup log later reports as "on 0x1400", the running
        // system's code that the upper limits are compared with.
        testEnvironment.replace(createDumpSystemFacts({{QStringLiteral("OperatingSystem"),
            PlistValue(PlistValue::Dict{{QStringLiteral("Name"), PlistValue("Debian GNU/Linux")},
                                        {QStringLiteral("Version"), PlistValue("14.0")},
                                        {QStringLiteral("PrettyVersion"), PlistValue("12 (bookworm)")},
                                        {QStringLiteral("Kernel"), PlistValue("6.1.0-18-amd64")}})}}));
        // Clears the cached system version code so that it is taken again from the facts installed
        // just above, rather than from whatever an earlier test left behind.
        NSProcessInfoQVSAdditions::resetCachedVersionCodeForTesting();
        // Starts outside a sandbox with a known account home. Tests that need a sandbox or a
        // failing account replace this fake again.
        testEnvironment.replace(std::make_unique<FakeSandbox>(false, QStringLiteral("/home/someone")));
        // Both pointers point into testEnvironment, which owns the objects. Replacing the sandbox
        // or the facts later does not touch them.
        alerts = &testEnvironment.alerts();
        workspace = &testEnvironment.workspace();
        TerminationSignals::resetForTesting();
        // Quit and exit requests are recorded instead of acted on, so the code under test can end
        // the application without ending the test run. The order of calls is kept in quits and
        // exits.
        TerminationSignals::setQuitHandlerForTesting([this](int code) { quits << code; });
        TerminationSignals::setExitHandlerForTesting([this](int status) { exits << status; });
    }

    void TearDown() override
    {
        // The handlers capture this fixture, so they are cleared before it is destroyed; otherwise
        // a later termination call would run a lambda on a dead object.
        TerminationSignals::setQuitHandlerForTesting(nullptr);
        TerminationSignals::setExitHandlerForTesting(nullptr);
        TerminationSignals::resetForTesting();
        NSProcessInfoQVSAdditions::resetCachedVersionCodeForTesting();
        SupportTest::TearDown();
    }

    // Replaces the main bundle's info dictionary for every later read, until the override is
    // cleared with std::nullopt.
    static void useInfo(const PlistValue::Dict &info) { Bundle::main().setInfoDictionaryOverride(info); }

    // A null shortVersion leaves CFBundleShortVersionString out, and a null build leaves
    // CFBundleVersion out. The build is a PlistValue so that a test can pass a non-text value.
    static PlistValue::Dict info(const char *shortVersion, const PlistValue &build)
    {
        PlistValue::Dict d{{QStringLiteral("CFBundleIdentifier"), PlistValue("com.quorvel.app.ampervale")}};
        if (shortVersion)
            d.insert(QStringLiteral("CFBundleShortVersionString"), PlistValue(shortVersion));
        if (!build.isNull())
            d.insert(QStringLiteral("CFBundleVersion"), build);
        return d;
    }

    // A resource root holding only the given Localizable table.
    void useStrings(const PlistValue::Dict &localizable)
    {
        // The table is written as XML under strings/en of the fixture's temporary folder. A second
        // call in the same test overwrites the first table rather than merging with it.
        test_files::writeFile(resources.filePath(QStringLiteral("strings/en/Localizable.plist")),
                              PropertyList::write(PlistValue(localizable), PropertyList::Format::Xml));
        // Pointing the resource root here hides every other string table, so any key not in the
        // given dictionary reads as missing.
        Bundle::main().setResourceRootOverride(resources.path());
    }

    FakeAlerts *alerts = nullptr;
    platform::FakeWorkspace *workspace = nullptr;
    // Codes received by the quit and exit handlers, in call order. Loop tests clear exits between
    // cases.
    QList<int> quits, exits;
    QTemporaryDir resources;
};

} // namespace

TEST_F(Delegate, StartsWithTheGenericIdentityAndRegistersItself)
{
    // No identity has been set, so the generic defaults apply. No log handle, logger or download
    // queue exists before setup or a download.
    QVSApplicationDelegate delegate;
    EXPECT_EQ(delegate.applicationName(), QStringLiteral("QVS Generic Application"));
    EXPECT_EQ(delegate.productCode(), 1u);
    EXPECT_EQ(delegate.versionCode(), 0x100u);
    EXPECT_EQ(delegate.feedbackSubject(), QStringLiteral("Default%20Subject"));
    EXPECT_EQ(delegate.updateRepositoryName(), QString());
    EXPECT_EQ(delegate.maximumOSVersionCode(), 0u);
    EXPECT_EQ(delegate.startLog(), 0);
    EXPECT_EQ(delegate.webTrafficLog(), 0);
    EXPECT_EQ(delegate.simpleCustomerSiteLogger(), nullptr);
    EXPECT_EQ(delegate.downloadQueue(), nullptr);
    EXPECT_EQ(ApplicationIdentity::current(), &delegate);
    // The keychain service name follows the application name.
    EXPECT_EQ(delegate.keyChainServiceName(), QStringLiteral("QVS Generic Application"));
}

// Only the application menu, the first in the bar, is searched, and only its first item whose
// action property is "checkForSoftwareUpdate:" is removed. The second such item and the one under
// "File" stay.
TEST_F(Delegate, SettingTheIdentityRemovesOnlyTheFirstSoftwareUpdateItem)
{
    QMenuBar bar;
    QMenu *appMenu = bar.addMenu(QStringLiteral("Ampervale"));
    QAction *about = appMenu->addAction(QStringLiteral("About"));
    QAction *update1 = appMenu->addAction(QStringLiteral("Check for Updates"));
    update1->setProperty(kMenuItemActionProperty, QStringLiteral("checkForSoftwareUpdate:"));
    QAction *update2 = appMenu->addAction(QStringLiteral("Check again"));
    update2->setProperty(kMenuItemActionProperty, QStringLiteral("checkForSoftwareUpdate:"));
    QMenu *other = bar.addMenu(QStringLiteral("File"));
    QAction *otherUpdate = other->addAction(QStringLiteral("Update"));
    otherUpdate->setProperty(kMenuItemActionProperty, QStringLiteral("checkForSoftwareUpdate:"));

    QVSApplicationDelegate delegate;
    // The main menu is given before the identity is set, because setting the identity is what
    // removes the item.
    delegate.setMainMenu(&bar);
    delegate.setInternationalApplicationName(QStringLiteral("Ampervale"), 7, 0x490, QStringLiteral("Ampervale%20Feedback"),
                                             QStringLiteral("ampervale"));
    // update1 is gone, while about and update2 keep their order.
    EXPECT_EQ(appMenu->actions(), (QList<QAction *>{about, update2}));
    EXPECT_EQ(other->actions(), QList<QAction *>{otherUpdate});
    EXPECT_EQ(delegate.applicationName(), QStringLiteral("Ampervale"));
    EXPECT_EQ(delegate.productCode(), 7u);
    EXPECT_EQ(delegate.versionCode(), 0x490u);
    EXPECT_EQ(delegate.feedbackSubject(), QStringLiteral("Ampervale%20Feedback"));
    EXPECT_EQ(delegate.updateRepositoryName(), QStringLiteral("ampervale"));

    // A menu without such an item, or no menu at all, is left as it is.
    QVSApplicationDelegate second;
    // A second delegate on the same bar now finds update2 as the first match and removes it.
    second.setMainMenu(&bar);
    second.setInternationalApplicationName(QStringLiteral("A"), 1, 1, QString(), QString());
    EXPECT_EQ(appMenu->actions(), QList<QAction *>{about});
    // The same call again finds no matching item, and the menu is unchanged.
    second.setInternationalApplicationName(QStringLiteral("A"), 1, 1, QString(), QString());
    EXPECT_EQ(appMenu->actions(), QList<QAction *>{about});
    QVSApplicationDelegate third;
    // With no main menu set, the call has no menu to search and must still return.
    third.setInternationalApplicationName(QStringLiteral("A"), 1, 1, QString(), QString());
}

TEST_F(Delegate, PresentedVersionTexts)
{
    QVSApplicationDelegate delegate;
    // For example, "4.9" with build "123" gives "Version 4.9 (Build 123)". A non-text or absent
    // build drops the build part. A missing short version gives no text at all.
    const struct { const char *shortVersion; PlistValue build; std::optional<QString> text; } cases[] = {
        {"4.9", PlistValue("123"), QStringLiteral("Version 4.9 (Build 123)")},
        {"4.9", PlistValue(qint64(123)), QStringLiteral("Version 4.9")},   // a build that is no text
        {"4.9", PlistValue(), QStringLiteral("Version 4.9")},
        {nullptr, PlistValue("123"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<nil>")).toStdString());
        useInfo(info(c.shortVersion, c.build));
        EXPECT_EQ(delegate.presentedVersion(), c.text);
    }
    // With the override cleared, the real bundle's info is read. It has short version 1.0.0, and
    // its build string is read back the same way, so the check does not depend on the build
    // number.
    Bundle::main().setInfoDictionaryOverride(std::nullopt);
    EXPECT_EQ(delegate.presentedVersion(), std::optional<QString>(QStringLiteral("Version 1.0.0 (Build %1)")
                                                                      .arg(Bundle::main().infoString(QStringLiteral("CFBundleVersion")))));
}

TEST_F(Delegate, StartUpWritesItsSessionsAndLinesIntoTheReport)
{
    // Enables both subsystems so that their log lines reach the report file.
    enableThroughDefaults({QStringLiteral("Application"), QStringLiteral("WebTraffic")}, {});
    useInfo(info("4.9", PlistValue("123")));
    QVSApplicationDelegate delegate;
    ASSERT_EQ(ApplicationIdentity::current(), &delegate);
    // The version code needs more than 32 bits and must appear in full in the launch line.
    delegate.setInternationalApplicationName(QStringLiteral("Tester"), 7, 0x123456789ull, QStringLiteral("x"), QString());
    // A limit of 0x1500 lies above the running 0x1400, so startup passes without an alert.
    delegate.setMaximumOSVersionCode(0x1500);
    LogCapture capture;

    delegate.setupApplicationSupport();

    EXPECT_TRUE(alerts->shown().isEmpty());
    EXPECT_TRUE(exits.isEmpty());
    // WebTraffic is opened first and gets handle 1, and Application-startup gets handle 2. Each
    // log numbers its lines from 00001.
    EXPECT_EQ(delegate.webTrafficLog(), 1);
    EXPECT_EQ(delegate.startLog(), 2);
    EXPECT_EQ(lines(reportPath()), (QStringList{
        stamped(QStringLiteral("00001 [WebTraffic-info]: --- Begin of log WebTraffic-info ---")),
        stamped(QStringLiteral("00002 [WebTraffic-info]: Open-ended info log for asynchronous web traffic has been activated.")),
        stamped(QStringLiteral("00001 [Application-startup]: --- Begin of log Application-startup ---")),
        // 64-bit values in full: the version code 0x123456789 is not cut to 0x23456789.
        stamped(QStringLiteral("00002 [Application-startup]: Launching 'Tester' with personality 7-0x123456789 OS limiter "
                               "0x1500, identifier com.quorvel.app.ampervale, on 0x1400.")),
        stamped(QStringLiteral("00003 [Application-startup]: First stage of startup passed successfully.")),
        stamped(QStringLiteral("00004 [Application-startup]: OS environment checks completed.")),
        stamped(QStringLiteral("00005 [Application-startup]: Application setup completed.")),
    }));
    EXPECT_FALSE(capture.contains(QStringLiteral("Internal error detected")));

    // The report is closed by the terminate path.
    TerminationSignals::terminate(0);
    EXPECT_EQ(lines(reportPath()).last(),
              stamped(QStringLiteral("00001 [General]: Application entered termination phase. [1] EOF.")));
}

// A limit equal to the running system's code stops startup. After the alert, the process exits
// with status 0 and posts the will-terminate notice.
TEST_F(Delegate, AtTheUpperVersionLimitTheAlertShowsAndTheProcessEndsWithStatusZero)
{
    enableThroughDefaults({QStringLiteral("Application"), QStringLiteral("WebTraffic")}, {});
    useInfo(info("1.0", PlistValue("42")));
    QVSApplicationDelegate delegate;
    delegate.setInternationalApplicationName(QStringLiteral("Ampervale"), 1, 0x100, QStringLiteral("x"), QString());
    delegate.setMaximumOSVersionCode(0x1400);   // the running system's own code
    UrlRecorder urls({QStringLiteral("https")});
    // This answer picks "Open web page", so the web page is opened before the exit.
    alerts->queueAnswer(1000);

    delegate.setupApplicationSupport();

    ASSERT_EQ(alerts->shown().size(), 1);
    const AlertSpec &alert = alerts->shown().first().alert;
    EXPECT_EQ(alert.style, AlertStyle::Critical);
    EXPECT_EQ(alert.messageText, QStringLiteral("Unknown operating system version"));
    // The closing sentence comes from presentedVersion with info "1.0" and build "42".
    EXPECT_EQ(alert.informativeText, kUpperLimitText + QStringLiteral("\n\nThis is Ampervale Version 1.0 (Build 42)."));
    EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Open web page"), QStringLiteral("Cancel")}));
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.quorvel.com/ampervale/"))});
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_TRUE(TerminationSignals::hasPostedWillTerminate());
    // Nothing after the alert ran.
    EXPECT_EQ(delegate.startLog(), 0);
    EXPECT_EQ(delegate.webTrafficLog(), 0);
    EXPECT_FALSE(QFileInfo::exists(reportPath()));
}

TEST_F(Delegate, UpperLimitAlertCasesByLimit)
{
    // Per this table, a limit of 0 or one above 0x1400, including the largest 64-bit value,
    // passes. A limit at or below 0x1400 shows the alert and exits.
    const struct { quint64 limit; bool alert; } cases[] = {
        {0, false}, {0x1401, false}, {0xFFFFFFFFFFFFFFFFull, false}, {0x1400, true}, {0x10F0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.limit);
        // Alerts and exits are cleared for each case, because the fixture is shared across loop
        // iterations.
        alerts->clear();
        exits.clear();
        useInfo(info(nullptr, PlistValue("42")));   // no short version: no introductory line
        QVSApplicationDelegate delegate;
        delegate.setInternationalApplicationName(QStringLiteral("Ampervale"), 1, 0x100, QStringLiteral("x"), QString());
        delegate.setMaximumOSVersionCode(c.limit);
        // The case still expects an exit, so any answer to this alert ends the process.
        alerts->queueAnswer(1001);
        delegate.setupApplicationSupport();
        EXPECT_EQ(alerts->shown().size(), c.alert ? 1 : 0);
        EXPECT_EQ(exits.size(), c.alert ? 1 : 0);
        if (c.alert) {
            EXPECT_EQ(alerts->shown().first().alert.informativeText, kUpperLimitText);
        }
    }
}

TEST_F(Delegate, EnvironmentCheckLogsAMissingWebSiteEntry)
{
    // The default string table has the web site entry, so the first check logs no internal error.
    QVSApplicationDelegate delegate;
    {
        LogCapture capture;
        delegate.checkApplicationEnvironment();
        EXPECT_FALSE(capture.contains(QStringLiteral("Internal error detected")));
    }
    // A table without URL_WEBSITE makes the same check log a critical internal error.
    useStrings({{QStringLiteral("Other"), PlistValue("x")}});
    LogCapture capture;
    delegate.checkApplicationEnvironment();
    EXPECT_TRUE(capture.contains(QStringLiteral(
        "critical: ampervale.app: Internal error detected: localized URL for application web site is not defined in string table.")));
}

TEST_F(Delegate, WindowResumeFailureError)
{
    const QVSError error = QVSApplicationDelegate().errorForWindowResumeFailure();
    EXPECT_EQ(error.domain, QStringLiteral("com.quorvel.library"));
    EXPECT_EQ(error.code, 9200);
    // The single userInfo entry carries the localized description checked below.
    EXPECT_EQ(error.userInfo.size(), 1);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Received Resume restoration information for unknown window."));
}

TEST_F(Delegate, ContactActionsOpenTheirURLsAndAnEmptyURLOpensNothing)
{
    // Only URLs with these schemes are recorded instead of opened.
    UrlRecorder urls({QStringLiteral("mailto"), QStringLiteral("https")});
    QVSApplicationDelegate delegate;
    delegate.setInternationalApplicationName(QStringLiteral("Ampervale"), 1, 1, QStringLiteral("Ampervale%20Feedback"), QString());
    // The mail link takes the feedback subject as given, already percent-encoded, and appends it
    // as the subject query. contactWebSite opens the URL_WEBSITE string.
    delegate.contactAuthor(nullptr);
    delegate.contactWebSite(nullptr);
    EXPECT_EQ(urls.opened, (QList<QUrl>{
        QUrl(QStringLiteral("mailto:support@quorvel.com?subject=Ampervale%20Feedback")),
        QUrl(QStringLiteral("https://www.quorvel.com/ampervale/"))}));

    urls.opened.clear();
    // An empty URL_WEBSITE opens nothing and only logs.
    useStrings({{QStringLiteral("URL_WEBSITE"), PlistValue("")}});
    LogCapture capture;
    delegate.contactWebSite(nullptr);
    EXPECT_TRUE(urls.opened.isEmpty());
    EXPECT_TRUE(capture.contains(QStringLiteral("no valid URL for the web site")));
    // Both are called with a null sender and have no expectations; the test only needs them to
    // return.
    delegate.checkForSoftwareUpdate(nullptr);
    delegate.orderFrontStandardQVSAboutPanel(nullptr);
}

TEST_F(Delegate, SettingsApplicationNameIsFoundOnceAndKept)
{
    QTemporaryDir data;
    // The XDG variables point the desktop-entry lookup at a temporary folder, so only the file
    // written below can be found.
    ScopedEnv home("XDG_DATA_HOME", QFile::encodeName(data.filePath(QStringLiteral("home"))));
    ScopedEnv dirs("XDG_DATA_DIRS", QFile::encodeName(data.path()));
    ScopedEnv desktopName("XDG_CURRENT_DESKTOP", "KDE");
    // LANGUAGE is emptied so that LC_ALL alone picks German, and with it the Name[de] entry.
    ScopedEnv language("LANGUAGE", "");
    ScopedEnv all("LC_ALL", "de_DE.UTF-8");
    QVSApplicationDelegate delegate;
    // A failed lookup is not kept, so a later call looks again.
    EXPECT_EQ(delegate.localizedNameOfPreferencesApp(), std::nullopt);   // not found: nothing kept

    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("applications")));
    QFile entry(data.filePath(QStringLiteral("applications/systemsettings.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nName=System Settings\nName[de]=Systemeinstellungen\n");
    entry.close();
    // The name is found now and kept from this point on.
    EXPECT_EQ(delegate.localizedNameOfPreferencesApp(), std::optional<QString>(QStringLiteral("Systemeinstellungen")));
    ASSERT_TRUE(QFile::remove(entry.fileName()));
    // The file is gone and this is a new delegate, yet the kept name still returns. The kept value
    // therefore outlives the delegate instance that found it.
    EXPECT_EQ(QVSApplicationDelegate().localizedNameOfPreferencesApp(),
              std::optional<QString>(QStringLiteral("Systemeinstellungen")));
}

TEST_F(Delegate, SandboxAndAccountHomeComeFromThePlatform)
{
    QVSApplicationDelegate delegate;
    // Sandbox state and home folder are read from the current sandbox fake on every call.
    // Replacing the fake below changes the answers for the same delegate.
    EXPECT_FALSE(delegate.isRunningInSandbox());
    EXPECT_EQ(delegate.pathOfTrueHomeFolder(), std::optional<QString>(QStringLiteral("/home/someone")));
    EXPECT_FALSE(delegate.computerIcon().isNull());

    // A missing account and a missing home folder both give std::nullopt, each with its own log
    // message.
    testEnvironment.replace(std::make_unique<FakeSandbox>(true, std::nullopt, Sandbox::AccountError::NoAccount));
    EXPECT_TRUE(delegate.isRunningInSandbox());
    {
        LogCapture capture;
        EXPECT_EQ(delegate.pathOfTrueHomeFolder(), std::nullopt);
        EXPECT_TRUE(capture.contains(QStringLiteral("Failed to access UNIX user account!")));
    }
    testEnvironment.replace(std::make_unique<FakeSandbox>(false, std::nullopt, Sandbox::AccountError::NoHomeFolder));
    LogCapture capture;
    EXPECT_EQ(delegate.pathOfTrueHomeFolder(), std::nullopt);
    EXPECT_TRUE(capture.contains(QStringLiteral("Failed to get UNIX home folder path!")));
}

TEST_F(Delegate, GarbledAndPrivacySafeTexts)
{
    // Null gives "<NIL>" and up to three characters give "<SHORT>". Longer text keeps its first
    // two and last three characters around "***", so "battery" gives "ba***ery".
    const struct { std::optional<QString> in; const char *out; } cases[] = {
        {std::nullopt, "<NIL>"}, {QStringLiteral(""), "<SHORT>"}, {QStringLiteral("abc"), "<SHORT>"},
        {QStringLiteral("abcd"), "ab***bcd"}, {QStringLiteral("battery"), "ba***ery"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QVSApplicationDelegate::garbledStringForString(c.in), QString::fromLatin1(c.out));
    // The host and each path segment are garbled one by one, so "manual.pdf" becomes "ma***pdf".
    EXPECT_EQ(QVSApplicationDelegate::privacySafeLogStringForURL(QUrl(QStringLiteral("https://www.quorvel.com/ampervale/manual.pdf"))),
              QStringLiteral("https://ww***com/am***ale/ma***pdf"));
    // A file URL has an empty host, which shows as "<NIL>". "tmp" and "a" are too short and show
    // as "<SHORT>".
    EXPECT_EQ(QVSApplicationDelegate::privacySafeLogStringForURL(QUrl(QStringLiteral("file:///tmp/a/report.plist"))),
              QStringLiteral("file://<NIL>/<SHORT>/<SHORT>/re***ist"));
}

TEST_F(Delegate, ReadabilityOfFileSystemObjects)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("f.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    // Existing local folders and files are readable. A missing path and a non-file URL are not.
    EXPECT_TRUE(QVSApplicationDelegate::_canReadFileSystemObjectAtURL(QUrl::fromLocalFile(dir.path())));
    EXPECT_TRUE(QVSApplicationDelegate::_canReadFileSystemObjectAtURL(QUrl::fromLocalFile(file.fileName())));
    EXPECT_FALSE(QVSApplicationDelegate::_canReadFileSystemObjectAtURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing")))));
    EXPECT_FALSE(QVSApplicationDelegate::_canReadFileSystemObjectAtURL(QUrl(QStringLiteral("https://www.quorvel.com/"))));
}

TEST_F(Delegate, DownloadsDataOrAPropertyList)
{
    enableThroughDefaults({QStringLiteral("WebTraffic")}, {});
    QVSApplicationDelegate delegate;
    delegate.setApplicationName(QStringLiteral("Tester"));
    // The web traffic log is set directly instead of through setup, so the download requests below
    // are written to the report.
    delegate.setWebTrafficLog(QVSSimpleCustomerSiteLogger::sharedLogger().beginLoggingForSubsystem(
        QStringLiteral("WebTraffic"), QStringLiteral("info")));
    QTemporaryDir dir;
    const QString listPath = dir.filePath(QStringLiteral("list.plist"));
    QFile list(listPath);
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(PropertyList::write(PlistValue(PlistValue::Dict{{QStringLiteral("Latest"), PlistValue("4.9")}}),
                                   PropertyList::Format::Xml));
    list.close();
    const QString textPath = dir.filePath(QStringLiteral("text.txt"));
    QFile text(textPath);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a property list");
    text.close();

    // With true, the received bytes are parsed as a property list and its dictionary is returned.
    const auto parsed = delegate.downloadAndWaitForDataFromURL(QUrl::fromLocalFile(listPath), true);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->value(QStringLiteral("Latest")), PlistValue("4.9"));
    // The queue is created by the first download, since a new delegate has none, and it runs on a
    // thread other than the caller's.
    ASSERT_NE(delegate.downloadQueue(), nullptr);
    EXPECT_NE(delegate.downloadQueue(), QThread::currentThread());

    const auto raw = delegate.downloadAndWaitForDataFromURL(QUrl::fromLocalFile(textPath), false);
    ASSERT_TRUE(raw.has_value());
    // With false, the raw bytes come back unparsed.
    EXPECT_EQ(raw->data() ? *raw->data() : QByteArray(), QByteArray("not a property list"));

    LogCapture capture;
    // Bytes that do not parse as a property list give std::nullopt and a log line. A missing file
    // and an empty URL also give std::nullopt.
    EXPECT_EQ(delegate.downloadAndWaitForDataFromURL(QUrl::fromLocalFile(textPath), true), std::nullopt);
    EXPECT_TRUE(capture.contains(QStringLiteral("was not a valid property list as expected")));
    EXPECT_EQ(delegate.downloadAndWaitForDataFromURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing"))), false),
              std::nullopt);
    EXPECT_TRUE(capture.contains(QStringLiteral("Failure while trying to download data for the application:")));
    EXPECT_EQ(delegate.downloadAndWaitForDataFromURL(QUrl(), false), std::nullopt);

    const QStringList report = lines(reportPath());
    // In the report, the request line is the log's second line and the response line its fourth.
    // The request line carries the URL in its privacy-safe form.
    EXPECT_TRUE(report.contains(stamped(QStringLiteral("00002 [WebTraffic-info]: Handling request for ")
                                        + QVSApplicationDelegate::privacySafeLogStringForURL(QUrl::fromLocalFile(listPath))
                                        + QStringLiteral(" (for property list)."))))
        << report.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(report.contains(stamped(QStringLiteral("00004 [WebTraffic-info]: Web response has been received: %1 bytes, error 0.")
                                        .arg(QFileInfo(listPath).size()))));
}

TEST_F(Delegate, ToolboxAnswersOfThisSystem)
{
    QVSApplicationDelegate delegate;
    // No proc_translated entry exists in the default facts, so no translation is reported.
    EXPECT_FALSE(delegate.isRunningInARMRosetta());   // no translation entry here
    EXPECT_EQ(delegate.privacyPolicyOfCurrentUserForFullDiskAccess(), QVSApplicationDelegate::kPrivacyGranted);

    // Counted relative to before, so that operations left over from elsewhere do not matter. Each
    // begin must be matched by an end with the same name.
    const int before = TerminationSignals::nonTerminableOperationCount();
    delegate.beginNonTerminableOperation(QStringLiteral("saving"));
    EXPECT_EQ(TerminationSignals::nonTerminableOperationCount(), before + 1);
    delegate.endNonTerminableOperation(QStringLiteral("saving"));
    EXPECT_EQ(TerminationSignals::nonTerminableOperationCount(), before);

    // Per this table, integer 1 and the 4-byte data value count as translated and integer 0 does
    // not. The 12-byte data value is rejected with a logged error.
    const struct { PlistValue value; bool translated; bool logged; } cases[] = {
        {PlistValue(qint64(1)), true, false},
        {PlistValue(qint64(0)), false, false},
        {PlistValue(QByteArray("\x01\x00\x00\x00", 4)), true, false},
        {PlistValue(QByteArray(12, '\x01')), false, true},
    };
    for (const auto &c : cases) {
        testEnvironment.replace(createDumpSystemFacts({{QStringLiteral("sysctl"),
            PlistValue(PlistValue::Dict{{QStringLiteral("sysctl.proc_translated"), c.value}})}}));
        LogCapture capture;
        EXPECT_EQ(delegate.isRunningInARMRosetta(), c.translated);
        EXPECT_EQ(capture.contains(QStringLiteral("Processor translation check returned error")), c.logged);
    }
}

TEST_F(Delegate, PrivacyProbesOfTheOtherPlatform)
{
    QVSApplicationDelegate delegate;
    QTemporaryDir tmp;
    // The probe treats a TMPDIR ending in T that has a TemporaryItems folder with an entry in it
    // as granted access.
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("folders/xy/T/TemporaryItems/entry")));
    {
        ScopedEnv tmpdir("TMPDIR", QFile::encodeName(tmp.filePath(QStringLiteral("folders/xy/T"))));
        EXPECT_EQ(delegate.privacyPolicyOfCurrentUserForFullDiskAccessCatalina(), QVSApplicationDelegate::kPrivacyGranted);
    }
    {
        // A TMPDIR without that layout leaves the answer unknown and logs the message checked
        // below.
        ScopedEnv tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
        LogCapture capture;
        EXPECT_EQ(delegate.privacyPolicyOfCurrentUserForFullDiskAccessCatalina(), QVSApplicationDelegate::kPrivacyUnknown);
        EXPECT_TRUE(capture.contains(QStringLiteral("Could not determine general temporary folder for user.")));
    }
    // This probe is checked only where that folder is absent, in which case the answer is unknown.
    if (!QFileInfo::exists(QStringLiteral("/var/db/dslocal/nodes"))) {
        EXPECT_EQ(delegate.privacyPolicyOfCurrentUserForFullDiskAccessMojave(), QVSApplicationDelegate::kPrivacyUnknown);
    }
}

TEST_F(Delegate, DistributionImageAndTheLocationAlert)
{
    QVSApplicationDelegate delegate;
    delegate.setApplicationName(QStringLiteral("Ampervale"));
    const QDir appFolder(QCoreApplication::applicationDirPath());
    workspace->imageVolume = true;
    // The volume flag alone is not enough. A ".BG" folder beside the executable is also needed.
    EXPECT_FALSE(delegate.isApplicationRunningFromDistributionImage());   // no ".BG" folder beside it
    ASSERT_TRUE(appFolder.mkdir(QStringLiteral(".BG")));
    {
        LogCapture capture;
        EXPECT_TRUE(delegate.isApplicationRunningFromDistributionImage());
        EXPECT_TRUE(capture.contains(QStringLiteral("which looks like a distribution DMG.")));
        workspace->imageVolume = false;
        EXPECT_FALSE(delegate.isApplicationRunningFromDistributionImage());
    }
    // The folder is made in the real application directory, so it is removed again before later
    // tests look there.
    ASSERT_TRUE(appFolder.rmdir(QStringLiteral(".BG")));

    alerts->queueAnswer(1000);   // Continue
    delegate.runApplicationLocationAlert();
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown().first().alert.messageText,
              QStringLiteral("The application has been launched from its distribution disk."));
    EXPECT_EQ(alerts->shown().first().alert.buttons,
              (QStringList{QStringLiteral("Continue"), QStringLiteral("Quit"), QStringLiteral("Copy automatically")}));
    EXPECT_TRUE(alerts->shown().first().alert.informativeText.contains(QStringLiteral("Debian GNU/Linux")));
    // Continue neither quits nor copies.
    EXPECT_TRUE(quits.isEmpty());

    alerts->queueAnswer(1001);   // Quit
    delegate.runApplicationLocationAlert();
    EXPECT_EQ(quits, QList<int>{0});

    QTemporaryDir applications;
    workspace->folder = applications.filePath(QStringLiteral("Applications"));
    // The copy keeps the executable's own file name inside the workspace's application folder.
    const QString copy = QDir(workspace->folder).filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    workspace->launchError = QStringLiteral("cannot start it");
    // The copy is made executable and launched. When the launch fails, its error becomes the
    // message of a second alert and no quit is requested.
    alerts->queueAnswer(1002);   // Copy automatically, but the copy does not start
    delegate.runApplicationLocationAlert();
    EXPECT_EQ(workspace->launched, QStringList{copy});
    EXPECT_TRUE(QFileInfo(copy).isExecutable());
    EXPECT_EQ(alerts->shown().last().alert.messageText, QStringLiteral("cannot start it"));
    EXPECT_EQ(quits, QList<int>{0});

    // The copy is removed so that the next attempt starts from an empty folder.
    ASSERT_TRUE(QFile::remove(copy));
    workspace->launchError.clear();
    alerts->queueAnswer(1002);
    delegate.runApplicationLocationAlert();
    // A copy that launches is followed by a quit with code 0.
    EXPECT_EQ(quits, (QList<int>{0, 0}));
}

TEST_F(Delegate, EntitledAccessAsksForThatVeryObjectInsideASandbox)
{
    QVSApplicationDelegate delegate;
    QTemporaryDir dir;
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    const QString key = QStringLiteral("ExportFolder");
    // Outside a sandbox, the URL itself comes back and the user is never asked.
    EXPECT_EQ(delegate.safetyURLForEntitledAccessToExistingObjectAtURL(folder, true, key, QStringLiteral("Exports")),
              std::optional<QUrl>(folder));   // outside a sandbox: the URL itself

    {
        LogCapture capture;
        // An empty key, or a URL that is not a file URL, gives std::nullopt with a logged reason.
        EXPECT_EQ(delegate.safetyURLForEntitledAccessToExistingObjectAtURL(folder, true, QString(), QStringLiteral("x")),
                  std::nullopt);
        EXPECT_TRUE(capture.contains(QStringLiteral("arguments must not be empty")));
        EXPECT_EQ(delegate.safetyURLForEntitledAccessToExistingObjectAtURL(QUrl(QStringLiteral("https://x.org/")), true, key,
                                                                           QStringLiteral("x")),
                  std::nullopt);
        EXPECT_TRUE(capture.contains(QStringLiteral("specified URL must refer to file system")));
    }

    testEnvironment.replace(std::make_unique<FakeSandbox>(true, QStringLiteral("/home/someone")));
    // Choices are answered in order. The parent folder is not the requested object, so the user is
    // asked again. The trailing slash of the second choice still matches the folder.
    workspace->choices = {dir.filePath(QStringLiteral("..")), dir.path() + QStringLiteral("/")};
    EXPECT_EQ(delegate.safetyURLForEntitledAccessToExistingObjectAtURL(folder, true, key, QStringLiteral("Exports")),
              std::optional<QUrl>(folder));
    ASSERT_EQ(workspace->asked.size(), 2);   // asked again until that very folder was chosen
    // Each request records title, button, message, path and object kind.
    EXPECT_EQ(workspace->asked.first(), (QStringList{
        QStringLiteral("Request for Entitlement"), QStringLiteral("Confirm"),
        QStringLiteral("To work correctly, this application needs access to the object shown: Exports Press 'Confirm' "
                       "to allow access to this location."),
        dir.path(), QStringLiteral("folder")}));
    // The chosen path is kept in Defaults under the given key, which is what lets the next call
    // skip the question.
    EXPECT_EQ(Defaults::shared().stringValue(key), dir.path());

    // The kept access is used while the object is readable; the user is not asked again.
    EXPECT_EQ(delegate.safetyURLForEntitledAccessToExistingObjectAtURL(folder, true, key, QStringLiteral("Exports")),
              std::optional<QUrl>(folder));
    EXPECT_EQ(workspace->asked.size(), 2);

    // Cancelled: nothing.
    Defaults::shared().remove(key);
    EXPECT_EQ(delegate.safetyURLForEntitledAccessToExistingObjectAtURL(folder, true, key, QStringLiteral("Exports")),
              std::nullopt);
}

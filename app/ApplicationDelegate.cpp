#include "app/ApplicationDelegate.h"

#include "app/bluetooth/BluetoothBatteryWindowController.h"

#include "app/StandardApplicationFeatures.h"
#include "app/TickScheduler.h"
#include "app/common/ApplicationSupportFolder.h"
#include "app/common/Logging.h"
#include "app/history/ApplicationHistory.h"
#include "app/history/HistoryArchive.h"
#include "app/overview/OverviewWindowController.h"
#include "app/preferences/Preferences.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/capacity_log/CapacityLogController.h"
#include "app/diagnostic_report/DiagnosticReport.h"
#include "app/sheets/InformationSheets.h"
#include "app/common/MainMenuKeyEquivalents.h"
#include "app/tray/TrayFeature.h"

#include "device_data/NSProcessInfoQVSAdditions.h"
#include "device_data/QVSBluetoothDeviceBattery.h"
#include "platform/FileNotes.h"
#include "platform/Alerts.h"
#include "platform/core/Bundle.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Registry.h"
#include "platform/core/Formatter.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/SafeFile.h"
#include "platform/TerminationSignals.h"
#include "support/QVSAboutPanel.h"
#include "support/QVSTimeUtilities.h"

#include "ui_MainMenu.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QUrl>


using platform::Defaults;
namespace Format = platform::Format;

namespace {

ApplicationDelegate *g_current = nullptr;

using platform::localized;

Defaults &defaults()
{
    return Defaults::shared();
}

// Where the platform has a system activity that keeps a periodic task from being deferred, it
// would be held for the scope of this object. Linux runs timers of a running process on time, so
// nothing is held.
class ProcessActivity
{
public:
    explicit ProcessActivity(const QString &reason) { Q_UNUSED(reason); }
    ProcessActivity(const ProcessActivity &) = delete;
    ProcessActivity &operator=(const ProcessActivity &) = delete;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation

QDateTime ApplicationDelegate::clockReference()
{
    return QDateTime(QDate(2016, 12, 11), QTime(23, 0, 0), Qt::UTC);
}

void ApplicationDelegate::setupUserDefaults()
{
    Preferences::setupUserDefaults();
}

ApplicationDelegate::ApplicationDelegate(QObject *parent)
    : QVSApplicationDelegate(parent)
    , m_history(std::make_unique<ApplicationHistory>())
    , m_informationSheets(std::make_unique<InformationSheets>(*this))
{
    // Registered on every creation: the registered defaults live with the defaults object, which
    // tests replace between runs.
    setupUserDefaults();
    g_current = this;
    ApplicationContext::setCurrent(this);
    m_standardFeatures = std::make_unique<StandardApplicationFeatures>(
        *m_history, m_notificationRules, [this] { return isRejectingDateSetting(); });
    m_features = m_standardFeatures.get();
    m_tickScheduler = new TickScheduler({[this] { outputTick(); }, [this] { samplingTick(); }, [this] { saveTick(); },
                                         [this](const QDateTime &now) { takeWake(now); }},
                                        this);
    // The features' commands, before the interface's controls ask for them.
    m_history->registerCommands(m_commands);
    m_informationSheets->registerCommands(m_commands);
    DiagnosticReport::registerCommands(*this);
    CapacityLogController::registerCommands(m_commands, [this] { return logController(); });
    BluetoothBatteryWindowController::registerCommands(m_commands, [this] {
        bluetoothWindow();
        return m_bluetoothWindowController.get();
    });
    m_preferences = std::make_unique<PreferencesWindowController>(
        *this, PreferencesWindowController::Effects{
                   [this] { m_features->refreshTemperatureHistoryGraphs(); }, [this] { updateDockTile(); },
                   [this] { m_notificationRules.setLastPresentedPercentage(m_model.presentedCapacityPercentage()); }});
    registerCommands();
    loadInterface();
}

ApplicationDelegate::~ApplicationDelegate()
{
    platform::FileNotes::shared().setListener(nullptr);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (g_current == this) {
        g_current = nullptr;
        ApplicationContext::setCurrent(nullptr);
    }
    // The windows go before the battery their bindings read; the sheets before the window they sit on.
    m_informationSheets.reset();
    m_keyEquivalents.reset();
    m_tray.reset();
    m_bluetoothWindowController.reset();
    m_overviewWindowController.reset();
    m_preferences.reset();
}

void ApplicationDelegate::setFeatures(std::unique_ptr<ApplicationFeatures> features)
{
    m_otherFeatures = std::move(features);
    m_features = m_otherFeatures ? m_otherFeatures.get() : m_standardFeatures.get();
}

CapacityLogController *ApplicationDelegate::logController() const
{
    return m_standardFeatures->logController();
}

QMainWindow *ApplicationDelegate::overviewWindow() const
{
    return m_overviewWindowController->window();
}

ApplicationDelegate *ApplicationDelegate::current()
{
    return g_current;
}

void ApplicationDelegate::loadInterface()
{
    m_overviewWindowController = std::make_unique<OverviewWindowController>();
    QMainWindow *overview = m_overviewWindowController->window();

    m_mainMenuBar = new QMenuBar;
    Ui::MainMenu menu;
    menu.setupUi(m_mainMenuBar);
    overview->setMenuBar(m_mainMenuBar);
    setMainMenu(m_mainMenuBar);

    // The tray's commands, then the preferences window, whose controls name them.
    m_tray = std::make_unique<TrayFeature>(
        *this, [this] { return m_bluetoothWindowController.get(); },
        [this](int delayMs, std::function<void()> call) { m_delayedCall(delayMs, std::move(call)); });
    m_preferences->loadWindow();

    m_overviewWindowController->bindValues(&m_model);
    connectMenuItems(overview);
    m_commands.connectButtons(overview);
    for (QMenu *submenu : m_mainMenuBar->findChildren<QMenu *>())
        connect(submenu, &QMenu::aboutToShow, this, [this, submenu] { validateMenu(submenu); });
    m_keyEquivalents = std::make_unique<MainMenuKeyEquivalents>(m_mainMenuBar,
                                                                [this](QAction *item) { performMenuAction(item); });
}

void ApplicationDelegate::connectMenuItems(QWidget *root)
{
    for (QAction *item : root->findChildren<QAction *>()) {
        if (item->property(kMenuItemActionProperty).toString().isEmpty())
            continue;
        connect(item, &QAction::triggered, this, [this, item] { performMenuAction(item); });
    }
}

// ---------------------------------------------------------------------------------------------
// Life of the process

bool ApplicationDelegate::launch()
{
    // A termination that arrives while a modal alert of the start runs has saved and asked to quit;
    // the alert's own event loop took that quit, so the start ends here and the process with it.
    if (!applicationWillFinishLaunching() || platform::TerminationSignals::hasPostedWillTerminate())
        return false;
    WindowRestoration::shared().restoreWindows();
    WindowRestoration::shared().followScreenChanges();
    applicationDidFinishLaunching();
    tellAboutFiles();
    // A save that fails from now on is told too (once per file), after the event that failed.
    platform::FileNotes::shared().setListener([this] {
        if (std::exchange(m_isTellingAboutFiles, true))
            return;
        QTimer::singleShot(0, this, [this] {
            m_isTellingAboutFiles = false;
            tellAboutFiles();
        });
    });
    return !platform::TerminationSignals::hasPostedWillTerminate();
}

bool ApplicationDelegate::applicationWillFinishLaunching()
{
    m_isStarting = true;   // until the last step below
    // 1-2. Identity and the library's start-up.
    setInternationalApplicationName(kApplicationName, kProductCode, kVersionCode, kApplicationName, kApplicationName);
    setupApplicationSupport();
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::kApplicationWillTerminateNotification, nullptr,
        [this](const platform::Notification &) { applicationWillTerminate(); });

    // 3. The windows this controller restores.
    WindowRestoration &restoration = WindowRestoration::shared();
    restoration.registerRestorationClass(kRestorationClassName, &ApplicationDelegate::restoreWindowWithIdentifier);
    restoration.setRestorationClass(overviewWindow(), kOverviewWindowIdentifier, kRestorationClassName);
    restoration.setRestorationClass(m_preferences->window(), kPreferencesWindowIdentifier, kRestorationClassName);
    restoration.setRestorationClass(bluetoothWindow(), kBluetoothWindowIdentifier, kRestorationClassName);
    connect(this, &ApplicationDelegate::bluetoothDeviceListChanged, this, &ApplicationDelegate::updateBluetoothDevices);
    m_tray->setupStatusItem();
    restoration.registerRestorationClass(QVSAboutPanel::kRestorationClassName, [](const QString &identifier) {
        const QVSAboutPanel::Restoration answer = QVSAboutPanel::restoreWindowWithIdentifier(identifier);
        return WindowRestoration::Answer{answer.window, answer.error};
    });
    QVSAboutPanel::whenStandardPanelExists([](QVSAboutPanel &panel) {
        WindowRestoration::shared().setRestorationClass(panel.aboutPanel(), QVSAboutPanel::kRestorationIdentifier,
                                                        QVSAboutPanel::kRestorationClassName);
    });

    // 11, asked first: a machine without a battery stops before anything is loaded or stored, so
    // that run writes nothing, however it ends.
    if (QVSSmartBattery::allBatteries().empty()) {
        stopForMissingBattery();
        return false;
    }

    // Before anything is read: stored preferences outside their range, and leftovers of writes that
    // a killed process never finished.
    Preferences::validateStoredValues(defaults());
    platform::SafeFile::removeLeftoverTemporaryFiles(
        ApplicationSupportFolder::pathOfApplicationSupportFolder(), [](const QString &name) {
            return name == CapacityLogController::kLogFileName || HistoryArchive::isArchiveFileName(name);
        });

    // 5-10.
    PreferencesWindowController::migrateDockPreference();
    m_preferences->loadPreferenceSettings();
    setupHistoryConfiguration();
    setupDockIcons();
    m_features->setupCapacityLog();
    setupCapacityLogWindow();
    m_overviewWindowController->windowDidLoad();

    // 11. A battery that is listed but reports itself absent is not held now; the output tick adopts
    // it once it is present.
    std::vector<std::unique_ptr<QVSSmartBattery>> batteries = QVSSmartBattery::allBatteries();
    std::shared_ptr<QVSSmartBattery> battery;
    for (std::unique_ptr<QVSSmartBattery> &candidate : batteries) {
        if (candidate->isBatteryPresent()) {
            battery = std::move(candidate);
            break;
        }
    }

    // 12-14.
    m_preferences->setReminderThresholdAtStart();
    m_preferences->changeNotifications(this);
    checkClock();
    if (platform::TerminationSignals::hasPostedWillTerminate())
        return false;   // ended while the clock alert was open

    // 15-16.
    setBatteryUnit(std::move(battery));
    m_preferences->setPrefersFakeCapacityPercentage(m_preferences->prefersFakeCapacityPercentage());

    // 17-20.
    m_features->startBluetoothMonitors();
    if (QVSBluetoothLEDeviceMonitor *leMonitor = m_features->bluetoothLEDeviceMonitor())
        m_bluetoothWindowController->setLEDeviceMonitor(leMonitor);
    observeBluetoothDevices();
    updateOverviewWindowStaticParts();
    updateOutputChannels(this);
    performPeriodicTasks(this);
    observeBatteryEntries();
    m_isStarting = false;
    return true;
}

void ApplicationDelegate::applicationDidFinishLaunching()
{
    // The tray item and the task-bar policy first: a window of a tray-only start is out of the task
    // bar from the moment it is mapped.
    m_tray->changeMenuBarDisplay(false);
    m_tray->updateDockSupportModeAfterUserInteraction(false);
    if (defaults().boolValue(Preferences::kAutoOpenOverview))
        openOverviewWindow(this);
    const QVariant visible = defaults().value(Preferences::kVisibleHistoryWindows);
    if (visible.typeId() == QMetaType::QStringList || visible.typeId() == QMetaType::QVariantList
        || visible.typeId() == QMetaType::QString)
        m_features->openVisibleHistoryWindows(Defaults::stringListFrom(visible), this);
    startTimers();
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationDidBecomeActive();
        });
    }
}

void ApplicationDelegate::applicationWillTerminate()
{
    // A start that stopped for lack of a battery writes nothing: its files and window list are
    // those of the last real run.
    if (m_didStopStartup || m_hasTerminated)
        return;
    m_hasTerminated = true;
    saveEverything();
    // What could not be saved now is lost with the process: logged, and the process ends with a
    // status that says so (a Quit from the menu told the user and asked first).
    const QList<platform::SafeFile::FileNote> failing = platform::FileNotes::shared().failingSaves();
    if (!failing.isEmpty()) {
        QStringList files;
        for (const platform::SafeFile::FileNote &note : failing)
            files.append(note.shownPath + QStringLiteral(" (") + note.detail + QLatin1Char(')'));
        qCCritical(lcApp).noquote() << QStringLiteral("Ending without saving these files; what changed since their "
                                                      "last save is lost: %1")
                                           .arg(files.join(QStringLiteral(", ")));
        platform::TerminationSignals::reportFailedSave();
    }
}

void ApplicationDelegate::saveEverything()
{
    // The window list and frames are many changes: the settings file is written once, at the end.
    const Defaults::DeferredWrites oneWrite(defaults());
    m_features->savePersistentHistory();
    m_features->savePersistentLog();
    // Ended during the start, before the windows of the last run were brought back: their lists stay
    // as they were.
    if (!m_isStarting) {
        defaults().setValue(Preferences::kVisibleHistoryWindows, m_features->visibleHistoryTargets());
        WindowRestoration::shared().saveWindows();
    }
}

void ApplicationDelegate::applicationDidBecomeActive()
{
    m_notificationRules.applicationDidBecomeActive();
    updateOutputChannels(this);
    if (!overviewWindow()->isVisible() && defaults().boolValue(Preferences::kAutoOpenOverview)) {
        overviewWindow()->show();
        overviewWindow()->raise();
    }
}

bool ApplicationDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    Q_UNUSED(hasVisibleWindows);
    // A later start is the user's one way back in (there is no Dock icon to click): it always brings
    // the overview forward, whatever "AutoOpenOverview" says.
    qCInfo(lcApp, "Bringing the overview window forward.");
    openOverviewWindow(this);
    return true;
}

void ApplicationDelegate::stopForMissingBattery()
{
    platform::AlertSpec alert;
    alert.messageText = localized(QStringLiteral("This does not appear to be a battery-powered computer."));
    alert.informativeText = Format::fromTable(
        QStringLiteral("Unfortunately, you cannot use %@ on this system. A mobile computer with battery is required."),
        {kApplicationName});
    alert.buttons = {localized(QStringLiteral("OK"))};
    // Set before the alert runs: a termination while it is open must not save either.
    m_didStopStartup = true;
    qCCritical(lcApp, "No battery found; Ampervale cannot run on this system.");
    platform::Alerts::shared().runModal(alert);
    // The terminate path (observers close their files), then the start reports the stop and main
    // returns 0 without running the event loop, so the process ends as a normal return does.
    platform::TerminationSignals::terminate(0);
}

QString ApplicationDelegate::fileTroubleText(platform::SafeFile::FileTrouble trouble, const QString &files)
{
    using platform::SafeFile::FileTrouble;
    switch (trouble) {
    case FileTrouble::CannotRead:
        return Format::fromTable(
            QStringLiteral("Your user account has no permission to read these files:\n\n%@\n\n%@ leaves them exactly as "
                           "they are and keeps what changes in this run in memory only; it is not saved."),
            {files, kApplicationName});
    case FileTrouble::CannotUse:
        return Format::fromTable(
            QStringLiteral("These paths cannot hold %@’s files:\n\n%@\n\n%@ leaves them exactly as they are and keeps "
                           "what changes in this run in memory only; it is not saved."),
            {kApplicationName, files, kApplicationName});
    case FileTrouble::CannotSave:
        return Format::fromTable(
            QStringLiteral("These files can be read, but changes in this run cannot be saved:\n\n%@\n\n%@ leaves them "
                           "exactly as they are and keeps what changes in this run in memory only."),
            {files, kApplicationName});
    case FileTrouble::SaveFailed:
        return Format::fromTable(
            QStringLiteral("These files could not be saved:\n\n%@\n\nWhat changed in this run is kept in memory only."),
            {files});
    }
    return {};
}

QString ApplicationDelegate::fileTroubleMessage(platform::SafeFile::FileTrouble trouble)
{
    using platform::SafeFile::FileTrouble;
    switch (trouble) {
    case FileTrouble::CannotRead: return Format::fromTable(QStringLiteral("%@ may not read some of its files."), {kApplicationName});
    case FileTrouble::CannotUse: return Format::fromTable(QStringLiteral("%@ cannot use some of its files."), {kApplicationName});
    case FileTrouble::CannotSave: return Format::fromTable(QStringLiteral("%@ cannot save some of its files."), {kApplicationName});
    case FileTrouble::SaveFailed: return Format::fromTable(QStringLiteral("%@ could not save some of its files."), {kApplicationName});
    }
    return {};
}

QString ApplicationDelegate::fileNotesText(const QList<platform::SafeFile::FileNote> &notes, QString *message)
{
    namespace SafeFile = platform::SafeFile;
    // Each file as the user knows it, with the system's reason, under the heading of its trouble.
    QString text;
    bool permission = false;
    for (const SafeFile::FileTrouble trouble : SafeFile::kFileTroubles) {
        QStringList lines;
        for (const SafeFile::FileNote &note : notes) {
            if (note.trouble != trouble)
                continue;
            QString line = QDir::toNativeSeparators(note.shownPath);
            if (!note.detail.isEmpty())
                line += QStringLiteral(" (") + note.detail + QLatin1Char(')');
            lines.append(line);
            permission = permission || note.forLackOfPermission;
        }
        if (lines.isEmpty())
            continue;
        if (message && message->isEmpty())
            *message = fileTroubleMessage(trouble);
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += fileTroubleText(trouble, lines.join(QLatin1Char('\n')));
    }
    // Advice on permissions only where permissions are the cause.
    if (permission)
        text += QStringLiteral("\n\n")
            + Format::fromTable(
                  QStringLiteral("To use them again, give your user account permission to read and write them and the "
                                 "folders they are in (as their owner, for example with “chmod 644” followed by a file’s "
                                 "name, or “chmod 700” followed by a folder’s name; what another account owns needs “sudo "
                                 "chown”), then quit %@ and start it again."),
                  {kApplicationName});
    return text;
}

void ApplicationDelegate::tellAboutFiles()
{
    namespace SafeFile = platform::SafeFile;
    const QList<SafeFile::FileNote> notes = platform::FileNotes::shared().take();
    if (notes.isEmpty() || m_hasTerminated)
        return;
    QStringList logged;
    for (const SafeFile::FileNote &note : notes)
        logged.append(note.shownPath + (note.detail.isEmpty() ? QString() : QStringLiteral(" (") + note.detail + QLatin1Char(')')));
    qCCritical(lcApp).noquote() << QStringLiteral("Telling the user that these files cannot be read for lack of "
                                                  "permission, cannot be used or cannot be saved, and are left alone "
                                                  "in this run: %1")
                                       .arg(logged.join(QStringLiteral(", ")));
    platform::AlertSpec alert;
    alert.informativeText = fileNotesText(notes, &alert.messageText);
    alert.buttons = {localized(QStringLiteral("OK"))};
    platform::Alerts::shared().beginSheet(alert, nullptr, {});
}

void ApplicationDelegate::checkClock()
{
    const QDateTime now = platform::Clock::shared().now();
    if (now >= clockReference())
        return;
    qCWarning(lcApp, "The clock reads %s, before %s: the capacity log takes no readings in this run.",
              qUtf8Printable(now.toUTC().toString(Qt::ISODate)), qUtf8Printable(clockReference().toString(Qt::ISODate)));
    platform::AlertSpec alert;
    alert.style = platform::AlertStyle::Critical;
    alert.messageText = localized(QStringLiteral("The date setting appears to be incorrect. The capacity log has been disabled."));
    alert.informativeText = Format::fromTable(
        QStringLiteral("Your Mac is currently set to the date %@, which must be wrong. In order not to record invalid data, "
                       "the App won't update its battery capacity log until this problem is resolved and the App has been "
                       "restarted. Please quit the App and set the correct date."),
        {QVSTimeUtilities::localizedMediumDate(now)});
    alert.buttons = {localized(QStringLiteral("OK"))};
    platform::Alerts::shared().runModal(alert);
    m_isRejectingDateSetting = true;
}

void ApplicationDelegate::observeBluetoothDevices()
{
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, QVSBluetoothBatteryDeviceWasAddedNotification, nullptr,
                       [this](const platform::Notification &n) { didAddBluetoothDevice(n); });
    center.addObserver(this, QVSBluetoothBatteryDeviceWasRemovedNotification, nullptr,
                       [this](const platform::Notification &n) { didRemoveBluetoothDevice(n); });
}

void ApplicationDelegate::didAddBluetoothDevice(const platform::Notification &notification)
{
    const bool isHID = notification.userInfo.value(QVSBluetoothBatteryDeviceIsHIClass).toBool();
    m_delayedCall(isHID ? kHIDeviceUpdateDelayMs : kLEDeviceUpdateDelayMs, [this] { emit bluetoothDeviceListChanged(); });
}

void ApplicationDelegate::didRemoveBluetoothDevice(const platform::Notification &notification)
{
    Q_UNUSED(notification);
    emit bluetoothDeviceListChanged();
}

// ---------------------------------------------------------------------------------------------
// Menus and window restoration

void ApplicationDelegate::registerCommands()
{
    const auto command = [this](void (ApplicationDelegate::*slot)(QObject *)) {
        return [this, slot](QObject *sender) { (this->*slot)(sender); };
    };
    const auto library = [this](void (QVSApplicationDelegate::*slot)(QObject *)) {
        return [this, slot](QObject *sender) { (this->*slot)(sender); };
    };
    m_commands.add(QStringLiteral("openOverviewWindow:"), command(&ApplicationDelegate::openOverviewWindow));
    m_commands.add(QStringLiteral("performClose:"), command(&ApplicationDelegate::performClose));
    m_commands.add(QStringLiteral("terminate:"), command(&ApplicationDelegate::terminate));
    m_commands.add(QStringLiteral("navigateToPDFManual:"), command(&ApplicationDelegate::navigateToPDFManual));
    m_commands.add(QStringLiteral("orderFrontStandardQVSAboutPanel:"),
                   library(&QVSApplicationDelegate::orderFrontStandardQVSAboutPanel));
    m_commands.add(QStringLiteral("contactWebSite:"), library(&QVSApplicationDelegate::contactWebSite));
    m_commands.add(QStringLiteral("contactAuthor:"), library(&QVSApplicationDelegate::contactAuthor));
    m_commands.add(QStringLiteral("checkForSoftwareUpdate:"), library(&QVSApplicationDelegate::checkForSoftwareUpdate));
}

bool ApplicationDelegate::validateMenuItem(const QAction *item) const
{
    return m_commands.validate(item->property("tag").toInt());
}

bool ApplicationDelegate::respondsToAction(const QString &action) const
{
    return m_commands.contains(action);
}

void ApplicationDelegate::performMenuAction(QAction *item)
{
    const QString action = item->property(kMenuItemActionProperty).toString();
    if (!respondsToAction(action) || !validateMenuItem(item))
        return;
    m_commands.perform(action, item);
}

void ApplicationDelegate::validateMenu(QMenu *menu)
{
    for (QAction *item : menu->actions()) {
        const QString action = item->property(kMenuItemActionProperty).toString();
        if (!action.isEmpty())
            item->setEnabled(respondsToAction(action) && validateMenuItem(item));
    }
}

WindowRestoration::Answer ApplicationDelegate::restoreWindowWithIdentifier(const QString &identifier)
{
    ApplicationDelegate *delegate = current();
    WindowRestoration::Answer answer;
    if (delegate) {
        if (identifier == kOverviewWindowIdentifier)
            answer.window = delegate->overviewWindow();
        else if (identifier == kPreferencesWindowIdentifier)
            answer.window = delegate->preferences().window();
        else if (identifier == kBluetoothWindowIdentifier)
            answer.window = delegate->bluetoothWindow();
    }
    if (!answer.window)
        answer.error = delegate ? delegate->errorForWindowResumeFailure()
                                : QVSError{QVSLibraryErrorDomain, kWindowResumeFailureCode};
    return answer;
}

// ---------------------------------------------------------------------------------------------
// Commands

void ApplicationDelegate::openOverviewWindow(QObject *sender)
{
    Q_UNUSED(sender);
    overviewWindow()->show();
    overviewWindow()->raise();
    overviewWindow()->activateWindow();
}

void ApplicationDelegate::performClose(QObject *sender)
{
    Q_UNUSED(sender);
    if (QWidget *window = QApplication::activeWindow())
        window->close();
}

void ApplicationDelegate::terminate(QObject *sender)
{
    Q_UNUSED(sender);
    // Quit from the menu: everything is saved first. What cannot be is told before the program
    // ends, and the user may try again (once there is room on the disk, or the permission is back)
    // or quit all the same. This alert tells of the failed saves: no other alert about them.
    m_isTellingAboutFiles = true;
    while (!m_didStopStartup && !m_hasTerminated) {
        saveEverything();
        QStringList files;
        for (const platform::SafeFile::FileNote &note : platform::FileNotes::shared().failingSaves())
            files.append(QDir::toNativeSeparators(note.shownPath) + QStringLiteral(" (") + note.detail + QLatin1Char(')'));
        if (files.isEmpty())
            break;
        platform::AlertSpec alert;
        alert.style = platform::AlertStyle::Critical;
        alert.messageText = fileTroubleMessage(platform::SafeFile::FileTrouble::SaveFailed);
        alert.informativeText = Format::fromTable(
            QStringLiteral("These files could not be saved:\n\n%@\n\nIf you quit now, what changed since they were last "
                           "saved is lost. Make room on the disk or put the permissions right, then choose Try Again."),
            {files.join(QLatin1Char('\n'))});
        alert.buttons = {localized(QStringLiteral("Try Again")), localized(QStringLiteral("Quit Anyway"))};
        if (platform::Alerts::shared().runModal(alert) != platform::Alerts::kFirstButtonAnswer)
            break;
    }
    platform::FileNotes::shared().take();
    platform::TerminationSignals::terminate(0);
}

bool ApplicationDelegate::canProvideMaxCapacityHelp() const
{
    return NSProcessInfoQVSAdditions::operatingSystemVersionCode() >= 0x1100;
}

// ---------------------------------------------------------------------------------------------
// The battery

std::shared_ptr<QVSSmartBattery> ApplicationDelegate::firstAvailableBattery()
{
    for (std::unique_ptr<QVSSmartBattery> &battery : QVSSmartBattery::allBatteries())
        if (battery->isBatteryPresent())
            return std::shared_ptr<QVSSmartBattery>(std::move(battery));
    return nullptr;
}

void ApplicationDelegate::setBatteryUnit(std::shared_ptr<QVSSmartBattery> battery)
{
    if (battery == m_model.battery())
        return;
    m_model.setBattery(std::move(battery));
    QVSSmartBattery *b = m_model.batteryUnit();
    // The unused-battery count, the last announced percentage and the once-only flags start over.
    m_notificationRules.batteryWasAdopted(m_model.presentedCapacityPercentage());
    m_overviewWindowController->fillBatteryLines(b);
    m_features->setMaximumFor100PercentInHistoryWindows(b ? b->maximumCapacity() : 0.0);
    m_features->notifyCapacityLogAboutNewBattery(b);
    m_model.didChangeValueForKey(ApplicationModel::kBatteryUnitKey);
    m_model.didChangeValueForKey(ApplicationModel::kPresentedCapacityPercentageKey);
    m_model.didChangeValueForKey(ApplicationModel::kIsACAdapterConnectedKey);
}

void ApplicationDelegate::observeBatteryEntries()
{
    // Once the registry has made its change whole: a new entry follows the removal of the old.
    const auto entriesChanged = [this](platform::RegistryHandle) {
        if (m_batteryCheckPending)
            return;
        m_batteryCheckPending = true;
        QMetaObject::invokeMethod(this, [this] { followBatteryEntries(); }, Qt::QueuedConnection);
    };
    platform::Registry &registry = platform::Registry::shared();
    connect(&registry, &platform::Registry::entryRemoved, this, entriesChanged);
    connect(&registry, &platform::Registry::entryAdded, this, entriesChanged);
}

void ApplicationDelegate::followBatteryEntries()
{
    m_batteryCheckPending = false;
    if (m_hasTerminated)
        return;
    // Nothing to follow while the battery held is there, or while none is held and none is there.
    const std::shared_ptr<QVSSmartBattery> held = m_model.battery();
    if (held ? held->isBatteryPresent() : !firstAvailableBattery())
        return;
    updateOutputChannels(this);
}

// ---------------------------------------------------------------------------------------------
// Ticks

void ApplicationDelegate::startTimers()
{
    m_tickScheduler->startTimers();
}

bool ApplicationDelegate::timersAreRunning() const
{
    return m_tickScheduler->timersAreRunning();
}

std::optional<QDateTime> ApplicationDelegate::lastPeriodicTimeStamp() const
{
    return m_tickScheduler->lastPeriodicTimeStamp();
}

void ApplicationDelegate::checkForWakeUpFromSleepMode()
{
    m_tickScheduler->checkForWakeUpFromSleepMode();
}

void ApplicationDelegate::updateOutputChannels(QObject *sender)
{
    Q_UNUSED(sender);
    m_tickScheduler->runOutputTick();
}

void ApplicationDelegate::performPeriodicTasks(QObject *sender)
{
    Q_UNUSED(sender);
    m_tickScheduler->runSamplingTick();
}

void ApplicationDelegate::performSavePersistentData(QObject *sender)
{
    Q_UNUSED(sender);
    m_tickScheduler->runSaveTick();
}

void ApplicationDelegate::outputTick()
{
    // The battery: adopt one when none is held, drop one that is no longer present.
    std::shared_ptr<QVSSmartBattery> battery = m_model.battery();
    bool batteryChanged = false;
    if (!battery) {
        battery = firstAvailableBattery();
        if (battery) {
            setBatteryUnit(battery);
            batteryChanged = true;
        }
    } else if (!battery->isBatteryPresent()) {
        // One that went gives way at once to a battery present now (a pack taken out or put in
        // replaces the entry of the packs by the entry of those present), so that no tick shows
        // no battery in between; without one, none is held.
        battery = firstAvailableBattery();
        setBatteryUnit(battery);
        batteryChanged = true;
    }
    // Also without a battery: the adapter light follows an adapter plugged in or out.
    if (overviewWindow()->isVisible())
        m_overviewWindowController->refreshValues(battery.get(), batteryChanged,
                                                  [this] { m_model.announceBatteryValues(); });

    // The level this tick presents, read once for the Dock tile, the tray item and the rules.
    const double level = m_model.presentedCapacityPercentage();
    updateDockTile(level);
    m_tray->updateStatusItem(batteryUnit(), level, ApplicationModel::isSystemOnReservePower());
    m_features->checkForNotifications(notificationInputs(level));
}

void ApplicationDelegate::samplingTick()
{
    updateBluetoothWindow();
    QVSSmartBattery *battery = batteryUnit();
    if (!battery)
        return;
    const ProcessActivity activity(kPeriodicActivityReason);
    m_features->sampleHistory(battery);
    m_features->refreshVisibleHistoryGraphs();
    if (!m_isRejectingDateSetting)
        m_features->addCapacityLogEntryIfNecessary(battery);
    m_features->checkUnusedBattery(battery);
    m_features->checkCalibration(battery);
}

void ApplicationDelegate::saveTick()
{
    m_features->savePersistentHistory();
    m_features->savePersistentLog();
}

void ApplicationDelegate::takeWake(const QDateTime &now)
{
    // The change of charge during the pause is not announced, and the rules keep quiet a while.
    m_notificationRules.setLastPresentedPercentage(m_model.presentedCapacityPercentage());
    m_notificationRules.setNotificationInhibitDate(now.addMSecs(qint64(kNotificationHoldBackSeconds * 1000.0)));
}

NotificationRules::Inputs ApplicationDelegate::notificationInputs(double level) const
{
    NotificationRules::Inputs inputs;
    inputs.battery = batteryUnit();
    inputs.presentedCapacityPercentage = level;
    inputs.prefersFakeCapacityPercentage = ApplicationModel::prefersFakeCapacityPercentage();
    inputs.isSystemOnReservePower = [] { return ApplicationModel::isSystemOnReservePower(); };
    inputs.reminderACThreshold = m_preferences->reminderACThreshold();
    return inputs;
}

// ---------------------------------------------------------------------------------------------
// Overview and Dock

void ApplicationDelegate::updateOverviewWindowStaticParts()
{
    m_overviewWindowController->updateStaticParts(computerIcon());
}

void ApplicationDelegate::setupDockIcons()
{
    m_dockTileController.setupDockIcons();
}

void ApplicationDelegate::updateDockTile()
{
    updateDockTile(m_model.presentedCapacityPercentage());
}

void ApplicationDelegate::updateDockTile(double level)
{
    m_dockTileController.update(batteryUnit(), level, m_preferences->dockDisplayMode(),
                                ApplicationModel::prefersFakeCapacityPercentage());
}

// ---------------------------------------------------------------------------------------------
// History

void ApplicationDelegate::setupHistoryConfiguration()
{
    for (QAction *item : m_features->setupHistoryConfiguration(m_mainMenuBar))
        connect(item, &QAction::triggered, this, [this, item] { performMenuAction(item); });
}

// ---------------------------------------------------------------------------------------------
// The capacity log window

void ApplicationDelegate::setupCapacityLogWindow()
{
    CapacityLogController *log = logController();
    if (!log)
        return;
    log->setCurrentBatterySource([this] { return batteryUnit(); });
    WindowRestoration::shared().registerRestorationClass(
        CapacityLogController::kRestorationClassName, [this](const QString &identifier) {
            return CapacityLogController::restoreWindowWithIdentifier(identifier, logController(),
                                                                      errorForWindowResumeFailure());
        });
}

// ---------------------------------------------------------------------------------------------
// The Bluetooth battery window

QWidget *ApplicationDelegate::bluetoothWindow()
{
    if (!m_bluetoothWindowController) {
        m_bluetoothWindowController = std::make_unique<BluetoothBatteryWindowController>();
        m_bluetoothWindowController->updateDevices(this);
    }
    return m_bluetoothWindowController->window();
}

void ApplicationDelegate::setDelayedCall(DelayedCall delayedCall)
{
    m_delayedCall = std::move(delayedCall);
}

void ApplicationDelegate::updateBluetoothDevices()
{
    if (m_bluetoothWindowController)
        m_bluetoothWindowController->updateDevices(this);
}

void ApplicationDelegate::updateBluetoothWindow()
{
    if (m_bluetoothWindowController)
        m_bluetoothWindowController->updateValues();
}

// ---------------------------------------------------------------------------------------------
// The manual

void ApplicationDelegate::navigateToPDFManual(QObject *sender)
{
    Q_UNUSED(sender);
    const QString text = localized(QStringLiteral("URL_PDFMANUAL"));
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && !url.isRelative() && QDesktopServices::openUrl(url))
        return;
    qCWarning(lcApp).noquote() << QStringLiteral("Cannot open the manual at \"%1\".").arg(text);
    platform::Alerts::shared().beep();
}

#include "app/ApplicationDelegate.h"

#include "app/bluetooth/BluetoothBatteryWindowController.h"

#include "app/StandardApplicationFeatures.h"
#include "app/TickScheduler.h"
#include "app/common/ApplicationSupportFolder.h"
#include "app/common/KeyValueBinding.h"
#include "app/common/Logging.h"
#include "app/common/PercentageValues.h"
#include "app/history/ApplicationHistory.h"
#include "app/history/HistoryArchive.h"
#include "app/overview/OverviewWindowController.h"
#include "app/preferences/Preferences.h"
#include "app/capacity_log/CapacityLogController.h"
#include "app/diagnostic_report/DiagnosticReport.h"
#include "app/sheets/InformationSheets.h"
#include "app/common/MainMenuKeyEquivalents.h"
#include "app/tray/ActivationPolicy.h"
#include "app/tray/StatusItemController.h"

#include "device_data/NSProcessInfoQVSAdditions.h"
#include "device_data/QVSBluetoothDeviceBattery.h"
#include "platform/Alerts.h"
#include "platform/core/Bundle.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/core/Formatter.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/SafeFile.h"
#include "platform/TerminationSignals.h"
#include "platform/Tray.h"
#include "platform/UserNotifications.h"
#include "support/QVSAboutPanel.h"
#include "support/QVSTemperatureTransformer.h"
#include "support/QVSTimeUtilities.h"

#include "ui_MainMenu.h"
#include "ui_PreferencesWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QDesktopServices>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <cmath>

using platform::Defaults;
namespace Format = platform::Format;

namespace {

ApplicationDelegate *g_current = nullptr;

QString localized(const QString &key)
{
    return platform::Bundle::main().localizedString(key);
}

Defaults &defaults()
{
    return Defaults::shared();
}

// A fraction in the locale's percent style, whole percent ("12%").
QString percentStyleText(double fraction)
{
    const QLocale locale;
    return locale.toString(qint64(std::nearbyint(fraction * 100.0))) + locale.percent();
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
    loadInterface();
}

ApplicationDelegate::~ApplicationDelegate()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (g_current == this) {
        g_current = nullptr;
        ApplicationContext::setCurrent(nullptr);
    }
    // The windows go before the battery their bindings read; the sheets before the window they sit on.
    m_informationSheets.reset();
    m_keyEquivalents.reset();
    m_statusItemController.reset();
    m_registeredMenuItems.clear();
    m_bluetoothWindowController.reset();
    m_overviewWindowController.reset();
    m_preferencesWindow.reset();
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

    m_preferencesWindow = std::make_unique<QWidget>();
    Ui::PreferencesWindow preferences;
    preferences.setupUi(m_preferencesWindow.get());
    m_notificationNotice = preferences.notificationNotice;
    m_preferencesTabView = preferences.preferencesTabView;
    m_reminderACSlider = preferences.reminderACSlider;
    m_reminderACLimitButton = preferences.reminderACLimitButton;

    m_overviewWindowController->bindValues(this);
    KeyValueBinding::bindAll(m_preferencesWindow.get(), this);
    connectActions(overview);
    connectActions(m_preferencesWindow.get());
    for (QMenu *submenu : m_mainMenuBar->findChildren<QMenu *>())
        connect(submenu, &QMenu::aboutToShow, this, [this, submenu] { validateMenu(submenu); });
    m_activationPolicy = std::make_unique<ActivationPolicy>(m_mainMenuBar);
    m_keyEquivalents = std::make_unique<MainMenuKeyEquivalents>(m_mainMenuBar,
                                                                [this](QAction *item) { performMenuAction(item); });
    m_keyboardModifiers = [] { return QGuiApplication::keyboardModifiers(); };
}

void ApplicationDelegate::connectActions(QWidget *root)
{
    for (QAction *item : root->findChildren<QAction *>()) {
        if (item->property(kMenuItemActionProperty).toString().isEmpty())
            continue;
        connect(item, &QAction::triggered, this, [this, item] { performMenuAction(item); });
    }
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        const QString action = button->property(kMenuItemActionProperty).toString();
        if (action.isEmpty())
            continue;
        // A control whose command this controller does not have yet would do nothing: it is shown
        // disabled until the command exists (it then stays enabled without further change here).
        if (!respondsToAction(action))
            button->setEnabled(false);
        connect(button, &QAbstractButton::clicked, this, [this, button, action] {
            if (respondsToAction(action))
                performCommand(action, button);
        });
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
    applicationDidFinishLaunching();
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
    restoration.setRestorationClass(m_preferencesWindow.get(), kPreferencesWindowIdentifier, kRestorationClassName);
    restoration.setRestorationClass(bluetoothWindow(), kBluetoothWindowIdentifier, kRestorationClassName);
    connect(this, &ApplicationDelegate::bluetoothDeviceListChanged, this, &ApplicationDelegate::updateBluetoothDevices);
    if (!m_statusItemController) {
        m_statusItemController = std::make_unique<StatusItemController>(*this, *this);
        platform::UserNotifications::shared().setTrayMessenger(
            [](const QString &title, const QString &text) { return platform::Tray::shared().showMessage(title, text); });
    }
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
    migrateDockPreference();
    loadPreferenceSettings();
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
    setReminderThresholdAtStart();
    changeNotifications(this);
    checkClock();
    if (platform::TerminationSignals::hasPostedWillTerminate())
        return false;   // ended while the clock alert was open

    // 15-16.
    setBatteryUnit(std::move(battery));
    setPrefersFakeCapacityPercentage(prefersFakeCapacityPercentage());

    // 17-20.
    m_features->startBluetoothMonitors();
    if (QVSBluetoothLEDeviceMonitor *leMonitor = m_features->bluetoothLEDeviceMonitor())
        m_bluetoothWindowController->setLEDeviceMonitor(leMonitor);
    observeBluetoothDevices();
    updateOverviewWindowStaticParts();
    updateOutputChannels(this);
    performPeriodicTasks(this);
    m_isStarting = false;
    return true;
}

void ApplicationDelegate::applicationDidFinishLaunching()
{
    // The tray item and the task-bar policy first: a window of a tray-only start is out of the task
    // bar from the moment it is mapped.
    changeMenuBarDisplay(this);
    updateDockSupportModeAfterUserInteraction(false);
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

void ApplicationDelegate::migrateDockPreference()
{
    if (defaults().contains(Preferences::kDockDisplayMode))
        return;
    qCInfo(lcApp, "Updating outdated preference value.");
    defaults().setValue(Preferences::kDockDisplayMode,
                        qint64(defaults().boolValue(Preferences::kAddDockPercentage) ? 1 : 0));
}

void ApplicationDelegate::setReminderThresholdAtStart()
{
    double threshold = defaults().doubleValue(Preferences::kNotifyDischargeThreshold);
    if (!(threshold >= kLowestReminderThreshold))
        threshold = kLowestReminderThreshold;
    else
        setNagACReminderLimitToDefault(threshold <= kDefaultNagLimit);
    setReminderACThreshold(threshold);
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

bool ApplicationDelegate::validateMenuItem(const QAction *item) const
{
    const int tag = item->property("tag").toInt();
    if (tag == kTagMenuBarIconSuppression)
        return m_statusItemController && m_statusItemController->isShowingPercentage();
    return m_commands.validate(tag);
}

bool ApplicationDelegate::respondsToAction(const QString &action) const
{
    if (!action.endsWith(QLatin1Char(':')))
        return false;
    const QByteArray signature = QMetaObject::normalizedSignature(
        (action.chopped(1) + QStringLiteral("(QObject*)")).toUtf8().constData());
    return m_commands.contains(action) || metaObject()->indexOfMethod(signature.constData()) >= 0;
}

void ApplicationDelegate::performMenuAction(QAction *item)
{
    const QString action = item->property(kMenuItemActionProperty).toString();
    if (!respondsToAction(action) || !validateMenuItem(item))
        return;
    performCommand(action, item);
}

void ApplicationDelegate::performCommand(const QString &action, QObject *sender)
{
    if (!m_commands.perform(action, sender))
        QMetaObject::invokeMethod(this, action.chopped(1).toUtf8().constData(), Q_ARG(QObject *, sender));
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
            answer.window = delegate->preferencesWindow();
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

void ApplicationDelegate::showPreferencesWindow(QObject *sender)
{
    Q_UNUSED(sender);
    m_preferencesWindow->show();
    m_preferencesWindow->raise();
    m_preferencesWindow->activateWindow();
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
    platform::TerminationSignals::terminate(0);
}

void ApplicationDelegate::changeNotifications(QObject *sender)
{
    Q_UNUSED(sender);
    bool anyRule = false;
    for (const QString &key : Preferences::kNotificationRuleKeys)
        anyRule = anyRule || defaults().boolValue(key);
    const bool anyChannel = defaults().boolValue(Preferences::kEnableUserNotifications)
        || defaults().boolValue(Preferences::kEnableSpeechNotification);
    m_notificationNotice->setHidden(!anyRule || anyChannel);
}

// ---------------------------------------------------------------------------------------------
// Preferences

void ApplicationDelegate::loadPreferenceSettings()
{
    setPreferredTemperatureUnit(quint64(defaults().integerValue(Preferences::kTemperatureUnit)));
    setAllowsNegativeCurrents(defaults().boolValue(Preferences::kAllowNegativeCurrents, true));
}

quint64 ApplicationDelegate::preferredTemperatureUnit() const
{
    return QVSTemperatureTransformer::preferredUnit();
}

void ApplicationDelegate::setPreferredTemperatureUnit(quint64 unit)
{
    QVSTemperatureTransformer::setPreferredUnit(unit);
    m_features->refreshTemperatureHistoryGraphs();
    defaults().setValue(Preferences::kTemperatureUnit, qint64(unit));
    didChangeValueForKey(QStringLiteral("preferredTemperatureUnit"));
    didChangeValueForKey(QStringLiteral("batteryUnit"));   // the temperature fields re-read
}

qint8 ApplicationDelegate::dockDisplayMode() const
{
    return lowEightBits(defaults().integerValue(Preferences::kDockDisplayMode));
}

void ApplicationDelegate::setDockDisplayMode(qint8 mode)
{
    defaults().setValue(Preferences::kDockDisplayMode, qint64(mode));
    didChangeValueForKey(QStringLiteral("dockDisplayMode"));
    updateDockTile();
}

bool ApplicationDelegate::allowsNegativeCurrents() const
{
    return !QVSSmartBattery::alwaysUsesPositiveCurrents();
}

void ApplicationDelegate::setAllowsNegativeCurrents(bool allow)
{
    QVSSmartBattery::setAlwaysUsesPositiveCurrents(!allow);
    defaults().setValue(Preferences::kAllowNegativeCurrents, allow);
    didChangeValueForKey(QStringLiteral("allowsNegativeCurrents"));
    didChangeValueForKey(QStringLiteral("batteryUnit"));   // the current field re-reads
}

bool ApplicationDelegate::prefersFakeCapacityPercentage() const
{
    return defaults().boolValue(Preferences::kPreferFakeCapacityPercentage);
}

void ApplicationDelegate::setPrefersFakeCapacityPercentage(bool prefer)
{
    defaults().setValue(Preferences::kPreferFakeCapacityPercentage, prefer);
    // Switching between the two levels is no change of charge: nothing is announced for it.
    m_notificationRules.setLastPresentedPercentage(presentedCapacityPercentage());
    didChangeValueForKey(QStringLiteral("prefersFakeCapacityPercentage"));
    didChangeValueForKey(QStringLiteral("presentedCapacityPercentage"));
}

void ApplicationDelegate::setReminderACThreshold(double threshold)
{
    if (threshold == m_reminderACThreshold)
        return;
    m_reminderACThreshold = threshold;
    m_reminderACLimitButton->setText(percentStyleText(threshold));
    defaults().setValue(Preferences::kNotifyDischargeThreshold, threshold);
    didChangeValueForKey(QStringLiteral("reminderACThreshold"));
}

void ApplicationDelegate::setNagACReminderLimitToDefault(bool useDefault)
{
    {
        // The slider's own clamping is not a choice of the user.
        const QSignalBlocker blocker(m_reminderACSlider);
        m_reminderACSlider->setMaximum(int(std::lround((useDefault ? kDefaultNagLimit : kExtendedNagLimit)
                                                       * kReminderSliderScale)));
    }
    setReminderACThreshold(useDefault ? kDefaultNagThreshold : kExtendedNagThreshold);
}

double ApplicationDelegate::presentedCapacityPercentage() const
{
    const QVSSmartBattery *battery = batteryUnit();
    if (!battery)
        return 0.0;
    return prefersFakeCapacityPercentage() ? battery->currentCapacityFakePercentage()
                                           : battery->currentCapacityPercentage();
}

void ApplicationDelegate::notifyUserChangedStatusItemVisibilityTo(bool visible)
{
    defaults().setValue(Preferences::kMenuBarDisplay, visible);
    if (!visible)
        updateDockSupportModeAfterUserInteraction(true);
}

bool ApplicationDelegate::isSystemOnReservePower() const
{
    return QVSSmartBattery::isSystemOnReservePower();
}

bool ApplicationDelegate::hasDefectiveBatteryDriver() const
{
    const QVSSmartBattery *battery = batteryUnit();
    return battery && battery->numberOfCells() == 0;
}

bool ApplicationDelegate::canProvideMaxCapacityHelp() const
{
    return NSProcessInfoQVSAdditions::operatingSystemVersionCode() >= 0x1100;
}

void ApplicationDelegate::didChangeValueForKey(const QString &key)
{
    emit valueChanged(key);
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
    if (battery == m_batteryUnit)
        return;
    m_batteryUnit = std::move(battery);
    QVSSmartBattery *b = m_batteryUnit.get();
    // The unused-battery count, the last announced percentage and the once-only flags start over.
    m_notificationRules.batteryWasAdopted(presentedCapacityPercentage());
    didChangeValueForKey(QStringLiteral("hasDefectiveBatteryDriver"));
    m_overviewWindowController->fillBatteryLines(b);
    m_features->setMaximumFor100PercentInHistoryWindows(b ? b->maximumCapacity() : 0.0);
    m_features->notifyCapacityLogAboutNewBattery(b);
    didChangeValueForKey(QStringLiteral("batteryUnit"));
    didChangeValueForKey(QStringLiteral("presentedCapacityPercentage"));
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
    std::shared_ptr<QVSSmartBattery> battery = m_batteryUnit;
    bool batteryChanged = false;
    bool haveBattery = true;
    if (!battery) {
        battery = firstAvailableBattery();
        if (battery) {
            setBatteryUnit(battery);
            batteryChanged = true;
        } else {
            haveBattery = false;
        }
    }
    if (haveBattery) {
        if (!battery->isBatteryPresent()) {
            setBatteryUnit(nullptr);
            batteryChanged = true;
        }
        if (overviewWindow()->isVisible())
            m_overviewWindowController->refreshValues(battery.get(), batteryChanged, [this] {
                didChangeValueForKey(QStringLiteral("batteryUnit"));
                didChangeValueForKey(QStringLiteral("presentedCapacityPercentage"));
                didChangeValueForKey(QStringLiteral("isSystemOnReservePower"));
            });
    }

    // The level this tick presents, read once for the Dock tile, the tray item and the rules.
    const double level = presentedCapacityPercentage();
    updateDockTile(level);
    updateStatusItem(level);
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
    m_notificationRules.setLastPresentedPercentage(presentedCapacityPercentage());
    m_notificationRules.setNotificationInhibitDate(now.addMSecs(qint64(kNotificationHoldBackSeconds * 1000.0)));
}

NotificationRules::Inputs ApplicationDelegate::notificationInputs(double level) const
{
    NotificationRules::Inputs inputs;
    inputs.battery = batteryUnit();
    inputs.presentedCapacityPercentage = level;
    inputs.prefersFakeCapacityPercentage = prefersFakeCapacityPercentage();
    inputs.isSystemOnReservePower = [this] { return isSystemOnReservePower(); };
    inputs.reminderACThreshold = m_reminderACThreshold;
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
    updateDockTile(presentedCapacityPercentage());
}

void ApplicationDelegate::updateDockTile(double level)
{
    m_dockTileController.update(batteryUnit(), level, dockDisplayMode(), prefersFakeCapacityPercentage());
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
// The tray item, its switches and the activation policy

void ApplicationDelegate::updateStatusItem(double level)
{
    if (!m_statusItemController)
        return;
    QVSSmartBattery *battery = batteryUnit();
    if (battery)
        m_statusItemController->setPercentageValue(level, isSystemOnReservePower(),
                                                   battery->isCharging());
    else
        m_statusItemController->setPercentageValue(-1.0, false, false);
    m_statusItemController->updateMenuWithDataFromBattery(battery);
}

void ApplicationDelegate::changeMenuBarDisplay(QObject *sender)
{
    if (!m_statusItemController)
        return;
    Defaults &d = defaults();
    if (!d.boolValue(Preferences::kMenuBarShowsPercentage) && d.boolValue(Preferences::kMenuBarOmitsIcon))
        d.setValue(Preferences::kMenuBarOmitsIcon, false);
    const bool display = d.boolValue(Preferences::kMenuBarDisplay);
    m_statusItemController->setVisible(display);
    m_statusItemController->setIsShowingPercentage(d.boolValue(Preferences::kMenuBarShowsPercentage));
    m_statusItemController->setIsSuppressingIcon(d.boolValue(Preferences::kMenuBarOmitsIcon));
    m_statusItemController->setCanReplaceMainMenu(d.boolValue(Preferences::kRemoveDockIconForMenuBarIcon));
    if (!display)
        d.setValue(Preferences::kRemoveDockIconForMenuBarIcon, false);
    if (sender != this)
        updateDockSupportModeAfterUserInteraction(true);
}

void ApplicationDelegate::toggleMenuBarPercentage(QObject *sender)
{
    const bool showing = !defaults().boolValue(Preferences::kMenuBarShowsPercentage);
    defaults().setValue(Preferences::kMenuBarShowsPercentage, showing);
    if (!showing && defaults().boolValue(Preferences::kMenuBarOmitsIcon))
        toggleMenuBarIconSuppression(sender);
    if (m_statusItemController)
        m_statusItemController->setIsShowingPercentage(showing);
}

void ApplicationDelegate::toggleMenuBarIconSuppression(QObject *sender)
{
    Q_UNUSED(sender);
    const bool suppressing = !defaults().boolValue(Preferences::kMenuBarOmitsIcon);
    defaults().setValue(Preferences::kMenuBarOmitsIcon, suppressing);
    if (m_statusItemController)
        m_statusItemController->setIsSuppressingIcon(suppressing);
}

void ApplicationDelegate::changeNagNotificationLimit(QObject *sender)
{
    Q_UNUSED(sender);
    if (!(m_keyboardModifiers() & Qt::AltModifier))
        return;
    setNagACReminderLimitToDefault(m_reminderACSlider->maximum()
                                   != int(std::lround(kDefaultNagLimit * kReminderSliderScale)));
}

void ApplicationDelegate::setKeyboardModifiersSource(std::function<Qt::KeyboardModifiers()> source)
{
    m_keyboardModifiers = std::move(source);
}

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

void ApplicationDelegate::registerMenuItem(QAction *item, QObject *target, const QString &action)
{
    if (!item)
        return;
    m_registeredMenuItems.insert(identityOfMenuItem(item), MenuItemCallDescription{item, target, action});
}

void ApplicationDelegate::unregisterAllMenuItemsForActivationHandling()
{
    m_registeredMenuItems.clear();
}

void ApplicationDelegate::performWithActivationHandlingActionForMenuItem(QObject *sender)
{
    if (!sender)
        return;
    const auto found = m_registeredMenuItems.constFind(identityOfMenuItem(sender));
    if (found == m_registeredMenuItems.constEnd()) {
        qCInfo(lcApp).noquote() << QStringLiteral("WARNING: could not determine registered menu item for activation "
                                                  "handling of redirected main menu call for %1!")
                                       .arg(sender->objectName().isEmpty() ? identityOfMenuItem(sender) : sender->objectName());
        return;
    }
    // The desktop brings the window forward that the command shows; there is no application to
    // activate as a whole.
    const MenuItemCallDescription call = *found;
    QObject *target = call.target ? call.target.data() : this;
    const QByteArray method = call.action.chopped(1).toUtf8();
    if (target == this) {
        const auto *item = qobject_cast<QAction *>(sender);
        if (!respondsToAction(call.action) || (item && !validateMenuItem(item)))
            return;
        performCommand(call.action, sender);
        return;
    }
    QMetaObject::invokeMethod(target, method.constData(), Q_ARG(QObject *, sender));
}

int ApplicationDelegate::activationPolicy() const
{
    return m_activationPolicy->policy();
}

void ApplicationDelegate::updateDockSupportModeAfterUserInteraction(bool byUser)
{
    const bool accessory = defaults().boolValue(Preferences::kMenuBarDisplay)
        && defaults().boolValue(Preferences::kRemoveDockIconForMenuBarIcon);
    const ActivationPolicy::Policy wanted = accessory ? ActivationPolicy::Accessory : ActivationPolicy::Regular;
    if (m_activationPolicy->policy() == wanted)
        return;
    const bool overviewVisible = overviewWindow()->isVisible();
    if (!m_activationPolicy->setPolicy(wanted)) {
        if (!byUser) {
            qCWarning(lcApp, "No system tray is available yet: Ampervale keeps its windows in the task bar and "
                             "runs from the tray only once a tray host starts.");
            return;
        }
        qCWarning(lcApp, "No system tray is available: Ampervale keeps its windows in the task bar.");
        platform::Alerts::shared().beep();
        const bool inTray = m_activationPolicy->policy() == ActivationPolicy::Accessory;
        defaults().setValue(Preferences::kRemoveDockIconForMenuBarIcon, inTray);
        if (m_statusItemController)
            m_statusItemController->setCanReplaceMainMenu(inTray);
        return;
    }
    if (!byUser)
        return;
    if (wanted == ActivationPolicy::Accessory)
        m_delayedCall(kReopenAfterPolicySwitchMs, [this, overviewVisible] {
            reopenPreferencesWindowAndConditionallyOverviewWindow(overviewVisible);
        });
    else
        reopenPreferencesWindowAndConditionallyOverviewWindow(overviewVisible);
}

void ApplicationDelegate::trayHostDidChange(bool present)
{
    if (present) {
        updateDockSupportModeAfterUserInteraction(false);
        return;
    }
    if (m_activationPolicy->policy() == ActivationPolicy::Accessory) {
        qCWarning(lcApp, "The tray host went away: Ampervale's windows come back to the task bar until it returns.");
        m_activationPolicy->setPolicy(ActivationPolicy::Regular);
    }
}

void ApplicationDelegate::reopenPreferencesWindowAndConditionallyOverviewWindow(bool overviewToo)
{
    if (overviewToo) {
        overviewWindow()->show();
        overviewWindow()->raise();
    }
    showPreferencesWindow(this);
}

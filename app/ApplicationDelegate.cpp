#include "app/ApplicationDelegate.h"

#include "app/bluetooth/BluetoothBatteryWindowController.h"
#include "app/history/ApplicationHistory.h"
#include "app/common/KeyValueBinding.h"
#include "app/overview/OverviewWindowController.h"
#include "app/common/PercentageValues.h"
#include "app/preferences/Preferences.h"
#include "app/capacity_log/CapacityLogController.h"

#include "device_data/NSProcessInfoQVSAdditions.h"
#include "device_data/QVSBluetoothDeviceBattery.h"
#include "device_data/QVSBluetoothHIDeviceMonitor.h"
#include "device_data/QVSBluetoothLEDeviceMonitor.h"
#include "device_data/QVSMachineInfo.h"
#include "platform/Alerts.h"
#include "platform/core/Bundle.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/core/Formatter.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/TerminationSignals.h"
#include "support/QVSAboutPanel.h"
#include "support/QVSTemperatureTransformer.h"
#include "support/QVSTimeUtilities.h"
#include "support/QVSValueTransformer.h"
#include "support/QVSValueTransformerRegistry.h"

#include "ui_MainMenu.h"
#include "ui_OverviewWindow.h"
#include "ui_PreferencesWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>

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

// The text of a value through the shared display value transformer of that name.
QString transformedText(const QString &transformerName, const QVariant &value)
{
    const QVSValueTransformer *transformer = QVSValueTransformerRegistry::valueTransformerForName(transformerName);
    return transformer ? transformer->transformedValue(value).toString() : QString();
}

// A fraction in the locale's percent style, whole percent ("12%").
QString percentStyleText(double fraction)
{
    const QLocale locale;
    return locale.toString(qint64(std::nearbyint(fraction * 100.0))) + locale.percent();
}

// The locale's medium date: its long date form without the weekday, with short month names
// ("Dec 11, 2016").
QString mediumDateText(const QDate &date)
{
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format.trimmed());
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
    : QVSApplicationDelegate(parent), m_history(std::make_unique<ApplicationHistory>())
{
    // Registered on every creation: the registered defaults live with the defaults object, which
    // tests replace between runs.
    setupUserDefaults();
    g_current = this;
    loadInterface();
    awakeFromNib();
}

ApplicationDelegate::~ApplicationDelegate()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (g_current == this)
        g_current = nullptr;
    // The windows go before the battery their bindings read.
    m_bluetoothWindowController.reset();
    m_overviewWindowController.reset();
    m_overviewWindow.reset();
    m_preferencesWindow.reset();
}

ApplicationDelegate *ApplicationDelegate::current()
{
    return g_current;
}

void ApplicationDelegate::loadInterface()
{
    m_overviewWindow = std::make_unique<QMainWindow>();
    Ui::OverviewWindow overview;
    overview.setupUi(m_overviewWindow.get());
    m_batteryLabelLine3 = overview.batteryLabelLine3;
    m_valueFieldLine3 = overview.valueFieldLine3;
    m_batteryLabelLine4 = overview.batteryLabelLine4;
    m_valueFieldLine4 = overview.valueFieldLine4;
    m_cellFields = {overview.cellField0, overview.cellField1, overview.cellField2, overview.cellField3};
    m_cellIndicators = {overview.cellIndicator0, overview.cellIndicator1, overview.cellIndicator2,
                        overview.cellIndicator3};
    m_computerManufacturerField = overview.computerManufacturerField;
    m_computerModelField = overview.computerModelField;
    m_computerProductionField = overview.computerProductionField;
    m_computerSerialField = overview.computerSerialField;
    m_modelIconView = overview.modelIconView;

    m_mainMenuBar = new QMenuBar;
    Ui::MainMenu menu;
    menu.setupUi(m_mainMenuBar);
    m_overviewWindow->setMenuBar(m_mainMenuBar);
    setMainMenu(m_mainMenuBar);

    m_preferencesWindow = std::make_unique<QWidget>();
    Ui::PreferencesWindow preferences;
    preferences.setupUi(m_preferencesWindow.get());
    m_notificationNotice = preferences.notificationNotice;
    m_preferencesTabView = preferences.preferencesTabView;
    m_reminderACSlider = preferences.reminderACSlider;
    m_reminderACLimitButton = preferences.reminderACLimitButton;

    m_dockMenu = std::make_unique<QMenu>();
    m_dockItemChargeLevel = m_dockMenu->addAction(QString());
    m_dockItemChargeLevel->setEnabled(false);
    m_dockItemRemainingTime = m_dockMenu->addAction(QString());
    m_dockItemRemainingTime->setEnabled(false);

    KeyValueBinding::bindAll(m_overviewWindow.get(), this);
    KeyValueBinding::bindAll(m_preferencesWindow.get(), this);
    connectActions(m_overviewWindow.get());
    connectActions(m_preferencesWindow.get());
    for (QMenu *submenu : m_mainMenuBar->findChildren<QMenu *>())
        connect(submenu, &QMenu::aboutToShow, this, [this, submenu] { validateMenu(submenu); });
}

void ApplicationDelegate::awakeFromNib()
{
    for (QLabel *field : {m_batteryLabelLine3, m_valueFieldLine3, m_batteryLabelLine4, m_valueFieldLine4,
                          m_computerManufacturerField, m_computerModelField, m_computerProductionField,
                          m_computerSerialField})
        field->setText(QString());
    for (QLabel *field : m_cellFields)
        field->setText(QString());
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
        connect(button, &QAbstractButton::clicked, this, [this, button, action] {
            if (respondsToAction(action))
                QMetaObject::invokeMethod(this, action.chopped(1).toUtf8().constData(),
                                          Q_ARG(QObject *, button));
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Life of the process

bool ApplicationDelegate::launch()
{
    if (!applicationWillFinishLaunching())
        return false;
    WindowRestoration::shared().restoreWindows();
    applicationDidFinishLaunching();
    return true;
}

bool ApplicationDelegate::applicationWillFinishLaunching()
{
    // 1-2. Identity and the library's start-up.
    setInternationalApplicationName(kApplicationName, kProductCode, kVersionCode, kApplicationName, kApplicationName);
    setupApplicationSupport();
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::kApplicationWillTerminateNotification, nullptr,
        [this](const platform::Notification &) { applicationWillTerminate(); });

    // 3. The windows this controller restores.
    WindowRestoration &restoration = WindowRestoration::shared();
    restoration.registerRestorationClass(kRestorationClassName, &ApplicationDelegate::restoreWindowWithIdentifier);
    restoration.setRestorationClass(m_overviewWindow.get(), kOverviewWindowIdentifier, kRestorationClassName);
    restoration.setRestorationClass(m_preferencesWindow.get(), kPreferencesWindowIdentifier, kRestorationClassName);
    if (QWidget *bluetooth = bluetoothWindow())
        restoration.setRestorationClass(bluetooth, kBluetoothWindowIdentifier, kRestorationClassName);
    restoration.registerRestorationClass(QVSAboutPanel::kRestorationClassName, [](const QString &identifier) {
        const QVSAboutPanel::Restoration answer = QVSAboutPanel::restoreWindowWithIdentifier(identifier);
        return WindowRestoration::Answer{answer.window, answer.error};
    });
    QVSAboutPanel::whenStandardPanelExists([](QVSAboutPanel &panel) {
        WindowRestoration::shared().setRestorationClass(panel.aboutPanel(), QVSAboutPanel::kRestorationIdentifier,
                                                        QVSAboutPanel::kRestorationClassName);
    });

    // 4-10.
    setupStatusItem();
    migrateDockPreference();
    loadPreferenceSettings();
    setupHistoryConfiguration();
    setupDockIcons();
    setupCapacityLog();
    m_overviewWindowController = std::make_unique<OverviewWindowController>(m_overviewWindow.get());

    // 11. A machine without a battery ends here. A battery that is listed but reports itself absent
    // is not held now; the output tick adopts it once it is present.
    std::vector<std::unique_ptr<QVSSmartBattery>> batteries = QVSSmartBattery::allBatteries();
    if (batteries.empty()) {
        stopForMissingBattery();
        return false;
    }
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

    // 15-16.
    setBatteryUnit(std::move(battery));
    setPrefersFakeCapacityPercentage(prefersFakeCapacityPercentage());

    // 17-20.
    startBluetoothMonitors();
    observeBluetoothDevices();
    updateOverviewWindowStaticParts();
    updateOutputChannels(this);
    performPeriodicTasks(this);
    return true;
}

void ApplicationDelegate::applicationDidFinishLaunching()
{
    if (defaults().boolValue(Preferences::kAutoOpenOverview)) {
        m_overviewWindow->show();
        m_overviewWindow->raise();
        m_overviewWindow->activateWindow();
    }
    const QVariant visible = defaults().value(Preferences::kVisibleHistoryWindows);
    if (visible.typeId() == QMetaType::QStringList || visible.typeId() == QMetaType::QVariantList
        || visible.typeId() == QMetaType::QString)
        openVisibleHistoryWindows(Defaults::stringListFrom(visible));
    changeMenuBarDisplay(this);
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
    savePersistentHistory();
    savePersistentLog();
    defaults().setValue(Preferences::kVisibleHistoryWindows, visibleHistoryTargets());
    WindowRestoration::shared().saveWindows();
    defaults().synchronize();
}

void ApplicationDelegate::applicationDidBecomeActive()
{
    m_notificationRules.applicationDidBecomeActive();
    updateOutputChannels(this);
    if (!m_overviewWindow->isVisible() && defaults().boolValue(Preferences::kAutoOpenOverview)) {
        m_overviewWindow->show();
        m_overviewWindow->raise();
    }
}

bool ApplicationDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    Q_UNUSED(hasVisibleWindows);
    if (!m_overviewWindow->isVisible() && defaults().boolValue(Preferences::kAutoOpenOverview)) {
        m_overviewWindow->show();
        m_overviewWindow->raise();
    }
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
    platform::Alerts::shared().runModal(alert);
    m_didStopStartup = true;
    platform::TerminationSignals::terminateAndExit(0);
}

void ApplicationDelegate::migrateDockPreference()
{
    if (defaults().contains(Preferences::kDockDisplayMode))
        return;
    qCInfo(platform::lcDefault, "Updating outdated preference value.");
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
    platform::AlertSpec alert;
    alert.style = platform::AlertStyle::Critical;
    alert.messageText = localized(QStringLiteral("The date setting appears to be incorrect. The capacity log has been disabled."));
    alert.informativeText = Format::fromTable(
        QStringLiteral("Your Mac is currently set to the date %@, which must be wrong. In order not to record invalid data, "
                       "the App won't update its battery capacity log until this problem is resolved and the App has been "
                       "restarted. Please quit the App and set the correct date."),
        {mediumDateText(now.toLocalTime().date())});
    alert.buttons = {localized(QStringLiteral("OK"))};
    platform::Alerts::shared().runModal(alert);
    m_isRejectingDateSetting = true;
}

void ApplicationDelegate::startBluetoothMonitors()
{
    QVSBluetoothHIDeviceMonitor::bluetoothHIDeviceMonitor();
    QVSBluetoothLEDeviceMonitor &leMonitor = QVSBluetoothLEDeviceMonitor::bluetoothLEDeviceMonitor();
    if (m_bluetoothWindowController)
        m_bluetoothWindowController->setLEDeviceMonitor(&leMonitor);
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
    scheduleBluetoothDevicesUpdate(isHID ? kHIDeviceUpdateDelayMs : kLEDeviceUpdateDelayMs);
}

void ApplicationDelegate::scheduleBluetoothDevicesUpdate(int delayMs)
{
    QTimer::singleShot(delayMs, this, [this] { updateBluetoothDevices(); });
}

void ApplicationDelegate::didRemoveBluetoothDevice(const platform::Notification &notification)
{
    Q_UNUSED(notification);
    updateBluetoothDevices();
}

// ---------------------------------------------------------------------------------------------
// Menus and window restoration

bool ApplicationDelegate::validateMenuItem(const QAction *item) const
{
    const QVSSmartBattery *battery = batteryUnit();
    switch (item->property("tag").toInt()) {
    case kTagExportCapacityLog:
        return isLogWindowKey();
    case kTagStackHistoryWindows:
    case kTagSuperimposeHistoryWindows:
        return visibleHistoryWindowCount() >= 2;
    case kTagChargeStrategy:
        return battery && battery->canProvideChargeStrategyData();
    case kTagMaxCapacityHelp:
        return canProvideMaxCapacityHelp();
    case kTagFailureDetails:
        return battery && battery->isFailing();
    case kTagPowerAdapter:
        return battery && battery->isACAdapterConnected();
    case kTagLongTermData:
        return battery && battery->canProvideLongTermHealthData();
    case kTagMenuBarIconSuppression:
        return isStatusItemShowingPercentage();
    default:
        return true;
    }
}

bool ApplicationDelegate::respondsToAction(const QString &action) const
{
    if (!action.endsWith(QLatin1Char(':')))
        return false;
    const QByteArray signature = QMetaObject::normalizedSignature(
        (action.chopped(1) + QStringLiteral("(QObject*)")).toUtf8().constData());
    return metaObject()->indexOfMethod(signature.constData()) >= 0;
}

void ApplicationDelegate::performMenuAction(QAction *item)
{
    const QString action = item->property(kMenuItemActionProperty).toString();
    if (!respondsToAction(action) || !validateMenuItem(item))
        return;
    QMetaObject::invokeMethod(this, action.chopped(1).toUtf8().constData(), Q_ARG(QObject *, item));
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

QWidget *ApplicationDelegate::bluetoothWindow()
{
    if (!m_bluetoothWindowController) {
        m_bluetoothWindowController = std::make_unique<BluetoothBatteryWindowController>();
        m_bluetoothWindowController->window();
        m_bluetoothWindowController->updateDevices(this);
    }
    return m_bluetoothWindowController->window();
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

void ApplicationDelegate::openBluetoothBatteryWindow(QObject *sender)
{
    bluetoothWindow();
    if (!m_bluetoothWindowController)
        return;
    m_bluetoothWindowController->updateValues();
    m_bluetoothWindowController->showWindow(sender);
}

// ---------------------------------------------------------------------------------------------
// Commands

void ApplicationDelegate::openOverviewWindow(QObject *sender)
{
    Q_UNUSED(sender);
    m_overviewWindow->show();
    m_overviewWindow->raise();
    m_overviewWindow->activateWindow();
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
    refreshTemperatureHistoryGraphs();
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
    fillBatteryLines(b);
    setMaximumFor100PercentInHistoryWindows(b ? b->maximumCapacity() : 0.0);
    notifyCapacityLogAboutNewBattery(b);
    didChangeValueForKey(QStringLiteral("batteryUnit"));
    didChangeValueForKey(QStringLiteral("presentedCapacityPercentage"));
}

void ApplicationDelegate::fillBatteryLines(const QVSSmartBattery *b)
{
    auto shortDate = [](const QDateTime &date) {
        return QLocale().toString(date.toLocalTime().date(), QLocale::ShortFormat);
    };
    const std::optional<QDateTime> date = b ? b->manufacturingDate() : std::nullopt;
    QString label3 = localized(QStringLiteral("Manufacturer:"));
    QString label4 = localized(QStringLiteral("Manufacturing date:"));
    QString value3;
    QString value4;
    if (b && !b->manufacturer().isEmpty() && date) {
        value3 = b->presentedManufacturer();
        value4 = shortDate(*date);
    } else if (b && !b->packLotCode().isEmpty() && !b->circuitBoardLotCode().isEmpty()
               && !b->firmwareVersion().isEmpty() && !b->hardwareVersion().isEmpty() && !b->cellVersion().isEmpty()) {
        label3 = localized(QStringLiteral("Pack/PCB Lot Codes:"));
        label4 = localized(QStringLiteral("FW/HW/Cell Versions:"));
        value3 = Format::plain(QStringLiteral("%@ / %@"), {b->packLotCode(), b->circuitBoardLotCode()});
        value4 = Format::plain(QStringLiteral("%@ / %@ / %@"),
                               {b->firmwareVersion(), b->hardwareVersion(), b->cellVersion()});
    } else {
        const QString manufacturer = b ? b->presentedManufacturer() : QString();
        value3 = manufacturer.isEmpty() ? localized(QStringLiteral("Unknown")) : manufacturer;
        value4 = date ? shortDate(*date) : localized(QStringLiteral("-Blocked by this OS-"));
    }
    m_batteryLabelLine3->setText(label3);
    m_batteryLabelLine4->setText(label4);
    m_valueFieldLine3->setText(value3);
    m_valueFieldLine4->setText(value4);
}

// ---------------------------------------------------------------------------------------------
// Ticks

bool ApplicationDelegate::beginTick(Tick tick)
{
    if (m_inTick) {
        m_deferredTicks |= tick;
        return false;
    }
    m_inTick = true;
    return true;
}

void ApplicationDelegate::endTick()
{
    m_inTick = false;
    if (!m_deferredTicks)
        return;
    const unsigned deferred = m_deferredTicks;
    m_deferredTicks = 0;
    QTimer::singleShot(0, this, [this, deferred] {
        if (deferred & OutputTick)
            updateOutputChannels(this);
        if (deferred & SamplingTick)
            performPeriodicTasks(this);
        if (deferred & SaveTick)
            performSavePersistentData(this);
    });
}

void ApplicationDelegate::startTimers()
{
    if (m_outputTimer)
        return;
    m_outputTimer = new QTimer(this);
    m_outputTimer->setTimerType(Qt::PreciseTimer);
    m_outputTimer->setInterval(kOutputTickMs);
    connect(m_outputTimer, &QTimer::timeout, this, [this] { updateOutputChannels(this); });

    // A coarse timer may drift by 5 % of the interval, more than the minute tick's 2 s allow.
    m_periodicTimer = new QTimer(this);
    m_periodicTimer->setTimerType(Qt::PreciseTimer);
    m_periodicTimer->setInterval(kSamplingTickMs);
    connect(m_periodicTimer, &QTimer::timeout, this, [this] { performPeriodicTasks(this); });

    // 5 % of five minutes is 15 s, within the save tick's 30 s.
    m_saveTimer = new QTimer(this);
    m_saveTimer->setTimerType(Qt::CoarseTimer);
    m_saveTimer->setInterval(kSaveTickMs);
    connect(m_saveTimer, &QTimer::timeout, this, [this] { performSavePersistentData(this); });

    m_outputTimer->start();
    m_periodicTimer->start();
    m_saveTimer->start();
}

bool ApplicationDelegate::timersAreRunning() const
{
    return m_outputTimer && m_outputTimer->isActive() && m_periodicTimer->isActive() && m_saveTimer->isActive();
}

void ApplicationDelegate::updateOutputChannels(QObject *sender)
{
    Q_UNUSED(sender);
    if (!beginTick(OutputTick))
        return;
    checkForWakeUpFromSleepMode();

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
        updateOverviewValues(battery.get(), batteryChanged);
    }

    updateDockTile();
    updateStatusItem();
    checkForNotifications();
    endTick();
}

void ApplicationDelegate::updateOverviewValues(const QVSSmartBattery *battery, bool batteryChanged)
{
    if (!m_overviewWindow->isVisible())
        return;
    if (!batteryChanged) {
        didChangeValueForKey(QStringLiteral("batteryUnit"));
        didChangeValueForKey(QStringLiteral("presentedCapacityPercentage"));
        didChangeValueForKey(QStringLiteral("isSystemOnReservePower"));
    }
    const QVSValueTransformer *voltage =
        QVSValueTransformerRegistry::valueTransformerForName(QStringLiteral("QVSBattVoltageTransformer"));
    for (int i = 0; i < 4; ++i) {
        const double v = battery ? battery->cellVoltageAtIndex(quint64(i)) : 0.0;
        const QString text = voltage->transformedValue(v).toString();
        if (m_cellFields[size_t(i)]->text() != text)
            m_cellFields[size_t(i)]->setText(text);
        QProgressBar *indicator = m_cellIndicators[size_t(i)];
        const double millivolts = v * 1000.0;
        indicator->setValue(std::isfinite(millivolts)
                                ? int(qBound(double(indicator->minimum()), millivolts, double(indicator->maximum())))
                                : indicator->minimum());
    }
}

void ApplicationDelegate::performPeriodicTasks(QObject *sender)
{
    Q_UNUSED(sender);
    if (!beginTick(SamplingTick))
        return;
    m_lastPeriodicTimeStamp = platform::Clock::shared().now();
    updateBluetoothWindow();
    if (QVSSmartBattery *battery = batteryUnit()) {
        const ProcessActivity activity(kPeriodicActivityReason);
        sampleHistory(battery);
        refreshVisibleHistoryGraphs();
        if (!m_isRejectingDateSetting)
            addCapacityLogEntryIfNecessary(battery);
        checkUnusedBattery();
        checkCalibration();
    }
    endTick();
}

void ApplicationDelegate::checkForNotifications()
{
    NotificationRules::Inputs inputs;
    inputs.battery = batteryUnit();
    inputs.presentedCapacityPercentage = presentedCapacityPercentage();
    inputs.prefersFakeCapacityPercentage = prefersFakeCapacityPercentage();
    inputs.isSystemOnReservePower = [this] { return isSystemOnReservePower(); };
    inputs.reminderACThreshold = m_reminderACThreshold;
    m_notificationRules.checkForNotifications(inputs);
}

void ApplicationDelegate::checkUnusedBattery()
{
    m_notificationRules.checkForUnusedBattery(batteryUnit());
}

void ApplicationDelegate::checkCalibration()
{
    m_notificationRules.checkForCalibration(batteryUnit());
}

void ApplicationDelegate::performSavePersistentData(QObject *sender)
{
    Q_UNUSED(sender);
    if (!beginTick(SaveTick))
        return;
    savePersistentHistory();
    savePersistentLog();
    endTick();
}

void ApplicationDelegate::checkForWakeUpFromSleepMode()
{
    if (!m_lastPeriodicTimeStamp)
        return;
    const QDateTime now = platform::Clock::shared().now();
    if (double(m_lastPeriodicTimeStamp->msecsTo(now)) / 1000.0 > kWakeGapSeconds)
        takeWake(now);
}

void ApplicationDelegate::takeWake(const QDateTime &now)
{
    // The change of charge during the pause is not announced, and the rules keep quiet a while.
    m_notificationRules.setLastPresentedPercentage(presentedCapacityPercentage());
    m_notificationRules.setNotificationInhibitDate(now.addMSecs(qint64(kNotificationHoldBackSeconds * 1000.0)));
    // The missed sampling tick runs at once; the minute timer starts over from it. Before the
    // timers run (during the start) there is no timer to move.
    if (m_periodicTimer) {
        m_periodicTimer->start();
        QTimer::singleShot(0, this, [this] { performPeriodicTasks(this); });
    }
}

// ---------------------------------------------------------------------------------------------
// Capacity log

void ApplicationDelegate::setupCapacityLog()
{
    m_logController = std::make_unique<CapacityLogController>();
    m_logController->setDateRejectionSource([this] { return isRejectingDateSetting(); });
    m_logController->loadPersistentLog();
}

void ApplicationDelegate::notifyCapacityLogAboutNewBattery(QVSSmartBattery *battery)
{
    if (m_logController)
        m_logController->notifyAboutNewBattery(battery);
}

void ApplicationDelegate::addCapacityLogEntryIfNecessary(QVSSmartBattery *battery)
{
    if (m_logController)
        m_logController->addLogEntryIfNecessaryForBattery(battery);
}

void ApplicationDelegate::savePersistentLog()
{
    if (m_logController)
        m_logController->savePersistentLog();
}

// ---------------------------------------------------------------------------------------------
// Overview and Dock

void ApplicationDelegate::updateOverviewWindowStaticParts()
{
    const QIcon icon = computerIcon();
    m_modelIconView->setPixmap(icon.pixmap(m_modelIconView->maximumSize()));
    const QString unknown = localized(QStringLiteral("Unknown"));
    const QVSMachineInfo *machine = QVSMachineInfo::sharedMachineInfo();

    // The fields show these texts as plain text (the interface file sets it): they come from the
    // firmware. A tool tip has no such setting and takes markup as rich text, so a model text that
    // looks like markup is handed over in its escaped form.
    QString model;
    if (machine)
        model = machine->systemMarketingName().isEmpty() ? machine->systemModelCode() : machine->systemMarketingName();
    m_computerModelField->setText(model);
    m_computerModelField->setToolTip(Qt::mightBeRichText(model) ? Qt::convertFromPlainText(model, Qt::WhiteSpaceNoWrap)
                                                                : model);

    QString serial = machine ? machine->systemSerialNumber() : QString();
    if (!machine || serial.startsWith(QVSMachineInfo::fallBackSerialNumberPrefix()))
        serial = unknown;
    m_computerSerialField->setText(serial);

    const std::optional<QString> vendor = machine ? machine->systemVendor() : std::nullopt;
    m_computerManufacturerField->setText(vendor && !vendor->isEmpty() ? *vendor : unknown);

    const std::optional<QString> week = QVSTimeUtilities::localizedDayRepresentationForDate(
        machine ? machine->systemProductionDate() : std::nullopt);
    m_computerProductionField->setText(week ? Format::fromTable(QStringLiteral("Week of %@"), {*week})
                                            : localized(QStringLiteral("Blocked (after August 2021)")));
}

void ApplicationDelegate::setupDockIcons()
{
    m_dockTile.setupDockIcons();
}

void ApplicationDelegate::updateDockTile()
{
    const QVSSmartBattery *battery = batteryUnit();
    const bool present = battery && battery->isBatteryPresent();
    updateDockMenu(battery, present);

    DockTile::State state;
    state.batteryPresent = present;
    if (present) {
        state.adapterConnected = battery->isACAdapterConnected();
        state.charging = battery->isCharging();
        state.presentedPercentage = presentedCapacityPercentage();
        const qint8 mode = dockDisplayMode();
        if (mode == DockTile::RemainingTime) {
            state.runningOnACPowerOnly = battery->isRunningOnACPowerOnly();
            state.estimatedRemainingMinutes = battery->estimatedRemainingMinutes();
        }
    }
    m_dockTile.update(state, dockDisplayMode());
}

void ApplicationDelegate::updateDockMenu(const QVSSmartBattery *battery, bool present)
{
    QString charge;
    QString time;
    if (present) {
        charge = localized(prefersFakeCapacityPercentage() ? QStringLiteral("User-oriented charge level: ")
                                                           : QStringLiteral("True charge level: "))
            + transformedText(QStringLiteral("QVSBattCapacityTransformer"), battery->currentCapacity());
        if (!battery->isRunningOnACPowerOnly())
            time = Format::plain(
                QStringLiteral("%@ %@"),
                {transformedText(QStringLiteral("QVSPowerConnectToTimeTitleTransformer"), battery->isACAdapterConnected()),
                 transformedText(QStringLiteral("QVSMinuteToTimeTransformer"),
                                 QVariant::fromValue(battery->estimatedRemainingMinutes()))});
    } else {
        charge = localized(QStringLiteral("No Battery Present"));
    }
    if (m_dockItemChargeLevel->text() != charge)
        m_dockItemChargeLevel->setText(charge);
    if (m_dockItemRemainingTime->text() != time)
        m_dockItemRemainingTime->setText(time);
}

// ---------------------------------------------------------------------------------------------
// History

void ApplicationDelegate::setupHistoryConfiguration()
{
    // The archive is named after the machine, so a home folder used on another machine starts a
    // history of its own.
    if (!m_history->setupHistoryConfiguration(QVSMachineInfo::sharedMachineInfo()->systemSerialNumber(), m_mainMenuBar))
        return;
    for (QAction *item : m_history->historyMenuItems()) {
        connect(item, &QAction::triggered, this, [this, item] { performMenuAction(item); });
    }
}

void ApplicationDelegate::openVisibleHistoryWindows(const QStringList &targets)
{
    for (const QString &target : targets) {
        if (HistoryWindowController *controller = m_history->historyController(target))
            controller->openHistoryWindow(this);
    }
}

void ApplicationDelegate::setMaximumFor100PercentInHistoryWindows(double maximumCapacity)
{
    m_history->setMaximumFor100PercentInHistoryWindows(maximumCapacity);
}

void ApplicationDelegate::sampleHistory(QVSSmartBattery *battery)
{
    m_history->sampleHistory(battery);
}

void ApplicationDelegate::refreshVisibleHistoryGraphs()
{
    m_history->refreshVisibleHistoryGraphs();
}

void ApplicationDelegate::savePersistentHistory()
{
    m_history->savePersistentHistory();
}

QStringList ApplicationDelegate::visibleHistoryTargets() const
{
    return m_history->visibleHistoryTargets();
}

int ApplicationDelegate::visibleHistoryWindowCount() const
{
    return int(m_history->visibleHistoryWindows().size());
}

void ApplicationDelegate::refreshTemperatureHistoryGraphs()
{
    m_history->refreshTemperatureHistoryGraphs();
}

void ApplicationDelegate::openHistoryWindow(QObject *sender)
{
    m_history->openHistoryWindow(sender);
}

void ApplicationDelegate::exportAllHistoryBuffers(QObject *sender)
{
    m_history->exportAllHistoryBuffers(sender);
}

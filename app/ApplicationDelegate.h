#pragma once
// The application controller: the life of the process (start-up, activation, reopen, shut-down),
// the preferences and their effects, the battery it follows, the work of the three ticks and the
// main menu's enabling. It hands the work on: the timers and the wake check to a TickScheduler, the
// overview window to its OverviewWindowController, the live application icon and the Dock menu to a
// DockTileController, and the history, capacity log, notification checks and Bluetooth monitors to
// its ApplicationFeatures.
//
// One instance lives for the whole run (main creates it); it loads the interface files
// "OverviewWindow", "PreferencesWindow" and "MainMenu" when it is created.
//
// The work of the ticks (see TickScheduler for when they run):
//   output tick    wake check; the battery (adopted when none is held, dropped when gone), the
//                  overview's values while it is visible, the Dock tile and menu, the rules
//   sampling tick  with a battery: history samples, visible graphs, today's capacity reading
//                  (not while the date is rejected), the unused-battery and calibration warnings
//   save tick      history archive, capacity log
// A wake takes the present level as already announced and holds the rules back for 20 s.
//
// Observers: valueChanged(key) announces a change of one of the properties below; the key-value
// bindings of the windows re-read on it. While the overview window is visible, every output tick
// announces "batteryUnit", "presentedCapacityPercentage" and "isSystemOnReservePower".
//
// The menu items carry their command in the dynamic property "action" ("openOverviewWindow:") and
// their number in "tag"; an item is enabled when its command is registered in the command registry
// (commands()) and the rule registered for its tag holds. The features register their commands
// there, and so does the controller.
// The controller is the features' ApplicationContext and the tray item's StatusItemHost.

#include "app/ApplicationFeatures.h"
#include "app/common/ApplicationContext.h"
#include "app/common/CommandRegistry.h"
#include "app/common/WindowRestoration.h"
#include "app/notifications/NotificationRules.h"
#include "app/overview/DockTileController.h"
#include "app/tray/StatusItemHost.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/core/NotificationCenter.h"
#include "support/QVSApplicationDelegate.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class ApplicationHistory;
class BluetoothBatteryWindowController;
class CapacityLogController;
class ActivationPolicy;
class InformationSheets;
class MainMenuKeyEquivalents;
class OverviewWindowController;
class StandardApplicationFeatures;
class StatusItemController;
class TickScheduler;
class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSlider;
class QTabWidget;
class QWidget;

class ApplicationDelegate : public QVSApplicationDelegate, public ApplicationContext, public StatusItemHost
{
    Q_OBJECT
    Q_PROPERTY(QVSSmartBattery *batteryUnit READ batteryUnit)
    Q_PROPERTY(double presentedCapacityPercentage READ presentedCapacityPercentage)
    Q_PROPERTY(bool isSystemOnReservePower READ isSystemOnReservePower)
    Q_PROPERTY(bool hasDefectiveBatteryDriver READ hasDefectiveBatteryDriver)
    Q_PROPERTY(bool canProvideMaxCapacityHelp READ canProvideMaxCapacityHelp)
    Q_PROPERTY(quint64 preferredTemperatureUnit READ preferredTemperatureUnit WRITE setPreferredTemperatureUnit)
    Q_PROPERTY(qint8 dockDisplayMode READ dockDisplayMode WRITE setDockDisplayMode)
    Q_PROPERTY(bool allowsNegativeCurrents READ allowsNegativeCurrents WRITE setAllowsNegativeCurrents)
    Q_PROPERTY(bool prefersFakeCapacityPercentage READ prefersFakeCapacityPercentage WRITE setPrefersFakeCapacityPercentage)
    Q_PROPERTY(double reminderACThreshold READ reminderACThreshold WRITE setReminderACThreshold)

public:
    // Identity handed to the base class.
    inline static const QString kApplicationName = QStringLiteral("Ampervale");
    static constexpr quint64 kProductCode = 0;
    static constexpr quint64 kVersionCode = 0x490;

    // The restoration class name of the windows this controller brings back.
    inline static const QString kRestorationClassName = QStringLiteral("ApplicationDelegate");
    inline static const QString kOverviewWindowIdentifier = QStringLiteral("OverviewWindow");
    inline static const QString kPreferencesWindowIdentifier = QStringLiteral("PreferencesWindow");
    inline static const QString kBluetoothWindowIdentifier = QStringLiteral("BluetoothWindow");

    // After a wake the notification rules keep quiet this long.
    static constexpr double kNotificationHoldBackSeconds = 20.0;
    inline static const QString kPeriodicActivityReason = QStringLiteral("Periodic battery status check.");

    // A clock that reads earlier than 2016-12-11 23:00:00 UTC is taken as wrong.
    static QDateTime clockReference();

    // The tag of the tray's icon-suppression switch, the controller's own command with a rule (the
    // features' tags are theirs).
    static int tagForMenuBarIconSuppressionItem() { return kTagMenuBarIconSuppression; }

    // The slider maximum and threshold of the connect-adapter reminder's two ranges.
    static constexpr double kDefaultNagLimit = 0.2;
    static constexpr double kDefaultNagThreshold = 0.12;
    static constexpr double kExtendedNagLimit = 0.66;
    static constexpr double kExtendedNagThreshold = 0.5;
    static constexpr double kLowestReminderThreshold = 0.05;
    // Slider positions per unit of the threshold.
    static constexpr double kReminderSliderScale = 1000.0;

    // Registers the preference defaults on first use (once per process), loads the interface files.
    explicit ApplicationDelegate(QObject *parent = nullptr);
    ~ApplicationDelegate() override;

    // The controller of this run (the application's delegate), or nullptr.
    static ApplicationDelegate *current();

    // Registers the 24 preference defaults; runs once, before the first instance is made.
    static void setupUserDefaults();

    // The feature controllers the steps drive (the standard set unless another was handed over).
    ApplicationFeatures &features() const { return *m_features; }
    // Hands the steps to features from now on (nullptr: back to the standard set). Before the start.
    void setFeatures(std::unique_ptr<ApplicationFeatures> features);

    // ---- Life of the process --------------------------------------------------------------------
    // The whole start: applicationWillFinishLaunching, the restoration of the windows open at the
    // last quit, applicationDidFinishLaunching. False when the start stopped (no battery), or a
    // termination arrived while a modal alert of the start was open (the shut-down saves have run):
    // the process then ends with status 0 without running its event loop.
    bool launch();
    // The first half of the start. False when it stopped for lack of a battery (asked first, before
    // anything is loaded or stored), or a termination came while the clock alert was open.
    bool applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // The shut-down saves; runs on the will-terminate notification, once.
    void applicationWillTerminate();
    void applicationDidBecomeActive();
    // A later start asked this instance to come forward: the overview window is shown and raised,
    // whatever "AutoOpenOverview" says (a later start is the way back to a running instance that
    // shows no window). Answers true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // The Dock menu's texts (not shown on this desktop; its two items are retitled every tick).
    QMenu *applicationDockMenu() const { return m_dockTileController.dockMenu(); }

    // Whether a menu item (by its "tag") is enabled now: the tray icon's suppression while the tray
    // shows the percentage; any other tag by the rule registered with its command.
    bool validateMenuItem(const QAction *item) const override;
    // Whether the command an item names in its "action" is registered.
    bool respondsToAction(const QString &action) const override;
    // Runs the item's command when it is enabled.
    void performMenuAction(QAction *item) override;

    // ---- The application context --------------------------------------------------------------------
    CommandRegistry &commands() override { return m_commands; }
    QMenuBar *mainMenu() const override { return QVSApplicationDelegate::mainMenu(); }
    QString applicationName() const override { return QVSApplicationDelegate::applicationName(); }
    std::optional<QString> localizedNameOfPreferencesApp() override
    {
        return QVSApplicationDelegate::localizedNameOfPreferencesApp();
    }

    // The window for a restoration identifier (the overview and preferences windows), or the
    // library's restoration error.
    static WindowRestoration::Answer restoreWindowWithIdentifier(const QString &identifier);

    // ---- The battery ------------------------------------------------------------------------------
    // The first listed battery that reports itself present, or nullptr.
    static std::shared_ptr<QVSSmartBattery> firstAvailableBattery();
    QVSSmartBattery *batteryUnit() const override { return m_batteryUnit.get(); }
    // Adopts battery (nullptr: none). Adopting the battery already held does nothing.
    void setBatteryUnit(std::shared_ptr<QVSSmartBattery> battery);

    // ---- The ticks --------------------------------------------------------------------------------
    void checkForWakeUpFromSleepMode();
    void updateDockTile();
    void updateOverviewWindowStaticParts();
    void setupDockIcons();
    // Starts the three timers (once).
    void startTimers();
    bool timersAreRunning() const;

    // ---- Preferences ------------------------------------------------------------------------------
    void loadPreferenceSettings();
    quint64 preferredTemperatureUnit() const;
    void setPreferredTemperatureUnit(quint64 unit);
    qint8 dockDisplayMode() const;
    void setDockDisplayMode(qint8 mode);
    bool allowsNegativeCurrents() const;
    void setAllowsNegativeCurrents(bool allow);
    bool prefersFakeCapacityPercentage() const;
    void setPrefersFakeCapacityPercentage(bool prefer);
    double reminderACThreshold() const { return m_reminderACThreshold; }
    void setReminderACThreshold(double threshold);
    // The user-oriented or the true charge level of the battery held, as preferred; 0 without one.
    double presentedCapacityPercentage() const;
    // Selects the default range of the reminder slider (maximum 0.2, threshold 0.12) or the
    // extended one (0.66, 0.5).
    void setNagACReminderLimitToDefault(bool useDefault);
    // Stores whether the tray item is shown; an item the desktop took away also ends running from
    // the tray only.
    void notifyUserChangedStatusItemVisibilityTo(bool visible) override;

    // ---- The tray item and the activation policy ---------------------------------------------------
    // The tray item (made at start-up; nullptr before).
    StatusItemController *statusItemController() const { return m_statusItemController.get(); }
    // The tray menu's items that stand for main-menu commands, under identityOfMenuItem().
    void registerMenuItem(QAction *item, QObject *target, const QString &action) override;
    void unregisterAllMenuItemsForActivationHandling() override;
    const QHash<QString, MenuItemCallDescription> &registeredMenuItems() const override { return m_registeredMenuItems; }
    static QString identityOfMenuItem(const QObject *item) { return ::identityOfMenuItem(item); }
    QObject *commandReceiver() override { return this; }
    // 0: windows in the task bar with their menu bar; 1: run from the tray item only.
    int activationPolicy() const;
    // Applies the policy the tray preferences ask for. A policy the user asks for that cannot be set
    // (no system tray) beeps and sets "RemoveDockIconForMenuBarIcon" back to the policy in force;
    // at start-up or when a tray host changes, the choice is kept (logged) and applied once a tray
    // host starts (trayHostDidChange). After a change by
    // the user the preferences window comes forward again, with the overview when it was visible
    // (1 s later when switching to the tray, at once when switching back; no restart).
    void updateDockSupportModeAfterUserInteraction(bool byUser);
    void reopenPreferencesWindowAndConditionallyOverviewWindow(bool overviewToo);
    // The desktop's tray host went away (false: the windows come back to the task bar with their
    // menu bar, the preferences are kept) or started (true: the tray preferences apply again).
    void trayHostDidChange(bool present) override;
    static constexpr int kReopenAfterPolicySwitchMs = 1000;
    // The modifier keys of the event being handled (replaceable for tests that click without keys).
    void setKeyboardModifiersSource(std::function<Qt::KeyboardModifiers()> source);

    // Observers of the Bluetooth device notifications: bluetoothDeviceListChanged is emitted 10 s
    // after a HID device is added (it needs that long to report its battery), on the next pass of
    // the event loop for an LE device, and at once after a removal.
    void didAddBluetoothDevice(const platform::Notification &notification);
    void didRemoveBluetoothDevice(const platform::Notification &notification);
    static constexpr int kHIDeviceUpdateDelayMs = 10000;
    static constexpr int kLEDeviceUpdateDelayMs = 0;

    // ---- Derived values ---------------------------------------------------------------------------
    bool isSystemOnReservePower() const;
    bool hasDefectiveBatteryDriver() const;
    bool canProvideMaxCapacityHelp() const override;

    // ---- State ------------------------------------------------------------------------------------
    // When the last sampling tick began.
    std::optional<QDateTime> lastPeriodicTimeStamp() const;
    // The state of the notification rules and the warnings (held by notificationRules()).
    std::optional<QDateTime> notificationInhibitDate() const { return m_notificationRules.notificationInhibitDate(); }
    qint8 lastPresentedPercentage() const { return m_notificationRules.lastPresentedPercentage(); }
    bool hasSentReserveNotification() const { return m_notificationRules.hasSentReserveNotification(); }
    bool hasSentFullNotification() const { return m_notificationRules.hasSentFullNotification(); }
    bool hasSentFakeFullNotification() const { return m_notificationRules.hasSentFakeFullNotification(); }
    std::optional<QDateTime> nextACReminderTime() const { return m_notificationRules.nextACReminderTime(); }
    std::optional<QDateTime> unusedBatteryTimeStamp() const { return m_notificationRules.unusedBatteryTimeStamp(); }
    std::optional<QDateTime> calibrationWarnTimeStamp() const { return m_notificationRules.calibrationWarnTimeStamp(); }
    qint64 pendingUnusedAttRequest() const { return m_notificationRules.pendingUnusedAttRequest(); }
    // The notification rules, the unused-battery and calibration warnings and their windows.
    NotificationRules &notificationRules() { return m_notificationRules; }
    bool isRejectingDateSetting() const { return m_isRejectingDateSetting; }
    // True when the start stopped for lack of a battery.
    bool didStopStartup() const { return m_didStopStartup; }
    const DockTileController &dockTileController() const { return m_dockTileController; }
    // The overview window's controller (made with the controller; the window's frame is restored
    // at start-up step 10).
    OverviewWindowController *overviewWindowController() const { return m_overviewWindowController.get(); }
    // The capacity log of the standard features (created and loaded at start-up step 9; nullptr
    // before).
    CapacityLogController *logController() const;
    // The 48-hour history: datasets, buffers, history windows, archive and CSV export.
    ApplicationHistory &history() const { return *m_history; }
    // The Bluetooth battery window and its tray lines (created at start-up step 3; nullptr before).
    BluetoothBatteryWindowController *bluetoothWindowController() const override { return m_bluetoothWindowController.get(); }

    // ---- Windows and outlets of the interface files -----------------------------------------------
    QMainWindow *overviewWindow() const override;
    QWidget *preferencesWindow() const { return m_preferencesWindow.get(); }
    QMenuBar *mainMenuBar() const { return m_mainMenuBar; }
    QLabel *notificationNotice() const { return m_notificationNotice; }
    QTabWidget *preferencesTabView() const { return m_preferencesTabView; }
    QSlider *reminderACSlider() const { return m_reminderACSlider; }
    QPushButton *reminderACLimitButton() const { return m_reminderACLimitButton; }

public slots:
    // The three ticks (the sender is not read).
    void updateOutputChannels(QObject *sender = nullptr);
    void performPeriodicTasks(QObject *sender = nullptr);
    void performSavePersistentData(QObject *sender = nullptr);

    // Commands of the interface files.
    void changeNotifications(QObject *sender = nullptr);
    // The tray preferences and switches.
    void changeMenuBarDisplay(QObject *sender = nullptr);
    void toggleMenuBarPercentage(QObject *sender = nullptr);
    void toggleMenuBarIconSuppression(QObject *sender = nullptr);
    // With the Alt key held: swaps the reminder slider's range (and resets its threshold).
    void changeNagNotificationLimit(QObject *sender = nullptr);
    // Opens the manual ("URL_PDFMANUAL"); a failure beeps and is logged.
    void navigateToPDFManual(QObject *sender = nullptr);
    // A tray-menu item standing for a main-menu command: the command, with the item as sender.
    void performWithActivationHandlingActionForMenuItem(QObject *sender = nullptr) override;
    void openOverviewWindow(QObject *sender = nullptr) override;
    void showPreferencesWindow(QObject *sender = nullptr);
    void performClose(QObject *sender = nullptr);
    void terminate(QObject *sender = nullptr);
    // The Bluetooth battery window rebuilds its device list.
    void updateBluetoothDevices();

public:
    // The information sheets, the power-adapter sheet and its last shown description.
    InformationSheets &informationSheets() const { return *m_informationSheets; }

signals:
    // A property of the controller changed (its name).
    void valueChanged(const QString &key);
    // The list of Bluetooth battery devices changed (see didAddBluetoothDevice).
    void bluetoothDeviceListChanged();

protected:
    // Announces a change of key to observers.
    void didChangeValueForKey(const QString &key);

public:
    // The Bluetooth battery window (its controller is made on the first call, at start-up step 3,
    // and builds its first device list).
    QWidget *bluetoothWindow();
    // Calls a function after delayMs on the event loop (the device-list updates after a Bluetooth
    // device was added). Replaceable, so a test can run the delayed calls itself.
    using DelayedCall = std::function<void(int delayMs, std::function<void()> call)>;
    void setDelayedCall(DelayedCall delayedCall);

private:
    // Sampling tick, also without a battery: the Bluetooth battery window's values.
    void updateBluetoothWindow();
    // Start-up step 9, after the capacity log is loaded: its window's battery and restoration.
    void setupCapacityLogWindow();
    void loadInterface();
    void connectActions(QWidget *root);
    void validateMenu(QMenu *menu);
    // The commands of the application's life, the tray switches and the preferences window.
    void registerCommands();
    // Runs the registered command action with sender.
    void performCommand(const QString &action, QObject *sender);
    void migrateDockPreference();
    void setReminderThresholdAtStart();
    void checkClock();
    void observeBluetoothDevices();
    void stopForMissingBattery();
    void setupHistoryConfiguration();
    // The rules' inputs with the level the tick presents.
    NotificationRules::Inputs notificationInputs(double level) const;
    // The Dock tile, and the tray item's picture and lines, with the level the tick presents.
    void updateDockTile(double level);
    void updateStatusItem(double level);

    // The work of the ticks and of a wake (run by the tick scheduler).
    void outputTick();
    void samplingTick();
    void saveTick();
    void takeWake(const QDateTime &now);

    // Interface.
    std::unique_ptr<OverviewWindowController> m_overviewWindowController;
    std::unique_ptr<QWidget> m_preferencesWindow;
    QMenuBar *m_mainMenuBar = nullptr;   // owned by the overview window
    QLabel *m_notificationNotice = nullptr;
    QTabWidget *m_preferencesTabView = nullptr;
    QSlider *m_reminderACSlider = nullptr;
    QPushButton *m_reminderACLimitButton = nullptr;
    DockTileController m_dockTileController;

    // The feature controllers and their commands.
    CommandRegistry m_commands;
    std::unique_ptr<ApplicationHistory> m_history;
    std::unique_ptr<InformationSheets> m_informationSheets;
    std::unique_ptr<BluetoothBatteryWindowController> m_bluetoothWindowController;
    DelayedCall m_delayedCall = [this](int delayMs, std::function<void()> call) {
        QTimer::singleShot(delayMs, this, std::move(call));
    };
    NotificationRules m_notificationRules;
    std::unique_ptr<StandardApplicationFeatures> m_standardFeatures;
    std::unique_ptr<ApplicationFeatures> m_otherFeatures;   // handed over by setFeatures
    ApplicationFeatures *m_features = nullptr;              // the one of the two in use

    // The battery and the state of the start.
    std::shared_ptr<QVSSmartBattery> m_batteryUnit;
    double m_reminderACThreshold = 0.0;
    bool m_isRejectingDateSetting = false;
    bool m_didStopStartup = false;
    bool m_isStarting = false;   // in applicationWillFinishLaunching, or it stopped there
    bool m_hasTerminated = false;

    TickScheduler *m_tickScheduler = nullptr;   // a child of this controller

    // The tray item, the policy and the key equivalents in every window.
    std::unique_ptr<StatusItemController> m_statusItemController;
    std::unique_ptr<ActivationPolicy> m_activationPolicy;
    std::unique_ptr<MainMenuKeyEquivalents> m_keyEquivalents;
    QHash<QString, MenuItemCallDescription> m_registeredMenuItems;
    std::function<Qt::KeyboardModifiers()> m_keyboardModifiers;
};

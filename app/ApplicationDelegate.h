#pragma once
// The application controller: the life of the process (start-up, activation, reopen, shut-down),
// the preferences and their effects, the battery it follows, the three ticks, the overview window,
// the main menu's enabling, the live application icon and the Dock menu's texts.
//
// One instance lives for the whole run (main creates it); it loads the interface files
// "OverviewWindow", "PreferencesWindow" and "MainMenu" when it is created.
//
// Ticks (started by applicationDidFinishLaunching, QTimer):
//   output tick    every 1 s (precise)    wake check, overview, Dock tile and menu, status item, rules
//   sampling tick  every 60 s (precise)   Bluetooth window, then with a battery: history, graphs,
//                                         capacity log, warnings
//   save tick      every 300 s            history archive, capacity log
// Dates come from platform::Clock (the wall clock). The timers keep running while a modal dialog
// runs its own event loop (the ticks update the windows behind it), but a tick never runs inside
// another one: a tick that comes due while another is running is run once the running one ends.
// QTimer counts on a clock that stops while the machine sleeps, so a wake is recognised by the wall
// clock: more than 62 s (the sampling interval plus its 2 s tolerance) since the last sampling tick
// began.
//
// Observers: valueChanged(key) announces a change of one of the properties below; the key-value
// bindings of the windows re-read on it. While the overview window is visible, every output tick
// announces "batteryUnit", "presentedCapacityPercentage" and "isSystemOnReservePower".
//
// The menu items carry their command in the dynamic property "action" ("openOverviewWindow:") and
// their number in "tag"; an item is enabled when the controller has the command and
// validateMenuItem answers true.

#include "app/overview/DockTile.h"
#include "app/notifications/NotificationRules.h"
#include "app/common/WindowRestoration.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/core/NotificationCenter.h"
#include "support/QVSApplicationDelegate.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

class BluetoothBatteryWindowController;
class CapacityLogController;
class ApplicationHistory;
class OverviewWindowController;
class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;
class QWidget;

class ApplicationDelegate : public QVSApplicationDelegate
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

    // Tick intervals and tolerances.
    static constexpr int kOutputTickMs = 1000;
    static constexpr int kSamplingTickMs = 60000;
    static constexpr int kSaveTickMs = 300000;
    static constexpr double kSamplingToleranceSeconds = 2.0;
    // A wall-clock gap since the last sampling tick beyond this is taken as a wake from sleep.
    static constexpr double kWakeGapSeconds = kSamplingTickMs / 1000.0 + kSamplingToleranceSeconds;
    static constexpr double kNotificationHoldBackSeconds = 20.0;
    inline static const QString kPeriodicActivityReason = QStringLiteral("Periodic battery status check.");

    // A clock that reads earlier than 2016-12-11 23:00:00 UTC is taken as wrong.
    static QDateTime clockReference();

    // The menu item tags.
    enum MenuTag : int {
        kTagExportCapacityLog = 2020,
        kTagCapacityLogGraph = 4006,
        kTagStackHistoryWindows = 4100,
        kTagSuperimposeHistoryWindows = 4110,
        kTagChargeStrategy = 4150,
        kTagMaxCapacityHelp = 4160,
        kTagFailureDetails = 4170,
        kTagPowerAdapter = 4180,
        kTagLongTermData = 4190,
        kTagMenuBarIconSuppression = 10050,
    };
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

    // ---- Life of the process --------------------------------------------------------------------
    // The whole start: applicationWillFinishLaunching, the restoration of the windows open at the
    // last quit, applicationDidFinishLaunching. False when the start stopped (no battery): the
    // process is then ending with status 0.
    bool launch();
    // The first half of the start. False when it stopped for lack of a battery.
    bool applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // The shut-down saves; runs on the will-terminate notification, once.
    void applicationWillTerminate();
    void applicationDidBecomeActive();
    // A later start asked this instance to come forward. Answers true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // The Dock menu's texts (not shown on this desktop; its two items are retitled every tick).
    QMenu *applicationDockMenu() const { return m_dockMenu.get(); }

    // Whether a menu item (by its "tag") is enabled now.
    bool validateMenuItem(const QAction *item) const;
    // Whether the controller has the command an item names in its "action".
    bool respondsToAction(const QString &action) const;
    // Sends the item's command to the controller when it is enabled.
    void performMenuAction(QAction *item);

    // The window for a restoration identifier, or the library's restoration error.
    static WindowRestoration::Answer restoreWindowWithIdentifier(const QString &identifier);

    // ---- The battery ------------------------------------------------------------------------------
    // The first listed battery that reports itself present, or nullptr.
    static std::shared_ptr<QVSSmartBattery> firstAvailableBattery();
    QVSSmartBattery *batteryUnit() const { return m_batteryUnit.get(); }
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
    void notifyUserChangedStatusItemVisibilityTo(bool visible);

    // Observers of the Bluetooth device notifications: the device list is rebuilt 10 s after a HID
    // device is added (it needs that long to report its battery), on the next pass of the event
    // loop for an LE device, and at once after a removal.
    void didAddBluetoothDevice(const platform::Notification &notification);
    void didRemoveBluetoothDevice(const platform::Notification &notification);
    static constexpr int kHIDeviceUpdateDelayMs = 10000;
    static constexpr int kLEDeviceUpdateDelayMs = 0;

    // ---- Derived values ---------------------------------------------------------------------------
    bool isSystemOnReservePower() const;
    bool hasDefectiveBatteryDriver() const;
    bool canProvideMaxCapacityHelp() const;

    // ---- State ------------------------------------------------------------------------------------
    std::optional<QDateTime> lastPeriodicTimeStamp() const { return m_lastPeriodicTimeStamp; }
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
    const DockTile &dockTile() const { return m_dockTile; }
    OverviewWindowController *overviewWindowController() const { return m_overviewWindowController.get(); }
    // The capacity log (created and loaded at start-up step 9; nullptr before).
    CapacityLogController *logController() const { return m_logController.get(); }
    // The 48-hour history: datasets, buffers, history windows, archive and CSV export.
    ApplicationHistory &history() const { return *m_history; }
    // The Bluetooth battery window and its tray lines (created at start-up step 3; nullptr before).
    BluetoothBatteryWindowController *bluetoothWindowController() const { return m_bluetoothWindowController.get(); }

    // ---- Outlets of the interface files -----------------------------------------------------------
    QMainWindow *overviewWindow() const { return m_overviewWindow.get(); }
    QWidget *preferencesWindow() const { return m_preferencesWindow.get(); }
    QMenuBar *mainMenuBar() const { return m_mainMenuBar; }
    QAction *dockItemChargeLevel() const { return m_dockItemChargeLevel; }
    QAction *dockItemRemainingTime() const { return m_dockItemRemainingTime; }
    QLabel *batteryLabelLine3() const { return m_batteryLabelLine3; }
    QLabel *valueFieldLine3() const { return m_valueFieldLine3; }
    QLabel *batteryLabelLine4() const { return m_batteryLabelLine4; }
    QLabel *valueFieldLine4() const { return m_valueFieldLine4; }
    QLabel *cellField(int i) const { return m_cellFields.at(size_t(i)); }
    QProgressBar *cellIndicator(int i) const { return m_cellIndicators.at(size_t(i)); }
    QLabel *computerManufacturerField() const { return m_computerManufacturerField; }
    QLabel *computerModelField() const { return m_computerModelField; }
    QLabel *computerProductionField() const { return m_computerProductionField; }
    QLabel *computerSerialField() const { return m_computerSerialField; }
    QLabel *modelIconView() const { return m_modelIconView; }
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
    void openOverviewWindow(QObject *sender = nullptr);
    void showPreferencesWindow(QObject *sender = nullptr);
    void performClose(QObject *sender = nullptr);
    void terminate(QObject *sender = nullptr);
    // The Window menu's history items: the window of the item's "representedObject".
    void openHistoryWindow(QObject *sender = nullptr);
    // The export of all history curves as CSV (save panel, then the file).
    void exportAllHistoryBuffers(QObject *sender = nullptr);
    // The Bluetooth battery window: its values refreshed, then shown.
    void openBluetoothBatteryWindow(QObject *sender = nullptr);

signals:
    // A property of the controller changed (its name).
    void valueChanged(const QString &key);

protected:
    // ---- Steps that the later parts of the application take over ---------------------------------
    // Each does what the application can do so far; the comment names what joins it.

    // Start-up step 3: the Bluetooth battery window (its controller is created on the first call
    // and builds its first device list).
    virtual QWidget *bluetoothWindow();
    // Start-up step 4: the tray's status item controller.
    virtual void setupStatusItem() {}
    // Start-up step 7: the history datasets, buffers, windows and their archive.
    virtual void setupHistoryConfiguration();
    // Start-up step 9: the capacity log controller and its file.
    virtual void setupCapacityLog();
    // Start-up step 17: the two Bluetooth device monitors (process-wide, watching the shared
    // registry and Bluetooth central from then on).
    virtual void startBluetoothMonitors();
    // The Bluetooth battery window rebuilds its device list; after delayMs on the event loop.
    virtual void updateBluetoothDevices();
    virtual void scheduleBluetoothDevicesUpdate(int delayMs);
    // Did-finish step 2: the history windows open at the last quit ("VisibleHistoryWindows").
    virtual void openVisibleHistoryWindows(const QStringList &targets);
    // Did-finish step 3: the tray item and the activation policy from the preferences.
    virtual void changeMenuBarDisplay(QObject *sender) {}
    // The activation policy after a change of the tray preferences.
    virtual void updateDockSupportModeAfterUserInteraction(bool byUser) {}
    // Adoption step 8: the design capacity for the history windows that show percentages.
    virtual void setMaximumFor100PercentInHistoryWindows(double maximumCapacity);
    // Adoption step 9: the capacity log learns of the battery.
    virtual void notifyCapacityLogAboutNewBattery(QVSSmartBattery *battery);
    // Output tick step 4: the tray item.
    virtual void updateStatusItem() {}
    // Output tick step 5: the notification rules.
    virtual void checkForNotifications();
    // Sampling tick step 2: the Bluetooth battery window's values.
    virtual void updateBluetoothWindow();
    // Sampling tick steps 5 and 6: one sample per history dataset, then the visible graphs.
    virtual void sampleHistory(QVSSmartBattery *battery);
    virtual void refreshVisibleHistoryGraphs();
    // Sampling tick step 7: today's capacity reading.
    virtual void addCapacityLogEntryIfNecessary(QVSSmartBattery *battery);
    // Sampling tick step 8: the unused-battery and calibration warnings.
    virtual void checkUnusedBattery();
    virtual void checkCalibration();
    // Save tick and shut-down: the history archive and the capacity log.
    virtual void savePersistentHistory();
    virtual void savePersistentLog();
    // Shut-down step 3: the history targets whose windows are visible.
    virtual QStringList visibleHistoryTargets() const;
    // Menu validation: whether the capacity-log window is the key window, how many history windows
    // are visible, whether the tray item shows the percentage.
    virtual bool isLogWindowKey() const { return false; }
    virtual int visibleHistoryWindowCount() const;
    virtual bool isStatusItemShowingPercentage() const { return false; }
    // The temperature unit changed: the history graphs that draw temperatures.
    virtual void refreshTemperatureHistoryGraphs();

    // Announces a change of key to observers.
    void didChangeValueForKey(const QString &key);

private:
    enum Tick : unsigned { OutputTick = 1, SamplingTick = 2, SaveTick = 4 };

    void loadInterface();
    void awakeFromNib();
    void connectActions(QWidget *root);
    void validateMenu(QMenu *menu);
    void migrateDockPreference();
    void setReminderThresholdAtStart();
    void checkClock();
    void observeBluetoothDevices();
    void stopForMissingBattery();
    void fillBatteryLines(const QVSSmartBattery *battery);
    void updateOverviewValues(const QVSSmartBattery *battery, bool batteryChanged);
    void updateDockMenu(const QVSSmartBattery *battery, bool present);
    void takeWake(const QDateTime &now);

    // Runs a tick unless another one is running; then it runs once that one has ended.
    bool beginTick(Tick tick);
    void endTick();

    // Interface.
    std::unique_ptr<QMainWindow> m_overviewWindow;
    std::unique_ptr<QWidget> m_preferencesWindow;
    std::unique_ptr<QMenu> m_dockMenu;
    QMenuBar *m_mainMenuBar = nullptr;   // owned by the overview window
    QPointer<QAction> m_dockItemChargeLevel;
    QPointer<QAction> m_dockItemRemainingTime;
    QLabel *m_batteryLabelLine3 = nullptr;
    QLabel *m_valueFieldLine3 = nullptr;
    QLabel *m_batteryLabelLine4 = nullptr;
    QLabel *m_valueFieldLine4 = nullptr;
    std::array<QLabel *, 4> m_cellFields{};
    std::array<QProgressBar *, 4> m_cellIndicators{};
    QLabel *m_computerManufacturerField = nullptr;
    QLabel *m_computerModelField = nullptr;
    QLabel *m_computerProductionField = nullptr;
    QLabel *m_computerSerialField = nullptr;
    QLabel *m_modelIconView = nullptr;
    QLabel *m_notificationNotice = nullptr;
    QTabWidget *m_preferencesTabView = nullptr;
    QSlider *m_reminderACSlider = nullptr;
    QPushButton *m_reminderACLimitButton = nullptr;

    std::unique_ptr<OverviewWindowController> m_overviewWindowController;
    std::unique_ptr<CapacityLogController> m_logController;
    std::unique_ptr<ApplicationHistory> m_history;
    std::unique_ptr<BluetoothBatteryWindowController> m_bluetoothWindowController;

    // The battery and the state of the ticks.
    std::shared_ptr<QVSSmartBattery> m_batteryUnit;
    std::optional<QDateTime> m_lastPeriodicTimeStamp;
    double m_reminderACThreshold = 0.0;
    NotificationRules m_notificationRules;
    bool m_isRejectingDateSetting = false;
    bool m_didStopStartup = false;
    bool m_hasTerminated = false;

    DockTile m_dockTile;

    QTimer *m_outputTimer = nullptr;
    QTimer *m_periodicTimer = nullptr;
    QTimer *m_saveTimer = nullptr;
    bool m_inTick = false;
    unsigned m_deferredTicks = 0;
};

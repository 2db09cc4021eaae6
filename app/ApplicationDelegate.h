#pragma once
// The application controller: the life of the process (start-up, activation, reopen, shut-down),
// the battery it follows (adopted into the application model), the work of the three ticks and the
// main menu's enabling. It hands the rest on: the timers and the wake check to a TickScheduler, the
// overview window to its OverviewWindowController, the preferences window to its
// PreferencesWindowController, the tray item, its switches and the activation policy to the
// TrayFeature, the live application icon and the Dock menu to a DockTileController, and the
// history, capacity log, notification checks and Bluetooth monitors to its ApplicationFeatures.
//
// One instance lives for the whole run (main creates it); it loads the interface files
// "OverviewWindow" and "MainMenu" when it is created, and has the preferences window loaded.
//
// The work of the ticks (see TickScheduler for when they run):
//   output tick    wake check; the battery (adopted when none is held; when gone, the one present
//                  now adopted in its place, else none), the overview's values while it is visible,
//                  the Dock tile and the tray item, the rules. It also runs at once when the
//                  registry's battery entries change under the battery held (followBatteryEntries).
//   sampling tick  with a battery: history samples, visible graphs, today's capacity reading
//                  (not while the date is rejected), the unused-battery and calibration warnings
//   save tick      history archive, capacity log
// A wake takes the present level as already announced and holds the rules back for 20 s.
//
// Observers: the application model (applicationModel()) announces the battery, the presented level
// and the reserve flag; while the overview window is visible, every output tick whose battery
// values changed announces all three there.
//
// The menu items carry their command in the dynamic property "action" ("openOverviewWindow:") and
// their number in "tag"; an item is enabled when its command is registered in the command registry
// (commands()) and the rule registered for its tag holds. Every feature registers its own commands
// there; the controller registers those of the application's life (registerCommands).
// The controller is the features' ApplicationContext.

#include "app/ApplicationFeatures.h"
#include "app/common/ApplicationContext.h"
#include "app/common/ApplicationModel.h"
#include "app/common/CommandRegistry.h"
#include "app/common/WindowRestoration.h"
#include "app/notifications/NotificationRules.h"
#include "app/overview/DockTileController.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/SafeFile.h"
#include "support/QVSApplicationDelegate.h"

#include <QDateTime>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class ApplicationHistory;
class BluetoothBatteryWindowController;
class CapacityLogController;
class InformationSheets;
class MainMenuKeyEquivalents;
class OverviewWindowController;
class PreferencesWindowController;
class StandardApplicationFeatures;
class TickScheduler;
class TrayFeature;
class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

class ApplicationDelegate : public QVSApplicationDelegate, public ApplicationContext
{
    Q_OBJECT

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

    // Whether a menu item (by its "tag") is enabled now: by the rule registered for its tag.
    bool validateMenuItem(const QAction *item) const override;
    // Whether the command an item names in its "action" is registered.
    bool respondsToAction(const QString &action) const override;
    // Runs the item's command when it is enabled.
    void performMenuAction(QAction *item) override;

    // ---- The application context --------------------------------------------------------------------
    CommandRegistry &commands() override { return m_commands; }
    ApplicationModel &applicationModel() override { return m_model; }
    QMenuBar *mainMenu() const override { return QVSApplicationDelegate::mainMenu(); }
    QString applicationName() const override { return QVSApplicationDelegate::applicationName(); }
    std::optional<QString> localizedNameOfPreferencesApp() override
    {
        return QVSApplicationDelegate::localizedNameOfPreferencesApp();
    }

    // The window for a restoration identifier (the overview, preferences and Bluetooth windows), or
    // the library's restoration error.
    static WindowRestoration::Answer restoreWindowWithIdentifier(const QString &identifier);

    // ---- The battery ------------------------------------------------------------------------------
    // The first listed battery that reports itself present, or nullptr.
    static std::shared_ptr<QVSSmartBattery> firstAvailableBattery();
    QVSSmartBattery *batteryUnit() const override { return m_model.batteryUnit(); }
    // Adopts battery (nullptr: none) into the application model. Adopting the battery already held
    // does nothing.
    void setBatteryUnit(std::shared_ptr<QVSSmartBattery> battery);
    // Runs the output tick at once (on the next pass of the event loop) when the registry reports an
    // entry that left or arrived and the battery held is no longer there, or none is held and one
    // is there now: a pack taken out or put in is shown from the moment udev reports it, and the
    // windows never read the entry that left. Observed from the end of the start.
    void followBatteryEntries();
    bool canProvideMaxCapacityHelp() const override;

    // ---- The ticks --------------------------------------------------------------------------------
    void checkForWakeUpFromSleepMode();
    void updateDockTile();
    void updateOverviewWindowStaticParts();
    void setupDockIcons();
    // Starts the three timers (once).
    void startTimers();
    bool timersAreRunning() const;
    // When the last sampling tick began.
    std::optional<QDateTime> lastPeriodicTimeStamp() const;

    // Observers of the Bluetooth device notifications: bluetoothDeviceListChanged is emitted 10 s
    // after a HID device is added (it needs that long to report its battery), on the next pass of
    // the event loop for an LE device, and at once after a removal.
    void didAddBluetoothDevice(const platform::Notification &notification);
    void didRemoveBluetoothDevice(const platform::Notification &notification);
    static constexpr int kHIDeviceUpdateDelayMs = 10000;
    static constexpr int kLEDeviceUpdateDelayMs = 0;

    // ---- The features and the state of the start --------------------------------------------------
    // The notification rules, the unused-battery and calibration warnings and their windows.
    NotificationRules &notificationRules() { return m_notificationRules; }
    const NotificationRules &notificationRules() const { return m_notificationRules; }
    bool isRejectingDateSetting() const { return m_isRejectingDateSetting; }
    // True when the start stopped for lack of a battery.
    bool didStopStartup() const { return m_didStopStartup; }
    const DockTileController &dockTileController() const { return m_dockTileController; }
    // The overview window's controller (made with the controller; the window's frame is restored
    // at start-up step 10).
    OverviewWindowController *overviewWindowController() const { return m_overviewWindowController.get(); }
    // The preferences window and its values.
    PreferencesWindowController &preferences() const { return *m_preferences; }
    // The tray item (made at start-up step 3), its switches and the activation policy.
    TrayFeature &tray() const { return *m_tray; }
    // The capacity log of the standard features (created and loaded at start-up step 9; nullptr
    // before).
    CapacityLogController *logController() const;
    // The 48-hour history: datasets, buffers, history windows, archive and CSV export.
    ApplicationHistory &history() const { return *m_history; }
    // The Bluetooth battery window and its tray lines (created at start-up step 3; nullptr before).
    BluetoothBatteryWindowController *bluetoothWindowController() const { return m_bluetoothWindowController.get(); }
    // The information sheets, the power-adapter sheet and its last shown description.
    InformationSheets &informationSheets() const { return *m_informationSheets; }

    // ---- Windows ----------------------------------------------------------------------------------
    QMainWindow *overviewWindow() const override;
    QMenuBar *mainMenuBar() const { return m_mainMenuBar; }
    // The Bluetooth battery window (its controller is made on the first call, at start-up step 3,
    // and builds its first device list).
    QWidget *bluetoothWindow();
    // Calls a function after delayMs on the event loop (the device-list updates after a Bluetooth
    // device was added, the preferences window's return after a switch of the activation policy).
    // Replaceable, so a test can run the delayed calls itself.
    using DelayedCall = std::function<void(int delayMs, std::function<void()> call)>;
    void setDelayedCall(DelayedCall delayedCall);

public slots:
    // The three ticks (the sender is not read).
    void updateOutputChannels(QObject *sender = nullptr);
    void performPeriodicTasks(QObject *sender = nullptr);
    void performSavePersistentData(QObject *sender = nullptr);

    // Commands of the main menu that belong to the application's life.
    void openOverviewWindow(QObject *sender = nullptr) override;
    void performClose(QObject *sender = nullptr);
    void terminate(QObject *sender = nullptr);
    // Opens the manual ("URL_PDFMANUAL"); a failure beeps and is logged.
    void navigateToPDFManual(QObject *sender = nullptr);
    // The Bluetooth battery window rebuilds its device list.
    void updateBluetoothDevices();

signals:
    // The list of Bluetooth battery devices changed (see didAddBluetoothDevice).
    void bluetoothDeviceListChanged();

private:
    // Sampling tick, also without a battery: the Bluetooth battery window's values.
    void updateBluetoothWindow();
    // Start-up step 9, after the capacity log is loaded: its window's battery and restoration.
    void setupCapacityLogWindow();
    void loadInterface();
    // The commands of the application's life.
    void registerCommands();
    void connectMenuItems(QWidget *root);
    void validateMenu(QMenu *menu);
    void checkClock();
    void observeBluetoothDevices();
    // Has followBatteryEntries run after the registry's entries change.
    void observeBatteryEntries();
    void stopForMissingBattery();
    // Once, when the start found files it may not read or save (left alone for the run): an alert
    // that names them and says what to do. It does not wait for an answer. After the start, a save
    // that fails is told the same way, once per file.
    void tellAboutFiles();
    // The alert's texts for files noted: each file with its reason under the heading of its trouble,
    // the advice on permissions only where permissions are the cause; message gets the alert's
    // message for the first trouble.
    static QString fileNotesText(const QList<platform::SafeFile::FileNote> &notes, QString *message);
    static QString fileTroubleText(platform::SafeFile::FileTrouble trouble, const QString &files);
    static QString fileTroubleMessage(platform::SafeFile::FileTrouble trouble);
    // Writes the history archive, the capacity log and the settings (the visible windows and their
    // frames) once each.
    void saveEverything();
    void setupHistoryConfiguration();
    // The rules' inputs with the level the tick presents.
    NotificationRules::Inputs notificationInputs(double level) const;
    // The Dock tile with the level the tick presents.
    void updateDockTile(double level);

    // The work of the ticks and of a wake (run by the tick scheduler).
    void outputTick();
    void samplingTick();
    void saveTick();
    void takeWake(const QDateTime &now);

    // The commands and the values the windows bind to (they outlive every window).
    CommandRegistry m_commands;
    ApplicationModel m_model;

    // Interface.
    std::unique_ptr<OverviewWindowController> m_overviewWindowController;
    QMenuBar *m_mainMenuBar = nullptr;   // owned by the overview window
    DockTileController m_dockTileController;

    // The feature controllers.
    std::unique_ptr<ApplicationHistory> m_history;
    std::unique_ptr<InformationSheets> m_informationSheets;
    std::unique_ptr<PreferencesWindowController> m_preferences;
    std::unique_ptr<TrayFeature> m_tray;
    std::unique_ptr<BluetoothBatteryWindowController> m_bluetoothWindowController;
    DelayedCall m_delayedCall = [this](int delayMs, std::function<void()> call) {
        QTimer::singleShot(delayMs, this, std::move(call));
    };
    NotificationRules m_notificationRules;
    std::unique_ptr<StandardApplicationFeatures> m_standardFeatures;
    std::unique_ptr<ApplicationFeatures> m_otherFeatures;   // handed over by setFeatures
    ApplicationFeatures *m_features = nullptr;              // the one of the two in use

    // The state of the start.
    bool m_isRejectingDateSetting = false;
    bool m_didStopStartup = false;
    bool m_isTellingAboutFiles = false;   // an alert about files is queued
    bool m_isStarting = false;   // in applicationWillFinishLaunching, or it stopped there
    bool m_hasTerminated = false;
    bool m_batteryCheckPending = false;   // followBatteryEntries is posted

    TickScheduler *m_tickScheduler = nullptr;   // a child of this controller

    // The key equivalents in every window.
    std::unique_ptr<MainMenuKeyEquivalents> m_keyEquivalents;
};

#pragma once
// The list of the feature steps, written once: what the application controller asks of its feature
// controllers (the 48-hour history, the capacity log, the notification checks and the Bluetooth
// device monitors) at the steps of the start, the adoption of a battery, the ticks and the shut-down.
// The interface ApplicationFeatures, the standard set's declarations and the forwarding wrapper are
// all made from it, so adding a step is one entry here (plus its definition in
// StandardApplicationFeatures.cpp and the controller's call).
//
// A step is X(Result, name, parameters, arguments): the member function Result name parameters,
// forwarded as name arguments. A question is X(Result, name): the const member function
// Result name() const, which changes nothing. Each list calls X once per entry, in this order.

// ---- Start-up -----------------------------------------------------------------------------------
// setupHistoryConfiguration (step 7): the history datasets, buffers, windows and their archive; the
//   Window menu of mainMenu gets one item per history window. Answers those items (none when the
//   history is off).
// setupCapacityLog (step 9): the capacity log controller and its file.
// startBluetoothMonitors (step 17): the two Bluetooth device monitors (process-wide, watching the
//   shared registry and Bluetooth central from then on).
// openVisibleHistoryWindows (did-finish step 2): the history windows open at the last quit
//   ("VisibleHistoryWindows").
#define AMPERVALE_START_STEPS(X)                                                                   \
    X(QList<QAction *>, setupHistoryConfiguration, (QMenuBar *mainMenu), (mainMenu))              \
    X(void, setupCapacityLog, (), ())                                                              \
    X(void, startBluetoothMonitors, (), ())                                                        \
    X(void, openVisibleHistoryWindows, (const QStringList &targets, QObject *sender), (targets, sender))

// ---- Adoption of a battery (nullptr: none) ----------------------------------------------------
// setMaximumFor100PercentInHistoryWindows (step 8): the design capacity for the history windows that
//   show percentages.
// notifyCapacityLogAboutNewBattery (step 9): the capacity log learns of the battery.
#define AMPERVALE_ADOPTION_STEPS(X)                                                                \
    X(void, setMaximumFor100PercentInHistoryWindows, (double maximumCapacity), (maximumCapacity))  \
    X(void, notifyCapacityLogAboutNewBattery, (QVSSmartBattery *battery), (battery))

// ---- Output tick --------------------------------------------------------------------------------
// checkForNotifications: the notification rules on the controller's present values.
#define AMPERVALE_OUTPUT_TICK_STEPS(X)                                                             \
    X(void, checkForNotifications, (const NotificationRules::Inputs &inputs), (inputs))

// ---- Sampling tick (with a battery) -------------------------------------------------------------
// sampleHistory, refreshVisibleHistoryGraphs: one sample per history dataset, then the visible graphs.
// addCapacityLogEntryIfNecessary: today's capacity reading (not asked while the date setting is
//   rejected).
// checkUnusedBattery, checkCalibration: the unused-battery and calibration warnings.
#define AMPERVALE_SAMPLING_TICK_STEPS(X)                                                           \
    X(void, sampleHistory, (QVSSmartBattery *battery), (battery))                                 \
    X(void, refreshVisibleHistoryGraphs, (), ())                                                   \
    X(void, addCapacityLogEntryIfNecessary, (QVSSmartBattery *battery), (battery))                \
    X(void, checkUnusedBattery, (const QVSSmartBattery *battery), (battery))                       \
    X(void, checkCalibration, (const QVSSmartBattery *battery), (battery))

// ---- Save tick and shut-down --------------------------------------------------------------------
#define AMPERVALE_SAVE_STEPS(X)                                                                    \
    X(void, savePersistentHistory, (), ())                                                         \
    X(void, savePersistentLog, (), ())

// ---- Menus and preferences ----------------------------------------------------------------------
// refreshTemperatureHistoryGraphs: the temperature unit changed: the history graphs that draw
//   temperatures.
#define AMPERVALE_PREFERENCE_STEPS(X)                                                              \
    X(void, refreshTemperatureHistoryGraphs, (), ())

#define AMPERVALE_FEATURE_STEPS(X)                                                                 \
    AMPERVALE_START_STEPS(X)                                                                       \
    AMPERVALE_ADOPTION_STEPS(X)                                                                    \
    AMPERVALE_OUTPUT_TICK_STEPS(X)                                                                 \
    AMPERVALE_SAMPLING_TICK_STEPS(X)                                                               \
    AMPERVALE_SAVE_STEPS(X)                                                                        \
    AMPERVALE_PREFERENCE_STEPS(X)

// ---- Questions ----------------------------------------------------------------------------------
// bluetoothLEDeviceMonitor: the Bluetooth LE monitor started by startBluetoothMonitors (nullptr when
//   none was started).
// visibleHistoryTargets: the history targets whose windows are visible (kept at the shut-down).
#define AMPERVALE_FEATURE_QUESTIONS(X)                                                             \
    X(QVSBluetoothLEDeviceMonitor *, bluetoothLEDeviceMonitor)                                     \
    X(QStringList, visibleHistoryTargets)

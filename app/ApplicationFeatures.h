#pragma once
// What the application controller asks of its feature controllers (the 48-hour history, the
// capacity log, the notification checks and the Bluetooth device monitors) at the steps of the
// start, the adoption of a battery, the ticks and the shut-down, in the order below. The controller
// drives the standard set (StandardApplicationFeatures) unless another is handed to it
// (ApplicationDelegate::setFeatures, for example a test's recording set, often built on
// ForwardingApplicationFeatures to replace one step and keep the rest).

#include "app/notifications/NotificationRules.h"

#include <QList>
#include <QStringList>

class QAction;
class QMenuBar;
class QObject;
class QVSBluetoothLEDeviceMonitor;
class QVSSmartBattery;

class ApplicationFeatures
{
public:
    virtual ~ApplicationFeatures() = default;

    // ---- Start-up -------------------------------------------------------------------------------
    // Step 7: the history datasets, buffers, windows and their archive; the Window menu of mainMenu
    // gets one item per history window. Answers those items (none when the history is off).
    virtual QList<QAction *> setupHistoryConfiguration(QMenuBar *mainMenu) = 0;
    // Step 9: the capacity log controller and its file.
    virtual void setupCapacityLog() = 0;
    // Step 17: the two Bluetooth device monitors (process-wide, watching the shared registry and
    // Bluetooth central from then on).
    virtual void startBluetoothMonitors() = 0;
    // Did-finish step 2: the history windows open at the last quit ("VisibleHistoryWindows").
    virtual void openVisibleHistoryWindows(const QStringList &targets, QObject *sender) = 0;

    // ---- Adoption of a battery (nullptr: none) --------------------------------------------------
    // The design capacity for the history windows that show percentages.
    virtual void setMaximumFor100PercentInHistoryWindows(double maximumCapacity) = 0;
    // The capacity log learns of the battery.
    virtual void notifyCapacityLogAboutNewBattery(QVSSmartBattery *battery) = 0;

    // ---- Output tick ----------------------------------------------------------------------------
    // The notification rules on the application's present values.
    virtual void checkForNotifications(const NotificationRules::Inputs &inputs) = 0;

    // ---- Sampling tick (with a battery) ---------------------------------------------------------
    // One sample per history dataset.
    virtual void sampleHistory(QVSSmartBattery *battery) = 0;
    // Then the visible history graphs.
    virtual void refreshVisibleHistoryGraphs() = 0;
    // Today's capacity reading (not asked while the date setting is rejected).
    virtual void addCapacityLogEntryIfNecessary(QVSSmartBattery *battery) = 0;
    // The unused-battery and calibration warnings.
    virtual void checkUnusedBattery(const QVSSmartBattery *battery) = 0;
    virtual void checkCalibration(const QVSSmartBattery *battery) = 0;

    // ---- Save tick and shut-down ----------------------------------------------------------------
    virtual void savePersistentHistory() = 0;
    virtual void savePersistentLog() = 0;

    // ---- Preferences ----------------------------------------------------------------------------
    // The temperature unit changed: the history graphs that draw temperatures.
    virtual void refreshTemperatureHistoryGraphs() = 0;

    // ---- Questions (they change nothing) --------------------------------------------------------
    // The Bluetooth LE monitor started by startBluetoothMonitors (nullptr when none was started).
    virtual QVSBluetoothLEDeviceMonitor *bluetoothLEDeviceMonitor() const = 0;
    // The history targets whose windows are visible (kept at the shut-down).
    virtual QStringList visibleHistoryTargets() const = 0;
};

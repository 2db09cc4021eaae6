#pragma once
// The application's own feature controllers behind ApplicationFeatures: the history and the
// notification rules that the application controller holds, the capacity log controller (made and
// owned here from start-up step 9 on) and the process-wide Bluetooth device monitors.

#include "app/ApplicationFeatures.h"

#include <functional>
#include <memory>

class ApplicationHistory;
class CapacityLogController;

class StandardApplicationFeatures : public ApplicationFeatures
{
public:
    // isRejectingDateSetting: the application controller's date-rejection flag, for the capacity log.
    StandardApplicationFeatures(ApplicationHistory &history, NotificationRules &rules,
                                std::function<bool()> isRejectingDateSetting);
    ~StandardApplicationFeatures() override;

    // The capacity log (nullptr before setupCapacityLog; the steps that reach it do nothing then).
    CapacityLogController *logController() const { return m_log.get(); }

    // The steps and questions (see ApplicationFeatures).
    QList<QAction *> setupHistoryConfiguration(QMenuBar *mainMenu) override;
    void setupCapacityLog() override;
    void startBluetoothMonitors() override;
    void openVisibleHistoryWindows(const QStringList &targets, QObject *sender) override;
    void setMaximumFor100PercentInHistoryWindows(double maximumCapacity) override;
    void notifyCapacityLogAboutNewBattery(QVSSmartBattery *battery) override;
    void checkForNotifications(const NotificationRules::Inputs &inputs) override;
    void sampleHistory(QVSSmartBattery *battery) override;
    void refreshVisibleHistoryGraphs() override;
    void addCapacityLogEntryIfNecessary(QVSSmartBattery *battery) override;
    void checkUnusedBattery(const QVSSmartBattery *battery) override;
    void checkCalibration(const QVSSmartBattery *battery) override;
    void savePersistentHistory() override;
    void savePersistentLog() override;
    void refreshTemperatureHistoryGraphs() override;
    QVSBluetoothLEDeviceMonitor *bluetoothLEDeviceMonitor() const override;
    QStringList visibleHistoryTargets() const override;

private:
    ApplicationHistory &m_history;
    NotificationRules &m_rules;
    std::function<bool()> m_isRejectingDateSetting;
    std::unique_ptr<CapacityLogController> m_log;
    QVSBluetoothLEDeviceMonitor *m_leMonitor = nullptr;
};

/*
 * Each override passes its arguments unchanged to the target set and hands back the target's
 * answer, so a subclass can override one method and keep the others. The target is held by
 * reference and is never owned or deleted here, so it must outlive the forwarder. No state of its
 * own is kept: each call, including the const questions, reaches the target at the moment it is
 * made.
 */
#pragma once
// ApplicationFeatures that hands every step and question to another set (not owned), so that a
// subclass can replace one step and keep the rest.

#include "app/ApplicationFeatures.h"

class ForwardingApplicationFeatures : public ApplicationFeatures
{
public:
    // The reference is bound for good, so the forwarder cannot be pointed at another target later.
    // The reference member also makes the class not copy-assignable.
    explicit ForwardingApplicationFeatures(ApplicationFeatures &target) : m_target(target) {}

    QList<QAction *> setupHistoryConfiguration(QMenuBar *mainMenu) override
    {
        return m_target.setupHistoryConfiguration(mainMenu);
    }
    void setupCapacityLog() override { m_target.setupCapacityLog(); }
    void startBluetoothMonitors() override { m_target.startBluetoothMonitors(); }
    void openVisibleHistoryWindows(const QStringList &targets, QObject *sender) override
    {
        m_target.openVisibleHistoryWindows(targets, sender);
    }
    void setMaximumFor100PercentInHistoryWindows(double maximumCapacity) override
    {
        m_target.setMaximumFor100PercentInHistoryWindows(maximumCapacity);
    }
    void notifyCapacityLogAboutNewBattery(QVSSmartBattery *battery) override
    {
        m_target.notifyCapacityLogAboutNewBattery(battery);
    }
    void checkForNotifications(const NotificationRules::Inputs &inputs) override
    {
        m_target.checkForNotifications(inputs);
    }
    void sampleHistory(QVSSmartBattery *battery) override { m_target.sampleHistory(battery); }
    void refreshVisibleHistoryGraphs() override { m_target.refreshVisibleHistoryGraphs(); }
    void addCapacityLogEntryIfNecessary(QVSSmartBattery *battery) override
    {
        m_target.addCapacityLogEntryIfNecessary(battery);
    }
    void checkUnusedBattery(const QVSSmartBattery *battery) override { m_target.checkUnusedBattery(battery); }
    void checkCalibration(const QVSSmartBattery *battery) override { m_target.checkCalibration(battery); }
    void savePersistentHistory() override { m_target.savePersistentHistory(); }
    void savePersistentLog() override { m_target.savePersistentLog(); }
    void refreshTemperatureHistoryGraphs() override { m_target.refreshTemperatureHistoryGraphs(); }
    QVSBluetoothLEDeviceMonitor *bluetoothLEDeviceMonitor() const override { return m_target.bluetoothLEDeviceMonitor(); }
    QStringList visibleHistoryTargets() const override { return m_target.visibleHistoryTargets(); }

private:
    ApplicationFeatures &m_target;
};

/*
 * Carries out the ApplicationFeatures steps with the application's own controllers. History steps
 * and questions go straight to the ApplicationHistory, and notification checks go to the
 * NotificationRules; both are held by reference and owned elsewhere. The capacity log controller
 * is made and owned here by setupCapacityLog. Until then, the capacity-log steps (notify, add
 * entry, save) do nothing. startBluetoothMonitors reaches both Bluetooth monitors and keeps the LE
 * one, which bluetoothLEDeviceMonitor answers afterwards.
 */
#include "app/StandardApplicationFeatures.h"

#include "app/capacity_log/CapacityLogController.h"
#include "app/history/ApplicationHistory.h"
#include "app/history/HistoryWindowController.h"

#include "device_data/QVSBluetoothHIDeviceMonitor.h"
#include "device_data/QVSBluetoothLEDeviceMonitor.h"
#include "device_data/QVSMachineInfo.h"
#include "device_data/QVSSmartBattery.h"

#include <QWidget>

StandardApplicationFeatures::StandardApplicationFeatures(ApplicationHistory &history, NotificationRules &rules,
                                                         std::function<bool()> isRejectingDateSetting)
    : m_history(history)
    , m_rules(rules)
    , m_isRejectingDateSetting(std::move(isRejectingDateSetting))
{
}

StandardApplicationFeatures::~StandardApplicationFeatures() = default;

QList<QAction *> StandardApplicationFeatures::setupHistoryConfiguration(QMenuBar *mainMenu)
{
    // The archive is named after the machine, so a home folder used on another machine starts a
    // history of its own.
    if (!m_history.setupHistoryConfiguration(QVSMachineInfo::sharedMachineInfo()->systemSerialNumber(), mainMenu))
        return {};
    // Reached only when the configuration succeeded; a failure gives the menu no history items at
    // all.
    return m_history.historyMenuItems();
}

void StandardApplicationFeatures::setupCapacityLog()
{
    // A second call replaces the controller and destroys the previous one.
    m_log = std::make_unique<CapacityLogController>();
    // The date-rejection source is handed over before the log is loaded, so the controller already
    // holds it during the load.
    m_log->setDateRejectionSource(m_isRejectingDateSetting);
    m_log->loadPersistentLog();
}

void StandardApplicationFeatures::startBluetoothMonitors()
{
    // Only reached, its result dropped. The LE monitor's address is kept so that
    // bluetoothLEDeviceMonitor can answer it; it answers nullptr before this step.
    QVSBluetoothHIDeviceMonitor::bluetoothHIDeviceMonitor();
    m_leMonitor = &QVSBluetoothLEDeviceMonitor::bluetoothLEDeviceMonitor();
}

QVSBluetoothLEDeviceMonitor *StandardApplicationFeatures::bluetoothLEDeviceMonitor() const
{
    return m_leMonitor;
}

void StandardApplicationFeatures::openVisibleHistoryWindows(const QStringList &targets, QObject *sender)
{
    for (const QString &target : targets) {
        // A target with no history controller is skipped without any message.
        if (HistoryWindowController *controller = m_history.historyController(target))
            controller->openHistoryWindow(sender);
    }
    // They stay on top: one over another as brought back (each lower than the one before), so that
    // none covers the title bar of one below it.
    for (QWidget *window : m_history.visibleHistoryWindowsInTopLeftOrder())
        window->raise();
}

void StandardApplicationFeatures::setMaximumFor100PercentInHistoryWindows(double maximumCapacity)
{
    m_history.setMaximumFor100PercentInHistoryWindows(maximumCapacity);
}

void StandardApplicationFeatures::notifyCapacityLogAboutNewBattery(QVSSmartBattery *battery)
{
    // Before setupCapacityLog there is no log, so a new battery goes unrecorded.
    if (m_log)
        m_log->notifyAboutNewBattery(battery);
}

void StandardApplicationFeatures::checkForNotifications(const NotificationRules::Inputs &inputs)
{
    m_rules.checkForNotifications(inputs);
}

void StandardApplicationFeatures::sampleHistory(QVSSmartBattery *battery)
{
    m_history.sampleHistory(battery);
}

void StandardApplicationFeatures::refreshVisibleHistoryGraphs()
{
    m_history.refreshVisibleHistoryGraphs();
}

void StandardApplicationFeatures::addCapacityLogEntryIfNecessary(QVSSmartBattery *battery)
{
    if (m_log)
        m_log->addLogEntryIfNecessaryForBattery(battery);
}

void StandardApplicationFeatures::checkUnusedBattery(const QVSSmartBattery *battery)
{
    m_rules.checkForUnusedBattery(battery);
}

void StandardApplicationFeatures::checkCalibration(const QVSSmartBattery *battery)
{
    m_rules.checkForCalibration(battery);
}

void StandardApplicationFeatures::savePersistentHistory()
{
    m_history.savePersistentHistory();
}

void StandardApplicationFeatures::savePersistentLog()
{
    // With no log yet, there is nothing to save.
    if (m_log)
        m_log->savePersistentLog();
}

QStringList StandardApplicationFeatures::visibleHistoryTargets() const
{
    return m_history.visibleHistoryTargets();
}

void StandardApplicationFeatures::refreshTemperatureHistoryGraphs()
{
    m_history.refreshTemperatureHistoryGraphs();
}

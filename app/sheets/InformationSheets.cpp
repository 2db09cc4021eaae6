#include "app/sheets/InformationSheets.h"

#include "app/ApplicationDelegate.h"
#include "app/sheets/ACAdapterSheetController.h"
#include "app/sheets/BatteryFailureDetailSheetController.h"
#include "app/sheets/ChargeStrategySheetController.h"
#include "app/sheets/LongTermSheetController.h"
#include "app/sheets/MaxCapacitySheetController.h"
#include "device_data/QVSMachineInfo.h"
#include "platform/Alerts.h"

#include <QMainWindow>

InformationSheets::InformationSheets(ApplicationDelegate &delegate, QVSPowerSourceInfo *reader)
    : m_delegate(delegate), m_reader(reader)
{
}

InformationSheets::~InformationSheets() = default;

void InformationSheets::showOverviewWindowIfHidden(QObject *sender)
{
    if (!m_delegate.overviewWindow()->isVisible())
        m_delegate.openOverviewWindow(sender);
}

void InformationSheets::openBatteryFailureDetailSheet(QObject *sender)
{
    showOverviewWindowIfHidden(sender);
    if (!m_failureDetails)
        m_failureDetails = std::make_unique<BatteryFailureDetailSheetController>();
    m_failureDetails->setBattery(m_delegate.batteryUnit());
    m_failureDetails->window();
    m_failureDetails->beginSheet(m_delegate.overviewWindow());
}

void InformationSheets::openBatteryLongTermSheet(QObject *sender)
{
    QVSSmartBattery *battery = m_delegate.batteryUnit();
    if (!battery || !battery->canProvideLongTermHealthData())
        return;
    showOverviewWindowIfHidden(sender);
    if (!m_longTerm)
        m_longTerm = std::make_unique<LongTermSheetController>(m_reader);
    m_longTerm->window();
    m_longTerm->takeDataFromBattery(battery);
    m_longTerm->beginSheet(m_delegate.overviewWindow());
}

void InformationSheets::openChargeLevelHelp(QObject *sender)
{
    QVSSmartBattery *battery = m_delegate.batteryUnit();
    if (!battery || !battery->canProvideChargeStrategyData())
        return;
    showOverviewWindowIfHidden(sender);
    if (!m_chargeStrategy)
        m_chargeStrategy = std::make_unique<ChargeStrategySheetController>();
    m_chargeStrategy->window();
    m_chargeStrategy->takeDataFromBattery(battery);
    m_chargeStrategy->beginSheet(m_delegate.overviewWindow());
}

void InformationSheets::openMaxCapacityHelp(QObject *sender)
{
    if (!m_delegate.canProvideMaxCapacityHelp())
        return;
    showOverviewWindowIfHidden(sender);
    if (!m_maxCapacity) {
        ApplicationDelegate *delegate = &m_delegate;
        m_maxCapacity = std::make_unique<MaxCapacitySheetController>(
            [delegate] { return delegate->localizedNameOfPreferencesApp(); }, m_delegate.applicationName(), m_reader);
    }
    m_maxCapacity->window();
    m_maxCapacity->updateSheetUsingBattery(m_delegate.batteryUnit());
    m_maxCapacity->beginSheet(m_delegate.overviewWindow());
}

void InformationSheets::openACAdapterInfoSheet(QObject *sender)
{
    QVSError error;
    const std::optional<QVSSmartBattery::AdapterDescription> description =
        QVSSmartBattery::localizedDescriptionOfACAdapterForBattery(m_delegate.batteryUnit(), &error);
    // A sheet needs its window on the screen.
    showOverviewWindowIfHidden(sender);
    if (description) {
        m_shownACAdapterDescription = description;
        if (!m_acAdapter)
            m_acAdapter = std::make_unique<ACAdapterSheetController>();
        m_acAdapter->showDescription(*description);
        m_acAdapter->beginSheet(m_delegate.overviewWindow());
        return;
    }
    const QVSMachineInfo *machine = QVSMachineInfo::sharedMachineInfo();
    const platform::AlertSpec alert = ACAdapterSheetController::alertForError(
        error.domain.isEmpty() ? std::nullopt : std::optional<QVSError>(error), m_delegate.applicationName(),
        machine ? machine->localizedOperatingSystemPresentationString() : QString(),
        machine ? machine->systemModelPresentationString() : QString());
    platform::Alerts::shared().beginSheet(alert, m_delegate.overviewWindow(), {});
}

void InformationSheets::closeACAdapterInfoSheet(QObject *sender)
{
    if (m_acAdapter)
        m_acAdapter->closeSheet(sender);
}

/*
 * Implements the sheet commands. registerCommands binds each command name to a handler, a menu tag
 * and an enabling test. Each open handler builds its sheet controller on the first call, keeps it
 * in a unique_ptr, fills it and presents it on the context's overview window. The battery is
 * fetched from the context on every call rather than stored, so a sheet shows the battery that is
 * current at that moment.
 */
#include "app/sheets/InformationSheets.h"

#include "app/common/ApplicationContext.h"
#include "app/common/CommandRegistry.h"
#include "app/sheets/ACAdapterSheetController.h"
#include "app/sheets/BatteryFailureDetailSheetController.h"
#include "app/sheets/ChargeStrategySheetController.h"
#include "app/sheets/LongTermSheetController.h"
#include "app/sheets/MaxCapacitySheetController.h"
#include "device_data/QVSMachineInfo.h"
#include "platform/Alerts.h"

#include <QMainWindow>

InformationSheets::InformationSheets(ApplicationContext &context, QVSPowerSourceInfo *reader)
    : m_context(context), m_reader(reader)
{
}

InformationSheets::~InformationSheets() = default;

void InformationSheets::registerCommands(CommandRegistry &commands)
{
    // Turns a member-function pointer into a callable taking the sender, so every handler is
    // registered with the same signature.
    const auto command = [this](void (InformationSheets::*open)(QObject *)) {
        return [this, open](QObject *sender) { (this->*open)(sender); };
    };
    // Builds an enabling test from a battery predicate; the battery is looked up each time the
    // test runs, and a missing battery makes the test false instead of dereferencing null.
    const auto battery = [this](bool (QVSSmartBattery::*condition)() const) {
        return [this, condition] {
            const QVSSmartBattery *held = m_context.batteryUnit();
            return held && (held->*condition)();
        };
    };
    commands.add(QStringLiteral("openBatteryFailureDetailSheet:"), command(&InformationSheets::openBatteryFailureDetailSheet),
                 kTagFailureDetails, battery(&QVSSmartBattery::isFailing));
    commands.add(QStringLiteral("openBatteryLongTermSheet:"), command(&InformationSheets::openBatteryLongTermSheet),
                 kTagLongTermData, battery(&QVSSmartBattery::canProvideLongTermHealthData));
    commands.add(QStringLiteral("openChargeLevelHelp:"), command(&InformationSheets::openChargeLevelHelp),
                 kTagChargeStrategy, battery(&QVSSmartBattery::canProvideChargeStrategyData));
    commands.add(QStringLiteral("openMaxCapacityHelp:"), command(&InformationSheets::openMaxCapacityHelp),
                 kTagMaxCapacityHelp, [this] { return m_context.canProvideMaxCapacityHelp(); });
    commands.add(QStringLiteral("openACAdapterInfoSheet:"), command(&InformationSheets::openACAdapterInfoSheet),
                 kTagPowerAdapter, battery(&QVSSmartBattery::isACAdapterConnected));
    // Closing is registered without a tag or an enabling test.
    commands.add(QStringLiteral("closeACAdapterInfoSheet:"), command(&InformationSheets::closeACAdapterInfoSheet));
}

void InformationSheets::showOverviewWindowIfHidden(QObject *sender)
{
    // openOverviewWindow is called only when the window is hidden, so a visible overview window is
    // left as it is.
    if (!m_context.overviewWindow()->isVisible())
        m_context.openOverviewWindow(sender);
}

void InformationSheets::openBatteryFailureDetailSheet(QObject *sender)
{
    showOverviewWindowIfHidden(sender);
    // Unlike the other open handlers, this one checks no condition itself; the battery, possibly
    // null, is handed over before window() is called.
    if (!m_failureDetails)
        m_failureDetails = std::make_unique<BatteryFailureDetailSheetController>();
    m_failureDetails->setBattery(m_context.batteryUnit());
    m_failureDetails->window();
    m_failureDetails->beginSheet(m_context.overviewWindow());
}

void InformationSheets::openBatteryLongTermSheet(QObject *sender)
{
    QVSSmartBattery *battery = m_context.batteryUnit();
    // The condition is checked here as well as in the enabling test, since this public handler can
    // run without it; takeDataFromBattery is then never given null.
    if (!battery || !battery->canProvideLongTermHealthData())
        return;
    showOverviewWindowIfHidden(sender);
    if (!m_longTerm)
        m_longTerm = std::make_unique<LongTermSheetController>(m_reader);
    m_longTerm->window();
    m_longTerm->takeDataFromBattery(battery);
    m_longTerm->beginSheet(m_context.overviewWindow());
}

void InformationSheets::openChargeLevelHelp(QObject *sender)
{
    QVSSmartBattery *battery = m_context.batteryUnit();
    if (!battery || !battery->canProvideChargeStrategyData())
        return;
    showOverviewWindowIfHidden(sender);
    if (!m_chargeStrategy)
        m_chargeStrategy = std::make_unique<ChargeStrategySheetController>();
    // window() before filling loads the interface so the labels exist; takeDataFromBattery calls
    // window() as well, so either order loads it first.
    m_chargeStrategy->window();
    m_chargeStrategy->takeDataFromBattery(battery);
    m_chargeStrategy->beginSheet(m_context.overviewWindow());
}

void InformationSheets::openMaxCapacityHelp(QObject *sender)
{
    if (!m_context.canProvideMaxCapacityHelp())
        return;
    showOverviewWindowIfHidden(sender);
    if (!m_maxCapacity) {
        // A pointer to the context is captured instead of the name itself, so the preferences
        // app's name is asked for when the sheet's window loads, not when the controller is built.
        ApplicationContext *context = &m_context;
        m_maxCapacity = std::make_unique<MaxCapacitySheetController>(
            [context] { return context->localizedNameOfPreferencesApp(); }, m_context.applicationName(), m_reader);
    }
    m_maxCapacity->window();
    m_maxCapacity->updateSheetUsingBattery(m_context.batteryUnit());
    m_maxCapacity->beginSheet(m_context.overviewWindow());
}

void InformationSheets::openACAdapterInfoSheet(QObject *sender)
{
    QVSError error;
    // The description is read first; on failure, error is what the alert below is built from.
    const std::optional<QVSSmartBattery::AdapterDescription> description =
        QVSSmartBattery::localizedDescriptionOfACAdapterForBattery(m_context.batteryUnit(), &error);
    // A sheet needs its window on the screen.
    showOverviewWindowIfHidden(sender);
    if (description) {
        m_shownACAdapterDescription = description;
        if (!m_acAdapter)
            m_acAdapter = std::make_unique<ACAdapterSheetController>();
        m_acAdapter->showDescription(*description);
        m_acAdapter->beginSheet(m_context.overviewWindow());
        return;
    }
    const QVSMachineInfo *machine = QVSMachineInfo::sharedMachineInfo();
    // An error with an empty domain is passed as nullopt; the operating-system and model strings
    // fall back to empty when there is no shared machine info.
    const platform::AlertSpec alert = ACAdapterSheetController::alertForError(
        error.domain.isEmpty() ? std::nullopt : std::optional<QVSError>(error), m_context.applicationName(),
        machine ? machine->localizedOperatingSystemPresentationString() : QString(),
        machine ? machine->systemModelPresentationString() : QString());
    platform::Alerts::shared().beginSheet(alert, m_context.overviewWindow(), {});
}

void InformationSheets::closeACAdapterInfoSheet(QObject *sender)
{
    // There is nothing to close when the adapter sheet was never created.
    if (m_acAdapter)
        m_acAdapter->closeSheet(sender);
}

#pragma once
// The commands that show sheets on the overview window: the four information sheets (charge
// strategy, long-term data, maximum capacity, failure details) and the power-adapter sheet with its
// three alerts. The application controller owns one instance for the run; it registers its menu
// commands itself (registerCommands); each sheet controller is created on first use and kept.
//
// Opening an information sheet: when its condition fails, nothing happens; otherwise the overview
// window is shown first when it is hidden, the sheet's window is fetched (its first loading blanks
// its fields) and filled with the current battery (the failure details are handed the battery
// before the window is fetched), and the sheet is shown on the overview window. A sheet that is
// already shown is filled again and brought to the front.

#include "device_data/QVSSmartBattery.h"

#include <QObject>

#include <memory>
#include <optional>

class ACAdapterSheetController;
class ApplicationContext;
class BatteryFailureDetailSheetController;
class ChargeStrategySheetController;
class CommandRegistry;
class LongTermSheetController;
class MaxCapacitySheetController;
class QVSPowerSourceInfo;

class InformationSheets
{
public:
    // reader: the power-source reader of the long-term and maximum-capacity sheets (the shared one
    // when nullptr).
    explicit InformationSheets(ApplicationContext &context, QVSPowerSourceInfo *reader = nullptr);
    ~InformationSheets();
    InformationSheets(const InformationSheets &) = delete;
    InformationSheets &operator=(const InformationSheets &) = delete;

    // The menu item tags of the sheets' commands; each item is enabled while its sheet's condition
    // holds (see below).
    enum MenuTag : int {
        kTagChargeStrategy = 4150,
        kTagMaxCapacityHelp = 4160,
        kTagFailureDetails = 4170,
        kTagPowerAdapter = 4180,
        kTagLongTermData = 4190,
    };
    // Registers the commands below by their names (openChargeLevelHelp:, ...) with their rules: the
    // failure details need a failing battery, the power-adapter sheet a connected adapter, the
    // others their condition.
    void registerCommands(CommandRegistry &commands);

    void openBatteryFailureDetailSheet(QObject *sender);
    // Needs the battery's long-term data.
    void openBatteryLongTermSheet(QObject *sender);
    // Needs the battery's charge-strategy data.
    void openChargeLevelHelp(QObject *sender);
    // Needs the context's canProvideMaxCapacityHelp.
    void openMaxCapacityHelp(QObject *sender);

    // Reads the power-adapter description for the current battery. Read: it becomes
    // shownACAdapterDescription and the adapter sheet shows it on the overview window. Not read: the
    // alert for its error, as a sheet on the overview window; the description shown before stays.
    void openACAdapterInfoSheet(QObject *sender);
    void closeACAdapterInfoSheet(QObject *sender);
    const std::optional<QVSSmartBattery::AdapterDescription> &shownACAdapterDescription() const
    {
        return m_shownACAdapterDescription;
    }

    // The controllers made so far (nullptr before first use).
    BatteryFailureDetailSheetController *failureDetailSheet() const { return m_failureDetails.get(); }
    LongTermSheetController *longTermSheet() const { return m_longTerm.get(); }
    ChargeStrategySheetController *chargeStrategySheet() const { return m_chargeStrategy.get(); }
    MaxCapacitySheetController *maxCapacitySheet() const { return m_maxCapacity.get(); }
    ACAdapterSheetController *acAdapterSheet() const { return m_acAdapter.get(); }

private:
    void showOverviewWindowIfHidden(QObject *sender);

    ApplicationContext &m_context;
    QVSPowerSourceInfo *m_reader;
    std::unique_ptr<BatteryFailureDetailSheetController> m_failureDetails;
    std::unique_ptr<LongTermSheetController> m_longTerm;
    std::unique_ptr<ChargeStrategySheetController> m_chargeStrategy;
    std::unique_ptr<MaxCapacitySheetController> m_maxCapacity;
    std::unique_ptr<ACAdapterSheetController> m_acAdapter;
    std::optional<QVSSmartBattery::AdapterDescription> m_shownACAdapterDescription;
};

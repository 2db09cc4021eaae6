/*
 * Fills the maximum-capacity sheet. windowDidLoad writes the explanation on each window load and
 * blanks the two figures. updateSheetUsingBattery writes the battery's own capacity percentage and
 * the system's Maximum Capacity Percent, read from the refreshed power-source reader, both as a
 * share of the original capacity. The settings-app name comes from a callback, so it is asked for
 * when the window loads.
 */
#include "app/sheets/MaxCapacitySheetController.h"

#include "device_data/QVSPowerSourceInfo.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/core/Bundle.h"
#include "platform/core/Formatter.h"

#include "ui_MaxCapacitySheet.h"

#include <QDialog>
#include <QLabel>

namespace Format = platform::Format;

MaxCapacitySheetController::MaxCapacitySheetController(std::function<std::optional<QString>()> settingsApplicationName,
                                                       QString applicationName, QVSPowerSourceInfo *reader,
                                                       QObject *parent)
    : SheetController(parent)
    , m_settingsApplicationName(std::move(settingsApplicationName))
    , m_applicationName(std::move(applicationName))
    , m_reader(reader ? reader : &QVSPowerSourceInfo::sharedPowerSourceInfo())
{
}

QString MaxCapacitySheetController::explanationText(const std::optional<QString> &settingsApplicationName,
                                                    const QString &applicationName)
{
    // A missing or blank name selects the text with one placeholder; otherwise the trimmed name
    // fills the first %@ and the application name fills the second.
    if (!settingsApplicationName || settingsApplicationName->trimmed().isEmpty())
        return Format::fromTable(
            QStringLiteral("For assessment of battery health, the operating system may compute a different value, "
                           "based on long-term data monitoring. This can lead to mismatching values in the "
                           "system's own reports and %@."),
            {applicationName});
    return Format::fromTable(
        QStringLiteral("For assessment of battery health, macOS may compute a different value, based on long-term "
                       "data monitoring. This can lead to mismatching values in %@ and %@."),
        {settingsApplicationName->trimmed(), applicationName});
}

void MaxCapacitySheetController::loadInterface(QDialog *window)
{
    Ui::MaxCapacitySheet ui;
    ui.setupUi(window);
    m_explanationMessage = ui.explanationMessage;
    m_maxCapacityField = ui.maxCapacityField;
    m_nccField = ui.nccField;
}

void MaxCapacitySheetController::windowDidLoad()
{
    m_explanationMessage->setText(
        explanationText(m_settingsApplicationName ? m_settingsApplicationName() : std::nullopt, m_applicationName));
    m_maxCapacityField->setText(QString());
    m_nccField->setText(QString());
}

void MaxCapacitySheetController::updateSheetUsingBattery(const QVSSmartBattery *battery)
{
    window();
    const QString notAvailable = platform::Bundle::main().localizedString(QStringLiteral("-value not available-"));
    const auto ofOriginal = [this](double percentage) {
        return Format::fromTable(QStringLiteral("%@ of original capacity"),
                                 {m_battPercentageTransformer.transformedValue(percentage).toString()});
    };

    // 0 is no reading; below 0 the design capacity is not available.
    const double percentage = battery ? battery->totalCapacityPercentage() : 0.0;
    // Unlike the long-term sheet, a percentage of 0 counts as not available here.
    m_maxCapacityField->setText(percentage > 0.0 ? ofOriginal(percentage) : notAvailable);

    m_reader->retrieveUncensoredData();
    const std::optional<platform::PlistValue::Dict> &info = m_reader->batteryInfo();
    const platform::PlistValue system = info ? info->value(QStringLiteral("Maximum Capacity Percent")) : platform::PlistValue();
    const std::optional<qint64> integer = system.numberAsInteger();
    // Only integer values in 0..100 are shown, and the text uses the full number; a missing
    // dictionary or key gives the not-available text.
    m_nccField->setText(integer && *integer >= 0 && *integer <= 100 ? ofOriginal(*system.number()) : notAvailable);
}

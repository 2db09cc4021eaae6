/*
 * Fills the charge-strategy sheet from a battery. loadInterface builds the widgets from the
 * generated form and keeps pointers to the bar graph and the four labels. windowDidLoad blanks the
 * labels. takeDataFromBattery writes the capacities in mAh and stacks coloured levels on the
 * graph, calling window() first so those pointers are set before it writes to them.
 */
#include "app/sheets/ChargeStrategySheetController.h"

#include "app/sheets/ChargeStrategyBarGraph.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/core/Bundle.h"
#include "platform/core/Formatter.h"

#include "ui_ChargeStrategySheet.h"

#include <QColor>
#include <QDialog>
#include <QLabel>

namespace Format = platform::Format;

namespace {

using platform::localized;

} // namespace

// Fixed RGB colours, one per graph band; brown takes the place of orange at the 95 % level only
// when an 80 % level sits below it.
QColor ChargeStrategySheetController::systemRedColor() { return QColor(255, 59, 48); }
QColor ChargeStrategySheetController::systemOrangeColor() { return QColor(255, 149, 0); }
QColor ChargeStrategySheetController::systemBrownColor() { return QColor(162, 132, 94); }
QColor ChargeStrategySheetController::systemGreenColor() { return QColor(52, 199, 89); }

void ChargeStrategySheetController::loadInterface(QDialog *window)
{
    // The form object is local and ends with this function; only the widget pointers it hands over
    // are kept, as QPointer so they read null if the dialog deletes those widgets.
    Ui::ChargeStrategySheet ui;
    ui.setupUi(window);
    m_barGraph = ui.barGraph;
    m_batteryReserveField = ui.batteryReserveField;
    m_indicatedFullField = ui.indicatedFullField;
    m_optimizedLevelField = ui.optimizedLevelField;
    m_trueFullField = ui.trueFullField;
}

void ChargeStrategySheetController::windowDidLoad()
{
    for (QLabel *field : {m_batteryReserveField.data(), m_indicatedFullField.data(), m_optimizedLevelField.data(),
                          m_trueFullField.data()})
        field->setText(QString());
}

void ChargeStrategySheetController::takeDataFromBattery(const QVSSmartBattery *battery)
{
    window();
    const double total = battery ? battery->totalCapacity() : 0.0;
    qint64 reserve = 0;
    bool optimized = false;
    // Short-circuit: with no battery the reserve query is never made, and reserve and optimized
    // keep 0 and false.
    const bool hasReserve = battery && battery->getPackageReserveCapacity(&reserve, &optimized);

    // A full-charge capacity that is not available (-1) or unusable (0) has no levels to show.
    if (!hasReserve || !(total > 0.0)) {
        const QString unknown = localized(QStringLiteral("unknown"));
        for (QLabel *field : {m_batteryReserveField.data(), m_indicatedFullField.data(),
                              m_optimizedLevelField.data(), m_trueFullField.data()})
            field->setText(unknown);
        m_barGraph->setCapacity(0);
        m_barGraph->update();
        return;
    }

    m_batteryReserveField->setText(Format::localized(QStringLiteral("%5lld mAh"), {qint64(reserve)}));
    m_optimizedLevelField->setText(
        optimized ? Format::fromTable(QStringLiteral("%5.0f mAh (if optimized charging enabled)"), {0.8 * total})
                  : localized(QStringLiteral("optimized charging not supported")));
    m_indicatedFullField->setText(Format::localized(QStringLiteral("%5.0f mAh"), {0.95 * total}));
    m_trueFullField->setText(Format::localized(QStringLiteral("%5.0f mAh"), {total}));

    // The count passed matches the addLevel calls below: reserve, 80 % when optimized, and 95 %.
    // Example: total 5000 mAh, reserve 200 mAh, optimized: levels at 0.04, 0.8 and 0.95, and the
    // fields read 200, 4000, 4750 and 5000 mAh.
    m_barGraph->setCapacity(optimized ? 3 : 2);
    m_barGraph->addLevel(double(reserve) / total, systemRedColor(), localized(QStringLiteral("0 %")));
    if (optimized)
        m_barGraph->addLevel(0.8, systemOrangeColor(), localized(QStringLiteral("80 %")));
    m_barGraph->addLevel(0.95, optimized ? systemBrownColor() : systemOrangeColor(),
                         localized(QStringLiteral("100 %")));
    m_barGraph->setTopColor(systemGreenColor());
    m_barGraph->update();
}

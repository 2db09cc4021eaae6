/*
 * Shows a battery's failure reasons in a one-column, read-only table. setBattery turns each reason
 * into a map under kLocalizedValueKey and stores the list. reloadTable rebuilds the rows from that
 * list whenever the list changes or the window loads. It does nothing before the table exists, so
 * descriptions set early appear once the sheet loads.
 */
#include "app/sheets/BatteryFailureDetailSheetController.h"

#include "device_data/QVSSmartBattery.h"

#include "ui_BatteryFailureDetailSheet.h"

#include <QDialog>
#include <QHeaderView>
#include <QTableWidget>

void BatteryFailureDetailSheetController::loadInterface(QDialog *window)
{
    Ui::BatteryFailureDetailSheet ui;
    ui.setupUi(window);
    m_failureTable = ui.failureTable;
}

void BatteryFailureDetailSheetController::windowDidLoad()
{
    m_failureTable->horizontalHeader()->setStretchLastSection(true);
    reloadTable();
}

void BatteryFailureDetailSheetController::setBattery(QVSSmartBattery *battery)
{
    m_battery = battery;
    QList<QVariantMap> descriptions;
    if (battery) {
        for (const QString &reason : battery->presentedFailureReasons())
            descriptions.append(QVariantMap{{kLocalizedValueKey, reason}});
    }
    setFailureDescriptions(descriptions);
}

void BatteryFailureDetailSheetController::setFailureDescriptions(const QList<QVariantMap> &descriptions)
{
    m_failureDescriptions = descriptions;
    reloadTable();
}

void BatteryFailureDetailSheetController::reloadTable()
{
    if (!m_failureTable)
        return;
    // Rows beyond the new count are dropped, and each remaining row gets a new item that the table
    // takes over.
    m_failureTable->setRowCount(int(m_failureDescriptions.size()));
    for (int row = 0; row < m_failureDescriptions.size(); ++row) {
        // A table item shows its text as plain text.
        auto *item = new QTableWidgetItem(m_failureDescriptions.at(row).value(kLocalizedValueKey).toString());
        // Enabled and selectable, but not editable.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_failureTable->setItem(row, 0, item);
    }
}

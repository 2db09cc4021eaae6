#pragma once
// The failure-detail sheet (interface file "BatteryFailureDetailSheet"): the reasons for which the
// battery reports a permanent failure, one row each, in the battery's order.

#include "app/sheets/SheetController.h"

#include <QList>
#include <QPointer>
#include <QTableWidget>
#include <QVariantMap>

class QVSSmartBattery;

class BatteryFailureDetailSheetController : public SheetController
{
    Q_OBJECT
public:
    inline static const QString kLocalizedValueKey = QStringLiteral("LocalizedValue");

    explicit BatteryFailureDetailSheetController(QObject *parent = nullptr) : SheetController(parent) {}

    // Keeps the battery (weakly) and rebuilds the rows from its failure reasons; none for nullptr.
    void setBattery(QVSSmartBattery *battery);
    QVSSmartBattery *battery() const { return m_battery; }

    // One {"LocalizedValue": reason} per reason.
    const QList<QVariantMap> &failureDescriptions() const { return m_failureDescriptions; }
    void setFailureDescriptions(const QList<QVariantMap> &descriptions);

    QTableWidget *failureTable() const { return m_failureTable; }

protected:
    void loadInterface(QDialog *window) override;
    void windowDidLoad() override;

private:
    void reloadTable();

    QPointer<QVSSmartBattery> m_battery;
    QList<QVariantMap> m_failureDescriptions;
    QPointer<QTableWidget> m_failureTable;
};

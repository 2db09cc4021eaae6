#pragma once
// The maximum-capacity sheet (interface file "MaxCapacitySheet"): this application's maximum-capacity
// percentage beside the operating system's own figure, with an explanation why they may differ.

#include "app/sheets/SheetController.h"

#include "support/QVSBattPercentageTransformer.h"

#include <QLabel>
#include <QString>

#include <functional>
#include <optional>

class QVSPowerSourceInfo;
class QVSSmartBattery;

class MaxCapacitySheetController : public SheetController
{
    Q_OBJECT
public:
    // settingsApplicationName: the desktop's settings application (nullopt: none known);
    // applicationName: this application's name. reader: the power-source reader refreshed on each
    // update (the shared one by default).
    MaxCapacitySheetController(std::function<std::optional<QString>()> settingsApplicationName,
                               QString applicationName, QVSPowerSourceInfo *reader = nullptr,
                               QObject *parent = nullptr);

    // The explanation, naming the settings application and this application; with no settings
    // application known, the system's own reports and this application.
    static QString explanationText(const std::optional<QString> &settingsApplicationName,
                                   const QString &applicationName);

    // Fills the two value fields (window() first).
    void updateSheetUsingBattery(const QVSSmartBattery *battery);

    QLabel *explanationMessage() const { return m_explanationMessage; }
    QLabel *maxCapacityField() const { return m_maxCapacityField; }
    QLabel *nccField() const { return m_nccField; }

protected:
    void loadInterface(QDialog *window) override;
    void windowDidLoad() override;

private:
    std::function<std::optional<QString>()> m_settingsApplicationName;
    QString m_applicationName;
    QVSPowerSourceInfo *m_reader;
    QVSBattPercentageTransformer m_battPercentageTransformer;
    QPointer<QLabel> m_explanationMessage;
    QPointer<QLabel> m_maxCapacityField;
    QPointer<QLabel> m_nccField;
};

#pragma once
// The charge-strategy sheet (interface file "ChargeStrategySheet"): how the battery's true capacity
// is divided into the reserve the system keeps below its indicated 0 %, the level where optimized
// charging stops (80 %), the level presented as 100 % (95 %) and the full-charge capacity, in mAh
// and as a bar graph.

#include "app/sheets/ChargeStrategyBarGraph.h"
#include "app/sheets/SheetController.h"

#include <QLabel>
#include <QString>

class QVSSmartBattery;

class ChargeStrategySheetController : public SheetController
{
    Q_OBJECT
public:
    // The graph's colours.
    static QColor systemRedColor();
    static QColor systemOrangeColor();
    static QColor systemBrownColor();
    static QColor systemGreenColor();

    explicit ChargeStrategySheetController(QObject *parent = nullptr) : SheetController(parent) {}

    // Fills the four fields and the graph from the battery (window() first). Without reserve data,
    // or with a full-charge capacity that is not above 0, every field shows "unknown" and the graph
    // is empty.
    void takeDataFromBattery(const QVSSmartBattery *battery);

    ChargeStrategyBarGraph *barGraph() const { return m_barGraph; }
    QLabel *batteryReserveField() const { return m_batteryReserveField; }
    QLabel *indicatedFullField() const { return m_indicatedFullField; }
    QLabel *optimizedLevelField() const { return m_optimizedLevelField; }
    QLabel *trueFullField() const { return m_trueFullField; }

protected:
    void loadInterface(QDialog *window) override;
    void windowDidLoad() override;

private:
    QPointer<ChargeStrategyBarGraph> m_barGraph;
    QPointer<QLabel> m_batteryReserveField;
    QPointer<QLabel> m_indicatedFullField;
    QPointer<QLabel> m_optimizedLevelField;
    QPointer<QLabel> m_trueFullField;
};

#pragma once
// The legend of a history window: a colour box and the label of each curve, from the first one to
// the last one the graph drew with a point, top to bottom in columns half the view wide. Read from
// the controller at drawing time; positions from HistoryGraphGeometry::layoutLegend().

#include <QPointer>
#include <QWidget>

class HistoryWindowController;

class HistoryLegendView : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryLegendView(QWidget *parent = nullptr);

    void setWindowController(HistoryWindowController *controller) { m_controller = controller; }
    HistoryWindowController *windowController() const { return m_controller; }
    int paintCount() const { return m_paintCount; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<HistoryWindowController> m_controller;
    int m_paintCount = 0;
};

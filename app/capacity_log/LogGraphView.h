#pragma once
// The capacity log graph: every log in one chart, time across, full-charge capacity (mAh) up; one
// coloured polyline per log with a dashed trend line from its first to its last reading, a ten by
// ten grid, six date labels below, six capacity labels on both sides and the legend of log names
// above. With a day or less of readings it shows only a message.
//
// The view reads the controller's list of logs and keeps no data of its own. It is redrawn when it
// is shown, resized or told that the logs changed (update()); the geometry is LogGraphGeometry's.
// Main thread only.

#include "app/capacity_log/LogGraphGeometry.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>

class LogBatteryNode;

class LogGraphView : public QWidget
{
    Q_OBJECT

public:
    explicit LogGraphView(QWidget *parent = nullptr);

    // The list of logs to draw (the controller's own list; it outlives the view). nullptr: none.
    void setBatteryList(const QList<LogBatteryNode *> *batteryList);
    const QList<LogBatteryNode *> *batteryList() const { return m_batteryList; }

    // Pink, orange, purple, green, repeating.
    QColor colorForBatteryAtIndex(int index) const;

    // The texts of date label k (the short date) and capacity label k (the locale's number), as the
    // graph shows them: left to right in any locale.
    static QString dateLabelText(const LogGraphGeometry::Ranges &ranges, int k);
    static QString capacityLabelText(const LogGraphGeometry::Ranges &ranges, int k);

    // Paints the whole view into painter's device of the view's size (also used by paintEvent).
    void drawGraph(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QList<LogBatteryNode *> *m_batteryList = nullptr;
    std::array<QColor, 4> m_batteryDefaultColors;
};

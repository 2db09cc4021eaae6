/*
 * Paints one colour box and label for each curve from the first up to the last one the graph
 * reported as drawn, using the positions from HistoryGraphGeometry::layoutLegend. Everything is
 * read from the controller at paint time.
 */
#include "app/history/HistoryLegendView.h"

#include "app/history/HistoryGraphGeometry.h"
#include "app/history/HistoryGraphView.h"
#include "app/history/HistoryWindowController.h"

#include <QPainter>

HistoryLegendView::HistoryLegendView(QWidget *parent) : QWidget(parent) {}

void HistoryLegendView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    ++m_paintCount;
    const HistoryWindowController *c = m_controller;
    if (!c)
        return;
    const quint64 last = c->maxIndexOfVisibleCurve();
    const qsizetype count = c->historyBuffers().size();
    // An index that is no curve draws nothing. With no buffers, 0 >= 0 leaves the legend empty.
    if (last >= quint64(count))
        return;
    const double h = HistoryGraphView::labelLineHeight();
    const QList<HistoryGraphGeometry::LegendEntry> entries =
        HistoryGraphGeometry::layoutLegend({double(width()), double(height())}, h, qsizetype(last) + 1);
    QPainter painter(this);
    painter.setFont(HistoryGraphView::labelFont());
    const QColor labelColor = c->labelColor();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const HistoryGraphGeometry::LegendEntry &entry = entries.at(i);
        // at(i) relies on the colours and labels being as long as the buffers; addHistoryBuffer
        // keeps this by appending all three together.
        painter.fillRect(entry.box, c->historyColors().at(i));
        painter.setPen(QPen(labelColor, 1.0));
        // The half-pixel inset keeps the 1 px outline on pixel centres inside the filled box.
        painter.drawRect(entry.box.adjusted(0.5, 0.5, -0.5, -0.5));
        const QString &label = c->historyLabels().at(i);
        painter.drawText(QRectF(entry.labelTopLeft, HistoryGraphView::labelTextSize(label)),
                         Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}

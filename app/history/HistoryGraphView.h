#pragma once
// The graph of a history window: the curves of its controller over the span of time it shows,
// with a grid, value and time labels, and a marker: a moment picked by a click (or drag) in the
// plot, shown as a line of values at that moment in every window whose span holds it. The marker
// is kept as a fraction of the buffers' whole span (0: the oldest slot, 1: the newest sample), so
// windows with different spans mark the same moment; a click beside the plot clears it
// everywhere ("HistoryGraphWasClicked").
//
// Everything is read from the controller at drawing time (no copy of the data); the positions come
// from HistoryGraphGeometry. The view draws when it is marked (by its controller, a new marker or a
// new size), never on its own.

#include "app/history/HistoryGraphGeometry.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <utility>

class HistoryWindowController;

class HistoryGraphView : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryGraphView(QWidget *parent = nullptr);

    void setWindowController(HistoryWindowController *controller) { m_controller = controller; }
    HistoryWindowController *windowController() const { return m_controller; }

    // -1: no marker.
    double markedBufferFraction() const { return m_markedBufferFraction; }
    // Stores a different fraction and marks the view for drawing.
    void setMarkedBufferFraction(double fraction);

    // The small label font of the history windows, its line height and text measure.
    static QFont labelFont();
    static double labelLineHeight();
    static QSizeF labelTextSize(const QString &text);

    // What the next drawing at the view's size shows (read from the controller now).
    HistoryGraphGeometry::GraphInput graphInput() const;
    HistoryGraphGeometry::GraphLayout currentLayout() const;
    // How many times the view was drawn.
    int paintCount() const { return m_paintCount; }
    // The font and box of the "not enough data" text around the placeholder's anchor: the box as
    // high as the wrapped lines need, inside the view unless even the smallest font does not fit.
    std::pair<QFont, QRectF> placeholderTextFrame(const QString &text, const QRectF &anchor) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void markAt(double x);

    QPointer<HistoryWindowController> m_controller;
    double m_markedBufferFraction = -1.0;
    int m_paintCount = 0;
};

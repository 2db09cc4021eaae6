/*
 * Draws the charge-strategy bar. geometry computes every rectangle, line and text position from
 * the widget size and the text size. paintEvent fills the segments clipped to a rounded outline,
 * then draws the outline, the boundary lines, the labels and the end titles. addLevel appends a
 * level, colour and label together, so the three lists stay the same length, and setCapacity
 * empties them.
 */
#include "app/sheets/ChargeStrategyBarGraph.h"

#include "platform/core/Bundle.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

using platform::localized;

} // namespace

ChargeStrategyBarGraph::Geometry ChargeStrategyBarGraph::geometry(const QSizeF &size, const QSizeF &textSize,
                                                                  quint64 capacity, const QList<double> &levels,
                                                                  bool hasTopColor)
{
    Geometry g;
    // Returns the empty geometry with drawsBar false; only fewer levels than capacity stop
    // drawing, not more.
    if (capacity == 0 || !hasTopColor || quint64(levels.size()) < capacity)
        return g;
    g.drawsBar = true;
    const double width = size.width();
    const double height = size.height();
    const double lw = textSize.width();
    const double lh = textSize.height();

    // Measured from the bottom edge, the bar starts lh + 5 up; it keeps as much room above as below.
    const double barHeight = height - 2.0 * (lh + 4.0) - 2.0;
    const double barBottomFromBottom = lh + 5.0;
    const double barTop = height - (barBottomFromBottom + barHeight);
    // The bar starts one unit in from the left, and its right end at width - lw - 7 leaves room
    // for the 100 % title.
    g.bar = QRectF(1.0, barTop, width - lw - 8.0, barHeight);
    g.cornerRadius = barHeight / 5.0;

    double previous = g.bar.x();
    for (double level : levels) {
        // Each level is rounded through float before scaling; e.g. a bar 300 wide at x 1 with
        // level 0.5 puts the boundary at 151.
        const double x = g.bar.x() + double(float(level)) * g.bar.width();
        g.segments.append(QRectF(previous, barTop, x - previous, barHeight));
        // Boundary lines and label positions hang from the widget's bottom edge, under the bar.
        g.boundaryLines.append(QLineF(x, height - 1.0, x, barTop + 1.0));
        g.labelPositions.append(QPointF(x, height - 1.0));
        previous = x;
    }
    const double right = g.bar.x() + g.bar.width();
    // The last segment runs from the last level to the bar's right end; with no levels it spans
    // the whole bar.
    g.segments.append(QRectF(previous, barTop, right - previous, barHeight));

    const double barBottom = barTop + barHeight;
    g.leftEdgeLine = QLineF(1.0, barBottom, 1.0, 1.0);
    g.rightEdgeLine = QLineF(right, barBottom, right, 1.0);
    g.zeroTitlePosition = QPointF(1.0, barTop);
    g.fullTitlePosition = QPointF(right, barTop);
    return g;
}

ChargeStrategyBarGraph::ChargeStrategyBarGraph(QWidget *parent)
    : QWidget(parent)
{
}

void ChargeStrategyBarGraph::setCapacity(quint64 capacity)
{
    m_capacity = capacity;
    m_levels.clear();
    m_colors.clear();
    m_labels.clear();
    update();
}

void ChargeStrategyBarGraph::addLevel(double level, const QColor &color, const QString &label)
{
    if (!color.isValid() || label.isNull() || !(level >= 0.0 && level <= 1.0))
        return;
    if (quint64(m_levels.size()) >= m_capacity)
        return;
    if (!m_levels.isEmpty() && !(m_levels.last() < level))
        return;
    m_levels.append(level);
    m_colors.append(color);
    m_labels.append(label);
    update();
}

void ChargeStrategyBarGraph::setTopColor(const QColor &color)
{
    m_topColor = color;
    update();
}

QFont ChargeStrategyBarGraph::textFont()
{
    // Computed once per process, so later changes to the application font are not seen.
    static const QFont font = [] {
        QFont f = QApplication::font();
        if (f.pointSizeF() > 0)
            f.setPointSizeF(qMax(7.0, f.pointSizeF() * 11.0 / 13.0));
        return f;
    }();
    return font;
}

QSize ChargeStrategyBarGraph::sizeHint() const
{
    const QFontMetricsF metrics(textFont());
    // The height matches geometry's layout: two text rows of height plus 4, then 2 more, then 24
    // for the bar, e.g. a text height of 16 gives 66.
    return QSize(360, int(std::ceil(2.0 * (metrics.height() + 4.0) + 2.0 + 24.0)));
}

void ChargeStrategyBarGraph::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    // The width of "100%" reserves room on the right for the full title.
    const QSizeF textSize(metrics.horizontalAdvance(QStringLiteral("100%")), metrics.height());
    const Geometry g = geometry(QSizeF(size()), textSize, m_capacity, m_levels, m_topColor.isValid());
    if (!g.drawsBar)
        return;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    QPainterPath outline;
    outline.addRoundedRect(g.bar, g.cornerRadius, g.cornerRadius);

    painter.save();
    painter.setClipPath(outline);
    for (qsizetype i = 0; i < g.segments.size(); ++i)
        painter.fillRect(g.segments.at(i), i < m_colors.size() ? m_colors.at(i) : m_topColor);
    painter.restore();

    painter.setPen(QPen(palette().color(QPalette::Mid), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);

    const QColor textColor = palette().color(QPalette::WindowText);
    painter.setPen(QPen(textColor, 1.0));
    for (const QLineF &line : g.boundaryLines)
        painter.drawLine(line);
    // Text boxes sit on their positions: the baseline is the descent above the box's bottom.
    const double descent = metrics.descent();
    for (qsizetype i = 0; i < g.labelPositions.size() && i < m_labels.size(); ++i)
        painter.drawText(g.labelPositions.at(i) - QPointF(0.0, descent), QLatin1Char(' ') + m_labels.at(i));
    painter.drawLine(g.leftEdgeLine);
    painter.drawLine(g.rightEdgeLine);
    painter.drawText(g.zeroTitlePosition - QPointF(0.0, descent), localized(QStringLiteral(" 0 %")));
    painter.drawText(g.fullTitlePosition - QPointF(0.0, descent), localized(QStringLiteral(" 100 %")));
}

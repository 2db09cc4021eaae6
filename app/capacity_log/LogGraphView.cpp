/*
 * Paints the graph of whatever log list it was given, recomputing everything from the logs and the
 * shared clock on each paint. drawGraph fills the background and asks LogGraphGeometry for the
 * ranges. It then draws either the message, or the grid, the date and capacity labels, the legend
 * and one line per log, in that order. Log i's legend entry and line take the same colour. The
 * static label-text functions use the same Ranges as the painting, so their texts match what is
 * drawn.
 */
#include "app/capacity_log/LogGraphView.h"

#include "app/capacity_log/LogBatteryNode.h"
#include "app/capacity_log/LogGraphGeometry.h"
#include "platform/Clock.h"
#include "platform/core/Bundle.h"
#include "platform/core/Formatter.h"
#include "support/QVSTimeUtilities.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace {

constexpr double kLineWidth = 2.0;

double secondsSince2001(const QDateTime &date)
{
    // The reference moment is computed once; the difference in milliseconds gives fractional
    // seconds on the readings' time base.
    static const qint64 kReferenceMs = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return double(date.toMSecsSinceEpoch() - kReferenceMs) / 1000.0;
}

QDateTime dateFromSeconds(double seconds)
{
    // The inverse of secondsSince2001, truncated to whole milliseconds.
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(qint64(seconds * 1000.0));
}

QString elided(const QFontMetricsF &metrics, const QString &text, double width)
{
    return metrics.elidedText(text, Qt::ElideRight, width);
}

} // namespace

LogGraphView::LogGraphView(QWidget *parent)
    : QWidget(parent),
      m_batteryDefaultColors{QColor(255, 45, 85), QColor(255, 149, 0), QColor(175, 82, 222), QColor(52, 199, 89)}
{
    // drawGraph fills every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LogGraphView::setBatteryList(const QList<LogBatteryNode *> *batteryList)
{
    m_batteryList = batteryList;
    update();
}

QString LogGraphView::dateLabelText(const LogGraphGeometry::Ranges &ranges, int k)
{
    return QVSTimeUtilities::localizedText(dateFromSeconds(LogGraphGeometry::dateLabelTime(ranges, k)),
                                           QVSTimeUtilities::DateForm::Day);
}

QString LogGraphView::capacityLabelText(const LogGraphGeometry::Ranges &ranges, int k)
{
    // The format pads the number to seven characters, and trimming drops that padding so each
    // label aligns within its own rectangle: 523.4 gives "523".
    return platform::Format::fromTable(QStringLiteral("%7.0f"), {LogGraphGeometry::capacityLabelValue(ranges, k)}).trimmed();
}

QColor LogGraphView::colorForBatteryAtIndex(int index) const
{
    // colorIndexForBatteryAtIndex always returns 0..3, inside the four colours.
    return m_batteryDefaultColors.at(size_t(LogGraphGeometry::colorIndexForBatteryAtIndex(index)));
}

void LogGraphView::paintEvent(QPaintEvent *event)
{
    // The whole view is redrawn, whatever region the event names.
    Q_UNUSED(event);
    QPainter painter(this);
    drawGraph(painter);
}

void LogGraphView::drawGraph(QPainter &painter) const
{
    using namespace LogGraphGeometry;
    const QRectF bounds(QPointF(0, 0), QSizeF(size()));
    const QColor textColor = palette().color(QPalette::Text);
    const QColor gridColor = palette().color(QPalette::Mid);
    // Source mode replaces the pixels outright, alpha included; normal blending returns for
    // everything drawn afterwards.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(bounds, palette().color(QPalette::Base));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);

    static const QList<LogBatteryNode *> kNoLogs;
    // A null list draws as no logs, which leads to the message.
    const QList<LogBatteryNode *> &logs = m_batteryList ? *m_batteryList : kNoLogs;
    const Ranges ranges = computeRanges(logs, secondsSince2001(platform::Clock::shared().now()));
    if (!ranges.hasData) {
        QFont bold = font();
        bold.setBold(true);
        bold.setPointSizeF(16);
        painter.setFont(bold);
        painter.setPen(gridColor);
        painter.drawText(messageRect(bounds, QFontMetricsF(bold).height()), int(Qt::AlignCenter | Qt::TextWordWrap),
                         platform::Bundle::main().localizedString(
                             QStringLiteral("No data recorded yet. Please wait\none day before using the graph.")));
        return;
    }

    const QRectF plot = plotArea(bounds);
    painter.setPen(QPen(gridColor, kLineWidth));
    // k from 0 to 10 draws eleven lines each way: the ten divisions the label rectangles rely on.
    for (int k = 0; k <= kGridDivisions; ++k) {
        const double x = plot.left() + k * plot.width() / kGridDivisions;
        const double y = plot.bottom() - k * plot.height() / kGridDivisions;
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.top()));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }

    painter.setFont(font());
    const QFontMetricsF metrics(font());
    const double lineHeight = metrics.height();
    painter.setPen(textColor);
    for (int k = 0; k < kLabelCount; ++k) {
        const QRectF rect = dateLabelRect(plot, k, lineHeight);
        const QString text = dateLabelText(ranges, k);
        painter.drawText(rect, int(Qt::AlignLeft | Qt::AlignTop), elided(metrics, text, rect.width()));
    }
    for (int k = 0; k < kLabelCount; ++k) {
        const QString text = capacityLabelText(ranges, k);
        const QRectF left = leftCapacityLabelRect(bounds, plot, k, lineHeight);
        const QRectF right = rightCapacityLabelRect(bounds, plot, k, lineHeight);
        // The same text is drawn on both sides: right-aligned against the plot on the left,
        // left-aligned on the right.
        painter.drawText(left, int(Qt::AlignRight | Qt::AlignVCenter), elided(metrics, text, left.width()));
        painter.drawText(right, int(Qt::AlignLeft | Qt::AlignVCenter), elided(metrics, text, right.width()));
    }

    const int n = int(logs.size());
    for (int i = 0; i < n; ++i) {
        const QRectF rect = legendRect(bounds, plot, i, n);
        painter.setPen(colorForBatteryAtIndex(i));
        // Names come from the user or a file: drawn as plain text.
        painter.drawText(rect, int(Qt::AlignLeft | Qt::AlignBottom),
                         elided(metrics, logs.at(i)->batteryName(), rect.width()));
    }

    for (int i = 0; i < n; ++i) {
        // A line with fewer than two points after simplification is not drawn, but its log keeps
        // its legend entry and colour.
        const QList<QPointF> points = simplifiedPolyline(polylineFor(*logs.at(i), ranges, plot));
        if (points.size() < 2)
            continue;
        QPen pen(colorForBatteryAtIndex(i), kLineWidth);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawPolyline(points.constData(), int(points.size()));
        // Dash lengths are in pen widths, so 2.5 widths give dashes and gaps of 5 pixels at width
        // 2. The trend line joins the first and last kept points, which are the first and last
        // finite readings.
        pen.setDashPattern({5.0 / kLineWidth, 5.0 / kLineWidth});
        painter.setPen(pen);
        painter.drawLine(points.first(), points.last());
    }
}

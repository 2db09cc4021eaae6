/*
 * Draws one history graph from its controller's live buffers, reading them again on every paint.
 * graphInput() gathers the span, the samples from the span's start on (converted to the preferred
 * temperature unit or to percent), the unit, the precision and the two date texts into a
 * GraphInput. HistoryGraphGeometry::layoutGraph turns that input into grid lines, polylines,
 * markers and labels, and paintEvent only paints that layout. A left click or drag turns its x
 * position into a fraction of the first buffer's whole span, stores it and posts the graph-clicked
 * notification so other windows copy the marker. Painting the curves also reports the last drawn
 * curve to the controller, which redraws the legend.
 */
#include "app/history/HistoryGraphView.h"

#include "platform/core/Formatter.h"
#include "app/history/HistoryWindowController.h"
#include "platform/core/Bundle.h"
#include "platform/core/NotificationCenter.h"
#include "support/QVSTemperatureTransformer.h"
#include "support/QVSTimeUtilities.h"

#include <QApplication>
#include <QLocale>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The grid and the placeholder text: a middle grey that reads on light and dark windows alike.
QColor gridColor()
{
    return QColor(128, 128, 128);
}

const QString &notEnoughDataKey()
{
    // The English text is also the key looked up in the bundle's localised strings; the
    // function-local static builds it once, on first use.
    static const QString key = QStringLiteral("Not enough data yet. Please wait\napproximately two minutes.");
    return key;
}

} // namespace

HistoryGraphView::HistoryGraphView(QWidget *parent) : QWidget(parent)
{
    // The background is only a 10 % wash, so the view must not be treated as painting every pixel
    // opaquely.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QFont HistoryGraphView::labelFont()
{
    // The label font is 85 % of the application font. A font sized in pixels (pointSizeF() not
    // positive) is scaled in pixels and kept at 9 px or more: 13 pt gives 11.05 pt, and 12 px
    // gives max(9, 10) = 10 px.
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.85);
    else
        font.setPixelSize(std::max(9, int(font.pixelSize() * 0.85)));
    return font;
}

double HistoryGraphView::labelLineHeight()
{
    return QFontMetricsF(labelFont()).height();
}

QSizeF HistoryGraphView::labelTextSize(const QString &text)
{
    const QFontMetricsF metrics(labelFont());
    return {metrics.horizontalAdvance(text), metrics.height()};
}

void HistoryGraphView::setMarkedBufferFraction(double fraction)
{
    // An unchanged fraction skips the repaint; -1 is also stored this way and clears the marker.
    if (fraction == m_markedBufferFraction)
        return;
    m_markedBufferFraction = fraction;
    update();
}

HistoryGraphGeometry::GraphInput HistoryGraphView::graphInput() const
{
    using namespace HistoryGraphGeometry;
    // The size, line height and measure function are filled even without data, so the layout can
    // still place the grid.
    GraphInput in;
    in.view = {double(width()), double(height())};
    in.lineHeight = labelLineHeight();
    // The static labelTextSize is passed as a plain function pointer, so the geometry code can
    // measure text without a widget.
    in.measure = &HistoryGraphView::labelTextSize;
    in.markedFraction = m_markedBufferFraction;
    const HistoryWindowController *c = m_controller;
    // Without a controller or curves, the input has no curves and only the grid is laid out.
    if (!c || c->historyBuffers().isEmpty())
        return in;

    const auto &buffers = c->historyBuffers();
    const qint64 s = c->selectedTimeInterval();
    // The first buffer's newest sample ends the span for every curve. With latest at 12:00 and s =
    // 3600, start is 11:00.
    const QDateTime latest = buffers.first()->timeOfLatestValue();
    const QDateTime start = latest.addSecs(-s);
    const double maximum = c->maximumFor100Percent();
    // Percent is shown only when the target allows it, the preference asks for it and there is a
    // positive maximum to divide by. A maximum of 0 falls back to raw values.
    const bool percentage = c->canSupportPercentage() && HistoryWindowController::shouldShowPercentage() && maximum > 0.0;
    const bool temperature = c->isForTemperature();
    // The buffers hold centigrade, so a Celsius preference needs no conversion.
    const bool convertsTemperature =
        temperature && QVSTemperatureTransformer::preferredUnit() != QVSTemperatureTransformer::Celsius;
    in.curves.reserve(std::size_t(buffers.size()));
    for (const auto &buffer : buffers) {
        std::vector<double> values = unrolledValues(*buffer, start);
        for (double &v : values) {
            // Gaps are kNoValue; they are skipped so that converting or scaling does not turn them
            // into ordinary values.
            if (v == kNoValue)
                continue;
            if (convertsTemperature)
                v = QVSTemperatureTransformer::preferredValueForCentigrade(v);
            // Scaling comes after any temperature conversion. For example, 2500 with a maximum of
            // 5000 gives 50.
            if (percentage)
                v = v / maximum * 100.0;
        }
        in.curves.push_back(std::move(values));
    }
    in.timeInterval = s;
    // The whole span the last buffer can hold: capacity times resolution, so 1000 slots at 60 s
    // give 60,000 s.
    in.bufferSpan = double(buffers.last()->capacity()) * buffers.last()->timeResolution();
    // In percent mode the locale's percent sign is wrapped for left-to-right display; otherwise
    // the temperature unit or the controller's unit is used.
    in.unit = percentage ? platform::Format::leftToRight(QLocale().percent())
                         : (temperature ? QVSTemperatureTransformer::unitString() : c->historyUnit());
    // Percentages are shown without decimals.
    in.valuePrecision = percentage ? 0 : int(c->valuePrecision());
    // A date with no localised text gives an empty label rather than failing.
    in.startText = QVSTimeUtilities::localizedTextRepresentationForDate(start).value_or(QString());
    in.latestText = QVSTimeUtilities::localizedTextRepresentationForDate(latest).value_or(QString());
    return in;
}

HistoryGraphGeometry::GraphLayout HistoryGraphView::currentLayout() const
{
    // A fresh layout is built on each call; nothing is cached between paints or clicks.
    return HistoryGraphGeometry::layoutGraph(graphInput());
}

std::pair<QFont, QRectF> HistoryGraphView::placeholderTextFrame(const QString &text, const QRectF &anchor) const
{
    // As high as the lines need, centred on the anchor's middle; in a smaller font when the view is
    // too low for the large one.
    QFont font = QApplication::font();
    font.setBold(true);
    QRectF box;
    // Tries 16 pt, then 15 pt and so on, keeping the first size whose box fits the view's height;
    // at 8 pt it stops whether the text fits or not.
    for (double points = 16.0;; points -= 1.0) {
        font.setPointSizeF(points);
        const QFontMetricsF metrics(font);
        // The very tall box means only the anchor's width limits the wrapping, so the height
        // returned is what the wrapped lines need.
        const QRectF needed = metrics.boundingRect(QRectF(0, 0, anchor.width(), 1e6),
                                                   Qt::AlignCenter | Qt::TextWordWrap, text);
        // The box is centred vertically on the anchor: a centre at y 100 and a needed height of 40
        // give a box from 80 to 120.
        box = QRectF(anchor.left(), anchor.center().y() - needed.height() / 2.0, anchor.width(), needed.height());
        if (points <= 8.0 || (box.top() >= 0.0 && box.bottom() <= height()))
            break;
    }
    return {font, box};
}

void HistoryGraphView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    // Counted on every paint, including ones that end after the grid.
    ++m_paintCount;
    const HistoryGraphGeometry::GraphLayout layout = currentLayout();
    QPainter painter(this);

    QColor background = palette().color(QPalette::Window);
    background.setAlphaF(0.1f);
    // DestinationOver puts the wash beneath anything already painted; source-over is restored so
    // later drawing covers normally.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    painter.fillRect(rect(), background);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    painter.setPen(QPen(gridColor(), 1.0));
    // The grid is drawn before any early return, so it appears even without a controller or data.
    painter.drawLines(layout.gridLines);
    if (!layout.hasCurves || !m_controller)
        return;
    // While the layout offers a placeholder rect, the localised notice replaces the curves,
    // markers and labels.
    if (layout.placeholderRect) {
        const QString text = platform::Bundle::main().localizedString(notEnoughDataKey());
        const auto [font, box] = placeholderTextFrame(text, *layout.placeholderRect);
        painter.setFont(font);
        painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    if (layout.curveLines.empty())
        return;

    const QList<QColor> &colors = m_controller->historyColors();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t i = 0; i < layout.curveLines.size(); ++i) {
        // value() rather than at(): a curve without a colour gets a default-constructed colour
        // instead of an out-of-range read.
        painter.setPen(QPen(colors.value(qsizetype(i)), 2.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        for (const QPolygonF &line : layout.curveLines[i]) {
            // A part with one point has no segment to draw.
            if (line.size() >= 2)
                painter.drawPolyline(line);
        }
    }
    // Reported while painting; the controller redraws the legend only when the index changes.
    if (layout.maxIndexOfVisibleCurve)
        m_controller->setMaxIndexOfVisibleCurve(quint64(*layout.maxIndexOfVisibleCurve));

    const QFont font = labelFont();
    painter.setFont(font);
    const bool standard = HistoryWindowController::usesStandardWindow();
    const QColor shadow = standard ? QColor(0, 0, 0, 90) : QColor(Qt::white);
    for (std::size_t i = 0; i < layout.markers.size(); ++i) {
        const HistoryGraphGeometry::MarkerPoint &marker = layout.markers[i];
        const QColor color = colors.value(qsizetype(i));
        // A curve without a point at the marked moment gets no circle and no label.
        if (!marker.point)
            continue;
        painter.setPen(QPen(color, 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(*marker.point, 4.0, 4.0);
        if (marker.label.text.isEmpty())
            continue;
        painter.setPen(shadow);
        // The text is drawn again 1 px down-right in the shadow colour, then in the curve's colour
        // on top, so it stays readable over the lines.
        painter.drawText(marker.label.rect.translated(1.0, 1.0), Qt::AlignLeft | Qt::AlignVCenter, marker.label.text);
        painter.setPen(color);
        painter.drawText(marker.label.rect, Qt::AlignLeft | Qt::AlignVCenter, marker.label.text);
    }

    // Value labels are right-aligned and time labels left-aligned inside their rects, all in the
    // style's label colour.
    painter.setPen(m_controller->labelColor());
    for (const HistoryGraphGeometry::Text &label : layout.valueLabels)
        painter.drawText(label.rect, Qt::AlignRight | Qt::AlignVCenter, label.text);
    for (const HistoryGraphGeometry::Text &label : layout.timeLabels)
        painter.drawText(label.rect, Qt::AlignLeft | Qt::AlignVCenter, label.text);
}

void HistoryGraphView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        markAt(event->position().x());
}

void HistoryGraphView::mouseMoveEvent(QMouseEvent *event)
{
    // Move events carry no single button, so the held buttons are tested instead: dragging with
    // the left button moves the marker.
    if (event->buttons() & Qt::LeftButton)
        markAt(event->position().x());
}

void HistoryGraphView::markAt(double x)
{
    // The same plot area the layout uses, so the click maps onto the drawn coordinates.
    const QRectF plot = HistoryGraphGeometry::plotArea({double(width()), double(height())}, labelLineHeight());
    // Stays -1 without a controller or buffers, so such a click clears the marker.
    double fraction = -1.0;
    if (m_controller && !m_controller->historyBuffers().isEmpty()) {
        const QVSCircularHistoryBuffer &first = *m_controller->historyBuffers().first();
        // Measured against the first buffer's whole span and the selected span.
        fraction = HistoryGraphGeometry::markedFractionForClick(x, plot.left(), plot.width(),
                                                                m_controller->selectedTimeInterval(),
                                                                double(first.capacity()) * first.timeResolution());
    }
    setMarkedBufferFraction(fraction);
    // Posted on every press and drag step, even when the fraction is unchanged; the other
    // controllers copy this view's fraction, and its own controller ignores it.
    platform::NotificationCenter::defaultCenter().post(HistoryWindowController::kGraphWasClickedNotification, this);
}

/*
 * Pure functions that turn the logs' readings into view coordinates, with no state of their own.
 * computeRanges scans every reading once for the axis ranges and plotArea fixes the plot
 * rectangle. pointFor, polylineFor and the label functions all map through those two results, so
 * the caller computes both first and passes them to each. The label rectangles sit on every second
 * of the ten grid divisions the view draws, so the six label values (k fifths of a range) match
 * their positions.
 */
#include "app/capacity_log/LogGraphGeometry.h"

#include "app/capacity_log/LogBatteryNode.h"

#include <algorithm>
#include <cmath>

namespace LogGraphGeometry {

void roundCapacityRange(double &min, double &max)
{
    // A zero-width or reversed range is widened around its min. 500..500 becomes 475..525, since 5
    // % of 500 is 25, more than 1. A non-finite min centres the range on 0.
    if (!(max > min)) {
        const double centre = std::isfinite(min) ? min : 0.0;
        const double margin = std::max(1.0, std::abs(centre) * 0.05);
        min = centre - margin;
        max = centre + margin;
    }
    // The decade is the power of ten at or below the width. For 412..523 the width is 111 and its
    // log10 about 2.05, so the decade is 100 and the ends round to 400 and 600. For 475..525 the
    // decade is 10, giving 470..530.
    const double decade = std::pow(10.0, std::floor(std::log10(max - min)));
    if (decade > 0 && std::isfinite(decade)) {
        min = std::floor(min / decade) * decade;
        max = std::ceil(max / decade) * decade;
    }
    if (!(max > min))   // beyond the precision of a double: keep a width all the same
        max = min + 1.0;
}

Ranges computeRanges(const QList<LogBatteryNode *> &logs, Seconds now)
{
    Ranges ranges;
    // The time range starts inverted (now..now minus a day), so any reading pulls it out to cover
    // at least the last day. With no readings it stays inverted and is replaced below.
    Seconds earliest = now;
    Seconds latest = now - kOneDay;
    double smallest = 0;
    double largest = 0;
    bool anyReading = false;
    for (const LogBatteryNode *log : logs) {
        for (const LogCapacityNode *reading : log->children()) {
            const double capacity = reading->capacityValue();
            const Seconds time = reading->secondsSince2001();
            // Readings with a non-finite capacity or date are left out of both ranges.
            if (!std::isfinite(capacity) || !std::isfinite(time))
                continue;
            earliest = std::min(earliest, time);
            latest = std::max(latest, time);
            // The first usable reading seeds both capacity bounds, so the zero start values never
            // pull the range down to 0.
            smallest = anyReading ? std::min(smallest, capacity) : capacity;
            largest = anyReading ? std::max(largest, capacity) : capacity;
            anyReading = true;
        }
    }
    if (!(earliest < latest)) {
        earliest = now - kOneDay;
        latest = now;
    }
    ranges.earliest = earliest;
    ranges.latest = latest;
    // The span must exceed a day by a second. Readings that all fall within one day leave a span
    // of at most a day, so no graph is drawn.
    ranges.hasData = anyReading && latest - earliest >= kOneDay + 1;
    if (anyReading) {
        roundCapacityRange(smallest, largest);
        ranges.minCapacity = smallest;
        ranges.maxCapacity = largest;
    }
    return ranges;
}

QRectF plotArea(const QRectF &bounds)
{
    return QRectF(bounds.x() + 0.125 * bounds.width(), bounds.y() + 0.125 * bounds.height(), 0.75 * bounds.width(),
                  0.75 * bounds.height());
}

QPointF pointFor(Seconds time, double capacity, const Ranges &ranges, const QRectF &plot)
{
    const double timeSpan = ranges.latest - ranges.earliest;
    const double capacitySpan = ranges.maxCapacity - ranges.minCapacity;
    // Time maps left to right and capacity upward from the plot's bottom. With earliest 0 and
    // latest 100, a reading at 25 lies a quarter of the width from the left. A zero span pins the
    // point to the left or bottom edge.
    const double x = timeSpan > 0 ? plot.left() + (time - ranges.earliest) / timeSpan * plot.width() : plot.left();
    const double y = capacitySpan > 0
        ? plot.bottom() - (capacity - ranges.minCapacity) / capacitySpan * plot.height()
        : plot.bottom();
    return QPointF(x, y);
}

Seconds dateLabelTime(const Ranges &ranges, int k)
{
    return ranges.earliest + k * (ranges.latest - ranges.earliest) / (kLabelCount - 1);
}

double capacityLabelValue(const Ranges &ranges, int k)
{
    return ranges.minCapacity + k * (ranges.maxCapacity - ranges.minCapacity) / (kLabelCount - 1);
}

QRectF dateLabelRect(const QRectF &plot, int k, double lineHeight)
{
    const double width = 2 * plot.width() / kGridDivisions;
    return QRectF(plot.left() + k * width, plot.bottom(), width, lineHeight);
}

QRectF leftCapacityLabelRect(const QRectF &bounds, const QRectF &plot, int k, double lineHeight)
{
    const double width = 0.9 * 0.125 * bounds.width();
    const double gridY = plot.bottom() - k * 2 * plot.height() / kGridDivisions;
    return QRectF(plot.left() - width - 0.0125 * bounds.width(), gridY - lineHeight, width, lineHeight);
}

QRectF rightCapacityLabelRect(const QRectF &bounds, const QRectF &plot, int k, double lineHeight)
{
    QRectF rect = leftCapacityLabelRect(bounds, plot, k, lineHeight);
    rect.moveLeft(plot.right());
    return rect;
}

QRectF legendRect(const QRectF &bounds, const QRectF &plot, int i, int n)
{
    const double width = n > 0 ? plot.width() / n : plot.width();
    const double height = 0.1 * bounds.height();
    return QRectF(plot.left() + i * width, plot.top() - 0.0125 * bounds.height() - height, width, height);
}

QRectF messageRect(const QRectF &bounds, double lineHeight)
{
    const double height = std::max(40.0, 2 * lineHeight + 4);
    return QRectF(bounds.x(), bounds.y() + (bounds.height() - height) / 2, bounds.width(), height);
}

int colorIndexForBatteryAtIndex(int i)
{
    // The double modulo keeps negative positions in 0..3: -1 gives 3.
    return ((i % kColorCount) + kColorCount) % kColorCount;
}

QList<QPointF> polylineFor(const LogBatteryNode &log, const Ranges &ranges, const QRectF &plot)
{
    QList<QPointF> points;
    points.reserve(log.childCount());
    for (const LogCapacityNode *reading : log.children()) {
        const double capacity = reading->capacityValue();
        // Readings with a non-finite capacity are skipped, so the line joins their neighbours
        // directly.
        if (std::isfinite(capacity))
            points.append(pointFor(reading->secondsSince2001(), capacity, ranges, plot));
    }
    return points;
}

QList<QPointF> simplifiedPolyline(const QList<QPointF> &points, double tolerance)
{
    if (points.size() < 3)
        return points;
    QList<QPointF> out;
    out.reserve(points.size());
    out.append(points.first());
    for (qsizetype i = 1; i + 1 < points.size(); ++i) {
        const QPointF &p = points.at(i);
        // Each point is compared with the last point kept, not the previous one, so many tiny
        // steps still yield a point once their sum passes the tolerance.
        if (std::abs(p.x() - out.last().x()) > tolerance || std::abs(p.y() - out.last().y()) > tolerance)
            out.append(p);
    }
    // The last point is added even when it lies within tolerance of the point before it, so the
    // line ends at the true last reading.
    out.append(points.last());
    return out;
}

} // namespace LogGraphGeometry

#include "app/history/HistoryGraphGeometry.h"

#include "platform/core/Formatter.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace HistoryGraphGeometry {

namespace {

constexpr double kEpsilon = 0.000001;

double roundedToSixDecimals(double x)
{
    return std::floor(x * 1000000.0 + 0.5) / 1000000.0;
}

// Data of the upward frame, worked out once per layout.
struct Plot
{
    double x0, y0, width, height;
};

Plot plotOf(const ViewFrame &view, double h)
{
    return {0.2 * view.width, h, 0.8 * view.width, view.height - h};
}

// A line with more than one point per pixel column: within each column only the first, the
// lowest, the highest and the last point are kept, in their order, which draws the same shape.
QPolygonF thinnedToPixelColumns(const QPolygonF &line)
{
    QPolygonF thinned;
    thinned.reserve(line.size());
    qsizetype i = 0;
    while (i < line.size()) {
        const double column = std::floor(line.at(i).x());
        qsizetype end = i + 1;
        qsizetype low = i;
        qsizetype high = i;
        while (end < line.size() && std::floor(line.at(end).x()) == column) {
            if (line.at(end).y() < line.at(low).y())
                low = end;
            if (line.at(end).y() > line.at(high).y())
                high = end;
            ++end;
        }
        qsizetype kept[] = {i, std::min(low, high), std::max(low, high), end - 1};
        qsizetype last = -1;
        for (const qsizetype k : kept) {
            if (k != last)
                thinned.append(line.at(k));
            last = k;
        }
        i = end;
    }
    return thinned;
}

} // namespace

bool isAcceptableTimeInterval(qint64 seconds)
{
    return seconds >= kShortestTimeInterval && seconds <= kLongestTimeInterval;
}

// ---------------------------------------------------------------------------------------------
// Value axis

std::optional<ValueRange> valueRange(const std::vector<std::vector<double>> &curves)
{
    std::optional<ValueRange> range;
    for (const std::vector<double> &curve : curves) {
        for (const double v : curve) {
            if (v == kNoValue)
                continue;
            if (!range)
                range = ValueRange{v, v};
            range->minimum = std::min(range->minimum, v);
            range->maximum = std::max(range->maximum, v);
        }
    }
    if (range && range->maximum == range->minimum)
        range->maximum = range->minimum + 1.0;
    return range;
}

ValueAxis valueAxis(const ValueRange &range)
{
    ValueAxis axis;
    const double decade = std::pow(10.0, std::floor(std::log10(range.maximum - range.minimum)));
    if (decade != 0.0 && std::isfinite(decade)) {
        axis.lo = std::floor(range.minimum / decade) * decade;
        axis.hi = std::ceil(range.maximum / decade) * decade;
    } else {
        axis.lo = range.minimum;
        axis.hi = range.maximum;
    }
    axis.range = axis.hi - axis.lo;
    axis.precision = precisionForLabels(axis.lo, axis.hi);
    return axis;
}

int precisionForLabels(double lo, double hi)
{
    if (hi - lo < kEpsilon)
        return 5;
    double q = roundedToSixDecimals((roundedToSixDecimals(hi) - roundedToSixDecimals(lo)) / 4.0);
    for (int k = 0; k < 6; ++k) {
        // A whole number, also one that the decimal steps left a rounding error below.
        const double fraction = q - std::floor(q);
        if (fraction < kEpsilon || 1.0 - fraction < kEpsilon)
            return k;
        q *= 10.0;
    }
    return 6;
}

QString valueText(double value, int precision, const QString &unit)
{
    return platform::Format::leftToRight(QLocale().toString(value, 'f', precision)).rightJustified(10, QLatin1Char(' '))
           + unit;
}

// ---------------------------------------------------------------------------------------------
// Graph

QRectF plotArea(const ViewFrame &view, double lineHeight)
{
    const Plot p = plotOf(view, lineHeight);
    return view.rectToWidget(p.x0, p.y0, p.width, p.height);
}

std::optional<double> markerX(double fraction, qint64 timeInterval, double bufferSpan, double plotLeft,
                              double plotWidth)
{
    if (!(fraction >= 0.0 && fraction <= 1.0) || !(bufferSpan > 0.0) || timeInterval <= 0)
        return std::nullopt;
    const double visible = double(timeInterval) / bufferSpan;
    if (fraction < 1.0 - visible)
        return std::nullopt;
    return plotLeft + plotWidth * (fraction - (1.0 - visible)) / visible;
}

double markedFractionForClick(double x, double plotLeft, double plotWidth, qint64 timeInterval, double bufferSpan)
{
    if (!(bufferSpan > 0.0) || x < plotLeft || x >= plotLeft + plotWidth)
        return -1.0;
    const double s = double(timeInterval);
    return ((x - plotLeft) / plotWidth * s + (bufferSpan - s)) / bufferSpan;
}

QRectF markerTextRect(const ViewFrame &view, QPointF point, QSizeF textSize)
{
    double x = point.x() + 5.0;
    if (x + textSize.width() > view.width)
        x = point.x() - 5.0 - textSize.width();
    double y = point.y() + 5.0;
    if (y + textSize.height() > view.height)
        y = point.y() - 5.0 - textSize.height();
    return view.rectToWidget(x, y, textSize.width(), textSize.height());
}

GraphLayout layoutGraph(const GraphInput &in)
{
    GraphLayout out;
    const ViewFrame &view = in.view;
    const double h = in.lineHeight;
    const Plot p = plotOf(view, h);
    out.plot = view.rectToWidget(p.x0, p.y0, p.width, p.height);
    for (int k = 0; k <= 4; ++k) {
        const double y = p.y0 + k * p.height / 4.0;
        out.gridLines.append(QLineF(view.toWidget(p.x0, y), view.toWidget(p.x0 + p.width - 1.0, y)));
    }
    for (int k = 0; k <= 4; ++k) {
        const double x = p.x0 - 0.5 + k * p.width / 4.0;
        out.gridLines.append(QLineF(view.toWidget(x, p.y0), view.toWidget(x, p.y0 + p.height - 1.0)));
    }
    if (in.curves.empty())
        return out;
    out.hasCurves = true;

    const std::optional<ValueRange> range = valueRange(in.curves);
    if (!range) {
        out.placeholderRect = view.rectToWidget(p.x0, p.y0 + p.height / 2.0 - 20.0, p.width, 40.0);
        return out;
    }
    out.axis = valueAxis(*range);
    const ValueAxis &axis = out.axis;
    const double yScale = p.height / axis.range;
    if (yScale == 0.0 || !std::isfinite(yScale))
        return out;

    // The horizontal step comes from the last curve. A single value has no step: it stands at the
    // left edge (and, a point on its own, shows nothing).
    const std::size_t n = in.curves.back().size();
    const double xStep = n > 1 ? (p.width - 1.0) / double(n - 1) : 0.0;
    out.markerX = markerX(in.markedFraction, in.timeInterval, in.bufferSpan, p.x0, p.width);
    const int markerPrecision = std::max(in.valuePrecision, axis.precision);

    out.curveLines.resize(in.curves.size());
    if (out.markerX)
        out.markers.resize(in.curves.size());
    for (std::size_t i = 0; i < in.curves.size(); ++i) {
        const std::vector<double> &values = in.curves[i];
        QList<QPolygonF> &lines = out.curveLines[i];
        bool inLine = false;
        for (std::size_t j = 0; j < values.size(); ++j) {
            const double v = values[j];
            if (v == kNoValue) {
                inLine = false;
                continue;
            }
            const double x = p.x0 + double(j) * xStep;
            const double y = (v - axis.lo) * yScale + p.y0;
            if (!inLine)
                lines.append(QPolygonF());
            lines.last().append(view.toWidget(x, y));
            inLine = true;
        }
        if (xStep < 1.0) {
            for (QPolygonF &line : lines)
                line = thinnedToPixelColumns(line);
        }
        if (!lines.isEmpty())
            out.maxIndexOfVisibleCurve = qsizetype(i);

        // The marker takes the value of the slot whose step holds it; the first and the last slot
        // reach to the plot's edges.
        if (out.markerX && !values.empty()) {
            std::size_t j = 0;
            if (xStep > 0.0) {
                const double t = std::floor((*out.markerX - p.x0) / xStep + 0.5);
                j = std::size_t(std::clamp(t, 0.0, double(values.size() - 1)));
            }
            const double v = values[j];
            if (v != kNoValue) {
                const double x = p.x0 + double(j) * xStep;
                const double y = (v - axis.lo) * yScale + p.y0;
                MarkerPoint &marker = out.markers[i];
                marker.point = view.toWidget(x, y);
                marker.label.text = valueText(v, markerPrecision, in.unit).trimmed();
                marker.label.rect = markerTextRect(view, QPointF(x, y), in.measure(marker.label.text));
            }
        }
    }

    if (axis.range > kEpsilon) {
        for (int k = 0; k <= 4; ++k) {
            Text label;
            label.text = valueText(axis.lo + k * axis.range / 4.0, axis.precision, in.unit);
            const QSizeF size = in.measure(label.text);
            label.rect = view.rectToWidget(p.x0 - h / 2.0 - size.width(), p.y0 + k * (p.height - 1.0 - h) / 4.0,
                                           size.width(), size.height());
            out.valueLabels.append(label);
        }
    }
    const QSizeF startSize = in.measure(in.startText);
    out.timeLabels.append({in.startText, view.rectToWidget(p.x0, p.y0 - h, startSize.width(), startSize.height())});
    const QSizeF latestSize = in.measure(in.latestText);
    out.timeLabels.append({in.latestText, view.rectToWidget(p.x0 + p.width - 1.0 - h / 2.0 - latestSize.width(),
                                                            p.y0 - h, latestSize.width(), latestSize.height())});
    return out;
}

// ---------------------------------------------------------------------------------------------
// Unrolling

std::vector<double> unrolledValues(const QVSCircularHistoryBuffer &buffer, const QDateTime &start)
{
    std::vector<double> values(std::size_t(buffer.capacity()), kNoValue);
    values.resize(std::size_t(buffer.copyValuesSince(start, values)));
    return values;
}

// ---------------------------------------------------------------------------------------------
// Legend

QList<LegendEntry> layoutLegend(const ViewFrame &view, double lineHeight, qsizetype count)
{
    const double h = lineHeight;
    const double top = view.height - 1.0 - 1.5 * h;
    double x = h / 2.0;
    double y = top;
    QList<LegendEntry> entries;
    for (qsizetype i = 0; i < count; ++i) {
        entries.append({view.rectToWidget(x, y, 2.0 * h, h - 2.0), view.toWidget(x + 2.5 * h, y + h)});
        y -= h;
        if (y < 0.0) {
            x += view.width / 2.0;
            y = top;
        }
    }
    return entries;
}

// ---------------------------------------------------------------------------------------------
// Window arrangement

bool framePrecedes(const QRect &a, const QRect &b)
{
    if (a.top() != b.top())
        return a.top() < b.top();
    return a.left() < b.left();
}

std::optional<QRect> availableAreaForFrame(const QRect &frame, const QList<ScreenArea> &screens)
{
    for (const ScreenArea &screen : screens) {
        if (screen.geometry.contains(frame.center()))
            return screen.available;
    }
    std::optional<QRect> best;
    qint64 bestArea = 0;
    for (const ScreenArea &screen : screens) {
        const QRect overlap = screen.geometry.intersected(frame);
        const qint64 area = qint64(overlap.width()) * overlap.height();
        if (!overlap.isEmpty() && area > bestArea) {
            best = screen.available;
            bestArea = area;
        }
    }
    return best;
}

namespace {

// The stack in the area given (see stackFrames), without rectangles to keep clear.
QList<QRect> stackInArea(const QList<QRect> &frames, const QList<int> &minimumHeights, const QRect &area,
                         int titleBarHeight)
{
    const qsizetype n = frames.size();
    const int width = frames.first().width();
    int height = frames.first().height();
    int least = 0;   // the highest minimum: no frame is made lower
    for (qsizetype i = 0; i < n; ++i)
        least = std::max(least, minimumHeights.value(i, 0));
    qsizetype rows = n;
    int overlapStep = 0;   // one column of frames, each this much lower than the one before
    if (qint64(n) * height > area.height()) {
        qint64 minimumSum = 0;
        for (qsizetype i = 0; i < n; ++i)
            minimumSum += std::max(0, minimumHeights.value(i, 0));
        height = std::max(least, int(std::min<qint64>(area.height(), minimumSum) / n));
        // Frames at their minimum that still do not fit one above the other go on in further
        // columns: every frame whole, every title bar in sight.
        if (qint64(n) * height > area.height()) {
            height = least;
            rows = std::max<qsizetype>(1, area.height() / std::max(1, least));
            const qsizetype columns = (n + rows - 1) / rows;
            const int step = int(std::min<qint64>(least, (area.height() - qint64(least)) / (n - 1)));
            if (columns > 1 && qint64(columns) * width > area.width() && step >= std::max(1, titleBarHeight)) {
                rows = n;
                overlapStep = step;
            }
        }
    }
    const qsizetype columns = (n + rows - 1) / rows;
    rows = (n + columns - 1) / columns;   // the columns evenly filled
    // Columns side by side when the width allows, else each shifted by what it does allow.
    const int step = columns < 2 ? 0
                                 : std::min(width, std::max(0, area.width() - width) / int(columns - 1));
    const int rowStep = overlapStep > 0 ? overlapStep : height;
    const int stackWidth = width + int(columns - 1) * step;
    const int stackHeight = int(rows - 1) * rowStep + height;
    const int top = area.top() + std::max(0, (area.height() - stackHeight) / 2);
    // Three quarters across the screen, but not past its right edge (a narrow screen).
    int left = area.left() + int(std::lround(0.75 * area.width() - 0.5 * stackWidth));
    left = std::max(area.left(), std::min(left, area.left() + area.width() - stackWidth));
    QList<QRect> stacked;
    for (qsizetype i = 0; i < n; ++i)
        stacked.append(QRect(left + int(i / rows) * step, top + int(i % rows) * rowStep, width, height));
    return stacked;
}

bool coversAny(const QList<QRect> &frames, const QList<QRect> &keepClear)
{
    return std::any_of(frames.cbegin(), frames.cend(), [&](const QRect &frame) {
        return std::any_of(keepClear.cbegin(), keepClear.cend(), [&](const QRect &r) { return r.intersects(frame); });
    });
}

// Whether no frame lies over another.
bool isApart(const QList<QRect> &frames)
{
    for (qsizetype i = 0; i < frames.size(); ++i) {
        for (qsizetype j = i + 1; j < frames.size(); ++j) {
            if (frames.at(i).intersects(frames.at(j)))
                return false;
        }
    }
    return true;
}

// The parts of the area's height that a column of the given left edge and width leaves free of the
// rectangles to keep clear, top to bottom, as [top, bottom] pairs.
QList<std::pair<int, int>> freeSpans(const QRect &area, int left, int width, const QList<QRect> &keepClear)
{
    QList<std::pair<int, int>> blocked;
    for (const QRect &r : keepClear) {
        if (r.left() <= left + width - 1 && r.right() >= left)
            blocked.append({r.top(), r.bottom()});
    }
    std::sort(blocked.begin(), blocked.end());
    QList<std::pair<int, int>> spans;
    int top = area.top();
    for (const auto &[blockTop, blockBottom] : std::as_const(blocked)) {
        if (blockTop > top)
            spans.append({top, blockTop - 1});
        top = std::max(top, blockBottom + 1);
    }
    if (top <= area.bottom())
        spans.append({top, area.bottom()});
    return spans;
}

// The frames of the stack in columns side by side from the left edge given, each column's frames
// going round the rectangles to keep clear: a frame that would cover one goes below it. Each column
// takes as many frames as in the stack, and a column with too little room leaves the rest to the
// next ones; the frames of each free part of a column stay as near the stack's top as that part
// allows. nullopt when the columns do not hold every frame.
std::optional<QList<QRect>> flowAround(qsizetype count, const QSize &frame, int stackTop, qsizetype columns, int left,
                                       const QRect &area, const QList<QRect> &keepClear)
{
    const int height = std::max(1, frame.height());
    const qsizetype quota = (count + columns - 1) / columns;
    QList<QList<std::pair<int, int>>> spans;
    QList<qsizetype> room, taken;
    for (qsizetype c = 0; c < columns; ++c) {
        spans.append(freeSpans(area, left + int(c) * frame.width(), frame.width(), keepClear));
        qsizetype places = 0;
        for (const auto &[top, bottom] : std::as_const(spans.last()))
            places += (bottom - top + 1) / height;
        room.append(places);
        taken.append(0);
    }
    qsizetype remaining = count;
    for (qsizetype c = 0; c < columns; ++c) {
        taken[c] = std::min({quota, room.at(c), remaining});
        remaining -= taken.at(c);
    }
    for (qsizetype c = 0; c < columns && remaining > 0; ++c) {
        const qsizetype more = std::min(room.at(c) - taken.at(c), remaining);
        taken[c] += more;
        remaining -= more;
    }
    if (remaining > 0)
        return std::nullopt;
    QList<QRect> flowed;
    for (qsizetype c = 0; c < columns; ++c) {
        qsizetype rest = taken.at(c);
        for (const auto &[top, bottom] : std::as_const(spans.at(c))) {
            const qsizetype here = std::min<qsizetype>(rest, (bottom - top + 1) / height);
            if (here == 0)
                continue;
            const int first = std::clamp(stackTop, top, bottom + 1 - int(here) * height);
            for (qsizetype k = 0; k < here; ++k)
                flowed.append(QRect(QPoint(left + int(c) * frame.width(), first + int(k) * height), frame));
            rest -= here;
        }
    }
    return flowed;
}

// The stack of frames that lie apart, moved sideways (and, where that does not do, given more
// columns) to where its columns, going round the rectangles to keep clear, hold every frame apart.
// The places tried are the usual one (three quarters across) and those where a column's edge meets
// an edge of a rectangle to keep clear, the nearest to the usual one first.
std::optional<QList<QRect>> stackAround(const QList<QRect> &stacked, const QRect &area, const QList<QRect> &keepClear)
{
    const QSize frame = stacked.first().size();
    if (frame.width() <= 0 || frame.height() <= 0)
        return std::nullopt;
    int stackTop = stacked.first().top();
    QList<int> lefts;
    for (const QRect &r : stacked) {
        stackTop = std::min(stackTop, r.top());
        if (!lefts.contains(r.left()))
            lefts.append(r.left());
    }
    QList<QRect> inside;
    for (const QRect &r : keepClear) {
        if (r.intersects(area))
            inside.append(r.intersected(area));
    }
    const qsizetype most = area.width() / frame.width();
    for (qsizetype columns = lefts.size(); columns <= most; ++columns) {
        const int stackWidth = int(columns) * frame.width();
        const int lowest = area.left();
        const int highest = area.left() + area.width() - stackWidth;
        const int usual = std::clamp(area.left() + int(std::lround(0.75 * area.width() - 0.5 * stackWidth)), lowest, highest);
        QList<int> places = {usual, lowest, highest};
        for (const QRect &r : std::as_const(inside)) {
            for (qsizetype c = 0; c < columns; ++c) {
                places.append(std::clamp(r.right() + 1 - int(c) * frame.width(), lowest, highest));
                places.append(std::clamp(r.left() - int(c + 1) * frame.width(), lowest, highest));
            }
        }
        std::sort(places.begin(), places.end(), [usual](int a, int b) {
            return std::abs(a - usual) != std::abs(b - usual) ? std::abs(a - usual) < std::abs(b - usual) : a < b;
        });
        places.erase(std::unique(places.begin(), places.end()), places.end());
        for (const int left : std::as_const(places)) {
            if (std::optional<QList<QRect>> flowed =
                    flowAround(stacked.size(), frame, stackTop, columns, left, area, inside))
                return flowed;
        }
    }
    return std::nullopt;
}

} // namespace

QList<QRect> stackFrames(const QList<QRect> &frames, const QList<int> &minimumHeights,
                         const std::optional<QRect> &available, int titleBarHeight, const QList<QRect> &keepClear)
{
    if (frames.size() < 2 || !available || available->isEmpty())
        return frames;
    const QList<QRect> stacked = stackInArea(frames, minimumHeights, *available, titleBarHeight);
    // What the stack would cover of the rectangles to keep clear, in the available area.
    QRect bounds;
    for (const QRect &frame : stacked)
        bounds |= frame;
    QRect covered;
    for (const QRect &r : keepClear) {
        const QRect inside = r.intersected(*available);
        if (inside.intersects(bounds))
            covered |= inside;
    }
    if (covered.isEmpty() || !coversAny(stacked, keepClear))
        return stacked;
    // Beside them as it is, on the nearer side that has room.
    QList<int> shifts;
    if (covered.right() + 1 + bounds.width() <= available->right() + 1)
        shifts.append(covered.right() + 1 - bounds.left());
    if (covered.left() - bounds.width() >= available->left())
        shifts.append(covered.left() - bounds.width() - bounds.left());
    std::sort(shifts.begin(), shifts.end(), [](int a, int b) { return std::abs(a) < std::abs(b); });
    for (const int shift : std::as_const(shifts)) {
        QList<QRect> beside = stacked;
        for (QRect &frame : beside)
            frame.translate(shift, 0);
        if (!coversAny(beside, keepClear))
            return beside;
    }
    // Else in the area below them, when every frame fits there, apart where the stack's frames
    // were.
    const bool apart = isApart(stacked);
    std::optional<QList<QRect>> lower;
    const QRect below(QPoint(available->left(), covered.bottom() + 1), available->bottomRight());
    if (!below.isEmpty()) {
        const QList<QRect> inBelow = stackInArea(frames, minimumHeights, below, titleBarHeight);
        if (std::all_of(inBelow.cbegin(), inBelow.cend(), [&](const QRect &frame) { return below.contains(frame); })
            && !coversAny(inBelow, keepClear))
            lower = inBelow;
    }
    if (lower && (!apart || isApart(*lower)))
        return *lower;
    // Else moved sideways, its columns going round them, where every frame stays whole and apart;
    // frames over each other only where no place on the screen holds them apart.
    if (apart) {
        if (std::optional<QList<QRect>> around = stackAround(stacked, *available, keepClear))
            return *around;
    }
    return lower.value_or(stacked);
}

QPoint cascadedTopLeft(const QPoint &previousTopLeft)
{
    return previousTopLeft + QPoint(kCascadeStep, kCascadeStep);
}

QPoint cascadedFrameTopLeft(const std::optional<QPoint> &previousTopLeft, const QSize &frameSize,
                            const QRect &available, const QList<QRect> &keepClear, int step)
{
    const auto fits = [&](const QPoint &topLeft) {
        const QRect frame(topLeft, frameSize);
        return available.contains(frame)
               && std::none_of(keepClear.cbegin(), keepClear.cend(), [&](const QRect &r) { return r.intersects(frame); });
    };
    // The start: the area's corner, else below the rectangles it would cover, else beside them.
    QPoint start = available.topLeft();
    QRect covered;
    for (const QRect &r : keepClear) {
        if (r.intersects(QRect(start, frameSize)))
            covered = covered.united(r);
    }
    if (!covered.isEmpty()) {
        if (fits(QPoint(start.x(), covered.bottom() + 1)))
            start.setY(covered.bottom() + 1);
        else if (fits(QPoint(covered.right() + 1, start.y())))
            start.setX(covered.right() + 1);
    }
    if (!previousTopLeft)
        return start;
    QPoint next = *previousTopLeft + QPoint(step, step);
    if (fits(next))
        return next;
    // Down at the bottom: on along the top of the cascade.
    next.setY(start.y());
    if (next.x() > start.x() && fits(next))
        return next;
    return start;
}

} // namespace HistoryGraphGeometry

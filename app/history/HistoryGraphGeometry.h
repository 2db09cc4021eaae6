#pragma once
// Where everything of a history window goes: the value axis and its label precision, the grid, the
// curves' points and gaps, the marker and its texts, the value and time labels, the legend's boxes,
// and the frames of stacked and superimposed windows. Pure functions: the text measure, the line
// height, the date texts and the screens are handed in, so every position can be checked exactly.
//
// Coordinates. The layout is worked out in a frame whose origin is the bottom-left corner of the
// view and whose y grows upwards (a value drawn higher is larger). Everything handed back is in
// the widget's own coordinates (origin top-left, y growing downwards); the one conversion is
// ViewFrame::toWidget().
//
// Values. The no-value marker (QVSCircularHistoryBuffer::valueIndicatingNoValue()) stands for a
// slot without a sample: a gap in its curve.

#include "support/QVSCircularHistoryBuffer.h"

#include <QColor>
#include <QDateTime>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace HistoryGraphGeometry {

inline constexpr double kNoValue = QVSCircularHistoryBuffer::valueIndicatingNoValue();
// The span of time a window can show: one minute up to the 48 hours of a buffer.
inline constexpr qint64 kShortestTimeInterval = 60;
inline constexpr qint64 kLongestTimeInterval = 172800;
inline constexpr qint64 kDefaultTimeInterval = 3600;
// Whether a span of time (seconds) can be shown. Shorter spans hold no sample; longer ones reach
// before the oldest slot and would show nothing at all.
bool isAcceptableTimeInterval(qint64 seconds);

// A view of width x height whose layout is worked out with y growing upwards.
struct ViewFrame
{
    double width = 0.0;
    double height = 0.0;
    // A point of the upward frame in widget coordinates.
    QPointF toWidget(double x, double yUp) const { return {x, height - yUp}; }
    // A rectangle given by its bottom-left corner in the upward frame, in widget coordinates.
    QRectF rectToWidget(double x, double yBottom, double w, double h) const { return {x, height - yBottom - h, w, h}; }
};

// ---- Value axis -----------------------------------------------------------------------------------
struct ValueRange
{
    double minimum = 0.0;
    double maximum = 0.0;
};
// The smallest and largest value of all curves (gaps skipped); nullopt when no curve has a value.
// Equal extremes are widened to one unit above them.
std::optional<ValueRange> valueRange(const std::vector<std::vector<double>> &curves);

struct ValueAxis
{
    double lo = 0.0;          // lower end, rounded down to the decade of the range
    double hi = 0.0;          // upper end, rounded up to it
    double range = 0.0;       // hi - lo
    int precision = 0;        // decimals of the value labels
};
ValueAxis valueAxis(const ValueRange &range);
// Decimals that show the five labels lo, lo + range / 4, ..., hi exactly (0..6); 5 for an empty
// range.
int precisionForLabels(double lo, double hi);

// "%10.*f%@": the number in the user's locale with precision decimals, padded to ten characters,
// then the unit.
QString valueText(double value, int precision, const QString &unit);

// ---- Graph ----------------------------------------------------------------------------------------
struct Text
{
    QString text;
    QRectF rect;   // where the text is drawn (its measured size)
};

struct MarkerPoint
{
    std::optional<QPointF> point;   // none: the curve has no value at the marker
    Text label;                     // empty text: nothing to write
};

struct GraphInput
{
    ViewFrame view;
    double lineHeight = 0.0;                              // of the label font
    std::function<QSizeF(const QString &)> measure;       // size of a text in the label font
    // The curves as shown: oldest first, already converted (percentages, temperature unit).
    std::vector<std::vector<double>> curves;
    qint64 timeInterval = kDefaultTimeInterval;            // the span shown (s)
    double bufferSpan = 0.0;                               // capacity x resolution of the buffers (s)
    double markedFraction = -1.0;                          // the marker in the buffers' span; < 0: none
    QString unit;                                          // of the labels and marker texts
    int valuePrecision = 0;                                // decimals of the marker texts
    QString startText;                                     // time label of the oldest shown moment
    QString latestText;                                    // time label of the newest sample
};

struct GraphLayout
{
    QRectF plot;                      // the plot area
    QList<QLineF> gridLines;          // five horizontal, then five vertical
    // No curves: only background and grid. No value in the span: only the placeholder text.
    bool hasCurves = false;
    std::optional<QRectF> placeholderRect;
    ValueAxis axis;
    // One list of lines per curve; a line of one point (a value between two gaps) shows nothing.
    // Where the values are closer than a pixel, each pixel column keeps its first, lowest, highest
    // and last point only: the same shape with fewer points.
    std::vector<QList<QPolygonF>> curveLines;
    // The index of the last curve that has a point; nullopt when none has.
    std::optional<qsizetype> maxIndexOfVisibleCurve;
    std::optional<double> markerX;
    std::vector<MarkerPoint> markers;   // one per curve while a marker is shown
    QList<Text> valueLabels;            // bottom to top
    QList<Text> timeLabels;             // start, latest
};

// The plot area: the left fifth holds the value labels, the bottom line the time labels.
QRectF plotArea(const ViewFrame &view, double lineHeight);
GraphLayout layoutGraph(const GraphInput &input);

// The x of the marker in the plot, or nullopt when the marked moment is not in the span shown.
std::optional<double> markerX(double fraction, qint64 timeInterval, double bufferSpan, double plotLeft,
                              double plotWidth);
// The marker a click at widget x sets: its moment as a fraction of the buffers' span, or -1 for a
// click beside the plot (or without buffers: bufferSpan 0).
double markedFractionForClick(double x, double plotLeft, double plotWidth, qint64 timeInterval, double bufferSpan);
// Where a marker text goes: to the right of and above its point, flipped to the left or below where
// it would pass the view's right or top edge.
QRectF markerTextRect(const ViewFrame &view, QPointF point, QSizeF textSize);

// ---- Unrolling --------------------------------------------------------------------------------------
// The values of buffer from start to its newest sample, oldest first, in a vector of the buffer's
// own size (each curve its own, whatever the capacities).
std::vector<double> unrolledValues(const QVSCircularHistoryBuffer &buffer, const QDateTime &start);

// ---- Legend -----------------------------------------------------------------------------------------
struct LegendEntry
{
    QRectF box;          // the colour box
    QPointF labelTopLeft;
};
// The entries 0 .. count - 1, top to bottom in columns half the view wide; entries that do not fit
// the last column start beyond the right edge.
QList<LegendEntry> layoutLegend(const ViewFrame &view, double lineHeight, qsizetype count);

// ---- Window arrangement -----------------------------------------------------------------------------
struct ScreenArea
{
    QRect geometry;    // the whole screen
    QRect available;   // without panels and docks
};
// Whether frame a comes before frame b: the higher top edge first, then the smaller left edge.
bool framePrecedes(const QRect &a, const QRect &b);
// The available area of the screen that holds the frame's centre (else the one that overlaps it
// most); nullopt without one.
std::optional<QRect> availableAreaForFrame(const QRect &frame, const QList<ScreenArea> &screens);
// The frames of stacked windows, given in stacking order with their minimum heights: the first
// window's width for all; its height for all when they fit the available height, else the
// available height (or less, the sum of the minimum heights) shared evenly, but never below the
// highest minimum; when even that does not fit, frames at that minimum in as few columns as needed,
// filled top to bottom, side by side. Where the columns would not fit side by side (a small
// screen), the frames at that minimum stay in one column instead, each one lower than the one
// before by the same step, at least titleBarHeight: each window, raised in stacking order, covers
// the one before below its title bar, so every title bar shows whole. Only when even that step
// does not fit are the columns shifted into each other. The stack is centred vertically in the
// available area, its middle at three quarters of its width (kept inside the area's right edge).
// A stack that would cover one of the rectangles to keep clear (the title bars and menu bars of the
// application's other windows, which the history windows would hide for good as they stay on top)
// goes beside them as it is, on the nearer side with room; else it is laid out as above in the
// part of the available area below them, where its frames lie apart there as they did; else, when
// its frames lie apart, its columns move sideways (the nearest place to the usual one first, with
// more columns where the width allows) to where they hold every frame whole and apart, each column
// going round the rectangles (a frame that would cover one goes below it). Frames lie over each
// other only where no such place exists: then the stack goes below them as above, and where that
// does not leave them clear either, it stays as it is. Without an available area the frames stay
// as they are.
QList<QRect> stackFrames(const QList<QRect> &frames, const QList<int> &minimumHeights,
                         const std::optional<QRect> &available, int titleBarHeight = 0,
                         const QList<QRect> &keepClear = {});
// A window placed after another: its top-left corner moved right and down by one step.
inline constexpr int kCascadeStep = 24;
QPoint cascadedTopLeft(const QPoint &previousTopLeft);
// Where the frame of a window opened after others goes (its top-left corner): one step right and
// down from the previous window's frame, back at the top of the cascade where it would leave the
// available area, and at the cascade's start when there is no previous window or the frame would
// still leave the area or cover a rectangle to keep clear. The start is the available area's
// top-left corner, moved below (else beside) the rectangles to keep clear (the menu bars of the
// application's windows) that a frame there would cover. A step of at least the title bar's height
// keeps every title bar in sight.
QPoint cascadedFrameTopLeft(const std::optional<QPoint> &previousTopLeft, const QSize &frameSize,
                            const QRect &available, const QList<QRect> &keepClear, int step);

} // namespace HistoryGraphGeometry

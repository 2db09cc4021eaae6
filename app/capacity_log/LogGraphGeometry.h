#pragma once
// The geometry of the capacity log graph, apart from any painting: the ranges of the two axes, the
// plot area inside the view, where a reading lies, the label values and the rectangles of the
// labels and the legend. Qt's y axis points down, so "bottom" is the larger y.
//
// Ranges. The time axis runs from the earlier of the oldest reading and now to the later of the
// newest reading and one day before now; a range of one day or less shows the "no data" message
// instead of the graph. The capacity axis runs from the smallest to the largest capacity, each
// rounded outward to the decade of their difference (412..523 becomes 400..600). When every reading
// has the same capacity, the range is first widened around it by the larger of 1 mAh and 5 %, so
// the line lies inside the plot. Neither axis ever has a zero width.

#include <QList>
#include <QPointF>
#include <QRectF>

class LogBatteryNode;

namespace LogGraphGeometry {

// Seconds since 2001-01-01 00:00 UTC, the time base of the readings.
using Seconds = double;

struct Ranges
{
    Seconds earliest = 0;
    Seconds latest = 0;
    double minCapacity = 0;
    double maxCapacity = 1000;
    // False when the time range is one day or less (no readings, or all within one day): the view
    // then shows only its message.
    bool hasData = false;
};

inline constexpr double kOneDay = 86400.0;
inline constexpr int kLabelCount = 6;
inline constexpr int kGridDivisions = 10;
inline constexpr int kColorCount = 4;

// The ranges of the axes for these logs at now.
Ranges computeRanges(const QList<LogBatteryNode *> &logs, Seconds now);
// Rounds min down and max up to the decade of their difference; widens an empty range first.
void roundCapacityRange(double &min, double &max);

// The plot area: an eighth of the width and of the height kept free on each side.
QRectF plotArea(const QRectF &bounds);
// Where a reading lies (not clipped to the plot area).
QPointF pointFor(Seconds time, double capacity, const Ranges &ranges, const QRectF &plot);

// Label k of 6: the lower end plus k fifths of the range.
Seconds dateLabelTime(const Ranges &ranges, int k);
double capacityLabelValue(const Ranges &ranges, int k);
// Date label k: below the plot, starting at every second vertical grid line, two tenths wide.
QRectF dateLabelRect(const QRectF &plot, int k, double lineHeight);
// Capacity label k, left copy: right of the left margin's tenth, ending left of the plot; its
// lower edge on horizontal grid line 2k. The right copy starts at the plot's right edge.
QRectF leftCapacityLabelRect(const QRectF &bounds, const QRectF &plot, int k, double lineHeight);
QRectF rightCapacityLabelRect(const QRectF &bounds, const QRectF &plot, int k, double lineHeight);
// Legend entry i of n: above the plot, an n-th of its width each.
QRectF legendRect(const QRectF &bounds, const QRectF &plot, int i, int n);
// The rectangle of the "no data" message: the full width, about the middle, 40 high or two lines
// of its font when they need more.
QRectF messageRect(const QRectF &bounds, double lineHeight = 0);

// The colour slot of the log at position i: the four colours repeat.
int colorIndexForBatteryAtIndex(int i);

// The polyline of a log (its readings in date order) in view coordinates.
QList<QPointF> polylineFor(const LogBatteryNode &log, const Ranges &ranges, const QRectF &plot);
// The same line with the points left out that lie within tolerance of the last point kept in both
// directions (years of daily readings put several on one pixel); the first and last stay.
QList<QPointF> simplifiedPolyline(const QList<QPointF> &points, double tolerance = 0.5);

} // namespace LogGraphGeometry

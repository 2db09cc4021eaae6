// The layout of the history windows, worked out exactly with a fixed text measure (7 units per
// character, 20 units high) and a line height of 20: the value axis and its precision, curve points
// and gaps, the marker, the labels, the legend's columns and the frames of stacked windows.

#include "HistoryTestSupport.h"
#include "app/history/HistoryGraphGeometry.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>

#include <gtest/gtest.h>

using namespace HistoryGraphGeometry;

namespace {

using historytest::NV;
constexpr double kLine = 20.0;

QSizeF measure(const QString &text)
{
    return {7.0 * double(text.size()), kLine};
}

// A 500 x 200 view: plot x 100 .. 500, upward y 20 .. 200 (widget y 0 .. 180).
GraphInput input(std::vector<std::vector<double>> curves)
{
    GraphInput in;
    in.view = {500.0, 200.0};
    in.lineHeight = kLine;
    in.measure = &measure;
    in.curves = std::move(curves);
    in.timeInterval = 3600;
    in.bufferSpan = 172800.0;
    in.unit = QStringLiteral("V");
    in.startText = QStringLiteral("10:00:00 AM");
    in.latestText = QStringLiteral("11:00:00 AM");
    return in;
}

class HistoryGraphGeometryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

} // namespace

TEST_F(HistoryGraphGeometryTest, ValueAxisIsRoundedToTheDecadeOfItsRange)
{
    struct Case
    {
        const char *what;
        std::vector<double> values;
        double lo, hi;
        int precision;
    };
    const Case cases[] = {
        {"capacities in mAh", {3512, 3977, NV}, 3500, 4000, 0},
        {"a range of a tenth", {0.21, 0.87}, 0.2, 0.9, 3},
        {"exactly one decade", {0, 100}, 0, 100, 0},
        {"just over a decade", {0, 10.5}, 0, 20, 0},
        {"equal values: one unit above", {12, 12, 12}, 12, 13, 2},
        {"negative currents", {-2.31, -0.42}, -3, 0, 2},
        {"current through zero", {-1.5, 2.5}, -2, 3, 2},
        {"percentages", {64.1, 80.2}, 60, 90, 1},
        {"Fahrenheit", {68.0, 77.0}, 68, 77, 2},
    };
    for (const Case &c : cases) {
        const std::optional<ValueRange> range = valueRange({c.values});
        ASSERT_TRUE(range) << c.what;
        const ValueAxis axis = valueAxis(*range);
        EXPECT_NEAR(axis.lo, c.lo, 1e-9) << c.what;
        EXPECT_NEAR(axis.hi, c.hi, 1e-9) << c.what;
        EXPECT_EQ(axis.precision, c.precision) << c.what;
    }
    EXPECT_FALSE(valueRange({{NV, NV}, {}}));
}

TEST_F(HistoryGraphGeometryTest, LabelPrecisionShowsTheQuarterStepsExactly)
{
    struct Case
    {
        double lo, hi;
        int precision;
    };
    const Case cases[] = {
        {0, 100, 0}, {0, 10, 1}, {0, 1, 2}, {0.2, 0.9, 3}, {3500, 4000, 0}, {3.7, 4.2, 3},
        {5, 5, 5},           // no range
        {-0.02, -0.009, 5},  // steps of 0.00275, whose decimal shifts leave a rounding error
        {0, 0.0000004, 5},   // below the smallest range
        {0, 1e-5, 6},        // finer than six decimals
    };
    for (const Case &c : cases)
        EXPECT_EQ(precisionForLabels(c.lo, c.hi), c.precision) << c.lo << " .. " << c.hi;
}

TEST_F(HistoryGraphGeometryTest, GridAndLabelsSitAroundThePlot)
{
    const GraphLayout layout = layoutGraph(input({{1, 2, NV, 3, 4}}));
    EXPECT_EQ(layout.plot, QRectF(100, 0, 400, 180));
    ASSERT_EQ(layout.gridLines.size(), 10);
    EXPECT_EQ(layout.gridLines.at(0), QLineF(100, 180, 499, 180));   // bottom
    EXPECT_EQ(layout.gridLines.at(4), QLineF(100, 0, 499, 0));       // top
    EXPECT_EQ(layout.gridLines.at(5), QLineF(99.5, 180, 99.5, 1));   // left
    EXPECT_EQ(layout.gridLines.at(9), QLineF(499.5, 180, 499.5, 1)); // right

    // Axis 1 .. 4, labels with two decimals, right end at x0 - h / 2, bottoms rising in steps of
    // (plot height - 1 - h) / 4.
    ASSERT_EQ(layout.valueLabels.size(), 5);
    EXPECT_EQ(layout.valueLabels.at(0).text, QStringLiteral("      1.00V"));
    EXPECT_EQ(layout.valueLabels.at(1).text, QStringLiteral("      1.75V"));
    EXPECT_EQ(layout.valueLabels.at(4).text, QStringLiteral("      4.00V"));
    EXPECT_EQ(layout.valueLabels.at(0).rect, QRectF(90 - 77, 160, 77, 20));
    EXPECT_EQ(layout.valueLabels.at(4).rect, QRectF(90 - 77, 160 - 159, 77, 20));
    // Time labels on the bottom line: the start from the plot's left edge, the latest ending half a
    // line before its right edge.
    ASSERT_EQ(layout.timeLabels.size(), 2);
    EXPECT_EQ(layout.timeLabels.at(0).rect, QRectF(100, 180, 77, 20));
    EXPECT_EQ(layout.timeLabels.at(1).rect, QRectF(499 - 10 - 77, 180, 77, 20));
}

TEST_F(HistoryGraphGeometryTest, CurvesBreakAtGapsAndLoneValuesStillCount)
{
    // Five values over the plot width: x step 399 / 4; axis 1 .. 4, 60 units per value.
    const GraphLayout layout = layoutGraph(input({{1, 2, NV, 3, 4}, {NV, NV, NV, NV, NV}}));
    ASSERT_EQ(layout.curveLines.size(), 2u);
    const QList<QPolygonF> &first = layout.curveLines[0];
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first.at(0), QPolygonF({QPointF(100, 180), QPointF(199.75, 120)}));
    EXPECT_EQ(first.at(1), QPolygonF({QPointF(399.25, 60), QPointF(499, 0)}));
    EXPECT_TRUE(layout.curveLines[1].isEmpty());
    EXPECT_EQ(layout.maxIndexOfVisibleCurve, qsizetype(0));

    // Each lone value is a line of one point: nothing to see, but the curve has points.
    const GraphLayout lone = layoutGraph(input({{NV, NV, NV, NV, NV}, {12.1, NV, NV, 12.3, NV}}));
    ASSERT_EQ(lone.curveLines[1].size(), 2);
    EXPECT_EQ(lone.curveLines[1].at(0).size(), 1);
    EXPECT_EQ(lone.curveLines[1].at(1).size(), 1);
    EXPECT_EQ(lone.maxIndexOfVisibleCurve, qsizetype(1));

    // A span that holds a single value: no step, the value at the left edge.
    const GraphLayout single = layoutGraph(input({{5.0}}));
    ASSERT_EQ(single.curveLines[0].size(), 1);
    EXPECT_EQ(single.curveLines[0].at(0), QPolygonF({QPointF(100, 180)}));
    EXPECT_EQ(single.maxIndexOfVisibleCurve, qsizetype(0));
}

TEST_F(HistoryGraphGeometryTest, DenseCurvesKeepTheirShapeWithAtMostFourPointsAPixel)
{
    // 2880 values over 400 pixels: a zigzag between 1 and 3 and one spike to 9 in the middle.
    std::vector<double> values(2880);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = i % 2 ? 3.0 : 1.0;
    values[1440] = 9.0;
    GraphInput in = input({values});
    in.timeInterval = 172800;
    const GraphLayout layout = layoutGraph(in);
    ASSERT_EQ(layout.curveLines[0].size(), 1);
    const QPolygonF &line = layout.curveLines[0].at(0);
    EXPECT_LE(line.size(), 4 * 400);
    EXPECT_EQ(line.first(), QPointF(100, 180));
    EXPECT_DOUBLE_EQ(line.last().x(), 499);
    // Every column still reaches from the lowest to the highest value; the spike is kept.
    const double low = 180.0, high = 180.0 - 2 * 180.0 / 8, spike = 0.0;   // axis 1 .. 9
    std::map<int, std::pair<double, double>> columns;
    for (const QPointF &p : line) {
        auto [it, added] = columns.try_emplace(int(std::floor(p.x())), p.y(), p.y());
        it->second = {std::min(it->second.first, p.y()), std::max(it->second.second, p.y())};
    }
    EXPECT_EQ(columns.size(), 400u);
    int spikes = 0;
    for (const auto &[x, extent] : columns) {
        if (x == 499)
            continue;   // the newest value alone: x 499 exactly
        EXPECT_EQ(extent.second, low) << x;
        EXPECT_TRUE(extent.first == high || extent.first == spike) << x;
        spikes += extent.first == spike;
    }
    EXPECT_EQ(spikes, 1);
}

TEST_F(HistoryGraphGeometryTest, NoCurvesOrNoValuesShowGridOrPlaceholderOnly)
{
    const GraphLayout none = layoutGraph(input({}));
    EXPECT_FALSE(none.hasCurves);
    EXPECT_EQ(none.gridLines.size(), 10);
    EXPECT_FALSE(none.placeholderRect);

    const GraphLayout empty = layoutGraph(input({{NV, NV}, {}}));
    EXPECT_TRUE(empty.hasCurves);
    ASSERT_TRUE(empty.placeholderRect);
    EXPECT_EQ(*empty.placeholderRect, QRectF(100, 200 - 90 - 40, 400, 40));
    EXPECT_TRUE(empty.curveLines.empty());
    EXPECT_TRUE(empty.valueLabels.isEmpty());
    EXPECT_FALSE(empty.maxIndexOfVisibleCurve);
}

TEST_F(HistoryGraphGeometryTest, MarkerFollowsTheMomentAcrossSpans)
{
    // A click at the plot's left edge of a one-hour window in 48-hour buffers ...
    const double fraction = markedFractionForClick(100, 100, 400, 3600, 172800);
    EXPECT_DOUBLE_EQ(fraction, 169200.0 / 172800.0);
    // ... marks five sixths of the width of a six-hour window, and nothing in a half-hour one.
    EXPECT_DOUBLE_EQ(*markerX(fraction, 21600, 172800, 100, 400), 100 + 400.0 * 5 / 6);
    EXPECT_FALSE(markerX(fraction, 1800, 172800, 100, 400));
    // Beside the plot, or without buffers, the marker is cleared.
    EXPECT_EQ(markedFractionForClick(99.9, 100, 400, 3600, 172800), -1.0);
    EXPECT_EQ(markedFractionForClick(500, 100, 400, 3600, 172800), -1.0);
    EXPECT_EQ(markedFractionForClick(200, 100, 400, 3600, 0), -1.0);
    EXPECT_FALSE(markerX(-1.0, 3600, 172800, 100, 400));
}

TEST_F(HistoryGraphGeometryTest, MarkerTakesTheNearestSampleUpToTheSpanEdges)
{
    struct Case
    {
        const char *what;
        qint64 interval;
        double fraction;
        double value;
        double x;
    };
    // 48 hours of values 0, 1, ..., 2879 and one hour of the newest 60 of them. In the hour the
    // samples stand 399 / 59 pixels apart, and a click at x marks the moment `hourAt(x)`.
    const double step = 399.0 / 59.0;
    const auto hourAt = [](double x) { return markedFractionForClick(x, 100, 400, 3600, 172800); };
    const Case cases[] = {
        {"full span, newest", 172800, 1.0, 2879, 499},
        {"full span, oldest", 172800, 0.0, 0, 100},
        {"one hour, newest", 3600, 1.0, 2879, 499},
        {"one hour, oldest", 3600, 1.0 - 3600.0 / 172800.0, 2820, 100},
        {"one hour, between two samples, nearer the earlier", 3600, hourAt(100 + 10.4 * step), 2830, 100 + 10 * step},
        {"one hour, between two samples, nearer the later", 3600, hourAt(100 + 10.6 * step), 2831, 100 + 11 * step},
    };
    for (const Case &c : cases) {
        const std::size_t n = std::size_t(c.interval / 60);
        std::vector<double> values(n);
        for (std::size_t i = 0; i < n; ++i)
            values[i] = double(2880 - n + i);
        GraphInput in = input({values});
        in.timeInterval = c.interval;
        in.markedFraction = c.fraction;
        in.valuePrecision = 0;
        const GraphLayout layout = layoutGraph(in);
        ASSERT_EQ(layout.markers.size(), 1u) << c.what;
        ASSERT_TRUE(layout.markers[0].point) << c.what;
        EXPECT_DOUBLE_EQ(layout.markers[0].point->x(), c.x) << c.what;
        EXPECT_TRUE(layout.markers[0].label.text.startsWith(QLocale().toString(c.value, 'f', layout.axis.precision)))
            << c.what << ": " << qPrintable(layout.markers[0].label.text);
    }
}

TEST_F(HistoryGraphGeometryTest, MarkerTextFlipsAtTheRightAndTopEdges)
{
    GraphInput in = input({{1, 2, NV, 3, 4}});
    in.markedFraction = 1.0;   // the newest value, 4, at the plot's top right corner
    const GraphLayout layout = layoutGraph(in);
    ASSERT_EQ(layout.markers.size(), 1u);
    EXPECT_EQ(*layout.markers[0].point, QPointF(499, 0));
    EXPECT_EQ(layout.markers[0].label.text, QStringLiteral("4.00V"));
    // 35 wide: left of the point (499 - 5 - 35) and below it (top 5 below the point).
    EXPECT_EQ(layout.markers[0].label.rect, QRectF(459, 5, 35, 20));

    // Far from the edges: right of the point and above it.
    EXPECT_EQ(markerTextRect({500, 200}, QPointF(200, 60), QSizeF(35, 20)), QRectF(205, 200 - 65 - 20, 35, 20));
    // A gap at the marker: no point, no text.
    in.curves = {{1, 2, NV, 3, NV}};
    EXPECT_FALSE(layoutGraph(in).markers[0].point);
}

TEST_F(HistoryGraphGeometryTest, LegendFlowsIntoColumnsHalfTheViewWide)
{
    // 300 x 100 with lines of 20: rows at upward y 69, 49, 29, 9, then the next column.
    const QList<LegendEntry> entries = layoutLegend({300, 100}, kLine, 9);
    ASSERT_EQ(entries.size(), 9);
    EXPECT_EQ(entries.at(0).box, QRectF(10, 100 - 69 - 18, 40, 18));
    EXPECT_EQ(entries.at(0).labelTopLeft, QPointF(60, 100 - 69 - 20));
    EXPECT_EQ(entries.at(3).box.topLeft(), QPointF(10, 100 - 9 - 18));
    EXPECT_EQ(entries.at(4).box.topLeft(), QPointF(160, 100 - 69 - 18));
    EXPECT_EQ(entries.at(7).box.topLeft(), QPointF(160, 100 - 9 - 18));
    // The ninth starts a third column beyond the right edge.
    EXPECT_EQ(entries.at(8).box.left(), 310);
}

TEST_F(HistoryGraphGeometryTest, UnrollingGivesEachCurveItsOwnSize)
{
    // A short buffer first, a long one second: the long one keeps all its values.
    auto shortBuffer = QVSCircularHistoryBuffer::initWithCapacity(5, 60.0);
    auto longBuffer = QVSCircularHistoryBuffer::initWithCapacity(100, 60.0);
    const QDateTime latest = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    shortBuffer->setTimeOfLatestValue(latest);
    longBuffer->setTimeOfLatestValue(latest);
    const QDateTime start = latest.addSecs(-3600);
    EXPECT_EQ(unrolledValues(*shortBuffer, start).size(), 0u);   // the hour reaches before its oldest slot
    const std::vector<double> values = unrolledValues(*longBuffer, start);
    EXPECT_EQ(values.size(), 60u);
    EXPECT_EQ(values.front(), NV);
}

TEST_F(HistoryGraphGeometryTest, AcceptedTimeIntervals)
{
    for (const auto &[seconds, accepted] : std::initializer_list<std::pair<qint64, bool>>{
             {-3600, false}, {0, false}, {59, false}, {60, true}, {14400, true}, {172800, true}, {172801, false}})
        EXPECT_EQ(isAcceptableTimeInterval(seconds), accepted) << seconds;
}

TEST_F(HistoryGraphGeometryTest, WindowsAreOrderedTopFirstThenLeftFirst)
{
    EXPECT_TRUE(framePrecedes(QRect(500, 10, 100, 100), QRect(0, 20, 100, 100)));
    EXPECT_TRUE(framePrecedes(QRect(0, 10, 100, 100), QRect(50, 10, 100, 100)));
    EXPECT_FALSE(framePrecedes(QRect(50, 10, 100, 100), QRect(0, 10, 100, 100)));
    EXPECT_FALSE(framePrecedes(QRect(0, 10, 100, 100), QRect(0, 10, 100, 100)));
}

TEST_F(HistoryGraphGeometryTest, StackedFramesFitTheScreenOfTheFirstWindow)
{
    // A laptop screen with a 32-pixel panel on top, and a second monitor to its right, higher up.
    const ScreenArea laptop{QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048)};
    const ScreenArea second{QRect(1920, -200, 1280, 1024), QRect(1920, -200, 1280, 1024)};
    struct Case
    {
        const char *what;
        QList<QRect> frames;
        QList<int> minimumHeights;
        QList<ScreenArea> screens;
        QList<QRect> expected;
        int titleBarHeight = 0;
        enum { Apart, Overlapping, Shifted } kind = Apart;
        // Overlapping: one column, each frame below the title bar of the one before; Shifted:
        // columns shifted into each other.
    };
    const Case cases[] = {
        {"fits: each as high as the first, centred",
         {QRect(10, 10, 500, 300), QRect(40, 300, 400, 200), QRect(60, 600, 450, 250)}, {200, 200, 200}, {laptop, second},
         {QRect(1190, 106, 500, 300), QRect(1190, 406, 500, 300), QRect(1190, 706, 500, 300)}},
        {"too high: the minimum heights shared",
         {QRect(10, 10, 500, 600), QRect(40, 300, 400, 100), QRect(60, 600, 450, 100)}, {200, 200, 200}, {laptop},
         {QRect(1190, 256, 500, 200), QRect(1190, 456, 500, 200), QRect(1190, 656, 500, 200)}},
        {"too high even at the minimum: frames at the minimum in a second column",
         {QRect(10, 10, 500, 600), QRect(40, 300, 400, 600), QRect(60, 600, 450, 600)}, {400, 400, 400}, {laptop},
         {QRect(920, 156, 500, 400), QRect(920, 556, 500, 400), QRect(1420, 156, 500, 400)}},
        {"five on a 768-pixel screen: three and two",
         QList<QRect>(5, QRect(0, 0, 544, 325)), {225, 225, 225, 225, 225},
         {ScreenArea{QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 768)}},
         {QRect(278, 46, 544, 225), QRect(278, 271, 544, 225), QRect(278, 496, 544, 225), QRect(822, 46, 544, 225),
          QRect(822, 271, 544, 225)}},
        {"second monitor with an offset origin",
         {QRect(2000, 0, 400, 300), QRect(100, 100, 400, 300)}, {200, 200}, {laptop, second},
         {QRect(2680, 12, 400, 300), QRect(2680, 312, 400, 300)}},
        {"narrow screen: kept inside its right edge",
         {QRect(10, 10, 520, 250), QRect(10, 300, 520, 250)}, {200, 200}, {ScreenArea{QRect(0, 0, 800, 600), QRect(0, 0, 800, 600)}},
         {QRect(280, 50, 520, 250), QRect(280, 300, 520, 250)}},
        {"no screen: nothing moves",
         {QRect(5000, 5000, 400, 300), QRect(100, 100, 400, 300)}, {200, 200}, {laptop},
         {QRect(5000, 5000, 400, 300), QRect(100, 100, 400, 300)}},
        {"one window: nothing moves", {QRect(10, 10, 400, 300)}, {200}, {laptop}, {QRect(10, 10, 400, 300)}},
        // Windows of different minimum heights: none is made lower than the highest.
        {"different minimums: shared, but not below the highest",
         {QRect(10, 10, 500, 600), QRect(40, 300, 400, 600), QRect(60, 600, 450, 600)}, {100, 150, 120}, {laptop},
         {QRect(1190, 331, 500, 150), QRect(1190, 481, 500, 150), QRect(1190, 631, 500, 150)}},
        {"different minimums: the highest needs a second column",
         {QRect(10, 10, 500, 600), QRect(40, 300, 400, 600), QRect(60, 600, 450, 600)}, {150, 380, 200}, {laptop},
         {QRect(920, 176, 500, 380), QRect(920, 556, 500, 380), QRect(1420, 176, 500, 380)}},
        {"800x600 with a panel: columns would not fit side by side, so one column in which each "
         "frame leaves the title bar of the one before in sight",
         QList<QRect>(5, QRect(0, 0, 522, 345)), {225, 240, 230, 225, 235},
         {ScreenArea{QRect(0, 0, 800, 600), QRect(0, 30, 800, 570)}},
         {QRect(278, 31, 522, 240), QRect(278, 113, 522, 240), QRect(278, 195, 522, 240), QRect(278, 277, 522, 240),
          QRect(278, 359, 522, 240)},
         25, Case::Overlapping},
        {"a step between one pixel and a title bar: the columns shift into each other, rather than "
         "a frame hiding most of the title bar of the one before",
         QList<QRect>(5, QRect(0, 0, 522, 345)), {240, 240, 240, 240, 240},
         {ScreenArea{QRect(0, 0, 800, 600), QRect(0, 30, 800, 300)}},
         {QRect(2, 60, 522, 240), QRect(71, 60, 522, 240), QRect(140, 60, 522, 240), QRect(209, 60, 522, 240),
          QRect(278, 60, 522, 240)},
         25, Case::Shifted},
    };
    for (const Case &c : cases) {
        const QList<QRect> stacked =
            stackFrames(c.frames, c.minimumHeights, availableAreaForFrame(c.frames.first(), c.screens), c.titleBarHeight);
        EXPECT_EQ(stacked, c.expected) << c.what;
        const std::optional<QRect> area = availableAreaForFrame(c.frames.first(), c.screens);
        if (area && c.frames.size() > 1) {
            for (const QRect &frame : stacked) {
                EXPECT_TRUE(area->contains(frame)) << c.what;
                // No frame lower than the highest minimum, none over another.
                EXPECT_GE(frame.height(), *std::max_element(c.minimumHeights.begin(), c.minimumHeights.end()))
                    << c.what;
                for (const QRect &other : stacked) {
                    // Raised in stacking order, a later frame may only cover what lies below the
                    // title bar of an earlier one.
                    const bool later = &other > &frame;
                    const QRect titleBar(frame.topLeft(), QSize(frame.width(), std::max(1, c.titleBarHeight)));
                    if (c.kind == Case::Overlapping) {
                        EXPECT_TRUE(!later || !other.intersects(titleBar)) << c.what;
                    } else if (c.kind == Case::Apart) {
                        EXPECT_TRUE(&frame == &other || !frame.intersects(other)) << c.what;
                    }
                }
            }
        }
    }
}

TEST_F(HistoryGraphGeometryTest, StackedFramesLeaveTheTitleAndMenuBarsToKeepClearInSight)
{
    enum class Layout { Apart, Overlapping };
    // The stacked history windows stay on top: the overview's title bar and menu bar (the
    // application's menu) must not end up under them.
    const ScreenArea laptop{QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048)};
    const ScreenArea second{QRect(1920, -200, 1280, 1024), QRect(1920, -200, 1280, 1024)};
    const QList<QRect> three = {QRect(10, 10, 500, 300), QRect(40, 300, 400, 200), QRect(60, 600, 450, 250)};
    const QList<QRect> asStacked = {QRect(1190, 106, 500, 300), QRect(1190, 406, 500, 300), QRect(1190, 706, 500, 300)};
    struct Case
    {
        const char *what;
        QList<QRect> frames;
        QList<int> minimumHeights;
        QList<ScreenArea> screens;
        QList<QRect> keepClear;
        QList<QRect> expected;
        int titleBarHeight = 0;
        Layout layout = Layout::Apart;
    };
    const Case cases[] = {
        {"the overview in the middle: the stack goes beside it, on the nearer side",
         three, {200, 200, 200}, {laptop, second}, {QRect(630, 227, 650, 60)},
         {QRect(1280, 106, 500, 300), QRect(1280, 406, 500, 300), QRect(1280, 706, 500, 300)}},
        // Moved sideways off the bars it covers, it would cover the title bar of another window.
        {"beside the bars it covers lies a second window's title bar: not there, below them instead",
         three, {200, 200, 200}, {laptop}, {QRect(1100, 227, 400, 60), QRect(700, 500, 300, 40)},
         {QRect(1190, 383, 500, 200), QRect(1190, 583, 500, 200), QRect(1190, 783, 500, 200)}},
        {"no room beside: the stack goes below, as high as it was",
         three, {200, 200, 200}, {laptop}, {QRect(100, 40, 1700, 100)},
         {QRect(1190, 160, 500, 300), QRect(1190, 460, 500, 300), QRect(1190, 760, 500, 300)}},
        {"800x600 with a panel: below the overview's menu bar, each frame below the title bar of the one before",
         QList<QRect>(5, QRect(0, 0, 522, 345)), {225, 240, 230, 225, 235},
         {ScreenArea{QRect(0, 0, 800, 600), QRect(0, 30, 800, 570)}}, {QRect(0, 30, 800, 50)},
         {QRect(278, 80, 522, 240), QRect(278, 150, 522, 240), QRect(278, 220, 522, 240), QRect(278, 290, 522, 240),
          QRect(278, 360, 522, 240)},
         25, Layout::Overlapping},
        {"a menu bar the stack does not reach: nothing changes",
         three, {200, 200, 200}, {laptop}, {QRect(0, 40, 600, 60)}, asStacked},
        {"a menu bar on another screen: nothing changes",
         three, {200, 200, 200}, {laptop, second}, {QRect(2000, 0, 600, 60)}, asStacked},
        {"no room beside or below: the stack stays as it is",
         three, {200, 200, 200}, {laptop}, {QRect(0, 32, 1920, 900)}, asStacked},
        // Five history windows on 1366x768, in two columns of three and two.
        {"the overview's bars across the stack's columns: the columns move sideways until they hold every "
         "frame apart, the second one going round the bars",
         QList<QRect>(5, QRect(0, 0, 522, 325)), QList<int>(5, 225), {ScreenArea{QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 768)}},
         {QRect(699, 280, 659, 42)},
         {QRect(177, 46, 522, 225), QRect(177, 271, 522, 225), QRect(177, 496, 522, 225), QRect(699, 46, 522, 225),
          QRect(699, 322, 522, 225)},
         20, Layout::Apart},
        {"the overview's bars under one of the columns: that column goes round them where it stands",
         QList<QRect>(5, QRect(0, 0, 522, 325)), QList<int>(5, 225), {ScreenArea{QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 768)}},
         {QRect(0, 280, 659, 42)},
         {QRect(322, 46, 522, 225), QRect(322, 322, 522, 225), QRect(844, 46, 522, 225), QRect(844, 271, 522, 225),
          QRect(844, 496, 522, 225)},
         20, Layout::Apart},
        // An edge of the bars on the last or the first pixel of a column: one pixel over is over.
        {"the bars' left edge on the last pixel of the first column: the columns one pixel further left",
         QList<QRect>(5, QRect(0, 0, 522, 325)), QList<int>(5, 225), {ScreenArea{QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 768)}},
         {QRect(843, 280, 100, 42)},
         {QRect(321, 46, 522, 225), QRect(321, 271, 522, 225), QRect(321, 496, 522, 225), QRect(843, 46, 522, 225),
          QRect(843, 322, 522, 225)},
         20, Layout::Apart},
        {"the bars' right edge on the first pixel of the first column: that column goes round them",
         QList<QRect>(5, QRect(0, 0, 522, 325)), QList<int>(5, 225), {ScreenArea{QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 768)}},
         {QRect(223, 280, 100, 42)},
         {QRect(322, 46, 522, 225), QRect(322, 322, 522, 225), QRect(844, 46, 522, 225), QRect(844, 271, 522, 225),
          QRect(844, 496, 522, 225)},
         20, Layout::Apart},
        {"no place holds the frames apart clear of the bars: below them, each frame below the title bar of the one "
         "before",
         QList<QRect>(5, QRect(0, 0, 522, 325)), QList<int>(5, 225), {ScreenArea{QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 768)}},
         {QRect(352, 70, 661, 44)},
         {QRect(764, 114, 522, 225), QRect(764, 221, 522, 225), QRect(764, 328, 522, 225), QRect(764, 435, 522, 225),
          QRect(764, 542, 522, 225)},
         20, Layout::Overlapping},
    };
    for (const Case &c : cases) {
        const std::optional<QRect> area = availableAreaForFrame(c.frames.first(), c.screens);
        const QList<QRect> stacked = stackFrames(c.frames, c.minimumHeights, area, c.titleBarHeight, c.keepClear);
        EXPECT_EQ(stacked, c.expected) << c.what;
        if (stacked == asStacked)
            continue;
        for (qsizetype i = 0; i < stacked.size(); ++i) {
            const QRect &frame = stacked.at(i);
            EXPECT_TRUE(area->contains(frame)) << c.what;
            for (const QRect &r : c.keepClear)
                EXPECT_FALSE(frame.intersects(r)) << c.what;
            // Apart: no frame over another; overlapping: each below the title bar of the ones before.
            for (qsizetype j = i + 1; j < stacked.size(); ++j) {
                const QRect titleBar(frame.topLeft(), QSize(frame.width(), std::max(1, c.titleBarHeight)));
                EXPECT_FALSE(stacked.at(j).intersects(c.layout == Layout::Apart ? frame : titleBar))
                    << c.what << ": frames " << i << " and " << j;
            }
        }
    }
}

namespace {

TEST(HistoryGraphCascadeTest, CascadedFramesStayInTheAvailableAreaClearOfTheMenuBars)
{
    using namespace HistoryGraphGeometry;
    // 800x600 with a 30-pixel panel on top; a history window's frame; the overview's menu bar.
    const QRect available(0, 30, 800, 570);
    const QSize frame(546, 345);
    const QRect menuBar(0, 52, 657, 22);
    struct Case
    {
        const char *what;
        std::optional<QPoint> previous;
        QList<QRect> keepClear;
        QPoint expected;
    };
    const Case cases[] = {
        {"the first: the available area's corner, not the screen's", std::nullopt, {}, QPoint(0, 30)},
        {"the first: below the menu bar it would cover", std::nullopt, {menuBar}, QPoint(0, 74)},
        {"the first: beside a menu bar too low to go below", std::nullopt, {QRect(0, 30, 200, 400)}, QPoint(200, 30)},
        {"the next: one step right and down", QPoint(0, 74), {menuBar}, QPoint(24, 98)},
        {"the next at the bottom: on along the top", QPoint(96, 250), {}, QPoint(120, 30)},
        {"the next at the bottom: on along the top, below the menu bar", QPoint(96, 250), {menuBar}, QPoint(120, 74)},
        {"the next at the right edge: back at the start", QPoint(254, 30), {}, QPoint(0, 30)},
        {"a previous window outside the area: the start", QPoint(-500, -500), {menuBar}, QPoint(0, 74)},
    };
    for (const Case &c : cases) {
        const QPoint topLeft = cascadedFrameTopLeft(c.previous, frame, available, c.keepClear, kCascadeStep);
        EXPECT_EQ(topLeft, c.expected) << c.what;
        EXPECT_TRUE(available.contains(QRect(topLeft, frame))) << c.what;
    }
    // A step of the title bar's height where that is larger than the usual step.
    EXPECT_EQ(cascadedFrameTopLeft(QPoint(0, 30), frame, available, {}, 40), QPoint(40, 70));
}

} // namespace

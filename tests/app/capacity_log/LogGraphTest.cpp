// The capacity log graph: the ranges of its axes, where readings and labels lie, the colours, and
// one painting of the whole view.

#include "CapacityLogTestSupport.h"

#include "app/capacity_log/LogBatteryNode.h"
#include "app/capacity_log/LogGraphGeometry.h"
#include "app/capacity_log/LogGraphView.h"

#include <QImage>
#include <QPainter>

#include <cmath>

using namespace capacity_log_test;
namespace G = LogGraphGeometry;

namespace {

double seconds(const QDateTime &date)
{
    return double(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).secsTo(date));
}

// A log with one reading per (day of November 2023 at noon, capacity).
std::unique_ptr<LogBatteryNode> logOf(const QString &name, const QList<std::pair<int, double>> &readings)
{
    auto log = std::make_unique<LogBatteryNode>(name);
    std::vector<std::unique_ptr<LogCapacityNode>> entries;
    for (const auto &[day, capacity] : readings)
        entries.push_back(std::make_unique<LogCapacityNode>(localTime(2023, 11, day), capacity));
    log->setLogEntries(std::move(entries));
    return log;
}

class LogGraphTest : public CapacityLogTest
{
protected:
    QList<LogBatteryNode *> list() const
    {
        QList<LogBatteryNode *> out;
        for (const auto &log : logs)
            out.append(log.get());
        return out;
    }
    G::Ranges ranges() const { return G::computeRanges(list(), seconds(clock->now())); }

    std::vector<std::unique_ptr<LogBatteryNode>> logs;
};

TEST_F(LogGraphTest, CapacityAxisIsRoundedToTheDecadeOfItsRange)
{
    logs.push_back(logOf("A", {{1, 412}, {5, 480}}));
    logs.push_back(logOf("B", {{3, 523}}));
    const G::Ranges r = ranges();
    ASSERT_TRUE(r.hasData);
    EXPECT_EQ(r.minCapacity, 400);
    EXPECT_EQ(r.maxCapacity, 600);
    QList<double> labels;
    for (int k = 0; k < G::kLabelCount; ++k)
        labels.append(G::capacityLabelValue(r, k));
    EXPECT_EQ(labels, (QList<double>{400, 440, 480, 520, 560, 600}));

    // Other spans.
    const struct { double min, max, roundedMin, roundedMax; } cases[] = {
        {3712.5, 5088, 3000, 6000},
        {4501, 4509, 4501, 4509},
        {-1, 4800, -1000, 5000},
    };
    for (const auto &c : cases) {
        double min = c.min, max = c.max;
        G::roundCapacityRange(min, max);
        EXPECT_EQ(min, c.roundedMin) << c.min << ".." << c.max;
        EXPECT_EQ(max, c.roundedMax) << c.min << ".." << c.max;
    }
}

TEST_F(LogGraphTest, EqualCapacitiesGiveARangeAroundThem)
{
    // Two days at 4500 mAh: the range is widened, never empty, and holds the line inside the plot.
    for (double value : {4500.0, 0.0, -1.0, 0.4}) {
        double min = value, max = value;
        G::roundCapacityRange(min, max);
        EXPECT_LT(min, value) << value;
        EXPECT_GT(max, value) << value;
    }
    logs.push_back(logOf("A", {{1, 4500}, {2, 4500}}));
    const G::Ranges r = ranges();
    ASSERT_TRUE(r.hasData);
    EXPECT_EQ(r.minCapacity, 4200);
    EXPECT_EQ(r.maxCapacity, 4800);
    const QRectF plot = G::plotArea(QRectF(0, 0, 800, 400));
    for (const QPointF &p : G::polylineFor(*logs.front(), r, plot))
        EXPECT_TRUE(plot.contains(p)) << p.x() << "," << p.y();
}

TEST_F(LogGraphTest, TimeAxisRunsFromTheOldestReadingToNowOrOneDayBefore)
{
    const double now = seconds(clock->now());
    // No logs, an empty log, a single reading, readings within one day: the message only.
    EXPECT_FALSE(ranges().hasData);
    logs.push_back(std::make_unique<LogBatteryNode>("empty"));
    EXPECT_FALSE(ranges().hasData);
    logs.push_back(logOf("A", {{14, 4000}}));   // today at noon, after now (9:00)
    EXPECT_FALSE(ranges().hasData);
    EXPECT_EQ(ranges().earliest, now);
    EXPECT_EQ(ranges().latest, seconds(localTime(2023, 11, 14)));

    // Readings that all lie more than a day back: up to one day before now.
    logs.clear();
    logs.push_back(logOf("A", {{1, 4000}, {5, 3990}}));
    G::Ranges r = ranges();
    ASSERT_TRUE(r.hasData);
    EXPECT_EQ(r.earliest, seconds(localTime(2023, 11, 1)));
    EXPECT_EQ(r.latest, now - G::kOneDay);
    EXPECT_EQ(G::dateLabelTime(r, 0), r.earliest);
    EXPECT_EQ(G::dateLabelTime(r, 5), r.latest);

    // A reading placed: oldest at the plot's lower left corner, the largest capacity at its top.
    const QRectF plot = G::plotArea(QRectF(0, 0, 800, 400));
    EXPECT_EQ(plot, QRectF(100, 50, 600, 300));
    const QList<QPointF> line = G::polylineFor(*logs.front(), r, plot);
    ASSERT_EQ(line.size(), 2);
    EXPECT_EQ(line.first().x(), 100);
    EXPECT_EQ(line.first().y(), 50);    // 4000 is the top of 3990..4000
    EXPECT_EQ(line.last().y(), 350);    // 3990 the bottom
}

TEST_F(LogGraphTest, ALongLineKeepsOnePointPerHalfPixelAndItsEnds)
{
    QList<QPointF> points;
    for (int i = 0; i <= 1000; ++i)
        points.append(QPointF(10 + i * 0.1, i == 500 ? 80 : 50 + i * 0.01));   // one spike
    const QList<QPointF> line = G::simplifiedPolyline(points);
    EXPECT_EQ(line.first(), points.first());
    EXPECT_EQ(line.last(), points.last());
    EXPECT_LT(line.size(), 250);
    EXPECT_TRUE(line.contains(points.at(500)));
    for (qsizetype i = 1; i < line.size(); ++i)
        EXPECT_LE(line.at(i).x() - line.at(i - 1).x(), 0.6 + 1e-9);
}

TEST_F(LogGraphTest, LabelsAndLegendLieAroundThePlot)
{
    const QRectF bounds(0, 0, 800, 400);
    const QRectF plot = G::plotArea(bounds);
    EXPECT_EQ(G::dateLabelRect(plot, 0, 14), QRectF(100, 350, 120, 14));
    EXPECT_EQ(G::dateLabelRect(plot, 5, 14), QRectF(700, 350, 120, 14));
    // Capacity label k sits on horizontal grid line 2k, left and right of the plot.
    EXPECT_EQ(G::leftCapacityLabelRect(bounds, plot, 0, 14), QRectF(100 - 90 - 10, 350 - 14, 90, 14));
    EXPECT_EQ(G::rightCapacityLabelRect(bounds, plot, 5, 14), QRectF(700, 50 - 14, 90, 14));
    // Three legend entries share the plot's width above it.
    EXPECT_EQ(G::legendRect(bounds, plot, 2, 3), QRectF(500, 50 - 5 - 40, 200, 40));
    EXPECT_EQ(G::messageRect(bounds, 12), QRectF(0, 180, 800, 40));
    EXPECT_EQ(G::messageRect(bounds, 30), QRectF(0, 168, 800, 64));   // two lines of a large font fit
}

TEST_F(LogGraphTest, TheFifthLogTakesTheFirstColour)
{
    LogGraphView view;
    QList<QColor> colours;
    for (int i = 0; i < 5; ++i)
        colours.append(view.colorForBatteryAtIndex(i));
    EXPECT_EQ(colours.at(4), colours.at(0));
    EXPECT_EQ(QSet<QRgb>({colours[0].rgb(), colours[1].rgb(), colours[2].rgb(), colours[3].rgb()}).size(), 4);
}

// Whether the image holds a pixel of (about) this colour.
bool hasColour(const QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 8 && std::abs(c.green() - colour.green()) < 8
                && std::abs(c.blue() - colour.blue()) < 8)
                return true;
        }
    }
    return false;
}

TEST_F(LogGraphTest, PaintsEachLogsLineInItsColourAndAnEmptyLogOnlyInTheLegend)
{
    logs.push_back(logOf("First", {{1, 4000}, {4, 3950}, {8, 3900}}));
    logs.push_back(std::make_unique<LogBatteryNode>("Empty"));
    logs.push_back(logOf("Third", {{2, 5000}, {9, 4900}}));
    const QList<LogBatteryNode *> all = list();
    LogGraphView view;
    view.resize(600, 400);
    view.setBatteryList(&all);
    QImage image(view.size(), QImage::Format_ARGB32);
    {
        QPainter painter(&image);
        view.drawGraph(painter);
    }
    EXPECT_TRUE(hasColour(image, view.colorForBatteryAtIndex(0)));
    EXPECT_TRUE(hasColour(image, view.colorForBatteryAtIndex(2)));
    // Inside the plot nothing of the empty log's colour is drawn; its name is in the legend above.
    const QRectF plot = G::plotArea(QRectF(0, 0, 600, 400));
    EXPECT_FALSE(hasColour(image.copy(plot.toRect()), view.colorForBatteryAtIndex(1)));
    EXPECT_TRUE(hasColour(image.copy(0, 0, 600, int(plot.top())), view.colorForBatteryAtIndex(1)));

    // Without data only the message is drawn: no log colour anywhere.
    const QList<LogBatteryNode *> none;
    view.setBatteryList(&none);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        view.drawGraph(painter);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(hasColour(image, view.colorForBatteryAtIndex(i)));
    EXPECT_NE(image.pixelColor(0, 0), QColor(Qt::black));   // the background is filled
}

} // namespace

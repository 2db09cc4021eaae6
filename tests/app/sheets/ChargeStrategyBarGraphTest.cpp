// The charge-strategy bar graph: which levels it keeps, where everything goes (y pointing down in
// the widget) and one painted graph.

#include "app/sheets/ChargeStrategyBarGraph.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using Geometry = ChargeStrategyBarGraph::Geometry;

const QSizeF kSize(400.0, 80.0);
const QSizeF kText(30.0, 14.0);   // "100%"

TEST(ChargeStrategyBarGraph, GeometryOfTheBarItsSegmentsAndMarks)
{
    // With optimized charging: reserve 300 of 6000 mAh, then 80 % and 95 %.
    const Geometry g = ChargeStrategyBarGraph::geometry(kSize, kText, 3, {0.05, 0.8, 0.95}, true);
    ASSERT_TRUE(g.drawsBar);
    // x = 1, width = W - lw - 8; height = H - 2 (lh + 4) - 2, as far from the top as from the bottom.
    EXPECT_EQ(g.bar, QRectF(1.0, 19.0, 362.0, 42.0));
    EXPECT_DOUBLE_EQ(g.cornerRadius, 42.0 / 5.0);
    EXPECT_DOUBLE_EQ(80.0 - g.bar.bottom(), kText.height() + 5.0);

    const double x0 = 1.0 + double(float(0.05)) * 362.0;
    const double x1 = 1.0 + double(float(0.8)) * 362.0;
    const double x2 = 1.0 + double(float(0.95)) * 362.0;
    ASSERT_EQ(g.segments.size(), 4);
    EXPECT_EQ(g.segments[0], QRectF(1.0, 19.0, x0 - 1.0, 42.0));
    EXPECT_EQ(g.segments[1], QRectF(x0, 19.0, x1 - x0, 42.0));
    EXPECT_EQ(g.segments[2], QRectF(x1, 19.0, x2 - x1, 42.0));
    EXPECT_EQ(g.segments[3], QRectF(x2, 19.0, 363.0 - x2, 42.0));   // the top colour, to the bar's end

    // Boundary marks run from the bottom edge up to just inside the bar's top; labels sit under them.
    ASSERT_EQ(g.boundaryLines.size(), 3);
    EXPECT_EQ(g.boundaryLines[1], QLineF(x1, 79.0, x1, 20.0));
    ASSERT_EQ(g.labelPositions.size(), 3);
    EXPECT_EQ(g.labelPositions[2], QPointF(x2, 79.0));
    // The bar's ends run from its bottom up to the top edge, titled above the bar.
    EXPECT_EQ(g.leftEdgeLine, QLineF(1.0, 61.0, 1.0, 1.0));
    EXPECT_EQ(g.rightEdgeLine, QLineF(363.0, 61.0, 363.0, 1.0));
    EXPECT_EQ(g.zeroTitlePosition, QPointF(1.0, 19.0));
    EXPECT_EQ(g.fullTitlePosition, QPointF(363.0, 19.0));

    // Without optimized charging: two levels, three segments.
    const Geometry two = ChargeStrategyBarGraph::geometry(kSize, kText, 2, {0.05, 0.95}, true);
    ASSERT_TRUE(two.drawsBar);
    EXPECT_EQ(two.segments.size(), 3);
    EXPECT_EQ(two.boundaryLines.size(), 2);

    // A view too small for its texts still gets numbers (a negative bar), not a refusal.
    const Geometry tiny = ChargeStrategyBarGraph::geometry(QSizeF(20.0, 20.0), kText, 2, {0.05, 0.95}, true);
    EXPECT_TRUE(tiny.drawsBar);
    EXPECT_LT(tiny.bar.width(), 0.0);
    EXPECT_LT(tiny.bar.height(), 0.0);
}

TEST(ChargeStrategyBarGraph, DrawsNoBarWithoutCapacityLevelsOrTopColor)
{
    const struct {
        const char *what;
        quint64 capacity;
        QList<double> levels;
        bool topColor;
    } cases[] = {
        {"capacity 0", 0, {}, true},
        {"fewer levels than the capacity", 3, {0.05, 0.95}, true},
        {"no top colour", 2, {0.05, 0.95}, false},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(ChargeStrategyBarGraph::geometry(kSize, kText, c.capacity, c.levels, c.topColor).drawsBar) << c.what;
}

TEST(ChargeStrategyBarGraph, KeepsOnlyIncreasingLevelsWithinItsCapacity)
{
    ChargeStrategyBarGraph graph;
    graph.setCapacity(3);
    graph.addLevel(0.05, Qt::red, QStringLiteral("0 %"));
    graph.addLevel(0.05, Qt::red, QStringLiteral("again"));     // not above the last
    graph.addLevel(-0.1, Qt::red, QStringLiteral("negative"));
    graph.addLevel(1.2, Qt::red, QStringLiteral("above 1"));
    graph.addLevel(0.5, QColor(), QStringLiteral("no colour"));
    graph.addLevel(0.5, Qt::red, QString());                     // no label
    graph.addLevel(0.8, Qt::yellow, QStringLiteral("80 %"));
    graph.addLevel(1.0, Qt::gray, QStringLiteral("100 %"));
    graph.addLevel(1.0, Qt::gray, QStringLiteral("full"));      // beyond the capacity
    EXPECT_EQ(graph.levels(), (QList<double>{0.05, 0.8, 1.0}));
    EXPECT_EQ(graph.labels(), (QStringList{"0 %", "80 %", "100 %"}));
    EXPECT_EQ(graph.colors().size(), 3);

    // A new capacity discards every level.
    graph.setCapacity(2);
    EXPECT_TRUE(graph.levels().isEmpty());
    EXPECT_TRUE(graph.colors().isEmpty());
    EXPECT_TRUE(graph.labels().isEmpty());

    // A reserve of 80 % or more of the full charge refuses the 80 % level: the graph stays short.
    graph.setCapacity(3);
    graph.addLevel(0.85, Qt::red, QStringLiteral("0 %"));
    graph.addLevel(0.8, Qt::yellow, QStringLiteral("80 %"));
    graph.addLevel(0.95, Qt::gray, QStringLiteral("100 %"));
    EXPECT_EQ(graph.levels().size(), 2);
}

TEST(ChargeStrategyBarGraph, PaintsItsSegmentsInTheirColours)
{
    ChargeStrategyBarGraph graph;
    graph.resize(400, 80);
    graph.setCapacity(2);
    graph.addLevel(0.25, QColor(255, 0, 0), QStringLiteral("0 %"));
    graph.addLevel(0.5, QColor(0, 0, 255), QStringLiteral("100 %"));
    graph.setTopColor(QColor(0, 255, 0));
    const QImage image = graph.grab().toImage();

    const QFontMetricsF metrics(ChargeStrategyBarGraph::textFont());
    const Geometry g = ChargeStrategyBarGraph::geometry(
        QSizeF(400, 80), QSizeF(metrics.horizontalAdvance(QStringLiteral("100%")), metrics.height()), 2,
        graph.levels(), true);
    ASSERT_TRUE(g.drawsBar);
    const int y = int(g.bar.center().y());
    const auto at = [&](double fraction) {
        return image.pixelColor(int(g.bar.x() + fraction * g.bar.width()), y).rgb() & 0xFFFFFF;
    };
    EXPECT_EQ(at(0.12), 0xFF0000u);
    EXPECT_EQ(at(0.37), 0x0000FFu);
    EXPECT_EQ(at(0.75), 0x00FF00u);

    // Without levels nothing but the background is painted.
    graph.setCapacity(0);
    const QImage empty = graph.grab().toImage();
    EXPECT_EQ(empty.pixelColor(int(g.bar.x() + 0.75 * g.bar.width()), y), graph.palette().color(QPalette::Window));
}

} // namespace

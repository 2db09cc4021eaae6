// Restored frames are kept on a screen that exists: frames of absurd size, at the limits of the
// numbers, or saved on a monitor that is gone come back inside the available area of a screen, at
// least the window's minimum size; a frame that fits stays exactly as it was, also at the screen's
// edges. With the window manager's frame around it: its title bar in the area at every edge, also
// where the window is larger than the area one way or both, even at its minimum size.

#include "common/ScopedTestEnvironment.h"
#include "app/common/WindowRestoration.h"

#include "platform/Defaults.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <climits>

namespace {

// A frame in the form QWidget::saveGeometry() writes (version 3.0), with any numbers.
QByteArray savedFrame(const QRect &frame)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_0);
    stream << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << frame << frame << qint32(0) << quint8(0)
           << quint8(0) << qint32(QGuiApplication::primaryScreen()->geometry().width()) << frame;
    return bytes;
}

TEST(WindowRestorationTest, RestoredFramesAreFittedIntoTheAvailableAreaOfAScreen)
{
    ScopedTestEnvironment testEnvironment;
    ASSERT_TRUE(QGuiApplication::primaryScreen());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect fits(available.x() + 10, available.y() + 20, available.width() / 2, available.height() / 2);
    // Frames that fit come back exactly, also along the screen's top and left edges, where a title
    // bar of few pixels (at a scale factor) sits above the window.
    const QRect atTheEdges(available.x(), available.y() + 5, 300, 200);
    const QRect nearTheCorner(available.x() + 1, available.y() + 10, 300, 200);
    const struct { const char *name; QRect saved; } cases[] = {
        {"a frame that fits", fits},
        {"at the top and left edges", atTheEdges},
        {"near the top left corner", nearTheCorner},
        {"1e9 pixels", QRect(0, 0, 1000000000, 1000000000)},
        {"at the upper limits", QRect(INT_MAX - 100, INT_MAX - 100, 100, 100)},
        {"at the lower limits", QRect(INT_MIN, INT_MIN, 300, 200)},
        {"corners the wrong way round", QRect(QPoint(INT_MAX - 10, INT_MAX - 10), QPoint(INT_MIN + 10, INT_MIN + 10))},
        {"on a monitor that is gone", QRect(available.right() + 2000, available.y() + 50, 300, 200)},
        {"smaller than the minimum", QRect(available.x(), available.y(), 1, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setMinimumSize(120, 80);
        platform::Defaults::shared().setValue(WindowRestoration::frameKey("Test"), savedFrame(c.saved));
        ASSERT_TRUE(WindowRestoration::shared().restoreFrame(&window, "Test"));
        const QRect restored = window.geometry();
        EXPECT_TRUE(available.contains(restored)) << restored.x() << "," << restored.y() << " " << restored.width()
                                                  << "x" << restored.height();
        EXPECT_GE(restored.width(), 120);
        EXPECT_GE(restored.height(), 80);
        if (c.saved == fits || c.saved == atTheEdges || c.saved == nearTheCorner) {
            EXPECT_EQ(restored, c.saved);
        }
    }
}

TEST(WindowRestorationTest, FramesAreFittedWithTheirTitleBarInsideAtEveryEdgeAndAtAnySize)
{
    // A screen of 1280x774 below a 30-pixel panel; a frame of 5-pixel borders and a 24-pixel title bar.
    const QRect available(0, 30, 1280, 744);
    const QMargins decoration(5, 24, 5, 5);
    const QSize small(300, 200);
    const struct
    {
        const char *name;
        QRect saved;      // the window's own area
        QSize minimum;
        QRect expected;
    } cases[] = {
        {"fits", QRect(100, 100, 600, 400), small, QRect(100, 100, 600, 400)},
        {"fits along the top and left edges", QRect(5, 54, 600, 400), small, QRect(5, 54, 600, 400)},
        {"fits along the bottom and right edges", QRect(675, 369, 600, 400), small, QRect(675, 369, 600, 400)},
        {"its title bar above the top edge", QRect(100, 40, 600, 400), small, QRect(100, 54, 600, 400)},
        {"its border beyond the left edge", QRect(2, 100, 600, 400), small, QRect(5, 100, 600, 400)},
        {"beyond the right edge", QRect(900, 100, 600, 400), small, QRect(675, 100, 600, 400)},
        {"beyond the bottom edge, under the panel's strip", QRect(100, 600, 600, 400), small, QRect(100, 369, 600, 400)},
        {"wider than the area: as wide as it", QRect(100, 100, 2000, 400), small, QRect(5, 100, 1270, 400)},
        {"higher than the area: as high as it", QRect(100, 100, 600, 2000), small, QRect(100, 54, 600, 715)},
        {"wider than the area even at its minimum: at the left edge", QRect(300, 100, 1400, 400), QSize(1314, 200),
         QRect(5, 100, 1314, 400)},
        {"higher than the area even at its minimum: at the top edge", QRect(100, 300, 600, 1100), QSize(300, 1032),
         QRect(100, 54, 600, 1032)},
        {"larger than the area both ways even at its minimum: in its top left corner", QRect(20, 80, 1314, 1032),
         QSize(1314, 1032), QRect(5, 54, 1314, 1032)},
        {"larger both ways, above and left of the screen", QRect(-400, -300, 1314, 1032), QSize(1314, 1032),
         QRect(5, 54, 1314, 1032)},
        {"larger both ways, below and right of the screen", QRect(900, 700, 1314, 1032), QSize(1314, 1032),
         QRect(5, 54, 1314, 1032)},
        {"at the lower limits of the numbers", QRect(INT_MIN, INT_MIN, 600, 400), small, QRect(5, 54, 600, 400)},
        {"at the upper limits of the numbers", QRect(INT_MAX - 100, INT_MAX - 100, 100, 100), small,
         QRect(975, 569, 300, 200)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect fitted = WindowRestoration::fittedArea(c.saved, decoration, c.minimum, available);
        EXPECT_EQ(fitted, c.expected) << fitted.x() << "," << fitted.y() << " " << fitted.width() << "x" << fitted.height();
        const QRect frame = fitted.marginsAdded(decoration);
        // The title bar in the area, as far as the frame's width allows; a frame that fits, whole.
        EXPECT_GE(frame.top(), available.top());
        EXPECT_GE(frame.left(), available.left());
        EXPECT_GE(fitted.width(), c.minimum.width());
        EXPECT_GE(fitted.height(), c.minimum.height());
        if (frame.width() <= available.width() && frame.height() <= available.height()) {
            EXPECT_TRUE(available.contains(frame));
        }
    }
}

} // namespace

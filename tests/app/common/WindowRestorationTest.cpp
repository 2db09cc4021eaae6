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

// A frame in the form QWidget::saveGeometry() writes (version 3.0), with any numbers, on a screen of
// the width given (the primary screen's unless told).
QByteArray savedFrame(const QRect &frame, qint32 screenWidth = 0)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_0);
    stream << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << frame << frame << qint32(0) << quint8(0) << quint8(0)
           << (screenWidth > 0 ? screenWidth : qint32(QGuiApplication::primaryScreen()->geometry().width())) << frame;
    return bytes;
}

// Left on a larger screen (or a smaller one) than today's: a frame that fits comes back exactly
// where it was, one that does not is moved the least into the available area.
TEST(WindowRestorationTest, FramesSavedOnAScreenOfAnotherWidthComeBackMovedTheLeast)
{
    ScopedTestEnvironment testEnvironment;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const int width = QGuiApplication::primaryScreen()->geometry().width();
    const QRect fits(available.x() + 40, available.y() + 30, 300, 200);
    const QRect beyond(available.right() - 99, available.bottom() - 49, 300, 200);
    const struct
    {
        const char *name;
        QRect saved;
        qint32 screenWidth;
        QRect expected;
    } cases[] = {
        {"fits, saved on a screen 1.5 times as wide", fits, width * 3 / 2, fits},
        {"fits, saved on a screen half as wide", fits, width / 2, fits},
        {"beyond the right and bottom edges, saved on a screen 1.5 times as wide", beyond, width * 3 / 2,
         QRect(available.right() - 299, available.bottom() - 199, 300, 200)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setMinimumSize(120, 80);
        platform::Defaults::shared().setValue(WindowRestoration::frameKey("Test"), savedFrame(c.saved, c.screenWidth));
        ASSERT_TRUE(WindowRestoration::shared().restoreFrame(&window, "Test"));
        EXPECT_EQ(window.geometry(), c.expected) << window.x() << "," << window.y() << " " << window.width() << "x"
                                                 << window.height();
    }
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
        // Lengths beyond what 32 bits hold: as large as the area.
        {"as wide and high as the numbers reach", QRect(QPoint(INT_MIN, INT_MIN), QPoint(INT_MAX, INT_MAX)), small,
         QRect(5, 54, 1270, 715)},
        {"from the lower limit to the middle of the numbers", QRect(QPoint(INT_MIN, INT_MIN), QPoint(0, 0)), small,
         QRect(5, 54, 1270, 715)},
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

TEST(WindowRestorationTest, FramesAreFittedIntoAnAreaAtTheUpperLimitOfTheNumbers)
{
    // A screen at the far end of the coordinates: its frame's right and bottom edges, and those of
    // the frames fitted into it, are the largest numbers 32 bits hold (less one).
    const QRect available(QPoint(INT_MAX - 1999, INT_MAX - 999), QPoint(INT_MAX - 1, INT_MAX - 1));
    const QMargins decoration(5, 24, 5, 5);
    const QSize small(300, 200);
    const struct
    {
        const char *name;
        QRect saved;
        QRect expected;
    } cases[] = {
        {"fits along the right and bottom edges", QRect(QPoint(INT_MAX - 605, INT_MAX - 405), QSize(600, 400)),
         QRect(QPoint(INT_MAX - 605, INT_MAX - 405), QSize(600, 400))},
        {"its frame beyond the last number", QRect(QPoint(INT_MAX - 600, INT_MAX - 400), QSize(600, 400)),
         QRect(QPoint(INT_MAX - 605, INT_MAX - 405), QSize(600, 400))},
        {"longer than 32 bits hold, from the lower limit", QRect(QPoint(INT_MIN, INT_MIN), QPoint(0, 0)),
         QRect(QPoint(INT_MAX - 1994, INT_MAX - 975), QSize(1989, 970))},
        {"at the lower limits", QRect(QPoint(INT_MIN, INT_MIN), QSize(600, 400)),
         QRect(QPoint(INT_MAX - 1994, INT_MAX - 975), QSize(600, 400))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect fitted = WindowRestoration::fittedArea(c.saved, decoration, small, available);
        EXPECT_EQ(fitted, c.expected) << fitted.x() << "," << fitted.y() << " " << fitted.width() << "x" << fitted.height();
        EXPECT_TRUE(available.contains(fitted.marginsAdded(decoration)));
    }
}

// A window that stays on top (the history windows) goes where it covers no title bar or menu bar of
// the windows below it, moved the least; where it covers none, or no place is clear, it stays.
TEST(WindowRestorationTest, WindowsOnTopAreMovedTheLeastOffTheBarsToKeepClear)
{
    const QRect available(0, 0, 1280, 720);
    // The overview's frame at 621,95 (659 x 625): its title bar and menu bar, 24 + 22 pixels high.
    const QRect overviewBars(621, 95, 659, 46);
    const struct
    {
        const char *name;
        QRect frame;
        QList<QRect> keepClear;
        QRect expected;
    } cases[] = {
        {"covers nothing: stays", QRect(0, 0, 500, 300), {overviewBars}, QRect(0, 0, 500, 300)},
        {"over the left 137 pixels of the overview's bars: moved left, the shorter way", QRect(258, 0, 500, 300),
         {overviewBars}, QRect(121, 0, 500, 300)},
        {"over the left of the overview's bars, just above them: moved down, the shorter way",
         QRect(258, 60, 500, 300), {overviewBars}, QRect(258, 141, 500, 300)},
        {"over the middle of the bars: below them", QRect(700, 0, 500, 300), {overviewBars},
         QRect(700, 141, 500, 300)},
        {"one pixel over the bars' first column", QRect(122, 100, 500, 300), {overviewBars},
         QRect(121, 100, 500, 300)},
        {"one pixel over the bars' last row", QRect(900, 140, 300, 200), {overviewBars}, QRect(900, 141, 300, 200)},
        // The nearest place clear of one bar covers a second: on to the nearest clear of both.
        {"moved off one title bar onto another: on to where it covers neither", QRect(300, 400, 400, 200),
         {QRect(250, 380, 400, 30), QRect(350, 600, 100, 20)}, QRect(450, 410, 400, 200)},
        {"at the area's corner: the shortest way that stays in the area", QRect(0, 100, 400, 200),
         {QRect(0, 90, 300, 30)}, QRect(0, 120, 400, 200)},
        {"no place in the area is clear: stays", QRect(100, 100, 400, 200), {QRect(0, 0, 1280, 300),
         QRect(0, 400, 1280, 320)}, QRect(100, 100, 400, 200)},
        {"larger than the area: stays", QRect(0, 0, 1300, 200), {overviewBars}, QRect(0, 0, 1300, 200)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect cleared = WindowRestoration::clearedFrame(c.frame, available, c.keepClear);
        EXPECT_EQ(cleared, c.expected) << cleared.x() << "," << cleared.y() << " " << cleared.width() << "x"
                                       << cleared.height();
        EXPECT_EQ(cleared.size(), c.frame.size());
        if (cleared != c.frame) {
            EXPECT_TRUE(available.contains(cleared));
            for (const QRect &r : c.keepClear)
                EXPECT_FALSE(cleared.intersects(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        }
    }
}

} // namespace

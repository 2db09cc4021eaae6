// Restored frames are kept on a screen that exists: frames of absurd size, at the limits of the
// numbers, or saved on a monitor that is gone come back inside the available area of a screen, at
// least the window's minimum size; a frame that fits stays exactly as it was, also at the screen's
// edges.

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

} // namespace

// Restored frames on a desktop of two monitors (the offscreen platform with the two screens of
// two-screens.json): a frame saved on the second monitor comes back there, whatever the first
// one's size; a frame whose monitor is gone is pulled onto the primary screen, and saved again as it
// was left until the window is moved. The history windows
// opened all at once from the overview on the second monitor open there, and are stacked there.

#include "app/history/HistoryTestSupport.h"
#include "common/ScopedTestEnvironment.h"
#include "common/WaitUntil.h"
#include "app/common/WindowRestoration.h"
#include "app/history/ApplicationHistory.h"
#include "app/history/HistoryWindowController.h"

#include "platform/Defaults.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>

namespace {

// A frame in the form QWidget::saveGeometry() writes (version 3.0), on the screen of that number.
QByteArray savedFrame(const QRect &frame, qint32 screenNumber, qint32 screenWidth)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_0);
    stream << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << frame << frame << screenNumber << quint8(0) << quint8(0)
           << screenWidth << frame;
    return bytes;
}

TEST(TwoScreensRestorationTest, FramesComeBackOnTheirMonitorOrOnThePrimaryWhenItIsGone)
{
    ScopedTestEnvironment testEnvironment;
    const QList<QScreen *> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "the offscreen platform did not take two-screens.json";
    const QRect laptop = screens.at(0)->availableGeometry();
    const QRect monitor = screens.at(1)->availableGeometry();
    ASSERT_EQ(QGuiApplication::primaryScreen(), screens.at(0));
    ASSERT_EQ(monitor, QRect(1280, -200, 1920, 1200));
    const struct
    {
        const char *name;
        QRect saved;
        qint32 screenNumber;
        QRect expectedArea;
        bool kept;   // the frame comes back as saved
    } cases[] = {
        {"on the monitor, fitting", QRect(1400, -100, 800, 600), 1, monitor, true},
        {"on the monitor, larger than the laptop's screen", QRect(1300, -150, 1600, 1000), 1, monitor, true},
        {"on the monitor, above the laptop's top edge", QRect(2000, -150, 600, 120), 1, monitor, true},
        {"on the laptop", QRect(100, 100, 600, 400), 0, laptop, true},
        {"on a third monitor that is gone", QRect(3400, 100, 600, 400), 2, laptop, false},
        {"on a gone monitor, larger than the laptop's screen", QRect(3400, 0, 1800, 1000), 2, laptop, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setMinimumSize(120, 80);
        const QByteArray left =
            savedFrame(c.saved, c.screenNumber, screens.value(c.screenNumber, screens.at(0))->geometry().width());
        platform::Defaults::shared().setValue(WindowRestoration::frameKey("Test"), left);
        ASSERT_TRUE(WindowRestoration::shared().restoreFrame(&window, "Test"));
        const QRect restored = window.geometry();
        EXPECT_TRUE(c.expectedArea.contains(restored))
            << restored.x() << "," << restored.y() << " " << restored.width() << "x" << restored.height();
        if (c.kept) {
            EXPECT_EQ(restored, c.saved);
        }
        // Saved again: one fitted and not moved since as it was left (it comes back there once its
        // monitor is back); one the user moved or resized where it is now.
        WindowRestoration::shared().setRestorationClass(&window, "Test", "Test");
        WindowRestoration::shared().saveWindows();
        const QByteArray saved = platform::Defaults::shared().value(WindowRestoration::frameKey("Test")).toByteArray();
        if (!c.kept) {
            EXPECT_EQ(saved, left) << "the frame left on the monitor that is gone is not saved again";
        }
        QWidget again;
        again.setMinimumSize(120, 80);
        ASSERT_TRUE(WindowRestoration::applyFrame(&again, saved));
        EXPECT_EQ(again.geometry(), restored);
        // (Made smaller inside its screen: it fits there as it is.)
        window.setGeometry(window.geometry().adjusted(10, 10, -10, -10));
        WindowRestoration::shared().saveWindows();
        QWidget moved;
        moved.setMinimumSize(120, 80);
        ASSERT_TRUE(WindowRestoration::shared().restoreFrame(&moved, "Test"));
        EXPECT_EQ(moved.geometry(), window.geometry()) << "the window the user moved is not saved where it is";
        WindowRestoration::shared().reset();
    }
}

class TwoScreensHistoryTest : public historytest::HistoryFixture
{
};

TEST_F(TwoScreensHistoryTest, OpenAllAndStackLayTheWindowsOutOnTheOverviewsMonitor)
{
    using namespace historytest;
    const QList<QScreen *> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "the offscreen platform did not take two-screens.json";
    const QRect laptop = screens.at(0)->availableGeometry();
    const QRect monitor = screens.at(1)->availableGeometry();
    ApplicationHistory history;
    QList<Entry> entries = {{"a", "Voltage", "A"}, {"b", "Amperage", "B"}, {"c", "Capacity", "C"}, {"d", "Power", "D"},
                            {"e", "Temperature", "E"}};
    for (qsizetype i = 0; i < entries.size(); ++i)
        entries[i].sortOrder = i;
    ASSERT_TRUE(history.setupHistoryConfiguration(configuration(entries), "TESTSERIAL", nullptr));
    ASSERT_FALSE(laptop.intersects(monitor));
    // The overview, where the user works, on the second monitor (not the primary screen).
    {
        const QRect area = monitor;
        QMainWindow overview;
        overview.setMenuBar(new QMenuBar);
        overview.menuBar()->addMenu(QStringLiteral("Window"));
        overview.setCentralWidget(new QWidget);
        overview.setGeometry(QRect(area.center() - QPoint(300, 200), QSize(600, 400)));
        overview.show();
        overview.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &overview; }, 5000));
        history.openAllHistoryWindows();
        const QList<QWidget *> windows = history.visibleHistoryWindows();
        ASSERT_EQ(windows.size(), 5);
        for (const QWidget *window : windows) {
            EXPECT_TRUE(area.contains(window->frameGeometry()))
                << window->windowTitle().toStdString() << " opened at " << window->x() << "," << window->y();
        }
        history.stackHistoryWindows();
        for (const QWidget *window : windows) {
            EXPECT_TRUE(area.contains(window->frameGeometry()))
                << window->windowTitle().toStdString() << " stacked at " << window->x() << "," << window->y();
        }
    }
}

} // namespace

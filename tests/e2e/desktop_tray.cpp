// The tray item of the real application, seen from outside as a user sees it: each test starts its
// own X server (Xvfb, display chosen with -displayfd), a window manager (openbox) and a tray host
// (trayer for XEmbed; tests/e2e/tray_watcher.py, a StatusNotifierItem host on a private session
// bus; lxqt-panel, a real panel with a StatusNotifierItem area), before or after the program, runs
// the built `ampervale` on the sample registry with the tray on, and reads the screen, the windows'
// properties, the item's pixmaps over D-Bus and the application's log.
//
// The same session reads the overview of the program started under a right-to-left locale
// (ar_EG): its values run left to right, as the window does.
//
// Screenshots of the item in each form are kept under the build folder (screenshots/tray/).
// Without Xvfb, openbox, trayer, tesseract, ImageMagick's import, xwininfo, xprop, dbus-daemon, a
// Python with dbus, xdotool or lxqt-panel, a test that needs it skips and says what is missing.

#include "common/LaunchedProgram.h"
#include "common/PrivateSessionBus.h"
#include "common/WaitUntil.h"
#include "common/XSession.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>

#include <algorithm>
#include <clocale>
#include <csignal>

namespace {

constexpr int kStartMs = 30000;   // generous: a loaded two-core machine, sanitizers
const QString kShots = QStringLiteral(AMPERVALE_BINARY_DIR "/screenshots/tray");
const QString kLevel = QStringLiteral("82");   // 4012 of 4891 mAh in the sample

QString tool(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

using XWindow = XSession::Window;

// An X session for the tray (Xvfb and openbox), and trayer when one is started.
class TraySession
{
public:
    // Empty when it runs, else why not.
    QString start(QSize screen = QSize(1024, 768))
    {
        m_x = std::make_unique<XSession>(screen, m_wmHome.path());
        m_env = m_x->environment(QProcessEnvironment::systemEnvironment());
        return m_x->error();
    }

    // trayer along the top edge, height px high; extra: its colour options.
    bool startTrayer(int height, const QStringList &extra = {})
    {
        QStringList args = {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                            QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                            QStringLiteral("--width"), QString::number(height * 5), QStringLiteral("--height"),
                            QString::number(height), QStringLiteral("--SetDockType"), QStringLiteral("true"),
                            QStringLiteral("--expand"), QStringLiteral("false")};
        args += extra;
        if (!m_trayer.start(QStringLiteral("trayer"), args, m_env))
            return false;
        return waitUntil([&] { return trayManager().has_value(); }, kStartMs);
    }

    void killTrayer() { m_trayer.kill(); }
    void killServer() { m_x->killServer(); }

    // The owner of the XEmbed tray selection: trayer's manager window.
    std::optional<QString> trayManager()
    {
        // xprop cannot ask for a selection owner; trayer's manager window is its unmapped 10 x 10 one
        // off screen that carries the tray orientation.
        for (const XWindow &w : windows())
            if (w.line.contains(QLatin1String("\"trayer\": ()")) && w.rect.x() < 0)
                return w.id;
        return std::nullopt;
    }

    QList<XWindow> windows() { return m_x->windows(); }

    // The tray panel of trayer and the application's item embedded in it.
    std::optional<XWindow> panel()
    {
        for (const XWindow &w : windows())
            if (w.line.contains(QLatin1String("(\"panel\" \"trayer\")")))
                return w;
        return std::nullopt;
    }

    std::optional<XWindow> item()
    {
        const QList<XWindow> all = windows();
        for (int i = 0; i < all.size(); ++i) {
            if (!all[i].line.contains(QLatin1String("(\"panel\" \"trayer\")")))
                continue;
            for (int j = i + 1; j < all.size() && all[j].depth > all[i].depth; ++j)
                if (all[j].line.contains(QLatin1String("ampervale"), Qt::CaseInsensitive))
                    return all[j];
        }
        return std::nullopt;
    }

    bool isViewable(const QString &id) { return m_x->isViewable(id); }

    // The application's shown windows (by WM_CLASS; not the tray item), each with its _NET_WM_STATE
    // ("_NET_WM_STATE:  not found." when it has none).
    // The application's windows on the screen (not its tray item or menus).
    QStringList applicationWindows()
    {
        QStringList ids;
        for (const XWindow &w : windows())
            if (w.line.contains(QLatin1String("(\"ampervale\" \"Ampervale\")")) && w.rect.width() >= 100
                && isViewable(w.id))
                ids.append(w.id);
        return ids;
    }

    QStringList windowStates()
    {
        QStringList states;
        for (const QString &id : applicationWindows())
            states.append(run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")})
                              .trimmed());
        return states;
    }

    QImage screen() { return m_x->screenshot(); }

    // Runs a program on this display; its standard output ("" when it fails).
    QString run(const QString &program, const QStringList &arguments) const
    {
        return m_x->run(program, arguments).value_or(QString());
    }

    const QProcessEnvironment &environment() const { return m_env; }
    void setBus(const QString &address) { m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address); }

private:
    QTemporaryDir m_wmHome;
    // Declared after the session: trayer ends before the X server.
    std::unique_ptr<XSession> m_x;
    LaunchedProgram m_trayer;
    QProcessEnvironment m_env;
};

// Ends the application with SIGTERM; it saves and ends with status 0 (also under the sanitizers,
// whose reports end it otherwise).
void stopAndExpectCleanEnd(LaunchedProgram &app)
{
    app.signal(SIGTERM);
    EXPECT_TRUE(app.waitForEnd(kStartMs));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << app.text().toStdString();
}

// The files below the application's data folder written at or after since (relative paths).
QStringList filesWrittenSince(const LaunchedProgram &app, const QDateTime &since)
{
    QStringList files;
    const QDir data(app.environment().value(QStringLiteral("XDG_DATA_HOME")));
    QDirIterator it(data.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.lastModified() >= since)
            files.append(data.relativeFilePath(file.filePath()));
    }
    return files;
}

double luminance(QRgb c)
{
    return 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
}

// Mean luminance of the pixels of image within rect, leaving out those within except.
double meanLuminance(const QImage &image, const QRect &rect, const QRect &except = QRect())
{
    double sum = 0.0;
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.rect().contains(x, y) && !except.contains(x, y)) {
                sum += luminance(image.pixel(x, y));
                ++count;
            }
    return count ? sum / count : 0.0;
}

// Runs tesseract on picture (light ground, dark ink), enlarged scale times with a margin of ground;
// its output, with the options given. One thread: tesseract's threads spin while they wait, which on
// a loaded machine makes a read of a few pixels take many seconds.
QString tesseract(const QImage &picture, int scale, const QStringList &options, const QProcessEnvironment &env)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QImage large(image.size() * scale + QSize(64, 64), QImage::Format_RGB32);
    large.fill(image.pixel(0, 0));
    {
        QPainter p(&large);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint(32, 32), image.size() * scale), image);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ocr.png"));
    large.save(file);
    QProcessEnvironment one = env;
    one.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    return QString::fromUtf8(
        LaunchedProgram::run(QStringLiteral("tesseract"), QStringList{file, QStringLiteral("stdout")} + options, one, kStartMs)
            .value_or(QByteArray()));
}

// What tesseract reads in picture (digits only), given as it is on the screen: tesseract gets it
// enlarged, dark on light.
QString ocrDigits(const QImage &picture, const QProcessEnvironment &env)
{
    QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const double mean = meanLuminance(image, image.rect());
    // Ink is what differs from the ground: the ground is the most common brightness.
    int histogram[2] = {0, 0};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++histogram[luminance(image.pixel(x, y)) > mean ? 1 : 0];
    if (histogram[0] > histogram[1])
        image.invertPixels();   // a dark ground: light ink becomes dark
    // About 160 px high, with a margin of ground; read as one word.
    const int factor = std::max(1, 160 / std::max(1, image.height()));
    return tesseract(image, factor,
                     {QStringLiteral("--psm"), QStringLiteral("8"), QStringLiteral("-c"),
                      QStringLiteral("tessedit_char_whitelist=0123456789")},
                     env)
        .trimmed();
}

// image enlarged 4 times on its own (kept for a reviewer).
void keep(const QImage &image, const QString &name)
{
    QDir().mkpath(kShots);
    image.scaled(image.size() * 4, Qt::KeepAspectRatio, Qt::FastTransformation).save(kShots + QLatin1Char('/') + name + QStringLiteral(".png"));
}

const QStringList kXTools = {QStringLiteral("Xvfb"), QStringLiteral("openbox"), QStringLiteral("trayer"),
                             QStringLiteral("xwininfo"), QStringLiteral("xprop"), QStringLiteral("import"),
                             QStringLiteral("tesseract")};

const QStringList kDarkTrayer = {QStringLiteral("--transparent"), QStringLiteral("true"), QStringLiteral("--alpha"),
                                 QStringLiteral("0"), QStringLiteral("--tint"), QStringLiteral("0x202020")};

class DesktopTrayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString missing = XSession::missingProgram(kXTools);
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        // With the programs installed, a session that does not start is a failure, not a skip.
        const QString why = x.start();
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    }

    // Waits for the item in trayer and answers its place on the screen.
    std::optional<QRect> itemInTray(int minimumWidth)
    {
        std::optional<XWindow> item;
        waitUntil([&] { return (item = x.item()) && item->rect.width() >= minimumWidth; }, kStartMs);
        if (!item)
            return std::nullopt;
        // Let the item draw itself once more (the host sizes it first), and wait for its picture
        // (a loaded machine draws late).
        QThread::msleep(700);
        waitUntil([&] {
            item = x.item();
            if (!item)
                return false;
            const QImage picture = x.screen().copy(item->rect);
            double low = 255.0, high = 0.0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    low = std::min(low, luminance(picture.pixel(x, y)));
                    high = std::max(high, luminance(picture.pixel(x, y)));
                }
            return high - low > 60.0;
        }, kStartMs);
        return item ? std::optional<QRect>(item->rect) : std::nullopt;
    }

    // A left click on the item opens its menu at the item: just under it on a top panel, not over it.
    void expectMenuUnderItem(const QRect &item)
    {
        if (tool(QStringLiteral("xdotool")).isEmpty())
            return;
        x.run(QStringLiteral("xdotool"),
              {QStringLiteral("mousemove"), QString::number(item.center().x()), QString::number(item.center().y()),
               QStringLiteral("click"), QStringLiteral("1")});
        std::optional<XWindow> menu;
        EXPECT_TRUE(waitUntil([&] {
            for (const XWindow &w : x.windows())
                if (w.line.contains(QLatin1String("ampervale"), Qt::CaseInsensitive) && w.rect.height() > 60
                    && w.rect.width() < 600 && w.depth <= 5 && x.isViewable(w.id))
                    menu = w;
            return menu.has_value();
        }, kStartMs));
        if (menu) {
            EXPECT_GE(menu->rect.top(), item.bottom()) << "menu at " << menu->rect.y() << ", item at " << item.y();
            EXPECT_LE(menu->rect.top(), item.bottom() + 8) << "menu at " << menu->rect.y() << ", item at " << item.y();
        }
        x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    }

    TraySession x;
};

// What map_spy.py recorded of the windows: for each of windows mapped without the skip-taskbar state
// written first, a line saying so; empty when every one of them was mapped with it.
QStringList mappedBeforeSkippingTaskBar(const QString &recorded, const QStringList &windows)
{
    QHash<QString, QString> lastState;
    QSet<QString> mapped;
    QStringList faults;
    for (const QString &line : recorded.split(QLatin1Char('\n'))) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() < 2 || !windows.contains(words[1]))
            continue;
        if (words[0] == QLatin1String("state"))
            lastState[words[1]] = line;
        else if (words[0] == QLatin1String("map") && !mapped.contains(words[1])) {
            mapped.insert(words[1]);
            if (!lastState.value(words[1]).contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")))
                faults.append(QStringLiteral("%1 mapped with state \"%2\"").arg(words[1], lastState.value(words[1])));
        }
    }
    for (const QString &window : windows)
        if (!mapped.contains(window))
            faults.append(QStringLiteral("%1: its map was not recorded").arg(window));
    return faults;
}

} // namespace

// Running from the tray only, with the percentage, on a dark trayer that ends and starts again;
// then the X server ends.
TEST_F(DesktopTrayTest, TrayOnlyItemFollowsItsHostAndTheDisplayLossSaves)
{
    ASSERT_TRUE(x.startTrayer(22, kDarkTrayer));
    // Every request that maps a window or sets its state, in the X server's order.
    LaunchedProgram spy;
    const bool spying = x.run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import Xlib.ext.record; print('ok')")})
                            .trimmed() == QLatin1String("ok");
    if (spying) {
        ASSERT_TRUE(spy.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(AMPERVALE_MAP_SPY)}, x.environment()));
        ASSERT_TRUE(spy.waitForText(QStringLiteral("READY"), kStartMs)) << spy.text().toStdString();
    } else {
        std::cout << "python3-xlib is not installed: the order of mapping and state is not recorded\n";
    }
    LaunchedProgram app;
    ASSERT_TRUE(app.startWithTray(x.environment(), {true, true, false}));

    // The windows are out of the task bar from the moment they are mapped (a window that leaves the
    // task bar only once shown flashes in it): each carries the state before it is mapped, and the
    // first state the window manager shows already says so.
    QStringList first;
    ASSERT_TRUE(waitUntil([&] { return !(first = x.windowStates()).isEmpty(); }, kStartMs));
    EXPECT_EQ(first.filter(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")).size(), first.size())
        << first.join(QLatin1Char('\n')).toStdString();
    if (spying) {
        // The server hands over what it recorded when it next flushes.
        const QStringList windows = x.applicationWindows();
        QStringList faults;
        waitUntil([&] {
            faults = mappedBeforeSkippingTaskBar(spy.text(), windows);
            return faults.filter(QStringLiteral("not recorded")).isEmpty();
        }, kStartMs);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString() << "\n" << spy.text().toStdString();
    }

    // The item is full size in the tray.
    const std::optional<QRect> item = itemInTray(16);
    ASSERT_TRUE(item.has_value()) << app.text().toStdString();
    EXPECT_GE(item->width(), 16);

    // Legible: the number reads back, and the artwork stands out from the dark panel.
    const QImage screen = x.screen();
    const QImage picture = screen.copy(*item);
    keep(picture, QStringLiteral("xembed-percentage-dark-1x"));
    EXPECT_EQ(ocrDigits(picture, x.environment()), kLevel);
    const std::optional<XWindow> panel = x.panel();
    ASSERT_TRUE(panel.has_value());
    const double itemLight = meanLuminance(screen, *item), panelLight = meanLuminance(screen, panel->rect, *item);
    EXPECT_GT(std::abs(itemLight - panelLight), 25.0) << "item " << itemLight << ", panel " << panelLight;

    // The host ends: logged, the windows come back to the task bar; it starts again: the item is back.
    x.killTrayer();
    EXPECT_TRUE(app.waitForText(QStringLiteral("The tray host went away"), kStartMs)) << app.text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return x.windowStates().filter(QStringLiteral("SKIP_TASKBAR")).isEmpty(); }, kStartMs));
    ASSERT_TRUE(x.startTrayer(22, kDarkTrayer));
    const std::optional<QRect> back = itemInTray(16);
    ASSERT_TRUE(back.has_value());
    EXPECT_GE(back->width(), 16);
    EXPECT_TRUE(app.waitForText(QStringLiteral("A tray host started"), kStartMs)) << app.text().toStdString();
    EXPECT_EQ(app.preference(QStringLiteral("RemoveDockIconForMenuBarIcon")).toString(), QStringLiteral("true"));
    EXPECT_EQ(app.preference(QStringLiteral("MenuBarDisplay")).toString(), QStringLiteral("true"));

    // The display goes away without a signal: the termination's saves run (the capacity log and
    // the history are written then), the status is 0.
    const QDateTime lost = QDateTime::currentDateTime().addMSecs(-1);
    x.killServer();
    ASSERT_TRUE(app.waitForEnd(kStartMs));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << app.text().toStdString();
    EXPECT_TRUE(app.text().contains(QLatin1String("saving as for a termination"))) << app.text().toStdString();
    const QStringList saved = filesWrittenSince(app, lost);
    EXPECT_FALSE(saved.filter(QStringLiteral("BatteryCapacityLog.plist")).isEmpty()) << saved.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(saved.filter(QStringLiteral("history"), Qt::CaseInsensitive).isEmpty()) << saved.join(QLatin1Char(' ')).toStdString();
}

namespace {

// Starts map_spy.py on the session (false, and says why, when python3-xlib is missing or it fails).
bool startMapSpy(TraySession &x, LaunchedProgram &spy)
{
    if (x.run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import Xlib.ext.record; print('ok')")})
            .trimmed()
        != QLatin1String("ok")) {
        std::cout << "python3-xlib is not installed: the order of mapping and state is not recorded\n";
        return false;
    }
    return spy.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(AMPERVALE_MAP_SPY)}, x.environment())
        && spy.waitForText(QStringLiteral("READY"), kStartMs);
}

} // namespace

// Running from the tray only, the windows opened later leave the task bar as the first ones do, of
// every kind: a sheet (a dialog of the overview) and the heads-up history windows (tool windows that
// stay on top), each with the state before it is mapped. When the tray goes away they all come back.
TEST_F(DesktopTrayTest, TrayOnlyKeepsSheetsAndHistoryWindowsOutOfTheTaskBar)
{
    ASSERT_TRUE(x.startTrayer(22));
    LaunchedProgram spy;
    const bool spying = startMapSpy(x, spy);
    LaunchedProgram app;
    ASSERT_TRUE(app.startWithTray(x.environment(), {true, false, false}, {QStringLiteral("AMPERVALE_WINDOW_PROBE=1")}));
    ASSERT_TRUE(waitUntil([&] {
        const QStringList states = x.windowStates();
        return !states.isEmpty() && states.filter(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")).size() == states.size();
    }, kStartMs)) << x.windowStates().join(QLatin1Char('\n')).toStdString() << app.text().toStdString();
    const QStringList atStart = x.applicationWindows();

    // A sheet, and the five history windows.
    ASSERT_TRUE(app.probe("trigger actionChargeStrategy", kStartMs) == "triggered actionChargeStrategy")
        << app.text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return x.applicationWindows().size() == atStart.size() + 1; }, kStartMs))
        << app.text().toStdString();
    ASSERT_TRUE(app.probe("trigger actionOpenAllHistory", kStartMs) == "triggered actionOpenAllHistory")
        << app.text().toStdString();
    QStringList opened;
    ASSERT_TRUE(waitUntil([&] {
        opened = x.applicationWindows();
        return opened.size() == atStart.size() + 6;
    }, kStartMs)) << opened.join(QLatin1Char(' ')).toStdString() << "\n" << app.text().toStdString();
    for (const QString &id : atStart)
        opened.removeAll(id);

    // Out of the task bar as the window manager first shows them, and mapped so.
    const QStringList states = x.windowStates();
    EXPECT_EQ(states.filter(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")).size(), states.size())
        << states.join(QLatin1Char('\n')).toStdString();
    if (spying) {
        QStringList faults;
        waitUntil([&] {
            faults = mappedBeforeSkippingTaskBar(spy.text(), opened);
            return faults.filter(QStringLiteral("not recorded")).isEmpty();
        }, kStartMs);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString() << "\n" << spy.text().toStdString();
    }

    // The tray goes away: every one of them comes back to the task bar, still open.
    x.killTrayer();
    EXPECT_TRUE(app.waitForText(QStringLiteral("The tray host went away"), kStartMs)) << app.text().toStdString();
    QStringList back;
    EXPECT_TRUE(waitUntil([&] {
        back = x.windowStates();
        return back.size() == atStart.size() + opened.size() && back.filter(QStringLiteral("SKIP_TASKBAR")).isEmpty();
    }, kStartMs)) << back.join(QLatin1Char('\n')).toStdString();
    stopAndExpectCleanEnd(app);
}

// Tray only, chosen before any tray host runs (the order of a login's autostart): the choice is
// kept, and applied when trayer starts.
TEST_F(DesktopTrayTest, TrayOnlyChoiceWaitsForAHostThatStartsLater)
{
    LaunchedProgram app;
    ASSERT_TRUE(app.startWithTray(x.environment(), {true, false, false}));
    EXPECT_TRUE(app.waitForText(QStringLiteral("No system tray is available yet"), kStartMs)) << app.text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !x.windowStates().isEmpty(); }, kStartMs));
    EXPECT_TRUE(x.windowStates().filter(QStringLiteral("SKIP_TASKBAR")).isEmpty());
    EXPECT_EQ(app.preference(QStringLiteral("RemoveDockIconForMenuBarIcon")).toString(), QStringLiteral("true"));

    ASSERT_TRUE(x.startTrayer(22));
    const std::optional<QRect> item = itemInTray(16);
    ASSERT_TRUE(item.has_value()) << app.text().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        const QStringList states = x.windowStates();
        return !states.isEmpty() && states.filter(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")).size() == states.size();
    }, kStartMs)) << x.windowStates().join(QLatin1Char('\n')).toStdString();
    stopAndExpectCleanEnd(app);
}

// The usual policy: the gauge on a dark trayer that tells nothing of its colours (and the menu a
// left click opens), and on a light one that tells its text colour; the percentage alone at 2x.
TEST_F(DesktopTrayTest, GaugeAndPercentageOnDarkAndLightTraysAt1xAnd2x)
{
    const struct Case {
        const char *name;
        TrayPreferences preferences;
        int scale;
        bool dark;
        bool hints = true;   // a light trayer tells its text colour
    } cases[] = {
        {"xembed-gauge-dark-1x", {false, false, false}, 1, true},
        {"xembed-gauge-light-1x", {false, false, false}, 1, false},
        {"xembed-number-light-2x", {false, true, true}, 2, false},
        // A light trayer that tells nothing: the number over its level bar reads all the same.
        {"xembed-number-gauge-light-nohints-1x", {false, true, false}, 1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int height = 22 * c.scale;
        ASSERT_TRUE(x.startTrayer(height, c.dark ? kDarkTrayer : QStringList()));
        const std::optional<QString> manager = x.trayManager();
        ASSERT_TRUE(manager.has_value());
        if (!c.dark && c.hints) {
            // Dark text on this panel (16 bits per channel: foreground, error, warning, success).
            x.run(QStringLiteral("xprop"),
                  {QStringLiteral("-id"), *manager, QStringLiteral("-f"), QStringLiteral("_NET_SYSTEM_TRAY_COLORS"),
                   QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_NET_SYSTEM_TRAY_COLORS"),
                   QStringLiteral("0,0,0,65535,0,0,65535,65535,0,0,65535,0")});
        }
        LaunchedProgram app;
        ASSERT_TRUE(app.startWithTray(x.environment(), c.preferences, {QStringLiteral("QT_SCALE_FACTOR=%1").arg(c.scale)}));
        const std::optional<QRect> item = itemInTray(16 * c.scale);
        ASSERT_TRUE(item.has_value()) << app.text().toStdString();
        EXPECT_GE(item->width(), 16 * c.scale);
        const QImage screen = x.screen();
        const QImage picture = screen.copy(*item);
        keep(picture, QString::fromLatin1(c.name));
        const std::optional<XWindow> panel = x.panel();
        ASSERT_TRUE(panel.has_value());
        const double itemLight = meanLuminance(screen, *item), panelLight = meanLuminance(screen, panel->rect, *item);
        if (!c.hints) {
            EXPECT_GT(std::abs(itemLight - panelLight), 25.0) << "item " << itemLight << ", panel " << panelLight;
        } else if (c.dark) {
            EXPECT_GT(itemLight, panelLight + 25.0) << "light artwork on the dark panel";
        } else {
            EXPECT_LT(itemLight, panelLight - 25.0) << "dark artwork on the light panel";
        }
        if (c.preferences.percentage) {
            EXPECT_EQ(ocrDigits(picture, x.environment()), kLevel);
        }
        if (c.dark)
            expectMenuUnderItem(*item);
        stopAndExpectCleanEnd(app);
        x.killTrayer();
    }
}

namespace {

// An IconPixmap entry as an image (ARGB32 in network byte order).
QImage argbImage(const QString &file, QSize size)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QImage();
    const QByteArray data = f.readAll();
    if (data.size() != size.width() * size.height() * 4)
        return QImage();
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const auto *p = reinterpret_cast<const uchar *>(data.constData()) + (y * size.width() + x) * 4;
            image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
        }
    return image;
}

QImage onPanel(const QImage &image, const QColor &panel)
{
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(panel);
    QPainter(&out).drawImage(0, 0, image);
    return out;
}

// The smallest rectangle holding the opaque pixels of a picture.
QRect opaqueArea(const QImage &pixmap)
{
    QRect area;
    for (int y = 0; y < pixmap.height(); ++y)
        for (int x = 0; x < pixmap.width(); ++x)
            if (qAlpha(pixmap.pixel(x, y)) > 200)
                area |= QRect(x, y, 1, 1);
    return area;
}

// Whether a picture is drawn for a panel of the portal's scheme (1 dark, 2 light): no opaque pixel of
// the other brightness, as the dark plate of a picture drawn with nothing known has.
bool drawnForScheme(const QImage &pixmap, int scheme)
{
    if (pixmap.isNull())
        return false;
    for (int y = 0; y < pixmap.height(); ++y)
        for (int x = 0; x < pixmap.width(); ++x) {
            const QRgb p = pixmap.pixel(x, y);
            if (qAlpha(p) > 200 && (scheme == 1 ? luminance(p) < 96.0 : luminance(p) > 160.0))
                return false;
        }
    return true;
}

} // namespace

// A StatusNotifierItem host (no XEmbed tray): the item registers and offers square pixmaps at the
// host's sizes, 1x and 2x, with the number legible and coloured for the desktop's scheme; a host
// that ends and starts again gets the item again.
TEST_F(DesktopTrayTest, StatusNotifierItemOffersLegibleSquarePixmaps)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (tool(QStringLiteral("dbus-daemon")).isEmpty() || !QFile::exists(python))
        GTEST_SKIP() << "dbus-daemon or /usr/bin/python3 is not installed";
    if (x.run(python, {QStringLiteral("-c"), QStringLiteral("import dbus, gi; print('ok')")}).trimmed()
        != QLatin1String("ok"))
        GTEST_SKIP() << "python3-dbus or python3-gi is not installed";
    PrivateSessionBus bus;
    const QString why = bus.start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    x.setBus(bus.address());

    const struct Case {
        const char *name;
        int scheme;   // the portal's color-scheme: 1 dark, 2 light
        QColor panel;
    } cases[] = {
        {"sni-percentage-light", 2, QColor(236, 236, 236)},
        {"sni-percentage-dark", 1, QColor(32, 32, 32)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir out;
        LaunchedProgram watcher;
        ASSERT_TRUE(watcher.start(python, {QStringLiteral(AMPERVALE_TRAY_WATCHER), out.path(), QString::number(c.scheme)},
                                  x.environment()));
        ASSERT_TRUE(watcher.waitForText(QStringLiteral("READY"), kStartMs))
            << watcher.text().toStdString();
        LaunchedProgram app;
        ASSERT_TRUE(app.startWithTray(x.environment(), {false, true, false}));
        ASSERT_TRUE(watcher.waitForText(QStringLiteral("ITEM"), kStartMs))
            << watcher.text().toStdString() << app.text().toStdString();
        // The picture drawn once the battery was read and the portal answered (the first tick and
        // the answer may both come after registering).
        const auto pixmapOf = [&](const QString &size) {
            return argbImage(out.filePath(QStringLiteral("icon-%1.argb").arg(size)),
                             QSize(size.section(QLatin1Char('x'), 0, 0).toInt(), size.section(QLatin1Char('x'), 1).toInt()));
        };
        EXPECT_TRUE(waitUntil([&] {
            const QImage small = pixmapOf(QStringLiteral("22x22"));
            return drawnForScheme(small, c.scheme) && !small.rect().intersected(opaqueArea(small)).isEmpty();
        }, kStartMs)) << watcher.text().toStdString() << app.text().toStdString();
        QSettings item(out.filePath(QStringLiteral("item.txt")), QSettings::IniFormat);
        const QStringList sizes = item.value(QStringLiteral("sizes")).toStringList();
        EXPECT_TRUE(sizes.contains(QLatin1String("22x22"))) << sizes.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(sizes.contains(QLatin1String("44x44"))) << sizes.join(QLatin1Char(' ')).toStdString();
        for (const QString &size : {QStringLiteral("22x22"), QStringLiteral("44x44")}) {
            const QImage pixmap = pixmapOf(size);
            ASSERT_FALSE(pixmap.isNull()) << size.toStdString();
            EXPECT_TRUE(drawnForScheme(pixmap, c.scheme)) << size.toStdString();
            QImage shown = onPanel(pixmap, c.panel);
            keep(shown, QStringLiteral("%1-%2").arg(QLatin1String(c.name), size));
            // Read again should the picture still change (a tick that read the battery).
            QString read;
            EXPECT_TRUE(waitUntil([&] {
                read = ocrDigits(shown = onPanel(pixmapOf(size), c.panel), x.environment());
                return read == kLevel;
            }, kStartMs)) << size.toStdString() << " read " << read.toStdString();
            const double itemLight = meanLuminance(shown, shown.rect()), panelLight = luminance(c.panel.rgb());
            EXPECT_GT(std::abs(itemLight - panelLight), 25.0) << size.toStdString();
        }
        if (c.scheme == 2) {
            // The desktop switches to a dark scheme: the artwork turns light on the next tick.
            watcher.signal(SIGUSR1);
            EXPECT_TRUE(app.waitForText(QStringLiteral("colour scheme changed"), kStartMs)) << app.text().toStdString();
            const QColor dark(32, 32, 32);
            EXPECT_TRUE(waitUntil([&] {
                const QImage shown = onPanel(argbImage(out.filePath(QStringLiteral("icon-22x22.argb")), QSize(22, 22)), dark);
                return meanLuminance(shown, shown.rect()) > luminance(dark.rgb()) + 25.0;
            }, kStartMs)) << watcher.text().toStdString();

            // The host ends and another starts: logged, and the item registers with the new one.
            watcher.kill();
            EXPECT_TRUE(app.waitForText(QStringLiteral("The tray host went away"), kStartMs)) << app.text().toStdString();
            LaunchedProgram again;
            ASSERT_TRUE(again.start(python, {QStringLiteral(AMPERVALE_TRAY_WATCHER), out.path(), QString::number(c.scheme)},
                                    x.environment()));
            EXPECT_TRUE(again.waitForText(QStringLiteral("ITEM"), kStartMs))
                << again.text().toStdString() << app.text().toStdString();
            EXPECT_TRUE(app.waitForText(QStringLiteral("A tray host started"), kStartMs)) << app.text().toStdString();
        }
        stopAndExpectCleanEnd(app);
    }
}

namespace {

// The smallest rectangle of image within area whose pixels differ from their row's ground (the
// row's most common colour: panels are often shaded from top to bottom) by more than 60 in
// brightness; empty when none do.
QRect inkWithin(const QImage &image, const QRect &area)
{
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QHash<QRgb, int> counts;
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
        QRgb ground = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                ground = it.key();
            }
        for (int x = area.left(); x <= area.right(); ++x)
            if (std::abs(luminance(image.pixel(x, y)) - luminance(ground)) > 60.0)
                ink |= QRect(x, y, 1, 1);
    }
    return ink;
}

// The ids of the application's viewable windows.
QStringList shownWindows(TraySession &x)
{
    QStringList ids;
    for (const XWindow &w : x.windows())
        if (w.line.contains(QLatin1String("ampervale"), Qt::CaseInsensitive) && x.isViewable(w.id))
            ids.append(w.id);
    return ids;
}

// The application's menu when it is open: a viewable window of it of a menu's size that was not
// among before (nullopt while none is).
std::optional<XWindow> openMenu(TraySession &x, const QStringList &before)
{
    for (const XWindow &w : x.windows())
        if (w.line.contains(QLatin1String("ampervale"), Qt::CaseInsensitive) && w.rect.height() > 60
            && w.rect.width() < 600 && !before.contains(w.id) && x.isViewable(w.id))
            return w;
    return std::nullopt;
}

QString requirePythonWatcher(TraySession &x)
{
    if (tool(QStringLiteral("dbus-daemon")).isEmpty() || !QFile::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("dbus-daemon or /usr/bin/python3 is not installed");
    if (x.run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import dbus, gi; print('ok')")})
            .trimmed()
        != QLatin1String("ok"))
        return QStringLiteral("python3-dbus or python3-gi is not installed");
    return QString();
}

} // namespace

// Tray only, and no tray host at all when the application starts (a login's autostart): a
// StatusNotifierItem host that refuses the item changes nothing; one that starts later gets the
// item, which reads "82" on a light and a dark panel though nothing tells the panel's colour; only
// then do the windows leave the task bar. A left click (Activate) opens the menu at its point.
TEST_F(DesktopTrayTest, AStatusNotifierItemHostThatStartsLaterGetsTheItem)
{
    const QString missing = requirePythonWatcher(x);
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    PrivateSessionBus bus;
    const QString why = bus.start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    x.setBus(bus.address());

    LaunchedProgram app;
    ASSERT_TRUE(app.startWithTray(x.environment(), {true, true, false}));
    EXPECT_TRUE(app.waitForText(QStringLiteral("No system tray is available yet"), kStartMs)) << app.text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !x.windowStates().isEmpty(); }, kStartMs));

    QTemporaryDir out;
    const QString python = QStringLiteral("/usr/bin/python3");
    {
        // A watcher that refuses the item: nothing is shown, so nothing leaves the task bar.
        QProcessEnvironment refusing = x.environment();
        refusing.insert(QStringLiteral("TRAY_WATCHER_REFUSES"), QStringLiteral("1"));
        LaunchedProgram watcher;
        ASSERT_TRUE(watcher.start(python, {QStringLiteral(AMPERVALE_TRAY_WATCHER), out.path()}, refusing));
        EXPECT_TRUE(watcher.waitForText(QStringLiteral("REFUSED"), kStartMs))
            << watcher.text().toStdString() << app.text().toStdString();
        EXPECT_TRUE(app.waitForText(QStringLiteral("did not take the tray item"), kStartMs)) << app.text().toStdString();
        EXPECT_FALSE(app.text().contains(QLatin1String("A tray host started"))) << app.text().toStdString();
        EXPECT_TRUE(x.windowStates().filter(QStringLiteral("SKIP_TASKBAR")).isEmpty());
    }

    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("TRAY_CLICK_AT"), QStringLiteral("700,40"));
    LaunchedProgram watcher;
    ASSERT_TRUE(watcher.start(python, {QStringLiteral(AMPERVALE_TRAY_WATCHER), out.path()}, env));
    ASSERT_TRUE(watcher.waitForText(QStringLiteral("ITEM"), kStartMs))
        << watcher.text().toStdString() << app.text().toStdString();
    EXPECT_TRUE(app.waitForText(QStringLiteral("A tray host started (StatusNotifierItem host)"), kStartMs)) << app.text().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        const QStringList states = x.windowStates();
        return !states.isEmpty() && states.filter(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")).size() == states.size();
    }, kStartMs)) << x.windowStates().join(QLatin1Char('\n')).toStdString();

    // The picture once the battery was read: the number on any panel.
    QImage pixmap;
    EXPECT_TRUE(waitUntil([&] {
        pixmap = argbImage(out.filePath(QStringLiteral("icon-22x22.argb")), QSize(22, 22));
        return !pixmap.isNull() && ocrDigits(onPanel(pixmap, QColor(236, 236, 236)), x.environment()) == kLevel;
    }, kStartMs));
    for (const QColor &panel : {QColor(236, 236, 236), QColor(32, 32, 32)}) {
        SCOPED_TRACE(panel.name().toStdString());
        const QImage shown = onPanel(pixmap, panel);
        keep(shown, QStringLiteral("sni-later-nohints-%1").arg(panel.name().mid(1)));
        EXPECT_EQ(ocrDigits(shown, x.environment()), kLevel);
        EXPECT_GT(std::abs(meanLuminance(shown, shown.rect()) - luminance(panel.rgb())), 25.0);
    }

    // A left click: the host calls Activate at the pointer, and the menu opens there.
    const QStringList before = shownWindows(x);
    watcher.signal(SIGUSR2);
    ASSERT_TRUE(watcher.waitForText(QStringLiteral("CLICKED"), kStartMs))
        << watcher.text().toStdString();
    std::optional<XWindow> menu;
    EXPECT_TRUE(waitUntil([&] { return (menu = openMenu(x, before)).has_value(); }, kStartMs)) << app.text().toStdString();
    if (menu) {
        // At the point given (moved as much as it takes to fit on the screen: with the main menu's
        // commands it is tall).
        EXPECT_TRUE(menu->rect.adjusted(-8, -8, 8, 8).contains(700, 40))
            << menu->rect.x() << "," << menu->rect.y() << " " << menu->rect.width() << "x" << menu->rect.height();
    }
    x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    stopAndExpectCleanEnd(app);
}

// A real panel, LXQt's, with only its StatusNotifierItem area, in its light theme (it tells no
// colour), started after the application: the item shows in it, reads "82" with its level bar
// visible, and a left click on it opens the menu.
TEST_F(DesktopTrayTest, ALightLxqtPanelThatStartsLaterShowsTheItemAndALeftClickOpensTheMenu)
{
    if (tool(QStringLiteral("lxqt-panel")).isEmpty() || tool(QStringLiteral("dbus-daemon")).isEmpty()
        || tool(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "lxqt-panel, dbus-daemon or xdotool is not installed";
    PrivateSessionBus bus;
    const QString why = bus.start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    x.setBus(bus.address());

    LaunchedProgram app;
    ASSERT_TRUE(app.startWithTray(x.environment(), {false, true, false}));
    ASSERT_TRUE(waitUntil([&] { return !x.windowStates().isEmpty(); }, kStartMs)) << app.text().toStdString();

    // The panel's own configuration: one panel along the top with the StatusNotifierItem area alone.
    QTemporaryDir config;
    QDir().mkpath(config.filePath(QStringLiteral("lxqt")));
    {
        QFile panel(config.filePath(QStringLiteral("lxqt/panel.conf")));
        ASSERT_TRUE(panel.open(QIODevice::WriteOnly));
        panel.write("[General]\n__userfile__=true\npanels=panel1\n\n"
                    "[panel1]\nalignment=1\nposition=Top\npanelSize=28\niconSize=22\nlineCount=1\n"
                    "width=100\nwidth-percent=true\nhidable=false\nplugins=statusnotifier\n\n"
                    "[statusnotifier]\ntype=statusnotifier\n");
        QFile theme(config.filePath(QStringLiteral("lxqt/lxqt.conf")));
        ASSERT_TRUE(theme.open(QIODevice::WriteOnly));
        theme.write("[General]\ntheme=light\n");
    }
    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    LaunchedProgram panel;
    ASSERT_TRUE(panel.start(QStringLiteral("lxqt-panel"), {}, env));
    EXPECT_TRUE(app.waitForText(QStringLiteral("A tray host started (StatusNotifierItem host)"), kStartMs))
        << app.text().toStdString() << panel.text().toStdString();

    // The item on the panel: what differs from the panel's ground along its top 28 px.
    const QRect strip(0, 0, x.screen().width(), 28);
    QImage screen;
    QRect item;
    EXPECT_TRUE(waitUntil([&] {
        screen = x.screen();
        item = screen.isNull() ? QRect() : inkWithin(screen, strip);
        return item.width() >= 12 && ocrDigits(screen.copy(item.adjusted(-2, -2, 2, 2)), x.environment()) == kLevel;
    }, kStartMs)) << "item at " << item.x() << "," << item.y() << " " << item.width() << "x" << item.height() << "\n"
                  << app.text().toStdString() << panel.text().toStdString();
    keep(screen.copy(strip.adjusted(0, 0, 0, 4)), QStringLiteral("lxqt-light-panel"));
    ASSERT_FALSE(item.isEmpty());
    EXPECT_EQ(ocrDigits(screen.copy(item.adjusted(-2, -2, 2, 2)), x.environment()), kLevel);
    EXPECT_GT(std::abs(meanLuminance(screen, item) - meanLuminance(screen, strip, item)), 25.0);

    const QStringList before = shownWindows(x);
    std::optional<XWindow> menu;
    x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(item.center().x()),
                                      QString::number(item.center().y()), QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitUntil([&] { return (menu = openMenu(x, before)).has_value(); }, kStartMs)) << app.text().toStdString();
    if (menu) {
        // Opened at the pointer on the panel.
        EXPECT_GE(menu->rect.top(), item.top()) << menu->rect.y() << " " << item.y();
        EXPECT_LE(menu->rect.top(), item.bottom() + 8) << menu->rect.y() << " " << item.y();
    }
    x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    stopAndExpectCleanEnd(app);
}

namespace {

// A word tesseract reads and where, in the pixels of the picture it was given.
struct ReadWord
{
    QString text;
    QRect box;
};

// The words of a window's picture (its captions), each with its box in the picture.
QList<ReadWord> readWords(const QImage &picture, const QProcessEnvironment &env)
{
    constexpr int kScale = 3;
    QList<ReadWord> words;
    const QString tsv = tesseract(picture, kScale, {QStringLiteral("--psm"), QStringLiteral("11"), QStringLiteral("tsv")}, env);
    for (const QString &line : tsv.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() < 12 || f[0] != QLatin1String("5") || f[11].trimmed().isEmpty())
            continue;
        const auto at = [&](int i, int margin) { return (f[i].toInt() - margin) / kScale; };
        words.append({f[11].trimmed(), QRect(at(6, 32), at(7, 32), at(8, 0), at(9, 0))});
    }
    return words;
}

// Whether column x of picture holds ink (a dark pixel) between the rows top and bottom.
bool hasInk(const QImage &picture, int x, int top, int bottom)
{
    for (int y = std::max(0, top); y <= std::min(picture.height() - 1, bottom); ++y)
        if (luminance(picture.pixel(x, y)) < 128.0)
            return true;
    return false;
}

// The first column of rect in picture that holds ink after a gap of at least gap empty columns
// (what follows a caption's colon), or -1.
int firstInkAfterGap(const QImage &picture, const QRect &rect, int gap)
{
    int empty = 0;
    for (int x = std::max(0, rect.left()); x <= std::min(picture.width() - 1, rect.right()); ++x) {
        if (!hasInk(picture, x, rect.top(), rect.bottom()))
            ++empty;
        else if (empty >= gap)
            return x;
        else
            empty = 0;
    }
    return -1;
}

} // namespace

// Under a right-to-left locale with its own digits (ar_EG) the English windows run left to right,
// and so does every value in them, read from the screen of the real program: the values of a
// column start where their neighbours start (no value right-aligned beside left-aligned ones), the
// big level where the captions of its box start, the unit stands after its number ("-1.05 A" in
// Arabic-Indic digits, not "A 1.05-") and the percentage in brackets after the cycle count. The
// captions are found by reading the screen; the values' places by their ink.
TEST_F(DesktopTrayTest, OverviewValuesRunLeftToRightUnderArabicDigits)
{
    const QByteArray before = std::setlocale(LC_ALL, nullptr);
    const bool installed = std::setlocale(LC_ALL, "ar_EG.UTF-8") != nullptr;
    std::setlocale(LC_ALL, before.constData());
    if (!installed)
        GTEST_SKIP() << "ar_EG.UTF-8 is not installed (scripts/install-deps.sh generates it)";
    LaunchedProgram app;
    ASSERT_TRUE(app.startWithTray(x.environment(), {}, {QStringLiteral("LANG=ar_EG.UTF-8"), QStringLiteral("LC_ALL=ar_EG.UTF-8"),
                                                QStringLiteral("LANGUAGE="), QStringLiteral("AMPERVALE_WINDOW_PROBE=1")}));

    // The overview, once drawn: its captions read.
    QImage window;
    QList<ReadWord> words;
    const auto find = [&words](const QString &text, int nth = 0) -> std::optional<QRect> {
        for (const ReadWord &w : words)
            if (w.text.startsWith(text) && nth-- == 0)
                return w.box;
        return std::nullopt;
    };
    // The last word of each caption of the two columns of values, and the words around the big level.
    const QStringList captions = {QStringLiteral("Assessment"), QStringLiteral("Health"), QStringLiteral("cycles"),
                                  QStringLiteral("name"),       QStringLiteral("Voltage"), QStringLiteral("Power"),
                                  QStringLiteral("Estimated"),  QStringLiteral("Full")};
    // Where the overview stands once it is settled: viewable where the program has placed it (the
    // program's geometry and the X server's agree) and laid out for its texts (none of them cut).
    // Empty before. Once viewable, the window is still placed and sized (on a loaded machine a
    // picture taken meanwhile shows it narrower, its values cut, or another part of the screen).
    const auto overviewPlace = [&] {
        const QByteArray reply = app.probe("windows", kStartMs);
        for (const QJsonValue &value : QJsonDocument::fromJson(reply.mid(8)).array()) {
            const QJsonObject shown = value.toObject();
            if (shown.value(QStringLiteral("name")).toString() != QLatin1String("OverviewWindow")
                || !shown.value(QStringLiteral("cut")).toArray().isEmpty())
                continue;
            const QJsonObject g = shown.value(QStringLiteral("geometry")).toObject();
            const QRect place(g.value(QStringLiteral("x")).toInt(), g.value(QStringLiteral("y")).toInt(),
                              g.value(QStringLiteral("w")).toInt(), g.value(QStringLiteral("h")).toInt());
            const quint64 id = shown.value(QStringLiteral("wid")).toString().toULongLong();
            for (const XWindow &w : x.windows())
                if (w.id.toULongLong(nullptr, 0) == id && w.rect == place && x.isViewable(w.id))
                    return place;
        }
        return QRect();
    };
    EXPECT_TRUE(waitUntil([&] {
        const QRect overview = overviewPlace();
        if (overview.isEmpty())
            return false;
        window = x.screen().copy(overview);
        // The picture is the window's only when the window stood there before and after it.
        if (overviewPlace() != overview)
            return false;
        words = readWords(window, x.environment());
        return std::all_of(captions.cbegin(), captions.cend(), [&](const QString &c) { return find(c).has_value(); });
    }, kStartMs)) << app.text().toStdString();
    QDir().mkpath(kShots);
    window.save(kShots + QStringLiteral("/overview-ar_EG.png"));
    for (const QString &c : captions)
        ASSERT_TRUE(find(c)) << c.toStdString() << " is not on the screen";
    // The right column's "Current", not the left column's "Current charge".
    std::optional<QRect> currentCaption;
    for (int i = 0; find(QStringLiteral("Current"), i); ++i)
        if (find(QStringLiteral("Current"), i)->left() > find(QStringLiteral("Health"))->right() + 60)
            currentCaption = find(QStringLiteral("Current"), i);
    ASSERT_TRUE(currentCaption) << "the caption \"Current:\" is not on the screen";

    // The value right of a caption's last word: past its colon, up to the right column's caption of
    // its row, else to the window's edge.
    const QStringList rightCaptions = {QStringLiteral("Manufactur"), QStringLiteral("Serial"), QStringLiteral("Device"),
                                       QStringLiteral("Temperature"), QStringLiteral("Voltage"), QStringLiteral("Current"),
                                       QStringLiteral("Power")};
    const auto valueOf = [&](const QRect &caption) {
        QRect value(caption.right() + 1, caption.top() - 3, window.width() - 8 - caption.right() - 1, caption.height() + 6);
        for (const ReadWord &w : words)
            if (w.box.left() > caption.right() + 60 && std::abs(w.box.center().y() - caption.center().y()) < 4
                && std::any_of(rightCaptions.cbegin(), rightCaptions.cend(), [&](const QString &c) { return w.text.startsWith(c); }))
                value.setRight(std::min(value.right(), w.box.left() - 4));
        return value;
    };
    const auto valueStart = [&](const QRect &caption) { return firstInkAfterGap(window, valueOf(caption), 5); };

    // Each column's values start where the first one's does.
    const QRect rightColumn = *find(QStringLiteral("name"));
    const std::pair<const char *, QRect> rows[] = {
        {"Health", *find(QStringLiteral("Health"))},   {"Remaining cycles", *find(QStringLiteral("cycles"))},
        {"Current", *currentCaption},                  {"Voltage", *find(QStringLiteral("Voltage"))},
        {"Power", *find(QStringLiteral("Power"))},
    };
    for (const auto &[name, caption] : rows) {
        const bool right = caption.left() >= rightColumn.left() - 80;
        const int column = valueStart(right ? rightColumn : *find(QStringLiteral("Assessment")));
        EXPECT_NEAR(valueStart(caption), column, 2) << name << "'s value does not start where its column's do";
    }
    // The big level, below the box's title, left of the bar and above the captions, starts where the
    // captions do.
    const QRect estimated = *find(QStringLiteral("Estimated"));
    const QRect full = *find(QStringLiteral("Full"));
    int title = 0;   // the bottom of the title "Battery" of the box (not the menu's)
    for (const ReadWord &w : words)
        if (w.text == QLatin1String("Battery") && w.box.bottom() < estimated.top())
            title = std::max(title, w.box.bottom());
    ASSERT_GT(title, 0) << "the box's title \"Battery\" is not on the screen";
    const QRect level(full.left() - 6, title + 3, estimated.left() - 4 - (full.left() - 6), estimated.bottom() - title - 3);
    EXPECT_NEAR(firstInkAfterGap(window, level, 0), full.left(), 6) << "the big level does not start where the captions do";

    // The unit after its number, the bracket after the count.
    const auto readValue = [&](const QRect &caption) {
        QRect value = valueOf(caption);
        value.setLeft(valueStart(caption) - 2);
        return tesseract(window.copy(value), 4, {QStringLiteral("--psm"), QStringLiteral("7")}, x.environment()).trimmed();
    };
    const QString current = readValue(*currentCaption);
    EXPECT_TRUE(current.endsWith(QLatin1Char('A')) && !current.startsWith(QLatin1Char('A')))
        << "the current reads \"" << current.toStdString() << "\"";
    const QString cycles = readValue(*find(QStringLiteral("cycles")));
    EXPECT_GT(cycles.indexOf(QLatin1Char('(')), 0) << "the remaining cycles read \"" << cycles.toStdString() << "\"";
    stopAndExpectCleanEnd(app);
}

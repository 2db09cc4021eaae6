// The real program in a real window system: Xvfb with openbox or fluxbox (which honours size hints),
// at 1x and 2x, on common screen sizes and on a small one with a panel that reserves a strip. The
// program runs on the sample registry with a fresh profile; every window and sheet is opened through
// its menu command, and what the window manager made of each (its frame in the work area, its size
// hints, its title bar and what lies above it) is read from outside with the X tools. Inside, the
// program's window probe reports every label and button whose text does not fit. Then the program
// quits and starts again with the same profile, several times, and each window it brings back must
// be where the first run left it. Screenshots of each step are kept under the build folder
// (screenshots/windows/).

#include "common/LaunchedProgram.h"
#include "common/WaitUntil.h"
#include "common/XSession.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

namespace {

constexpr int kLongWaitMs = 60000;   // generous: a loaded CI machine runs the sanitizer build

struct Setup
{
    const char *name;
    QSize screen;                // in pixels
    double scale;                // device pixels per pixel of the interface (1.75 is fractional)
    const char *windowManager = "openbox";
    int panel = 0;               // the height of a panel that reserves its strip (pixels)
    const char *panelEdge = "top";
    // Where the user moves the overview (its own area, in pixels) before opening the history windows,
    // where the screen has room for the stacked windows apart from each other and from its bars;
    // none: it stays where it opened.
    std::optional<QPoint> overviewAt = std::nullopt;
    // The RandR monitors the screen is split into (none: the screen is one monitor).
    QList<QRect> monitors = {};
};

quint64 windowId(const QJsonObject &window)
{
    return window.value(QStringLiteral("wid")).toString().toULongLong();
}

QRect rectOf(const QJsonObject &window, const char *key, double scale = 1)
{
    const QJsonObject r = window.value(QString::fromLatin1(key)).toObject();
    const auto pixels = [&](const char *name) { return int(std::lround(r.value(QLatin1String(name)).toInt() * scale)); };
    return QRect(pixels("x"), pixels("y"), pixels("w"), pixels("h"));
}

// How far, in the screen's pixels, an edge may lie from where the program's pixels put it: one of
// the program's pixels is several of the screen's at 2x, and an edge rounds at a fractional scale.
int slack(double scale)
{
    return int(std::ceil(scale));
}

std::string text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

QString describe(const QJsonObject &window)
{
    // With the geometry and frame the program sees, in its own pixels.
    const auto rect = [&](const char *key) {
        const QJsonObject r = window.value(QString::fromLatin1(key)).toObject();
        return QStringLiteral("%1,%2 %3x%4")
            .arg(r.value(QStringLiteral("x")).toInt())
            .arg(r.value(QStringLiteral("y")).toInt())
            .arg(r.value(QStringLiteral("w")).toInt())
            .arg(r.value(QStringLiteral("h")).toInt());
    };
    return QStringLiteral("\"%1\" (%2; geometry %3, frame %4)")
        .arg(window.value(QStringLiteral("title")).toString(), window.value(QStringLiteral("name")).toString(),
             rect("geometry"), rect("frame"));
}

class DesktopWindows : public ::testing::TestWithParam<Setup>
{
protected:
    void SetUp() override
    {
        const QString windowManager = QString::fromLatin1(GetParam().windowManager);
        QStringList needed = {QStringLiteral("Xvfb"), windowManager};
        if (GetParam().overviewAt)
            needed.append(QStringLiteral("xdotool"));
        const QString missing = XSession::missingProgram(needed);
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        ASSERT_TRUE(m_home.isValid());
        m_x = std::make_unique<XSession>(GetParam().screen, m_home.path() + QStringLiteral("/wm"), windowManager,
                                         GetParam().monitors);
        ASSERT_TRUE(m_x->isRunning()) << m_x->error().toStdString();
        if (GetParam().panel > 0) {
            ASSERT_TRUE(m_x->addPanel(QStringLiteral(AMPERVALE_STRUT_PANEL),
                                      {QString::fromLatin1(GetParam().panelEdge), QString::number(GetParam().panel)}))
                << m_x->error().toStdString();
        }
        m_shots = QStringLiteral(AMPERVALE_BINARY_DIR "/screenshots/windows");
        QDir().mkpath(m_shots);
        startProgram();
        ASSERT_EQ(nextReply(), QStringLiteral("ready"));
    }

    void TearDown() override
    {
        if (m_program.isRunning()) {
            EXPECT_EQ(quit(), 0) << "the program did not end cleanly";
        }
        m_program.stop();
        m_x.reset();
    }

    // Starts the program under test (again) with the profile below m_home, driven through its
    // window probe on standard input and output.
    void startProgram()
    {
        const QString home = m_home.path() + QStringLiteral("/home");
        QProcessEnvironment env = LaunchedProgram::applicationEnvironment(
            m_x->environment(QProcessEnvironment::systemEnvironment()), ApplicationFolders::below(home),
            QStringLiteral("xcb"));
        env.insert(QStringLiteral("AMPERVALE_WINDOW_PROBE"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale()));
        env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
        env.insert(QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"), QStringLiteral("0"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.remove(QStringLiteral("LANGUAGE"));
        env.remove(QStringLiteral("LC_ALL"));
        m_program.setWorkingDirectory(home);
        m_program.setChannels(LaunchedProgram::Channels::ErrorsShown);
        m_program.start(LaunchedProgram::application("AMPERVALE_WINDOWS_TEST_APP"), {}, env);
    }

    // The next reply of the probe ("" when none came).
    QString nextReply()
    {
        return QString::fromUtf8(m_program.nextLine("probe: ", kLongWaitMs).value_or(QByteArray()));
    }

    // The reply of the probe to a command ("" when none came).
    QString probe(const QString &line) { return QString::fromUtf8(m_program.probe(line.toUtf8(), kLongWaitMs)); }

    // The windows the program shows; nullopt when it gave no answer (it hangs or ended).
    std::optional<QJsonArray> programWindows()
    {
        const QString reply = probe(QStringLiteral("windows"));
        if (!reply.startsWith(QStringLiteral("windows ")))
            return std::nullopt;
        return QJsonDocument::fromJson(reply.mid(8).toUtf8()).array();
    }

    // Asks the program to quit; its exit code (-1 when it did not end).
    int quit()
    {
        probe(QStringLiteral("trigger actionQuit"));
        m_program.closeInput();
        if (!m_program.waitForEnd(kLongWaitMs))
            return -1;
        return m_program.exitStatus() == QProcess::NormalExit ? m_program.exitCode() : -1;
    }

    // The visible windows once each is framed by the window manager where the program sees it and
    // none has moved since the last look; with their frames. Fails the test when the program stops
    // answering.
    QList<std::pair<QJsonObject, XSession::Frame>> settledWindows(qsizetype atLeast)
    {
        QList<std::pair<QJsonObject, XSession::Frame>> last;
        QList<QRect> lastFrames;
        bool answering = true;
        const double scale = this->scale();
        waitUntil(
            [&] {
                const std::optional<QJsonArray> windows = programWindows();
                if (!windows) {
                    answering = false;
                    return true;
                }
                QList<std::pair<QJsonObject, XSession::Frame>> now;
                QList<QRect> frames;
                bool agreed = true;
                for (const QJsonValue &value : *windows) {
                    const QJsonObject window = value.toObject();
                    const std::optional<XSession::Frame> frame = m_x->frameOf(windowId(window));
                    if (!frame)
                        return false;
                    // The window system has carried out what the program asked for (or the
                    // program has heard where the window manager put the window instead).
                    const QRect asked = rectOf(window, "geometry", scale);
                    const auto near = [&](int a, int b) { return std::abs(a - b) < slack(scale); };
                    agreed = agreed && near(frame->client.x(), asked.x()) && near(frame->client.y(), asked.y())
                             && near(frame->client.width(), asked.width())
                             && near(frame->client.height(), asked.height());
                    now.append({window, *frame});
                    frames.append(frame->frame());
                }
                const bool settled = now.size() >= atLeast && agreed && frames == lastFrames;
                last = now;
                lastFrames = frames;
                return settled;
            },
            kLongWaitMs);
        EXPECT_TRUE(answering) << "the program stopped answering";
        return answering ? last : QList<std::pair<QJsonObject, XSession::Frame>>();
    }

    void grab(const QString &step)
    {
        const QString path = m_shots + QStringLiteral("/%1-%2.png").arg(QString::fromLatin1(GetParam().name), step);
        EXPECT_EQ(probe(QStringLiteral("grab ") + path), QStringLiteral("grabbed ") + path);
    }

    // The window lies in the work area with its whole frame, is no larger than the screen, asks the
    // window manager for sane sizes, and shows every text whole.
    void expectWhole(const QJsonObject &window, const XSession::Frame &frame, const QString &step)
    {
        const QRect work = m_x->workArea();
        const QSize screen = m_x->screenSize();
        EXPECT_TRUE(work.contains(frame.frame()))
            << step.toStdString() << ": the frame of " << describe(window).toStdString() << " at ("
            << frame.frame().x() << ", " << frame.frame().y() << ") " << frame.frame().width() << "x"
            << frame.frame().height() << " leaves the work area " << text(work);
        EXPECT_TRUE(frame.client.width() <= screen.width() && frame.client.height() <= screen.height())
            << step.toStdString() << ": " << describe(window).toStdString() << " is " << frame.client.width() << "x"
            << frame.client.height() << ", larger than the screen";
        const std::optional<QMap<QString, QPoint>> hints = m_x->sizeHintsOf(windowId(window));
        ASSERT_TRUE(hints) << step.toStdString() << ": " << describe(window).toStdString() << " has no size hints";
        for (auto it = hints->cbegin(); it != hints->cend(); ++it) {
            const bool size = it.key().endsWith(QStringLiteral(" size"));
            const bool increment = it.key().endsWith(QStringLiteral("resize increment"));
            if (!size && !increment)
                continue;   // a location may be anywhere
            const int least = increment ? 1 : 0;
            const bool maximum = it.key().contains(QStringLiteral("maximum"));
            EXPECT_TRUE(it.value().x() >= least && it.value().y() >= least
                        && (maximum || (it.value().x() <= screen.width() && it.value().y() <= screen.height())))
                << step.toStdString() << ": " << describe(window).toStdString() << " asks for the " << it.key().toStdString()
                << " " << it.value().x() << " by " << it.value().y();
        }
        const QJsonArray cut = window.value(QStringLiteral("cut")).toArray();
        EXPECT_TRUE(cut.isEmpty()) << step.toStdString() << ": " << describe(window).toStdString()
                                   << " cuts " << QJsonDocument(cut).toJson(QJsonDocument::Compact).toStdString();
    }

    // Every title bar of the windows listed (and the menu bar of each that has one) lies in the work
    // area with no other window of the program above it.
    void expectInSight(const QList<std::pair<QJsonObject, XSession::Frame>> &windows, const QList<quint64> &listed,
                       const QString &step)
    {
        const QList<quint64> order = m_x->stackingOrder();   // bottom to top
        const QRect work = m_x->workArea();
        for (const auto &[window, frame] : windows) {
            if (!listed.contains(windowId(window)))
                continue;
            QList<std::pair<QRect, const char *>> parts = {{frame.titleBar(), "title bar"}};
            if (window.contains(QStringLiteral("menuBar")))
                parts.append({rectOf(window, "menuBar", scale()), "menu bar"});
            const qsizetype level = order.indexOf(windowId(window));
            for (const auto &[part, what] : parts) {
                EXPECT_TRUE(work.contains(part)) << step.toStdString() << ": the " << what << " of "
                                                 << describe(window).toStdString() << " at " << text(part)
                                                 << " leaves the work area " << text(work);
                for (const auto &[other, otherFrame] : windows) {
                    if (windowId(other) == windowId(window) || order.indexOf(windowId(other)) < level)
                        continue;   // itself, or below it
                    const QRect overlap = part.intersected(otherFrame.frame());
                    EXPECT_TRUE(overlap.isEmpty())
                        << step.toStdString() << ": the " << what << " of " << describe(window).toStdString() << " at "
                        << text(part) << " lies under " << describe(other).toStdString() << " (frame "
                        << text(otherFrame.frame()) << ") by " << text(overlap);
                }
            }
        }
    }

    // The strip of a window that must stay in reach: its title bar and, below it, its menu bar.
    QRect barsOf(const QJsonObject &window, const XSession::Frame &frame) const
    {
        QRect bars = frame.titleBar();
        if (window.contains(QStringLiteral("menuBar"))) {
            const QRect menuBar = rectOf(window, "menuBar", scale());
            bars.setBottom(std::max(bars.bottom(), menuBar.bottom()));
        }
        return bars;
    }

    static QString kindOf(const QJsonObject &window) { return window.value(QStringLiteral("restoration")).toString(); }
    static bool isOnTop(const QJsonObject &window) { return window.value(QStringLiteral("onTop")).toBool(); }

    // The scale the program runs at: the setup's, unless a test starts it on another screen.
    double scale() const { return m_scale > 0 ? m_scale : GetParam().scale; }

    QTemporaryDir m_home;
    std::unique_ptr<XSession> m_x;
    LaunchedProgram m_program;
    QString m_shots;
    double m_scale = 0;
};

// The menu commands that open a window or a sheet of their own.
const char *const kWindowCommands[] = {
    "actionChargeStrategy", "actionMaxCapacity", "actionFailureDetails", "actionPowerAdapter",
    "actionLongTermData",   "actionPreferences", "actionAbout",          "actionBluetooth",
    "actionCapacityLog",    "actionCapacityLogGraph",
};
// Those the sample's battery does not offer: it is not failing, and no adapter is connected.
const char *const kDisabledOnSample[] = {"actionFailureDetails", "actionPowerAdapter"};
// The windows, besides the overview and the history windows, that come back at the next start when
// they were open at quit.
const char *const kRestoredCommands[] = {"actionPreferences", "actionBluetooth", "actionCapacityLog"};
// The starts of the program with one profile: the first and the restarts.
constexpr int kStarts = 4;

// Where a window whose frame the last run left at was comes back: there; one the user left partly
// outside the work area, which it fits, whole, moved the least into it.
QRect frameBack(const QRect &was, const QRect &work)
{
    if (was.width() > work.width() || was.height() > work.height())
        return was;
    QRect back = was;
    back.moveLeft(std::clamp(was.left(), work.left(), work.right() + 1 - was.width()));
    back.moveTop(std::clamp(was.top(), work.top(), work.bottom() + 1 - was.height()));
    return back;
}

// The frames on the screen by the windows' titles.
QMap<QString, QRect> framesByTitle(const QList<std::pair<QJsonObject, XSession::Frame>> &windows)
{
    QMap<QString, QRect> frames;
    for (const auto &[window, frame] : windows)
        frames.insert(window.value(QStringLiteral("title")).toString(), frame.frame());
    return frames;
}

TEST_P(DesktopWindows, EveryWindowOpensWholeOnTheScreenAndStackedHistoryWindowsShowEveryTitleBar)
{
    // The overview, as the program starts.
    const auto first = settledWindows(1);
    ASSERT_FALSE(first.isEmpty()) << "no window came up: the program shows "
                                  << programWindows().value_or(QJsonArray()).size()
                                  << " window(s), none framed by the window manager and settled";
    QSet<quint64> shown;
    for (const auto &[window, frame] : first) {
        expectWhole(window, frame, QStringLiteral("start"));
        shown.insert(windowId(window));
    }
    grab(QStringLiteral("overview"));

    for (const char *name : kWindowCommands) {
        const QString command = QString::fromLatin1(name);
        const QString reply = probe(QStringLiteral("trigger ") + command);
        if (std::find_if(std::begin(kDisabledOnSample), std::end(kDisabledOnSample),
                         [&](const char *disabled) { return command == QLatin1String(disabled); })
            != std::end(kDisabledOnSample)) {
            EXPECT_EQ(reply, QStringLiteral("error disabled ") + command);
            continue;
        }
        ASSERT_EQ(reply, QStringLiteral("triggered ") + command);
        const auto windows = settledWindows(qsizetype(shown.size()) + 1);
        bool opened = false;
        for (const auto &[window, frame] : windows) {
            if (shown.contains(windowId(window)))
                continue;
            opened = true;
            expectWhole(window, frame, command);
            grab(command.mid(6));
            // Each further page of a window with tabs.
            for (int tab = 1; probe(QStringLiteral("tab %1").arg(tab)).startsWith(QStringLiteral("tab ")); ++tab) {
                const QString step = command + QStringLiteral(" tab %1").arg(tab);
                for (const auto &[again, againFrame] : settledWindows(qsizetype(shown.size()) + 1)) {
                    if (windowId(again) == windowId(window))
                        expectWhole(again, againFrame, step);
                }
                grab(command.mid(6) + QStringLiteral("-tab%1").arg(tab));
            }
            EXPECT_TRUE(probe(QStringLiteral("close")).startsWith(QStringLiteral("closed")));
        }
        EXPECT_TRUE(opened) << command.toStdString() << " opened no window";
        waitUntil([&] { return programWindows().value_or(QJsonArray()).size() <= shown.size(); }, kLongWaitMs);
    }

    // The report's save panel: one, application-modal, however often the command is chosen.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(probe(QStringLiteral("trigger actionDiagnosticReport")),
                  QStringLiteral("triggered actionDiagnosticReport"));
    const auto withPanel = settledWindows(qsizetype(shown.size()) + 1);
    QList<QJsonObject> panels;
    for (const auto &[window, frame] : withPanel) {
        if (shown.contains(windowId(window)))
            continue;
        panels.append(window);
        expectWhole(window, frame, QStringLiteral("report"));
        EXPECT_EQ(window.value(QStringLiteral("modality")).toString().toStdString(), "application")
            << "the report's panel";
    }
    EXPECT_EQ(panels.size(), 1) << "the report's panels";
    grab(QStringLiteral("report"));
    for (qsizetype i = 0; i < panels.size(); ++i) {
        EXPECT_TRUE(probe(QStringLiteral("close")).startsWith(QStringLiteral("closed")));
        waitUntil(
            [&] { return programWindows().value_or(QJsonArray()).size() <= shown.size() + panels.size() - i - 1; },
            kLongWaitMs);
    }

    // The user moves the overview, as with its title bar.
    if (const std::optional<QPoint> at = GetParam().overviewAt) {
        const auto before = settledWindows(qsizetype(shown.size()));
        ASSERT_EQ(before.size(), 1);
        const quint64 overview = windowId(before.first().first);
        ASSERT_TRUE(m_x->run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QString::number(overview),
                                                        QString::number(at->x()), QString::number(at->y())}));
        waitUntil(
            [&] {
                const std::optional<XSession::Frame> frame = m_x->frameOf(overview);
                return frame && frame->client.topLeft() == *at;
            },
            kLongWaitMs);
        const auto moved = settledWindows(qsizetype(shown.size()));
        ASSERT_EQ(moved.size(), 1);
        ASSERT_EQ(moved.first().second.client.topLeft(), *at) << "the window manager did not move the overview";
    }

    // The history windows of a fresh profile: each where its title bar shows.
    ASSERT_EQ(probe(QStringLiteral("trigger actionOpenAllHistory")),
              QStringLiteral("triggered actionOpenAllHistory"));
    const qsizetype historyCount = 5;
    auto windows = settledWindows(qsizetype(shown.size()) + historyCount);
    QList<quint64> history;
    for (const auto &[window, frame] : windows) {
        if (shown.contains(windowId(window)))
            continue;
        history.append(windowId(window));
        expectWhole(window, frame, QStringLiteral("open history"));
    }
    ASSERT_EQ(history.size(), historyCount);
    // Cascaded: every title bar in sight, and the overview's menu bar (the application's menu) in
    // reach under the heads-up windows that stay on top.
    QList<quint64> all;
    for (const auto &[window, frame] : windows)
        all.append(windowId(window));
    expectInSight(windows, all, QStringLiteral("open history"));
    grab(QStringLiteral("history-opened"));

    // Stacked: all on the screen, no title bar under another window.
    ASSERT_EQ(probe(QStringLiteral("trigger actionStackHistory")),
              QStringLiteral("triggered actionStackHistory"));
    // Until the window manager has moved them where the program asked.
    QList<QRect> before;
    for (const auto &[window, frame] : windows)
        before.append(frame.frame());
    waitUntil(
        [&] {
            windows = settledWindows(qsizetype(shown.size()) + historyCount);
            QList<QRect> now;
            for (const auto &[window, frame] : windows)
                now.append(frame.frame());
            return now != before || windows.isEmpty();
        },
        kLongWaitMs);
    QList<std::pair<QJsonObject, XSession::Frame>> stacked;
    for (const auto &entry : windows) {
        if (history.contains(windowId(entry.first)))
            stacked.append(entry);
    }
    ASSERT_EQ(stacked.size(), historyCount);
    for (const auto &[window, frame] : stacked)
        expectWhole(window, frame, QStringLiteral("stacked"));
    // Every title bar in sight, and the overview's menu bar in reach (the commands that arrange
    // and close the history windows are in it), as after opening them.
    expectInSight(windows, all, QStringLiteral("stacked"));
    // Where the screen has room beside the overview's bars, no history window lies over another.
    if (GetParam().overviewAt) {
        for (qsizetype i = 0; i < stacked.size(); ++i) {
            for (qsizetype j = i + 1; j < stacked.size(); ++j) {
                const QRect overlap = stacked.at(i).second.frame().intersected(stacked.at(j).second.frame());
                EXPECT_TRUE(overlap.isEmpty())
                    << "stacked: " << describe(stacked.at(i).first).toStdString() << " and "
                    << describe(stacked.at(j).first).toStdString() << " overlap by " << text(overlap);
            }
        }
    }
    grab(QStringLiteral("history-stacked"));

    // Quit and start again, several times: every window comes back where it was left, from outside
    // to the pixel (a window moved at each start creeps down the screen, start after start). The
    // windows the program restores by itself join the overview and the stacked history windows.
    for (const char *name : kRestoredCommands)
        ASSERT_EQ(probe(QStringLiteral("trigger ") + QLatin1String(name)),
                  QStringLiteral("triggered ") + QLatin1String(name));
    const qsizetype restoredCount = qsizetype(shown.size()) + historyCount + qsizetype(std::size(kRestoredCommands));
    const QMap<QString, QRect> left = framesByTitle(settledWindows(restoredCount));
    ASSERT_EQ(left.size(), restoredCount) << "windows of the same title";
    for (int start = 2; start <= kStarts; ++start) {
        ASSERT_EQ(quit(), 0) << "the program did not end cleanly before start " << start;
        startProgram();
        ASSERT_EQ(nextReply(), QStringLiteral("ready")) << "start " << start;
        const QMap<QString, QRect> back = framesByTitle(settledWindows(restoredCount));
        for (auto it = left.cbegin(); it != left.cend(); ++it) {
            EXPECT_TRUE(back.contains(it.key())) << "start " << start << ": \"" << it.key().toStdString() << "\" is not back";
            // (Above 1x a window's place is kept in the program's pixels, more than one of the
            // screen's: an edge rounds once, never further.)
            const QRect was = frameBack(it.value(), m_x->workArea()), is = back.value(it.key());
            const auto near = [&](int a, int b) { return std::abs(a - b) < slack(GetParam().scale); };
            if (back.contains(it.key())) {
                EXPECT_TRUE(near(is.left(), was.left()) && near(is.top(), was.top()) && near(is.right(), was.right())
                            && near(is.bottom(), was.bottom()))
                    << "start " << start << ": the frame of \"" << it.key().toStdString() << "\" is at " << text(is)
                    << ", the first run left it at " << text(it.value());
            }
        }
    }
    grab(QStringLiteral("restarted"));
}

// Windows larger than their screen: at 2x on 1280 x 800 under icewm (640 x 387 of the program's
// pixels for windows, without the task bar) the overview's least size is larger than the work area
// both ways, and other windows fill it. Each window that comes back at the next start (the overview,
// the history windows, Preferences, Bluetooth, the capacity log) has its title bar in the work area,
// at the first start and every start after it, and one that fits the work area lies whole in it,
// where it was left.
class DesktopWindowsLargerThanTheScreen : public DesktopWindows
{
protected:
    // The title bar lies in the work area: its whole height, its start (where the window's title is)
    // and, unless the window is wider than the work area, its end. A window whose frame fits the
    // work area lies whole in it.
    void expectTitleBarInside(const QJsonObject &window, const XSession::Frame &frame, const QString &step)
    {
        const QRect work = m_x->workArea();
        const QRect titleBar = frame.titleBar();
        const bool inside = titleBar.top() >= work.top() && titleBar.bottom() <= work.bottom()
                            && titleBar.left() >= work.left() && titleBar.left() <= work.right()
                            && (titleBar.right() <= work.right() || titleBar.width() > work.width());
        EXPECT_TRUE(inside)
            << step.toStdString() << ": the title bar of " << describe(window).toStdString() << " at " << text(titleBar)
            << " leaves the work area " << text(work);
        if (fits(frame)) {
            EXPECT_TRUE(work.contains(frame.frame()))
                << step.toStdString() << ": " << describe(window).toStdString() << " fits the work area " << text(work)
                << ", but its frame is at " << text(frame.frame());
        }
    }

    bool fits(const XSession::Frame &frame) const
    {
        const QRect work = m_x->workArea();
        return frame.frame().width() <= work.width() && frame.frame().height() <= work.height();
    }
};

TEST_P(DesktopWindowsLargerThanTheScreen, TitleBarsStayInTheWorkAreaAndWindowsThatFitComeBackWhole)
{
    const auto first = settledWindows(1);
    ASSERT_EQ(first.size(), 1) << "the overview did not come up";
    const QSize least = first.first().second.frame().size();
    ASSERT_FALSE(fits(first.first().second)) << "the overview (" << least.width() << "x" << least.height()
                                             << ") fits the work area " << text(m_x->workArea())
                                             << ": the screen does not show what is meant";
    expectTitleBarInside(first.first().first, first.first().second, QStringLiteral("start"));

    ASSERT_EQ(probe(QStringLiteral("trigger actionOpenAllHistory")),
              QStringLiteral("triggered actionOpenAllHistory"));
    for (const char *name : kRestoredCommands)
        ASSERT_EQ(probe(QStringLiteral("trigger ") + QLatin1String(name)),
                  QStringLiteral("triggered ") + QLatin1String(name));
    const qsizetype restoredCount = 1 + 5 + qsizetype(std::size(kRestoredCommands));
    const auto opened = settledWindows(restoredCount);
    ASSERT_EQ(opened.size(), restoredCount);
    for (const auto &[window, frame] : opened)
        expectTitleBarInside(window, frame, QStringLiteral("opened"));
    grab(QStringLiteral("opened"));
    const QMap<QString, QRect> left = framesByTitle(opened);
    ASSERT_EQ(left.size(), restoredCount) << "windows of the same title";

    for (int start = 2; start <= kStarts; ++start) {
        ASSERT_EQ(quit(), 0) << "the program did not end cleanly before start " << start;
        startProgram();
        ASSERT_EQ(nextReply(), QStringLiteral("ready")) << "start " << start;
        const auto back = settledWindows(restoredCount);
        EXPECT_EQ(back.size(), restoredCount) << "start " << start;
        for (const auto &[window, frame] : back) {
            const QString title = window.value(QStringLiteral("title")).toString();
            const QString step = QStringLiteral("start %1").arg(start);
            expectTitleBarInside(window, frame, step);
            // One that fits where it was left, from outside to the pixel (above 1x, one of the
            // program's pixels).
            const QRect was = frameBack(left.value(title), m_x->workArea()), is = frame.frame();
            const auto near = [&](int a, int b) { return std::abs(a - b) < slack(GetParam().scale); };
            if (fits(frame) && left.contains(title)) {
                EXPECT_TRUE(near(is.left(), was.left()) && near(is.top(), was.top()) && near(is.right(), was.right())
                            && near(is.bottom(), was.bottom()))
                    << step.toStdString() << ": the frame of \"" << title.toStdString() << "\" is at " << text(is)
                    << ", the first run left it at " << text(left.value(title));
            }
        }
        grab(QStringLiteral("start%1").arg(start));
    }
}

// The first start (no settings) on a screen smaller than the windows: the overview's least size,
// and Preferences' height, exceed the work area. Each window larger than the work area opens with its
// frame at the work area's edge in each direction in which it is too large (its title bar inside),
// one that fits lies whole in it; and the next two starts bring each back with the same frame, not
// shrunk by its frame's width nor moved by it.
// Before any window is framed, the program places the overview with the frame the window manager
// tells it will give (openbox answers _NET_REQUEST_FRAME_EXTENTS), and windows restored from a frame
// saved without their frame come back with that frame.
class DesktopWindowsFirstStartLargerThanTheScreen : public DesktopWindowsLargerThanTheScreen
{
protected:
    void expectWindowsAtTheWorkAreasEdgeOverStarts()
    {
        const auto first = settledWindows(1);
        ASSERT_EQ(first.size(), 1) << "the overview did not come up";
        ASSERT_FALSE(fits(first.first().second)) << "the overview (" << text(first.first().second.frame())
                                                 << ") fits the work area " << text(m_x->workArea())
                                                 << ": the screen does not show what is meant";
        QSet<quint64> shown = {windowId(first.first().first)};
        const auto expectAtTheEdge = [&](const QJsonObject &window, const XSession::Frame &frame, const QString &step) {
            expectTitleBarInside(window, frame, step);
            const QRect work = m_x->workArea(), is = frame.frame();
            const auto near = [&](int a, int b) { return std::abs(a - b) < slack(scale()); };
            if (is.width() > work.width()) {
                EXPECT_TRUE(near(is.left(), work.left()))
                    << step.toStdString() << ": " << describe(window).toStdString() << ", wider than the work area "
                    << text(work) << ", has its frame at " << text(is) << ", not at the area's left edge";
            }
            if (is.height() > work.height()) {
                EXPECT_TRUE(near(is.top(), work.top()))
                    << step.toStdString() << ": " << describe(window).toStdString() << ", taller than the work area "
                    << text(work) << ", has its frame at " << text(is) << ", not at the area's top edge";
            }
        };
        expectAtTheEdge(first.first().first, first.first().second, QStringLiteral("first start"));
        // The windows that come back at the next start, each opened the first time.
        for (const char *name : kRestoredCommands) {
            const QString command = QString::fromLatin1(name);
            ASSERT_EQ(probe(QStringLiteral("trigger ") + command), QStringLiteral("triggered ") + command);
            for (const auto &[window, frame] : settledWindows(qsizetype(shown.size()) + 1)) {
                if (!shown.contains(windowId(window)))
                    expectAtTheEdge(window, frame, command);
                shown.insert(windowId(window));
            }
        }
        const auto opened = settledWindows(qsizetype(shown.size()));
        grab(QStringLiteral("first-start"));
        const QMap<QString, QRect> left = framesByTitle(opened);
        ASSERT_EQ(left.size(), shown.size()) << "windows of the same title";
        for (int start = 2; start <= 3; ++start) {
            ASSERT_EQ(quit(), 0) << "the program did not end cleanly before start " << start;
            startProgram();
            ASSERT_EQ(nextReply(), QStringLiteral("ready")) << "start " << start;
            const QString step = QStringLiteral("start %1").arg(start);
            const auto back = settledWindows(qsizetype(shown.size()));
            EXPECT_EQ(back.size(), shown.size()) << step.toStdString();
            for (const auto &[window, frame] : back) {
                const QString title = window.value(QStringLiteral("title")).toString();
                expectAtTheEdge(window, frame, step);
                // The same frame, from outside to the pixel (above 1x, one of the program's pixels).
                const QRect was = left.value(title), is = frame.frame();
                const auto near = [&](int a, int b) { return std::abs(a - b) < slack(scale()); };
                EXPECT_TRUE(left.contains(title) && near(is.left(), was.left()) && near(is.top(), was.top())
                            && near(is.right(), was.right()) && near(is.bottom(), was.bottom()))
                    << step.toStdString() << ": the frame of \"" << title.toStdString() << "\" is at " << text(is)
                    << ", the first start left it at " << text(was);
            }
            grab(QStringLiteral("start%1").arg(start));
        }
    }
};

TEST_P(DesktopWindowsFirstStartLargerThanTheScreen, WindowsOpenAtTheWorkAreasEdgeAndKeepTheirFrameOverStarts)
{
    expectWindowsAtTheWorkAreasEdgeOverStarts();
}

// The same under a window manager that does not tell the frame before it frames a window (fluxbox
// answers no _NET_REQUEST_FRAME_EXTENTS): the first window is placed with the frame expected before
// any is known (10,40,10,10 of the program's pixels), larger than fluxbox's, so that its frame opened
// at 19,60 of the screen's pixels, and a window restored before any was framed came back there too.
// fluxbox sets _NET_FRAME_EXTENTS once it has mapped a window, while the window's frame geometry, as
// the program sees it, stays its own area (also when it is saved at quit), except where the window
// is exposed after fluxbox framed it (seen on a loaded machine).
class DesktopWindowsFirstStartUntoldFrame : public DesktopWindowsFirstStartLargerThanTheScreen
{
};

TEST_P(DesktopWindowsFirstStartUntoldFrame, WindowsOpenAtTheWorkAreasEdgeAndKeepTheirFrameOverStarts)
{
    expectWindowsAtTheWorkAreasEdgeOverStarts();
}

// Windows left at the right and bottom of a larger screen, the program then started on smaller ones
// (the X server started again with the same profile): 1280x720, and 1024x600 at 2x. Every kind of
// window that takes part in restoration (as the program lists them: a kind this test does not know
// how to open fails) comes back whole in the work area, moved the least from where it was left (a
// window larger than the work area at its edge, title bar inside), the same at the next start; and
// no window kept on top (the history windows) covers the title bar of another window or the
// overview's menu bar.
class DesktopWindowsOnASmallerScreen : public DesktopWindows
{
protected:
    using Windows = QList<std::pair<QJsonObject, XSession::Frame>>;

    // Starts the X server again on another screen (split into monitors, when given), the program on
    // it with the settings a run left.
    void startOn(const QSize &screen, double scale, const QByteArray &settings, const QList<QRect> &monitors = {})
    {
        m_program.stop();
        m_x.reset();
        m_scale = scale;
        m_x = std::make_unique<XSession>(screen, m_home.path() + QStringLiteral("/wm"), QStringLiteral("openbox"),
                                         monitors);
        ASSERT_TRUE(m_x->isRunning()) << m_x->error().toStdString();
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(settings);
        file.close();
        startProgram();
        ASSERT_EQ(nextReply(), QStringLiteral("ready"));
    }

    QString settingsPath() const
    {
        return ApplicationFolders::below(m_home.path() + QStringLiteral("/home")).config
               + QStringLiteral("/Ampervale/Ampervale.conf");
    }

    // Quits the program; the settings it left.
    QByteArray quitForSettings()
    {
        EXPECT_EQ(quit(), 0);
        QFile file(settingsPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Opens every kind of window that takes part in restoration (as the program lists them: a kind
    // this test does not know how to open fails); the windows once settled, with each kind's class
    // by its identifier.
    Windows openEveryKind(QMap<QString, QString> &classOf);

    // Moves each window as the user does, its frame's corner to where leftAt() says, offset, kept
    // inside area; the windows once settled there.
    Windows leaveAt(const Windows &opened, const QMap<QString, QString> &classOf, const QPoint &offset, const QRect &area);

    // The windows brought back (each kind left with the frame left and the window manager's frame
    // leftExtents) lie whole in the work area where they fit, else at its edge, each moved the least
    // (one kept on top may have moved further, off the others' bars); where the screen has room,
    // no title bar or the overview's menu bar lies under a window kept on top.
    void expectBackMovedTheLeast(const Windows &back, const QMap<QString, QRect> &left,
                                 const QMap<QString, QMargins> &leftExtents, bool room, const QString &step);
};

// How each kind of window that takes part in restoration is opened, by its identifier, or by its
// class where each window of the class has an identifier of its own (one per history target).
const std::pair<const char *, const char *> kOpenedBy[] = {
    {"OverviewWindow", nullptr},   // open from the start
    {"PreferencesWindow", "actionPreferences"},
    {"BluetoothWindow", "actionBluetooth"},
    {"LogWindow", "actionCapacityLog"},
    {"AboutPanel", "actionAbout"},
    {"HistoryWindowController", "actionOpenAllHistory"},
};

// Where the user leaves each kind on 1920x1080 (the corner of its frame; kept inside the work area).
QPoint leftAt(const QString &identifier, int historyIndex)
{
    static const QMap<QString, QPoint> places = {{"OverviewWindow", {1261, 455}},  {"PreferencesWindow", {900, 595}},
                                                 {"BluetoothWindow", {1478, 300}}, {"LogWindow", {1078, 575}},
                                                 {"AboutPanel", {1500, 620}}};
    return places.value(identifier, QPoint(1278 + 24 * historyIndex, 635 + 24 * historyIndex));
}

DesktopWindowsOnASmallerScreen::Windows DesktopWindowsOnASmallerScreen::openEveryKind(QMap<QString, QString> &classOf)
{
    if (settledWindows(1).size() != 1) {
        ADD_FAILURE() << "the overview did not come up";
        return {};
    }
    for (const auto &[kind, command] : kOpenedBy) {
        if (!command)
            continue;
        EXPECT_EQ(probe(QStringLiteral("trigger ") + QLatin1String(command)),
                  QStringLiteral("triggered ") + QLatin1String(command));
    }
    // Every kind the program lists is one this test opens, and is open.
    const QJsonArray kinds = QJsonDocument::fromJson(probe(QStringLiteral("kinds")).mid(6).toUtf8()).array();
    EXPECT_FALSE(kinds.isEmpty()) << "the program lists no window kinds";
    for (const QJsonValue &value : kinds) {
        const QString identifier = value.toObject().value(QStringLiteral("identifier")).toString();
        const QString className = value.toObject().value(QStringLiteral("class")).toString();
        const bool listed = std::any_of(std::begin(kOpenedBy), std::end(kOpenedBy), [&](const auto &entry) {
            return identifier == QLatin1String(entry.first) || className == QLatin1String(entry.first);
        });
        EXPECT_TRUE(listed) << "the window kind \"" << identifier.toStdString() << "\" (" << className.toStdString()
                            << ") is not known to this test: say how it is opened";
        classOf.insert(identifier, className);
    }
    const Windows opened = settledWindows(classOf.size());
    QSet<QString> open;
    for (const auto &[window, frame] : opened)
        open.insert(kindOf(window));
    for (auto it = classOf.cbegin(); it != classOf.cend(); ++it)
        EXPECT_TRUE(open.contains(it.key())) << "\"" << it.key().toStdString() << "\" did not open";
    return open.size() >= classOf.size() ? opened : Windows();
}

DesktopWindowsOnASmallerScreen::Windows DesktopWindowsOnASmallerScreen::leaveAt(const Windows &opened,
                                                                                const QMap<QString, QString> &classOf,
                                                                                const QPoint &offset, const QRect &area)
{
    int historyIndex = 0;
    for (const auto &[window, frame] : opened) {
        const QString identifier = kindOf(window);
        if (identifier.isEmpty())
            continue;
        QPoint corner = offset
                        + leftAt(identifier, classOf.value(identifier) == QLatin1String("HistoryWindowController")
                                                 ? historyIndex++
                                                 : 0);
        const QSize size = frame.frame().size();
        corner.setX(std::clamp(corner.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        corner.setY(std::clamp(corner.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
        const QPoint client = corner + QPoint(frame.extents.left(), frame.extents.top());
        EXPECT_TRUE(m_x->run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QString::number(windowId(window)),
                                                        QString::number(client.x()), QString::number(client.y())}));
        waitUntil(
            [&] {
                const std::optional<XSession::Frame> now = m_x->frameOf(windowId(window));
                return now && now->client.topLeft() == client;
            },
            kLongWaitMs);
    }
    return settledWindows(opened.size());
}

void DesktopWindowsOnASmallerScreen::expectBackMovedTheLeast(const Windows &back, const QMap<QString, QRect> &left,
                                                             const QMap<QString, QMargins> &leftExtents, bool room,
                                                             const QString &step)
{
    const QRect area = m_x->workArea();
    Windows onTop;
    for (const auto &entry : back) {
        if (isOnTop(entry.first))
            onTop.append(entry);
    }
    for (const auto &[window, frame] : back) {
        const QString identifier = kindOf(window);
        ASSERT_TRUE(left.contains(identifier)) << step.toStdString() << ": " << describe(window).toStdString();
        const QRect is = frame.frame(), was = left.value(identifier);
        // Whole where it fits; else at the work area's edge, its title bar inside.
        const bool fitsWide = is.width() <= area.width(), fitsHigh = is.height() <= area.height();
        if (fitsWide && fitsHigh) {
            EXPECT_TRUE(area.contains(is)) << step.toStdString() << ": " << describe(window).toStdString() << " at "
                                           << text(is) << " is not whole in " << text(area);
        }
        // Moved the least, in the program's pixels (those it saved the frame in; one of them is
        // several of the screen's above 1x).
        const double k = scale();
        const double leastX = fitsWide ? std::clamp(double(was.left()), area.left() / k, (area.right() + 1 - is.width()) / k)
                                       : area.left() / k;
        const double leastY = fitsHigh ? std::clamp(double(was.top()), area.top() / k, (area.bottom() + 1 - is.height()) / k)
                                       : area.top() / k;
        // At another scale the window manager's frame is another number of the program's pixels:
        // the frame's edges may differ by that much.
        const QMargins extentsLeft = leftExtents.value(identifier), now = frame.extents;
        const double slackX = std::abs(now.left() / k - extentsLeft.left()) + std::abs(now.right() / k - extentsLeft.right()) + 1;
        const double slackY = std::abs(now.top() / k - extentsLeft.top()) + std::abs(now.bottom() / k - extentsLeft.bottom()) + 1;
        const bool movedTheLeast = std::abs(is.left() / k - leastX) <= slackX && std::abs(is.top() / k - leastY) <= slackY;
        // (One kept on top may have moved further, off the others' bars: checked below.)
        if (!isOnTop(window)) {
            EXPECT_TRUE(movedTheLeast) << step.toStdString() << ": " << describe(window).toStdString() << " left at "
                                       << text(was) << " is at " << text(is) << ", not moved the least (to "
                                       << leastX * k << "," << leastY * k << ")";
        }
    }
    // No title bar or menu bar under a window kept on top, where the screen has room for them.
    if (!room)
        return;
    const QList<quint64> order = m_x->stackingOrder();
    for (const auto &[window, frame] : back) {
        const QRect bars = barsOf(window, frame);
        for (const auto &[cover, coverFrame] : onTop) {
            if (windowId(cover) == windowId(window)
                || (isOnTop(window) && order.indexOf(windowId(cover)) < order.indexOf(windowId(window))))
                continue;
            EXPECT_FALSE(bars.intersects(coverFrame.frame()))
                << step.toStdString() << ": the bars of " << describe(window).toStdString() << " at " << text(bars)
                << " lie under " << describe(cover).toStdString() << " at " << text(coverFrame.frame());
        }
    }
}

// The frames (and the window manager's frames around them) by the kinds of the windows.
std::pair<QMap<QString, QRect>, QMap<QString, QMargins>> framesByKind(const QList<std::pair<QJsonObject, XSession::Frame>> &windows)
{
    QMap<QString, QRect> frames;
    QMap<QString, QMargins> extents;
    for (const auto &[window, frame] : windows) {
        const QString kind = window.value(QStringLiteral("restoration")).toString();
        frames.insert(kind, frame.frame());
        extents.insert(kind, frame.extents);
    }
    return {frames, extents};
}

TEST_P(DesktopWindowsOnASmallerScreen, WindowsComeBackWholeMovedTheLeastWithTheirBarsInReach)
{
    if (!XSession::missingProgram({QStringLiteral("xdotool")}).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    QMap<QString, QString> classOf;
    const Windows opened = openEveryKind(classOf);
    ASSERT_FALSE(opened.isEmpty());
    // Left at the right and bottom of the screen, as the user moves them.
    const auto [left, leftExtents] = framesByKind(leaveAt(opened, classOf, QPoint(0, 0), m_x->workArea()));
    grab(QStringLiteral("left"));
    const QByteArray settings = quitForSettings();

    const struct
    {
        const char *name;
        QSize screen;
        double scale;
        bool room;
    } smaller[] = {{"1280x720", QSize(1280, 720), 1, true}, {"1024x600@2x", QSize(2048, 1200), 2, false}};
    for (const auto &screen : smaller) {
        SCOPED_TRACE(screen.name);
        startOn(screen.screen, screen.scale, settings);
        QMap<QString, QRect> first;
        for (int start = 1; start <= 2; ++start) {
            if (start > 1) {
                ASSERT_EQ(quit(), 0);
                startProgram();
                ASSERT_EQ(nextReply(), QStringLiteral("ready"));
            }
            const QString step = QStringLiteral("%1, start %2").arg(QLatin1String(screen.name)).arg(start);
            const auto back = settledWindows(classOf.size());
            if (start == 1)
                expectBackMovedTheLeast(back, left, leftExtents, screen.room, step);
            for (const auto &[window, frame] : back) {
                const QString identifier = kindOf(window);
                const QRect is = frame.frame();
                const auto near = [&](int a, int b) { return std::abs(a - b) < slack(screen.scale); };
                if (start == 1) {
                    first.insert(identifier, is);
                } else {
                    const QRect before = first.value(identifier);
                    EXPECT_TRUE(near(is.left(), before.left()) && near(is.top(), before.top())
                                && near(is.right(), before.right()) && near(is.bottom(), before.bottom()))
                        << step.toStdString() << ": " << describe(window).toStdString() << " is at " << text(is)
                        << ", the start before left it at " << text(before);
                }
            }
            grab(QStringLiteral("%1-start%2")
                     .arg(QString::fromLatin1(screen.name).replace(QLatin1Char('@'), QLatin1Char('_')))
                     .arg(start));
        }
    }
}

// A laptop's screen (1280x1024) and a monitor right of it (1920x1080), as two RandR monitors of one X
// screen: the program sees two screens. The history windows open (Open All) and stack (Stack) on the
// overview's monitor. Every kind of window left on the second monitor comes back, with only the
// laptop's screen, whole on it, moved the least, no title bar or the overview's menu bar under a
// window kept on top; with both monitors again, back on the second monitor where it was left.
class DesktopWindowsOnTwoMonitors : public DesktopWindowsOnASmallerScreen
{
};

TEST_P(DesktopWindowsOnTwoMonitors, WindowsLeftOnTheSecondMonitorComeBackThereAndWholeWithoutIt)
{
    if (!XSession::missingProgram({QStringLiteral("xdotool")}).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    const QRect laptop = GetParam().monitors.value(0), monitor = GetParam().monitors.value(1);
    // The history windows, opened and stacked with the overview on the second monitor.
    const auto overview = settledWindows(1);
    ASSERT_EQ(overview.size(), 1) << "the overview did not come up";
    const XSession::Frame overviewFrame = overview.first().second;
    const QPoint overviewAt = monitor.topLeft() + QPoint(600, 200);
    ASSERT_TRUE(m_x->run(QStringLiteral("xdotool"),
                         {QStringLiteral("windowmove"), QString::number(windowId(overview.first().first)),
                          QString::number(overviewAt.x() + overviewFrame.extents.left()),
                          QString::number(overviewAt.y() + overviewFrame.extents.top())}));
    waitUntil(
        [&] {
            const std::optional<XSession::Frame> now = m_x->frameOf(windowId(overview.first().first));
            return now && now->frame().topLeft() == overviewAt;
        },
        kLongWaitMs);
    ASSERT_EQ(settledWindows(1).size(), 1);
    for (const char *command : {"actionOpenAllHistory", "actionStackHistory"}) {
        ASSERT_EQ(probe(QStringLiteral("trigger ") + QLatin1String(command)),
                  QStringLiteral("triggered ") + QLatin1String(command));
        // (Settled: where the program asked, which it has done before it answered.)
        for (const auto &[window, frame] : settledWindows(6)) {
            EXPECT_TRUE(monitor.contains(frame.frame()))
                << command << ": " << describe(window).toStdString() << " at " << text(frame.frame())
                << " is not on the overview's monitor " << text(monitor);
        }
    }
    ASSERT_EQ(probe(QStringLiteral("trigger actionCloseAllHistory")), QStringLiteral("triggered actionCloseAllHistory"));
    waitUntil([&] { return programWindows().value_or(QJsonArray()).size() <= 1; }, kLongWaitMs);

    QMap<QString, QString> classOf;
    const Windows opened = openEveryKind(classOf);
    ASSERT_FALSE(opened.isEmpty());
    const auto [left, leftExtents] = framesByKind(leaveAt(opened, classOf, monitor.topLeft(), monitor));
    for (auto it = left.cbegin(); it != left.cend(); ++it)
        ASSERT_TRUE(monitor.contains(*it)) << "\"" << it.key().toStdString() << "\" was not left on the second monitor";
    grab(QStringLiteral("left"));

    // With the laptop's screen alone.
    startOn(laptop.size(), 1, quitForSettings());
    const auto back = settledWindows(classOf.size());
    expectBackMovedTheLeast(back, left, leftExtents, true, QStringLiteral("one monitor"));
    grab(QStringLiteral("one-monitor"));

    // With both monitors again: where they were left.
    startOn(GetParam().screen, 1, quitForSettings(), GetParam().monitors);
    const auto again = settledWindows(classOf.size());
    EXPECT_EQ(again.size(), left.size());
    for (const auto &[window, frame] : again) {
        const QRect was = left.value(kindOf(window)), is = frame.frame();
        EXPECT_EQ(is, was) << "two monitors again: " << describe(window).toStdString() << " is at " << text(is)
                           << ", it was left at " << text(was);
    }
    grab(QStringLiteral("two-monitors-again"));
}

INSTANTIATE_TEST_SUITE_P(Screens, DesktopWindowsOnASmallerScreen,
                         ::testing::Values(Setup{"from_1920x1080", QSize(1920, 1080), 1}),
                         [](const ::testing::TestParamInfo<Setup> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Screens, DesktopWindowsOnTwoMonitors,
                         ::testing::Values(Setup{"laptop_and_monitor", QSize(3200, 1080), 1, "openbox", 0, "top",
                                                 std::nullopt, {QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)}}),
                         [](const ::testing::TestParamInfo<Setup> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Screens, DesktopWindowsLargerThanTheScreen,
                         ::testing::Values(Setup{"icewm_1280x800@2x", QSize(1280, 800), 2, "icewm"}),
                         [](const ::testing::TestParamInfo<Setup> &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             return name.replace(QLatin1Char('@'), QLatin1Char('_')).toStdString();
                         });

INSTANTIATE_TEST_SUITE_P(Screens, DesktopWindowsFirstStartLargerThanTheScreen,
                         ::testing::Values(Setup{"openbox_800x600@2x", QSize(800, 600), 2}),
                         [](const ::testing::TestParamInfo<Setup> &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             return name.replace(QLatin1Char('@'), QLatin1Char('_')).toStdString();
                         });

INSTANTIATE_TEST_SUITE_P(Screens, DesktopWindowsFirstStartUntoldFrame,
                         ::testing::Values(Setup{"fluxbox_800x600@2x", QSize(800, 600), 2, "fluxbox"}),
                         [](const ::testing::TestParamInfo<Setup> &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             return name.replace(QLatin1Char('@'), QLatin1Char('_')).toStdString();
                         });

INSTANTIATE_TEST_SUITE_P(Screens, DesktopWindows,
                         ::testing::Values(// The overview moved to the right half, across the
                                           // stacked windows' usual columns.
                                           Setup{"1366x768", QSize(1366, 768), 1, "openbox", 0, "top", QPoint(700, 300)},
                                           Setup{"1920x1080", QSize(1920, 1080), 1},
                                           Setup{"1366x768@2x", QSize(2732, 1536), 2},
                                           Setup{"1920x1080@2x", QSize(3840, 2160), 2},
                                           // A small screen with a panel on top; fluxbox, which
                                           // honours the size increments, at 2x with its tool bar and
                                           // a panel at the bottom, and at 1x.
                                           Setup{"800x600_panel", QSize(800, 600), 1, "openbox", 30},
                                           Setup{"fluxbox_800x600_panel@2x", QSize(1600, 1200), 2, "fluxbox", 60,
                                                 "bottom"},
                                           Setup{"fluxbox_1280x720@2x", QSize(2560, 1440), 2, "fluxbox"},
                                           Setup{"fluxbox_1366x768", QSize(1366, 768), 1, "fluxbox"},
                                           // Scales that are not whole, where the window system
                                           // rounds: 1280x720 and 1463x823 of the program's pixels.
                                           Setup{"1920x1080@1_5x", QSize(1920, 1080), 1.5},
                                           Setup{"fluxbox_2560x1440@1_75x", QSize(2560, 1440), 1.75, "fluxbox"}),
                         [](const ::testing::TestParamInfo<Setup> &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             return name.replace(QLatin1Char('@'), QLatin1Char('_')).toStdString();
                         });

} // namespace

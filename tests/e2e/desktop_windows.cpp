// The real program in a real window system: Xvfb with openbox, at 1x and 2x, on two common screen
// sizes. The program runs on the sample registry with a fresh profile; every window and sheet is
// opened through its menu command, and what the window manager made of each (its frame, its title
// bar) is read from outside with the X tools. Inside, the program's window probe reports every label
// and button whose text does not fit. Screenshots of each step are kept under the build folder
// (screenshots/windows/).

#include "common/WaitUntil.h"
#include "common/XSession.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kLongWaitMs = 60000;   // generous: a loaded CI machine runs the sanitizer build

struct Setup
{
    const char *name;
    QSize screen;   // in pixels
    int scale;      // device pixels per pixel of the interface
};

// The program under test, driven through its window probe on standard input and output.
class Program
{
public:
    Program(const XSession &x, const QString &home, int scale)
    {
        QProcessEnvironment env =
            XSession::programEnvironment(x.environment(QProcessEnvironment::systemEnvironment()), home);
        env.insert(QStringLiteral("AMPERVALE_WINDOW_PROBE"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
        env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
        env.insert(QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"), QStringLiteral("0"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.remove(QStringLiteral("LANGUAGE"));
        env.remove(QStringLiteral("LC_ALL"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(home);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(AMPERVALE_PROGRAM), {});
    }

    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // The next reply of the probe ("" when none came).
    QString nextReply()
    {
        QString reply;
        waitUntil(
            [&] {
                m_buffer += m_process.readAllStandardOutput();
                qsizetype end;
                while ((end = m_buffer.indexOf('\n')) >= 0) {
                    const QByteArray line = m_buffer.left(end);
                    m_buffer.remove(0, end + 1);
                    if (line.startsWith("probe: ")) {
                        reply = QString::fromUtf8(line.mid(7));
                        return true;
                    }
                }
                return m_process.state() == QProcess::NotRunning;
            },
            kLongWaitMs);
        return reply;
    }

    QString command(const QString &line)
    {
        m_process.write(line.toUtf8() + '\n');
        return nextReply();
    }

    QJsonArray windows()
    {
        const QString reply = command(QStringLiteral("windows"));
        return QJsonDocument::fromJson(reply.mid(8).toUtf8()).array();
    }

    // Asks the program to quit; its exit code (-1 when it did not end).
    int quit()
    {
        command(QStringLiteral("trigger actionQuit"));
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kLongWaitMs))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
    QByteArray m_buffer;
};

quint64 windowId(const QJsonObject &window)
{
    return window.value(QStringLiteral("wid")).toString().toULongLong();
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
        if (!XSession::isAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(m_home.isValid());
        m_x = std::make_unique<XSession>(GetParam().screen, m_home.path() + QStringLiteral("/wm"));
        ASSERT_TRUE(m_x->isRunning()) << m_x->error().toStdString();
        m_shots = QStringLiteral(AMPERVALE_BINARY_DIR "/screenshots/windows");
        QDir().mkpath(m_shots);
        m_program = std::make_unique<Program>(*m_x, m_home.path() + QStringLiteral("/home"), GetParam().scale);
        ASSERT_EQ(m_program->nextReply(), QStringLiteral("ready"));
    }

    void TearDown() override
    {
        if (m_program && m_program->isRunning()) {
            EXPECT_EQ(m_program->quit(), 0) << "the program did not end cleanly";
        }
        m_program.reset();
        m_x.reset();
    }

    // The visible windows once each is framed by the window manager and none has moved since the
    // last look; with their frames.
    QList<std::pair<QJsonObject, XSession::Frame>> settledWindows(qsizetype atLeast)
    {
        QList<std::pair<QJsonObject, XSession::Frame>> last;
        QList<QRect> lastFrames;
        waitUntil(
            [&] {
                QList<std::pair<QJsonObject, XSession::Frame>> now;
                QList<QRect> frames;
                for (const QJsonValue &value : m_program->windows()) {
                    const QJsonObject window = value.toObject();
                    const std::optional<XSession::Frame> frame = m_x->frameOf(windowId(window));
                    if (!frame)
                        return false;
                    now.append({window, *frame});
                    frames.append(frame->frame());
                }
                const bool settled = now.size() >= atLeast && frames == lastFrames;
                last = now;
                lastFrames = frames;
                return settled;
            },
            kLongWaitMs);
        return last;
    }

    void grab(const QString &step)
    {
        const QString path = m_shots + QStringLiteral("/%1-%2.png").arg(QString::fromLatin1(GetParam().name), step);
        EXPECT_EQ(m_program->command(QStringLiteral("grab ") + path), QStringLiteral("grabbed ") + path);
    }

    // The window lies on the screen with its whole frame, and shows every text whole.
    void expectWhole(const QJsonObject &window, const XSession::Frame &frame, const QString &step)
    {
        const QRect screen(QPoint(0, 0), m_x->screenSize());
        EXPECT_TRUE(screen.contains(frame.frame()))
            << step.toStdString() << ": the frame of " << describe(window).toStdString() << " at ("
            << frame.frame().x() << ", " << frame.frame().y() << ") " << frame.frame().width() << "x"
            << frame.frame().height() << " leaves the screen";
        const QJsonArray cut = window.value(QStringLiteral("cut")).toArray();
        EXPECT_TRUE(cut.isEmpty()) << step.toStdString() << ": " << describe(window).toStdString()
                                   << " cuts " << QJsonDocument(cut).toJson(QJsonDocument::Compact).toStdString();
    }

    QTemporaryDir m_home;
    std::unique_ptr<XSession> m_x;
    std::unique_ptr<Program> m_program;
    QString m_shots;
};

// The menu commands that open a window or a sheet of their own.
const char *const kWindowCommands[] = {
    "actionChargeStrategy", "actionMaxCapacity", "actionFailureDetails", "actionPowerAdapter",
    "actionLongTermData",   "actionPreferences", "actionAbout",          "actionBluetooth",
    "actionCapacityLog",    "actionCapacityLogGraph",
};

TEST_P(DesktopWindows, EveryWindowOpensWholeOnTheScreenAndStackedHistoryWindowsShowEveryTitleBar)
{
    // The overview, as the program starts.
    const auto first = settledWindows(1);
    ASSERT_FALSE(first.isEmpty()) << "no window came up";
    QSet<quint64> shown;
    for (const auto &[window, frame] : first) {
        expectWhole(window, frame, QStringLiteral("start"));
        shown.insert(windowId(window));
    }
    grab(QStringLiteral("overview"));

    for (const char *name : kWindowCommands) {
        const QString command = QString::fromLatin1(name);
        const QString reply = m_program->command(QStringLiteral("trigger ") + command);
        if (reply.startsWith(QStringLiteral("error disabled")))
            continue;   // not offered for the sample's battery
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
            for (int tab = 1; m_program->command(QStringLiteral("tab %1").arg(tab)).startsWith(QStringLiteral("tab ")); ++tab) {
                const QString step = command + QStringLiteral(" tab %1").arg(tab);
                for (const auto &[again, againFrame] : settledWindows(qsizetype(shown.size()) + 1)) {
                    if (windowId(again) == windowId(window))
                        expectWhole(again, againFrame, step);
                }
                grab(command.mid(6) + QStringLiteral("-tab%1").arg(tab));
            }
            EXPECT_TRUE(m_program->command(QStringLiteral("close")).startsWith(QStringLiteral("closed")));
        }
        EXPECT_TRUE(opened) << command.toStdString() << " opened no window";
        waitUntil([&] { return m_program->windows().size() <= shown.size(); }, kLongWaitMs);
    }

    // The report's save panel: one, application-modal, however often the command is chosen.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(m_program->command(QStringLiteral("trigger actionDiagnosticReport")),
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
        EXPECT_TRUE(m_program->command(QStringLiteral("close")).startsWith(QStringLiteral("closed")));
        waitUntil([&] { return m_program->windows().size() <= shown.size() + panels.size() - i - 1; }, kLongWaitMs);
    }

    // The history windows of a fresh profile: each where its title bar shows.
    ASSERT_EQ(m_program->command(QStringLiteral("trigger actionOpenAllHistory")),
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
    grab(QStringLiteral("history-opened"));

    // Stacked: all on the screen, no title bar under another window.
    ASSERT_EQ(m_program->command(QStringLiteral("trigger actionStackHistory")),
              QStringLiteral("triggered actionStackHistory"));
    // The windows move in one go; a second look finds them where the window manager put them.
    waitUntil([] { return false; }, 500);
    windows = settledWindows(qsizetype(shown.size()) + historyCount);
    QList<std::pair<QJsonObject, XSession::Frame>> stacked;
    for (const auto &entry : windows) {
        if (history.contains(windowId(entry.first)))
            stacked.append(entry);
    }
    ASSERT_EQ(stacked.size(), historyCount);
    for (const auto &[window, frame] : stacked)
        expectWhole(window, frame, QStringLiteral("stacked"));
    for (const auto &[a, frameA] : stacked) {
        for (const auto &[b, frameB] : stacked) {
            if (windowId(a) == windowId(b))
                continue;
            const QRect overlap = frameA.titleBar().intersected(frameB.frame());
            EXPECT_TRUE(overlap.isEmpty())
                << "stacked: the title bar of " << describe(a).toStdString() << " lies under "
                << describe(b).toStdString() << " by " << overlap.height() << " px; its frame "
                << frameA.frame().x() << "," << frameA.frame().y() << " " << frameA.frame().width() << "x"
                << frameA.frame().height() << ", the other's " << frameB.frame().x() << "," << frameB.frame().y()
                << " " << frameB.frame().width() << "x" << frameB.frame().height();
        }
    }
    grab(QStringLiteral("history-stacked"));
}

INSTANTIATE_TEST_SUITE_P(Screens, DesktopWindows,
                         ::testing::Values(Setup{"1366x768", QSize(1366, 768), 1},
                                           Setup{"1920x1080", QSize(1920, 1080), 1},
                                           Setup{"1366x768@2x", QSize(2732, 1536), 2},
                                           Setup{"1920x1080@2x", QSize(3840, 2160), 2}),
                         [](const ::testing::TestParamInfo<Setup> &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             return name.replace(QLatin1Char('@'), QLatin1Char('_')).toStdString();
                         });

} // namespace

// The real program's alerts in a real window system: Xvfb at 800x600 with openbox. The program
// starts with its folders deep inside the test's own folder, so that the paths of its three files
// (the settings, the capacity log, the history archive) are about 4,000 bytes long, and the files
// at mode 000: it tells the user about all three in one alert. That alert must lie on the screen
// with its whole frame, show each path whole in its text (the text the user selects and copies)
// and wrap every line within its width. When the test runs as root, the program runs as the user
// 65534 (root reads every file). A screenshot is kept under the build folder (screenshots/alerts/).

#include "common/LaunchedProgram.h"
#include "common/OtherUser.h"
#include "common/WaitUntil.h"
#include "common/XSession.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <ftw.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

constexpr int kLongWaitMs = 60000;
// Makes everything below a folder the other user's.
void giveToOtherUser(const QString &folder)
{
    ::nftw(
        QFile::encodeName(folder).constData(),
        [](const char *path, const struct stat *, int, struct FTW *) {
            return ::lchown(path, OtherUser::kUid, OtherUser::kGid) == 0 ? 0 : 1;
        },
        16, FTW_PHYS);
}

QRect rectOf(const QJsonObject &object, const char *key)
{
    const QJsonObject r = object.value(QString::fromLatin1(key)).toObject();
    return QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                 r.value(QStringLiteral("w")).toInt(), r.value(QStringLiteral("h")).toInt());
}

std::string text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// A folder path below base of about length bytes, of long names without a space or a hyphen (a
// line can break only inside a name).
QString deepFolder(const QString &base, qsizetype length)
{
    QString folder = base;
    while (folder.size() < length) {
        const QString name = QStringLiteral("averylongfoldernamewithoutanyplacetobreakaline").repeated(5).left(200);
        folder += QLatin1Char('/') + name.left(std::max<qsizetype>(1, std::min<qsizetype>(200, length - folder.size() - 1)));
    }
    return folder;
}

} // namespace

TEST(DesktopAlerts, AnAlertWithThreeLongPathsShowsThemWholeOnASmallScreen)
{
    const QString missing = XSession::missingProgram({QStringLiteral("Xvfb"), QStringLiteral("openbox")});
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    // As root the program runs as the other user (root would read every file), from where that
    // user can run it.
    const bool drop = OtherUser::testRunsAsRoot();
    const QString built = LaunchedProgram::application("AMPERVALE_ALERTS_TEST_APP");
    const QString program = drop ? OtherUser::programItCanRun(built) : built;

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QSize screen(800, 600);
    XSession x(screen, root.filePath(QStringLiteral("wm")));
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();

    // The program's folders: HOME deep inside, its runtime folder (which holds a socket) not.
    const QString home = deepFolder(root.filePath(QStringLiteral("home")), 3940);
    ApplicationFolders folders = ApplicationFolders::below(home);
    folders.runtime = root.filePath(QStringLiteral("run"));
    QProcessEnvironment env = LaunchedProgram::applicationEnvironment(
        x.environment(QProcessEnvironment::systemEnvironment()), folders, QStringLiteral("xcb"));
    // The sample registry where the other user may read it.
    const QString registry = root.filePath(QStringLiteral("Sample.plist"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(AMPERVALE_SOURCE_DIR "/resources/samples/SampleNotebook.plist"), registry));
    env.insert(QStringLiteral("AMPERVALE_REGISTRY"), registry);
    env.insert(QStringLiteral("AMPERVALE_WINDOW_PROBE"), QStringLiteral("1"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LANGUAGE"));
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + root.filePath(QStringLiteral("no-bus")));

    // The three files, there but at mode 000: each can be neither read nor saved.
    const QStringList files = {
        folders.config + QStringLiteral("/Ampervale/Ampervale.conf"),
        folders.data + QStringLiteral("/Ampervale/BatteryCapacityLog.plist"),
        folders.data + QStringLiteral("/Ampervale/BatteryHistory-C02XK1Z9JHD2.qvsbth"),
    };
    for (const QString &file : files) {
        EXPECT_GE(QFile::encodeName(file).size(), 3970) << file.toStdString();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path())) << file.toStdString();
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly)) << file.toStdString();
        made.close();
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0), 0);
    }
    const QString work = root.filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    if (drop) {
        ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
        giveToOtherUser(root.filePath(QStringLiteral("home")));
        giveToOtherUser(folders.runtime);
        giveToOtherUser(work);
        giveToOtherUser(registry);
    }

    LaunchedProgram process;
    process.setWorkingDirectory(work);
    process.setChannels(LaunchedProgram::Channels::ErrorsShown);
    process.setChildSetup([drop] {
        if (drop && !OtherUser::become())
            ::_exit(127);
    });
    ASSERT_TRUE(process.start(program, {}, env));
    ASSERT_EQ(process.nextLine("probe: ", kLongWaitMs).value_or(QByteArray()), QByteArray("ready"));

    // The alert, once the window manager has framed it where the program sees it.
    QJsonObject alert;
    std::optional<XSession::Frame> frame;
    QRect lastFrame;
    const bool shown = waitUntil(
        [&] {
            const QByteArray reply = process.probe("alerts", kLongWaitMs);
            const QJsonArray alerts = QJsonDocument::fromJson(reply.mid(7)).array();
            if (!reply.startsWith("alerts ") || alerts.isEmpty())
                return false;
            alert = alerts.first().toObject();
            const QByteArray windows = process.probe("windows", kLongWaitMs);
            for (const QJsonValue &value : QJsonDocument::fromJson(windows.mid(8)).array()) {
                const QJsonObject window = value.toObject();
                if (window.value(QStringLiteral("class")).toString() != QLatin1String("QMessageBox"))
                    continue;
                frame = x.frameOf(window.value(QStringLiteral("wid")).toString().toULongLong());
                // Framed, and not moved since the last look.
                const QRect now = frame ? frame->frame() : QRect();
                const bool settled = frame && now == lastFrame;
                lastFrame = now;
                return settled;
            }
            return false;
        },
        kLongWaitMs);
    const QString shots = QStringLiteral(AMPERVALE_BINARY_DIR "/screenshots/alerts");
    QDir().mkpath(shots);
    EXPECT_TRUE(x.screenshot().save(shots + QStringLiteral("/files-800x600.png")));
    ASSERT_TRUE(shown) << "no alert framed on the screen; last: "
                       << QJsonDocument(alert).toJson(QJsonDocument::Compact).left(400).toStdString();

    // On the screen, whole.
    const QRect area = x.workArea();
    EXPECT_TRUE(area.contains(frame->frame())) << "the alert's frame " << text(frame->frame())
                                               << " leaves the work area " << text(area);
    // Every path whole in the text the user reads and copies; no line wider than the text's
    // visible area, which lies on the screen.
    const QString informative = alert.value(QStringLiteral("informativeText")).toString();
    const QString shownText = alert.value(QStringLiteral("viewText")).toString();
    EXPECT_TRUE(shownText == informative) << "the text shown is not the alert's text: "
                                          << shownText.left(200).toStdString();
    for (const QString &file : files) {
        EXPECT_TRUE(informative.contains(file)) << "the alert does not name " << file.left(80).toStdString() << "...";
        EXPECT_TRUE(shownText.contains(file)) << "the alert's text view does not hold " << file.left(80).toStdString()
                                              << "... whole";
    }
    const QRect view = rectOf(alert, "viewArea");
    EXPECT_TRUE(!view.isEmpty() && area.contains(view)) << "the text's visible area " << text(view)
                                                        << " leaves the work area " << text(area);
    EXPECT_LE(alert.value(QStringLiteral("widestLine")).toInt(-1), view.width())
        << "a line of the text is wider than its visible area " << text(view);
    EXPECT_LE(view.width(), screen.width());
    EXPECT_GE(alert.value(QStringLiteral("widestLine")).toInt(-1), 0) << "the informative text is not in a text view";

    EXPECT_TRUE(process.terminateInOrder());
}

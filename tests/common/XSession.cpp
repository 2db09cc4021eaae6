/*
 * Starts Xvfb and waits for it to name its display. It may then split the screen into RandR
 * monitors through a helper script and start a window manager with retries, keeping what failed in
 * m_error, which isRunning() reads. Every query runs an X tool through run(), which launches it
 * with environment() so that it talks to this display. The tool's text output is then parsed with
 * regular expressions. addPanel needs a session without error and a window manager that publishes
 * _NET_WORKAREA. The server, the window manager and the panels are held as LaunchedProgram objects
 * owned by the session.
 */
#include "common/XSession.h"

#include "common/WaitUntil.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

bool XSession::isAvailable()
{
    return missingProgram({QStringLiteral("Xvfb")}).isEmpty();
}

QString XSession::missingProgram(const QStringList &names)
{
    // Answers the first name, in list order, that QStandardPaths cannot find.
    for (const QString &name : names)
        if (QStandardPaths::findExecutable(name).isEmpty())
            return name;
    return QString();
}

XSession::XSession(const QSize &screenSize, const QString &home, const QString &windowManager,
                   const QList<QRect> &monitors)
    : m_screenSize(screenSize)
{
    // Xvfb writes the number of the display it chose to standard output once it accepts clients.
    m_server.setChannels(LaunchedProgram::Channels::Separate);
    // For an 800x600 size the screen spec reads "800x600x24"; -nolisten tcp leaves only local
    // connections.
    QStringList arguments = {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(screenSize.width()).arg(screenSize.height()),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-dpi"), QStringLiteral("96")};
    // The server forgets its monitors when its last client leaves, unless it never starts afresh.
    if (!monitors.isEmpty())
        arguments.append(QStringLiteral("-noreset"));
    m_server.start(QStringLiteral("Xvfb"), arguments, QProcessEnvironment::systemEnvironment());
    // The display number ends with a newline, so its arrival means the whole number is there.
    // After 60 seconds, the parse below decides either way.
    m_server.waitFor([&] { return m_server.output().contains('\n'); }, 60000);
    bool ok = false;
    // Output "99\n" trims to 99 and gives the display ":99". No output, or text that is not a
    // number, leaves ok false and the session failed.
    const int number = m_server.output().trimmed().toInt(&ok);
    if (!ok) {
        m_error = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_server.errorOutput());
        return;
    }
    m_display = QStringLiteral(":%1").arg(number);
    if (windowManager.isEmpty() && monitors.isEmpty())
        return;

    // The server answers a client before anything else starts on it.
    if (!waitUntil([&] { return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-len"), QStringLiteral("0")}).has_value(); }, 60000)) {
        m_error = QStringLiteral("Xvfb does not answer on ") + m_display;
        return;
    }
    if (!monitors.isEmpty()) {
        QStringList specs;
        for (const QRect &monitor : monitors)
            specs.append(QStringLiteral("%1x%2+%3+%4").arg(monitor.width()).arg(monitor.height()).arg(monitor.x()).arg(monitor.y()));
        const std::optional<QString> listed =
            run(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(AMPERVALE_SOURCE_DIR "/tests/e2e/set_monitors.py")} + specs);
        // The script's output is read as one monitor per line. Anything other than exactly the
        // requested specs, in the same order, fails the session; a failed run is reported as
        // "nothing".
        if (!listed || listed->split(QLatin1Char('\n'), Qt::SkipEmptyParts) != specs) {
            m_error = QStringLiteral("the screen was not split into the monitors %1 (the server lists: %2)")
                          .arg(specs.join(QLatin1Char(' ')), listed.value_or(QStringLiteral("nothing")).trimmed());
            return;
        }
    }
    if (windowManager.isEmpty())
        return;
    QDir().mkpath(home);
    // Starts from this session's environment, so the window manager connects to this display. Its
    // home and its XDG config and cache folders are then moved into the test's folder.
    QProcessEnvironment env = environment(QProcessEnvironment::systemEnvironment());
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    // Removed so the window manager finds no host session manager through the environment.
    env.remove(QStringLiteral("SESSION_MANAGER"));
    // Now and then, on a loaded machine, openbox ends at once without a word (exit code 1) just
    // after the server came up, several times in a row; a later start, after a pause, takes.
    constexpr int kAttempts = 8;
    // Before attempt k the loop pauses 250*(k-1) ms: 250 ms before the second attempt, 1750 ms
    // before the eighth, 7 seconds of pauses in all.
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (attempt > 1)
            QThread::msleep(250 * (attempt - 1));
        // GLib prints openbox's own messages on standard output: kept with its errors (merged).
        m_windowManager.start(windowManager, {}, env);
        // A window manager that complies announces itself on the root window.
        const bool managing = m_windowManager.waitFor(
            [&] {
                // Runs xprop each time waitFor polls. Output holding "window id" means
                // _NET_SUPPORTING_WM_CHECK is set on the root window.
                const std::optional<QString> check =
                    run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                return check && check->contains(QStringLiteral("window id"));
            },
            60000);
        // A set property alone does not count; the process must also still run. Success clears the
        // message left by an earlier attempt.
        if (managing && m_windowManager.isRunning()) {
            m_error.clear();
            return;
        }
        m_error = QStringLiteral("%1 did not manage the screen (%2): %3")
                      .arg(windowManager, m_windowManager.errorString(), m_windowManager.text().trimmed());
        qWarning("XSession: %s", qPrintable(m_error));
        // Once the server itself has gone, the loop stops and the last message stands.
        if (!m_server.isRunning())
            return;
    }
}

XSession::~XSession() = default;

QProcessEnvironment XSession::environment(const QProcessEnvironment &base) const
{
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("DISPLAY"), m_display);
    // The display is reached only through DISPLAY, and no authority file from the calling
    // environment is passed on.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    // The address names a socket path that does not exist, so clients find a session bus address
    // but cannot connect through it.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    return env;
}

void XSession::killServer()
{
    m_server.kill();
}

std::optional<QString> XSession::run(const QString &program, const QStringList &arguments) const
{
    const std::optional<QByteArray> out =
        LaunchedProgram::run(program, arguments, environment(QProcessEnvironment::systemEnvironment()), 30000);
    if (!out)
        return std::nullopt;
    return QString::fromLocal8Bit(*out);
}

std::optional<XSession::Frame> XSession::frameOf(quint64 windowId) const
{
    // Window id 4194311 becomes "0x400007", the hexadecimal form that xprop and xwininfo take.
    const QString id = QStringLiteral("0x") + QString::number(windowId, 16);
    const std::optional<QString> extents =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    static const QRegularExpression extentsPattern(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"));
    // Without xprop output the default match has no match, so a failed tool and an unset property
    // both give nullopt.
    const QRegularExpressionMatch e = extents ? extentsPattern.match(*extents) : QRegularExpressionMatch();
    if (!e.hasMatch())
        return std::nullopt;
    const std::optional<QString> info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    // A window that is framed but not viewable also gives nullopt.
    if (!info || !info->contains(QStringLiteral("IsViewable")))
        return std::nullopt;
    const auto field = [&](const char *name) {
        // Reads a "Name:  value" line of xwininfo, so "Width: 200" gives 200; a missing field
        // gives 0.
        const QRegularExpression pattern(QString::fromLatin1(name) + QStringLiteral(":\\s+(-?\\d+)"));
        return pattern.match(*info).captured(1).toInt();
    };
    Frame frame;
    frame.client = QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
    // xprop orders the extents left, right, top, bottom, while QMargins takes left, top, right,
    // bottom, hence captures 1, 3, 2, 4. "= 1, 1, 24, 1" gives left 1, top 24, right 1, bottom 1.
    frame.extents = QMargins(e.captured(1).toInt(), e.captured(3).toInt(), e.captured(2).toInt(), e.captured(4).toInt());
    return frame;
}

QList<XSession::Window> XSession::windows() const
{
    QList<Window> list;
    // "     0x400007 "name": ("instance" "Class")  200x100+0+0  +10+30"
    static const QRegularExpression row(QStringLiteral(
        "^(\\s*)(0x[0-9a-f]+) (.*?)\\s+(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)\\s+\\+(-?\\d+)\\+(-?\\d+)\\s*$"));
    // A failed xwininfo gives an empty tree and so an empty list.
    const QString tree = run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}).value_or(QString());
    for (const QString &line : tree.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = row.match(line);
        if (!m.hasMatch())
            continue;
        // Depth is the number of leading spaces on the row. The rect takes the absolute position
        // after the second '+' and skips the relative one. The example row gives depth 5 and
        // QRect(10, 30, 200, 100).
        list.append({m.captured(2), m.captured(3), int(m.captured(1).size()),
                     QRect(m.captured(8).toInt(), m.captured(9).toInt(), m.captured(4).toInt(), m.captured(5).toInt())});
    }
    return list;
}

bool XSession::isViewable(const QString &windowId) const
{
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId})
        .value_or(QString())
        .contains(QLatin1String("IsViewable"));
}

QImage XSession::screenshot() const
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("screen.png"));
    // The image is loaded before dir goes out of scope and removes the file. Converting to RGB32
    // gives every screenshot the same pixel format.
    if (!run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file}))
        return QImage();
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

QRect XSession::workArea() const
{
    // "_NET_WORKAREA(CARDINAL) = 0, 30, 800, 570, 0, 30, 800, 570"
    static const QRegularExpression pattern(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"));
    const QRegularExpressionMatch m =
        pattern.match(run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}).value_or(QString()));
    if (!m.hasMatch())
        return QRect(QPoint(0, 0), m_screenSize);
    return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
}

QList<quint64> XSession::stackingOrder() const
{
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400006, 0x600012"
    QList<quint64> order;
    const QString line =
        run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}).value_or(QString());
    static const QRegularExpression id(QStringLiteral("0x([0-9a-f]+)"));
    // Only the digits after "0x" are captured and read in base 16, so 0x400006 gives 4194310; ids
    // keep the order xprop lists them in.
    for (QRegularExpressionMatchIterator it = id.globalMatch(line); it.hasNext();)
        order.append(it.next().captured(1).toULongLong(nullptr, 16));
    return order;
}

std::optional<QMap<QString, QPoint>> XSession::sizeHintsOf(quint64 windowId) const
{
    const std::optional<QString> hints = run(
        QStringLiteral("xprop"), {QStringLiteral("-id"), QStringLiteral("0x") + QString::number(windowId, 16),
                                  QStringLiteral("WM_NORMAL_HINTS")});
    // A window without the property, or a failed xprop, answers nullopt rather than an empty map.
    if (!hints || !hints->contains(QStringLiteral("WM_SIZE_HINTS")))
        return std::nullopt;
    // "\t\tprogram specified base size: -2 by -2", "\t\tuser specified location: 192, 192"
    static const QRegularExpression field(QStringLiteral("^\\s*(.+?): (-?\\d+)(?:, | by )(-?\\d+)\\s*$"),
                                          QRegularExpression::MultilineOption);
    QMap<QString, QPoint> result;
    // Multiline mode makes ^ and $ match at each line. Each line holding two numbers joined by ",
    // " or " by " is taken, and the name is everything before the colon.
    for (QRegularExpressionMatchIterator it = field.globalMatch(*hints); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A name that appears twice keeps its last pair.
        result.insert(m.captured(1), QPoint(m.captured(2).toInt(), m.captured(3).toInt()));
    }
    return result;
}

bool XSession::addPanel(const QString &program, const QStringList &arguments)
{
    // A session that failed earlier, including in an earlier addPanel, starts no panel.
    if (!m_error.isEmpty())
        return false;
    // A window manager that has published the work area has finished its start: a panel mapped
    // earlier may go unmanaged.
    const auto published = [&] {
        return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")})
            .value_or(QString())
            .contains(QLatin1Char('='));
    };
    if (!waitUntil(published, 60000)) {
        m_error = QStringLiteral("the window manager publishes no work area");
        return false;
    }
    // The area before the panel starts; the work area changing from it is the sign that the window
    // manager took the panel's strip.
    const QRect before = workArea();
    auto panel = std::make_unique<LaunchedProgram>();
    panel->setChannels(LaunchedProgram::Channels::ErrorsShown);
    panel->start(program, arguments, environment(QProcessEnvironment::systemEnvironment()));
    if (!panel->waitFor([&] { return panel->output().contains("ready\n"); }, 60000)) {
        m_error = QStringLiteral("the panel %1 did not come up: %2").arg(program, panel->errorString());
        // Kept even on failure, so the panel process is still held by the session like the others.
        m_panels.push_back(std::move(panel));
        return false;
    }
    m_panels.push_back(std::move(panel));
    // If the work area does not change within 60 seconds, the panel keeps running but the session
    // is marked failed.
    if (!waitUntil([&] { return workArea() != before; }, 60000)) {
        m_error = QStringLiteral("the window manager did not leave the panel's strip out of the work area");
        return false;
    }
    return true;
}

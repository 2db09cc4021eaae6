#pragma once
// A private X server (Xvfb) of one screen, with a small window manager, for tests that run the real
// program in a real window system; and what the window manager made of a window and what the screen
// shows, read from outside with the X tools (xwininfo, xprop, ImageMagick's import). The display
// number is chosen by Xvfb itself (-displayfd), so sessions of concurrent tests never collide.
// Everything started is ended with the session.

#include "common/LaunchedProgram.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QMargins>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class XSession
{
public:
    // Whether Xvfb is installed (else the tests that need it skip).
    static bool isAvailable();
    // The first of the programs named that is not installed ("" when all are).
    static QString missingProgram(const QStringList &names);

    // Starts Xvfb with one screen of the given size in pixels and, unless windowManager is empty,
    // that window manager (waiting until it manages the screen). home is the HOME of the window
    // manager (a private folder of the test). error() tells what failed. With monitors, the screen is
    // split into those RandR monitors (the first the primary one) before the window manager starts, as
    // a desktop of several monitors is: the program sees one QScreen each.
    XSession(const QSize &screenSize, const QString &home, const QString &windowManager = QStringLiteral("openbox"),
             const QList<QRect> &monitors = {});
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    bool isRunning() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString display() const { return m_display; }
    QSize screenSize() const { return m_screenSize; }
    // base with DISPLAY set to this session, without any Wayland display, and never the machine's
    // session bus.
    // (The real program's own, on this: LaunchedProgram::applicationEnvironment.)
    QProcessEnvironment environment(const QProcessEnvironment &base) const;

    // Ends the X server at once (SIGKILL): its clients lose the display without a word.
    void killServer();

    // Runs an X tool (or any program) on this display; its standard output, or nullopt when it fails.
    std::optional<QString> run(const QString &program, const QStringList &arguments) const;

    // A window of `xwininfo -root -tree`: its id ("0x..."), its line (name and class), its depth in
    // the tree and its place on the screen.
    struct Window
    {
        QString id;
        QString line;
        int depth = 0;
        QRect rect;
    };
    // Every window of the screen, in the order of the tree.
    QList<Window> windows() const;
    bool isViewable(const QString &windowId) const;
    // The whole screen, taken with ImageMagick's import (a null image when that fails).
    QImage screenshot() const;

    // A top-level window as the window manager placed it, in screen pixels.
    struct Frame
    {
        QRect client;       // the window's own area
        QMargins extents;   // the window manager's frame around it (its title bar is the top)
        QRect frame() const { return client.marginsAdded(extents); }
        QRect titleBar() const { return QRect(frame().left(), frame().top(), frame().width(), extents.top()); }
    };
    // nullopt until the window is mapped and framed (_NET_FRAME_EXTENTS set).
    std::optional<Frame> frameOf(quint64 windowId) const;

    // The area the window manager leaves to windows (_NET_WORKAREA of the first desktop), in screen
    // pixels; the whole screen when it tells none.
    QRect workArea() const;
    // The managed windows from the bottom to the top (_NET_CLIENT_LIST_STACKING).
    QList<quint64> stackingOrder() const;
    // A window's size hints (WM_NORMAL_HINTS) as xprop names them, each with its two numbers:
    // "program specified base size" -> (-2, -2), "user specified location" -> (192, 192), ...
    std::optional<QMap<QString, QPoint>> sizeHintsOf(quint64 windowId) const;

    // Starts a panel program on this display (e.g. the tests' strut_panel) that says "ready" once
    // mapped, and waits until the window manager has taken its strip out of the work area. It ends
    // with the session. error() tells what failed.
    bool addPanel(const QString &program, const QStringList &arguments);

private:
    QSize m_screenSize;
    QString m_display;
    QString m_error;
    // Ended in the reverse order: the panels, the window manager, the server.
    LaunchedProgram m_server;
    LaunchedProgram m_windowManager;
    std::vector<std::unique_ptr<LaunchedProgram>> m_panels;
};

#pragma once
// A private X server (Xvfb) of one screen, with a small window manager, for tests that run the real
// program in a real window system; and what the window manager made of a window, read from outside
// with the X tools (xwininfo, xprop). The display number is chosen by Xvfb itself (-displayfd), so
// sessions of concurrent tests never collide. Everything started is ended with the session.

#include <QMargins>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class XSession
{
public:
    // Whether Xvfb is installed (else the tests that need it skip).
    static bool isAvailable();

    // Starts Xvfb with one screen of the given size in pixels and, unless windowManager is empty,
    // that window manager (waiting until it manages the screen). home is the HOME of the window
    // manager (a private folder of the test). error() tells what failed.
    XSession(const QSize &screenSize, const QString &home, const QString &windowManager = QStringLiteral("openbox"));
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    bool isRunning() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString display() const { return m_display; }
    QSize screenSize() const { return m_screenSize; }
    // base with DISPLAY set to this session and without any Wayland display.
    QProcessEnvironment environment(const QProcessEnvironment &base) const;

    // Runs an X tool on this display; its standard output, or nullopt when it fails.
    std::optional<QString> run(const QString &program, const QStringList &arguments) const;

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

private:
    QSize m_screenSize;
    QString m_display;
    QString m_error;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
};

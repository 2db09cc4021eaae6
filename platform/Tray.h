#pragma once
// The application's item in the desktop's system tray: one image, a tooltip, a menu and message
// balloons.
//
// The item is hidden until setVisible(true). While the desktop has no system tray
// (isSystemTrayAvailable() false) a visible item is kept but shows nothing; it appears once a tray
// host starts, whenever that is. Where the desktop removes the item the visibility observer is told
// (with false) and isVisible() answers false; setVisible() itself does not call the observer.
//
// The tray host (the panel that shows items) may end and start while the application runs: the
// host observer is told when the desktop gets a tray host (true) or loses it (false), and both are
// logged. A host counts once it holds the item (a StatusNotifierItem host: its watcher lists the
// item; an XEmbed tray: it runs), so nothing is logged as shown, and nothing relies on the tray,
// before then. A host that replaces another is told as a loss and an arrival. A panel that hosts
// both kinds and ends is one loss: its XEmbed tray, ending with it, is not taken for a new host. A
// visible item shows in each new host by itself; the user's choice to show it is not touched by a
// host's going.
//
// The image: the picture as drawn at the screen's scale, and a renderer that draws the same picture
// at any scale, so the item offers each host the pixel sizes it asks for (without one, the image is
// scaled). The tooltip is plain text. The menu is not owned; the caller keeps it alive while it is
// set (nullptr: no menu). A left click opens the menu on every host, where the host places it (the
// position the host gives, or the item's place on the panel; the pointer where a host gives none).
// StatusNotifierItem hosts that draw the menu themselves read it over D-Bus: every line with its
// state, kept current as the menu changes, and a click there runs the item's command.
//
// panelTextColor() is the colour for text on the panel that shows the item, from what the desktop
// tells: the XEmbed tray host's own colours (_NET_SYSTEM_TRAY_COLORS) where it sets them, else the
// desktop's colour scheme (the settings portal's org.freedesktop.appearance color-scheme: light
// text for a dark scheme, dark text for a light one), else an invalid colour: nothing is known, and
// callers draw artwork that reads on a panel of any colour. The desktop may tell its colours late
// (the settings portal answers when it can) or change them: the panel observer is told then, so the
// picture can be drawn again for the new colour.
//
// Backends: LiveTray (a StatusNotifierItem where a StatusNotifierWatcher runs, else QSystemTrayIcon's
// XEmbed item; the live one) and FakeTray (tests: records what it shows and lets a test switch the
// tray host on and off). Main thread only.

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QMenu;

namespace platform {

class Tray
{
public:
    using VisibilityObserver = std::function<void(bool visible)>;
    using HostObserver = std::function<void(bool present)>;
    using PanelObserver = std::function<void()>;
    using ImageRenderer = std::function<QImage(qreal scale)>;

    Tray() = default;
    virtual ~Tray() = default;
    Tray(const Tray &) = delete;
    Tray &operator=(const Tray &) = delete;

    static Tray &shared();   // Environment::current().tray()
    static void setShared(std::unique_ptr<Tray> tray);   // replaces it there; nullptr restores the backend

    // Whether the desktop has a system tray that can show an item now.
    virtual bool isSystemTrayAvailable() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    // The item's image (its device pixel ratio is kept) and how to draw it at another scale
    // (image's pixel size x scale / its device pixel ratio).
    virtual void setImage(const QImage &image, ImageRenderer render = {}) = 0;
    virtual void setToolTip(const QString &text) = 0;
    virtual void setMenu(QMenu *menu) = 0;
    // Shows title and text in a balloon of the item; false, showing nothing, while the item is not
    // visible or the tray cannot show messages.
    virtual bool showMessage(const QString &title, const QString &text) = 0;
    virtual QColor panelTextColor() const = 0;

    // Told when the desktop, not setVisible(), changes whether the item is shown.
    void setVisibilityObserver(VisibilityObserver observer) { m_observer = std::move(observer); }
    // Told when a tray host appears (true) or goes away (false).
    void setHostObserver(HostObserver observer) { m_hostObserver = std::move(observer); }
    // Told when panelTextColor() has changed.
    void setPanelObserver(PanelObserver observer) { m_panelObserver = std::move(observer); }

protected:
    void visibilityDidChange(bool visible)
    {
        if (m_observer)
            m_observer(visible);
    }
    void hostDidChange(bool present)
    {
        if (m_hostObserver)
            m_hostObserver(present);
    }
    void panelDidChange()
    {
        if (m_panelObserver)
            m_panelObserver();
    }

private:
    VisibilityObserver m_observer;
    HostObserver m_hostObserver;
    PanelObserver m_panelObserver;
};

} // namespace platform

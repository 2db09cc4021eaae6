#pragma once
// The application's item in the desktop's system tray: one image, a tooltip, a menu and message
// balloons.
//
// The item is hidden until setVisible(true). While the desktop has no system tray
// (isSystemTrayAvailable() false) a visible item is kept but shows nothing; it appears once a tray
// host starts. Where the desktop removes the item, or the tray host goes away, the visibility
// observer is told (with false) and isVisible() answers false; setVisible() itself does not call
// the observer.
//
// The tooltip is plain text. The menu is not owned; the caller keeps it alive while it is set
// (nullptr: no menu). panelTextColor() is the colour the desktop uses for text on its panel, from
// which callers choose light or dark artwork.
//
// Backends: LiveTray (QSystemTrayIcon; the live one) and FakeTray (tests: records what it shows and
// lets a test switch the tray host on and off). Main thread only.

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
    // The item's image (its device pixel ratio is kept).
    virtual void setImage(const QImage &image) = 0;
    virtual void setToolTip(const QString &text) = 0;
    virtual void setMenu(QMenu *menu) = 0;
    // Shows title and text in a balloon of the item; false, showing nothing, while the item is not
    // visible or the tray cannot show messages.
    virtual bool showMessage(const QString &title, const QString &text) = 0;
    virtual QColor panelTextColor() const = 0;

    // Told when the desktop, not setVisible(), changes whether the item is shown.
    void setVisibilityObserver(VisibilityObserver observer) { m_observer = std::move(observer); }

protected:
    void visibilityDidChange(bool visible)
    {
        if (m_observer)
            m_observer(visible);
    }

private:
    VisibilityObserver m_observer;
};

} // namespace platform

#pragma once
// The application's item for StatusNotifierItem hosts: an org.kde.StatusNotifierItem object on the
// session bus (its own name org.kde.StatusNotifierItem-<pid>-<n>, path /StatusNotifierItem),
// registered with the desktop's org.kde.StatusNotifierWatcher.
//
// setWatcher() names the watcher's current owner ("" : none runs). While the item is shown and a
// watcher runs, the item registers with it; a watcher that starts or is replaced later is given the
// item anew. The item counts as held only once the watcher's RegisteredStatusNotifierItems lists
// it; the held observer is told the watcher's owner then, and "" when that ends (the watcher went,
// or the item was hidden). A watcher that refuses the item is logged; the item then waits for the
// watcher's next StatusNotifierItemRegistered or for another watcher.
//
// The item's menu is exported over com.canonical.dbusmenu (DBusMenuExporter.h; the item's Menu
// property names its object), for the hosts that draw it themselves. The clicks of hosts that do
// not (Activate, ContextMenu: a left or right click) ask for the menu at the point the host gives
// (screen coordinates; (0, 0) when it gives none). Pixmaps are offered as ARGB32 in network byte
// order, one per image given. Main thread only.

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class QMenu;

namespace platform {

class StatusNotifierItem
{
public:
    using HeldObserver = std::function<void(const QString &watcherOwner)>;
    using MenuRequest = std::function<void(QPoint at)>;

    explicit StatusNotifierItem(QDBusConnection bus);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem &) = delete;
    StatusNotifierItem &operator=(const StatusNotifierItem &) = delete;

    void setHeldObserver(HeldObserver observer);
    void setMenuRequest(MenuRequest request);

    void setWatcher(const QString &owner);
    void setShown(bool shown);
    // The owner of the watcher that holds the item; "" when none does.
    QString heldBy() const;
    // The item's bus name.
    QString serviceName() const;

    void setTitle(const QString &title);
    void setImages(const QList<QImage> &images);
    void setToolTip(const QString &text);
    // The menu exported to hosts (not owned; nullptr: none).
    void setMenu(QMenu *menu);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace platform

#pragma once
// A QMenu on the session bus as a com.canonical.dbusmenu object (version 3), for the hosts of a
// StatusNotifierItem that draw the item's menu themselves (xfce4-panel, KDE Plasma, GNOME Shell's
// AppIndicator extension): every line and item in order, separators, submenus, each item's label,
// enabled and visible state, check mark (toggle-type "checkmark" or "radio", toggle-state 1 or 0)
// and icon (PNG).
//
// The object is registered at objectPath() on the bus by its owner (registerOn(), unregister()).
// The menu is not owned; it may be replaced (setMenu) or deleted at any time. What changes is
// announced after the event loop's current pass: a label or state that changed in
// ItemsPropertiesUpdated (only the properties that differ from those last announced), items added or
// removed in LayoutUpdated with a new revision. Nothing is announced while nothing changes.
//
// AboutToShow(id) (and the "opened" event) runs the menu's aboutToShow first, so its items are
// enabled as the application's commands allow when the host draws them; the answer tells whether
// that changed anything. A "clicked" event triggers the item (after the reply) when it is in the
// menu, enabled and visible, and so is every submenu on the way to it, both when the event comes and
// when the item runs; events for unknown ids are errors, for any other item ignored (a hidden or
// disabled one, one taken out of the menu, a separator, a submenu).
//
// Labels: Qt's mnemonic "&x" becomes "_x", "&&" a plain "&", and a literal "_" is doubled, so text
// that arrives as plain text shows as given. Main thread only.

#include <QDBusConnection>
#include <QString>

#include <memory>

class QMenu;

namespace platform {

class DBusMenuExporter
{
public:
    DBusMenuExporter();
    ~DBusMenuExporter();
    DBusMenuExporter(const DBusMenuExporter &) = delete;
    DBusMenuExporter &operator=(const DBusMenuExporter &) = delete;

    static QString objectPath();

    // The menu exported (nullptr: an empty menu).
    void setMenu(QMenu *menu);

    // Registers the object at objectPath() on bus; false (with the bus's error logged by the caller)
    // when the path is taken.
    bool registerOn(QDBusConnection bus);
    void unregister();

    // com.canonical.dbusmenu's label for a QAction's text.
    static QString labelFor(const QString &actionText);

private:
    friend class DBusMenuObject;
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace platform

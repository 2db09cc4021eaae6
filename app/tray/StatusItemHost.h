#pragma once
// What the tray item asks of the application controller beyond the shared ApplicationContext: the
// receiver of the application's own commands, the redirect of the tray's copies of main-menu items,
// the changes of the tray the controller follows, and the Bluetooth lines. The application controller
// implements it.

#include "app/tray/MenuItemCallDescription.h"

#include <QHash>
#include <QString>

class BluetoothBatteryWindowController;
class QAction;
class QObject;

class StatusItemHost
{
public:
    // The tag of the tray's icon-suppression switch (enabled while the tray shows the percentage).
    static constexpr int kTagMenuBarIconSuppression = 10050;

    // The object whose slots are the application's own commands (the target of the tray's items
    // that run them).
    virtual QObject *commandReceiver() = 0;
    // A tray item that stands for action on target: the redirect command
    // "performWithActivationHandlingActionForMenuItem:" runs it, under identityOfMenuItem(item).
    virtual void registerMenuItem(QAction *item, QObject *target, const QString &action) = 0;
    virtual void unregisterAllMenuItemsForActivationHandling() = 0;
    virtual const QHash<QString, MenuItemCallDescription> &registeredMenuItems() const = 0;
    virtual void performWithActivationHandlingActionForMenuItem(QObject *sender) = 0;
    // The user took the item off the panel (false) or put it back (true).
    virtual void notifyUserChangedStatusItemVisibilityTo(bool visible) = 0;
    // The desktop's tray host went away (false) or started (true).
    virtual void trayHostDidChange(bool present) = 0;
    // The Bluetooth battery window's controller, whose lines the menu carries (nullptr before it is made).
    virtual BluetoothBatteryWindowController *bluetoothWindowController() const = 0;

protected:
    StatusItemHost() = default;
    virtual ~StatusItemHost() = default;
    StatusItemHost(const StatusItemHost &) = delete;
    StatusItemHost &operator=(const StatusItemHost &) = delete;
};

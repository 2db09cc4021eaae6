#pragma once
// One tray-menu item that stands for a main-menu command: the item, the receiver of the command
// (weak: a receiver that is gone leaves the application controller to answer) and the command.

#include <QAction>
#include <QPointer>
#include <QString>

struct MenuItemCallDescription
{
    QPointer<QAction> menuItem;
    QPointer<QObject> target;
    QString action;
};

// The key a registered item is found under: its address.
inline QString identityOfMenuItem(const QObject *item)
{
    return QString::asprintf("%p", static_cast<const void *>(item));
}

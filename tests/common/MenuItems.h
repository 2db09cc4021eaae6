#pragma once
// Finding the menu item that carries a command, as the interface files name it.

#include <QAction>
#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

namespace menu_items {

// The first item below root whose "action" is action (and whose "tag" is tag, when one is given).
// None fails the test and answers nullptr.
inline QAction *menuItemWithAction(const QObject *root, const QString &action, std::optional<int> tag = std::nullopt)
{
    for (QAction *item : root->findChildren<QAction *>()) {
        if (item->property("action").toString() == action && (!tag || item->property("tag").toInt() == *tag))
            return item;
    }
    ADD_FAILURE() << "no menu item for " << qPrintable(action) << (tag ? " tagged " + std::to_string(*tag) : "");
    return nullptr;
}

} // namespace menu_items

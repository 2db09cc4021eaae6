/*
 * An event filter on the whole application turns Ctrl key presses into main-menu items:
 * eventFilter asks itemForKeys for the item whose shortcut matches the press exactly, hands it to
 * the perform callback and consumes the press. Presses go on unchanged when Ctrl is not held, when
 * a modal or popup window is open, or when no item matches.
 */
#include "app/common/MainMenuKeyEquivalents.h"

#include "support/QVSApplicationDelegate.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QWidget>

MainMenuKeyEquivalents::MainMenuKeyEquivalents(QMenuBar *menu, Perform perform, QObject *parent)
    : QObject(parent)
    , m_menu(menu)
    , m_perform(std::move(perform))
{
    qApp->installEventFilter(this);
}

MainMenuKeyEquivalents::~MainMenuKeyEquivalents()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

QAction *MainMenuKeyEquivalents::itemForKeys(int key, Qt::KeyboardModifiers modifiers) const
{
    if (!m_menu || key == 0 || key == Qt::Key_unknown)
        return nullptr;
    // The keypad flag is dropped, so Ctrl with the keypad's 1 looks for the same Ctrl+1 as the
    // main row's key.
    const QKeySequence keys(QKeyCombination(modifiers & ~Qt::KeypadModifier, Qt::Key(key)));
    for (QAction *item : m_menu->findChildren<QAction *>()) {
        // Only items with a non-empty kMenuItemActionProperty count; of several exact matches, the
        // first in child order wins.
        if (!item->shortcut().isEmpty() && item->shortcut().matches(keys) == QKeySequence::ExactMatch
            && !item->property(kMenuItemActionProperty).toString().isEmpty())
            return item;
    }
    return nullptr;
}

bool MainMenuKeyEquivalents::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    if (!(keyEvent->modifiers() & Qt::ControlModifier))
        return false;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    QAction *item = itemForKeys(keyEvent->key(), keyEvent->modifiers());
    if (!item)
        return false;
    // Returning true consumes the press, so the focused widget never sees a key that ran a menu
    // item.
    m_perform(item);
    return true;
}

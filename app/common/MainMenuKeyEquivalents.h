#pragma once
// Every window of the application answers the key equivalents of the main menu (Ctrl+Q, Ctrl+W,
// Ctrl+, and the Window menu's Ctrl+1 ...), not only the window that carries the menu bar: a key
// press in any window of the application whose keys match an item of the menu runs that item
// through perform (which validates it as the menu does). The menu bar's own shortcut handling runs
// first where it applies; a key it took never arrives here. Nothing is done while a modal dialog or
// a popup is open.
//
// Installed on the application object for the life of this object. Main thread only.

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenuBar;

class MainMenuKeyEquivalents : public QObject
{
public:
    using Perform = std::function<void(QAction *item)>;

    MainMenuKeyEquivalents(QMenuBar *menu, Perform perform, QObject *parent = nullptr);
    ~MainMenuKeyEquivalents() override;

    // The item of the menu whose key equivalent is keys, or nullptr.
    QAction *itemForKeys(int key, Qt::KeyboardModifiers modifiers) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QMenuBar> m_menu;
    Perform m_perform;
};

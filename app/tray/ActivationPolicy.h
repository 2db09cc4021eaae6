#pragma once
// How the application presents itself on the desktop.
//
//   regular    its windows are in the task bar, the overview window carries the main menu bar
//   accessory  it runs from the tray item: its windows skip the task bar (platform TaskBar: the
//              skip-taskbar state on X11, tool windows elsewhere), the menu bar is hidden and the
//              tray menu carries the main menu's commands
//
// Switching to accessory fails (and changes nothing) when the desktop has no system tray, as the
// application would then have no way in. The switch applies to every window of the application
// that a task bar may list (windows, dialogs, sheets, tool windows): those that exist and, while
// accessory, those shown later (before they are mapped where the platform allows); menus, tool tips
// and the windows the window manager never sees (the tray item's own window) are left alone. Visible windows stay at their place. Closing
// the last window never quits in either policy. Main thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class QMenuBar;

class ActivationPolicy
{
public:
    enum Policy : int { Regular = 0, Accessory = 1 };

    explicit ActivationPolicy(QMenuBar *menuBar);
    ~ActivationPolicy();

    Policy policy() const { return m_policy; }
    // Applies policy; false when it cannot be applied (accessory without a system tray).
    bool setPolicy(Policy policy);

    // Whether window is one of the application's own windows that the policy governs.
    static bool governs(const QWidget *window);

private:
    void leaveTaskBar(QWidget *window);

    QPointer<QMenuBar> m_menuBar;
    Policy m_policy = Regular;
    QList<QPointer<QWidget>> m_hiddenWindows;   // the windows taken out of the task bar
    std::unique_ptr<QObject> m_showWatcher;     // while accessory: windows shown later
};

#pragma once
// How the application presents itself on the desktop.
//
//   regular    its windows are in the task bar, the overview window carries the main menu bar
//   accessory  it runs from the tray item: its windows skip the task bar (tool windows), the menu
//              bar is hidden and the tray menu carries the main menu's commands
//
// Switching to accessory fails (and changes nothing) when the desktop has no system tray, as the
// application would then have no way in. The switch applies to the windows that exist; the
// visible ones are shown again at their place. Closing the last window never quits in either
// policy. Main thread only.

#include <QList>
#include <QPointer>
#include <QWidget>

class QMenuBar;

class ActivationPolicy
{
public:
    enum Policy : int { Regular = 0, Accessory = 1 };

    explicit ActivationPolicy(QMenuBar *menuBar) : m_menuBar(menuBar) {}

    Policy policy() const { return m_policy; }
    // Applies policy; false when it cannot be applied (accessory without a system tray).
    bool setPolicy(Policy policy);

private:
    QPointer<QMenuBar> m_menuBar;
    Policy m_policy = Regular;
    QList<QPointer<QWidget>> m_toolWindows;   // the windows made tool windows by the accessory policy
};

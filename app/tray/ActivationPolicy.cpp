#include "app/tray/ActivationPolicy.h"

#include "platform/Tray.h"

#include <QApplication>
#include <QMenuBar>

namespace {

void setToolWindow(QWidget *window, bool tool)
{
    if (window->windowFlags().testFlag(Qt::Tool) == tool)
        return;
    const bool visible = window->isVisible();
    const QRect frame = window->geometry();
    window->setWindowFlag(Qt::Tool, tool);   // hides the window
    if (visible) {
        window->setGeometry(frame);
        window->show();
    }
}

} // namespace

bool ActivationPolicy::setPolicy(Policy policy)
{
    if (policy == m_policy)
        return true;
    if (policy == Accessory && !platform::Tray::shared().isSystemTrayAvailable())
        return false;
    m_policy = policy;
    if (policy == Accessory) {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->windowType() != Qt::Window)
                continue;
            m_toolWindows.append(window);
            setToolWindow(window, true);
        }
    } else {
        for (const QPointer<QWidget> &window : std::as_const(m_toolWindows))
            if (window)
                setToolWindow(window, false);
        m_toolWindows.clear();
    }
    if (m_menuBar)
        m_menuBar->setVisible(policy == Regular);
    return true;
}

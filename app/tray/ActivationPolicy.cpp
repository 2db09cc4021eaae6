#include "app/tray/ActivationPolicy.h"

#include "platform/TaskBar.h"
#include "platform/Tray.h"

#include <QApplication>
#include <QEvent>
#include <QMenuBar>
#include <QTimer>

namespace {

// Takes each window shown while the policy is accessory out of the task bar as it is shown, before
// the window manager maps it where the platform allows, so it never shows in the task bar.
class ShowWatcher : public QObject
{
public:
    explicit ShowWatcher(std::function<void(QWidget *)> shown) : m_shown(std::move(shown))
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            QPointer<QWidget> window = static_cast<QWidget *>(watched);
            if (!ActivationPolicy::governs(window) || platform::TaskBar::skipsTaskBar(window))
                return false;
            if (platform::TaskBar::changesBeforeMapping())
                m_shown(window);
            else   // once shown: the change shows the window again
                QTimer::singleShot(0, this, [this, window] {
                    if (window)
                        m_shown(window);
                });
        }
        return false;
    }

private:
    std::function<void(QWidget *)> m_shown;
};

} // namespace

ActivationPolicy::ActivationPolicy(QMenuBar *menuBar) : m_menuBar(menuBar) {}

ActivationPolicy::~ActivationPolicy() = default;

bool ActivationPolicy::governs(const QWidget *window)
{
    if (!window || !window->isWindow() || window->windowFlags().testFlag(Qt::BypassWindowManagerHint))
        return false;   // the tray item's own window (one the window manager never manages) is not ours to move
    // Every kind of window a task bar may list: windows, dialogs, sheets and the tool windows (the
    // heads-up history windows); menus, tool tips and the like never show there.
    switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

void ActivationPolicy::leaveTaskBar(QWidget *window)
{
    if (!governs(window) || platform::TaskBar::skipsTaskBar(window))
        return;
    m_hiddenWindows.append(window);
    platform::TaskBar::setSkipsTaskBar(window, true);
}

bool ActivationPolicy::setPolicy(Policy policy)
{
    if (policy == m_policy)
        return true;
    if (policy == Accessory && !platform::Tray::shared().isSystemTrayAvailable())
        return false;
    m_policy = policy;
    if (policy == Accessory) {
        for (QWidget *window : QApplication::topLevelWidgets())
            leaveTaskBar(window);
        m_showWatcher = std::make_unique<ShowWatcher>([this](QWidget *window) { leaveTaskBar(window); });
    } else {
        m_showWatcher.reset();
        for (const QPointer<QWidget> &window : std::as_const(m_hiddenWindows))
            if (window)
                platform::TaskBar::setSkipsTaskBar(window, false);
        m_hiddenWindows.clear();
    }
    if (m_menuBar)
        m_menuBar->setVisible(policy == Regular);
    return true;
}

#include "platform/TaskBar.h"

#include "platform/linux/desktop/X11.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace platform::TaskBar {

namespace {

const char kSkipProperty[] = "ampervaleSkipsTaskBar";
const char kWatcherName[] = "ampervaleTaskBarWatcher";
const char kWasToolProperty[] = "ampervaleWasToolWindow";
constexpr quint32 kStateRemove = 0;
constexpr quint32 kStateAdd = 1;

// Writes the state into the window's own property: what the window manager reads when it maps it.
void writeState(xcb_window_t window, bool skip)
{
    xcb_connection_t *c = x11::connection();
    const xcb_atom_t state = x11::atom("_NET_WM_STATE");
    const xcb_atom_t skipTaskBar = x11::atom("_NET_WM_STATE_SKIP_TASKBAR");
    if (!c || state == XCB_NONE || skipTaskBar == XCB_NONE)
        return;
    QList<quint32> atoms = x11::cardinalProperty(window, state, XCB_ATOM_ATOM);
    atoms.removeAll(skipTaskBar);
    if (skip)
        atoms.append(skipTaskBar);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                        atoms.constData());
}

// Asks the window manager to change the state of a managed window.
void requestState(xcb_window_t window, bool skip)
{
    xcb_connection_t *c = x11::connection();
    const xcb_window_t root = x11::rootWindow();
    if (!c || root == XCB_NONE)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = x11::atom("_NET_WM_STATE");
    event.data.data32[0] = skip ? kStateAdd : kStateRemove;
    event.data.data32[1] = x11::atom("_NET_WM_STATE_SKIP_TASKBAR");
    event.data.data32[3] = 1;   // a normal application
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

void applyOnX11(QWidget *window, bool skip)
{
    xcb_connection_t *c = x11::connection();
    if (!c)
        return;   // the display connection broke: nothing can be sent
    const auto id = xcb_window_t(window->winId());
    writeState(id, skip);
    requestState(id, skip);
    xcb_flush(c);
}

// Sets the state again each time the window is shown: a window manager drops it when the window is
// withdrawn, and the platform rewrites the property as it maps the window.
class ShowWatcher : public QObject
{
public:
    explicit ShowWatcher(QWidget *window) : QObject(window)
    {
        setObjectName(QLatin1String(kWatcherName));
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            QPointer<QWidget> window = static_cast<QWidget *>(watched);
            applyOnX11(window, true);
            // Once mapped, through the window manager.
            QTimer::singleShot(0, this, [window] {
                if (window && window->isVisible() && skipsTaskBar(window))
                    requestState(xcb_window_t(window->winId()), true);
            });
        }
        return false;
    }
};

// A plain window becomes a tool window and back; its other flags stay.
void setToolWindow(QWidget *window, bool tool)
{
    const Qt::WindowType kind = tool ? Qt::Tool : Qt::Window;
    if (window->windowType() == kind)
        return;
    const bool visible = window->isVisible();
    const QRect frame = window->geometry();
    window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | kind);   // hides the window
    if (visible) {
        window->setGeometry(frame);
        window->show();
    }
}

} // namespace

void setSkipsTaskBar(QWidget *window, bool skip)
{
    if (!window || skipsTaskBar(window) == skip)
        return;
    window->setProperty(kSkipProperty, skip);
    if (!x11::isX11()) {
        // A window that was a tool window before stays one. A dialog or a sheet keeps its kind: it
        // belongs to its parent (and a modal one would end when hidden to change it).
        if (skip)
            window->setProperty(kWasToolProperty, window->windowType() == Qt::Tool);
        if (window->windowType() == Qt::Window || window->windowType() == Qt::Tool)
            setToolWindow(window, skip || window->property(kWasToolProperty).toBool());
        return;
    }
    QObject *watcher = window->findChild<QObject *>(QLatin1String(kWatcherName), Qt::FindDirectChildrenOnly);
    if (skip && !watcher)
        new ShowWatcher(window);
    else if (!skip)
        delete watcher;
    if (window->testAttribute(Qt::WA_WState_Created) || window->isVisible())
        applyOnX11(window, skip);
}

bool skipsTaskBar(const QWidget *window)
{
    return window && window->property(kSkipProperty).toBool();
}

bool changesBeforeMapping()
{
    return x11::isX11();
}

} // namespace platform::TaskBar

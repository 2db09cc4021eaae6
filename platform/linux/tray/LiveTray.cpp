#include "platform/linux/tray/LiveTray.h"

#include "platform/core/Log.h"
#include "platform/linux/tray/StatusNotifierItem.h"
#include "platform/linux/desktop/X11.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// An icon that draws its picture at each size asked of it, rather than scaling one image.
class RenderedIconEngine : public QIconEngine
{
public:
    RenderedIconEngine(QImage image, Tray::ImageRenderer render) : m_image(std::move(image)), m_render(std::move(render))
    {
        m_base = (QSizeF(m_image.size()) / m_image.devicePixelRatio()).toSize();
        if (m_base.isEmpty())
            m_base = QSize(22, 22);
    }

    QIconEngine *clone() const override { return new RenderedIconEngine(m_image, m_render); }

    QString key() const override { return QStringLiteral("AmpervaleRenderedIconEngine"); }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const QImage image = drawn(QSize(int(std::lround(rect.width() * dpr)), int(std::lround(rect.height() * dpr))));
        const QSizeF logical = QSizeF(image.size()) / dpr;
        painter->drawImage(QRectF(rect.x() + (rect.width() - logical.width()) / 2.0,
                                  rect.y() + (rect.height() - logical.height()) / 2.0, logical.width(), logical.height()),
                           image);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return m_base.scaled(size, Qt::KeepAspectRatio);
    }

    // A square image of size, the picture centred in it.
    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const QImage image = drawn(size);
        QImage out(size, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter g(&out);
        g.drawImage(QPoint((size.width() - image.width()) / 2, (size.height() - image.height()) / 2), image);
        g.end();
        return QPixmap::fromImage(out);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(44, 44), QSize(48, 48), QSize(64, 64)};
    }

private:
    // The picture at the largest scale that fits pixels, with a device pixel ratio of 1.
    QImage drawn(const QSize &pixels) const
    {
        const qreal scale = std::min(qreal(pixels.width()) / m_base.width(), qreal(pixels.height()) / m_base.height());
        QImage image;
        if (m_render && scale > 0.0)
            image = m_render(scale);
        if (image.isNull())
            image = m_image.scaled(m_base.scaled(pixels, Qt::KeepAspectRatio), Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation);
        image.setDevicePixelRatio(1.0);
        return image;
    }

    QImage m_image;
    Tray::ImageRenderer m_render;
    QSize m_base;
};

// The desktop's colour scheme in a value of the settings portal (inside one or two variants): 1 dark,
// 2 light, 0 no preference or nothing known.
int colorSchemeFrom(QVariant value)
{
    for (int i = 0; i < 2 && value.canConvert<QDBusVariant>(); ++i)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    return ok && scheme <= 2 ? int(scheme) : 0;
}

// Tells the colour scheme the desktop's settings portal announces when it changes.
class ColorSchemeListener : public QObject
{
    Q_OBJECT

public:
    explicit ColorSchemeListener(std::function<void(int scheme)> changed) : m_changed(std::move(changed)) {}

public slots:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
    {
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            m_changed(colorSchemeFrom(value.variant()));
    }

private:
    std::function<void(int)> m_changed;
};

// The X screen number of the display the application runs on.
int screenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const int colon = display.lastIndexOf(':');
    const int dot = display.indexOf('.', colon);
    bool ok = false;
    const int number = dot > colon && colon >= 0 ? display.mid(dot + 1).toInt(&ok) : 0;
    return ok ? number : 0;
}

// Follows the owner of the XEmbed tray selection by the X server's events alone: a new tray
// manager announces itself with a MANAGER client message on the root window, and the manager's
// window is watched for its end (DestroyNotify). The selection is asked for only at the start and
// when one of these events comes.
class XTrayManagerTracker : public QAbstractNativeEventFilter
{
public:
    explicit XTrayManagerTracker(std::function<void()> changed) : m_changed(std::move(changed))
    {
        m_selection = x11::atom(QByteArray("_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber())).constData());
        m_managerAtom = x11::atom("MANAGER");
        // MANAGER is sent to the root window with the StructureNotify mask: added to what this
        // connection already selects there.
        addEventMask(x11::rootWindow());
        follow(x11::selectionOwner(m_selection));
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~XTrayManagerTracker() override
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    xcb_window_t owner() const { return m_owner; }

    // Asks the X server for the selection's owner now, catching up with a manager that ended while
    // its events are still on the way.
    void recheck()
    {
        if (x11::connection())
            changeTo(x11::selectionOwner(m_selection));
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(event);
            if (m->type == m_managerAtom && m->format == 32 && m->data.data32[1] == m_selection)
                changeTo(m->data.data32[2]);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto *d = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
            // A broken display connection answers nothing: the process is about to end.
            if (d->window == m_owner && m_owner != XCB_NONE)
                changeTo(x11::connection() ? x11::selectionOwner(m_selection) : XCB_NONE);
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    static void addEventMask(xcb_window_t window)
    {
        xcb_connection_t *c = x11::connection();
        if (!c || window == XCB_NONE)
            return;
        uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        if (xcb_get_window_attributes_reply_t *attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr)) {
            mask |= attributes->your_event_mask;
            std::free(attributes);
        }
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
    }

    // Watches owner's window; a manager that ended before it was watched is noticed by asking
    // once more.
    void follow(xcb_window_t owner)
    {
        for (int i = 0; i < 3 && owner != XCB_NONE; ++i) {
            m_owner = owner;
            addEventMask(owner);
            const xcb_window_t now = x11::selectionOwner(m_selection);
            if (now == owner)
                return;
            owner = now;
        }
        m_owner = owner;
    }

    void changeTo(xcb_window_t owner)
    {
        if (owner == m_owner)
            return;
        follow(owner);
        m_changed();
    }

    std::function<void()> m_changed;
    xcb_atom_t m_selection = XCB_NONE;
    xcb_atom_t m_managerAtom = XCB_NONE;
    xcb_window_t m_owner = XCB_NONE;
};

// How long an XEmbed tray must outlive a watcher that ended to count as the new host.
constexpr int kXEmbedSettleMs = 500;

// The pixel sizes offered to a StatusNotifierItem host.
const int kHostSizes[] = {16, 22, 24, 32, 44, 48, 64};

class LiveTray : public Tray
{
public:
    LiveTray() = default;

    bool isSystemTrayAvailable() const override
    {
        const_cast<LiveTray *>(this)->startTracking();
        return m_hostPresent;
    }

    void setVisible(bool visible) override
    {
        startTracking();
        m_wantsVisible = visible;
        placeItem();
    }

    bool isVisible() const override { return m_wantsVisible; }

    void setImage(const QImage &image, ImageRenderer render) override
    {
        m_image = image;
        m_render = std::move(render);
        if (m_icon)
            applyImage(*m_icon);
        if (m_sni)
            m_sni->setImages(hostImages());
    }

    // The tray hosts differ in whether they read markup in tooltips: the text is escaped, so it
    // shows as given everywhere that does, and markup-free text is unchanged elsewhere.
    void setToolTip(const QString &text) override
    {
        m_toolTip = text.toHtmlEscaped();
        if (m_icon)
            m_icon->setToolTip(m_toolTip);
        if (m_sni)
            m_sni->setToolTip(m_toolTip);
    }

    void setMenu(QMenu *menu) override
    {
        m_menu = menu;
        if (m_icon)
            m_icon->setContextMenu(menu);
        if (m_sni)
            m_sni->setMenu(menu);
    }

    bool showMessage(const QString &title, const QString &text) override
    {
        // A StatusNotifierItem host shows no balloons.
        if (!m_wantsVisible || !m_icon || usesStatusNotifierItem() || !QSystemTrayIcon::supportsMessages())
            return false;
        m_icon->showMessage(title, text, QSystemTrayIcon::Information);
        return true;
    }

    QColor panelTextColor() const override
    {
        auto *self = const_cast<LiveTray *>(this);
        self->startTracking();
        if (!m_panelTextKnown) {
            self->m_panelText = self->readPanelTextColor();
            self->m_panelTextKnown = true;
        }
        return m_panelText;
    }

private:
    // --- The item -----------------------------------------------------------------------------

    // A StatusNotifierItem host is used whenever a watcher runs; the XEmbed tray otherwise.
    bool usesStatusNotifierItem() const { return !m_watcherOwner.isEmpty(); }

    // The item where it can show now: registered with the watcher, or (on X11) the XEmbed item.
    void placeItem()
    {
        if (m_sni) {
            m_sni->setWatcher(m_watcherOwner);
            m_sni->setShown(m_wantsVisible && usesStatusNotifierItem());
        }
        // QSystemTrayIcon is made only while no watcher runs: Qt then chooses its XEmbed item, and
        // keeps that choice for the process.
        if (m_wantsVisible && !usesStatusNotifierItem() && x11::connection() && !m_xembedSettling)
            icon().show();
        else if (m_icon)
            m_icon->hide();
    }

    QSystemTrayIcon &icon()
    {
        if (!m_icon) {
            m_icon = std::make_unique<QSystemTrayIcon>();
            applyImage(*m_icon);
            m_icon->setToolTip(m_toolTip);
            m_icon->setContextMenu(m_menu);
            // A left click opens the menu too, as the menu is the item's only content: at the item's
            // place where the host tells it.
            QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                             [this](QSystemTrayIcon::ActivationReason reason) {
                                 if (reason == QSystemTrayIcon::Trigger && m_icon)
                                     popUpMenuAt(m_icon->geometry());
                             });
        }
        return *m_icon;
    }

    void applyImage(QSystemTrayIcon &item)
    {
        item.setIcon(m_image.isNull() ? QIcon() : QIcon(new RenderedIconEngine(m_image, m_render)));
    }

    QList<QImage> hostImages() const
    {
        QList<QImage> images;
        if (m_image.isNull())
            return images;
        RenderedIconEngine engine(m_image, m_render);
        for (int size : kHostSizes)
            images.append(engine.pixmap(QSize(size, size), QIcon::Normal, QIcon::Off).toImage());
        return images;
    }

    // The menu at item (its place on the screen): under it on a panel at the top of the screen,
    // above it on one at the bottom.
    void popUpMenuAt(const QRect &item)
    {
        QMenu *menu = m_menu;
        if (!menu || !item.isValid())
            return;
        QScreen *screen = QGuiApplication::screenAt(item.center());
        const QRect area = screen ? screen->availableGeometry() : QRect();
        const QSize size = menu->sizeHint();
        QPoint at(item.left(), item.bottom() + 1);
        if (area.isValid()) {
            if (item.center().y() > area.center().y())
                at.setY(item.top() - size.height());
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
        }
        menu->popup(at);
    }

    // A StatusNotifierItem host's click at a point of the screen; hosts that give none give (0, 0).
    void popUpMenuAtPoint(QPoint at)
    {
        if (at.isNull())
            at = QCursor::pos();
        popUpMenuAt(QRect(at, QSize(1, 1)));
    }

    // --- The tray host ------------------------------------------------------------------------

    void startTracking()
    {
        if (m_tracking || !qGuiApp)
            return;
        m_tracking = true;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            m_sni = std::make_unique<StatusNotifierItem>(bus);
            m_sni->setTitle(QCoreApplication::applicationName());
            m_sni->setToolTip(m_toolTip);
            m_sni->setImages(hostImages());
            m_sni->setMenu(m_menu);
            m_sni->setMenuRequest([this](QPoint at) { popUpMenuAtPoint(at); });
            m_sni->setHeldObserver([this](const QString &owner) {
                if (!owner.isEmpty())
                    m_sniHost = owner;
                checkHost();
            });
            m_watcher = std::make_unique<QDBusServiceWatcher>(kWatcherService, bus,
                                                              QDBusServiceWatcher::WatchForOwnerChange);
            QObject::connect(m_watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, m_watcher.get(),
                             [this](const QString &, const QString &, const QString &newOwner) {
                                 if (!m_watcherOwner.isEmpty() && newOwner.isEmpty())
                                     settleXEmbedTray();
                                 m_watcherOwner = newOwner;
                                 if (m_sniHost != newOwner)
                                     m_sniHost.clear();
                                 placeItem();
                                 checkHost();
                             });
            if (QDBusConnectionInterface *iface = bus.interface()) {
                const QDBusReply<QString> owner = iface->serviceOwner(kWatcherService);
                m_watcherOwner = owner.isValid() ? owner.value() : QString();
            }
            m_schemeListener = std::make_unique<ColorSchemeListener>([this](int scheme) {
                qCInfo(lcDesktop, "The desktop's colour scheme changed: the tray item's artwork follows it.");
                setColorScheme(scheme);
            });
            // The slot's argument type is looked up by its name: known only once registered.
            qRegisterMetaType<QDBusVariant>();
            if (!bus.connect(QString(), QStringLiteral("/org/freedesktop/portal/desktop"),
                             QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"),
                             m_schemeListener.get(), SLOT(settingChanged(QString, QString, QDBusVariant))))
                qCWarning(lcDesktop, "The desktop's colour scheme cannot be followed: its changes are not heard.");
            askColorScheme(bus);
        }
        if (x11::connection())
            m_xtray = std::make_unique<XTrayManagerTracker>([this] { checkHost(); });
        m_hostPresent = hostPresent();
        m_hostSeen = hostIdentity();
        placeItem();
    }

    xcb_window_t xembedHost() const { return m_xtray ? m_xtray->owner() : xcb_window_t(XCB_NONE); }

    // The XEmbed tray that counts as a host: none while it settles.
    xcb_window_t countedXEmbedHost() const { return m_xembedSettling ? xcb_window_t(XCB_NONE) : xembedHost(); }

    // A StatusNotifierItem host counts once it holds the item; an XEmbed tray while no watcher runs.
    bool hostPresent() const
    {
        return !m_sniHost.isEmpty() || (!usesStatusNotifierItem() && countedXEmbedHost() != XCB_NONE);
    }

    QString hostIdentity() const
    {
        return QString::number(usesStatusNotifierItem() ? 0 : countedXEmbedHost()) + QLatin1Char('/') + m_sniHost;
    }

    // The watcher ended while an XEmbed tray runs. A panel that hosts both kinds of tray
    // (xfce4-panel) ends both at once, but the X server tells of its tray's end later than the
    // session bus of its watcher's: its tray, already being destroyed, must not count as a new host.
    // The XEmbed tray counts only once it is still there a moment later, asked of the X server
    // itself then.
    void settleXEmbedTray()
    {
        if (xembedHost() == XCB_NONE)
            return;
        m_xembedSettling = true;
        if (!m_settleTimer) {
            m_settleTimer = std::make_unique<QTimer>();
            m_settleTimer->setSingleShot(true);
            QObject::connect(m_settleTimer.get(), &QTimer::timeout, m_settleTimer.get(), [this] {
                m_xembedSettling = false;
                if (m_xtray)
                    m_xtray->recheck();
                placeItem();
                checkHost();
            });
        }
        m_settleTimer->start(kXEmbedSettleMs);
    }

    void checkHost()
    {
        const QString identity = hostIdentity();
        if (identity == m_hostSeen)
            return;
        m_hostSeen = identity;
        const bool present = hostPresent();
        if (m_hostPresent) {
            qCWarning(lcDesktop, "The tray host went away: the tray item is not shown until a tray host starts.");
            m_hostPresent = false;
            hostDidChange(false);
        }
        if (!present)
            return;
        qCInfo(lcDesktop).noquote() << QStringLiteral("A tray host started (%1): the tray item is shown in it.")
                                           .arg(m_sniHost.isEmpty() ? QStringLiteral("XEmbed system tray")
                                                                    : QStringLiteral("StatusNotifierItem host"));
        m_hostPresent = true;
        m_panelTextKnown = false;
        // A new XEmbed item for the new tray: the former one belonged to the tray that ended.
        if (m_icon && m_sniHost.isEmpty()) {
            m_icon.reset();
            placeItem();
        }
        hostDidChange(true);
    }

    // --- The panel's colours ------------------------------------------------------------------

    QColor readPanelTextColor()
    {
        if (!usesStatusNotifierItem() && xembedHost() != XCB_NONE) {
            const QList<quint32> colors =
                x11::cardinalProperty(xembedHost(), x11::atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL);
            if (colors.size() >= 3)
                return QColor(int(colors[0] >> 8) & 0xff, int(colors[1] >> 8) & 0xff, int(colors[2] >> 8) & 0xff);
        }
        switch (m_colorScheme) {
        case 1:   // dark
            return QColor(Qt::white);
        case 2:   // light
            return QColor(Qt::black);
        default:   // nothing known
            return QColor();
        }
    }

    // Asks the settings portal for the desktop's colour scheme without waiting: a portal that is slow
    // to start answers when it can, and the picture is drawn again then.
    void askColorScheme(QDBusConnection &bus)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
        call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
        auto *answer = new QDBusPendingCallWatcher(bus.asyncCall(call), m_schemeListener.get());
        QObject::connect(answer, &QDBusPendingCallWatcher::finished, answer, [this](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            const QDBusMessage reply = call->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                setColorScheme(colorSchemeFrom(reply.arguments().constFirst()));
        });
    }

    void setColorScheme(int scheme)
    {
        if (scheme == m_colorScheme)
            return;
        m_colorScheme = scheme;
        m_panelTextKnown = false;
        panelDidChange();
    }

    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<StatusNotifierItem> m_sni;
    bool m_wantsVisible = false;
    QImage m_image;
    ImageRenderer m_render;
    QString m_toolTip;
    QPointer<QMenu> m_menu;

    bool m_tracking = false;
    bool m_hostPresent = false;
    QString m_hostSeen;
    QString m_watcherOwner;   // the StatusNotifierWatcher's owner; "" : none runs
    QString m_sniHost;        // the watcher's owner once it holds the item
    std::unique_ptr<XTrayManagerTracker> m_xtray;
    bool m_xembedSettling = false;   // the XEmbed tray does not count yet (see settleXEmbedTray)
    std::unique_ptr<QTimer> m_settleTimer;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    std::unique_ptr<ColorSchemeListener> m_schemeListener;

    int m_colorScheme = 0;   // the settings portal's: 1 dark, 2 light, 0 none or not known (yet)
    bool m_panelTextKnown = false;
    QColor m_panelText;
};

} // namespace

std::unique_ptr<Tray> createLiveTray()
{
    return std::make_unique<LiveTray>();
}

} // namespace platform

#include "LiveTray.moc"

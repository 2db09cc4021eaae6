/*
 * Implements the platform Tray over QSystemTrayIcon and follows a tray host as it comes and goes.
 * LiveTray creates its QSystemTrayIcon lazily and keeps the image, renderer, escaped tooltip, menu
 * and wanted visibility, so it can build the item again for a new host. Host tracking starts on
 * first use. A D-Bus watcher follows the owner of the StatusNotifierWatcher name, and on X11 a
 * timer re-reads the owner of the system-tray selection. checkHost compares a combined identity of
 * both and reports changes through hostDidChange. The panel text colour comes from the XEmbed
 * tray's colour property, else from the settings portal's colour scheme, and is cached until the
 * scheme or the host changes.
 */
#include "platform/linux/LiveTray.h"

#include "platform/core/Log.h"
#include "platform/linux/X11.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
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

namespace platform {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
// The X tray selection owner is re-read at this interval, so a new or vanished XEmbed tray is
// noticed within about 1.5 s.
constexpr int kHostPollMs = 1500;
// Bounds the blocking portal Read in colorScheme. A missing or silent portal delays reading the
// panel colour by at most half a second.
constexpr int kPortalTimeoutMs = 500;

// An icon that draws its picture at each size asked of it, rather than scaling one image.
class RenderedIconEngine : public QIconEngine
{
public:
    RenderedIconEngine(QImage image, Tray::ImageRenderer render) : m_image(std::move(image)), m_render(std::move(render))
    {
        // m_base is the picture's logical size: a 44x44 image at device pixel ratio 2 gives 22x22.
        // An empty size falls back to 22x22, so drawn() never divides by a zero width or height.
        m_base = (QSizeF(m_image.size()) / m_image.devicePixelRatio()).toSize();
        if (m_base.isEmpty())
            m_base = QSize(22, 22);
    }

    // The clone gets copies of the stored image and the renderer, so the two engines draw the same
    // picture independently.
    QIconEngine *clone() const override { return new RenderedIconEngine(m_image, m_render); }

    QString key() const override { return QStringLiteral("AmpervaleRenderedIconEngine"); }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        // Asks for the device's physical pixels: a 22x22 rect on a ratio-2 device requests 44x44.
        // The result is mapped back to logical size and centred in rect, because drawn() keeps the
        // aspect ratio and may be smaller on one axis.
        const QImage image = drawn(QSize(int(std::lround(rect.width() * dpr)), int(std::lround(rect.height() * dpr))));
        const QSizeF logical = QSizeF(image.size()) / dpr;
        painter->drawImage(QRectF(rect.x() + (rect.width() - logical.width()) / 2.0,
                                  rect.y() + (rect.height() - logical.height()) / 2.0, logical.width(), logical.height()),
                           image);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        // Keeps the base aspect ratio. A 22x22 base in a 32x16 request reports 16x16.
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
        // These are the sizes reported to callers that pick from a list; any other size can still
        // be drawn by pixmap() or paint().
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(44, 44), QSize(48, 48), QSize(64, 64)};
    }

private:
    // The picture at the largest scale that fits pixels, with a device pixel ratio of 1.
    QImage drawn(const QSize &pixels) const
    {
        // The smaller axis ratio decides, so the picture fits both ways. A 22x22 base and 44x32
        // pixels give 32/22, about 1.45.
        const qreal scale = std::min(qreal(pixels.width()) / m_base.width(), qreal(pixels.height()) / m_base.height());
        QImage image;
        // The renderer is called only with a positive scale. With no renderer, or a null image
        // from it, the stored image is smoothly scaled to the same fitted size instead.
        if (m_render && scale > 0.0)
            image = m_render(scale);
        if (image.isNull())
            image = m_image.scaled(m_base.scaled(pixels, Qt::KeepAspectRatio), Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation);
        // The ratio is forced to 1 so callers can treat the image size as pixels; paint() applies
        // the device ratio itself.
        image.setDevicePixelRatio(1.0);
        return image;
    }

    QImage m_image;
    Tray::ImageRenderer m_render;
    QSize m_base;
};

// Tells when the desktop's settings portal announces a new colour scheme.
class ColorSchemeListener : public QObject
{
    Q_OBJECT

public:
    explicit ColorSchemeListener(std::function<void()> changed) : m_changed(std::move(changed)) {}

public slots:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &)
    {
        // The announced value is ignored. The callback only marks the cached colour stale, and
        // colorScheme() reads it again later.
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            m_changed();
    }

private:
    std::function<void()> m_changed;
};

// The X screen number of the display the application runs on.
int screenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const int colon = display.lastIndexOf(':');
    const int dot = display.indexOf('.', colon);
    bool ok = false;
    // ":0.1" gives 1. No colon, no dot after the last colon, or a part that is not a number gives
    // 0.
    const int number = dot > colon && colon >= 0 ? display.mid(dot + 1).toInt(&ok) : 0;
    return ok ? number : 0;
}

class LiveTray : public Tray
{
public:
    LiveTray() = default;

    bool isSystemTrayAvailable() const override
    {
        // Tracking starts lazily even from this const query. The answer is true if either a
        // tracked host exists or Qt itself reports a system tray.
        const_cast<LiveTray *>(this)->startTracking();
        return m_hostPresent || QSystemTrayIcon::isSystemTrayAvailable();
    }

    void setVisible(bool visible) override
    {
        startTracking();
        // The wish is kept so that an item rebuilt for a new host is shown again only if it was
        // asked for. Hiding never creates an item.
        m_wantsVisible = visible;
        if (visible)
            icon().show();
        else if (m_icon)
            m_icon->hide();
    }

    bool isVisible() const override { return m_icon && m_icon->isVisible(); }

    void setImage(const QImage &image, ImageRenderer render) override
    {
        m_image = image;
        m_render = std::move(render);
        applyImage(icon());
    }

    // The tray hosts differ in whether they read markup in tooltips: the text is escaped, so it
    // shows as given everywhere that does, and markup-free text is unchanged elsewhere.
    void setToolTip(const QString &text) override
    {
        // Stored in escaped form, so a rebuilt item in checkHost gets the same text.
        m_toolTip = text.toHtmlEscaped();
        icon().setToolTip(m_toolTip);
    }

    void setMenu(QMenu *menu) override
    {
        m_menu = menu;
        // A null menu with no item yet creates nothing; a real menu creates the item so it can
        // hold the menu.
        if (menu || m_icon)
            icon().setContextMenu(menu);
    }

    bool showMessage(const QString &title, const QString &text) override
    {
        // False tells the caller nothing was shown: there is no visible item, or Qt reports that
        // the platform cannot show messages.
        if (!isVisible() || !QSystemTrayIcon::supportsMessages())
            return false;
        m_icon->showMessage(title, text, QSystemTrayIcon::Information);
        return true;
    }

    QColor panelTextColor() const override
    {
        auto *self = const_cast<LiveTray *>(this);
        self->startTracking();
        // The colour is read once and cached. A colour-scheme signal or a new host clears
        // m_panelTextKnown, so the next call reads it again.
        if (!m_panelTextKnown) {
            self->m_panelText = self->readPanelTextColor();
            self->m_panelTextKnown = true;
        }
        return m_panelText;
    }

private:
    QSystemTrayIcon &icon()
    {
        if (!m_icon) {
            // The activation handler uses the item itself as its context, so it goes away when
            // checkHost resets m_icon.
            m_icon = std::make_unique<QSystemTrayIcon>();
            // A left click opens the menu too, as the menu is the item's only content: at the item's
            // place where the host tells it (XEmbed); a StatusNotifierItem host shows the menu it
            // carries itself.
            QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                             [this](QSystemTrayIcon::ActivationReason reason) {
                                 if (reason == QSystemTrayIcon::Trigger)
                                     popUpMenuAtItem();
                             });
        }
        return *m_icon;
    }

    void applyImage(QSystemTrayIcon &item)
    {
        // A null image gives an empty icon. Otherwise each call builds a new engine holding copies
        // of the image and renderer.
        item.setIcon(m_image.isNull() ? QIcon() : QIcon(new RenderedIconEngine(m_image, m_render)));
    }

    void popUpMenuAtItem()
    {
        QMenu *menu = m_icon ? m_icon->contextMenu() : nullptr;
        const QRect item = m_icon ? m_icon->geometry() : QRect();
        // Nothing is shown without a menu, or when the item reports no valid geometry.
        if (!menu || !item.isValid())
            return;
        QScreen *screen = QGuiApplication::screenAt(item.center());
        const QRect area = screen ? screen->availableGeometry() : QRect();
        const QSize size = menu->sizeHint();
        // Under the item on a panel at the top of the screen, above it on one at the bottom.
        QPoint at(item.left(), item.bottom() + 1);
        if (area.isValid()) {
            // An item below the centre of the available area is taken to be on a bottom panel, so
            // the menu opens above it.
            if (item.center().y() > area.center().y())
                at.setY(item.top() - size.height());
            // Keeps the menu's right edge on screen. std::max pins it to the left edge when the
            // menu is wider than the area. For example, with area x 0..1919, a 300-wide menu and
            // item left 1800, the menu is placed at x 1619.
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
        }
        menu->popup(at);
    }

    // --- The tray host ------------------------------------------------------------------------

    void startTracking()
    {
        // Runs once, and only after a QGuiApplication exists; earlier calls return and leave it to
        // a later call.
        if (m_tracking || !qGuiApp)
            return;
        m_tracking = true;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            m_watcher = std::make_unique<QDBusServiceWatcher>(kWatcherService, bus,
                                                              QDBusServiceWatcher::WatchForOwnerChange);
            QObject::connect(m_watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, m_watcher.get(),
                             [this](const QString &, const QString &, const QString &newOwner) {
                                 // The new owner is empty when the name is released, and an empty
                                 // m_sniHost means there is no StatusNotifierItem host.
                                 m_sniHost = newOwner;
                                 checkHost();
                             });
            if (QDBusConnectionInterface *iface = bus.interface()) {
                const QDBusReply<QString> owner = iface->serviceOwner(kWatcherService);
                // A failed owner query counts as no host.
                m_sniHost = owner.isValid() ? owner.value() : QString();
            }
            // A new scheme is read when the picture is next drawn (the next output tick).
            m_schemeListener = std::make_unique<ColorSchemeListener>([this] {
                qCInfo(lcDesktop, "The desktop's colour scheme changed: the tray item's artwork follows it.");
                m_panelTextKnown = false;
            });
            // The empty service name accepts the signal from any sender on the portal path. The
            // slot is matched by its signature string.
            bus.connect(QString(), QStringLiteral("/org/freedesktop/portal/desktop"),
                        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"),
                        m_schemeListener.get(), SLOT(settingChanged(QString, QString, QDBusVariant)));
        }
        if (x11::connection()) {
            // The selection name ends in the X screen number, for example _NET_SYSTEM_TRAY_S0 on
            // DISPLAY ":0.0".
            m_trayAtom = x11::atom(QByteArray("_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber())).constData());
            m_xembedHost = x11::selectionOwner(m_trayAtom);
            // The X server announces a new tray manager to the windows that ask; asking is cheap,
            // so the owner of the tray selection is looked at now and then.
            m_poll = std::make_unique<QTimer>();
            QObject::connect(m_poll.get(), &QTimer::timeout, m_poll.get(), [this] {
                // A broken display connection answers nothing: the process is about to end.
                if (!x11::connection()) {
                    m_poll->stop();
                    return;
                }
                m_xembedHost = x11::selectionOwner(m_trayAtom);
                checkHost();
            });
            m_poll->start(kHostPollMs);
        }
        // The starting state is recorded without calling hostDidChange, so only later changes are
        // reported.
        m_hostPresent = hostPresent();
        m_hostSeen = hostIdentity();
    }

    bool hostPresent() const { return m_xembedHost != XCB_NONE || !m_sniHost.isEmpty(); }

    QString hostIdentity() const
    {
        // The window id and the bus owner are joined into one string, "0/" when there is neither,
        // so a change to either part counts as a new host.
        return QString::number(m_xembedHost) + QLatin1Char('/') + m_sniHost;
    }

    void checkHost()
    {
        const QString identity = hostIdentity();
        if (identity == m_hostSeen)
            return;
        m_hostSeen = identity;
        const bool present = hostPresent();
        // A switch from one host straight to another is still reported as gone first:
        // hostDidChange(false), then hostDidChange(true).
        if (m_hostPresent) {
            qCWarning(lcDesktop, "The tray host went away: the tray item is not shown until a tray host starts.");
            m_hostPresent = false;
            hostDidChange(false);
        }
        if (!present)
            return;
        qCInfo(lcDesktop).noquote() << QStringLiteral("A tray host started (%1): the tray item is shown in it.")
                                           .arg(m_xembedHost != XCB_NONE ? QStringLiteral("XEmbed system tray")
                                                                         : QStringLiteral("StatusNotifierItem host"));
        m_hostPresent = true;
        m_panelTextKnown = false;
        // A new item for the new host: the former one belonged to the host that ended.
        if (m_icon) {
            const bool visible = m_wantsVisible;
            // The old item is destroyed, and the new one gets the stored image, tooltip and menu.
            // A menu that was deleted meanwhile comes back null through the QPointer.
            m_icon.reset();
            QSystemTrayIcon &item = icon();
            applyImage(item);
            item.setToolTip(m_toolTip);
            item.setContextMenu(m_menu);
            if (visible)
                item.show();
        }
        hostDidChange(true);
    }

    // --- The panel's colours ------------------------------------------------------------------

    QColor readPanelTextColor()
    {
        if (m_xembedHost != XCB_NONE) {
            const QList<quint32> colors =
                x11::cardinalProperty(m_xembedHost, x11::atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL);
            // Only the first three values are used, as red, green and blue with 16 bits each. The
            // shift keeps the high byte, so 0xffff becomes 255.
            if (colors.size() >= 3)
                return QColor(int(colors[0] >> 8) & 0xff, int(colors[1] >> 8) & 0xff, int(colors[2] >> 8) & 0xff);
        }
        // Without tray colours, a light scheme gives black text; a dark or unknown scheme gives
        // white.
        switch (colorScheme()) {
        case 2:   // light
            return QColor(Qt::black);
        default:   // dark, or nothing known
            return QColor(Qt::white);
        }
    }

    // The desktop's colour scheme from the settings portal: 1 dark, 2 light, 0 no preference or
    // nothing known.
    static int colorScheme()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return 0;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
        call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
        // Blocks for at most kPortalTimeoutMs. An error reply, a timeout or a reply with no
        // arguments gives 0.
        const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return 0;
        QVariant value = reply.arguments().constFirst();
        // Read answers the value inside one or two variants.
        for (int i = 0; i < 2 && value.canConvert<QDBusVariant>(); ++i)
            value = value.value<QDBusVariant>().variant();
        bool ok = false;
        const uint scheme = value.toUInt(&ok);
        // A value that is not a number, or is above 2, counts as no preference.
        return ok && scheme <= 2 ? int(scheme) : 0;
    }

    std::unique_ptr<QSystemTrayIcon> m_icon;
    bool m_wantsVisible = false;
    QImage m_image;
    ImageRenderer m_render;
    QString m_toolTip;
    QPointer<QMenu> m_menu;

    bool m_tracking = false;
    bool m_hostPresent = false;
    // The last identity compared in checkHost; m_hostPresent is the presence last reported.
    QString m_hostSeen;
    xcb_atom_t m_trayAtom = XCB_NONE;
    xcb_window_t m_xembedHost = XCB_NONE;
    QString m_sniHost;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    std::unique_ptr<ColorSchemeListener> m_schemeListener;
    std::unique_ptr<QTimer> m_poll;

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

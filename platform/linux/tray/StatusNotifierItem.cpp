/*
 * Publishes the application's tray item on the session bus and registers it with the
 * StatusNotifierWatcher. The public StatusNotifierItem forwards to Private, which owns the
 * exported object, its adaptor (the properties and click slots that hosts read and call) and the
 * dbusmenu exporter. setWatcher and setShown each run update(): it bumps a generation counter,
 * clears the held state, exports the item when needed and calls RegisterStatusNotifierItem. That
 * call's reply, or a later StatusNotifierItemRegistered signal, leads to confirm(), which reads
 * the watcher's item list and sets held only when the item is listed. Replies stamped with an
 * older generation are dropped, so only the latest update can set held.
 */
#include "platform/linux/tray/StatusNotifierItem.h"

#include "platform/core/Log.h"
#include "platform/linux/tray/DBusMenuExporter.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QtEndian>

namespace {

// One icon image as sent on the bus: a structure of width, height and pixel bytes, written and
// read by the operators below.
struct SniPixmap
{
    int width = 0;
    int height = 0;
    // Filled by toPixmap with width * height * 4 bytes.
    QByteArray argb;   // ARGB32, network byte order
};
using SniPixmapList = QList<SniPixmap>;

// The ToolTip property's structure; the adaptor fills only the title field.
struct SniToolTip
{
    QString iconName;
    SniPixmapList pixmaps;
    QString title;
    QString text;
};

} // namespace

// Declared at file scope so that Private can register these types with qDBusRegisterMetaType and
// the adaptor can use them as property types.
Q_DECLARE_METATYPE(SniPixmap)
Q_DECLARE_METATYPE(SniToolTip)

namespace {

// The field order here fixes the D-Bus signature (iiay); operator>> must read the fields in the
// same order.
QDBusArgument &operator<<(QDBusArgument &out, const SniPixmap &p)
{
    out.beginStructure();
    out << p.width << p.height << p.argb;
    out.endStructure();
    return out;
}

// Mirrors operator<<; changing one without the other breaks the reading of these structures.
const QDBusArgument &operator>>(const QDBusArgument &in, SniPixmap &p)
{
    in.beginStructure();
    in >> p.width >> p.height >> p.argb;
    in.endStructure();
    return in;
}

// The pixmap list is marshalled as an array of the structures above, giving the signature
// (sa(iiay)ss).
QDBusArgument &operator<<(QDBusArgument &out, const SniToolTip &t)
{
    out.beginStructure();
    out << t.iconName << t.pixmaps << t.title << t.text;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, SniToolTip &t)
{
    in.beginStructure();
    in >> t.iconName >> t.pixmaps >> t.title >> t.text;
    in.endStructure();
    return in;
}

// The watcher's well-known bus name, used as the call and signal service; its interface string
// happens to be identical.
const QString kItemWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
// Path of the exported item; lists() also accepts bus names with this path appended.
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

// Each pixel is written big-endian whatever the host order, so an opaque red QRgb 0xFFFF0000
// becomes the bytes FF FF 00 00 (A, R, G, B).
SniPixmap toPixmap(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    SniPixmap p;
    p.width = argb.width();
    p.height = argb.height();
    // Widened to qsizetype before multiplying, so the byte count is not computed in int.
    p.argb.resize(qsizetype(p.width) * p.height * 4);
    auto *out = reinterpret_cast<quint32 *>(p.argb.data());
    for (int y = 0; y < p.height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < p.width; ++x)
            *out++ = qToBigEndian(quint32(line[x]));
    }
    return p;
}

} // namespace

namespace platform {

// The object on the bus: the org.kde.StatusNotifierItem interface.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ emptyName)
    Q_PROPERTY(QString IconThemePath READ emptyName)
    Q_PROPERTY(SniPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyName)
    Q_PROPERTY(SniPixmapList OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyName)
    Q_PROPERTY(SniPixmapList AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyName)
    Q_PROPERTY(SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    // The parent is Private's plain QObject, the object registered at kItemPath; ExportAdaptors
    // exposes this interface on it.
    explicit StatusNotifierItemAdaptor(QObject *parent) : QDBusAbstractAdaptor(parent) {}

    // Properties are computed when a host reads them; Category, Status and WindowId are fixed
    // values.
    QString category() const { return QStringLiteral("Hardware"); }
    QString id() const { return QCoreApplication::applicationName(); }
    QString title() const { return m_title; }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    // Serves every name property: with no icon names, hosts fall back to the pixmap properties.
    QString emptyName() const { return QString(); }
    SniPixmapList iconPixmap() const { return m_pixmaps; }
    SniPixmapList noPixmaps() const { return {}; }
    // The tooltip text goes into the title field; the icon name, pixmaps and body text stay empty.
    SniToolTip toolTip() const { return {QString(), {}, m_toolTip, QString()}; }
    bool itemIsMenu() const { return true; }
    // Points hosts at the object DBusMenuExporter registers, so they can draw the menu themselves.
    QDBusObjectPath menu() const { return QDBusObjectPath(DBusMenuExporter::objectPath()); }

    // Written directly by the StatusNotifierItem setters, which then emit the matching New*
    // signal.
    QString m_title;
    SniPixmapList m_pixmaps;
    QString m_toolTip;
    StatusNotifierItem::MenuRequest m_menuRequest;

public slots:
    // A left click and a right click both ask for the menu; SecondaryActivate and Scroll do
    // nothing.
    void Activate(int x, int y) { requestMenu(x, y); }
    void ContextMenu(int x, int y) { requestMenu(x, y); }
    void SecondaryActivate(int, int) {}
    void Scroll(int, const QString &) {}

signals:
    // These signals carry no values; hosts re-read the properties they name.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    // Queued so the D-Bus call returns to the host before the request runs; the request and point
    // are copied, so a later setMenuRequest does not change a queued call.
    void requestMenu(int x, int y)
    {
        // Answered first: the menu runs its own event loop on some styles.
        if (m_menuRequest)
            QMetaObject::invokeMethod(
                this, [request = m_menuRequest, at = QPoint(x, y)] { request(at); }, Qt::QueuedConnection);
    }
};

// Receives the watcher's StatusNotifierItemRegistered signal.
class WatcherSignals : public QObject
{
    Q_OBJECT

public:
    explicit WatcherSignals(std::function<void()> registered) : m_registered(std::move(registered)) {}

public slots:
    // The registered service name is ignored: any registration triggers the recheck set up in
    // Private.
    void itemRegistered(const QString &) { m_registered(); }

private:
    std::function<void()> m_registered;
};

class StatusNotifierItem::Private
{
public:
    explicit Private(QDBusConnection connection) : bus(std::move(connection))
    {
        // Counts Private objects in the process so each gets its own name, e.g. pid 4242, second
        // item: org.kde.StatusNotifierItem-4242-2; it never goes down, so names are not reused.
        static int instances = 0;
        service = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++instances);
        // Must happen before any property of these types is marshalled.
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmapList>();
        qDBusRegisterMetaType<SniToolTip>();
        adaptor = new StatusNotifierItemAdaptor(&object);
        // Any new registration at the watcher rechecks its list while the item is exported but not
        // yet held, e.g. after a refusal.
        watcherSignals = std::make_unique<WatcherSignals>([this] {
            if (held.isEmpty() && exported)
                confirm(generation);
        });
        // The destructor disconnects with exactly these arguments; the two must stay identical for
        // the disconnect to match.
        bus.connect(kItemWatcherService, kWatcherPath, kWatcherInterface, QStringLiteral("StatusNotifierItemRegistered"),
                    watcherSignals.get(), SLOT(itemRegistered(QString)));
    }

    ~Private()
    {
        // Disconnected first, so the watcher's signal cannot reach confirm while Private is being
        // torn down.
        bus.disconnect(kItemWatcherService, kWatcherPath, kWatcherInterface, QStringLiteral("StatusNotifierItemRegistered"),
                       watcherSignals.get(), SLOT(itemRegistered(QString)));
        withdraw();
    }

    // Registers with the current watcher when the item is shown and one runs, else takes the item
    // off the bus.
    void update()
    {
        // Replies carrying an earlier generation are ignored from here on.
        ++generation;
        // Held is cleared on every update; only a confirm issued after this update can set it
        // again.
        setHeld(QString());
        // A shown item with no watcher or no connection stays exported, ready for the next
        // watcher; only hiding withdraws it.
        if (!shown || watcher.isEmpty() || !bus.isConnected()) {
            if (!shown)
                withdraw();
            return;
        }
        if (!exported) {
            // Object, menu and service are registered in that order; on any failure the object and
            // menu registrations are undone and exported stays false, so the next update tries
            // again.
            if (!bus.registerObject(kItemPath, &object, QDBusConnection::ExportAdaptors) || !menuExporter.registerOn(bus)
                || !bus.registerService(service)) {
                qCWarning(lcDesktop).noquote()
                    << QStringLiteral("The tray item cannot be offered on the session bus: %1").arg(bus.lastError().message());
                bus.unregisterObject(kItemPath);
                menuExporter.unregister();
                return;
            }
            exported = true;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(kItemWatcherService, kWatcherPath, kWatcherInterface,
                                                           QStringLiteral("RegisterStatusNotifierItem"));
        call << service;
        // Captured by the reply handler, which compares it with generation when the reply arrives.
        const int asked = generation;
        // Parented to object, so pending calls are deleted along with Private.
        auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(call), &object);
        QObject::connect(pending, &QDBusPendingCallWatcher::finished, &object, [this, asked](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            if (asked != generation)
                return;
            if (w->isError()) {
                qCWarning(lcDesktop).noquote()
                    << QStringLiteral("The StatusNotifierItem host did not take the tray item: %1").arg(w->error().message());
                return;
            }
            // A successful call is not enough: the item counts as held only once the watcher lists
            // it.
            confirm(asked);
        });
    }

    // Asks the watcher whether it lists the item.
    void confirm(int asked)
    {
        // Properties.Get on the watcher; the reply is a variant holding the string array of
        // registered items.
        QDBusMessage get = QDBusMessage::createMethodCall(kItemWatcherService, kWatcherPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << kWatcherInterface << QStringLiteral("RegisteredStatusNotifierItems");
        auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(get), &object);
        QObject::connect(pending, &QDBusPendingCallWatcher::finished, &object, [this, asked](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *w;
            // A stale or failed reply leaves held as it is, which is empty after any update.
            if (asked != generation || reply.isError())
                return;
            const QStringList items = qdbus_cast<QStringList>(reply.value().variant());
            if (lists(items))
                setHeld(watcher);
        });
    }

    // Watchers list an item by the name it gave, by that name or the sender's unique name with the
    // object path appended, or by the unique name alone.
    bool lists(const QStringList &items) const
    {
        // With unique name ":1.42" and service org.kde.StatusNotifierItem-4242-1, the entries
        // matched are ":1.42", ":1.42/StatusNotifierItem", the service itself and the service plus
        // that path.
        const QString unique = bus.baseService();
        for (const QString &item : items)
            for (const QString &name : {service, unique})
                if (item == name || item == name + kItemPath)
                    return true;
        return false;
    }

    // Undoes update's export; does nothing while nothing is exported.
    void withdraw()
    {
        if (!exported)
            return;
        bus.unregisterService(service);
        bus.unregisterObject(kItemPath);
        menuExporter.unregister();
        exported = false;
    }

    void setHeld(const QString &owner)
    {
        // The observer hears only of changes; setting the same owner again is silent.
        if (owner == held)
            return;
        held = owner;
        if (heldObserver)
            heldObserver(held);
    }

    QDBusConnection bus;
    QString service;
    // Registered at kItemPath; owns the adaptor and the pending-call watchers.
    QObject object;
    StatusNotifierItemAdaptor *adaptor = nullptr;   // owned by object
    DBusMenuExporter menuExporter;
    std::unique_ptr<WatcherSignals> watcherSignals;
    HeldObserver heldObserver;
    // The watcher's owner as given to setWatcher; "" when none runs.
    QString watcher;
    // The owner of the watcher that was confirmed to list the item; "" otherwise.
    QString held;
    bool shown = false;
    // True while the object, menu and service are all registered on the bus.
    bool exported = false;
    // Bumped by each update; stamps asynchronous replies.
    int generation = 0;
};

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus) : d(std::make_unique<Private>(std::move(bus))) {}

StatusNotifierItem::~StatusNotifierItem() = default;

void StatusNotifierItem::setHeldObserver(HeldObserver observer)
{
    d->heldObserver = std::move(observer);
}

void StatusNotifierItem::setMenuRequest(MenuRequest request)
{
    // Read by the adaptor when a click arrives, so it may be set or replaced at any time.
    d->adaptor->m_menuRequest = std::move(request);
}

void StatusNotifierItem::setMenu(QMenu *menu)
{
    d->menuExporter.setMenu(menu);
}

void StatusNotifierItem::setWatcher(const QString &owner)
{
    // The same owner again does nothing; a new owner re-runs update and registers anew.
    if (owner == d->watcher)
        return;
    d->watcher = owner;
    d->update();
}

void StatusNotifierItem::setShown(bool shown)
{
    if (shown == d->shown)
        return;
    d->shown = shown;
    d->update();
}

QString StatusNotifierItem::heldBy() const
{
    return d->held;
}

QString StatusNotifierItem::serviceName() const
{
    return d->service;
}

void StatusNotifierItem::setTitle(const QString &title)
{
    // Unchanged text emits nothing.
    if (title == d->adaptor->m_title)
        return;
    d->adaptor->m_title = title;
    emit d->adaptor->NewTitle();
}

// Always emits NewIcon, even for identical images; null images are skipped, so an all-null list
// offers no pixmaps.
void StatusNotifierItem::setImages(const QList<QImage> &images)
{
    SniPixmapList pixmaps;
    for (const QImage &image : images)
        if (!image.isNull())
            pixmaps.append(toPixmap(image));
    d->adaptor->m_pixmaps = pixmaps;
    emit d->adaptor->NewIcon();
}

void StatusNotifierItem::setToolTip(const QString &text)
{
    // Unchanged text emits nothing.
    if (text == d->adaptor->m_toolTip)
        return;
    d->adaptor->m_toolTip = text;
    emit d->adaptor->NewToolTip();
}

} // namespace platform

#include "StatusNotifierItem.moc"

/*
 * Exports a QMenu over D-Bus as a com.canonical.dbusmenu object at /MenuBar for tray hosts.
 * DBusMenuObject receives the bus calls and passes them to Private. Private gives each QAction an
 * int id the first time it sees it (0 is the root menu), builds layouts on request, and remembers
 * in announced the properties each item was last sent with. An event filter on watched menus marks
 * the layout or single items dirty. A zero-interval timer then runs flush, which compares current
 * properties with announced and emits ItemsPropertiesUpdated and LayoutUpdated with a new
 * revision. Clicks run after the reply, and only on items still reachable and enabled.
 */
#include "platform/linux/tray/DBusMenuExporter.h"

#include "platform/core/Log.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QBuffer>
#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace {

// An item's properties: (ia{sv}).
struct DBusMenuItem
{
    // Item id as the host knows it; 0 stands for the root menu.
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemList = QList<DBusMenuItem>;

// The names of properties an item no longer has: (ias).
struct DBusMenuItemKeys
{
    int id = 0;
    QStringList properties;
};
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;

// An item with its children, each in a variant: (ia{sv}av).
struct DBusMenuLayoutItem
{
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};

// One event of EventGroup: (isvu).
struct DBusMenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data{QVariant(0)};   // (an empty variant would give the type no signature)
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

} // namespace

// Declared at global scope, as the macro requires. This lets QVariant hold these types and lets
// the D-Bus registration below find them.
Q_DECLARE_METATYPE(DBusMenuItem)
Q_DECLARE_METATYPE(DBusMenuItemKeys)
Q_DECLARE_METATYPE(DBusMenuLayoutItem)
Q_DECLARE_METATYPE(DBusMenuEvent)

namespace {

QDBusArgument &operator<<(QDBusArgument &out, const DBusMenuItem &item)
{
    out.beginStructure();
    out << item.id << item.properties;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, DBusMenuItem &item)
{
    in.beginStructure();
    in >> item.id >> item.properties;
    in.endStructure();
    return in;
}

QDBusArgument &operator<<(QDBusArgument &out, const DBusMenuItemKeys &keys)
{
    out.beginStructure();
    out << keys.id << keys.properties;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, DBusMenuItemKeys &keys)
{
    in.beginStructure();
    in >> keys.id >> keys.properties;
    in.endStructure();
    return in;
}

QDBusArgument &operator<<(QDBusArgument &out, const DBusMenuLayoutItem &item)
{
    out.beginStructure();
    out << item.id << item.properties;
    // Each child goes into its own QDBusVariant, which gives the av part of the signature; the
    // recursion nests children of children the same way.
    out.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayoutItem &child : item.children)
        out << QDBusVariant(QVariant::fromValue(child));
    out.endArray();
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, DBusMenuLayoutItem &item)
{
    in.beginStructure();
    in >> item.id >> item.properties;
    in.beginArray();
    item.children.clear();
    // Reads one variant per child until the array ends.
    while (!in.atEnd()) {
        QDBusVariant child;
        in >> child;
        DBusMenuLayoutItem inner;
        // Each child variant arrives as a QDBusArgument, which is demarshalled recursively into
        // the child's layout.
        child.variant().value<QDBusArgument>() >> inner;
        item.children.append(inner);
    }
    in.endArray();
    in.endStructure();
    return in;
}

QDBusArgument &operator<<(QDBusArgument &out, const DBusMenuEvent &event)
{
    out.beginStructure();
    out << event.id << event.eventId << event.data << event.timestamp;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, DBusMenuEvent &event)
{
    in.beginStructure();
    in >> event.id >> event.eventId >> event.data >> event.timestamp;
    in.endStructure();
    return in;
}

// The one path the object is registered at; objectPath returns it.
const QString kMenuPath = QStringLiteral("/MenuBar");

} // namespace

namespace platform {

// The object on the bus: com.canonical.dbusmenu, answered by the exporter's Private.
class DBusMenuObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version SCRIPTABLE true)
    Q_PROPERTY(QString TextDirection READ textDirection SCRIPTABLE true)
    Q_PROPERTY(QString Status READ status SCRIPTABLE true)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath SCRIPTABLE true)

public:
    // (The bus finds the types of the signatures by the names written: see the registration.)
    explicit DBusMenuObject(DBusMenuExporter::Private *exporter) : m_exporter(exporter) {}

    // The dbusmenu protocol version reported to hosts.
    uint version() const { return 3; }
    QString textDirection() const
    {
        // Follows the application's layout direction at the moment the property is read.
        return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
    }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

    // Answers an error to the call being handled.
    void refuse(const QString &why) { sendErrorReply(QDBusError::InvalidArgs, why); }

public slots:
    // A non-const reference parameter is a D-Bus output argument, so layout is returned next to
    // the revision.
    Q_SCRIPTABLE uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                                DBusMenuLayoutItem &layout);
    Q_SCRIPTABLE QList<DBusMenuItem> GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames);
    Q_SCRIPTABLE QDBusVariant GetProperty(int id, const QString &name);
    Q_SCRIPTABLE void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp);
    Q_SCRIPTABLE QList<int> EventGroup(const QList<DBusMenuEvent> &events);
    Q_SCRIPTABLE bool AboutToShow(int id);
    Q_SCRIPTABLE QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors);

signals:
    Q_SCRIPTABLE void ItemsPropertiesUpdated(const QList<DBusMenuItem> &updatedProps,
                                             const QList<DBusMenuItemKeys> &removedProps);
    Q_SCRIPTABLE void LayoutUpdated(uint revision, int parent);
    Q_SCRIPTABLE void ItemActivationRequested(int id, uint timestamp);

private:
    DBusMenuExporter::Private *m_exporter;
};

class DBusMenuExporter::Private : public QObject
{
public:
    // object is declared first among the members, so it is constructed first; it only stores the
    // pointer to this Private.
    Private() : object(this)
    {
        // The function-local static runs the registration once per process, however many exporters
        // exist.
        static const bool registered = [] {
            qDBusRegisterMetaType<DBusMenuItem>();
            qDBusRegisterMetaType<DBusMenuItemList>();
            qDBusRegisterMetaType<DBusMenuItemKeys>();
            qDBusRegisterMetaType<DBusMenuItemKeysList>();
            qDBusRegisterMetaType<DBusMenuLayoutItem>();
            qDBusRegisterMetaType<DBusMenuEvent>();
            qDBusRegisterMetaType<DBusMenuEventList>();
            qDBusRegisterMetaType<QList<int>>();
            // The names the object's signatures use (the types' own names carry their namespace).
            qRegisterMetaType<DBusMenuItemList>("QList<DBusMenuItem>");
            qRegisterMetaType<DBusMenuItemKeysList>("QList<DBusMenuItemKeys>");
            qRegisterMetaType<DBusMenuEventList>("QList<DBusMenuEvent>");
            return true;
        }();
        Q_UNUSED(registered);
        // A zero-interval single shot folds every change made in one turn of the event loop into
        // one flush.
        flushTimer.setSingleShot(true);
        flushTimer.setInterval(0);
        QObject::connect(&flushTimer, &QTimer::timeout, this, [this] { flush(); });
    }

    // Removes the filter and the destroyed connections from menus that may outlive the exporter.
    ~Private() override { unwatchAll(); }

    // --- The menu and its items -----------------------------------------------------------------

    void setMenu(QMenu *newMenu)
    {
        if (newMenu == menu)
            return;
        // Every menu watched so far is released, submenus included; the new menu's submenus are
        // watched again as layouts reach them.
        unwatchAll();
        menu = newMenu;
        if (menu)
            watch(menu);
        // The layout is announced as changed even when the menu becomes null; the root then has no
        // children.
        layoutChanged();
    }

    void watch(QMenu *m)
    {
        if (watched.contains(m))
            return;
        // Keyed by raw pointer so the destroyed handler can remove the entry; the QPointer value
        // lets unwatchAll skip menus already gone.
        watched.insert(m, QPointer<QMenu>(m));
        m->installEventFilter(this);
        QObject::connect(m, &QObject::destroyed, this, [this, m] {
            watched.remove(m);
            layoutChanged();
        });
    }

    void unwatchAll()
    {
        for (auto it = watched.cbegin(); it != watched.cend(); ++it)
            if (it.value()) {
                it.value()->removeEventFilter(this);
                // Disconnects the destroyed handler so that a later destruction does not touch
                // this Private.
                QObject::disconnect(it.value(), &QObject::destroyed, this, nullptr);
            }
        watched.clear();
    }

    bool eventFilter(QObject *watchedObject, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ActionAdded:
        case QEvent::ActionRemoved:
            layoutChanged();
            break;
        case QEvent::ActionChanged:
            // Only actions that already have an id are marked; an action without one has not been
            // sent to a host yet.
            if (QAction *action = static_cast<QActionEvent *>(event)->action()) {
                const auto found = ids.constFind(action);
                if (found != ids.constEnd()) {
                    dirty.insert(found.value());
                    flushTimer.start();
                }
            }
            break;
        default:
            break;
        }
        // The filter never consumes an event, so the menu still handles it.
        return QObject::eventFilter(watchedObject, event);
    }

    int idOf(QAction *action)
    {
        const auto found = ids.constFind(action);
        if (found != ids.constEnd())
            return found.value();
        // Ids are never reused. nextId starts at 1, which leaves 0 for the root.
        const int id = nextId++;
        ids.insert(action, id);
        actions.insert(id, QPointer<QAction>(action));
        // The raw action pointer serves only as a key to erase; every record of the id goes.
        QObject::connect(action, &QObject::destroyed, this, [this, action, id] {
            ids.remove(action);
            actions.remove(id);
            announced.remove(id);
            dirty.remove(id);
        });
        return id;
    }

    QAction *actionOf(int id) const
    {
        // A destroyed action gives nullptr here, so such an id counts as unknown.
        const QPointer<QAction> action = actions.value(id);
        return action.data();
    }

    // The menu whose items are the children of id (0: the menu itself); nullptr when there is none.
    QMenu *menuOf(int id) const
    {
        if (id == 0)
            return menu;
        QAction *action = actionOf(id);
        return action ? action->menu() : nullptr;
    }

    // Known means the root or an id whose action is still alive.
    bool knows(int id) const { return id == 0 || actionOf(id); }

    static QByteArray pngOf(const QIcon &icon)
    {
        QByteArray png;
        // A 16x16 pixmap. A null pixmap gives empty data, and propertiesOf then leaves icon-data
        // out.
        const QPixmap pixmap = icon.pixmap(QSize(16, 16));
        if (pixmap.isNull())
            return png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pixmap.save(&buffer, "PNG");
        return png;
    }

    QVariantMap propertiesOf(int id) const
    {
        QVariantMap properties;
        // The root has no action, so it carries only the marker that it has children.
        if (id == 0) {
            properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
            return properties;
        }
        QAction *action = actionOf(id);
        // An unknown id gives an empty map.
        if (!action)
            return properties;
        // Separators get visible and type only, and return here.
        properties.insert(QStringLiteral("visible"), action->isVisible());
        if (action->isSeparator()) {
            properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
            return properties;
        }
        properties.insert(QStringLiteral("type"), QStringLiteral("standard"));
        properties.insert(QStringLiteral("label"), DBusMenuExporter::labelFor(action->text()));
        properties.insert(QStringLiteral("enabled"), action->isEnabled());
        if (action->isCheckable()) {
            // Only an exclusive action group makes a radio item; other checkable actions are
            // checkmarks.
            const bool radio = action->actionGroup() && action->actionGroup()->isExclusive();
            properties.insert(QStringLiteral("toggle-type"), radio ? QStringLiteral("radio") : QStringLiteral("checkmark"));
            // The state is sent as an int: 1 checked, 0 not.
            properties.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
        }
        if (!action->icon().isNull()) {
            const QByteArray png = pngOf(action->icon());
            if (!png.isEmpty())
                properties.insert(QStringLiteral("icon-data"), png);
        }
        if (action->menu())
            properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        return properties;
    }

    static QVariantMap only(const QVariantMap &properties, const QStringList &names)
    {
        // An empty names list returns every property.
        if (names.isEmpty())
            return properties;
        QVariantMap chosen;
        for (const QString &name : names)
            if (properties.contains(name))
                chosen.insert(name, properties.value(name));
        return chosen;
    }

    // The item id with its children depth levels down (-1: all), as the host is given it; what it
    // is given is remembered, so that later changes are announced against it.
    DBusMenuLayoutItem layoutOf(int id, int depth, const QStringList &names)
    {
        DBusMenuLayoutItem item;
        item.id = id;
        const QVariantMap properties = propertiesOf(id);
        // The full map is remembered, not the filtered one, so that flush compares against
        // everything the item had.
        announced.insert(id, properties);
        item.properties = only(properties, names);
        QMenu *children = menuOf(id);
        // depth 0 gives the item without children, and a negative depth recurses all the way.
        // Example: depth 1 on the root gives the root and its direct items, each without children.
        if (!children || depth == 0)
            return item;
        // Submenus are watched once they are laid out, so that changes inside them are noticed.
        watch(children);
        for (QAction *action : children->actions())
            item.children.append(layoutOf(idOf(action), depth < 0 ? -1 : depth - 1, names));
        return item;
    }

    // --- Announcing changes ---------------------------------------------------------------------

    void layoutChanged()
    {
        layoutDirty = true;
        flushTimer.start();
    }

    // Announces what changed since the host last heard; answers whether the layout changed.
    bool flush()
    {
        // Stopped so that a direct call, from aboutToShow, is not followed by a second timed run.
        flushTimer.stop();
        DBusMenuItemList updated;
        DBusMenuItemKeysList removed;
        for (int id : std::as_const(dirty)) {
            const auto before = announced.find(id);
            if (before == announced.end())
                continue;   // the host has not seen it yet: it reads it with the layout
            const QVariantMap now = propertiesOf(id);
            // A change here means the item gained or lost a submenu, which changes the layout as
            // well as the properties.
            if (now.value(QStringLiteral("children-display")) != before->value(QStringLiteral("children-display")))
                layoutDirty = true;
            DBusMenuItem changes{id, {}};
            DBusMenuItemKeys gone{id, {}};
            // Example: before {label "Open", enabled true, icon-data}, now {label "Open", enabled
            // false}. changes is {enabled false} and gone is [icon-data]; announced then holds the
            // new map.
            for (auto it = now.cbegin(); it != now.cend(); ++it)
                if (!before->contains(it.key()) || before->value(it.key()) != it.value())
                    changes.properties.insert(it.key(), it.value());
            for (auto it = before->cbegin(); it != before->cend(); ++it)
                if (!now.contains(it.key()))
                    gone.properties.append(it.key());
            *before = now;
            if (!changes.properties.isEmpty())
                updated.append(changes);
            if (!gone.properties.isEmpty())
                removed.append(gone);
        }
        // Ids the host has not seen are dropped too; they will come with the next layout.
        dirty.clear();
        if (!updated.isEmpty() || !removed.isEmpty())
            emit object.ItemsPropertiesUpdated(updated, removed);
        const bool layout = layoutDirty;
        if (layoutDirty) {
            layoutDirty = false;
            // revision starts at 1, so the first LayoutUpdated sends 2; GetLayout returns the same
            // counter.
            ++revision;
            emit object.LayoutUpdated(revision, 0);
        }
        return layout;
    }

    // Runs the aboutToShow of the menu of id; answers whether the host should read it again.
    bool aboutToShow(int id)
    {
        QMenu *m = menuOf(id);
        if (!m)
            return false;
        // The signal is emitted by name and directly, so slots that fill the menu run before flush
        // compares and announces.
        QMetaObject::invokeMethod(m, "aboutToShow", Qt::DirectConnection);
        // flush reports whether the layout changed, which is the answer AboutToShow owes the host.
        return flush();
    }

    void event(int id, const QString &eventId)
    {
        // "opened" is treated as aboutToShow. Every event other than "clicked" is ignored after
        // this.
        if (eventId == QLatin1String("opened")) {
            aboutToShow(id);
            return;
        }
        if (eventId != QLatin1String("clicked"))
            return;
        QAction *action = actionOf(id);
        if (!isClickable(action))
            return;
        // After the reply: the command may open windows or a dialog of its own. It runs only if the
        // item can still be clicked then.
        QTimer::singleShot(0, action, [this, action = QPointer<QAction>(action)] {
            if (isClickable(action))
                action->trigger();
        });
    }

    // Whether a click may run action: a command item (no separator, no submenu) that a host shows
    // and lets the user choose: visible and enabled in the menu, and every submenu on the way to it
    // visible and enabled. An item taken out of the menu, one the host should not show or shows
    // greyed, is not (the host may still send its id).
    bool isClickable(QAction *action) const
    {
        if (!action || action->isSeparator() || action->menu())
            return false;
        // The search starts at the root menu; with no menu, nothing is clickable.
        return isShownIn(menu, action, 0);
    }

    static bool isShownIn(const QMenu *in, const QAction *action, int depth)
    {
        // Deeper than any menu a user works through (and a menu that holds itself ends here).
        constexpr int kMaximumDepth = 16;
        // Past 16 levels the search gives up.
        if (!in || depth > kMaximumDepth)
            return false;
        for (const QAction *item : in->actions()) {
            // A hidden or disabled item, submenu or not, hides everything below it.
            if (!item->isVisible() || !item->isEnabled())
                continue;
            if (item == action || (item->menu() && isShownIn(item->menu(), action, depth + 1)))
                return true;
        }
        return false;
    }

    DBusMenuObject object;
    // Becomes null if the menu is destroyed; menuOf(0) then gives nullptr.
    QPointer<QMenu> menu;
    QHash<QMenu *, QPointer<QMenu>> watched;
    QHash<QAction *, int> ids;
    QHash<int, QPointer<QAction>> actions;
    QHash<int, QVariantMap> announced;   // what the host was last told of each item
    QSet<int> dirty;
    bool layoutDirty = false;
    // Counts layout changes announced; it is not reset by unregister.
    uint revision = 1;
    int nextId = 1;
    QTimer flushTimer;
    // Built from an empty connection name, so it is not connected until registerOn stores the real
    // bus.
    QDBusConnection bus{QString()};
    // Set only after registerObject succeeds; unregister checks it so that it never unregisters
    // twice.
    bool registered = false;
};

uint DBusMenuObject::GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                               DBusMenuLayoutItem &layout)
{
    // sendErrorReply makes the error the reply, so the 0 returned below is not sent.
    if (!m_exporter->knows(parentId)) {
        refuse(QStringLiteral("No menu item %1").arg(parentId));
        return 0;
    }
    layout = m_exporter->layoutOf(parentId, recursionDepth, propertyNames);
    // The revision lets the host match this layout with later LayoutUpdated signals.
    return m_exporter->revision;
}

QList<DBusMenuItem> DBusMenuObject::GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
{
    DBusMenuItemList items;
    // Unknown ids are left out of the answer without an error.
    for (int id : ids)
        if (m_exporter->knows(id))
            items.append({id, DBusMenuExporter::Private::only(m_exporter->propertiesOf(id), propertyNames)});
    return items;
}

QDBusVariant DBusMenuObject::GetProperty(int id, const QString &name)
{
    const QVariantMap properties = m_exporter->propertiesOf(id);
    // For an unknown id the property map is empty, so both tests give the same refusal.
    if (!m_exporter->knows(id) || !properties.contains(name)) {
        refuse(QStringLiteral("No property %1 of menu item %2").arg(name).arg(id));
        return QDBusVariant(QString());
    }
    return QDBusVariant(properties.value(name));
}

// The data and timestamp of the event are not used.
void DBusMenuObject::Event(int id, const QString &eventId, const QDBusVariant &, uint)
{
    if (!m_exporter->knows(id)) {
        refuse(QStringLiteral("No menu item %1").arg(id));
        return;
    }
    m_exporter->event(id, eventId);
}

QList<int> DBusMenuObject::EventGroup(const QList<DBusMenuEvent> &events)
{
    // The group call sends no error reply; it returns the ids it did not know.
    QList<int> errors;
    for (const DBusMenuEvent &e : events) {
        if (m_exporter->knows(e.id))
            m_exporter->event(e.id, e.eventId);
        else
            errors.append(e.id);
    }
    return errors;
}

bool DBusMenuObject::AboutToShow(int id)
{
    if (!m_exporter->knows(id)) {
        refuse(QStringLiteral("No menu item %1").arg(id));
        return false;
    }
    return m_exporter->aboutToShow(id);
}

QList<int> DBusMenuObject::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
{
    QList<int> updates;
    for (int id : ids) {
        // Unknown ids are reported in idErrors, and the ids whose layout changed are returned as
        // needing a new read.
        if (!m_exporter->knows(id))
            idErrors.append(id);
        else if (m_exporter->aboutToShow(id))
            updates.append(id);
    }
    return updates;
}

// Private holds all state; the object on the bus lives inside it.
DBusMenuExporter::DBusMenuExporter() : d(std::make_unique<Private>()) {}

DBusMenuExporter::~DBusMenuExporter()
{
    // Unregisters while d still exists, so that the bus no longer refers to its object.
    unregister();
}

QString DBusMenuExporter::objectPath()
{
    return kMenuPath;
}

void DBusMenuExporter::setMenu(QMenu *menu)
{
    d->setMenu(menu);
}

bool DBusMenuExporter::registerOn(QDBusConnection bus)
{
    // Registering again first drops any earlier registration and its announced properties.
    unregister();
    // Only the scriptable members of DBusMenuObject are exported: the interface's methods, signals
    // and properties.
    if (!bus.registerObject(kMenuPath, &d->object,
                            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals
                                | QDBusConnection::ExportScriptableProperties))
        return false;
    d->bus = bus;
    d->registered = true;
    return true;
}

void DBusMenuExporter::unregister()
{
    if (!d->registered)
        return;
    d->bus.unregisterObject(kMenuPath);
    d->registered = false;
    // A host that comes later reads everything afresh.
    d->announced.clear();
}

// Turns Qt's & mnemonic into dbusmenu's _ and doubles each literal _. Example: "&Save_As && Quit"
// becomes "_Save__As & Quit". A single & at the end is kept as it is.
QString DBusMenuExporter::labelFor(const QString &actionText)
{
    QString label;
    label.reserve(actionText.size());
    for (qsizetype i = 0; i < actionText.size(); ++i) {
        const QChar c = actionText.at(i);
        if (c == QLatin1Char('_')) {
            label += QStringLiteral("__");
        } else if (c == QLatin1Char('&') && i + 1 < actionText.size()) {
            ++i;
            if (actionText.at(i) == QLatin1Char('&'))
                label += QLatin1Char('&');
            else if (actionText.at(i) == QLatin1Char('_'))
                label += QStringLiteral("__");   // no mnemonic on an underscore
            else
                label += QLatin1Char('_') + actionText.at(i);
        } else {
            label += c;
        }
    }
    return label;
}

} // namespace platform

#include "DBusMenuExporter.moc"

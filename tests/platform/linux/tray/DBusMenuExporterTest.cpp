// The tray menu as a com.canonical.dbusmenu object, read and driven as a host does, over a private
// session bus: the layout with each item's state, the changes announced (and nothing while nothing
// changes), clicks, and AboutToShow.

#include "platform/linux/tray/DBusMenuExporter.h"

#include "common/PrivateSessionBus.h"
#include "common/WaitUntil.h"

#include <QAction>
#include <QActionGroup>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMenu>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

// One event of EventGroup as a host sends it: (isvu).
struct HostMenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
Q_DECLARE_METATYPE(HostMenuEvent)

QDBusArgument &operator<<(QDBusArgument &out, const HostMenuEvent &event)
{
    out.beginStructure();
    out << event.id << event.eventId << event.data << event.timestamp;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, HostMenuEvent &event)
{
    in.beginStructure();
    in >> event.id >> event.eventId >> event.data >> event.timestamp;
    in.endStructure();
    return in;
}

namespace {

using platform::DBusMenuExporter;

const QString kInterface = QStringLiteral("com.canonical.dbusmenu");

// An item of the layout as a host reads it.
struct Node
{
    int id = -1;
    QVariantMap props;
    QList<Node> children;
};

Node nodeFrom(const QDBusArgument &in)
{
    Node node;
    in.beginStructure();
    in >> node.id >> node.props;
    in.beginArray();
    while (!in.atEnd()) {
        QDBusVariant child;
        in >> child;
        node.children.append(nodeFrom(child.variant().value<QDBusArgument>()));
    }
    in.endArray();
    in.endStructure();
    return node;
}

// What a host hears of the menu: each signal's name and arguments.
class Listener : public QObject
{
    Q_OBJECT

public:
    QList<QDBusMessage> heard;

public slots:
    void signalled(const QDBusMessage &message) { heard.append(message); }
};

// (id, properties) of an ItemsPropertiesUpdated's first argument.
QList<QPair<int, QVariantMap>> updatedIn(const QDBusMessage &message)
{
    QList<QPair<int, QVariantMap>> items;
    const QDBusArgument in = message.arguments().at(0).value<QDBusArgument>();
    in.beginArray();
    while (!in.atEnd()) {
        int id = 0;
        QVariantMap props;
        in.beginStructure();
        in >> id >> props;
        in.endStructure();
        items.append({id, props});
    }
    in.endArray();
    return items;
}

class DBusMenuExporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PrivateSessionBus::isAvailable())
            GTEST_SKIP() << "dbus-daemon is not installed";
        qDBusRegisterMetaType<HostMenuEvent>();
        qDBusRegisterMetaType<QList<HostMenuEvent>>();
        const QString why = m_bus.start();
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        m_server = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("dbusmenu-test-server")));
        m_host = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("dbusmenu-test-host")));
        ASSERT_TRUE(m_server->isConnected() && m_host->isConnected());
        ASSERT_TRUE(m_exporter.registerOn(*m_server));
        for (const char *name : {"ItemsPropertiesUpdated", "LayoutUpdated"})
            m_host->connect(m_server->baseService(), DBusMenuExporter::objectPath(), kInterface, QLatin1String(name),
                            &m_listener, SLOT(signalled(QDBusMessage)));
    }

    void TearDown() override
    {
        m_exporter.unregister();
        m_host.reset();
        m_server.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("dbusmenu-test-server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("dbusmenu-test-host"));
    }

    // Calls method on the menu as the host; the reply (an error message when it failed).
    QDBusMessage call(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(m_server->baseService(), DBusMenuExporter::objectPath(), kInterface, method);
        message.setArguments(arguments);
        QDBusPendingCallWatcher watcher(m_host->asyncCall(message));
        waitUntil([&] { return watcher.isFinished(); });
        return watcher.reply();
    }

    Node layout(int parent = 0, int depth = -1, const QStringList &names = {}, uint *revision = nullptr)
    {
        const QDBusMessage reply = call(QStringLiteral("GetLayout"), {parent, depth, names});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return {};
        if (revision)
            *revision = reply.arguments().at(0).toUInt();
        return nodeFrom(reply.arguments().at(1).value<QDBusArgument>());
    }

    // Lets every announcement arrive.
    void settle()
    {
        // A round trip: what was sent before the reply has arrived with it.
        call(QStringLiteral("GetGroupProperties"), {QVariant::fromValue(QList<int>{}), QStringList()});
        flushQueuedCalls();
        call(QStringLiteral("GetGroupProperties"), {QVariant::fromValue(QList<int>{}), QStringList()});
    }

    PrivateSessionBus m_bus;
    std::unique_ptr<QDBusConnection> m_server, m_host;
    DBusMenuExporter m_exporter;
    Listener m_listener;
};

TEST(DBusMenuLabelTest, QtMnemonicsBecomeUnderscoresAndPlainTextStaysAsGiven)
{
    const struct
    {
        const char *text;
        const char *label;
    } cases[] = {
        {"&Open", "_Open"},
        {"Save &As...", "Save _As..."},
        {"Tom && Jerry", "Tom & Jerry"},
        {"my_headset_2", "my__headset__2"},   // a Bluetooth name as it came
        {"&_x", "__x"},
        {"trailing &", "trailing &"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DBusMenuExporter::labelFor(QString::fromUtf8(c.text)), QString::fromUtf8(c.label)) << c.text;
}

TEST_F(DBusMenuExporterTest, TheLayoutHasEveryItemInOrderWithItsState)
{
    QMenu menu;
    menu.addAction(QStringLiteral("&Open"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Condition: Normal"))->setEnabled(false);
    QAction *check = menu.addAction(QStringLiteral("Show Percentage"));
    check->setCheckable(true);
    check->setChecked(true);
    QActionGroup group(&menu);
    QAction *radio = menu.addAction(QStringLiteral("One"));
    radio->setCheckable(true);
    group.addAction(radio);
    QAction *hidden = menu.addAction(QStringLiteral("Hidden"));
    hidden->setVisible(false);
    QMenu *more = menu.addMenu(QStringLiteral("More"));
    more->addAction(QStringLiteral("Inner"));
    m_exporter.setMenu(&menu);

    uint revision = 0;
    const Node root = layout(0, -1, {}, &revision);
    EXPECT_EQ(root.id, 0);
    EXPECT_GT(revision, 0u);
    EXPECT_EQ(root.props.value(QStringLiteral("children-display")).toString(), QStringLiteral("submenu"));
    ASSERT_EQ(root.children.size(), 7);
    const QList<Node> &items = root.children;
    EXPECT_EQ(items[0].props.value(QStringLiteral("label")).toString(), QStringLiteral("_Open"));
    EXPECT_TRUE(items[0].props.value(QStringLiteral("enabled")).toBool());
    EXPECT_FALSE(items[0].props.contains(QStringLiteral("toggle-type")));
    EXPECT_EQ(items[1].props.value(QStringLiteral("type")).toString(), QStringLiteral("separator"));
    EXPECT_FALSE(items[1].props.contains(QStringLiteral("label")));
    EXPECT_EQ(items[2].props.value(QStringLiteral("label")).toString(), QStringLiteral("Condition: Normal"));
    EXPECT_FALSE(items[2].props.value(QStringLiteral("enabled")).toBool());
    EXPECT_EQ(items[3].props.value(QStringLiteral("toggle-type")).toString(), QStringLiteral("checkmark"));
    EXPECT_EQ(items[3].props.value(QStringLiteral("toggle-state")).toInt(), 1);
    EXPECT_EQ(items[4].props.value(QStringLiteral("toggle-type")).toString(), QStringLiteral("radio"));
    EXPECT_EQ(items[4].props.value(QStringLiteral("toggle-state")).toInt(), 0);
    EXPECT_FALSE(items[5].props.value(QStringLiteral("visible")).toBool());
    EXPECT_EQ(items[6].props.value(QStringLiteral("children-display")).toString(), QStringLiteral("submenu"));
    ASSERT_EQ(items[6].children.size(), 1);
    EXPECT_EQ(items[6].children[0].props.value(QStringLiteral("label")).toString(), QStringLiteral("Inner"));
    QSet<int> ids;
    for (const Node &item : items)
        ids.insert(item.id);
    EXPECT_EQ(ids.size(), items.size()) << "every item has its own id";
    EXPECT_FALSE(ids.contains(0));

    // Only the properties asked for; no children below the depth asked for; a submenu alone.
    const Node labels = layout(0, 1, {QStringLiteral("label")});
    ASSERT_EQ(labels.children.size(), 7);
    EXPECT_EQ(labels.children[3].props.keys(), QStringList{QStringLiteral("label")});
    EXPECT_TRUE(labels.children[6].children.isEmpty());
    EXPECT_TRUE(layout(0, 0).children.isEmpty());
    EXPECT_EQ(layout(items[6].id).children.size(), 1);

    // An id that does not exist is an error; GetProperty reads one property.
    EXPECT_EQ(call(QStringLiteral("GetLayout"), {4711, -1, QStringList()}).type(), QDBusMessage::ErrorMessage);
    const QDBusMessage label = call(QStringLiteral("GetProperty"), {items[0].id, QStringLiteral("label")});
    ASSERT_EQ(label.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(label.arguments().at(0).value<QDBusVariant>().variant().toString(), QStringLiteral("_Open"));
}

TEST_F(DBusMenuExporterTest, ChangesAreAnnouncedOnceAndNothingWhileNothingChanges)
{
    QMenu menu;
    QAction *line = menu.addAction(QStringLiteral("82% Remaining"));
    QAction *check = menu.addAction(QStringLiteral("Show Percentage"));
    check->setCheckable(true);
    check->setChecked(true);
    m_exporter.setMenu(&menu);
    uint revision = 0;
    const Node root = layout(0, -1, {}, &revision);
    ASSERT_EQ(root.children.size(), 2);
    settle();
    m_listener.heard.clear();

    // A tick that sets what is already shown announces nothing.
    line->setText(QStringLiteral("82% Remaining"));
    check->setChecked(true);
    line->setEnabled(true);
    settle();
    EXPECT_TRUE(m_listener.heard.isEmpty());

    // A new text and a check mark taken off: only those, in one announcement.
    line->setText(QStringLiteral("81% Remaining"));
    check->setChecked(false);
    settle();
    ASSERT_EQ(m_listener.heard.size(), 1);
    EXPECT_EQ(m_listener.heard[0].member(), QStringLiteral("ItemsPropertiesUpdated"));
    const auto updated = updatedIn(m_listener.heard[0]);
    ASSERT_EQ(updated.size(), 2);
    for (const auto &[id, props] : updated) {
        if (id == root.children[0].id)
            EXPECT_EQ(props, (QVariantMap{{QStringLiteral("label"), QStringLiteral("81% Remaining")}}));
        else
            EXPECT_EQ(props, (QVariantMap{{QStringLiteral("toggle-state"), 0}}));
    }

    // An item added: a new layout, with a new revision.
    m_listener.heard.clear();
    menu.addAction(QStringLiteral("Added"));
    settle();
    ASSERT_EQ(m_listener.heard.size(), 1);
    EXPECT_EQ(m_listener.heard[0].member(), QStringLiteral("LayoutUpdated"));
    EXPECT_GT(m_listener.heard[0].arguments().at(0).toUInt(), revision);
    uint now = 0;
    EXPECT_EQ(layout(0, -1, {}, &now).children.size(), 3);
    EXPECT_EQ(now, m_listener.heard[0].arguments().at(0).toUInt());

    // Another menu in its place (the tray's menu rebuilt): a new layout too.
    m_listener.heard.clear();
    QMenu other;
    other.addAction(QStringLiteral("Other"));
    m_exporter.setMenu(&other);
    settle();
    ASSERT_EQ(m_listener.heard.size(), 1);
    EXPECT_EQ(m_listener.heard[0].member(), QStringLiteral("LayoutUpdated"));
    const Node replaced = layout();
    ASSERT_EQ(replaced.children.size(), 1);
    EXPECT_EQ(replaced.children[0].props.value(QStringLiteral("label")).toString(), QStringLiteral("Other"));
}

TEST_F(DBusMenuExporterTest, AClickRunsAnEnabledItemAndAboutToShowValidatesTheMenu)
{
    QMenu menu;
    QAction *open = menu.addAction(QStringLiteral("Open"));
    QAction *disabled = menu.addAction(QStringLiteral("Not now"));
    disabled->setEnabled(false);
    int opened = 0, refused = 0, shows = 0;
    QObject::connect(open, &QAction::triggered, [&] { ++opened; });
    QObject::connect(disabled, &QAction::triggered, [&] { ++refused; });
    // The menu's validation: the second item is enabled when the menu is about to show.
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        ++shows;
        disabled->setEnabled(true);
    });
    m_exporter.setMenu(&menu);
    const Node root = layout();
    ASSERT_EQ(root.children.size(), 2);
    const int openId = root.children[0].id, disabledId = root.children[1].id;

    const QVariant noData = QVariant::fromValue(QDBusVariant(0));
    EXPECT_EQ(call(QStringLiteral("Event"), {disabledId, QStringLiteral("clicked"), noData, 0u}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(call(QStringLiteral("Event"), {openId, QStringLiteral("hovered"), noData, 0u}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(call(QStringLiteral("Event"), {4711, QStringLiteral("clicked"), noData, 0u}).type(),
              QDBusMessage::ErrorMessage);
    EXPECT_EQ(call(QStringLiteral("Event"), {openId, QStringLiteral("clicked"), noData, 0u}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitUntil([&] { return opened == 1; }));
    flushQueuedCalls();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(opened, 1);

    settle();
    m_listener.heard.clear();
    const QDBusMessage about = call(QStringLiteral("AboutToShow"), {0});
    ASSERT_EQ(about.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(about.arguments().at(0).toBool()) << "no item came or went";
    // The change it made was announced (before the answer).
    settle();
    ASSERT_EQ(m_listener.heard.size(), 1);
    const auto updated = updatedIn(m_listener.heard[0]);
    ASSERT_EQ(updated.size(), 1);
    EXPECT_EQ(updated[0].first, disabledId);
    EXPECT_TRUE(updated[0].second.value(QStringLiteral("enabled")).toBool());

    EXPECT_EQ(call(QStringLiteral("Event"), {disabledId, QStringLiteral("clicked"), noData, 0u}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitUntil([&] { return refused == 1; }));
}

// A host may send "clicked" for any id it once read: an item it should not show (hidden, or in a
// submenu that is hidden), one it shows greyed (disabled, or in a disabled submenu), one taken out
// of the menu since, a separator or a submenu. None of them runs anything, by Event or EventGroup;
// the item that shows and is enabled does, once per click.
TEST_F(DBusMenuExporterTest, AClickRunsOnlyAnItemThatShowsEnabled)
{
    QMenu menu;
    QAction *shown = menu.addAction(QStringLiteral("Open"));
    QAction *hidden = menu.addAction(QStringLiteral("Hidden"));
    hidden->setVisible(false);
    QAction *disabled = menu.addAction(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    QAction *separator = menu.addSeparator();
    QMenu *hiddenMenu = menu.addMenu(QStringLiteral("Hidden submenu"));
    QAction *inHiddenMenu = hiddenMenu->addAction(QStringLiteral("In a hidden submenu"));
    hiddenMenu->menuAction()->setVisible(false);
    QMenu *disabledMenu = menu.addMenu(QStringLiteral("Disabled submenu"));
    QAction *inDisabledMenu = disabledMenu->addAction(QStringLiteral("In a disabled submenu"));
    disabledMenu->menuAction()->setEnabled(false);
    QMenu *openMenu = menu.addMenu(QStringLiteral("Submenu"));
    QAction *inOpenMenu = openMenu->addAction(QStringLiteral("In a submenu"));
    QAction *removed = menu.addAction(QStringLiteral("Taken out"));
    m_exporter.setMenu(&menu);

    // The ids as the host read them (by label; the separator has none), before the last item was
    // taken out.
    QHash<QString, int> ids;
    const std::function<void(const Node &)> collect = [&](const Node &node) {
        for (const Node &child : node.children) {
            const bool line = child.props.value(QStringLiteral("type")).toString() == QLatin1String("separator");
            ids.insert(line ? QStringLiteral("(separator)") : child.props.value(QStringLiteral("label")).toString(), child.id);
            collect(child);
        }
    };
    collect(layout());
    menu.removeAction(removed);

    QHash<QString, int> runs;
    const std::pair<QAction *, QString> items[] = {
        {shown, QStringLiteral("Open")},
        {hidden, QStringLiteral("Hidden")},
        {disabled, QStringLiteral("Disabled")},
        {separator, QStringLiteral("(separator)")},
        {hiddenMenu->menuAction(), QStringLiteral("Hidden submenu")},
        {inHiddenMenu, QStringLiteral("In a hidden submenu")},
        {disabledMenu->menuAction(), QStringLiteral("Disabled submenu")},
        {inDisabledMenu, QStringLiteral("In a disabled submenu")},
        {openMenu->menuAction(), QStringLiteral("Submenu")},
        {inOpenMenu, QStringLiteral("In a submenu")},
        {removed, QStringLiteral("Taken out")},
    };
    QStringList refused;
    for (const auto &[action, name] : items) {
        QObject::connect(action, &QAction::triggered, [&runs, name = name] { ++runs[name]; });
        if (action != shown && action != inOpenMenu)
            refused.append(name);
    }
    const QVariant noData = QVariant::fromValue(QDBusVariant(0));
    for (const QString &name : refused) {
        ASSERT_TRUE(ids.contains(name)) << name.toStdString();
        EXPECT_EQ(call(QStringLiteral("Event"), {ids.value(name), QStringLiteral("clicked"), noData, 0u}).type(),
                  QDBusMessage::ReplyMessage)
            << name.toStdString();
    }
    // The same by EventGroup, all in one.
    QList<HostMenuEvent> group;
    for (const QString &name : refused)
        group.append({ids.value(name), QStringLiteral("clicked"), QDBusVariant(0), 0u});
    const QDBusMessage reply = call(QStringLiteral("EventGroup"), {QVariant::fromValue(group)});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(qdbus_cast<QList<int>>(reply.arguments().at(0)).isEmpty()) << "every id was known";

    // The items that show run, each once: the replies above have all been handled by now.
    for (const QString &name : {QStringLiteral("Open"), QStringLiteral("In a submenu")})
        EXPECT_EQ(call(QStringLiteral("Event"), {ids.value(name), QStringLiteral("clicked"), noData, 0u}).type(),
                  QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitUntil([&] { return runs.value(QStringLiteral("Open")) == 1 && runs.value(QStringLiteral("In a submenu")) == 1; }));
    flushQueuedCalls();
    for (const QString &name : refused)
        EXPECT_EQ(runs.value(name), 0) << name.toStdString() << " ran";
    EXPECT_EQ(runs.value(QStringLiteral("Open")), 1);
    EXPECT_EQ(runs.value(QStringLiteral("In a submenu")), 1);
}

// Runs change on an object just before a call queued to it is delivered.
class BeforeQueuedCall : public QObject
{
public:
    explicit BeforeQueuedCall(std::function<void()> change) : m_change(std::move(change)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall && m_change) {
            const auto change = std::exchange(m_change, nullptr);
            change();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_change;
};

// A click runs its item after the reply (the command may open windows); the item is checked again
// then, for a change may come in between (the program's own tick greys or hides an item, or takes it
// out of the menu, while the click waits): an item that no longer shows enabled does not run; one
// that still does runs once.
TEST_F(DBusMenuExporterTest, AClickRunsOnlyIfTheItemStillShowsEnabledWhenItsTurnComes)
{
    QMenu menu;
    QAction *item = menu.addAction(QStringLiteral("Open"));
    QMenu *submenu = menu.addMenu(QStringLiteral("Submenu"));
    QAction *inSubmenu = submenu->addAction(QStringLiteral("In a submenu"));
    m_exporter.setMenu(&menu);
    QHash<QString, int> ids;
    const Node root = layout();
    ASSERT_EQ(root.children.size(), 2);
    ASSERT_EQ(root.children[1].children.size(), 1);
    ids.insert(QStringLiteral("Open"), root.children[0].id);
    ids.insert(QStringLiteral("In a submenu"), root.children[1].children[0].id);

    const struct
    {
        const char *change;
        QAction *clicked;
        std::function<void()> apply, undo;
        int runs;
    } cases[] = {
        {"nothing", item, [] {}, [] {}, 1},
        {"the item disabled", item, [&] { item->setEnabled(false); }, [&] { item->setEnabled(true); }, 0},
        {"the item hidden", item, [&] { item->setVisible(false); }, [&] { item->setVisible(true); }, 0},
        {"the item taken out of the menu", item, [&] { menu.removeAction(item); },
         [&] { menu.insertAction(submenu->menuAction(), item); }, 0},
        {"its submenu disabled", inSubmenu, [&] { submenu->menuAction()->setEnabled(false); },
         [&] { submenu->menuAction()->setEnabled(true); }, 0},
        {"its submenu hidden", inSubmenu, [&] { submenu->menuAction()->setVisible(false); },
         [&] { submenu->menuAction()->setVisible(true); }, 0},
        {"nothing, in the submenu", inSubmenu, [] {}, [] {}, 1},
    };
    const QVariant noData = QVariant::fromValue(QDBusVariant(0));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        int runs = 0;
        const QMetaObject::Connection counting = QObject::connect(c.clicked, &QAction::triggered, [&runs] { ++runs; });
        bool changed = false;
        BeforeQueuedCall before([&] {
            changed = true;
            c.apply();
        });
        c.clicked->installEventFilter(&before);
        const QString name = c.clicked == item ? QStringLiteral("Open") : QStringLiteral("In a submenu");
        EXPECT_EQ(call(QStringLiteral("Event"), {ids.value(name), QStringLiteral("clicked"), noData, 0u}).type(),
                  QDBusMessage::ReplyMessage);
        EXPECT_TRUE(waitUntil([&] { return changed; })) << "the click was not queued";
        flushQueuedCalls();
        EXPECT_EQ(runs, c.runs);
        c.clicked->removeEventFilter(&before);
        QObject::disconnect(counting);
        c.undo();
        settle();
    }
}

} // namespace

#include "DBusMenuExporterTest.moc"

// End-to-end tests of the user-notification backend against a real notification daemon: the
// notification_daemon template of python3-dbusmock, on a private session bus that each test starts
// itself (its own dbus-daemon configuration, so no service of this machine can be activated on it).
// Without dbus-daemon or a Python that has dbusmock, every test skips and says what is missing.
// AMPERVALE_DBUSMOCK_PYTHON names the Python to use in place of the first one found.

#include "common/LaunchedProgram.h"
#include "common/PrivateSessionBus.h"
#include "common/WaitUntil.h"
#include "platform/linux/desktop/LiveUserNotifications.h"
#include "platform/core/Log.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using platform::LiveUserNotifications;

namespace {

// Returns the first candidate Python that can import dbusmock, or an empty string when none can.
// Candidates are tried in order: AMPERVALE_DBUSMOCK_PYTHON when set, then /usr/bin/python3, then
// the python3 found on PATH.
QString pythonWithDbusmock()
{
    QStringList candidates;
    const QString chosen = qEnvironmentVariable("AMPERVALE_DBUSMOCK_PYTHON");
    if (!chosen.isEmpty())
        candidates.append(chosen);
    // findExecutable gives an empty string when python3 is not on PATH, and the loop skips empty
    // entries. The same interpreter can appear twice, and it is then simply tried again.
    candidates << QStringLiteral("/usr/bin/python3") << QStandardPaths::findExecutable(QStringLiteral("python3"));
    for (const QString &python : candidates) {
        if (python.isEmpty())
            continue;
        // A candidate counts only when this run of "import dbusmock" reports success within 15000
        // ms.
        if (LaunchedProgram::run(python, {QStringLiteral("-c"), QStringLiteral("import dbusmock")},
                                 QProcessEnvironment::systemEnvironment(), 15000))
            return python;
    }
    return QString();
}

// One call that the mock daemon recorded: the arguments of Notify.
struct NotifyCall
{
    QString appName;
    // Zero here means the call asked for a new notification rather than the replacement of a shown
    // one. The first test expects zero for the very first Notify.
    quint32 replacesId = 0;
    QString summary;
    QString body;
    QVariantMap hints;
};

// Each test gets a fresh private bus and its own named connection to it. A mock daemon runs on
// that bus only when the test calls startMockDaemon.
class NotificationDaemonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both checks come before the bus is started, so a skipped test starts nothing and
        // TearDown finds nothing to stop.
        if (!PrivateSessionBus::isAvailable())
            GTEST_SKIP() << "dbus-daemon not found: install the dbus package (scripts/install-deps.sh)";
        m_python = pythonWithDbusmock();
        if (m_python.isEmpty())
            GTEST_SKIP() << "no python3 with the dbusmock module: install python3-dbusmock "
                            "(scripts/install-deps.sh) or set AMPERVALE_DBUSMOCK_PYTHON";

        // start returns an error text and an empty string on success.
        const QString failure = m_bus.start();
        ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
        m_address = m_bus.address();

        // The static counter gives each test its own connection name. QDBusConnection keeps
        // connections by name, so a reused name could hand back the previous test's connection to
        // a bus that is already gone.
        m_connectionName = QStringLiteral("ampervale-e2e-%1").arg(++s_connections);
        m_connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, m_connectionName));
        ASSERT_TRUE(m_connection->isConnected()) << qPrintable(m_connection->lastError().message());
    }

    // The mock stops before the connection closes, and the bus stops last. m_connectionName stays
    // empty when SetUp skipped before naming the connection.
    void TearDown() override
    {
        m_mock.stop();   // (also when the test left it stopped)
        m_connection.reset();
        if (!m_connectionName.isEmpty())
            QDBusConnection::disconnectFromBus(m_connectionName);
        m_bus.stop();
    }

    // The daemon finds the private bus through DBUS_SESSION_BUS_ADDRESS. A started process has not
    // necessarily taken its bus name, so the helper waits up to 20 s for the name. These ASSERTs
    // end only this helper, and the calling test goes on.
    void startMockDaemon()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        // (It logs every call on standard output.)
        m_mock.setChannels(LaunchedProgram::Channels::OnlyErrorsShown);
        ASSERT_TRUE(m_mock.start(m_python,
                                 {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                                  QStringLiteral("notification_daemon")},
                                 env, 10000))
            << "the mock daemon did not start";
        ASSERT_TRUE(waitUntil([this] {
            return m_connection->interface()->isServiceRegistered(LiveUserNotifications::kService).value();
        }, 20000)) << "the mock daemon did not take its name";
    }

    // SIGSTOP freezes the daemon without freeing its bus name, so calls to it queue unanswered.
    // After SIGCONT it handles the calls that waited.
    void pauseMockDaemon() { m_mock.signal(SIGSTOP); }
    void resumeMockDaemon() { m_mock.signal(SIGCONT); }

    // The Notify calls the mock daemon has received, oldest first.
    QList<NotifyCall> notifyCalls()
    {
        // The dbusmock Mock interface answers with an array of (timestamp, arguments) records, one
        // per recorded Notify.
        QDBusMessage ask = QDBusMessage::createMethodCall(LiveUserNotifications::kService,
                                                          LiveUserNotifications::kPath,
                                                          QStringLiteral("org.freedesktop.DBus.Mock"),
                                                          QStringLiteral("GetMethodCalls"));
        ask << QStringLiteral("Notify");
        const QDBusMessage reply = m_connection->call(ask, QDBus::Block, 10000);
        QList<NotifyCall> calls;
        // On an error reply the test is marked failed and an empty list comes back, so a caller's
        // size check fails instead of indexing into nothing.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            ADD_FAILURE() << "GetMethodCalls failed: " << qPrintable(reply.errorMessage());
            return calls;
        }
        const QDBusArgument records = reply.arguments().at(0).value<QDBusArgument>();
        records.beginArray();
        while (!records.atEnd()) {
            quint64 time = 0;
            QVariantList args;
            records.beginStructure();
            records >> time >> args;
            records.endStructure();
            // Notify's arguments are app name, replaces id, icon, summary, body, actions, hints
            // and timeout. Indices 0, 1, 3 and 4 are needed, and hints at index 6 are read only
            // when present.
            if (args.size() < 5) {
                ADD_FAILURE() << "a Notify call with " << args.size() << " arguments";
                continue;
            }
            QVariantMap hints;
            if (args.size() > 6)
                args.at(6).value<QDBusArgument>() >> hints;
            calls.append({args.at(0).toString(), args.at(1).toUInt(), args.at(3).toString(), args.at(4).toString(),
                          hints});
        }
        records.endArray();
        return calls;
    }

    // True once the notifier has no call in flight, false if timeoutMs passes first.
    bool waitForReply(LiveUserNotifications &notifier, int timeoutMs = 10000)
    {
        return waitUntil([&notifier] { return !notifier.isWaitingForReply(); }, timeoutMs);
    }

    QString m_python;
    PrivateSessionBus m_bus;
    LaunchedProgram m_mock;
    QString m_address;
    QString m_connectionName;
    std::unique_ptr<QDBusConnection> m_connection;
    static inline int s_connections = 0;
};

TEST_F(NotificationDaemonTest, NotificationArrivesWithTitleAndTextAndReplacesThePreviousOne)
{
    startMockDaemon();
    LiveUserNotifications notifier(*m_connection, QStringLiteral("Ampervale"));
    notifier.deliverNotification(QStringLiteral("Battery charge changed"), QStringLiteral("The battery is fully charged."));
    ASSERT_TRUE(waitForReply(notifier));
    const quint32 first = notifier.lastNotificationId();
    EXPECT_NE(first, 0u);

    notifier.deliverNotification(QStringLiteral("Battery charge changed"),
                                 QStringLiteral("The battery has discharged to 90%."));
    ASSERT_TRUE(waitForReply(notifier));
    // The daemon answers a replacing Notify with the id it replaced, so the notifier's id stays
    // the same.
    EXPECT_EQ(notifier.lastNotificationId(), first);   // shown in the first one's place

    const QList<NotifyCall> calls = notifyCalls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(0).appName, QStringLiteral("Ampervale"));
    EXPECT_EQ(calls.at(0).replacesId, 0u);
    EXPECT_EQ(calls.at(0).summary, QStringLiteral("Battery charge changed"));
    EXPECT_EQ(calls.at(0).body, QStringLiteral("The battery is fully charged."));
    // The desktop finds the application's entry (name and icon) by this hint.
    EXPECT_EQ(calls.at(0).hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("com.quorvel.app.ampervale"));
    EXPECT_EQ(calls.at(1).replacesId, first);
    EXPECT_EQ(calls.at(1).summary, QStringLiteral("Battery charge changed"));
    EXPECT_EQ(calls.at(1).body, QStringLiteral("The battery has discharged to 90%."));
}

TEST_F(NotificationDaemonTest, AHungDaemonNeverStallsTheCallerAndGetsOnlyTheNewestWaitingNotification)
{
    startMockDaemon();
    LiveUserNotifications notifier(*m_connection, QStringLiteral("Ampervale"));
    notifier.deliverNotification(QStringLiteral("T"), QStringLiteral("before"));
    ASSERT_TRUE(waitForReply(notifier));
    const quint32 shownId = notifier.lastNotificationId();

    // The calls return while the daemon is stopped (a call that waited for it would end only at its
    // time-out, and would deliver the second notification too).
    pauseMockDaemon();
    // The first call goes out at once and stays unanswered. The later two arrive while it waits,
    // and the notifier keeps only the newest of them, so "second while hung" never reaches the
    // daemon.
    notifier.deliverNotification(QStringLiteral("T"), QStringLiteral("first while hung"));
    notifier.deliverNotification(QStringLiteral("T"), QStringLiteral("second while hung"));
    notifier.deliverNotification(QStringLiteral("T"), QStringLiteral("third while hung"));
    EXPECT_TRUE(notifier.isWaitingForReply());

    // The event loop keeps running: a one-second tick's timer fires on time.
    int ticks = 0;
    QTimer tickTimer;
    QObject::connect(&tickTimer, &QTimer::timeout, [&ticks] { ++ticks; });
    // With a 100 ms interval, three ticks within the 2 s wait show that the stopped daemon blocks
    // nothing.
    tickTimer.start(100);
    waitUntil([&ticks] { return ticks >= 3; }, 2000);
    EXPECT_GE(ticks, 3);

    resumeMockDaemon();
    // Three Notify calls are expected: the one before the pause, "first while hung" and the newest
    // waiting one.
    ASSERT_TRUE(waitUntil([&] { return !notifier.isWaitingForReply() && notifyCalls().size() == 3; }, 15000));
    const QList<NotifyCall> calls = notifyCalls();
    EXPECT_EQ(calls.at(1).body, QStringLiteral("first while hung"));
    EXPECT_EQ(calls.at(1).replacesId, shownId);
    EXPECT_EQ(calls.at(2).body, QStringLiteral("third while hung"));
    EXPECT_EQ(calls.at(2).replacesId, shownId);
}

TEST_F(NotificationDaemonTest, ACallWithoutAnswerEndsWithALoggedErrorAfterItsTimeout)
{
    startMockDaemon();
    LiveUserNotifications notifier(*m_connection, QStringLiteral("Ampervale"));
    // A 300 ms call timeout lets the unanswered call end well within the 5000 ms wait below.
    notifier.setCallTimeoutMs(300);
    pauseMockDaemon();
    platform::LogCapture log;
    notifier.deliverNotification(QStringLiteral("T"), QStringLiteral("lost"));
    ASSERT_TRUE(waitForReply(notifier, 5000));
    EXPECT_TRUE(log.contains(QStringLiteral("the notification service did not take a notification")));
    // The daemon runs again before the test ends, so TearDown stops a running process.
    resumeMockDaemon();
}

TEST_F(NotificationDaemonTest, ABusWithoutNotificationServiceSendsToTheTrayItem)
{
    // No mock daemon is started here, and the bus configuration activates no service. The Notify
    // call therefore fails with ServiceUnknown, and the text goes to the tray messenger instead.
    LiveUserNotifications notifier(*m_connection, QStringLiteral("Ampervale"));
    QStringList tray;
    notifier.setTrayMessenger([&tray](const QString &title, const QString &text) {
        tray.append(title + u'|' + text);
        return true;
    });
    platform::LogCapture log;
    notifier.deliverNotification(QStringLiteral("Battery charge changed"), QStringLiteral("Please connect the AC adapter."));
    ASSERT_TRUE(waitForReply(notifier));
    EXPECT_EQ(tray, QStringList{QStringLiteral("Battery charge changed|Please connect the AC adapter.")});
    EXPECT_TRUE(log.contains(QStringLiteral("no notification service (org.freedesktop.DBus.Error.ServiceUnknown)")));
}

} // namespace

/*
 * Exercises how NotificationCenter matches observers, orders delivery, removes observers and
 * crosses threads. An observer is registered with an owner, a name and a sender; an empty name
 * matches every name and a null sender matches every sender. Posts reach matching observers in
 * registration order, carrying name, sender and user info. Observers added or removed during a
 * post take effect from the next post, but one whose owner is destroyed is skipped at once and
 * dropped. Posts from another thread are queued and run on the main thread only when its events
 * are processed, so these tests need a QCoreApplication instance.
 */
#include "platform/core/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <memory>

using namespace platform;

TEST(NotificationCenter, DeliversInRegistrationOrderByNameAndSender)
{
    NotificationCenter center;
    QObject owner, senderA, senderB;
    QStringList calls;
    // Null sender matches a post from any sender; a missing user-info key reads as an empty
    // string, as the second post shows.
    center.addObserver(&owner, QStringLiteral("N"), nullptr, [&](const Notification &n) {
        calls << QStringLiteral("any-sender:%1").arg(n.userInfo.value(QStringLiteral("k")).toString());
    });
    // An empty name matches every posted name.
    center.addObserver(&owner, QString(), nullptr, [&](const Notification &n) { calls << QStringLiteral("all:") + n.name; });
    center.addObserver(&owner, QStringLiteral("N"), &senderA, [&](const Notification &n) {
        calls << QStringLiteral("from-A");
        EXPECT_EQ(n.object, &senderA);
    });

    center.post(QStringLiteral("N"), &senderA, {{QStringLiteral("k"), QStringLiteral("v")}});
    EXPECT_EQ(calls, (QStringList{QStringLiteral("any-sender:v"), QStringLiteral("all:N"), QStringLiteral("from-A")}));
    calls.clear();
    // senderB fails the third observer's sender test, and Other, posted with no sender, reaches
    // only the catch-all.
    center.post(QStringLiteral("N"), &senderB);
    center.post(QStringLiteral("Other"));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("any-sender:"), QStringLiteral("all:N"), QStringLiteral("all:Other")}));
}

TEST(NotificationCenter, ChangesDuringAPostTakeEffectNextTime)
{
    NotificationCenter center;
    QStringList calls;
    int second = 0;
    int added = 0;
    center.addObserver(nullptr, QStringLiteral("N"), nullptr, [&](const Notification &) {
        calls << QStringLiteral("first");
        // Nonzero only during the first post, so the second observer is removed just once.
        if (second) {
            center.removeObserver(second);
            second = 0;
        }
        center.addObserver(nullptr, QStringLiteral("N"), nullptr, [&](const Notification &) { calls << QStringLiteral("added"); });
        ++added;
    });
    second = center.addObserver(nullptr, QStringLiteral("N"), nullptr, [&](const Notification &) { calls << QStringLiteral("second"); });

    center.post(QStringLiteral("N"));
    // The second observer still ran in the post that removed it, and the one added during that
    // post did not.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    calls.clear();
    center.post(QStringLiteral("N"));
    // second is gone and one observer was added in each post; only the one added during the first
    // post runs here.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first"), QStringLiteral("added")}));
    // first plus the two added observers: 1 + 2 = 3.
    EXPECT_EQ(center.observerCount(), 1 + added);
}

TEST(NotificationCenter, ObserverWhoseOwnerIsDestroyedIsRemovedAndNeverCalled)
{
    NotificationCenter center;
    auto doomed = std::make_unique<QObject>();
    QObject *doomedRaw = doomed.get();
    int doomedCalls = 0;
    center.addObserver(nullptr, QStringLiteral("N"), nullptr, [&](const Notification &) { doomed.reset(); });
    center.addObserver(doomedRaw, QStringLiteral("N"), nullptr, [&](const Notification &) { ++doomedCalls; });
    center.addObserver(doomedRaw, QStringLiteral("M"), nullptr, [&](const Notification &) { ++doomedCalls; });
    EXPECT_EQ(center.observerCount(), 3);

    center.post(QStringLiteral("N"));   // the first observer destroys the owner of the second
    // Unlike a plain removal, a destroyed owner stops its observer within the same post.
    EXPECT_EQ(doomedCalls, 0);
    // Both observers owned by the destroyed object are gone, the one for M included, leaving only
    // the first.
    EXPECT_EQ(center.observerCount(), 1);
    center.post(QStringLiteral("M"));
    EXPECT_EQ(doomedCalls, 0);
}

TEST(NotificationCenter, RemovingByTokenOrOwner)
{
    NotificationCenter center;
    QObject a, b;
    int calls = 0;
    // addObserver returns a token that removeObserver takes to drop just that observer.
    const int t1 = center.addObserver(&a, QStringLiteral("N"), nullptr, [&](const Notification &) { calls += 1; });
    center.addObserver(&a, QStringLiteral("N"), nullptr, [&](const Notification &) { calls += 10; });
    center.addObserver(&b, QStringLiteral("N"), nullptr, [&](const Notification &) { calls += 100; });
    center.removeObserver(t1);
    center.post(QStringLiteral("N"));
    // 10 + 100: only the token's observer went, not the other one owned by a.
    EXPECT_EQ(calls, 110);
    // Removing by owner drops every remaining observer owned by a.
    center.removeObserver(&a);
    calls = 0;
    center.post(QStringLiteral("N"));
    EXPECT_EQ(calls, 100);
    EXPECT_EQ(center.observerCount(), 1);
}

TEST(NotificationCenter, ObserverOfADestroyedSenderNoLongerMatches)
{
    NotificationCenter center;
    auto sender = std::make_unique<QObject>();
    int calls = 0;
    center.addObserver(nullptr, QStringLiteral("N"), sender.get(), [&](const Notification &) { ++calls; });
    sender.reset();
    center.post(QStringLiteral("N"));   // nullptr sender must not match a vanished one
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenter, PostFromAnotherThreadIsDeliveredOnTheMainThread)
{
    NotificationCenter center;
    QThread *deliveredOn = nullptr;
    center.addObserver(nullptr, QStringLiteral("N"), nullptr, [&](const Notification &) { deliveredOn = QThread::currentThread(); });
    QThread *worker = QThread::create([&center] { center.post(QStringLiteral("N")); });
    worker->start();
    worker->wait();
    delete worker;
    // Nothing ran on the worker: the post waits for the main thread's event loop.
    EXPECT_EQ(deliveredOn, nullptr);
    // Runs the queued delivery on this, the application's thread.
    QCoreApplication::processEvents();
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}

TEST(NotificationCenter, DefaultCenterIsOneForTheWholeProcess)
{
    // An observer added on the main thread gets what another thread posts to its default centre.
    QObject owner;
    int delivered = 0;
    NotificationCenter::defaultCenter().addObserver(&owner, QStringLiteral("Shared"), nullptr,
                                                    [&delivered](const Notification &) { ++delivered; });
    QThread *worker = QThread::create([] { NotificationCenter::defaultCenter().post(QStringLiteral("Shared")); });
    worker->start();
    worker->wait();
    delete worker;
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 1);
}

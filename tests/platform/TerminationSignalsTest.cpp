/*
 * Checks the termination path: terminate and terminateAndExit post the will-terminate notification
 * once and then pass the status to a quit or exit handler. The fixture swaps both handlers for
 * recorders, so the test process keeps running. A raised SIGHUP is only seen after the Qt event
 * loop is pumped, because the terminate path runs later on the main thread. The last test checks
 * that begin and end calls for non-terminable operations keep a count.
 */
#include "platform/core/NotificationCenter.h"
#include "platform/TerminationSignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <csignal>

using namespace platform;

namespace {

class Termination : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reset before installing the recorders so that the posted-once flag and the operation
        // count from an earlier test do not carry over.
        TerminationSignals::resetForTesting();
        TerminationSignals::setQuitHandlerForTesting([this](int code) { quits << code; });
        TerminationSignals::setExitHandlerForTesting([this](int status) { exits << status; });
        // Counts each will-terminate post; owner is the observer object handed to the center.
        NotificationCenter::defaultCenter().addObserver(&owner, kApplicationWillTerminateNotification, nullptr,
                                                        [this](const Notification &) { ++posted; });
    }
    void TearDown() override
    {
        // The recording lambdas capture this fixture, so they are cleared before the fixture is
        // destroyed.
        TerminationSignals::setQuitHandlerForTesting(nullptr);
        TerminationSignals::setExitHandlerForTesting(nullptr);
        TerminationSignals::resetForTesting();
    }

    QObject owner;
    int posted = 0;
    QList<int> quits;
    QList<int> exits;
};

} // namespace

TEST_F(Termination, TheWillTerminateNotificationIsPostedOnceThenTheApplicationQuits)
{
    TerminationSignals::terminate(0);
    TerminationSignals::terminate(3);
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(TerminationSignals::hasPostedWillTerminate());
    // Each call still reaches the quit handler with its own code, 0 and then 3, even though only
    // the first call posts.
    EXPECT_EQ(quits, (QList<int>{0, 3}));
    EXPECT_TRUE(exits.isEmpty());
}

TEST_F(Termination, RefusingToRunPostsAndExitsWithTheStatus)
{
    TerminationSignals::terminateAndExit(0);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_TRUE(quits.isEmpty());
}

TEST_F(Termination, ASignalTakesTheTerminatePathOnTheMainThread)
{
    ASSERT_TRUE(TerminationSignals::install());
    ::raise(SIGHUP);
    EXPECT_EQ(posted, 0);   // nothing runs inside the signal handler
    // Polls in 50 ms slices for up to 5000 ms so the deferred delivery can reach the main thread.
    QElapsedTimer timer;
    timer.start();
    while (posted == 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(quits, QList<int>{0});
}

TEST_F(Termination, NonTerminableOperationsAreCounted)
{
    const int before = TerminationSignals::nonTerminableOperationCount();
    TerminationSignals::beginNonTerminableOperation(QStringLiteral("saving"));
    TerminationSignals::beginNonTerminableOperation(QStringLiteral("exporting"));
    EXPECT_EQ(TerminationSignals::nonTerminableOperationCount(), before + 2);
    TerminationSignals::endNonTerminableOperation(QStringLiteral("saving"));
    TerminationSignals::endNonTerminableOperation(QStringLiteral("exporting"));
    // An end with no matching begin is tolerated, and the count stays at zero instead of going
    // negative.
    TerminationSignals::endNonTerminableOperation(QStringLiteral("unbalanced"));
    EXPECT_EQ(TerminationSignals::nonTerminableOperationCount(), 0);
}

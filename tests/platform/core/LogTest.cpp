/*
 * Checks that logging categories are made once per subsystem-and-category pair, even when many
 * threads ask at once, and that LogCapture records each message as "type: category: text" while
 * still passing the raw text on to the handler installed before it. A file-local handler appends
 * forwarded text to a list through a global pointer, so one test can see what a capture forwards.
 * That test must install the handler before making the capture and restore the old handler
 * afterwards. Captures can nest and record messages from worker threads.
 */
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <QThread>

#include <vector>

using namespace platform;

namespace {

// Target list for recordingHandler; while it is null, messages reaching the handler are dropped.
QStringList *g_forwarded = nullptr;
void recordingHandler(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (g_forwarded)
        g_forwarded->append(text);
}

} // namespace

TEST(Log, CategoryIsNamedAfterSubsystemAndCategoryAndIsCreatedOnce)
{
    const QLoggingCategory &a = Log::category(QStringLiteral("com.quorvel.app.ampervale"), QStringLiteral("History"));
    const QLoggingCategory &b = Log::category(QStringLiteral("com.quorvel.app.ampervale"), QStringLiteral("History"));
    EXPECT_EQ(&a, &b);
    EXPECT_STREQ(a.categoryName(), "com.quorvel.app.ampervale.History");
    EXPECT_STREQ(lcDefault().categoryName(), "ampervale");
    EXPECT_NE(&Log::category(QStringLiteral("com.quorvel.app.ampervale"), QStringLiteral("Other")), &a);
}

TEST(Log, CategoriesAreSafeToCreateFromManyThreads)
{
    std::vector<const QLoggingCategory *> seen(8, nullptr);
    QList<QThread *> threads;
    for (int i = 0; i < 8; ++i) {
        // Each of 8 threads asks for 20 distinct categories ten times over, racing the others to
        // create them, then keeps the address of one of them.
        threads.append(QThread::create([&seen, i] {
            for (int k = 0; k < 200; ++k)
                Log::category(QStringLiteral("threads"), QString::number(k % 20));
            seen[i] = &Log::category(QStringLiteral("threads"), QStringLiteral("7"));
        }));
        threads.last()->start();
    }
    for (QThread *t : threads) {
        t->wait();
        delete t;
    }
    // One address across all threads means only one object was ever made for that name.
    for (const QLoggingCategory *c : seen)
        EXPECT_EQ(c, seen.front());
}

TEST(LogCapture, RecordsTypeCategoryAndTextAndStillForwards)
{
    QStringList forwarded;
    g_forwarded = &forwarded;
    // Installed before the capture so the capture sees it as the previous handler and forwards to
    // it.
    QtMessageHandler before = qInstallMessageHandler(recordingHandler);
    {
        LogCapture capture;
        qCWarning(lcDefault) << "Battery: lost";
        qCInfo(Log::category(QStringLiteral("sub"), QStringLiteral("cat"))).noquote() << "hello";
        EXPECT_EQ(capture.messages(),
                  (QStringList{QStringLiteral("warning: ampervale: Battery: lost"), QStringLiteral("info: sub.cat: hello")}));
        EXPECT_TRUE(capture.contains(QStringLiteral("lost")));
        EXPECT_EQ(capture.count(QStringLiteral("ampervale")), 1);
        capture.clear();
        EXPECT_TRUE(capture.messages().isEmpty());
    }
    qCWarning(lcDefault) << "after";
    qInstallMessageHandler(before);
    g_forwarded = nullptr;
    // Forwarded text has no type or category prefix, and the message sent after the capture ended
    // still arrives.
    EXPECT_EQ(forwarded, (QStringList{QStringLiteral("Battery: lost"), QStringLiteral("hello"), QStringLiteral("after")}));
}

TEST(LogCapture, NestedCapturesEachRecordWhileTheyLive)
{
    LogCapture outer;
    {
        LogCapture inner;
        qCWarning(lcDefault) << "both";
        EXPECT_EQ(inner.count(QStringLiteral("both")), 1);
    }
    qCWarning(lcDefault) << "outer only";
    // The outer capture kept recording both while the inner one lived and after it was destroyed.
    EXPECT_EQ(outer.count(QStringLiteral("both")), 1);
    EXPECT_EQ(outer.count(QStringLiteral("outer only")), 1);
}

TEST(LogCapture, RecordsMessagesFromOtherThreads)
{
    LogCapture capture;
    QList<QThread *> threads;
    for (int i = 0; i < 4; ++i) {
        threads.append(QThread::create([] {
            for (int k = 0; k < 10; ++k)
                qCDebug(Log::category(QStringLiteral("threads"), QStringLiteral("log"))) << "line";
        }));
        threads.last()->start();
    }
    for (QThread *t : threads) {
        t->wait();
        delete t;
    }
    // 4 threads times 10 lines gives 40; a message lost between threads would lower the count.
    EXPECT_EQ(capture.count(QStringLiteral("debug: threads.log: line")), 40);
}

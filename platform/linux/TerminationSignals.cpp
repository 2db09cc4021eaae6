/*
 * Routes SIGTERM, SIGINT and SIGHUP, application quit and session end into one termination path.
 * That path posts kApplicationWillTerminateNotification once, then quits the event loop or exits.
 * Signal handlers only write the signal number into a non-blocking pipe; a QSocketNotifier on the
 * event loop drains it and calls terminate. All state lives in one State, reached through state(),
 * that is never destroyed. Test hooks can replace quitting and exiting.
 */
#include "platform/TerminationSignals.h"

#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

struct State
{
    bool installed = false;
    // Guards postWillTerminate, so the notification goes out only once until resetForTesting
    // clears it.
    bool posted = false;
    int nonTerminable = 0;
    std::function<void(int)> quitHandler;
    std::function<void(int)> exitHandler;
};

State &state()
{
    static auto *s = new State;   // never destroyed: used until the process ends
    return *s;
}

// The read end [0] is watched by the notifier, and the write end [1] is used by onSignal. Both are
// -1 until pipe2 succeeds.
int g_pipe[2] = {-1, -1};

void onSignal(int signo)
{
    // Only write() runs in the handler. errno is restored so the interrupted code does not see it
    // changed.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    // A full pipe already holds a pending request; dropping this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void postWillTerminate()
{
    State &s = state();
    if (s.posted)
        return;
    s.posted = true;
    NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification);
}

void drainPipe()
{
    unsigned char bytes[64];
    ssize_t n;
    int last = 0;
    // Reads until the non-blocking pipe is empty, and only the last byte counts: SIGTERM then
    // SIGINT together are logged as SIGINT. A last value of 0 means nothing was read.
    while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
        last = bytes[n - 1];
    if (last == 0)
        return;
    qCInfo(lcLifecycle).noquote() << "TerminationSignals: received signal" << last << "; terminating";
    TerminationSignals::terminate(0);
}

bool makePipe()
{
    // O_NONBLOCK keeps the handler's write and the drain loop from blocking; O_CLOEXEC keeps both
    // ends out of executed child programs.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCCritical(lcLifecycle).noquote() << "TerminationSignals: cannot create the signal pipe:"
                                        << QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

bool TerminationSignals::install()
{
    State &s = state();
    // installed is set even when the pipe fails, so repeat calls return false through the -1 read
    // end.
    if (s.installed)
        return g_pipe[0] >= 0;
    s.installed = true;

    QCoreApplication *app = QCoreApplication::instance();
    if (app) {
        // Posts the notification also for quits that do not go through terminate().
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { postWillTerminate(); });
        if (auto *gui = qobject_cast<QGuiApplication *>(app)) {
            // DirectConnection runs terminate while the session manager's request is being
            // handled.
            QObject::connect(gui, &QGuiApplication::commitDataRequest, gui, [](QSessionManager &) {
                qCInfo(lcLifecycle) << "TerminationSignals: the session is ending; terminating";
                terminate(0);
            }, Qt::DirectConnection);
        }
    } else {
        qCWarning(lcLifecycle) << "TerminationSignals: no application object; only signals are routed";
    }

    if (!makePipe())
        return false;
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);   // lives with the app
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { drainPipe(); });

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action after the first delivery, so a second identical
    // signal ends the process at once. SA_RESTART resumes system calls the signal interrupted.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signo : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signo, &action, nullptr);
    return true;
}

void TerminationSignals::terminate(int exitCode)
{
    postWillTerminate();
    if (state().quitHandler) {
        state().quitHandler(exitCode);
        return;
    }
    // Queued: QCoreApplication::exit() before exec() would be forgotten when exec() starts.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

void TerminationSignals::terminateAndExit(int status)
{
    postWillTerminate();
    State &s = state();
    if (s.exitHandler) {
        s.exitHandler(status);
        return;
    }
    // Flushes stdio buffers before exit.
    std::fflush(nullptr);
    std::exit(status);
}

void TerminationSignals::saveOnUnorderedExit()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    std::atexit([] {
        // Acts only when nothing was posted and an application object still exists. It then posts,
        // flushes, and calls _Exit(0), which skips any remaining atexit handlers and static
        // destructors.
        if (state().posted || !QCoreApplication::instance())
            return;
        qCCritical(lcLifecycle) << "TerminationSignals: the process is ending without a termination request "
                                   "(the display connection was lost); saving as for a termination";
        postWillTerminate();
        std::fflush(nullptr);
        std::_Exit(0);
    });
}

bool TerminationSignals::hasPostedWillTerminate()
{
    return state().posted;
}

void TerminationSignals::beginNonTerminableOperation(const QString &reason)
{
    ++state().nonTerminable;
    qCDebug(lcLifecycle).noquote() << "TerminationSignals: non-terminable operation begins:" << reason;
}

void TerminationSignals::endNonTerminableOperation(const QString &reason)
{
    State &s = state();
    // An unmatched end never drives the count below zero.
    if (s.nonTerminable > 0)
        --s.nonTerminable;
    qCDebug(lcLifecycle).noquote() << "TerminationSignals: non-terminable operation ends:" << reason;
}

int TerminationSignals::nonTerminableOperationCount()
{
    return state().nonTerminable;
}

void TerminationSignals::setQuitHandlerForTesting(std::function<void(int)> handler)
{
    state().quitHandler = std::move(handler);
}

void TerminationSignals::setExitHandlerForTesting(std::function<void(int)> handler)
{
    state().exitHandler = std::move(handler);
}

void TerminationSignals::resetForTesting()
{
    // Only the posted flag is cleared. The installed flag, the pipe and the handlers stay as they
    // are.
    state().posted = false;
}

} // namespace platform

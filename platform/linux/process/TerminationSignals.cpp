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
#include <atomic>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

struct State
{
    bool installed = false;
    bool posted = false;
    bool failedSave = false;
    int nonTerminable = 0;
    std::function<void(int)> quitHandler;
    std::function<void(int)> exitHandler;
};

State &state()
{
    static auto *s = new State;   // never destroyed: used until the process ends
    return *s;
}

int g_pipe[2] = {-1, -1};

// The way out for a save that truly hangs (a home folder on a network share that stopped
// answering): a termination signal that comes at least this long after the first one ends the
// process with the signal's default action. Signals that come sooner (a second SIGTERM, the SIGHUP
// of both the shell and the kernel when a terminal closes, a double Ctrl+C) wait for the save that
// the first one started, so its samples and the day's reading are written.
constexpr long long kHungSaveGraceMs = 5000;

// CLOCK_MONOTONIC milliseconds of the first termination signal; 0 before it. Only the handler
// touches it (a lock-free atomic, so that is safe in a signal handler).
std::atomic<long long> g_firstSignalMs{0};
static_assert(std::atomic<long long>::is_always_lock_free);

long long monotonicMs()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);   // async-signal-safe
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + 1;   // never 0: "no signal yet"
}

void onSignal(int signo)
{
    const int saved = errno;
    const long long now = monotonicMs();
    long long first = 0;
    if (!g_firstSignalMs.compare_exchange_strong(first, now) && now - first >= kHungSaveGraceMs) {
        // The save has had its time: end now, as the signal would without a handler.
        ::signal(signo, SIG_DFL);
        ::raise(signo);
    }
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
    while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
        last = bytes[n - 1];
    if (last == 0)
        return;
    qCInfo(lcLifecycle).noquote() << "TerminationSignals: received signal" << last << "; terminating";
    TerminationSignals::terminate(0);
}

bool makePipe()
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCCritical(lcLifecycle).noquote() << "TerminationSignals: cannot create the signal pipe:"
                                        << QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

void TerminationSignals::reportFailedSave()
{
    state().failedSave = true;
}

bool TerminationSignals::hasFailedToSave()
{
    return state().failedSave;
}

bool TerminationSignals::install()
{
    State &s = state();
    if (s.installed)
        return g_pipe[0] >= 0;
    s.installed = true;

    QCoreApplication *app = QCoreApplication::instance();
    if (app) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { postWillTerminate(); });
        if (auto *gui = qobject_cast<QGuiApplication *>(app)) {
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
    // No SA_RESETHAND: a second signal must not end the process while the first one's save runs
    // (see kHungSaveGraceMs for the way out of a save that hangs).
    action.sa_flags = SA_RESTART;
    for (int signo : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signo, &action, nullptr);
    return true;
}

void TerminationSignals::terminate(int exitCode)
{
    postWillTerminate();
    if (exitCode == 0 && state().failedSave)
        exitCode = 1;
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
    state().posted = false;
    state().failedSave = false;
}

} // namespace platform

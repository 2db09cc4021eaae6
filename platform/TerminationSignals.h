#pragma once
// The application's terminate path, and the outside requests that reach it.
//
// terminate() is the one way the application ends in order: it posts
// kApplicationWillTerminateNotification through the default notification centre (once per process,
// so observers save and close their files exactly once) and then tells the application to quit.
// install() routes the outside requests to the same path: SIGTERM, SIGINT and SIGHUP (through a
// self-pipe watched by a QSocketNotifier, so the work runs on the main thread in the event loop,
// never in the signal handler), the end of the desktop session (QGuiApplication::commitDataRequest)
// and any other quit of the application (QCoreApplication::aboutToQuit, which posts the notification
// when nothing has yet). Signals that follow the first one wait for the save it started (two SIGTERMs
// close together, the shell's and the kernel's SIGHUP when a terminal closes); a signal that comes 5 s
// or more after the first gets the system's default action, so a save that hangs can still be ended.
//
// Non-terminable operations: the count of operations that asked not to be ended suddenly. Linux never
// ends an application suddenly without one of the requests above, so the count is only kept.

#include <QString>

#include <functional>

namespace platform {

class TerminationSignals
{
public:
    // Installs the signal handlers and the session and quit hooks; once per process (later calls do
    // nothing). Needs the application object. Answers false when the self-pipe could not be made
    // (logged); the session and quit hooks are installed all the same.
    static bool install();

    // The terminate path: posts the will-terminate notification (unless already posted) and quits
    // the application's event loop with exitCode (queued: a request made before the loop runs ends the
    // loop as soon as it starts).
    static void terminate(int exitCode = 0);

    // Posts the will-terminate notification (unless already posted) and ends the process at once with
    // status, for a refusal to run before the event loop starts.
    static void terminateAndExit(int status);

    // From now on, an end of the process that did not come through the terminate path (the platform
    // ends it with exit() when the connection to the display is lost: the X server or the
    // compositor went away without a signal) posts the will-terminate notification first, so the
    // same saves run as for a termination, and the process ends with status 0. Once per process;
    // call it when the application is fully started (just before its event loop runs).
    static void saveOnUnorderedExit();

    // True once the will-terminate notification has been posted.
    static bool hasPostedWillTerminate();

    // A will-terminate observer could not save what it holds (logged by it): the process then ends
    // with status 1 rather than 0, so that a failure is not passed off as an orderly end.
    // hasFailedToSave() tells main, for an end that did not come through terminate().
    static void reportFailedSave();
    static bool hasFailedToSave();

    static void beginNonTerminableOperation(const QString &reason);
    static void endNonTerminableOperation(const QString &reason);
    static int nonTerminableOperationCount();

    // Tests: replace the quit of terminate (nullptr restores it) and the process exit of
    // terminateAndExit (nullptr restores std::exit), and allow the notification to be posted again.
    static void setQuitHandlerForTesting(std::function<void(int)> handler);
    static void setExitHandlerForTesting(std::function<void(int)> handler);
    static void resetForTesting();
};

} // namespace platform

#pragma once
// A program a test starts: the built `ampervale`, or a helper around it (an X server, a window
// manager, a panel, a tray host, a mock daemon, a bus). One object runs one program at a time: it
// starts it with the environment given, keeps what it writes, waits for a line or a condition,
// writes lines to its standard input, sends it signals, and ends it one way (stop(): SIGTERM, then
// SIGKILL when it has not ended within the grace time, and always waits for it). The destructor
// stops it, so an assertion that fails leaves nothing running; should the test process die, the
// child gets SIGKILL. A test that stops the program some other way because that is what it checks
// says so: signal(), kill(), terminateInOrder().
//
// For the built application it also knows where the executable is (AMPERVALE_APPLICATION, or
// another build named by an environment variable) and the environment it runs in: its own HOME and
// XDG folders, the sample registry dump, the platform plugin, the tray preferences.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// Where the application keeps its files. Each folder named is made by
// LaunchedProgram::applicationEnvironment and given to the program by its variable (HOME, the XDG
// ones); one left empty is not set.
struct ApplicationFolders
{
    QString home;
    QString config;
    QString data;
    QString cache;
    QString state;
    QString runtime;   // private to the user, as the session's own is

    // All below home: "config", "data", "cache", "state" and "runtime" (the tests in a window system).
    static ApplicationFolders below(const QString &home);
    // "home", "config", "data" and "run" side by side in root, no cache or state folder (the
    // offscreen tests, which compare what is written under root).
    static ApplicationFolders beside(const QString &root);
};

// The preferences the tray tests start the application with; the tray is on and the overview opens
// at start in every case.
struct TrayPreferences
{
    bool trayOnly = false;
    bool percentage = false;
    bool suppressIcon = false;
};

class LaunchedProgram
{
public:
    // Generous: a start under the sanitizers on a loaded two-core machine takes seconds.
    static constexpr int kWaitMs = 60000;
    // How long stop() lets a program end on SIGTERM before it sends SIGKILL.
    static constexpr int kGraceMs = 10000;

    // What becomes of what the program writes.
    enum class Channels {
        Merged,            // standard output and error read as one (output(), text())
        Separate,          // read apart: standard output in output(), standard error in errorOutput()
        ErrorsShown,       // standard output read; standard error goes to the test's own
        OnlyErrorsShown,   // standard output dropped; standard error goes to the test's own
    };

    LaunchedProgram() = default;
    ~LaunchedProgram();
    LaunchedProgram(const LaunchedProgram &) = delete;
    LaunchedProgram &operator=(const LaunchedProgram &) = delete;

    // ---- The built application
    // The built `ampervale`, or the build the environment variable otherBuild names when it is set
    // (an older build, to see a test fail).
    static QString application(const char *otherBuild = nullptr);
    // base (the session's: its display and D-Bus address) with the application's folders (made
    // here), the sample registry dump, the platform plugin given and none of the user's logging
    // rules. On xcb under AddressSanitizer the strict string check is off: libxkbcommon-x11 copies
    // the X server's counted (not terminated) names with strndup, which that check takes for an
    // overflow.
    // A leak-checker suppression file for third-party libraries, readable by any user ("" when it
    // cannot be written); applicationEnvironment() names it in LSAN_OPTIONS under a sanitized build.
    static QString leakSuppressions();
    static QProcessEnvironment applicationEnvironment(const QProcessEnvironment &base, const ApplicationFolders &folders,
                                                      const QString &platform);
    // Starts the built application (AMPERVALE_TRAY_TEST_APP names another build) on a window
    // system's session, with its folders below a home of this object's own and the tray preferences
    // written first, its info lines logged; assignments ("NAME=value") go on top.
    bool startWithTray(const QProcessEnvironment &session, const TrayPreferences &preferences,
                       const QStringList &assignments = {});
    // A preference as the application stored it, in the settings file of the environment it was
    // started in (an invalid variant when there is none).
    QVariant preference(const QString &key) const;

    // ---- A tool run to its end
    // Runs program to its end; its standard output, or nullopt when it could not be started, did not
    // end within timeoutMs, or ended with a status other than 0.
    static std::optional<QByteArray> run(const QString &program, const QStringList &arguments,
                                         const QProcessEnvironment &environment, int timeoutMs = kWaitMs);

    // ---- Starting (the settings apply to the next start)
    void setChannels(Channels channels) { m_channels = channels; }
    void setWorkingDirectory(const QString &folder) { m_workingDirectory = folder; }
    // Runs in the child before the program is executed (e.g. to give up root).
    void setChildSetup(std::function<void()> setup) { m_childSetup = std::move(setup); }
    // Starts program (found on PATH unless it is a path) and waits until it runs; false when it could
    // not be started. With timeoutMs 0 it does not wait (starts at the same moment): true, and the
    // waits that follow tell a failed start. A program still running from an earlier start is
    // stopped first; what it wrote is forgotten.
    bool start(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
               int timeoutMs = kWaitMs);
    const QProcessEnvironment &environment() const { return m_environment; }
    bool isRunning() const;
    // What became of it: why the start failed, "running", "ended with status N" or "crashed".
    QString errorString() const;

    // ---- What it wrote, up to the moment asked
    QByteArray output();
    QByteArray errorOutput();
    QString text();   // output() as text
    // Runs the event loop until condition holds (true), the program has ended or timeoutMs have
    // passed (false), reading what the program writes meanwhile.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = kWaitMs);
    bool waitForText(const QString &what, int timeoutMs = kWaitMs);
    // The rest of the next whole line of output() that begins with prefix, past the lines taken
    // before (those passed over on the way are taken too); nullopt when there is none yet, or, for
    // nextLine, when none came before the program ended or the time ran out.
    std::optional<QByteArray> takeLine(const QByteArray &prefix);
    std::optional<QByteArray> nextLine(const QByteArray &prefix, int timeoutMs = kWaitMs);

    // ---- Its standard input
    // Writes line and a line feed.
    void write(const QByteArray &line);
    void closeInput();
    // The application's window probe (AMPERVALE_WINDOW_PROBE=1): sends command and answers its reply,
    // without "probe: " (the announcement "ready" passed over); empty when none came.
    QByteArray probe(const QByteArray &command, int timeoutMs = kWaitMs);

    // Sets the largest file the running program may write (RLIMIT_FSIZE): a write past it fails with
    // EFBIG, as on a full disk (start the program with SIGXFSZ ignored). RLIM_INFINITY lifts it.
    // false when the program does not run or the limit could not be set.
    bool limitFileSize(unsigned long long bytes);

    // ---- Its end
    // Sends signo; false when the program does not run or the signal could not be sent.
    bool signal(int signo);
    // Waits until the program has ended; true when it has (also when it had before the call).
    bool waitForEnd(int timeoutMs = kWaitMs);
    // One SIGTERM; true when the program then ended in order with status 0.
    bool terminateInOrder(int timeoutMs = kWaitMs);
    // SIGKILL now (a program that goes away without a word), and waits for the end.
    void kill();
    // The one way to end it: SIGTERM (and SIGCONT, should it be stopped), SIGKILL when it has not
    // ended within graceMs, and the wait for its end. Nothing when it does not run.
    void stop(int graceMs = kGraceMs);
    QProcess::ExitStatus exitStatus() const;
    int exitCode() const;

private:
    void collect();

    Channels m_channels = Channels::Merged;
    QString m_workingDirectory;
    std::function<void()> m_childSetup;
    QProcessEnvironment m_environment;
    // A home of the object's own (startWithTray), removed once the program has ended.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QProcess> m_process;
    QString m_startError;
    QByteArray m_output;
    QByteArray m_errorOutput;
    QString m_text;
    QStringDecoder m_decoder{QStringDecoder::System};
    qsizetype m_lineStart = 0;   // where the lines not taken yet begin in m_output
};

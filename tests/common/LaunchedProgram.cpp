/*
 * Starts a program under test as a child QProcess and reads back what it writes.
 * applicationEnvironment gives it its own home and XDG folders, the sample registry and a Qt
 * platform; startWithTray also writes its settings file before the start. collect moves what the
 * pipes hold into raw output, decoded text and error output, and every reader calls it first.
 * takeLine, nextLine and probe consume complete lines of the raw output from m_lineStart on, so
 * each line is handed out once per start, whether it matched or not. waitFor polls a condition and
 * gives up early once the program has ended; stop, called at each new start and in the destructor,
 * ends a running program.
 */
#include "common/LaunchedProgram.h"

#include "common/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

// The settings file of the application in env.
QString settingsFile(const QProcessEnvironment &env)
{
    // Without XDG_CONFIG_HOME the file lies under HOME: HOME=/tmp/h gives
    // /tmp/h/.config/Ampervale/Ampervale.conf.
    QString config = env.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (config.isEmpty())
        config = env.value(QStringLiteral("HOME")) + QStringLiteral("/.config");
    return config + QStringLiteral("/Ampervale/Ampervale.conf");
}

} // namespace

ApplicationFolders ApplicationFolders::below(const QString &home)
{
    const auto folder = [&](const char *name) { return home + QLatin1Char('/') + QLatin1String(name); };
    return {home, folder("config"), folder("data"), folder("cache"), folder("state"), folder("runtime")};
}

ApplicationFolders ApplicationFolders::beside(const QString &root)
{
    // Cache and state stay empty, so applicationEnvironment keeps whatever the base environment
    // has for them; runtime is the folder "run".
    const auto folder = [&](const char *name) { return root + QLatin1Char('/') + QLatin1String(name); };
    return {folder("home"), folder("config"), folder("data"), QString(), QString(), folder("run")};
}

LaunchedProgram::~LaunchedProgram()
{
    stop();
}

QString LaunchedProgram::application(const char *otherBuild)
{
    // otherBuild names an environment variable; when it is set and not empty, its value replaces
    // the built-in application path.
    const QString other = otherBuild ? qEnvironmentVariable(otherBuild) : QString();
    return other.isEmpty() ? QStringLiteral(AMPERVALE_APPLICATION) : other;
}

QProcessEnvironment LaunchedProgram::applicationEnvironment(const QProcessEnvironment &base,
                                                            const ApplicationFolders &folders, const QString &platform)
{
    QProcessEnvironment env = base;
    const std::pair<const char *, QString> named[] = {
        {"HOME", folders.home},           {"XDG_CONFIG_HOME", folders.config}, {"XDG_DATA_HOME", folders.data},
        {"XDG_CACHE_HOME", folders.cache}, {"XDG_STATE_HOME", folders.state},  {"XDG_RUNTIME_DIR", folders.runtime},
    };
    // Only folders that are given are made and exported; an empty one leaves the base
    // environment's value in place.
    for (const auto &[name, folder] : named) {
        if (folder.isEmpty())
            continue;
        QDir().mkpath(folder);
        env.insert(QString::fromLatin1(name), folder);
    }
    // The XDG base directory rules want the runtime folder usable by its owner alone, mode 0700.
    if (!folders.runtime.isEmpty())
        QFile::setPermissions(folders.runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("AMPERVALE_REGISTRY"),
               QStringLiteral(AMPERVALE_SOURCE_DIR "/resources/samples/SampleNotebook.plist"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // Logging rules of the test's own environment are not passed on; startWithTray sets its own
    // after this call.
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    if (platform == QLatin1String("xcb") && env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
    // A LSAN_OPTIONS the caller already has wins; the suppressions are added only under a
    // sanitizer and only when the file could be written.
    if (env.contains(QStringLiteral("ASAN_OPTIONS")) && !env.contains(QStringLiteral("LSAN_OPTIONS"))) {
        const QString suppressions = leakSuppressions();
        if (!suppressions.isEmpty())
            env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions);
    }
    return env;
}

QString LaunchedProgram::leakSuppressions()
{
    // Fontconfig keeps some of what it allocates while it lays out text in fonts it had not used
    // yet; the leak checker of a sanitized build would end the program with a failure for it. The
    // file lies where any user may read it: the program may run as another user, and the checkout
    // may lie in a folder other users cannot enter.
    static QTemporaryDir folder;
    // Both are static: the file is written once per test process and reused. If writing fails,
    // path stays empty, the next call tries again, and an empty result means no suppressions.
    static QString path;
    if (path.isEmpty() && folder.isValid()) {
        QFile file(folder.filePath(QStringLiteral("leaks.supp")));
        if (file.open(QIODevice::WriteOnly) && file.write("leak:libfontconfig.so\n") > 0) {
            file.close();
            // The folder gets owner rwx with r-x for group and others, the file rw-r--r--, so
            // another user can reach and read it.
            QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                     | QFileDevice::ReadOther | QFileDevice::ExeOther
                                                     | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
            QFile::setPermissions(file.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ReadOther | QFileDevice::ReadGroup);
            path = file.fileName();
        }
    }
    return path;
}

bool LaunchedProgram::startWithTray(const QProcessEnvironment &session, const TrayPreferences &preferences,
                                    const QStringList &assignments)
{
    // The home folder is made on the first start and kept, so a later startWithTray reuses the
    // same home and its settings.
    if (!m_home)
        m_home = std::make_unique<QTemporaryDir>();
    QProcessEnvironment env =
        applicationEnvironment(session, ApplicationFolders::below(m_home->path()), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ampervale.*.info=true"));
    // The name is the text before the first '=' and the value everything after it: "A=b=c" sets A
    // to "b=c". Assignments come after the defaults, so they can override them, XDG_CONFIG_HOME
    // included, which then moves the settings file below.
    for (const QString &assignment : assignments)
        env.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
    const QString file = settingsFile(env);
    QDir().mkpath(QFileInfo(file).path());
    {
        // The QSettings lives in its own scope, so its destructor writes the file before the
        // program starts and reads it.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("MenuBarDisplay"), true);
        settings.setValue(QStringLiteral("MenuBarShowsPercentage"), preferences.percentage);
        settings.setValue(QStringLiteral("MenuBarOmitsIcon"), preferences.suppressIcon);
        settings.setValue(QStringLiteral("RemoveDockIconForMenuBarIcon"), preferences.trayOnly);
        settings.setValue(QStringLiteral("AutoOpenOverview"), true);
    }
    return start(application("AMPERVALE_TRAY_TEST_APP"), {}, env);
}

QVariant LaunchedProgram::preference(const QString &key) const
{
    // Reads the settings file of the environment of the last start, fresh on each call, so it sees
    // what the program has written since.
    return QSettings(settingsFile(m_environment), QSettings::IniFormat).value(key);
}

std::optional<QByteArray> LaunchedProgram::run(const QString &program, const QStringList &arguments,
                                               const QProcessEnvironment &environment, int timeoutMs)
{
    // One-shot run with separate channels: the result is standard output alone, and nullopt when
    // the start, the wait, the exit status or a non-zero exit code fails. The timeout applies to
    // the start and the end separately.
    LaunchedProgram tool;
    tool.setChannels(Channels::Separate);
    if (!tool.start(program, arguments, environment, timeoutMs) || !tool.waitForEnd(timeoutMs)
        || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.output();
}

bool LaunchedProgram::start(const QString &program, const QStringList &arguments,
                            const QProcessEnvironment &environment, int timeoutMs)
{
    // A previous program is ended first and all buffers, the decoder and the line position are
    // reset, so output of one start never mixes with the next.
    stop();
    m_process = std::make_unique<QProcess>();
    m_output.clear();
    m_errorOutput.clear();
    m_text.clear();
    m_decoder.resetState();
    m_lineStart = 0;
    m_environment = environment;
    m_process->setProcessEnvironment(environment);
    if (!m_workingDirectory.isEmpty())
        m_process->setWorkingDirectory(m_workingDirectory);
    switch (m_channels) {
    case Channels::Merged:
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        break;
    case Channels::Separate:
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        break;
    case Channels::ErrorsShown:
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        break;
    case Channels::OnlyErrorsShown:
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->setStandardOutputFile(QProcess::nullDevice());
        break;
    }
    // The modifier runs in the child after fork and before exec; it uses the copy of m_childSetup
    // taken at this start.
    m_process->setChildProcessModifier([setup = m_childSetup] {
        if (setup)
            setup();
        // A test process that dies must not leave the program behind: it would hold the test's
        // output open and keep the test runner waiting until its time-out. (Set after the setup: a
        // change of the user clears it.)
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    // The name is looked up on the PATH of the test process; when nothing is found the program is
    // started as given.
    const QString found = QStandardPaths::findExecutable(program);
    m_process->start(found.isEmpty() ? program : found, arguments);
    m_startError.clear();
    // A timeout of 0 does not wait: true is returned even if the start fails later, which
    // errorString then reports.
    if (timeoutMs == 0 || m_process->waitForStarted(timeoutMs))
        return true;
    m_startError = m_process->errorString();
    return false;
}

bool LaunchedProgram::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

QString LaunchedProgram::errorString() const
{
    // The order of checks decides the message: not started, start failure, still running, crash,
    // then the exit code.
    if (!m_process)
        return QStringLiteral("not started");
    if (!m_startError.isEmpty() || m_process->error() == QProcess::FailedToStart)
        return m_startError.isEmpty() ? m_process->errorString() : m_startError;
    if (m_process->state() != QProcess::NotRunning)
        return QStringLiteral("running");
    if (m_process->exitStatus() == QProcess::CrashExit)
        return QStringLiteral("crashed");
    return QStringLiteral("ended with status %1").arg(m_process->exitCode());
}

void LaunchedProgram::collect()
{
    if (!m_process)
        return;
    // Also what is still in the pipes, not read by the event loop yet: what the program wrote before
    // something the test saw (a file it made) is then here.
    if (m_channels != Channels::OnlyErrorsShown && m_process->state() == QProcess::Running)
        m_process->waitForReadyRead(0);
    const QByteArray out = m_process->readAllStandardOutput();
    m_output += out;
    // The decoder keeps its state between calls, so a character split between two reads is decoded
    // whole once its rest arrives.
    m_text += m_decoder.decode(out);
    // Error output is kept only with separate channels; merged channels put it into m_output, and
    // the forwarded modes pass it to the test's standard error.
    if (m_channels == Channels::Separate)
        m_errorOutput += m_process->readAllStandardError();
}

QByteArray LaunchedProgram::output()
{
    collect();
    return m_output;
}

QByteArray LaunchedProgram::errorOutput()
{
    collect();
    return m_errorOutput;
}

QString LaunchedProgram::text()
{
    collect();
    return m_text;
}

bool LaunchedProgram::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    // The result is whether the condition held, not whether the program ended; a timeout or an end
    // before the condition gives false.
    bool met = false;
    waitUntil(
        [&] {
            // Whether it runs is asked first: what it wrote before its end is then read below.
            const bool running = isRunning();
            collect();
            met = condition();
            return met || !running;
        },
        timeoutMs);
    return met;
}

bool LaunchedProgram::waitForText(const QString &what, int timeoutMs)
{
    return waitFor([&] { return m_text.contains(what); }, timeoutMs);
}

std::optional<QByteArray> LaunchedProgram::takeLine(const QByteArray &prefix)
{
    collect();
    // Only complete lines are taken, and lines that do not match are consumed too. With "a\nprobe:
    // x\npar" and prefix "probe: ", "a" is skipped, "x" is returned and "par" waits for its
    // newline.
    for (qsizetype end; (end = m_output.indexOf('\n', m_lineStart)) >= 0;) {
        const QByteArray line = m_output.mid(m_lineStart, end - m_lineStart);
        m_lineStart = end + 1;
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return std::nullopt;
}

std::optional<QByteArray> LaunchedProgram::nextLine(const QByteArray &prefix, int timeoutMs)
{
    std::optional<QByteArray> line;
    // Waits until a matching line arrives; nullopt after the timeout or the program's end without
    // one.
    waitFor([&] { return (line = takeLine(prefix)).has_value(); }, timeoutMs);
    return line;
}

void LaunchedProgram::write(const QByteArray &line)
{
    // Writing to a program that is not running is ignored.
    if (!isRunning())
        return;
    m_process->write(line + '\n');
    // The newline ends the line for the program; the wait for the bytes to go out is bounded by
    // kWaitMs.
    m_process->waitForBytesWritten(kWaitMs);
}

void LaunchedProgram::closeInput()
{
    if (m_process)
        m_process->closeWriteChannel();
}

QByteArray LaunchedProgram::probe(const QByteArray &command, int timeoutMs)
{
    write(command);
    std::optional<QByteArray> reply;
    waitFor(
        [&] {
            // "ready" replies are skipped; the first other probe reply is returned. No reply in
            // time gives an empty byte array, as an empty reply would.
            while ((reply = takeLine("probe: ")) && *reply == "ready") {
            }
            return reply.has_value();
        },
        timeoutMs);
    return reply.value_or(QByteArray());
}

bool LaunchedProgram::limitFileSize(unsigned long long bytes)
{
    const struct rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    // Raising the hard limit again needs CAP_SYS_RESOURCE: only the soft one moves then.
    const struct rlimit soft{rlim_t(bytes), RLIM_INFINITY};
    // pid 0 would make prlimit act on the test process itself, hence the check that the program
    // runs.
    const pid_t pid = isRunning() ? pid_t(m_process->processId()) : 0;
    // The soft limit is tried first with the hard one left unlimited, so the limit can be raised
    // again later; setting both is the fallback.
    return pid > 0 && (::prlimit(pid, RLIMIT_FSIZE, &soft, nullptr) == 0 || ::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0);
}

bool LaunchedProgram::signal(int signo)
{
    // A signal is sent only while the program runs.
    return isRunning() && ::kill(pid_t(m_process->processId()), signo) == 0;
}

bool LaunchedProgram::waitForEnd(int timeoutMs)
{
    if (!m_process)
        return false;
    if (m_process->state() != QProcess::NotRunning)
        m_process->waitForFinished(timeoutMs);
    collect();
    // True only when the program has ended within the timeout and did start.
    return m_process->state() == QProcess::NotRunning && m_process->error() != QProcess::FailedToStart;
}

bool LaunchedProgram::terminateInOrder(int timeoutMs)
{
    signal(SIGTERM);
    // An orderly end means SIGTERM was followed by a normal exit with code 0.
    return waitForEnd(timeoutMs) && exitStatus() == QProcess::NormalExit && exitCode() == 0;
}

void LaunchedProgram::kill()
{
    if (!isRunning())
        return;
    // QProcess::kill sends SIGKILL; the wait for the end is bounded by kWaitMs.
    m_process->kill();
    m_process->waitForFinished(kWaitMs);
    collect();
}

void LaunchedProgram::stop(int graceMs)
{
    if (!isRunning())
        return;
    // While starting, the process id may not be known yet, so the start is awaited first.
    if (m_process->state() == QProcess::Starting)
        m_process->waitForStarted(graceMs);
    // A stopped program handles SIGTERM only once it continues, hence the SIGCONT after it.
    if (const pid_t id = pid_t(m_process->processId()); id > 0) {
        ::kill(id, SIGTERM);
        ::kill(id, SIGCONT);
    }
    // If SIGTERM does not end it within graceMs, the program is killed and awaited once more.
    if (!m_process->waitForFinished(graceMs)) {
        m_process->kill();
        m_process->waitForFinished(graceMs);
    }
    collect();
}

QProcess::ExitStatus LaunchedProgram::exitStatus() const
{
    // Before any start the status reads as a normal exit.
    return m_process ? m_process->exitStatus() : QProcess::NormalExit;
}

int LaunchedProgram::exitCode() const
{
    // Before any start the code is -1.
    return m_process ? m_process->exitCode() : -1;
}

/*
 * Declares the fixed logging categories, creates further named categories on demand, and hands
 * every message to the live LogCapture objects. Log::category keeps one heap-allocated category
 * per joined name behind a mutex and never frees it, so the references it answers stay valid for
 * the whole process. The first LogCapture installs captureHandler and remembers the handler it
 * replaced, and the last one destroyed puts that handler back. captureHandler formats each message
 * once, gives it to every capture under the shared lock, then forwards it to the earlier handler
 * or, lacking one, prints it to stderr.
 */
#include "platform/core/Log.h"

#include <QHash>
#include <QList>
#include <QMutexLocker>

#include <cstdio>
#include <memory>

namespace platform {

Q_LOGGING_CATEGORY(lcDefault, "ampervale")
Q_LOGGING_CATEGORY(lcRegistry, "ampervale.registry")
Q_LOGGING_CATEGORY(lcMachine, "ampervale.machine")
Q_LOGGING_CATEGORY(lcBluetooth, "ampervale.bluetooth")
Q_LOGGING_CATEGORY(lcProcess, "ampervale.process")
Q_LOGGING_CATEGORY(lcLifecycle, "ampervale.lifecycle")
Q_LOGGING_CATEGORY(lcSettings, "ampervale.settings")
Q_LOGGING_CATEGORY(lcFiles, "ampervale.files")
Q_LOGGING_CATEGORY(lcNotifications, "ampervale.notifications")
Q_LOGGING_CATEGORY(lcSpeech, "ampervale.speech")
Q_LOGGING_CATEGORY(lcResources, "ampervale.resources")
Q_LOGGING_CATEGORY(lcDesktop, "ampervale.desktop")

namespace {

// A category together with the storage of its name (QLoggingCategory keeps only the pointer).
struct NamedCategory
{
    // name is declared before category, so it is built first and the pointer that category keeps
    // points into finished storage; reordering the two members would break that.
    explicit NamedCategory(const QByteArray &n) : name(n), category(name.constData()) {}
    QByteArray name;
    QLoggingCategory category;
};

struct CategoryRegistry
{
    QMutex mutex;
    // Pointers rather than values keep each category at a fixed address when the hash grows, so
    // references already handed out never move.
    QHash<QString, NamedCategory *> categories;   // never freed: callers keep references
};

CategoryRegistry &categoryRegistry()
{
    static auto *registry = new CategoryRegistry;   // never destroyed
    return *registry;
}

struct CaptureState
{
    QMutex mutex;
    QList<LogCapture *> captures;
    QtMessageHandler previous = nullptr;
    bool installed = false;
};

CaptureState &captureState()
{
    static auto *state = new CaptureState;   // never destroyed: the handler may run during exit
    return *state;
}

const char *typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    // Fallback for a value outside the enumeration.
    return "debug";
}

void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    CaptureState &state = captureState();
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&state.mutex);
        // E.g. a warning with no category gives "warning: default: <text>".
        const QString line = QStringLiteral("%1: %2: %3")
                                 .arg(QLatin1String(typeName(type)),
                                      QLatin1String(context.category ? context.category : "default"),
                                      text);
        for (LogCapture *capture : std::as_const(state.captures))
            capture->record(line);
        previous = state.previous;
    }
    // The earlier handler runs after the lock is released, so a handler that logs again can
    // re-enter captureHandler without blocking on the non-recursive mutex.
    if (previous) {
        previous(type, context, text);
    } else {
        const QByteArray formatted = qFormatLogMessage(type, context, text).toLocal8Bit();
        std::fprintf(stderr, "%s\n", formatted.constData());
        std::fflush(stderr);
    }
}

} // namespace

const QLoggingCategory &Log::category(const QString &subsystem, const QString &category)
{
    QString name = subsystem;
    // ("a", "b") gives "a.b", ("", "b") gives "b" and ("a", "") gives "a"; two empty names fall
    // back to the default category.
    if (!category.isEmpty())
        name += (name.isEmpty() ? QString() : QStringLiteral(".")) + category;
    if (name.isEmpty())
        return lcDefault();
    CategoryRegistry &registry = categoryRegistry();
    QMutexLocker lock(&registry.mutex);
    // operator[] inserts a null entry for a new name, which is filled just below; asking for the
    // same name later finds the same category.
    NamedCategory *&entry = registry.categories[name];
    if (!entry)
        entry = new NamedCategory(name.toUtf8());
    return entry->category;
}

LogCapture::LogCapture()
{
    CaptureState &state = captureState();
    QMutexLocker lock(&state.mutex);
    // Nested captures share one installed handler; only the first capture remembers what it
    // replaced.
    if (!state.installed) {
        state.previous = qInstallMessageHandler(captureHandler);
        state.installed = true;
    }
    state.captures.append(this);
}

LogCapture::~LogCapture()
{
    CaptureState &state = captureState();
    QMutexLocker lock(&state.mutex);
    state.captures.removeAll(this);
    // The earlier handler is restored only when the last capture leaves.
    if (state.captures.isEmpty() && state.installed) {
        qInstallMessageHandler(state.previous);
        state.previous = nullptr;
        state.installed = false;
    }
}

void LogCapture::record(const QString &line)
{
    QMutexLocker lock(&m_mutex);
    m_messages.append(line);
}

QStringList LogCapture::messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

bool LogCapture::contains(const QString &fragment) const
{
    return count(fragment) > 0;
}

// Counts lines that contain the fragment, not occurrences: two matches in one line count once.
int LogCapture::count(const QString &fragment) const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const QString &line : m_messages)
        if (line.contains(fragment))
            ++n;
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_messages.clear();
}

} // namespace platform

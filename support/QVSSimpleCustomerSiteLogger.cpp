/*
 * Reads the opt-in activation once at construction, then tracks sessions in four maps: a tag leads
 * to an identifier, and the identifier leads to its tag, line counter and log category.
 * beginLoggingForSubsystem hands out tags counting up from m_lastTag. log copies each line to the
 * debug log and creates the report file on the first line that needs one. endLoggingWithTag
 * removes a session from every map. The will-terminate notification ends every session, closes the
 * report and sets a flag that prevents any new report.
 */
#include "support/QVSSimpleCustomerSiteLogger.h"

#include "support/Logging.h"

#include "platform/ApplicationIdentity.h"
#include "platform/core/Bundle.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Folders.h"
#include "platform/core/Formatter.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"

#include <QDir>

namespace {

const QString kActivationKey = QStringLiteral("SCSLEnable");
const QString kSubsystemsKey = QStringLiteral("Subsystems");
const QString kCategoriesKey = QStringLiteral("Categories");
const QString kDisableReportFileKey = QStringLiteral("DisableReportFile");
const QString kGeneralIdentifier = QStringLiteral("General");
// The logger's log objects are the program's too: "ampervale.<subsystem>.<category>" for a session,
// "ampervale.General" for the general one, so that "ampervale.*=false" silences them with the rest.
const QString kLogPrefix = QStringLiteral("ampervale.");

std::unique_ptr<QVSSimpleCustomerSiteLogger> &sharedInstance()
{
    // The holder is never deleted, so the logger is never torn down during static destruction;
    // setSharedLogger still swaps the instance inside it.
    static auto *logger = new std::unique_ptr<QVSSimpleCustomerSiteLogger>;   // never destroyed
    return *logger;
}

// Local time to the second, with no zone suffix, taken from the platform's shared clock.
QString timeStamp()
{
    return platform::Clock::shared().now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

// The texts of a property-list array; other members are skipped.
QStringList textsOf(const platform::PlistValue::Array &array)
{
    QStringList out;
    for (const platform::PlistValue &v : array)
        if (const QString *s = v.string())
            out.append(*s);
    return out;
}

// A defaults value as a list of texts, or nullopt when it is no list. The settings file reads a
// one-element list back as its text and an empty list as "".
std::optional<QStringList> textListOf(const QVariant &v)
{
    // A plain text or byte array goes through stringListFrom, because the settings file gives back
    // one-element and empty lists in that form; non-text members of a variant list are skipped.
    switch (v.typeId()) {
    case QMetaType::QStringList:
        return v.toStringList();
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return platform::Defaults::stringListFrom(v);
    case QMetaType::QVariantList: {
        QStringList out;
        for (const QVariant &e : v.toList())
            if (e.typeId() == QMetaType::QString)
                out.append(e.toString());
        return out;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

QVSSimpleCustomerSiteLogger &QVSSimpleCustomerSiteLogger::sharedLogger()
{
    std::unique_ptr<QVSSimpleCustomerSiteLogger> &logger = sharedInstance();
    // After setSharedLogger(nullptr), the next call builds a fresh logger, which reads the
    // activation again.
    if (!logger)
        logger = std::make_unique<QVSSimpleCustomerSiteLogger>();
    return *logger;
}

void QVSSimpleCustomerSiteLogger::setSharedLogger(std::unique_ptr<QVSSimpleCustomerSiteLogger> logger)
{
    // Any previous logger is destroyed here, and its destructor removes its observers.
    sharedInstance() = std::move(logger);
}

QVSSimpleCustomerSiteLogger::QVSSimpleCustomerSiteLogger()
{
    m_activeSubsystems.reserve(10);
    m_activeCategories.reserve(10);
    m_tagsByIdentifier.reserve(10);
    m_linesByIdentifier.reserve(10);
    m_osLogsByIdentifier.reserve(10);
    // The General session needs no begin call, so its line counter is seeded here; tag 0 reaches
    // it inside log without any entry in the tag maps.
    m_linesByIdentifier.insert(kGeneralIdentifier, 0);
    // Must come before any session, since begin and log consult m_enabled and the active sets.
    readActivation();
    // The token is kept so applicationWillTerminate can unregister after the first notification;
    // the destructor also calls removeObserver(this).
    m_terminateObserver = platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::kApplicationWillTerminateNotification, nullptr,
        [this](const platform::Notification &n) { applicationWillTerminate(n); });
}

QVSSimpleCustomerSiteLogger::~QVSSimpleCustomerSiteLogger()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// ---------------------------------------------------------------------------------------------
// Activation

std::optional<QString> QVSSimpleCustomerSiteLogger::pathOfActivationFile() const
{
    // With no Desktop folder there is no file to look for, and readActivation falls back to the
    // user defaults.
    const QString desktop = platform::Folders::desktop();
    if (desktop.isEmpty())
        return std::nullopt;
    return QDir(desktop).filePath(platform::Bundle::main().bundleIdentifier() + QStringLiteral(".plist"));
}

void QVSSimpleCustomerSiteLogger::readActivation()
{
    // The file wins only when it exists, parses and has a non-null "SCSLEnable" entry; otherwise
    // the user defaults are read instead.
    if (const auto path = pathOfActivationFile(); path && QFileInfo::exists(*path)) {
        const auto file = platform::PropertyList::readFile(*path);
        const platform::PlistValue value = file ? file->value(kActivationKey) : platform::PlistValue();
        if (!value.isNull()) {
            takeActivation(value);
            return;
        }
    }
    takeActivation(platform::Defaults::shared().value(kActivationKey));
}

void QVSSimpleCustomerSiteLogger::takeActivation(const platform::PlistValue &value)
{
    // A value that is not a dictionary is ignored, leaving logging off.
    const platform::PlistValue::Dict *dict = value.dict();
    if (!dict)
        return;
    const platform::PlistValue subsystems = dict->value(kSubsystemsKey);
    const platform::PlistValue categories = dict->value(kCategoriesKey);
    if (subsystems.array() && categories.array())
        takeNames(textsOf(*subsystems.array()), textsOf(*categories.array()));
    const platform::PlistValue disable = dict->value(kDisableReportFileKey);
    // The entry may be a number (any non-zero value disables the report) or a boolean; any other
    // type leaves the report file on.
    if (const auto number = disable.number())
        m_logFileDisabled = *number != 0;
    else if (const auto flag = disable.boolean())
        m_logFileDisabled = *flag;
}

void QVSSimpleCustomerSiteLogger::takeActivation(const QVariant &value)
{
    // The defaults hold the group as a variant map; any other type, including plain text, is
    // ignored.
    if (value.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = value.toMap();
    const auto subsystems = textListOf(map.value(kSubsystemsKey));
    const auto categories = textListOf(map.value(kCategoriesKey));
    if (subsystems && categories)
        takeNames(*subsystems, *categories);
    // Only a present key changes the flag, so an absent DisableReportFile keeps the report file
    // on.
    if (map.contains(kDisableReportFileKey))
        m_logFileDisabled = platform::Defaults::boolFrom(map.value(kDisableReportFileKey));
}

void QVSSimpleCustomerSiteLogger::takeNames(const QStringList &subsystems, const QStringList &categories)
{
    for (const QString &s : subsystems)
        m_activeSubsystems.insert(s);
    for (const QString &c : categories)
        m_activeCategories.insert(c);
    // One active name is enough; for example, Subsystems=Application with no categories enables
    // logging.
    m_enabled = !m_activeSubsystems.isEmpty() || !m_activeCategories.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Sessions

bool QVSSimpleCustomerSiteLogger::isLoggingActiveForSubsystem(const QString &subsystem) const
{
    // An empty name never matches, even if the activation listed an empty text.
    return !subsystem.isEmpty() && m_activeSubsystems.contains(subsystem);
}

bool QVSSimpleCustomerSiteLogger::isLoggingActiveForCategory(const QString &category) const
{
    return !category.isEmpty() && m_activeCategories.contains(category);
}

std::optional<QString> QVSSimpleCustomerSiteLogger::logIdentifierForSubsystem(const QString &subsystem,
                                                                             const QString &category) const
{
    if (subsystem.isEmpty() || category.isEmpty())
        return std::nullopt;
    return subsystem + QLatin1Char('-') + category;
}

qint64 QVSSimpleCustomerSiteLogger::beginLoggingForSubsystem(const QString &subsystem, const QString &category)
{
    const auto identifier = logIdentifierForSubsystem(subsystem, category);
    if (!identifier)
        return kNotLoggingTag;
    // Either switch suffices: an active subsystem logs all its categories, and an active category
    // is logged in every subsystem.
    if (!isLoggingActiveForSubsystem(subsystem) && !isLoggingActiveForCategory(category))
        return kNotLoggingTag;
    // Beginning the same pair again returns the existing tag without a second begin line, so
    // callers share the session until one ends it.
    if (const auto it = m_tagsByIdentifier.constFind(*identifier); it != m_tagsByIdentifier.cend())
        return *it;
    // With m_lastTag starting at 0, the first tag is 1 and tags only grow; setLastTag can move the
    // counter.
    const qint64 tag = ++m_lastTag;
    m_tagsByIdentifier.insert(*identifier, tag);
    m_identifiersByTag.insert(tag, *identifier);
    m_linesByIdentifier.insert(*identifier, 0);
    // Before the session's own log object exists: this line reaches the log under the default one.
    log(tag, platform::Format::plain(QStringLiteral("--- Begin of log %@ ---"), {*identifier}));
    if (m_enabled)
        m_osLogsByIdentifier.insert(*identifier, &platform::Log::category(kLogPrefix + subsystem, category));
    return tag;
}

void QVSSimpleCustomerSiteLogger::endLoggingWithTag(qint64 tag)
{
    // General has no entry in the tag maps and is never ended, so its line counter survives.
    if (tag == kGeneralTag)
        return;
    const auto it = m_identifiersByTag.constFind(tag);
    if (it == m_identifiersByTag.cend())
        return;
    const QString identifier = *it;
    // Logged while the session is still known, so the end line carries its identifier and next
    // line number.
    log(tag, platform::Format::plain(QStringLiteral("--- End of log %@ ---"), {identifier}));
    // Once the session is gone from every map, a later begin for the same pair gets a new tag and
    // numbering restarts at 1.
    m_identifiersByTag.remove(tag);
    m_tagsByIdentifier.remove(identifier);
    m_linesByIdentifier.remove(identifier);
    if (m_enabled)
        m_osLogsByIdentifier.remove(identifier);
}

void QVSSimpleCustomerSiteLogger::log(qint64 tag, const QString &privacySafeMessageLine)
{
    // Checked first, so a disabled logger touches no map and never creates a report.
    if (!m_enabled || privacySafeMessageLine.isEmpty())
        return;
    QString identifier;
    // General's category serves tag 0 and any session whose own category is not stored.
    const QLoggingCategory *osLog = &platform::Log::category(kLogPrefix + kGeneralIdentifier, QString());
    if (tag == kGeneralTag) {
        identifier = kGeneralIdentifier;
    } else {
        const auto it = m_identifiersByTag.constFind(tag);
        // A tag from an ended session, or -1 from a refused begin, is dropped here.
        if (it == m_identifiersByTag.cend())
            return;
        identifier = *it;
        osLog = m_osLogsByIdentifier.value(identifier, osLog);
    }

    // The log copy comes before the report checks, so lines reach the log even when the report is
    // disabled, failed or finished.
    if (osLog->isDebugEnabled())
        QMessageLogger(nullptr, 0, nullptr, osLog->categoryName()).debug().noquote() << privacySafeMessageLine;

    // These flags stop a second report from being created in the same run after a failure or after
    // termination.
    if (m_logFileDisabled || m_reportUnavailable || m_reportFinished)
        return;
    // Created on the first line that needs it, so an enabled run that logs nothing leaves no
    // report.
    if (!m_logFile) {
        m_logFile = createNewLogFile();
        if (!m_logFile) {
            m_reportUnavailable = true;
            return;
        }
    }
    // The counter is incremented before writing: General, seeded at 0, writes 00001 first, and a
    // session's begin line is its 00001.
    const quint64 line = m_linesByIdentifier.value(identifier) + 1;
    m_logFile->writeLine(platform::Format::plain(QStringLiteral("%@ %05llu [%@]: %@"),
                                                 {timeStamp(), line, identifier, privacySafeMessageLine}));
    m_linesByIdentifier.insert(identifier, line);
}

void QVSSimpleCustomerSiteLogger::synchronizeLog()
{
    // Does nothing before the first report line or after termination, when there is no file.
    if (m_logFile)
        m_logFile->flush();
}

// ---------------------------------------------------------------------------------------------
// Report file

std::unique_ptr<platform::ReportFile> QVSSimpleCustomerSiteLogger::createNewLogFile()
{
    platform::ApplicationIdentity *app = platform::ApplicationIdentity::current();
    QString folder;
    // Without an application object the Desktop is tried; in a sandbox, or when the Desktop path
    // is empty, the temporary folder is used.
    if (!app || !app->isRunningInSandbox())
        folder = platform::Folders::desktop();
    if (folder.isEmpty())
        folder = platform::Folders::temporary();
    // Without an application object, the name comes from the bundle's CFBundleName entry.
    const QString name = app ? app->applicationName() : platform::Bundle::main().infoString(QStringLiteral("CFBundleName"));
    const QDir dir(folder);

    QString lastError;
    // Attempt 0 gives "<name>-Report.txt" and attempt n gives "<name>-Report n.txt", so with 1000
    // attempts the last name tried is "<name>-Report 999.txt".
    for (int attempt = 0; attempt < kMaximumReportNames; ++attempt) {
        const QString fileName = attempt == 0
            ? name + QStringLiteral("-Report.txt")
            : name + QStringLiteral("-Report ") + QString::number(attempt) + QStringLiteral(".txt");
        // Any status other than Created or Failed moves on to the next number; Failed ends the
        // search at once.
        platform::ReportFile::CreateResult result = platform::ReportFile::createExclusive(dir.filePath(fileName));
        if (result.status == platform::ReportFile::Status::Created)
            return std::move(result.file);
        lastError = result.error;
        if (result.status == platform::ReportFile::Status::Failed)
            break;
    }
    // Reached when every name was taken or creation failed; lastError holds the last error
    // returned.
    qCWarning(lcApp).noquote()
        << "QVSSimpleCustomerSiteLogger: no diagnostic report for this run; cannot create a report file in"
        << QDir::toNativeSeparators(folder) << ":" << lastError;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Termination

void QVSSimpleCustomerSiteLogger::applicationWillTerminate(const platform::Notification &)
{
    // Copied first because endLoggingWithTag removes entries from the map being walked.
    const QList<qint64> tags = m_identifiersByTag.keys();   // ascending: sessions in the order opened
    for (qint64 tag : tags)
        if (tag != kGeneralTag)
            endLoggingWithTag(tag);
    // The closing line is written only when a report is open. Its bracketed number is General's
    // counter + 1, the number this line itself gets; for example, [42] after 41 General lines.
    if (m_logFile) {
        log(kGeneralTag, platform::Format::plain(QStringLiteral("Application entered termination phase. [%llu] EOF."),
                                                 {m_linesByIdentifier.value(kGeneralIdentifier) + 1}));
        // Closes the report; with m_reportFinished set, log never opens another, so later lines
        // reach only the log.
        m_logFile.reset();
    }
    m_reportFinished = true;
    // Unregisters by the kept token, so a second notification does not run this again.
    platform::NotificationCenter::defaultCenter().removeObserver(m_terminateObserver);
}

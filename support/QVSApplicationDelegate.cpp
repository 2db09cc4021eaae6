/*
 * Supplies application-wide support around a product identity: the name, product and version codes
 * and feedback subject set through setInternationalApplicationName, which start-up, alerts, logs
 * and mail links then use. setupApplicationSupport refuses to run on a system at or above a
 * configured version limit, and otherwise opens the startup and web-traffic logs that later
 * downloads write to. Further helpers open the web site and mail, the About panel, sandbox home
 * and entitled-access prompts, fetch data synchronously through a lazily created worker thread,
 * probe full-disk-access policy once per process, and detect a launch from a distribution image.
 * The constructor registers the object as the current application identity.
 */
#include "support/QVSApplicationDelegate.h"

#include "support/Logging.h"

#include "support/QVSAboutPanel.h"
#include "support/QVSSimpleCustomerSiteLogger.h"

#include "device_data/NSProcessInfoQVSAdditions.h"

#include "platform/Alerts.h"
#include "platform/core/Bundle.h"
#include "platform/Defaults.h"
#include "platform/Folders.h"
#include "platform/core/Formatter.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/Sandbox.h"
#include "platform/SettingsApplication.h"
#include "platform/SystemFacts.h"
#include "platform/TerminationSignals.h"
#include "platform/WebRequest.h"
#include "platform/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMutex>
#include <QSemaphore>
#include <QStyle>
#include <QThread>

#include <memory>

using platform::Format::fromTable;
using platform::Format::plain;

namespace {

// Compared with each menu item's kMenuItemActionProperty to find the software-update item.
const QString kSoftwareUpdateAction = QStringLiteral("checkForSoftwareUpdate:");
const QString kWebsiteKey = QStringLiteral("URL_WEBSITE");
// The four %@ slots are filled in order: system marketing name, system version, then the
// application name twice; the text goes through fromTable with the support table.
const QString kUpperLimitExplanation = QStringLiteral(
    "You are using %@ %@. %@ has not been tested with this system version. For safety reasons, the application "
    "will not run.\nPlease update to the next release of %@ as soon as it is available.\n\nTo verify if a new "
    "version is already available, open the official web page with the button below.");

// How long a caller blocks waiting for a download; this is longer than the request's own timeout,
// so a request that times out normally reports its own error first.
constexpr int kDownloadWaitMs = 5000;
constexpr int kDownloadTimeoutMs = 4000;
// Logged as the error number when a downloaded property list cannot be read; the parser's message
// goes to the critical log instead.
constexpr qint64 kPropertyListReadCorruptError = 3840;
// At most 39 waits of 250 ms, about 9.75 s in all, for the privacy check item to appear.
constexpr int kPrivacyCheckAttempts = 39;
constexpr unsigned long kPrivacyCheckWaitMs = 250;

// Never destroyed, so the cache stays usable for the whole process; an unset optional means the
// name has not been found yet.
std::optional<QString> &cachedSettingsApplicationName()
{
    static auto *name = new std::optional<QString>;   // kept for the life of the process
    return *name;
}

// Looks the key up in the main bundle's support string table, passing a null default.
QString supportText(const QString &key)
{
    return platform::Bundle::main().localizedString(key, QString(), platform::kSupportTable);
}

// The outcome of one download, shared between the waiting caller and the download thread.
struct DownloadResult
{
    // Released once by the download callback; the caller waits on it with a time limit.
    QSemaphore done;
    // Guards the fields below, which the worker thread writes and the caller reads, possibly after
    // the caller has already stopped waiting.
    QMutex mutex;
    // Tells a real answer apart from a wait that ended without one.
    bool finished = false;
    QByteArray data;
    qint64 error = 0;
    QString errorText;
};

} // namespace

// Registers this object as the process's identity; the destructor clears that only while no other
// delegate has replaced it.
QVSApplicationDelegate::QVSApplicationDelegate(QObject *parent)
    : QObject(parent)
{
    platform::ApplicationIdentity::setCurrent(this);
}

QVSApplicationDelegate::~QVSApplicationDelegate()
{
    if (platform::ApplicationIdentity::current() == this)
        platform::ApplicationIdentity::setCurrent(nullptr);
    // The thread and its context exist only after the first download. The thread's event loop is
    // stopped and joined before the context living on it is deleted.
    if (m_downloadQueue) {
        m_downloadQueue->quit();
        m_downloadQueue->wait();
        delete m_downloadContext;
        delete m_downloadQueue;
    }
}

// ---------------------------------------------------------------------------------------------
// Identity

void QVSApplicationDelegate::setInternationalApplicationName(const QString &name, quint64 product, quint64 version,
                                                             const QString &rfc2396FeedbackSubject,
                                                             const QString &updateRepositoryName)
{
    m_applicationName = name;
    m_productCode = product;
    m_versionCode = version;
    m_feedbackSubject = rfc2396FeedbackSubject;
    m_updateRepositoryName = updateRepositoryName;
    // Runs on every identity change; the first call that finds the software-update item removes
    // it, and later calls find nothing.
    removeSoftwareUpdateMenuItem();
}

void QVSApplicationDelegate::removeSoftwareUpdateMenuItem()
{
    // The main menu's first top-level entry is taken as the application menu; without a main menu,
    // any entries or a submenu there, nothing happens.
    if (!m_mainMenu || m_mainMenu->actions().isEmpty())
        return;
    QMenu *applicationMenu = m_mainMenu->actions().first()->menu();
    if (!applicationMenu)
        return;
    for (QAction *item : applicationMenu->actions()) {
        // Only the first matching item is removed. It is deleted later only when the menu is its
        // parent, so an action owned elsewhere is merely detached.
        if (item->property(kMenuItemActionProperty).toString() == kSoftwareUpdateAction) {
            applicationMenu->removeAction(item);
            if (item->parent() == applicationMenu)
                item->deleteLater();
            return;
        }
    }
}

// A localized InfoPlist entry wins over the raw Info dictionary. Without a short version the
// result is nullopt even when a build number exists. Example: short version 2.1 with build 340
// gives "Version 2.1 (Build 340)" in the untranslated form.
std::optional<QString> QVSApplicationDelegate::presentedVersion()
{
    platform::Bundle &bundle = platform::Bundle::main();
    const QString shortVersionKey = QStringLiteral("CFBundleShortVersionString");
    const QString infoPlistTable = QStringLiteral("InfoPlist");
    std::optional<QString> version;
    if (bundle.hasLocalizedString(shortVersionKey, infoPlistTable)) {
        version = bundle.localizedString(shortVersionKey, QString(), infoPlistTable);
    } else if (const platform::PlistValue v = bundle.infoDictionary().value(shortVersionKey); v.string()) {
        version = *v.string();
    }
    if (!version)
        return std::nullopt;
    const platform::PlistValue build = bundle.infoDictionary().value(QStringLiteral("CFBundleVersion"));
    if (build.string())
        *version += fromTable(QStringLiteral(" (Build %@)"), {*build.string()}, platform::kSupportTable);
    return fromTable(QStringLiteral("Version %@"), {*version}, platform::kSupportTable);
}

// ---------------------------------------------------------------------------------------------
// Start-up

QString QVSApplicationDelegate::upperLimitExplanation() const
{
    QString explanation = fromTable(kUpperLimitExplanation,
                                    {NSProcessInfoQVSAdditions::operatingSystemMarketingName(),
                                     NSProcessInfoQVSAdditions::operatingSystemVersionString(), m_applicationName,
                                     m_applicationName},
                                    platform::kSupportTable);
    // An absent or empty presented version leaves out the second paragraph.
    if (const auto version = presentedVersion(); version && !version->isEmpty())
        explanation += QStringLiteral("\n\n")
            + fromTable(QStringLiteral("This is %@ %@."), {m_applicationName, *version}, platform::kSupportTable);
    return explanation;
}

void QVSApplicationDelegate::setupApplicationSupport()
{
    platform::TerminationSignals::install();
    QVSSimpleCustomerSiteLogger &logger = QVSSimpleCustomerSiteLogger::sharedLogger();
    const qint64 systemVersionCode = NSProcessInfoQVSAdditions::operatingSystemVersionCode();

    // A limit of 0 disables the check; otherwise a system code equal to the limit already counts
    // as unsupported.
    if (m_maximumOSVersionCode != 0 && quint64(systemVersionCode) >= m_maximumOSVersionCode) {
        platform::AlertSpec alert;
        alert.style = platform::AlertStyle::Critical;
        alert.messageText = supportText(QStringLiteral("Unknown operating system version"));
        alert.informativeText = upperLimitExplanation();
        alert.buttons = {supportText(QStringLiteral("Open web page")), supportText(QStringLiteral("Cancel"))};
        // Escape answers with the second button, Cancel. Only the first button opens the web site,
        // and the process is ended either way.
        alert.escapeButton = 1;
        if (platform::Alerts::shared().runModal(alert) == platform::Alerts::kFirstButtonAnswer)
            contactWebSite(nullptr);
        platform::TerminationSignals::terminateAndExit(0);
        return;
    }

    // The web-traffic log handle is kept for downloadAndWaitForDataFromURL, so downloads log there
    // only after this method has run.
    m_webTrafficLog = logger.beginLoggingForSubsystem(QStringLiteral("WebTraffic"), QStringLiteral("info"));
    logger.log(m_webTrafficLog, QStringLiteral("Open-ended info log for asynchronous web traffic has been activated."));
    m_startLog = logger.beginLoggingForSubsystem(QStringLiteral("Application"), QStringLiteral("startup"));
    // The product code is printed in decimal; the version, OS limiter and system version codes are
    // printed in hexadecimal.
    logger.log(m_startLog,
               plain(QStringLiteral("Launching '%@' with personality %llu-0x%llx OS limiter 0x%llx, identifier %@, on 0x%llx."),
                     {m_applicationName, m_productCode, m_versionCode, m_maximumOSVersionCode,
                      platform::Bundle::main().bundleIdentifier(), systemVersionCode}));
    logger.log(m_startLog, QStringLiteral("First stage of startup passed successfully."));
    checkApplicationEnvironment();
    logger.log(m_startLog, QStringLiteral("OS environment checks completed."));
    logger.log(m_startLog, QStringLiteral("Application setup completed."));
}

void QVSApplicationDelegate::checkApplicationEnvironment()
{
    // The key itself is the default, so getting the key back means the string table has no entry
    // for it.
    const QString url = platform::Bundle::main().localizedString(kWebsiteKey, kWebsiteKey);
    if (url == kWebsiteKey)
        qCCritical(lcApp)
            << "Internal error detected: localized URL for application web site is not defined in string table.";
}

QVSError QVSApplicationDelegate::errorForWindowResumeFailure()
{
    return QVSError{QVSLibraryErrorDomain, kWindowResumeFailureCode,
                    {{NSLocalizedDescriptionKey,
                      QStringLiteral("Received Resume restoration information for unknown window.")}}};
}

// ---------------------------------------------------------------------------------------------
// Desktop

std::optional<QString> QVSApplicationDelegate::localizedNameOfPreferencesApp()
{
    // If the lookup yields nothing, the cache stays unset and the lookup runs again on the next
    // call.
    std::optional<QString> &cached = cachedSettingsApplicationName();
    if (!cached)
        cached = platform::SettingsApplication::localizedName();
    return cached;
}

QIcon QVSApplicationDelegate::computerIcon() const
{
    // Uses the theme's "computer" icon, else the style's standard computer icon, else an empty
    // icon when no style exists.
    const QIcon fallback = QApplication::style() ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon) : QIcon();
    return QIcon::fromTheme(QStringLiteral("computer"), fallback);
}

bool QVSApplicationDelegate::isRunningInSandbox()
{
    return platform::Sandbox::shared().isRunningInSandbox();
}

std::optional<QString> QVSApplicationDelegate::pathOfTrueHomeFolder()
{
    // The error only chooses which message is logged; callers just receive nullopt.
    platform::Sandbox::AccountError error = platform::Sandbox::AccountError::None;
    const auto home = platform::Sandbox::shared().accountHomeFolder(&error);
    if (!home) {
        if (error == platform::Sandbox::AccountError::NoHomeFolder)
            qCCritical(lcApp) << "Failed to get UNIX home folder path!";
        else
            qCCritical(lcApp) << "Failed to access UNIX user account!";
    }
    return home;
}

QString QVSApplicationDelegate::supportMailAddress()
{
    return QStringLiteral("support@quorvel.com");
}

void QVSApplicationDelegate::openURL(const QUrl &url, const QString &what)
{
    // Empty or invalid URLs, including a failed strict parse, are logged with the description and
    // never reach the desktop services.
    if (url.isEmpty() || !url.isValid()) {
        qCWarning(lcApp).noquote()
            << QStringLiteral("QVSApplicationDelegate: no valid URL for %1; nothing is opened (\"%2\").")
                   .arg(what, url.toString());
        return;
    }
    if (!QDesktopServices::openUrl(url))
        qCWarning(lcApp).noquote()
            << QStringLiteral("QVSApplicationDelegate: cannot open the URL for %1 (\"%2\").").arg(what, url.toString());
}

void QVSApplicationDelegate::contactAuthor(QObject *)
{
    // The subject is appended as given; strict parsing turns a malformed result into an invalid
    // URL, which openURL then only logs.
    const QString text = QStringLiteral("mailto:") + supportMailAddress() + QStringLiteral("?subject=") + m_feedbackSubject;
    openURL(QUrl(text, QUrl::StrictMode), QStringLiteral("contacting the author"));
}

void QVSApplicationDelegate::contactWebSite(QObject *)
{
    // The empty default makes a missing key produce an empty URL, which openURL logs instead of
    // opening.
    const QString text = platform::Bundle::main().localizedString(kWebsiteKey, QStringLiteral(""));
    openURL(text.isEmpty() ? QUrl() : QUrl(text, QUrl::StrictMode), QStringLiteral("the web site"));
}

void QVSApplicationDelegate::orderFrontStandardQVSAboutPanel(QObject *)
{
    if (QVSAboutPanel *panel = QVSAboutPanel::standardAboutPanel())
        panel->openAboutPanel();
}

void QVSApplicationDelegate::checkForSoftwareUpdate(QObject *)
{
}

// ---------------------------------------------------------------------------------------------
// Toolbox

QString QVSApplicationDelegate::garbledStringForString(const std::optional<QString> &string)
{
    // Examples: nullopt gives <NIL>, "abc" gives <SHORT>, "secret" gives "se***ret".
    if (!string)
        return QStringLiteral("<NIL>");
    if (string->size() < 4)
        return QStringLiteral("<SHORT>");
    return string->left(2) + QStringLiteral("***") + string->right(3);
}

QString QVSApplicationDelegate::privacySafeLogStringForURL(const QUrl &url)
{
    const QString host = url.host();
    QString text = url.scheme() + QStringLiteral("://")
        + garbledStringForString(host.isEmpty() ? std::nullopt : std::optional<QString>(host));
    for (const QString &component : url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts))
        text += QLatin1Char('/') + garbledStringForString(component);
    return text;
}

bool QVSApplicationDelegate::_canReadFileSystemObjectAtURL(const QUrl &url)
{
    // A non-file URL is never readable here. A folder counts as readable when it can be listed; a
    // file must open and take a one-byte read without error, so an empty file still passes.
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (info.isDir())
        return QDir(path).isReadable();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    file.read(1);
    return file.error() == QFileDevice::NoError;
}

std::optional<platform::PlistValue> QVSApplicationDelegate::downloadAndWaitForDataFromURL(const QUrl &url,
                                                                                         bool expectPropertyList)
{
    // An empty URL returns at once, without any logging.
    if (url.isEmpty())
        return std::nullopt;
    QVSSimpleCustomerSiteLogger &logger = QVSSimpleCustomerSiteLogger::sharedLogger();
    logger.log(m_webTrafficLog, plain(QStringLiteral("Handling request for %@ (%@for property list)."),
                                      {privacySafeLogStringForURL(url),
                                       expectPropertyList ? QString() : QStringLiteral("not ")}));
    // One worker thread with an event loop is created on first use and then reused; the context
    // object lives on it, so the lambda queued below runs on that thread.
    if (!m_downloadQueue) {
        m_downloadQueue = new QThread;
        m_downloadQueue->setObjectName(QStringLiteral("QVSApplicationDelegate downloads"));
        m_downloadContext = new QObject;
        m_downloadContext->moveToThread(m_downloadQueue);
        m_downloadQueue->start();
    }

    // Shared ownership keeps the result alive for a callback that arrives after the caller has
    // given up waiting.
    auto result = std::make_shared<DownloadResult>();
    logger.log(m_webTrafficLog, QStringLiteral("About to send web request URL."));
    QMetaObject::invokeMethod(m_downloadContext, [url, result] {
        platform::WebRequest::get(url, kDownloadTimeoutMs, [result](const platform::WebRequest::Response &response) {
            {
                QMutexLocker lock(&result->mutex);
                result->finished = true;
                result->data = response.data;
                result->error = response.error;
                result->errorText = response.errorText;
            }
            result->done.release();
        });
    });

    // Blocks the calling thread for up to kDownloadWaitMs; once that expires, the request counts
    // as timed out even if its answer comes a moment later.
    const bool answered = result->done.tryAcquire(1, kDownloadWaitMs);
    QByteArray data;
    qint64 error = 0;
    QString errorText;
    {
        QMutexLocker lock(&result->mutex);
        if (answered && result->finished) {
            data = result->data;
            error = result->error;
            errorText = result->errorText;
        } else {
            error = platform::WebRequest::kTimeoutError;
            // 5000 / 1000 gives 5, so the text reads "no answer within 5 s".
            errorText = QStringLiteral("no answer within %1 s").arg(kDownloadWaitMs / 1000);
        }
    }
    logger.log(m_webTrafficLog, plain(QStringLiteral("Web response has been received: %llu bytes, error %lld."),
                                      {quint64(data.size()), error}));
    // Any nonzero error, including the local timeout, gives nullopt; after a timeout the byte
    // count logged above is 0.
    if (error != 0) {
        qCCritical(lcApp).noquote() << "Failure while trying to download data for the application:"
                                                  << errorText;
        return std::nullopt;
    }
    // Without property-list parsing, the raw bytes are wrapped as a data value.
    if (!expectPropertyList)
        return platform::PlistValue(data);

    QString parseError;
    std::optional<platform::PlistValue> list = platform::PropertyList::read(data, &parseError);
    // The log shows the parsed value's address rather than its contents, and the fixed
    // corrupt-read number when parsing failed.
    logger.log(m_webTrafficLog,
               plain(QStringLiteral("Received property list %@ (error %lld)."),
                     {list ? QStringLiteral("0x%1").arg(quintptr(&*list), 0, 16) : QStringLiteral("0x0"),
                      list ? qint64(0) : kPropertyListReadCorruptError}));
    if (!list) {
        qCCritical(lcApp).noquote()
            << "Data downloaded for the application was not a valid property list as expected:" << parseError;
        return std::nullopt;
    }
    return list;
}

void QVSApplicationDelegate::beginNonTerminableOperation(const QString &reason)
{
    platform::TerminationSignals::beginNonTerminableOperation(reason);
}

void QVSApplicationDelegate::endNonTerminableOperation(const QString &reason)
{
    platform::TerminationSignals::endNonTerminableOperation(reason);
}

bool QVSApplicationDelegate::isRunningInARMRosetta()
{
    platform::SystemFacts &facts = platform::SystemFacts::shared();
    // A missing entry or an unreadable value counts as not translated; otherwise any nonzero byte
    // means translated, whatever the value's width.
    const auto mib = facts.mibForName(QStringLiteral("sysctl.proc_translated"));
    if (!mib)
        return false;   // no such entry: not translated
    const auto value = facts.value(*mib);
    if (!value)
        return false;
    if (value->size() > 8) {
        // Not an integer (a dump's integers have 8 bytes, the kernel's 4): the system's ENOMEM.
        qCCritical(lcApp) << "Processor translation check returned error 12.";
        return false;
    }
    for (char byte : *value)
        if (byte != 0)
            return true;
    return false;
}

qint64 QVSApplicationDelegate::privacyPolicyOfCurrentUserForFullDiskAccess()
{
    // -1 marks a policy not yet computed; a stored value is reused only while it is non-negative.
    static qint64 policy = -1;   // computed once per process
    if (policy >= 0)
        return policy;
    if (!platform::SystemFacts::shared().operatingSystem().isOtherPlatform) {
        // Linux has no full-disk-access control: what the user's permissions allow is readable.
        policy = kPrivacyGranted;
        return policy;
    }
    const qint64 version = NSProcessInfoQVSAdditions::operatingSystemVersionCode();
    // Versions below the lower code are granted without any check; the upper code and above use
    // the temporary-item probe, and the range between lists the system node folder.
    if (version < 0x10E0)
        policy = kPrivacyGranted;
    else if (version >= 0x10F0)
        policy = privacyPolicyOfCurrentUserForFullDiskAccessCatalina();
    else
        policy = privacyPolicyOfCurrentUserForFullDiskAccessMojave();
    return policy;
}

qint64 QVSApplicationDelegate::listingPolicy(const QString &path)
{
    // A missing path is unknown, not denied; an existing path that cannot be read or listed is
    // denied.
    const QFileInfo info(path);
    if (!info.exists())
        return kPrivacyUnknown;
    if (!info.isReadable())
        return kPrivacyDenied;   // the missing read permission
    QDir dir(path);
    if (!dir.isReadable())
        return kPrivacyDenied;
    return kPrivacyGranted;
}

qint64 QVSApplicationDelegate::privacyPolicyOfCurrentUserForFullDiskAccessMojave()
{
    const QString path = QStringLiteral("/var/db/dslocal/nodes");
    const qint64 policy = listingPolicy(path);
    if (policy != kPrivacyGranted)
        return policy;
    // Hidden and system entries count too; a folder that can be listed but is empty is treated as
    // inconclusive.
    const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return entries.isEmpty() ? kPrivacyUnknown : kPrivacyGranted;
}

qint64 QVSApplicationDelegate::privacyPolicyOfCurrentUserForFullDiskAccessCatalina()
{
    // Keeps the path up to and including its first component named T. Example:
    // /var/folders/ab/cd/T/xyz becomes /var/folders/ab/cd/T/TemporaryItems; the empty first
    // component restores the leading slash when joined.
    const QStringList components = QDir::cleanPath(platform::Folders::temporary()).split(QLatin1Char('/'));
    const qsizetype t = components.indexOf(QStringLiteral("T"));
    if (t < 0) {
        qCCritical(lcApp) << "Could not determine general temporary folder for user. Possible OS compatibility problem!";
        return kPrivacyUnknown;
    }
    const QString item = components.mid(0, t + 1).join(QLatin1Char('/')) + QStringLiteral("/TemporaryItems");
    // While the item is missing, each attempt writes its number to a defaults key, synchronizes
    // and sleeps 250 ms; after 39 attempts the result is unknown. The calling thread blocks the
    // whole time.
    for (int attempt = 1; !QFileInfo::exists(item); ++attempt) {
        if (attempt > kPrivacyCheckAttempts) {
            qCCritical(lcApp) << "FAILURE: User privacy check could not be performed. Giving up.";
            return kPrivacyUnknown;
        }
        qCInfo(lcApp).noquote()
            << plain(QStringLiteral("User privacy check item does not exist. Triggering creation (code %d, attempt %llu)."),
                     {attempt, quint64(attempt)});
        platform::Defaults::shared().setValue(QStringLiteral("_PrivacyPolicyCheck"), qint64(attempt));
        platform::Defaults::shared().synchronize();
        QThread::msleep(kPrivacyCheckWaitMs);
    }
    // Once the item exists, its policy is whatever listingPolicy reports for it.
    return listingPolicy(item);
}

bool QVSApplicationDelegate::isApplicationRunningFromDistributionImage()
{
    // Needs both a .BG folder beside the executable and the workspace's confirmation that this
    // folder is on a distribution image volume.
    const QString folder = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    if (!QFileInfo(QDir(folder).filePath(QStringLiteral(".BG"))).isDir())
        return false;
    if (!platform::Workspace::shared().isDistributionImageVolume(folder))
        return false;
    qCInfo(lcApp).noquote()
        << plain(QStringLiteral("Application is currently stored at '%@' which looks like a distribution DMG."), {folder});
    return true;
}

void QVSApplicationDelegate::runApplicationLocationAlert()
{
    platform::AlertSpec alert;
    alert.messageText = supportText(QStringLiteral("The application has been launched from its distribution disk."));
    alert.informativeText = fromTable(
        QStringLiteral("Please copy %@ onto this computer before using it. Running it from the distribution disk "
                       "may cause problems with %@, for example when the disk is ejected."),
        {m_applicationName, NSProcessInfoQVSAdditions::operatingSystemMarketingName()}, platform::kSupportTable);
    alert.buttons = {supportText(QStringLiteral("Continue")), supportText(QStringLiteral("Quit")),
                     supportText(QStringLiteral("Copy automatically"))};
    // Buttons answer kFirstButtonAnswer plus their index: Continue (+0) returns, Quit (+1)
    // terminates and Copy automatically (+2) copies; any other answer also returns.
    const int answer = platform::Alerts::shared().runModal(alert);
    if (answer == platform::Alerts::kFirstButtonAnswer + 1) {
        platform::TerminationSignals::terminate(0);
        return;
    }
    if (answer != platform::Alerts::kFirstButtonAnswer + 2)
        return;

    platform::Workspace &workspace = platform::Workspace::shared();
    const QString source = QCoreApplication::applicationFilePath();
    const QString folder = workspace.applicationsFolder();
    const QString target = QDir(folder).filePath(QFileInfo(source).fileName());
    QString error;
    QFile file(source);
    // Each step runs only when the one before it succeeded, and the first failure's text is shown
    // in a plain alert. QFile::copy does not overwrite, so an existing copy at the target fails. A
    // successful launch of the copy ends this process.
    if (!QDir().mkpath(folder)) {
        error = plain(QStringLiteral("The folder %@ cannot be created."), {folder});
    } else if (!file.copy(target)) {
        error = file.errorString();
    } else if (!workspace.launchApplication(target, &error)) {
        // error set by the workspace
    } else {
        platform::TerminationSignals::terminate(0);
        return;
    }
    platform::AlertSpec failure;
    failure.messageText = error;
    platform::Alerts::shared().runModal(failure);
}

std::optional<QUrl> QVSApplicationDelegate::safetyURLForEntitledAccessToExistingObjectAtURL(
    const QUrl &url, bool asFolder, const QString &key, const QString &localizedDescription)
{
    // Empty arguments and non-file URLs are rejected and logged; outside a sandbox the URL comes
    // back unchanged, with no prompt.
    if (url.isEmpty() || key.isEmpty() || localizedDescription.isEmpty()) {
        qCCritical(lcApp) << "QVSApplicationDelegate: arguments must not be empty";
        return std::nullopt;
    }
    if (!url.isLocalFile()) {
        qCCritical(lcApp) << "QVSApplicationDelegate: specified URL must refer to file system";
        return std::nullopt;
    }
    if (!isRunningInSandbox())
        return url;

    platform::Defaults &defaults = platform::Defaults::shared();
    // A path stored earlier under the key is reused while it can still be read.
    const QString kept = defaults.stringValue(key);
    if (!kept.isEmpty()) {
        const QUrl keptURL = QUrl::fromLocalFile(kept);
        if (_canReadFileSystemObjectAtURL(keptURL))
            return keptURL;
    }

    const QString wanted = QDir::cleanPath(url.toLocalFile());
    const QString message = fromTable(
        QStringLiteral("To work correctly, this application needs access to the object shown: %@ Press 'Confirm' to "
                       "allow access to this location."),
        {localizedDescription}, platform::kSupportTable);
    std::optional<QString> chosen;
    // The chooser is shown again until the user picks exactly the requested path after cleanPath;
    // cancelling returns nullopt.
    do {
        chosen = platform::Workspace::shared().chooseExistingObject(
            supportText(QStringLiteral("Request for Entitlement")), supportText(QStringLiteral("Confirm")), message,
            wanted, asFolder);
        if (!chosen)
            return std::nullopt;
    } while (QDir::cleanPath(*chosen) != wanted);

    // The choice is stored under the key and read back before the readability check, so a later
    // call can reuse it without prompting.
    defaults.setValue(key, QDir::cleanPath(*chosen));
    const QUrl granted = QUrl::fromLocalFile(defaults.stringValue(key));
    if (_canReadFileSystemObjectAtURL(granted))
        return granted;
    return std::nullopt;
}

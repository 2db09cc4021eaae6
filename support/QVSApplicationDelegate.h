#pragma once
// The reusable base class of an application's delegate: the application's identity, the version
// text shown to the user, the library's start-up sequence, the window-restoration error, the contact,
// web-page and About actions, the name of the desktop's settings application, and a toolbox.
//
// While it lives, the delegate is the registered platform::ApplicationIdentity (the last one
// created), which the diagnostic logger asks for the application's name and the sandbox check.
//
// Menu items name the operation they send in the dynamic property "action" (kMenuItemActionProperty),
// with the operation's name and its colon: "checkForSoftwareUpdate:".
//
// Toolbox operations that Linux answers differently:
// - isRunningInARMRosetta: the sysctl "sysctl.proc_translated" does not exist here: false.
// - privacyPolicyOfCurrentUserForFullDiskAccess: Linux has no full-disk-access control; on this
//   system it answers 2 (granted) at once. The two probes run only for a dump describing the other
//   platform (and give 0 on this system's folders).
// - begin/endNonTerminableOperation: Linux never ends an application suddenly; the count is kept by
//   platform::TerminationSignals.
// - isApplicationRunningFromDistributionImage: a ".BG" folder beside the executable on a read-only
//   image volume (platform::Workspace).
// - runApplicationLocationAlert's copy: the executable is copied into platform::Workspace's
//   applications folder and started from there.
// - safetyURLForEntitledAccessToExistingObjectAtURL: inside a sandbox (Flatpak, Snap) the granted
//   path is kept in the user defaults and the desktop's file chooser grants a new one.

#include "device_data/QVSError.h"
#include "platform/ApplicationIdentity.h"
#include "platform/core/PlistValue.h"

#include <QIcon>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QThread;
class QVSSimpleCustomerSiteLogger;

inline constexpr char kMenuItemActionProperty[] = "action";
inline const QString QVSLibraryErrorDomain = QStringLiteral("com.quorvel.library");

class QVSApplicationDelegate : public QObject, public platform::ApplicationIdentity
{
    Q_OBJECT
public:
    static constexpr qint64 kWindowResumeFailureCode = 9200;

    // Privacy answers of the full-disk-access checks.
    static constexpr qint64 kPrivacyUnknown = 0;
    static constexpr qint64 kPrivacyDenied = 1;
    static constexpr qint64 kPrivacyGranted = 2;

    explicit QVSApplicationDelegate(QObject *parent = nullptr);
    ~QVSApplicationDelegate() override;

    // Identity and state.
    QString applicationName() const override { return m_applicationName; }
    void setApplicationName(const QString &name) { m_applicationName = name; }
    quint64 productCode() const { return m_productCode; }
    void setProductCode(quint64 code) { m_productCode = code; }
    quint64 versionCode() const { return m_versionCode; }
    void setVersionCode(quint64 code) { m_versionCode = code; }
    QString feedbackSubject() const { return m_feedbackSubject; }
    void setFeedbackSubject(const QString &subject) { m_feedbackSubject = subject; }
    QString updateRepositoryName() const { return m_updateRepositoryName; }
    void setUpdateRepositoryName(const QString &name) { m_updateRepositoryName = name; }
    // The first operating-system version code on which the application refuses to run; 0: no limit.
    quint64 maximumOSVersionCode() const { return m_maximumOSVersionCode; }
    void setMaximumOSVersionCode(quint64 code) { m_maximumOSVersionCode = code; }
    qint64 startLog() const { return m_startLog; }
    void setStartLog(qint64 tag) { m_startLog = tag; }
    qint64 webTrafficLog() const { return m_webTrafficLog; }
    void setWebTrafficLog(qint64 tag) { m_webTrafficLog = tag; }
    // A slot for a logger; the shared logger is what the delegate uses.
    QVSSimpleCustomerSiteLogger *simpleCustomerSiteLogger() const { return m_simpleCustomerSiteLogger; }
    void setSimpleCustomerSiteLogger(QVSSimpleCustomerSiteLogger *logger) { m_simpleCustomerSiteLogger = logger; }
    // The thread downloads run on; created by the first download.
    QThread *downloadQueue() const { return m_downloadQueue; }

    // The main menu, whose first item's submenu is the application menu.
    QMenuBar *mainMenu() const { return m_mainMenu; }
    void setMainMenu(QMenuBar *menu) { m_mainMenu = menu; }

    // Stores the five identity values, then removes the first item of the application menu whose
    // action is "checkForSoftwareUpdate:".
    void setInternationalApplicationName(const QString &name, quint64 product, quint64 version,
                                         const QString &rfc2396FeedbackSubject, const QString &updateRepositoryName);

    // "Version 4.9 (Build 123)": the short version of the Info dictionary (a localized one first) with
    // the build when "CFBundleVersion" is a text; nullopt without a short version.
    static std::optional<QString> presentedVersion();

    // The library's start-up sequence: routes termination requests to the terminate path; refuses to
    // run on a system at or above the upper version limit (alert, then exit status 0); opens the logger
    // sessions "WebTraffic"/"info" and "Application"/"startup" and writes the start-up lines; checks
    // the environment. Call once, after setting the identity.
    void setupApplicationSupport();
    // Logs an error when the main string table has no "URL_WEBSITE".
    void checkApplicationEnvironment();

    // Domain "com.quorvel.library", code 9200, the description "Received Resume restoration
    // information for unknown window."
    static QVSError errorForWindowResumeFailure();

    // The localized name of the desktop's settings application; the first name found is kept for the
    // life of the process. nullopt when none is found.
    std::optional<QString> localizedNameOfPreferencesApp();

    QIcon computerIcon() const;

    // Whether the process runs confined (platform::Sandbox): a changed HOME does not count.
    bool isRunningInSandbox() override;
    // The home folder of the real user's account entry; nullopt (logged) when it cannot be read.
    std::optional<QString> pathOfTrueHomeFolder();

    // Toolbox.
    // Fetches url and waits at most 5 s: the data (a data value), or with expectPropertyList the
    // parsed property list; nullopt on any failure (logged) or an empty URL.
    std::optional<platform::PlistValue> downloadAndWaitForDataFromURL(const QUrl &url, bool expectPropertyList);
    QString keyChainServiceName() const { return m_applicationName; }
    void beginNonTerminableOperation(const QString &reason);
    void endNonTerminableOperation(const QString &reason);
    bool isRunningInARMRosetta();
    qint64 privacyPolicyOfCurrentUserForFullDiskAccess();
    qint64 privacyPolicyOfCurrentUserForFullDiskAccessMojave();
    qint64 privacyPolicyOfCurrentUserForFullDiskAccessCatalina();
    // "https://ww***com/ma***ual/<SHORT>": the scheme, the host garbled and every path component garbled.
    static QString privacySafeLogStringForURL(const QUrl &url);
    // nullopt -> "<NIL>", fewer than 4 characters -> "<SHORT>", else the first 2, "***", the last 3.
    static QString garbledStringForString(const std::optional<QString> &string);
    // Local files only: a folder whose listing can be read, a file whose contents can be read.
    static bool _canReadFileSystemObjectAtURL(const QUrl &url);
    bool isApplicationRunningFromDistributionImage();
    void runApplicationLocationAlert();
    // Outside a sandbox the URL itself. Inside, the path kept under key when still readable; else the
    // user is asked to choose that very object (or cancel: nullopt), and the choice is kept under key.
    std::optional<QUrl> safetyURLForEntitledAccessToExistingObjectAtURL(const QUrl &url, bool asFolder,
                                                                        const QString &key,
                                                                        const QString &localizedDescription);

    // The maker's support mail address used by contactAuthor.
    static QString supportMailAddress();

public slots:
    void contactAuthor(QObject *sender = nullptr);
    void contactWebSite(QObject *sender = nullptr);
    // Opens the library's About window (QVSAboutPanel).
    void orderFrontStandardQVSAboutPanel(QObject *sender = nullptr);
    void checkForSoftwareUpdate(QObject *sender = nullptr);

private:
    void removeSoftwareUpdateMenuItem();
    void openURL(const QUrl &url, const QString &what);
    QString upperLimitExplanation() const;
    qint64 listingPolicy(const QString &path);

    QString m_applicationName = QStringLiteral("QVS Generic Application");
    quint64 m_productCode = 1;
    quint64 m_versionCode = 0x100;
    QString m_feedbackSubject = QStringLiteral("Default%20Subject");
    QString m_updateRepositoryName;
    quint64 m_maximumOSVersionCode = 0;
    qint64 m_startLog = 0;
    qint64 m_webTrafficLog = 0;
    QVSSimpleCustomerSiteLogger *m_simpleCustomerSiteLogger = nullptr;
    QThread *m_downloadQueue = nullptr;
    QObject *m_downloadContext = nullptr;   // lives on m_downloadQueue
    QPointer<QMenuBar> m_mainMenu;
};

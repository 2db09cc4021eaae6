#pragma once
// The opt-in diagnostic logger for a user reporting a problem. Silent unless switched on for named
// subsystems or categories; then every session writes numbered, time-stamped lines into a plain-text
// report on the Desktop and, at debug level, into the log under a log object of its own
// ("ampervale.<subsystem>.<category>", "ampervale.General" for the general session).
//
// Activation, read once when the logger is created: the entry "SCSLEnable" of the property list on
// the Desktop named after the bundle identifier ("com.quorvel.app.ampervale.plist"), else the user
// default "SCSLEnable". Its value is a dictionary:
//   "Subsystems"         list of subsystem names  } both must be lists, else neither is taken;
//   "Categories"         list of category names   } members that are not texts are skipped
//   "DisableReportFile"  boolean: log only, no report file
// In the settings file it is a group a user can write by hand:
//   [SCSLEnable]
//   Subsystems=Application, WebTraffic
//   Categories=startup
//   DisableReportFile=false
// (a one-element list reads back as its only text, and is taken as a list of one).
//
// A report line reads "2024-05-01T14:03:22 00003 [Application-startup]: text": local time, the
// session's line number (five digits at least), the session's identifier "<subsystem>-<category>"
// (tag 0 is the session "General") and the text. The report is "<application name>-Report.txt" on the
// Desktop (in the temporary folder when the application runs in a sandbox or there is no Desktop),
// else "<name>-Report 1.txt", "<name>-Report 2.txt", ... up to 999. It is created new, never opened
// when something (a link included) has its name, with mode 0600, and written line-buffered so a crash
// loses no line. When no name is free or the folder cannot be written, there is no report for this
// run (logged once); the lines still reach the log. At the application's will-terminate notification
// every session ends and the report gets its closing line; lines after that reach the log only.

#include "platform/core/NotificationCenter.h"
#include "platform/core/PlistValue.h"
#include "platform/ReportFile.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QVSSimpleCustomerSiteLogger : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kGeneralTag = 0;
    static constexpr qint64 kNotLoggingTag = -1;
    static constexpr int kMaximumReportNames = 1000;

    // The process-wide logger, created on first use.
    static QVSSimpleCustomerSiteLogger &sharedLogger();
    // Tests: replace the shared logger (nullptr makes the next sharedLogger() create a new one).
    static void setSharedLogger(std::unique_ptr<QVSSimpleCustomerSiteLogger> logger);

    // Reads the activation and observes the will-terminate notification of the default centre.
    QVSSimpleCustomerSiteLogger();
    ~QVSSimpleCustomerSiteLogger() override;

    bool isEnabled() const { return m_enabled; }
    bool isLogFileDisabled() const { return m_logFileDisabled; }
    const QSet<QString> &activeSubsystems() const { return m_activeSubsystems; }
    const QSet<QString> &activeCategories() const { return m_activeCategories; }
    const QHash<QString, qint64> &logTagsByIdentifiers() const { return m_tagsByIdentifier; }
    const QMap<qint64, QString> &identifiersByLogTags() const { return m_identifiersByTag; }
    const QHash<QString, quint64> &linesByIdentifiers() const { return m_linesByIdentifier; }
    const QHash<QString, const QLoggingCategory *> &osLogsByIdentifiers() const { return m_osLogsByIdentifier; }
    qint64 lastTag() const { return m_lastTag; }
    void setLastTag(qint64 tag) { m_lastTag = tag; }
    platform::ReportFile *logFile() const { return m_logFile.get(); }
    void setLogFile(std::unique_ptr<platform::ReportFile> file) { m_logFile = std::move(file); }

    bool isLoggingActiveForSubsystem(const QString &subsystem) const;
    bool isLoggingActiveForCategory(const QString &category) const;
    // "<subsystem>-<category>"; nullopt when either is empty.
    std::optional<QString> logIdentifierForSubsystem(const QString &subsystem, const QString &category) const;

    // Opens (or finds) the session; answers its tag, or -1 when neither the subsystem nor the category
    // is switched on (or either is empty). A new session's first line is "--- Begin of log <id> ---".
    qint64 beginLoggingForSubsystem(const QString &subsystem, const QString &category);
    // Writes "--- End of log <id> ---" and forgets the session. Tag 0 and unknown tags are ignored.
    void endLoggingWithTag(qint64 tag);
    // Logs one line under the session of tag (0: "General"). Only text that may be shown to the maker
    // belongs here. Dropped when disabled, when the text is empty or when the tag names no session.
    void log(qint64 tag, const QString &privacySafeMessageLine);
    // Hands buffered report lines to the system.
    void synchronizeLog();

    // The activation file's path; nullopt when there is no Desktop folder.
    std::optional<QString> pathOfActivationFile() const;
    // Creates the next free report file; nullptr (logged) when none could be created.
    std::unique_ptr<platform::ReportFile> createNewLogFile();

    // Ends every session, writes the closing line and closes the report.
    void applicationWillTerminate(const platform::Notification &notification);

private:
    void readActivation();
    void takeActivation(const platform::PlistValue &value);
    void takeActivation(const QVariant &value);
    void takeNames(const QStringList &subsystems, const QStringList &categories);

    bool m_enabled = false;
    bool m_logFileDisabled = false;
    QSet<QString> m_activeSubsystems;
    QSet<QString> m_activeCategories;
    QHash<QString, qint64> m_tagsByIdentifier;
    QMap<qint64, QString> m_identifiersByTag;
    QHash<QString, quint64> m_linesByIdentifier;
    QHash<QString, const QLoggingCategory *> m_osLogsByIdentifier;
    qint64 m_lastTag = 0;
    std::unique_ptr<platform::ReportFile> m_logFile;
    bool m_reportUnavailable = false;   // creation failed: no report for this run
    bool m_reportFinished = false;      // closed at termination: no new report for this run
    int m_terminateObserver = 0;
};

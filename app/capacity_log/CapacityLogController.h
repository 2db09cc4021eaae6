#pragma once
// The capacity log store: one LogBatteryNode per battery log, the known-battery map that recognises
// a battery again across restarts, and the file "BatteryCapacityLog.plist" in the application-support
// folder, and the controller of the capacity log window.
//
// The application controller uses it at these points:
//   start-up        create it, setDateRejectionSource(), loadPersistentLog()
//   adoption        notifyAboutNewBattery(battery): the battery's log exists afterwards, with
//                   today's reading unless the date setting is rejected
//   sampling tick   addLogEntryIfNecessaryForBattery(battery): the first tick of a local day
//                   records the day's reading (the caller skips it while the date is rejected)
//   save tick, quit savePersistentLog()
// Everything runs on the main thread.
//
// Identities. A battery's default log name is its device name and serial number joined by a blank
// (the parts it has; "Battery" without either); its unique identifier is "$<device name>$<serial
// number>$<Apple serial number>$". The known-battery map leads from identifiers (unique ones, and
// legacy ones that are log names) to log names; several identifiers may lead to one log.
//
// File. A binary property list whose root dictionary maps each log name to an array of reading
// dictionaries, plus the reserved key "com.quorvel.ampervale.pseudobattery" holding
// [{"Version": 2, "KnownBatteries": map}, {"LogDate": time of writing, "Capacity": 0.0}]. XML is read
// as well. A file without a valid version-2 entry is migrated: every log's name becomes its own
// legacy identifier. A file that this process may not read (a permission problem, not damage) is
// left exactly as it is for the whole run: the log lives in memory and nothing is written. A file
// that exists but cannot be parsed is moved aside (a link is kept and its target copied aside)
// ("BatteryCapacityLog.plist.unreadable-<yyyyMMdd-HHmmss>") before it is first written over, and a
// readable file that was migrated or had damaged parts dropped is first copied aside as it was
// ("BatteryCapacityLog.plist.previous-<yyyyMMdd-HHmmss>"); when either fails nothing is written in
// this run. Every write is atomic.
//
// Changes of the list are announced by the insert and remove signals below (positions in
// batteryList()), changes of a log's readings by the log's own signals.
//
// The window ("LogWindow", loaded on first use): the outline of logs and readings (LogOutlineModel
// in a tree view) or, in graph mode, the LogGraphView in its place; a context menu on the outline's
// rows (rename, split, merge, delete) whose commands confirm each model step in a sheet or an alert
// on the window; the CSV export of all logs; window restoration under "LogWindow" with the keys
// "GraphMode" and "OutlineSelection". Names typed by the user or read from the file are shown as
// plain text everywhere. A command that cannot apply beeps.
//
// One class in two files: CapacityLogController.cpp holds the store, CapacityLogControllerWindow.cpp
// the window and its commands.

#include "app/capacity_log/LogBatteryNode.h"
#include "app/common/WindowRestoration.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class LogGraphView;
class LogOutlineModel;
class MergeLogSheetController;
class CommandRegistry;
class QAction;
class QDialog;
class QLabel;
class QLineEdit;
class QListView;
class QMainWindow;
class QMenu;
class QModelIndex;
class QPushButton;
class QTreeView;
class QVSSmartBattery;

class CapacityLogController : public QObject
{
    Q_OBJECT

public:
    static inline const QString kLogFileName = QStringLiteral("BatteryCapacityLog.plist");
    static inline const QString kPseudoBatteryKey = QStringLiteral("com.quorvel.ampervale.pseudobattery");
    static inline const QString kVersionKey = QStringLiteral("Version");
    static inline const QString kKnownBatteriesKey = QStringLiteral("KnownBatteries");
    static constexpr qint64 kLogVersion = 2;

    explicit CapacityLogController(QObject *parent = nullptr);
    ~CapacityLogController() override;

    // Registers the log's main-menu commands on the log log() answers (nothing while it answers
    // nullptr): "openCapacityLog:" (the window, in graph mode for a sender that asks for it, see
    // wantsGraphModeForSender) and "exportLogAsCSV:" (the export, enabled while the log window is
    // the active window).
    static void registerCommands(CommandRegistry &commands, std::function<CapacityLogController *()> log);
    CapacityLogController(const CapacityLogController &) = delete;
    CapacityLogController &operator=(const CapacityLogController &) = delete;

    // The application controller's date-rejection flag (unset: the date is accepted).
    void setDateRejectionSource(std::function<bool()> isRejectingDateSetting);
    bool isRejectingDateSetting() const;
    // The application controller's current battery (unset: none), for the split check.
    void setCurrentBatterySource(std::function<const QVSSmartBattery *()> batteryUnit);
    const QVSSmartBattery *batteryUnit() const;

    // The logs in display order (owned by the controller; a removed log is deleted later, once
    // control returns to the event loop).
    const QList<LogBatteryNode *> &batteryList() const { return m_batteryList; }
    // Identifier -> log name, in the order of the identifiers.
    const QMap<QString, QString> &batteryNamesByInternalIdentifiers() const { return m_batteryNamesByInternalIdentifiers; }

    // ---- The file -------------------------------------------------------------------------------
    // The file's path; null when the application-support folder is unknown.
    static QString pathForPersistentCapacityLog();
    // Reads the file into the (empty) list and map. A missing or unreadable file leaves both empty
    // ("Could not read capacity log.").
    void loadPersistentLog();
    // Writes the whole list and map. False when nothing was written (logged).
    bool savePersistentLog();

    // ---- Batteries ------------------------------------------------------------------------------
    // Makes sure the battery has a log, then, unless the date setting is rejected, the daily rule.
    void notifyAboutNewBattery(const QVSSmartBattery *battery);
    // Records the battery's full-charge capacity at now when its log has no reading for today.
    // Never creates a log; a capacity that is not positive (not available, unusable) is not recorded.
    void addLogEntryIfNecessaryForBattery(const QVSSmartBattery *battery);
    // The battery's log, through its unique identifier, else its legacy identifier (which is then
    // replaced by the unique one); nullptr when neither leads to a log of the list.
    LogBatteryNode *batteryNodeForBattery(const QVSSmartBattery *battery);

    static QString batteryNameForBattery(const QVSSmartBattery *battery);
    static QString uniqueIdentifierForBattery(const QVSSmartBattery *battery);
    // The parts that are not empty joined by one blank; "Battery" when both are empty. Zero
    // characters are left out (a file cannot hold them in a name).
    static QString logNameForBatteryWithDeviceName(const QString &deviceName, const QString &smartSerialNumber);
    static QString uniqueIdentifierForBatteryWithDeviceName(const QString &deviceName, const QString &smartSerialNumber,
                                                            const QString &appleSerialNumber);
    // A unique identifier with an Apple serial number: not empty, begins with "$", does not end
    // with "$$".
    static bool isUniqueIdentifierWithAppleSerialNumber(const QString &identifier);
    // Device name, serial number and Apple serial number of "$D$S$A$"; nullopt for anything else.
    static std::optional<QStringList> batteryDefinitionTripleForUniqueIdentifier(const QString &identifier);

    // The first identifier (in map order) that leads to the log name; null for an empty name, and
    // null with a warning line when none does.
    QString uniqueIdentifierOfBatteryWithName(const QString &name) const;
    // Every identifier that leads to the log name, in map order.
    QStringList identifiersOfBatteryWithName(const QString &name) const;
    // The names of the logs, and the reserved key (no log may take it).
    QSet<QString> usedBatteryNames() const;
    // name when existingNames lacks it, else the first free of name + " (2)", " (3)", ...; null for an
    // empty name or an empty set.
    static QString uniqueBatteryNameForSuggestedName(const QString &name, const QSet<QString> &existingNames);

    // ---- Model steps of the window's commands ---------------------------------------------------
    // Merges second's readings into first (LogBatteryNode::mergeWithNode) and removes second; every
    // identifier of second then leads to first. False, with nothing changed, when either is nullptr,
    // they are the same log, one is not in the list or the logs may not be merged.
    bool mergeBatteryLog(LogBatteryNode *first, LogBatteryNode *withLog);
    // Renames a log and moves every identifier of it along. False, with nothing changed, when the
    // name is empty, unchanged, in use (usedBatteryNames), holds a zero character, or no identifier
    // leads to the log.
    bool renameLog(LogBatteryNode *log, const QString &newName);
    // Splits a log at a reading (LogBatteryNode::splitNodeAtChildIndex) and appends the newer part,
    // named newName. The battery's unique identifier (identifier, when it leads to this log, else
    // the first one that does) then leads to the newer part, and its legacy identifier (its default
    // log name) to the older part, which keeps its name. nullptr, with nothing changed, for a log not
    // in the list, a position not below its number of readings, or a name that renameLog() refuses.
    LogBatteryNode *splitLog(LogBatteryNode *log, int index, const QString &newName,
                             const QString &identifier = QString());
    // Removes a log and every identifier that leads to it. False when the log is not in the list.
    bool deleteLog(LogBatteryNode *log);

    // ---- The window --------------------------------------------------------------------------
    static inline const QString kLogWindowIdentifier = QStringLiteral("LogWindow");
    static inline const QString kRestorationClassName = QStringLiteral("CapacityLogController");
    static inline const QString kGraphModeKey = QStringLiteral("GraphMode");
    static inline const QString kOutlineSelectionKey = QStringLiteral("OutlineSelection");
    // Context-menu tags, the main menu's export item and its "Capacity Log Graph" item (the other
    // "openCapacityLog:" item opens the outline).
    enum MenuTag : int {
        kTagRename = 100,
        kTagSplit = 200,
        kTagMerge = 250,
        kTagDelete = 300,
        kTagExport = 2020,
        kTagOpenGraph = 4006
    };

    // The log window and its parts, loaded on first use.
    QMainWindow *logWindow();
    bool hasLogWindow() const { return bool(m_window); }
    QTreeView *batteryOutline();
    LogOutlineModel *outlineModel();
    LogGraphView *graphView();
    QPushButton *viewToggleButton();
    QMenu *contextMenu();
    QDialog *renamingSheet();
    QLineEdit *renamingOldNameField();
    QLineEdit *renamingNewNameField();
    QLabel *renamingErrorField();
    QDialog *splitSheet();
    QListView *splitReadingsList();
    QLineEdit *splitName1Field();
    QLineEdit *splitName2Field();
    QLabel *splitErrorField();
    // The chooser of the last merge with several candidates (nullptr before).
    MergeLogSheetController *mergeSheetController() const;
    // The log whose split sheet was opened last; nullptr once it is gone.
    LogBatteryNode *selectedSplitBatteryNode() const;

    bool graphMode() const { return m_graphMode; }
    void setGraphMode(bool graphMode);
    // Expands every log, selects the last row (when there are two or more), shows the window in
    // the mode and makes it the key window.
    void openLogWindowInGraphMode(bool graphMode);
    bool isLogWindowKey() const;
    // Whether a command's sender asks for the graph: a menu item tagged kTagOpenGraph, or a segmented
    // control (property "selectedSegmentTag") whose selected tag is not 0.
    static bool wantsGraphModeForSender(const QObject *sender);

    // The restoration class "CapacityLogController": the log window of controller for
    // "LogWindow"; resumeFailure (the library's restoration error) for anything else.
    static WindowRestoration::Answer restoreWindowWithIdentifier(const QString &identifier,
                                                                 CapacityLogController *controller,
                                                                 const QVSError &resumeFailure);
    // The window's own state: "GraphMode" and "OutlineSelection" (the selected row as a list of
    // row numbers, top level first). A decoded selection that the current logs lack is ignored.
    QVariantMap encodeRestorableState() const;
    void decodeRestorableState(const QVariantMap &state);

    // The row the context menu was opened on (an invalid index: none), and the menu validated for it.
    void setClickedRow(const QModelIndex &index);
    QMenu *contextMenuForRow(const QModelIndex &index);
    // The log of the clicked row when it is a log with readings, else nullptr.
    LogBatteryNode *logBatteryNodeOfClickedBatteryInOutline() const;
    // Whether an item (by its "tag") is enabled for the clicked row.
    bool validateMenuItem(const QAction *item);
    // Only the current battery's log may be split, when the battery has an Apple serial number and
    // the log has two readings or more.
    bool canSplitLogBatteryNode(const LogBatteryNode *log);

    // Begin the sheets on the log window for log (nothing for nullptr).
    void runRenamingSheetForLogNode(LogBatteryNode *log);
    void runSplitSheetForLogNode(LogBatteryNode *log);

    // ---- CSV export -----------------------------------------------------------------------------
    // The table of all logs: a header of "Date," and the log names, then one record per moment of a
    // reading, oldest first: the medium date and one cell per log ("%.1f", or "" without a reading).
    QString capacityLogCSVText() const;
    // Writes that table atomically to path; false with *error when it cannot.
    bool exportAsCSVFileToURL(const QString &path, QString *error = nullptr) const;

public slots:
    void toggleViewMode(QObject *sender = nullptr);
    // Context-menu commands on the clicked row.
    void renameBatteryLog(QObject *sender = nullptr);
    void splitBatteryLog(QObject *sender = nullptr);
    void mergeBatteryLog(QObject *sender = nullptr);
    void deleteBatteryLog(QObject *sender = nullptr);
    // Sheet buttons: end the sheet with the sender's "tag" (0 cancels).
    void closeRenameSheet(QObject *sender = nullptr);
    void closeSplitSheet(QObject *sender = nullptr);
    // The export: the save panel on the log window, then the file; a beep without logs.
    void exportReadings(QObject *sender = nullptr);

signals:
    void batteryListAboutToBeInserted(int index);
    void batteryListInserted(int index);
    void batteryListAboutToBeRemoved(int index);
    void batteryListRemoved(int index);

private:
    enum class OriginalFile { Keep, MoveAside, CopyAside };

    LogBatteryNode *appendLog(std::unique_ptr<LogBatteryNode> log);
    void removeLogAt(int index);
    LogBatteryNode *logNamed(const QString &name) const;
    bool isAcceptableNewName(const QString &name) const;
    void readRoot(const platform::PlistValue::Dict &root);
    bool keepOriginalFile(const QString &path);

    QList<LogBatteryNode *> m_batteryList;
    QMap<QString, QString> m_batteryNamesByInternalIdentifiers;
    std::function<bool()> m_isRejectingDateSetting;
    OriginalFile m_originalFile = OriginalFile::Keep;
    QString m_originalFileReason;   // why a readable file is copied aside
    bool m_isWritingBlocked = false;
    QString m_lastSkippedDayCode;

    // The window half.
    struct WindowParts;
    WindowParts &window();
    void loadLogWindow();
    void renameSheetDidEnd(int returnCode, LogBatteryNode *log);
    void splitSheetDidEnd(int returnCode, LogBatteryNode *log);
    void confirmSplit(LogBatteryNode *log, int index, const QString &newName, const QString &identifier);
    std::function<const QVSSmartBattery *()> m_batteryUnit;
    std::unique_ptr<WindowParts> m_window;
    bool m_graphMode = false;
};

#pragma once
// The application's 48-hour history: the datasets of the bundle table "HistoryConfiguration", one
// circular buffer per dataset, one history window controller per target, the Window-menu items,
// the archive file and the CSV export of all curves. The application controller owns one and calls
// it from its start-up, its sampling and save ticks, its battery adoption and its shut-down.
//
// Set-up (once, at start-up): read the table (without one the history is off for the run: no
// buffers, windows, menu items, and nothing is read or written); load the archive, or start a fresh
// buffer of 2880 slots of 60 s per dataset key; make a controller per target, titled with the
// target's text of the main string table; insert the Window-menu items after the item tagged 4006
// (tags 4007 + i, Ctrl+3, Ctrl+4, ... in menu order, action "openHistoryWindow:", the target as
// "representedObject"); hand every dataset to its controller in file order.
//
// Window commands: open or close all history windows; stack the visible ones (two or more) one
// below the other on the screen of the topmost, or lay them all over the topmost one; apply the
// window-style preference to all; redraw the visible windows that can show percentages.
// Stacking and superimposing take the visible windows in top-left order (the higher top edge first,
// then the smaller left edge). Window placement is up to the window system: under Wayland a
// window cannot place itself, and only the sizes change.
//
// Export: a save panel (prompt "Export", type ".csv") on the key history window; on OK the CSV text
// of all curves is written atomically; a failed write is shown as an alert on the key history
// window. CSV layout: the header "Time," and one column per curve ("<window title>: <label>
// [<unit>]"), windows in the plain character order of their targets, curves in their order. One
// record per moment at which any curve has a value, oldest first: the time (medium date, short time,
// local time zone, the user's locale) and each curve's value at that moment ("%f"), or "" where the
// curve has none. Each curve is placed by its own slot times, so curves whose buffers differ in
// length, resolution or latest time stay aligned.
//
// Main thread only.

#include "app/history/HistoryArchive.h"
#include "app/history/HistoryConfiguration.h"
#include "app/history/HistoryGraphGeometry.h"
#include "app/history/HistoryWindowController.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

class CommandRegistry;
class QAction;
class QMenuBar;
class QWidget;

class ApplicationHistory : public QObject
{
    Q_OBJECT
public:
    // The Window-menu item tags: the items are placed after kTagBeforeHistoryItems.
    static constexpr int kTagBeforeHistoryItems = 4006;
    static constexpr int kTagFirstHistoryItem = 4007;
    inline static const QString kOpenHistoryWindowAction = QStringLiteral("openHistoryWindow:");
    // The tags of the Window menu's stacking and superimposing items (enabled with two or more
    // visible history windows).
    static constexpr int kTagStackHistoryWindows = 4100;
    static constexpr int kTagSuperimposeHistoryWindows = 4110;

    explicit ApplicationHistory(QObject *parent = nullptr);
    ~ApplicationHistory() override;
    ApplicationHistory(const ApplicationHistory &) = delete;
    ApplicationHistory &operator=(const ApplicationHistory &) = delete;

    // Registers the history's commands (the slots below, by their names) with their rules.
    void registerCommands(CommandRegistry &commands);

    // ---- Set-up -------------------------------------------------------------------------------------
    // The set-up described above with the bundle's table, the archive of the machine with
    // serialNumber and the Window menu of mainMenu (its second-to-last menu; may be nullptr). Runs
    // once; a later call does nothing. Answers whether the history is on.
    bool setupHistoryConfiguration(const QString &serialNumber, QMenuBar *mainMenu);
    // The same with a given table (nullopt: the history is off).
    bool setupHistoryConfiguration(std::optional<HistoryConfiguration> configuration,
                                   const QString &serialNumber, QMenuBar *mainMenu);
    bool isHistoryEnabled() const { return m_configuration.has_value(); }

    // Inserts the history items into the Window menu (the second-to-last menu of mainMenu) unless it
    // has an item tagged 4007 already; without an item tagged 4006 they go to its top. Answers the
    // items inserted.
    QList<QAction *> insertHistoryMenuItems(QMenuBar *mainMenu);
    // The items the set-up inserted (those still alive).
    QList<QAction *> historyMenuItems() const;

    // ---- State --------------------------------------------------------------------------------------
    const std::optional<HistoryConfiguration> &historyConfiguration() const { return m_configuration; }
    // nullptr while the history is off.
    const HistoryBuffers *historyBuffers() const { return m_buffers ? &*m_buffers : nullptr; }
    QStringList historySortedTargetLabels() const;
    HistoryWindowController *historyController(const QString &target) const;
    QList<HistoryWindowController *> historyWindowControllersInMenuOrder() const;
    // The visible history windows (in target order) and their targets.
    QList<QWidget *> visibleHistoryWindows() const;
    QStringList visibleHistoryTargets() const;
    // The history window that is the active window, or nullptr.
    QWidget *selectedHistoryWindow() const;

    // ---- Ticks and adoption -------------------------------------------------------------------------
    // One sample per dataset, in configuration order, read by key from battery
    // (QObject::property; no value or no number gives 0.0); the no-value marker when the dataset's
    // condition reads false (or has no value). Nothing without a battery or while the history is off.
    // While the clock reads earlier than a buffer's latest sample, that buffer drops the samples
    // (logged once each time the clock falls behind).
    void sampleHistory(const QObject *battery);
    void refreshVisibleHistoryGraphs();
    void refreshTemperatureHistoryGraphs();
    // The design capacity for the windows that can show percentages.
    void setMaximumFor100PercentInHistoryWindows(double maximumCapacity);
    // Writes the archive. While the history is off nothing is written and an existing archive is
    // left as it is. Answers whether the archive was written.
    bool savePersistentHistory();

    // ---- Windows and export -------------------------------------------------------------------------
    // Opens the window of target (nothing for an unknown one).
    void openHistoryWindowForTarget(const QString &target);
    // The CSV text of all history curves (see above); "" without curves.
    QString historyCSVText() const;
    // Writes historyCSVText() to path atomically in UTF-8. false with an English reason in error
    // when there is no path, no curve, or the write failed (path then unchanged).
    bool writeHistoryAsCSVToURL(const QString &path, QString *error = nullptr) const;

    // The visible history windows in top-left order.
    QList<QWidget *> visibleHistoryWindowsInTopLeftOrder() const;
    // The screens of the desktop (tests hand in their own through stackHistoryWindowsOnScreens).
    static QList<HistoryGraphGeometry::ScreenArea> screenAreas();
    void stackHistoryWindowsOnScreens(const QList<HistoryGraphGeometry::ScreenArea> &screens);

public slots:
    // The Window-menu items' command: opens the window of the sender's "representedObject".
    void openHistoryWindow(QObject *sender = nullptr);
    void openAllHistoryWindows(QObject *sender = nullptr);
    void closeAllHistoryWindows(QObject *sender = nullptr);
    void stackHistoryWindows(QObject *sender = nullptr);
    void superimposeHistoryWindows(QObject *sender = nullptr);
    void updateHistoryWindowStyle(QObject *sender = nullptr);
    void updateCapacityHistoryWindows(QObject *sender = nullptr);
    // Runs the export's save panel and, on OK, writes the file (see above). Nothing without curves.
    void exportAllHistoryBuffers(QObject *sender = nullptr);

private:
    std::optional<HistoryConfiguration> m_configuration;
    std::optional<HistoryBuffers> m_buffers;
    std::unique_ptr<HistoryArchive> m_archive;
    // By target, in the plain character order of the targets.
    std::map<QString, std::unique_ptr<HistoryWindowController>> m_controllers;
    QList<QPointer<QAction>> m_menuItems;
    bool m_didSetUp = false;
    bool m_reportedClockBehind = false;   // the clock was behind a buffer's latest sample at the last tick
};

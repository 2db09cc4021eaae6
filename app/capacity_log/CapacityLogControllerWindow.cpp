// CapacityLogController, its window half (hence the file's name): the log window with its outline
// and graph, the context menu and its sheets and alerts, the main-menu commands, window restoration
// and the CSV export. The store half (the logs, the known-battery map and the file) is in
// CapacityLogController.cpp.

#include "app/capacity_log/CapacityLogController.h"
#include "app/common/Logging.h"

#include "app/capacity_log/LogGraphView.h"
#include "app/capacity_log/LogOutlineModel.h"
#include "app/capacity_log/MergeLogSheetController.h"
#include "app/common/CSVFormat.h"
#include "app/common/CommandRegistry.h"
#include "device_data/QVSError.h"
#include "device_data/QVSSmartBattery.h"
#include "support/QVSTimeUtilities.h"
#include "platform/Alerts.h"
#include "platform/Defaults.h"
#include "platform/SavePanel.h"
#include "platform/core/Bundle.h"
#include "platform/core/Formatter.h"
#include "platform/core/Log.h"
#include "platform/core/SafeFile.h"

#include "ui_LogWindow.h"
#include "ui_RenameLogSheet.h"
#include "ui_SplitLogSheet.h"

#include <QAction>
#include <QDialog>
#include <QFontMetrics>
#include <QStyle>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <map>

namespace {

using platform::localized;

// Answers an empty string for a position outside the log, because QList::value gives nullptr
// there. The alert texts use it, so a date missing from a log shows as empty text rather than
// failing.
QString readingDateText(const LogBatteryNode &log, int position)
{
    const LogCapacityNode *reading = log.children().value(position);
    return reading ? QVSTimeUtilities::localizedMediumDate(reading->logDate()) : QString();
}

// A sender without a "tag" property, or no sender at all, gives 0. The sheets treat 0 as their
// cancel result.
int tagOf(const QObject *sender)
{
    return sender ? sender->property("tag").toInt() : 0;
}

} // namespace

// The widgets are referred to by raw pointers; they belong to logWindow through Qt's parent chain,
// so resetting logWindow deletes all of them. The QPointer fields become null once their log is
// deleted, which is how the end handlers notice a log that went away while a sheet was open.
struct CapacityLogController::WindowParts
{
    std::unique_ptr<QMainWindow> logWindow;
    QTreeView *batteryOutline = nullptr;
    LogOutlineModel *logNodeController = nullptr;
    LogGraphView *graphView = nullptr;
    QPushButton *viewToggleButton = nullptr;
    QMenu *contextMenu = nullptr;
    // A persistent index follows row inserts and turns invalid when its row is removed. A command
    // can therefore never reach a log that has left the outline.
    QPersistentModelIndex clickedRow;

    QDialog *renamingSheet = nullptr;
    QLineEdit *renamingOldNameField = nullptr;
    QLineEdit *renamingNewNameField = nullptr;
    QLabel *renamingErrorField = nullptr;
    // Set when the rename sheet opens and read when it finishes; null if the log was deleted in
    // between.
    QPointer<LogBatteryNode> renamingLog;

    QDialog *splitSheet = nullptr;
    QListView *splitReadingsList = nullptr;
    QStandardItemModel *splitNodeController = nullptr;
    QLineEdit *splitName1Field = nullptr;
    QLineEdit *splitName2Field = nullptr;
    QLabel *splitErrorField = nullptr;
    // Set when the split sheet opens; selectedSplitBatteryNode() answers it, and it turns null
    // once the log is deleted.
    QPointer<LogBatteryNode> selectedSplitBatteryNode;

    // Replaced by a fresh chooser for each merge with several candidates; the previous one is
    // destroyed at that moment.
    std::unique_ptr<MergeLogSheetController> mergeSheet;
};

// Made here, where the window's parts are a complete type.
CapacityLogController::CapacityLogController(QObject *parent)
    : QObject(parent)
{
}

// Resetting here in the body runs before any member is destroyed. The list the graph view points
// at therefore still exists while the views go.
CapacityLogController::~CapacityLogController()
{
    // The window's views read the list: they go first.
    m_window.reset();
}

// ---- Loading the window ---------------------------------------------------------------------------

CapacityLogController::WindowParts &CapacityLogController::window()
{
    // Every part accessor goes through here, so asking for any part builds the whole window once.
    // The const methods test m_window instead, and answer nullptr or false without loading it.
    if (!m_window)
        loadLogWindow();
    return *m_window;
}

// Runs only from window(), once per controller. It builds the window from the form, then adds the
// outline model, column widths, graph, context menu, both sheets and the restoration registration.
void CapacityLogController::loadLogWindow()
{
    m_window = std::make_unique<WindowParts>();
    WindowParts &w = *m_window;
    w.logWindow = std::make_unique<QMainWindow>();
    Ui::LogWindow ui;
    // The generated Ui struct is local and only holds pointers. The pointers needed later are
    // copied into the window parts before it goes out of scope.
    ui.setupUi(w.logWindow.get());
    w.batteryOutline = ui.batteryOutline;
    w.viewToggleButton = ui.viewToggleButton;

    // Parented to the window, so the model is deleted with it.
    w.logNodeController = new LogOutlineModel(this, w.logWindow.get());
    w.batteryOutline->setModel(w.logNodeController);
    // The date and capacity columns are as wide as their longest texts can be; sizing them by their
    // contents would measure every reading of every log.
    QHeaderView *header = w.batteryOutline->header();
    // Only the battery column stretches; the date and capacity columns keep the widths set below.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(LogOutlineModel::BatteryColumn, QHeaderView::Stretch);
    const QFontMetrics metrics(w.batteryOutline->font());
    // This sample reading is used only for measuring: its date and capacity texts are taken as the
    // widest a column must fit.
    const LogCapacityNode sample(QDateTime(QDate(2000, 12, 28), QTime(22, 59, 59)), 88888.0);
    // Each fixed column gets max(width of sample text, width of title) plus this padding. For
    // example, a 120 px text, a 60 px title and a 3 px header margin give 120 + 4·3 + 8 = 140 px.
    const int padding = 4 * w.batteryOutline->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 8;
    for (const auto &[column, text] : {std::pair{LogOutlineModel::DateColumn, LogOutlineModel::dateText(sample)},
                                       std::pair{LogOutlineModel::CapacityColumn, LogOutlineModel::capacityText(sample)}}) {
        const QString title = w.logNodeController->headerData(column, Qt::Horizontal).toString();
        // Interactive, so the user can still drag these widths after the initial sizing.
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        header->resizeSection(column, std::max(metrics.horizontalAdvance(text), metrics.horizontalAdvance(title)) + padding);
    }

    // The graph takes the outline's place in graph mode.
    w.graphView = new LogGraphView(ui.logContentView);
    w.graphView->setObjectName(QStringLiteral("graphView"));
    // The graph gets the list itself, not a copy, so it always draws the current logs. This is
    // also why the window must be destroyed before the list.
    w.graphView->setBatteryList(&m_batteryList);
    w.graphView->hide();
    // Inserted ahead of the outline with the same stretch factor as the outline, so whichever of
    // the two is visible fills the content area.
    ui.logLayout->insertWidget(0, w.graphView, 1);
    ui.logLayout->setStretchFactor(w.batteryOutline, 1);
    // The graph is redrawn when the logs change (a hidden view ignores this).
    LogGraphView *graph = w.graphView;
    // The graph is the connection context, so these connections end when the graph is deleted.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(w.logNodeController, signal, graph, [graph] { graph->update(); });
    connect(w.logNodeController, &QAbstractItemModel::dataChanged, graph, [graph] { graph->update(); });

    // The button passes itself as the sender, matching the other command slots.
    connect(w.viewToggleButton, &QPushButton::clicked, this, [this] { toggleViewMode(window().viewToggleButton); });
    connect(ui.actionExportLogReadings, &QAction::triggered, this,
            [this, action = ui.actionExportLogReadings] { exportReadings(action); });
    connect(ui.actionCloseLogWindow, &QAction::triggered, w.logWindow.get(), &QWidget::close);

    // The context menu of the outline's rows.
    w.contextMenu = new QMenu(w.logWindow.get());
    // One row per context command: its tag (read back by validateMenuItem), its English title
    // (localized when added) and the slot it runs.
    struct Item { int tag; const char *title; void (CapacityLogController::*command)(QObject *); };
    const Item items[] = {
        {kTagRename, "Rename Battery...", &CapacityLogController::renameBatteryLog},
        {kTagSplit, "Split Log...", &CapacityLogController::splitBatteryLog},
        {kTagMerge, "Merge Log...", &CapacityLogController::mergeBatteryLog},
        {kTagDelete, "Delete Battery...", &CapacityLogController::deleteBatteryLog},
    };
    for (const Item &item : items) {
        QAction *action = w.contextMenu->addAction(localized(QString::fromLatin1(item.title)));
        action->setProperty("tag", item.tag);
        // A trigger validates again against the clicked row as it is at that moment. A command
        // therefore runs only if it still applies, even after the menu was shown.
        connect(action, &QAction::triggered, this, [this, action, command = item.command] {
            if (validateMenuItem(action))
                (this->*command)(action);
        });
    }
    // The position is in viewport coordinates. A click outside any row gives an invalid index, so
    // the clicked row is none and every context command is disabled.
    connect(w.batteryOutline, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        QTreeView *outline = window().batteryOutline;
        QMenu *menu = contextMenuForRow(outline->indexAt(position));
        menu->exec(outline->viewport()->mapToGlobal(position));
    });

    // The rename sheet.
    w.renamingSheet = new QDialog(w.logWindow.get(), Qt::Sheet);
    Ui::RenameLogSheet rename;
    rename.setupUi(w.renamingSheet);
    w.renamingOldNameField = rename.renamingOldNameField;
    w.renamingNewNameField = rename.renamingNewNameField;
    w.renamingErrorField = rename.renamingErrorField;
    // Both buttons end the sheet through closeRenameSheet, using their tag as the result. The
    // finished signal then hands that result, together with the log remembered when the sheet
    // opened, to renameSheetDidEnd.
    for (QPushButton *button : {rename.renamingCancelButton, rename.renamingRenameButton})
        connect(button, &QPushButton::clicked, this, [this, button] { closeRenameSheet(button); });
    // finished also fires for Escape, with result 0, which renameSheetDidEnd treats as cancel.
    connect(w.renamingSheet, &QDialog::finished, this,
            [this](int returnCode) { renameSheetDidEnd(returnCode, window().renamingLog); });

    // The split sheet: the log's readings, one always selected.
    w.splitSheet = new QDialog(w.logWindow.get(), Qt::Sheet);
    Ui::SplitLogSheet split;
    split.setupUi(w.splitSheet);
    w.splitReadingsList = split.splitReadingsList;
    // The list model is parented to the sheet, and is cleared and refilled each time
    // splitBatteryLog opens it.
    w.splitNodeController = new QStandardItemModel(w.splitSheet);
    w.splitReadingsList->setModel(w.splitNodeController);
    w.splitName1Field = split.splitName1Field;
    w.splitName2Field = split.splitName2Field;
    w.splitErrorField = split.splitErrorField;
    for (QPushButton *button : {split.splitCancelButton, split.splitSplitButton})
        connect(button, &QPushButton::clicked, this, [this, button] { closeSplitSheet(button); });
    // The log is read from the QPointer when the sheet ends, so a log deleted meanwhile arrives as
    // nullptr.
    connect(w.splitSheet, &QDialog::finished, this,
            [this](int returnCode) { splitSheetDidEnd(returnCode, window().selectedSplitBatteryNode); });

    // The restoration library asks encodeRestorableState when saving the window and calls
    // decodeRestorableState when restoring it.
    WindowRestoration::shared().setRestorationClass(
        w.logWindow.get(), kLogWindowIdentifier, kRestorationClassName, [this] { return encodeRestorableState(); },
        [this](const QVariantMap &state) { decodeRestorableState(state); });
}

// Each of these accessors loads the window on first use.
QMainWindow *CapacityLogController::logWindow() { return window().logWindow.get(); }
QTreeView *CapacityLogController::batteryOutline() { return window().batteryOutline; }
LogOutlineModel *CapacityLogController::outlineModel() { return window().logNodeController; }
LogGraphView *CapacityLogController::graphView() { return window().graphView; }
QPushButton *CapacityLogController::viewToggleButton() { return window().viewToggleButton; }
QMenu *CapacityLogController::contextMenu() { return window().contextMenu; }
QDialog *CapacityLogController::renamingSheet() { return window().renamingSheet; }
QLineEdit *CapacityLogController::renamingOldNameField() { return window().renamingOldNameField; }
QLineEdit *CapacityLogController::renamingNewNameField() { return window().renamingNewNameField; }
QLabel *CapacityLogController::renamingErrorField() { return window().renamingErrorField; }
QDialog *CapacityLogController::splitSheet() { return window().splitSheet; }
QListView *CapacityLogController::splitReadingsList() { return window().splitReadingsList; }
QLineEdit *CapacityLogController::splitName1Field() { return window().splitName1Field; }
QLineEdit *CapacityLogController::splitName2Field() { return window().splitName2Field; }
QLabel *CapacityLogController::splitErrorField() { return window().splitErrorField; }

// Does not load the window; nullptr until the first merge with several candidates.
MergeLogSheetController *CapacityLogController::mergeSheetController() const
{
    return m_window ? m_window->mergeSheet.get() : nullptr;
}

LogBatteryNode *CapacityLogController::selectedSplitBatteryNode() const
{
    return m_window ? m_window->selectedSplitBatteryNode.data() : nullptr;
}

// ---- Mode, opening, key window --------------------------------------------------------------------

void CapacityLogController::setGraphMode(bool graphMode)
{
    // The early return means asking for the current mode changes nothing and does not load the
    // window.
    if (graphMode == m_graphMode)
        return;
    m_graphMode = graphMode;
    WindowParts &w = window();
    // The button names the other mode, the one a click switches to.
    w.viewToggleButton->setText(localized(graphMode ? QStringLiteral("View readings") : QStringLiteral("View as graph")));
    w.viewToggleButton->adjustSize();
    w.batteryOutline->setHidden(graphMode);
    w.graphView->setVisible(graphMode);
    // Only the view that has just become visible is repainted.
    if (graphMode)
        w.graphView->update();
    else
        w.batteryOutline->viewport()->update();
}

void CapacityLogController::toggleViewMode(QObject *sender)
{
    Q_UNUSED(sender);
    setGraphMode(!m_graphMode);
}

// Counts the rows of a fully expanded outline: one per log plus one per reading. For one log with
// a single reading this gives 2, so the reading is selected; for one log without readings it gives
// 1, so nothing is selected. A count of 2 or more needs at least one log, so logs - 1 is a valid
// row.
void CapacityLogController::openLogWindowInGraphMode(bool graphMode)
{
    WindowParts &w = window();
    // Expanded first so that the selected last reading is a visible row.
    w.batteryOutline->expandAll();
    const int logs = int(m_batteryList.size());
    int rows = logs;
    for (const LogBatteryNode *log : std::as_const(m_batteryList))
        rows += log->childCount();
    if (rows >= 2) {
        const QModelIndex lastLog = w.logNodeController->index(logs - 1, 0);
        const int readings = w.logNodeController->rowCount(lastLog);
        // The last reading of the last log, or the last log itself when it has no readings.
        const QModelIndex last = readings > 0 ? w.logNodeController->index(readings - 1, 0, lastLog) : lastLog;
        w.batteryOutline->selectionModel()->setCurrentIndex(
            last, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        w.batteryOutline->scrollTo(last);
    }
    setGraphMode(graphMode);
    w.logWindow->show();
    w.logWindow->raise();
    w.logWindow->activateWindow();
}

bool CapacityLogController::isLogWindowKey() const
{
    // Both visible and active. It never loads the window, so it answers false before the first
    // use.
    return m_window && m_window->logWindow->isVisible() && m_window->logWindow->isActiveWindow();
}

bool CapacityLogController::wantsGraphModeForSender(const QObject *sender)
{
    if (!sender)
        return false;
    // A QAction without a tag reads as 0, so it opens the outline. Any other sender without
    // "selectedSegmentTag" also answers false.
    if (qobject_cast<const QAction *>(sender))
        return sender->property("tag").toInt() == kTagOpenGraph;
    return sender->property("selectedSegmentTag").toInt() != 0;
}

void CapacityLogController::registerCommands(CommandRegistry &commands, std::function<CapacityLogController *()> log)
{
    // log() is asked each time a command runs, so a command registered before the controller
    // exists does nothing until it does.
    commands.add(QStringLiteral("openCapacityLog:"), [log](QObject *sender) {
        if (CapacityLogController *controller = log())
            controller->openLogWindowInGraphMode(wantsGraphModeForSender(sender));
    });
    commands.add(
        QStringLiteral("exportLogAsCSV:"),
        [log](QObject *sender) {
            if (CapacityLogController *controller = log())
                controller->exportReadings(sender);
        },
        kTagExport,
        [log] {
            // The enabled check for kTagExport: only while a controller exists and its log window
            // is the active window.
            const CapacityLogController *controller = log();
            return controller && controller->isLogWindowKey();
        });
}

// ---- Restoration ----------------------------------------------------------------------------------

WindowRestoration::Answer CapacityLogController::restoreWindowWithIdentifier(const QString &identifier,
                                                                             CapacityLogController *controller,
                                                                             const QVSError &resumeFailure)
{
    WindowRestoration::Answer answer;
    // A null controller is answered with the error, like any unknown identifier.
    if (identifier == kLogWindowIdentifier && controller)
        answer.window = controller->logWindow();
    else
        answer.error = resumeFailure;
    return answer;
}

// The path lists row numbers from the top level down; the third reading of the second log gives
// [1, 2]. It is empty when the window was never loaded, or when the current index is not selected.
QVariantMap CapacityLogController::encodeRestorableState() const
{
    QVariantMap state;
    state.insert(kGraphModeKey, m_graphMode);
    QVariantList path;
    if (m_window) {
        QModelIndex index = m_window->batteryOutline->selectionModel()->currentIndex();
        if (m_window->batteryOutline->selectionModel()->isSelected(index)) {
            for (; index.isValid(); index = index.parent())
                path.prepend(index.row());
        }
    }
    state.insert(kOutlineSelectionKey, path);
    return state;
}

// The mode is applied before the path is checked. A path that no longer fits still leaves the mode
// restored.
void CapacityLogController::decodeRestorableState(const QVariantMap &state)
{
    setGraphMode(platform::Defaults::boolFrom(state.value(kGraphModeKey)));
    const QVariant saved = state.value(kOutlineSelectionKey);
    const QVariantList path = saved.toList();
    if (path.isEmpty())
        return;
    WindowParts &w = window();
    QModelIndex index;
    // Each step is checked against the row count under the previous step. For example, [1, 2] with
    // only one log fails at row 1 ≥ 1, and nothing is selected.
    for (const QVariant &step : path) {
        bool ok = false;
        const int row = step.toInt(&ok);
        if (!ok || row < 0 || row >= w.logNodeController->rowCount(index)) {
            qCWarning(lcCapacityLog).noquote()
                << QStringLiteral("CapacityLogController: the saved selection of the log window names no row of "
                                  "the present logs; nothing is selected.");
            return;
        }
        index = w.logNodeController->index(row, 0, index);
    }
    // The parent log is expanded so that a restored reading is visible.
    if (index.parent().isValid())
        w.batteryOutline->expand(index.parent());
    w.batteryOutline->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                                   | QItemSelectionModel::Rows);
    w.batteryOutline->scrollTo(index);
}

// ---- Context menu ---------------------------------------------------------------------------------

void CapacityLogController::setClickedRow(const QModelIndex &index)
{
    window().clickedRow = QPersistentModelIndex(index);
}

// Each action is enabled or disabled for this row before the menu is shown.
QMenu *CapacityLogController::contextMenuForRow(const QModelIndex &index)
{
    setClickedRow(index);
    QMenu *menu = window().contextMenu;
    for (QAction *action : menu->actions())
        action->setEnabled(validateMenuItem(action));
    return menu;
}

LogBatteryNode *CapacityLogController::logBatteryNodeOfClickedBatteryInOutline() const
{
    if (!m_window || !m_window->clickedRow.isValid())
        return nullptr;
    // A log without readings answers nullptr, so every context command except export is disabled
    // for it.
    LogBatteryNode *log = m_window->logNodeController->logAt(m_window->clickedRow);
    return log && log->childCount() != 0 ? log : nullptr;
}

// Export is allowed whatever row was clicked. Every other command needs a clicked log with
// readings. Merge also needs a second log, and its actual candidates are filtered later.
bool CapacityLogController::validateMenuItem(const QAction *item)
{
    const int tag = item ? item->property("tag").toInt() : 0;
    if (tag == kTagExport)
        return true;
    LogBatteryNode *log = logBatteryNodeOfClickedBatteryInOutline();
    if (!log)
        return false;
    switch (tag) {
    case kTagSplit: return canSplitLogBatteryNode(log);
    case kTagMerge: return m_batteryList.size() >= 2;
    default: return true;
    }
}

// Goes through batteryNodeForBattery, so the check itself can replace the battery's legacy
// identifier with its unique one. The log must be the current battery's log and hold two readings
// or more.
bool CapacityLogController::canSplitLogBatteryNode(const LogBatteryNode *log)
{
    const QVSSmartBattery *battery = batteryUnit();
    if (!log || !battery || battery->appleSerialNumber().isEmpty())
        return false;
    return batteryNodeForBattery(battery) == log && log->childCount() >= 2;
}

// ---- Rename ---------------------------------------------------------------------------------------

void CapacityLogController::renameBatteryLog(QObject *sender)
{
    Q_UNUSED(sender);
    LogBatteryNode *log = logBatteryNodeOfClickedBatteryInOutline();
    if (!log) {
        platform::Alerts::shared().beep();
        return;
    }
    WindowParts &w = window();
    // The old-name field is what renameSheetDidEnd compares against; an unchanged new name ends
    // the sheet with no change.
    w.renamingOldNameField->setText(log->batteryName());
    w.renamingNewNameField->setText(log->batteryName());
    w.renamingErrorField->clear();
    runRenamingSheetForLogNode(log);
}

void CapacityLogController::runRenamingSheetForLogNode(LogBatteryNode *log)
{
    if (!log)
        return;
    WindowParts &w = window();
    // Remembered in a QPointer, so a log deleted while the sheet is open reaches the end handler
    // as nullptr.
    w.renamingLog = log;
    w.renamingNewNameField->setFocus();
    w.renamingSheet->open();
}

void CapacityLogController::closeRenameSheet(QObject *sender)
{
    // The sheet's result is the button's tag; 0 means cancel.
    window().renamingSheet->done(tagOf(sender));
}

void CapacityLogController::renameSheetDidEnd(int returnCode, LogBatteryNode *log)
{
    WindowParts &w = window();
    const QString oldName = w.renamingOldNameField->text();
    const QString newName = w.renamingNewNameField->text();
    // A cancel, an unchanged name, or a log that is gone or no longer listed ends the rename
    // silently.
    if (returnCode == 0 || newName == oldName || !log || !m_batteryList.contains(log))
        return;
    QString error;
    if (newName.isEmpty())
        error = localized(QStringLiteral("The name must not be empty."));
    else if (usedBatteryNames().contains(newName))
        error = localized(QStringLiteral("This name is already in use."));
    if (!error.isEmpty()) {
        w.renamingErrorField->setText(error);
        QPointer<LogBatteryNode> again(log);
        // Reopened only after finished has returned, with the typed name and the error still
        // shown. The QPointer makes the reopening do nothing if the log has been deleted by then.
        QTimer::singleShot(0, this, [this, again] { runRenamingSheetForLogNode(again); });
        return;
    }
    // When no identifier leads to the log, renameLog would refuse it too. It is reported and
    // answered with a beep instead.
    if (identifiersOfBatteryWithName(log->batteryName()).isEmpty()) {
        qCInfo(lcCapacityLog).noquote()
            << QStringLiteral("WARNING: ignoring request to rename log of battery '%1' because it has no valid unique "
                              "identifier.")
                   .arg(oldName);
        platform::Alerts::shared().beep();
        return;
    }
    // renameLog can still refuse a name the checks above let through, such as one holding a zero
    // character.
    if (!renameLog(log, newName))
        platform::Alerts::shared().beep();
}

// ---- Split ----------------------------------------------------------------------------------------

void CapacityLogController::splitBatteryLog(QObject *sender)
{
    Q_UNUSED(sender);
    LogBatteryNode *log = logBatteryNodeOfClickedBatteryInOutline();
    // Checked again here, because the command can also run without the menu's validation.
    if (!canSplitLogBatteryNode(log)) {
        platform::Alerts::shared().beep();
        return;
    }
    WindowParts &w = window();
    w.selectedSplitBatteryNode = log;
    w.splitNodeController->clear();
    // Rows are built in reading order, so a selected row number is the reading position handed to
    // splitLog.
    for (const LogCapacityNode *reading : log->children()) {
        auto *item = new QStandardItem(LogOutlineModel::dateText(*reading) + QStringLiteral("  \u2014  ")
                                       + LogOutlineModel::capacityText(*reading));
        item->setEditable(false);
        w.splitNodeController->appendRow(item);
    }
    w.splitReadingsList->setCurrentIndex(w.splitNodeController->index(0, 0));
    w.splitName1Field->setText(log->batteryName());
    // The suggested second name may already be in use; the end handler then reports it and reopens
    // the sheet.
    w.splitName2Field->setText(log->batteryName() + localized(QStringLiteral(" - Part 2")));
    w.splitErrorField->clear();
    runSplitSheetForLogNode(log);
}

void CapacityLogController::runSplitSheetForLogNode(LogBatteryNode *log)
{
    if (!log)
        return;
    WindowParts &w = window();
    // When the sheet is reopened after an error, the user's choice of reading is kept; the first
    // reading is selected only when nothing is current.
    w.selectedSplitBatteryNode = log;
    // The list always keeps one reading selected.
    if (!w.splitReadingsList->currentIndex().isValid() && w.splitNodeController->rowCount() > 0)
        w.splitReadingsList->setCurrentIndex(w.splitNodeController->index(0, 0));
    w.splitSheet->open();
}

void CapacityLogController::closeSplitSheet(QObject *sender)
{
    window().splitSheet->done(tagOf(sender));
}

void CapacityLogController::splitSheetDidEnd(int returnCode, LogBatteryNode *log)
{
    if (returnCode == 0 || !log || !m_batteryList.contains(log))
        return;
    WindowParts &w = window();
    const QModelIndex current = w.splitReadingsList->currentIndex();
    // No current row counts as position 0, which is refused: the older part would be empty.
    const int index = current.isValid() ? current.row() : 0;
    const QString name = w.splitName2Field->text();
    QString error;
    if (index == 0)
        error = localized(QStringLiteral("It does not make sense to split at first position."));
    else if (name.isEmpty())
        error = localized(QStringLiteral("The name must not be empty."));
    else if (usedBatteryNames().contains(name))
        error = localized(QStringLiteral("This name is already in use."));
    if (!error.isEmpty()) {
        w.splitErrorField->setText(error);
        QPointer<LogBatteryNode> again(log);
        QTimer::singleShot(0, this, [this, again] { runSplitSheetForLogNode(again); });
        return;
    }

    // The current battery's unique identifier, when it leads to this log; else the first one that does.
    QString identifier = uniqueIdentifierForBattery(batteryUnit());
    // When the map sends the current battery's identifier to another log, or to none, the first
    // identifier of this log is used instead.
    if (m_batteryNamesByInternalIdentifiers.value(identifier) != log->batteryName())
        identifier = uniqueIdentifierOfBatteryWithName(log->batteryName());
    // Only an identifier of the form "$D$S$A$" with an Apple serial number can be split. A legacy
    // identifier, which is a plain log name, fails here and gets a beep.
    if (!isUniqueIdentifierWithAppleSerialNumber(identifier) || !batteryDefinitionTripleForUniqueIdentifier(identifier)) {
        qCInfo(lcCapacityLog).noquote()
            << QStringLiteral("WARNING: ignoring request to split log of battery '%1' because the battery cannot be "
                              "identified uniquely.")
                   .arg(log->batteryName());
        platform::Alerts::shared().beep();
        return;
    }
    confirmSplit(log, index, name, identifier);
}

// The older part covers readings 0 to index - 1 and the newer part covers index to the last. For
// example, five readings split at 2 give 0–1 and 2–4.
void CapacityLogController::confirmSplit(LogBatteryNode *log, int index, const QString &newName,
                                         const QString &identifier)
{
    platform::AlertSpec alert;
    alert.messageText = localized(QStringLiteral("Do you really like to split this capacity log?"));
    alert.informativeText = platform::Format::fromTable(
        QStringLiteral("This operation cannot be undone. It will result in a log for battery '%@' from %@ to %@, and a "
                       "log for battery '%@' from %@ to %@."),
        {log->batteryName(), readingDateText(*log, 0), readingDateText(*log, index - 1), newName,
         readingDateText(*log, index), readingDateText(*log, log->childCount() - 1)});
    alert.buttons = {localized(QStringLiteral("No")), localized(QStringLiteral("Yes"))};
    // "No" is the first button here, unlike the merge alert, where "Yes" comes first.
    alert.escapeButton = 0;   // Escape and closing the alert answer "No"
    // The QPointer covers a log deleted while the alert is open; the split is then skipped.
    QPointer<LogBatteryNode> target(log);
    platform::Alerts::shared().beginSheet(alert, logWindow(), [this, target, index, newName, identifier](int answer) {
        // Splitting cannot be undone: only an explicit "Yes" splits.
        if (answer != platform::Alerts::kFirstButtonAnswer + 1 || !target)
            return;
        splitLog(target, index, newName, identifier);
    });
}

// ---- Merge ----------------------------------------------------------------------------------------

void CapacityLogController::mergeBatteryLog(QObject *sender)
{
    Q_UNUSED(sender);
    LogBatteryNode *log = logBatteryNodeOfClickedBatteryInOutline();
    // No log returns silently, without a beep.
    if (!log)
        return;
    QList<LogBatteryNode *> candidates;
    for (LogBatteryNode *other : std::as_const(m_batteryList)) {
        // Compatibility is asked from the clicked log's side for each other log.
        if (other != log && log->canMergeWithNode(other))
            candidates.append(other);
    }
    QPointer<LogBatteryNode> receiver(log);
    if (candidates.isEmpty()) {
        platform::AlertSpec alert;
        alert.messageText =
            localized(QStringLiteral("There is no other log which could be merged with the log of the selected battery."));
        alert.informativeText = localized(QStringLiteral(
            "No compatible candidates could be found. The two logs must only overlap by one day at the beginning or the end."));
        alert.buttons = {localized(QStringLiteral("OK"))};
        platform::Alerts::shared().beginSheet(alert, logWindow(), {});
        return;
    }
    if (candidates.size() == 1) {
        QPointer<LogBatteryNode> candidate(candidates.first());
        platform::AlertSpec alert;
        alert.messageText = platform::Format::fromTable(
            QStringLiteral("Do you really like to merge the capacity logs of the batteries '%@' and '%@'?"),
            {log->batteryName(), candidate->batteryName()});
        alert.informativeText = localized(QStringLiteral("Please verify that these are the correct logs to be merged."));
        alert.buttons = {localized(QStringLiteral("Yes")), localized(QStringLiteral("No"))};
        // Here "No" is the second button, so Escape answers No.
        alert.escapeButton = 1;
        platform::Alerts::shared().beginSheet(alert, logWindow(), [this, receiver, candidate](int answer) {
            // The clicked log receives the candidate's readings, and the candidate log is removed.
            if (answer == platform::Alerts::kFirstButtonAnswer && receiver && candidate)
                mergeBatteryLog(receiver.data(), candidate.data());
        });
        return;
    }
    WindowParts &w = window();
    w.mergeSheet = std::make_unique<MergeLogSheetController>();
    MergeLogSheetController *chooser = w.mergeSheet.get();
    QDialog *sheet = chooser->window(w.logWindow.get());
    chooser->setMergeCandidates(candidates);
    chooser->setPrompt(platform::Format::fromTable(
        QStringLiteral("Please select the battery whose capacity log should be merged with the log of battery %@:"),
        {log->batteryName()}));
    // Result 1 (QDialog::Accepted) with a chosen candidate merges. Any other result, or a receiver
    // that is gone, does nothing.
    connect(sheet, &QDialog::finished, this, [this, receiver, chooser](int returnCode) {
        if (returnCode != 1 || !receiver)
            return;
        if (LogBatteryNode *candidate = chooser->selectedCandidate())
            mergeBatteryLog(receiver.data(), candidate);
    });
    sheet->open();
}

// ---- Delete ---------------------------------------------------------------------------------------

void CapacityLogController::deleteBatteryLog(QObject *sender)
{
    Q_UNUSED(sender);
    LogBatteryNode *log = logBatteryNodeOfClickedBatteryInOutline();
    if (!log) {
        platform::Alerts::shared().beep();
        return;
    }
    platform::AlertSpec alert;
    alert.messageText = localized(QStringLiteral("Do you really like to delete all capacity log entries for the selected battery?"));
    alert.informativeText = platform::Format::fromTable(
        QStringLiteral("All capacity values collected for the battery '%@' in the time frame from %@ to %@ will be lost. "
                       "This step cannot be undone."),
        {log->batteryName(), readingDateText(*log, 0), readingDateText(*log, log->childCount() - 1)});
    // "Delete" is the second button, and Escape answers the first, "Cancel"; only an explicit
    // Delete removes the log.
    alert.buttons = {localized(QStringLiteral("Cancel")), localized(QStringLiteral("Delete"))};
    alert.escapeButton = 0;
    QPointer<LogBatteryNode> target(log);
    platform::Alerts::shared().beginSheet(alert, logWindow(), [this, target](int answer) {
        // deleteLog also drops every identifier leading to the log, so that battery gets a new log
        // when it is next adopted.
        if (answer == platform::Alerts::kFirstButtonAnswer + 1 && target)
            deleteLog(target);
    });
}

// ---- CSV export -----------------------------------------------------------------------------------

QString CapacityLogController::capacityLogCSVText() const
{
    // Records are keyed by the exact moment in seconds. std::map orders them oldest first, and
    // readings of different logs at the same moment share a record. For example, log A read at t1
    // (3000) and log B read at t1 (2900) and t2 (2850) give records t1: 3000.0,2900.0 and t2:
    // empty,2850.0.
    const qsizetype n = m_batteryList.size();
    // Exact moment of a reading -> one cell per log.
    std::map<double, QStringList> records;
    for (qsizetype j = 0; j < n; ++j) {
        for (const LogCapacityNode *reading : m_batteryList.at(j)->children()) {
            QStringList &cells = records[reading->secondsSince2001()];
            // A new record starts with n empty cells. An existing record with n ≥ 1 is never
            // empty, so it is not reset.
            if (cells.isEmpty())
                cells = QStringList(n, QString());
            cells[j] = platform::Format::plain(QStringLiteral("%.1f"), {reading->capacityValue()});
        }
    }
    QString text = localized(QStringLiteral("Date,"));
    for (qsizetype j = 0; j < n; ++j) {
        text += quotedCSVField(m_batteryList.at(j)->batteryName());
        text += j + 1 < n ? QLatin1Char(',') : QLatin1Char('\n');
    }
    // With no logs the header is just "Date," and still ends the line.
    if (n == 0)
        text += QLatin1Char('\n');
    for (const auto &[seconds, cells] : records) {
        // Converts the key back to a UTC moment; the fraction below a millisecond is cut off by
        // the integer conversion.
        const QDateTime date = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(qint64(seconds * 1000.0));
        text += quotedCSVField(QVSTimeUtilities::localizedMediumDateForFile(date));
        text += QLatin1Char(',');
        for (qsizetype j = 0; j < n; ++j) {
            // Cells without a reading are written as kCSVEmptyField.
            text += cells.at(j).isEmpty() ? kCSVEmptyField : cells.at(j);
            text += j + 1 < n ? QLatin1Char(',') : QLatin1Char('\n');
        }
    }
    return text;
}

bool CapacityLogController::exportAsCSVFileToURL(const QString &path, QString *error) const
{
    // An empty path fails before any file is touched.
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("No file was chosen.");
        return false;
    }
    // The text is written as UTF-8 and atomically, so an existing file is either replaced whole or
    // left as it was.
    return platform::SafeFile::writeAtomically(path, capacityLogCSVText().toUtf8(), error);
}

void CapacityLogController::exportReadings(QObject *sender)
{
    Q_UNUSED(sender);
    // Without logs there is nothing to export: a beep, and no save panel.
    if (m_batteryList.isEmpty()) {
        platform::Alerts::shared().beep();
        return;
    }
    platform::SavePanelSpec spec;
    spec.prompt = localized(QStringLiteral("Export"));
    spec.allowedFileTypes = {csvFileExtension(), csvFileTypeIdentifier()};
    // The panel outlives this call; the QPointer makes the callback do nothing if the controller
    // was destroyed meanwhile.
    QPointer<CapacityLogController> self(this);
    platform::SavePanel::shared().beginSheet(spec, logWindow(), [self](int response, const QString &path) {
        if (!self || response != platform::SavePanel::kOKResponse)
            return;
        QString error;
        if (self->exportAsCSVFileToURL(path, &error))
            return;
        // A failed write is reported in a sheet on the log window, with the file's name and the
        // write's error text.
        platform::AlertSpec alert;
        alert.messageText = platform::Format::fromTable(QStringLiteral("The file “%@” could not be saved."),
                                                        {QFileInfo(path).fileName()});
        alert.informativeText = error;
        platform::Alerts::shared().beginSheet(alert, self->logWindow(), {});
    });
}

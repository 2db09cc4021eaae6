// The capacity log window: the outline following the store, the context menu and its sheets and
// alerts, opening and restoration, and the CSV export.

#include "CapacityLogTestSupport.h"

#include "app/capacity_log/CapacityLogController.h"
#include "app/capacity_log/LogGraphView.h"
#include "app/capacity_log/LogOutlineModel.h"
#include "app/capacity_log/MergeLogSheetController.h"
#include "platform/Alerts.h"
#include "platform/linux/desktop/LiveAlerts.h"
#include "platform/fake/FakeSavePanel.h"
#include "platform/fake/FakeAlerts.h"
#include "platform/SavePanel.h"
#include "platform/core/Log.h"
#include "platform/core/SafeFile.h"
#include "app/common/CSVFormat.h"
#include "support/QVSTimeUtilities.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>

#include <map>

using namespace capacity_log_test;
using platform::LogCapture;

namespace {

// As the tests use the answers, 1000 stands for an alert's first button and 1001 for its second;
// these names fit the split confirmation, whose buttons are "No" then "Yes".
constexpr int kNo = 1000;
constexpr int kYes = 1001;

// A log in a file: readings at noon on days counted from 1 November 2023 (day 1), capacity
// base - day.
struct LogSpec
{
    // Becomes both the key of the log in the written dictionary and the log's shown name.
    QString name;
    // Day numbers run from day 1 = 1 November 2023. An empty list gives a log with no readings,
    // which the menu and selection tests rely on.
    QList<int> days;
    // The capacity of day d is base - d. For example, day 3 with the default base gives 4997, the
    // "4997 mAh" the outline test expects.
    double base = 5000;
};

// Adding the day count to 31 October makes day 1 fall on 1 November and day 30 on 30 November. The
// date is read in the zone the fixture fixed, and the hour defaults to noon, so readings of one
// log on different days never share a moment.
QDateTime dayDate(int day, int hour = 12)
{
    const QDate date = QDate(2023, 10, 31).addDays(day);
    return localTime(date.year(), date.month(), date.day(), hour);
}

// Mirrors the row counts of a model from its signals alone, so that a change the model does not
// announce (or announces wrongly) shows as a difference from the counts the model answers.
class RowCountMirror
{
public:
    // Must be built after the model holds its rows, since it starts from the counts the model
    // answers now. Child counts are keyed by log node rather than row, so removing a top row does
    // not shift counts onto the wrong log.
    explicit RowCountMirror(LogOutlineModel *model) : m_model(model)
    {
        m_top = model->rowCount();
        for (int row = 0; row < m_top; ++row)
            m_children[model->logAt(model->index(row, 0))] = model->rowCount(model->index(row, 0));
        // Stale entries are dropped here rather than on rowsRemoved, because the removed rows can
        // still be resolved to their nodes only before they go. Only top-level removals matter;
        // reading removals just lower a count in change().
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, &m_context,
                         [this](const QModelIndex &parent, int first, int last) {
            if (!parent.isValid())
                for (int row = first; row <= last; ++row)
                    m_children.erase(m_model->logAt(m_model->index(row, 0)));
        });
        // Insertions and removals under any parent go through change(), with +1 or -1 as the
        // direction.
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex &parent, int first, int last) { change(parent, first, last, +1); });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex &parent, int first, int last) { change(parent, first, last, -1); });
        // Only the top-left index of the change is looked at, and a name is recorded only when
        // logAt resolves that index to a log. The rename test expects exactly one entry after the
        // new battery's reading and a rename.
        QObject::connect(model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex &from, const QModelIndex &) {
            if (LogBatteryNode *log = m_model->logAt(from))
                renamed.append(log->batteryName());
        });
    }

    // Empty when the mirror agrees with the model.
    QString difference() const
    {
        // The top-level count is checked before the children, because rows past the announced
        // count have no entry to compare.
        if (m_top != m_model->rowCount())
            return QStringLiteral("top level: announced %1, has %2").arg(m_top).arg(m_model->rowCount());
        for (int row = 0; row < m_top; ++row) {
            const QModelIndex index = m_model->index(row, 0);
            const auto it = m_children.find(m_model->logAt(index));
            // -1 marks a log the mirror never heard of. It can never equal a real row count, so an
            // unannounced log always shows as a difference.
            const int announced = it == m_children.end() ? -1 : it->second;
            if (announced != m_model->rowCount(index))
                return QStringLiteral("log %1: announced %2, has %3").arg(row).arg(announced).arg(m_model->rowCount(index));
        }
        // A null QString, which the tests compare against QString() to mean agreement.
        return {};
    }

    // Names of logs whose rows the model reported as changed, in the order of the reports.
    QStringList renamed;

private:
    // count is the size of the inclusive range; for example, first 3 and last 7 give 5.
    void change(const QModelIndex &parent, int first, int last, int sign)
    {
        const int count = last - first + 1;
        if (!parent.isValid()) {
            // A new top row's readings come with it, so its child count is read from the model at
            // once. Removed logs already lost their entries in the rowsAboutToBeRemoved handler.
            m_top += sign * count;
            if (sign > 0)
                for (int row = first; row <= last; ++row)
                    m_children[m_model->logAt(m_model->index(row, 0))] = m_model->rowCount(m_model->index(row, 0));
            return;
        }
        // operator[] starts an unknown log at 0, so a log whose insertion was never announced ends
        // up with only its announced children and still shows as a difference.
        m_children[m_model->logAt(parent)] += sign * count;
    }

    LogOutlineModel *m_model;
    int m_top = 0;
    std::map<const LogBatteryNode *, int> m_children;
    // Serves as the context of every connection, so destroying the mirror cuts them before the
    // lambdas could use a dead this.
    QObject m_context;
};

class CapacityLogWindowTest : public CapacityLogTest
{
protected:
    // The base SetUp runs first, so the environment, clock, zone and folder exist before anything
    // here uses them. The raw pointers stay usable while the shared slots own the fakes.
    void SetUp() override
    {
        CapacityLogTest::SetUp();
        // A fixed US English locale makes dates like "Nov 1, 2023" and texts like "4997 mAh" match
        // the literals in the tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        auto recording = std::make_unique<platform::FakeAlerts>();
        alerts = recording.get();
        platform::Alerts::setShared(std::move(recording));
        auto panel = std::make_unique<platform::FakeSavePanel>();
        savePanel = panel.get();
        platform::SavePanel::setShared(std::move(panel));
    }
    void TearDown() override
    {
        // The controller goes first, while the fakes, restoration state and the base fixture's
        // folder and registry still exist. Only then are the shared slots emptied.
        controller.reset();
        platform::Alerts::setShared(nullptr);
        platform::SavePanel::setShared(nullptr);
        WindowRestoration::shared().reset();
        // m_locale was default-constructed with the fixture, so it holds the default locale from
        // before SetUp; the CSV locale test changes the default and relies on this reset.
        QLocale::setDefault(m_locale);
        CapacityLogTest::TearDown();
    }

    // Loads a controller from a file of these logs and identifiers (identifier -> log name).
    CapacityLogController &load(const QList<LogSpec> &specs, const QMap<QString, QString> &known = {})
    {
        // The root maps each log name to its array of readings, in the form writeLogFile stores as
        // the log file.
        PlistValue::Dict root;
        for (const LogSpec &spec : specs) {
            PlistValue::Array readings;
            for (int day : spec.days)
                readings.append(reading(dayDate(day), PlistValue(spec.base - day)));
            root.insert(spec.name, PlistValue(readings));
        }
        PlistValue::Dict map;
        for (auto it = known.cbegin(); it != known.cend(); ++it)
            map.insert(it.key(), PlistValue(it.value()));
        // Only when identifiers are given does the file get the pseudo-battery entry: a
        // one-element array whose dictionary holds Version 2 and the identifier-to-name map.
        // Without it the controller sees a file with logs alone.
        if (!known.isEmpty())
            root.insert(CapacityLogController::kPseudoBatteryKey,
                        PlistValue(PlistValue::Array{PlistValue(PlistValue::Dict{
                            {QStringLiteral("Version"), PlistValue(qint64(2))},
                            {QStringLiteral("KnownBatteries"), PlistValue(map)}})}));
        writeLogFile(PlistValue(root));
        // A fresh controller reads the file just written. Tests that load twice reset the old
        // controller first, so only one exists at a time.
        controller = std::make_unique<CapacityLogController>();
        controller->loadPersistentLog();
        // The lambda reads the member when called, not when installed, so tests may change current
        // after loading and the menu checks see the new battery.
        controller->setCurrentBatterySource([this]() -> const QVSSmartBattery * { return current; });
        return *controller;
    }

    // The controller's list order is the outline's top-row order, which the tests use
    // interchangeably through log(n) and logRow(n).
    LogBatteryNode *log(int n) const { return controller->batteryList().at(n); }
    QModelIndex logRow(int n) const { return controller->outlineModel()->index(n, 0); }
    // The reading-th child row under the n-th log row.
    QModelIndex readingRow(int n, int reading) const { return controller->outlineModel()->index(reading, 0, logRow(n)); }
    QStringList names() const
    {
        QStringList out;
        for (const LogBatteryNode *l : controller->batteryList())
            out.append(l->batteryName());
        return out;
    }
    // Clicks a context-menu command on a row.
    void command(const QModelIndex &row, int tag)
    {
        // Triggers every action whose "tag" property equals tag. A tag not on the menu for that
        // row triggers nothing, silently.
        for (QAction *action : controller->contextMenuForRow(row)->actions())
            if (action->property("tag").toInt() == tag)
                action->trigger();
    }
    // Maps each menu item's tag to whether it is enabled. Tests compare the full map, so an extra
    // or missing item fails as well as a wrong state. In the cases below 200 is split and 250 is
    // merge.
    QMap<int, bool> enabledItems(const QModelIndex &row)
    {
        QMap<int, bool> out;
        for (QAction *action : controller->contextMenuForRow(row)->actions())
            out.insert(action->property("tag").toInt(), action->isEnabled());
        return out;
    }
    // Finds the push button carrying the tag and gives null when there is none. The tests use 1
    // for the confirming button and 0 for cancel.
    QPushButton *button(QDialog *sheet, int tag) const
    {
        for (QPushButton *b : sheet->findChildren<QPushButton *>())
            if (b->property("tag").toInt() == tag)
                return b;
        return nullptr;
    }
    // At least one alert must have been shown; calling last() on an empty list is undefined.
    const platform::AlertSpec &lastAlert() const { return alerts->shown().last().alert; }

    std::unique_ptr<CapacityLogController> controller;
    // Null means there is no current battery; the controller reads it through the source installed
    // in load().
    const QVSSmartBattery *current = nullptr;
    platform::FakeAlerts *alerts = nullptr;
    platform::FakeSavePanel *savePanel = nullptr;

private:
    // Captured when the fixture is constructed, so it holds the default locale from before SetUp.
    QLocale m_locale;
};

// ---- The outline ------------------------------------------------------------------------------------

TEST_F(CapacityLogWindowTest, OutlineShowsLogsWithTheirReadingsAndFollowsEveryChangeOfTheStore)
{
    // Device name "D", firmware serial 17, Apple serial "A1", capacity 4321.
    installBatteries({{"D", 17, "A1", 4321}});
    const QString id = CapacityLogController::uniqueIdentifierForBattery(battery(0));
    // Only Alpha is tied to the installed battery's identifier; Beta and Gamma map from their own
    // names.
    load({{"Alpha", {1, 2, 3}}, {"Beta", {10, 11}}, {"Gamma", {5, 6, 7, 8}}}, {{id, "Alpha"}, {"Beta", "Beta"}, {"Gamma", "Gamma"}});
    LogOutlineModel *model = controller->outlineModel();
    // Created after load so its starting counts are the loaded ones, and kept through every change
    // below.
    RowCountMirror mirror(model);

    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->data(logRow(0)).toString(), "Alpha");
    EXPECT_FALSE(model->data(model->index(0, LogOutlineModel::DateColumn)).isValid());
    EXPECT_EQ(model->rowCount(logRow(0)), 3);
    // Row 2 of Alpha is its day-3 reading: 5000 - 3 = 4997.
    const QModelIndex reading = readingRow(0, 2);
    EXPECT_FALSE(model->data(reading).isValid());
    EXPECT_EQ(model->data(reading.siblingAtColumn(LogOutlineModel::DateColumn)).toString(),
              QLocale().toString(dayDate(3).toLocalTime(), QLocale::ShortFormat));
    EXPECT_EQ(model->data(reading.siblingAtColumn(LogOutlineModel::CapacityColumn)).toString(), "4997 mAh");
    EXPECT_EQ(model->parent(reading), logRow(0));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Battery");

    // A new battery's log, today's reading, a rename, a merge, a split, a delete.
    controller->notifyAboutNewBattery(battery(0));   // finds "Alpha" and records today
    EXPECT_EQ(model->rowCount(logRow(0)), 4);
    ASSERT_TRUE(controller->renameLog(log(0), "Renamed"));
    EXPECT_EQ(mirror.renamed, QStringList{"Renamed"});
    // Renamed's 4 readings plus Gamma's 4 (days 5 to 8) make 8, and Gamma's row disappears.
    ASSERT_TRUE(controller->mergeBatteryLog(log(0), log(2)));   // Gamma into Renamed
    EXPECT_EQ(names(), (QStringList{"Renamed", "Beta"}));
    EXPECT_EQ(model->rowCount(logRow(0)), 8);
    EXPECT_EQ(mirror.difference(), QString());
    // Splitting at position 3 keeps 3 readings and moves the other 5 into "New", appended as the
    // last log.
    ASSERT_TRUE(controller->splitLog(log(0), 3, "New"));
    EXPECT_EQ(names(), (QStringList{"Renamed", "Beta", "New"}));
    EXPECT_EQ(model->rowCount(logRow(0)), 3);
    EXPECT_EQ(model->rowCount(logRow(2)), 5);
    EXPECT_EQ(mirror.difference(), QString());
    // Deleting Beta moves "New" up to row 1, which the mirror must follow through the removal
    // signals.
    ASSERT_TRUE(controller->deleteLog(log(1)));
    EXPECT_EQ(mirror.difference(), QString());
    EXPECT_EQ(model->data(logRow(1)).toString(), "New");

    // The window's own outline shows the model; the graph reads the same list.
    EXPECT_EQ(controller->batteryOutline()->model(), model);
    // The graph is compared by address, so it shares the controller's list rather than holding a
    // copy.
    EXPECT_EQ(controller->graphView()->batteryList(), &controller->batteryList());
}

TEST_F(CapacityLogWindowTest, NamesFromFilesAreShownAsPlainText)
{
    // A name read from the file, containing markup and an ampersand.
    load({{"<b>bold</b> & <i>x</i>", {1, 2}}});
    LogOutlineModel *model = controller->outlineModel();
    EXPECT_EQ(model->data(logRow(0)).toString(), "<b>bold</b> & <i>x</i>");
    // The tooltip is escaped, so a tooltip shown as rich text displays the same characters as the
    // plain display text.
    EXPECT_EQ(model->data(logRow(0), Qt::ToolTipRole).toString(), "&lt;b&gt;bold&lt;/b&gt; &amp; &lt;i&gt;x&lt;/i&gt;");
}

// ---- Context menu -----------------------------------------------------------------------------------

TEST_F(CapacityLogWindowTest, ContextMenuItemsAreEnabledForLogsWithReadingsOnly)
{
    // Two batteries, but only the first one's identifier is mapped, to "A Mine".
    installBatteries({{"D", 17, "A1"}, {"E", 18, "B2"}});
    const QString id = CapacityLogController::uniqueIdentifierForBattery(battery(0));
    load({{"A Mine", {1, 2, 3}}, {"B Empty", {}}, {"C Single", {5}}},
         {{id, "A Mine"}, {"B Empty", "B Empty"}, {"C Single", "C Single"}});
    current = battery(0);
    // All four items appear in every case; here all four are disabled.
    const std::map<int, bool> none{{100, false}, {200, false}, {250, false}, {300, false}};
    const struct { const char *row; QModelIndex index; std::map<int, bool> enabled; } cases[] = {
        {"the current battery's log", logRow(0), {{100, true}, {200, true}, {250, true}, {300, true}}},
        {"a reading", readingRow(0, 1), none},
        {"a log without readings", logRow(1), none},
        {"another battery's log", logRow(2), {{100, true}, {200, false}, {250, true}, {300, true}}},
        {"no row", QModelIndex(), none},
    };
    // Each case prints its row description when the enabled map differs.
    for (const auto &c : cases) {
        const QMap<int, bool> enabled = enabledItems(c.index);
        const std::map<int, bool> answered = enabled.toStdMap();
        EXPECT_EQ(answered, c.enabled) << c.row;
    }
    // The export item of the main menu is always enabled here.
    QAction exportItem;
    exportItem.setProperty("tag", 2020);
    EXPECT_TRUE(controller->validateMenuItem(&exportItem));

    // Split needs the current battery, and a second reading.
    current = battery(1);
    EXPECT_FALSE(enabledItems(logRow(0)).value(200));
    current = nullptr;
    EXPECT_FALSE(enabledItems(logRow(0)).value(200));

    // Commands on a row they do not apply to: rename, split and delete beep, merge does nothing.
    controller->setClickedRow(readingRow(0, 0));
    controller->renameBatteryLog();
    controller->splitBatteryLog();
    controller->deleteBatteryLog();
    // The cast selects the overload that takes a sender object, not the two-log merge.
    controller->mergeBatteryLog(static_cast<QObject *>(nullptr));
    // Three beeps, one each from rename, split and delete; merge makes none, and no alert or sheet
    // appears.
    EXPECT_EQ(alerts->beepCount(), 3);
    EXPECT_TRUE(alerts->shown().isEmpty());
    EXPECT_FALSE(controller->renamingSheet()->isVisible());
}

TEST_F(CapacityLogWindowTest, MergeNeedsASecondLog)
{
    load({{"Only", {1, 2}}});
    // With a single log there is nothing to merge with, while rename stays enabled.
    EXPECT_FALSE(enabledItems(logRow(0)).value(250));
    EXPECT_TRUE(enabledItems(logRow(0)).value(100));
}

// ---- Rename -----------------------------------------------------------------------------------------

TEST_F(CapacityLogWindowTest, RenameSheetRejectsEmptyAndUsedNamesAndShowsItselfAgain)
{
    load({{"First", {1, 2}}, {"Second", {3}}});
    // Opens the rename sheet through the menu, as a click would; both name fields start with the
    // log's present name.
    command(logRow(0), CapacityLogController::kTagRename);
    QDialog *sheet = controller->renamingSheet();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), controller->logWindow());
    EXPECT_EQ(controller->renamingOldNameField()->text(), "First");
    EXPECT_EQ(controller->renamingNewNameField()->text(), "First");

    // The pseudo-battery key counts as used, so no log can take the name under which the
    // identifier map is stored.
    const struct { QString typed; QString error; } cases[] = {
        {"", "The name must not be empty."},
        {"Second", "This name is already in use."},
        {CapacityLogController::kPseudoBatteryKey, "This name is already in use."},
    };
    for (const auto &c : cases) {
        controller->renamingNewNameField()->setText(c.typed);
        // Confirming hides the sheet at once, and it comes back only after queued events run. The
        // visibility check on each side of processEvents covers both steps.
        button(sheet, 1)->click();
        EXPECT_FALSE(sheet->isVisible());
        QCoreApplication::processEvents();
        EXPECT_TRUE(sheet->isVisible()) << qPrintable(c.typed);
        EXPECT_EQ(controller->renamingErrorField()->text(), c.error);
        // The refused text stays in the field, so the user can correct it.
        EXPECT_EQ(controller->renamingNewNameField()->text(), c.typed);
        EXPECT_EQ(names(), (QStringList{"First", "Second"}));
    }

    // Cancel, and the unchanged name, close without a change.
    controller->renamingNewNameField()->setText("Third");
    // Cancel closes without renaming. Reopening the sheet and confirming the unchanged name also
    // closes it with no change and no error.
    button(sheet, 0)->click();
    controller->renamingNewNameField()->setText("First");
    controller->runRenamingSheetForLogNode(log(0));
    button(sheet, 1)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(names(), (QStringList{"First", "Second"}));

    // A free name renames the log and its identifier.
    command(logRow(0), CapacityLogController::kTagRename);
    // Reopening clears the error left by the earlier refusals.
    EXPECT_TRUE(controller->renamingErrorField()->text().isEmpty());
    // A leading "=", a comma and quotes are all accepted in a log name; CSV export deals with them
    // on its own.
    controller->renamingNewNameField()->setText("=Renamed, \"first\"");
    button(sheet, 1)->click();
    EXPECT_EQ(names(), (QStringList{"=Renamed, \"first\"", "Second"}));
    // No map was written, yet the identifier "First" exists and now leads to the new name.
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers().value("First"), "=Renamed, \"first\"");
    EXPECT_EQ(alerts->beepCount(), 0);
}

// ---- Split ------------------------------------------------------------------------------------------

class CapacityLogSplitTest : public CapacityLogWindowTest
{
protected:
    // One battery, current and mapped to "D 17", with ten readings on days 1 to 10. The split
    // sheet is opened through the menu before each test.
    void SetUp() override
    {
        CapacityLogWindowTest::SetUp();
        installBatteries({{"D", 17, "A1"}});
        current = battery(0);
        id = CapacityLogController::uniqueIdentifierForBattery(battery(0));
        load({{"D 17", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}, {{id, "D 17"}});
        command(logRow(0), CapacityLogController::kTagSplit);
        sheet = controller->splitSheet();
    }
    // The chosen row is the first reading of the second part; choosing 4 keeps readings 0 to 3
    // (days 1 to 4) in the first.
    void choose(int reading, const QString &name)
    {
        controller->splitReadingsList()->setCurrentIndex(controller->splitReadingsList()->model()->index(reading, 0));
        controller->splitName2Field()->setText(name);
        button(sheet, 1)->click();
    }

    QString id;
    QDialog *sheet = nullptr;
};

TEST_F(CapacityLogSplitTest, SheetListsTheReadingsAndRejectsTheFirstPositionAndUsedOrEmptyNames)
{
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(controller->selectedSplitBatteryNode(), log(0));
    EXPECT_EQ(controller->splitReadingsList()->model()->rowCount(), 10);
    // The sheet starts at position 0, the one the next cases show to be refused.
    EXPECT_EQ(controller->splitReadingsList()->currentIndex().row(), 0);
    EXPECT_EQ(controller->splitName1Field()->text(), "D 17");
    // The second name is proposed as the log name with " - Part 2" appended.
    EXPECT_EQ(controller->splitName2Field()->text(), "D 17 - Part 2");

    const struct { int reading; QString name; QString error; } cases[] = {
        {0, "New", "It does not make sense to split at first position."},
        {4, "", "The name must not be empty."},
        {4, "D 17", "This name is already in use."},
    };
    for (const auto &c : cases) {
        choose(c.reading, c.name);
        QCoreApplication::processEvents();
        EXPECT_TRUE(sheet->isVisible()) << qPrintable(c.error);
        EXPECT_EQ(controller->splitErrorField()->text(), c.error);
    }
    EXPECT_TRUE(alerts->shown().isEmpty());
    // None of the refused attempts touched the log or raised an alert.
    EXPECT_EQ(log(0)->childCount(), 10);

    // Escape (reject) cancels.
    sheet->reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(alerts->shown().isEmpty());
}

TEST_F(CapacityLogSplitTest, ConfirmationNamesBothRangesAndOnlyYesSplits)
{
    // Position 4 splits days 1 to 4 from days 5 to 10, the two ranges the alert names.
    choose(4, "D 17 new");
    ASSERT_EQ(alerts->pendingSheetCount(), 1);
    const platform::AlertSpec alert = lastAlert();
    EXPECT_EQ(alerts->shown().last().parent, controller->logWindow());
    EXPECT_EQ(alert.messageText, "Do you really like to split this capacity log?");
    EXPECT_EQ(alert.informativeText, "This operation cannot be undone. It will result in a log for battery 'D 17' from "
                                     "Nov 1, 2023 to Nov 4, 2023, and a log for battery 'D 17 new' from Nov 5, 2023 to "
                                     "Nov 10, 2023.");
    EXPECT_EQ(alert.buttons, (QStringList{"No", "Yes"}));

    // Escape and closing the alert answer "No"; "No" leaves the log as it is.
    std::unique_ptr<QMessageBox> box(platform::LiveAlerts::createMessageBox(alert, nullptr));
    EXPECT_EQ(platform::LiveAlerts::answerForButton(*box, nullptr), kNo);
    alerts->answerSheet(kNo);
    EXPECT_EQ(names(), QStringList{"D 17"});
    EXPECT_EQ(log(0)->childCount(), 10);

    // Reopens the sheet directly, then repeats the choice and answers Yes.
    controller->runSplitSheetForLogNode(log(0));
    choose(4, "D 17 new");
    alerts->answerSheet(kYes);
    EXPECT_EQ(names(), (QStringList{"D 17", "D 17 new"}));
    EXPECT_EQ(log(0)->childCount(), 4);
    EXPECT_EQ(log(1)->childCount(), 6);
    // The battery's identifier now leads to the new, later part, and the old part is reached
    // through its own name.
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers().value(id), "D 17 new");
    EXPECT_EQ(controller->batteryNamesByInternalIdentifiers().value("D 17"), "D 17");
    EXPECT_EQ(alerts->beepCount(), 0);
}

// The confirmation is pending when the log is deleted.
TEST_F(CapacityLogSplitTest, ALogDeletedWhileItsConfirmationIsOpenIsNotSplit)
{
    choose(4, "D 17 new");
    ASSERT_TRUE(controller->deleteLog(log(0)));
    // Delivers pending deferred deletions, so anything deleteLog scheduled for deletion is
    // destroyed before the answer arrives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    alerts->answerSheet(kYes);
    EXPECT_TRUE(names().isEmpty());
    // A Yes for a vanished log splits nothing and clears the remembered node.
    EXPECT_EQ(controller->selectedSplitBatteryNode(), nullptr);
}

TEST_F(CapacityLogWindowTest, ABatteryWhoseNameHidesItsIdentityIsNotSplit)
{
    // A "$" in the device name: the unique identifier does not decompose into its three parts.
    installBatteries({{"bq$20", 17, "A1"}});
    current = battery(0);
    load({{"bq$20 17", {1, 2, 3}}}, {{CapacityLogController::uniqueIdentifierForBattery(battery(0)), "bq$20 17"}});
    command(logRow(0), CapacityLogController::kTagSplit);
    ASSERT_TRUE(controller->splitSheet()->isVisible());
    // Picks position 1 so the sheet's own checks pass and the identity check is reached.
    controller->splitReadingsList()->setCurrentIndex(controller->splitReadingsList()->model()->index(1, 0));
    // Capture starts just before the click, so only the warning that the click logs is looked for.
    LogCapture capture;
    button(controller->splitSheet(), 1)->click();
    EXPECT_TRUE(capture.contains("WARNING: ignoring request to split log of battery 'bq$20 17' because the battery "
                                 "cannot be identified uniquely."));
    EXPECT_EQ(alerts->beepCount(), 1);
    EXPECT_TRUE(alerts->shown().isEmpty());
    EXPECT_EQ(names(), QStringList{"bq$20 17"});
}

// ---- Merge ------------------------------------------------------------------------------------------

TEST_F(CapacityLogWindowTest, MergeOffersTheLogsThatMayBeMerged)
{
    // Receiver days 5..8. Candidates: one shared day at the end (ok), none (ok), two shared (no).
    load({{"A Receiver", {5, 6, 7, 8}}, {"B Before", {1, 2, 3, 4, 5}}, {"C After", {20, 21}}, {"D Overlap", {7, 8, 9}}});

    // Several candidates: the chooser, listing them in list order.
    command(logRow(0), CapacityLogController::kTagMerge);
    // The chooser appears because two candidates qualify.
    MergeLogSheetController *chooser = controller->mergeSheetController();
    ASSERT_NE(chooser, nullptr);
    QDialog *sheet = chooser->window();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWidget(), controller->logWindow());
    // D Overlap shares days 7 and 8 with the receiver, so it is left out; the other two follow
    // list order.
    EXPECT_EQ(chooser->mergeCandidates(), (QList<LogBatteryNode *>{log(1), log(2)}));
    EXPECT_EQ(chooser->prompt(),
              "Please select the battery whose capacity log should be merged with the log of battery A Receiver:");
    auto *popUp = sheet->findChild<QComboBox *>("candidatesPopUp");
    ASSERT_EQ(popUp->count(), 2);
    EXPECT_EQ(popUp->itemText(1), "C After");
    popUp->setCurrentIndex(1);
    // Cancel (tag 0) after a selection merges nothing.
    button(sheet, 0)->click();   // cancel
    EXPECT_EQ(names().size(), 4);

    command(logRow(0), CapacityLogController::kTagMerge);
    chooser = controller->mergeSheetController();
    chooser->window()->findChild<QComboBox *>("candidatesPopUp")->setCurrentIndex(1);
    EXPECT_EQ(chooser->selectedCandidate(), log(2));
    // Merging C After (days 20 and 21) brings the receiver from 4 to 6 readings.
    button(chooser->window(), 1)->click();
    EXPECT_EQ(names(), (QStringList{"A Receiver", "B Before", "D Overlap"}));
    EXPECT_EQ(log(0)->childCount(), 6);

    // One candidate: Receiver and Before (Overlap shares two days): "No" keeps both, "Yes" merges.
    command(logRow(0), CapacityLogController::kTagMerge);
    ASSERT_EQ(alerts->pendingSheetCount(), 1);
    EXPECT_EQ(lastAlert().messageText, "Do you really like to merge the capacity logs of the batteries 'A Receiver' and 'B Before'?");
    EXPECT_EQ(lastAlert().informativeText, "Please verify that these are the correct logs to be merged.");
    EXPECT_EQ(lastAlert().buttons, (QStringList{"Yes", "No"}));
    // Here "Yes" comes first, so 1001 is "No".
    alerts->answerSheet(1001);   // "No"
    EXPECT_EQ(names().size(), 3);
    command(logRow(0), CapacityLogController::kTagMerge);
    alerts->answerSheet(1000);   // "Yes"
    EXPECT_EQ(names(), (QStringList{"A Receiver", "D Overlap"}));
    EXPECT_EQ(log(0)->childCount(), 10);   // days 1..8, 20, 21; day 5 stays the receiver's

    // No candidate left: the alert says so, with one button.
    command(logRow(0), CapacityLogController::kTagMerge);
    // With only D Overlap left, nothing qualifies, and the alert has a single OK button.
    EXPECT_EQ(lastAlert().messageText, "There is no other log which could be merged with the log of the selected battery.");
    EXPECT_EQ(lastAlert().informativeText, "No compatible candidates could be found. The two logs must only overlap by "
                                           "one day at the beginning or the end.");
    EXPECT_EQ(lastAlert().buttons, QStringList{"OK"});
    alerts->answerSheet(1000);
    EXPECT_EQ(names(), (QStringList{"A Receiver", "D Overlap"}));
}

TEST_F(CapacityLogWindowTest, ALogWithoutIdentifierIsMergedAndDeletedWithAWarning)
{
    // "Stray" has no identifier: the map's "Stray" leads to "Kept".
    load({{"Kept", {1, 2}}, {"Stray", {3, 4}}}, {{"Stray", "Kept"}, {"$K$1$A$", "Kept"}});
    ASSERT_TRUE(controller->identifiersOfBatteryWithName("Stray").isEmpty());
    LogCapture capture;
    command(logRow(0), CapacityLogController::kTagMerge);
    // 1000 is "Yes"; Stray's readings join Kept, and the missing identifier is only logged.
    alerts->answerSheet(1000);
    EXPECT_EQ(names(), QStringList{"Kept"});
    EXPECT_TRUE(capture.contains("to be merged has no identifier"));
}

// ---- Delete -----------------------------------------------------------------------------------------

TEST_F(CapacityLogWindowTest, DeleteConfirmsWithTheLogsDatesAndOnlyDeleteDeletes)
{
    // Days 2, 9 and 30 give a time frame of Nov 2 to Nov 30, the first and last readings.
    load({{"Gone", {2, 9, 30}}, {"Stays", {1}}}, {{"$G$1$X$", "Gone"}, {"Stays", "Stays"}});
    command(logRow(0), CapacityLogController::kTagDelete);
    ASSERT_EQ(alerts->pendingSheetCount(), 1);
    EXPECT_EQ(lastAlert().messageText, "Do you really like to delete all capacity log entries for the selected battery?");
    EXPECT_EQ(lastAlert().informativeText, "All capacity values collected for the battery 'Gone' in the time frame from "
                                           "Nov 2, 2023 to Nov 30, 2023 will be lost. This step cannot be undone.");
    EXPECT_EQ(lastAlert().buttons, (QStringList{"Cancel", "Delete"}));
    // On a live box, Escape answers 1000, the "Cancel" button, so the harmless choice is the
    // default.
    std::unique_ptr<QMessageBox> box(platform::LiveAlerts::createMessageBox(lastAlert(), nullptr));
    EXPECT_EQ(platform::LiveAlerts::answerForButton(*box, nullptr), 1000);   // Escape cancels
    alerts->answerSheet(1000);
    EXPECT_EQ(names(), (QStringList{"Gone", "Stays"}));

    command(logRow(0), CapacityLogController::kTagDelete);
    // 1001 is "Delete".
    alerts->answerSheet(1001);
    EXPECT_EQ(names(), QStringList{"Stays"});
    // The deleted log's identifier leaves the map together with the log.
    EXPECT_FALSE(controller->batteryNamesByInternalIdentifiers().contains("$G$1$X$"));
}

// ---- Opening, mode and restoration ------------------------------------------------------------------

TEST_F(CapacityLogWindowTest, OpeningExpandsEveryLogAndSelectsTheNewestReadingOfTheLast)
{
    load({{"A", {1, 2}}, {"B", {3, 4, 5}}});
    // false opens the window in list mode.
    controller->openLogWindowInGraphMode(false);
    QTreeView *outline = controller->batteryOutline();
    EXPECT_TRUE(controller->logWindow()->isVisible());
    EXPECT_TRUE(outline->isExpanded(logRow(0)));
    EXPECT_TRUE(outline->isExpanded(logRow(1)));
    // B's row 2 is its day-5 reading, the last reading of the last log.
    EXPECT_EQ(outline->selectionModel()->selectedRows(), QModelIndexList{readingRow(1, 2)});
    EXPECT_TRUE(outline->isVisible());
    EXPECT_FALSE(controller->graphView()->isVisible());

    // Opening again in graph mode only switches the view; the toggle button names the other view.
    controller->openLogWindowInGraphMode(true);
    EXPECT_TRUE(controller->graphMode());
    EXPECT_TRUE(controller->graphView()->isVisible());
    EXPECT_FALSE(outline->isVisible());
    EXPECT_EQ(controller->viewToggleButton()->text(), "View readings");
    controller->viewToggleButton()->click();
    EXPECT_FALSE(controller->graphMode());
    EXPECT_EQ(controller->viewToggleButton()->text(), "View as graph");
}

TEST_F(CapacityLogWindowTest, OneRowIsNotSelected)
{
    // A lone log without readings has no reading to select, and the log row itself is not selected
    // either.
    load({{"Empty", {}}});
    controller->openLogWindowInGraphMode(false);
    EXPECT_TRUE(controller->batteryOutline()->selectionModel()->selectedRows().isEmpty());
}

TEST_F(CapacityLogWindowTest, RestorationBringsBackTheModeAndAValidSelection)
{
    load({{"A", {1, 2}}, {"B", {3, 4, 5}}});
    controller->openLogWindowInGraphMode(true);
    // Selects A's second reading, which is saved as the path [log, reading] = [0, 1].
    controller->batteryOutline()->selectionModel()->setCurrentIndex(
        readingRow(0, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QVariantMap state = controller->encodeRestorableState();
    EXPECT_EQ(state.value("GraphMode").toBool(), true);
    EXPECT_EQ(state.value("OutlineSelection").toList(), (QVariantList{0, 1}));

    // The next run: the state as saved, as the preferences file gives it back, and selections that
    // the present logs do not have.
    const struct { QVariantMap state; bool graph; QList<int> path; bool warns; } cases[] = {
        {state, true, {0, 1}, false},
        {{{"GraphMode", "false"}, {"OutlineSelection", QVariantList{1}}}, false, {1}, false},
        {{{"GraphMode", true}, {"OutlineSelection", QVariantList{5}}}, true, {}, true},
        {{{"GraphMode", true}, {"OutlineSelection", QVariantList{1, 3}}}, true, {}, true},
        {{{"GraphMode", true}, {"OutlineSelection", QVariantList{"x"}}}, true, {}, true},
        {{{"GraphMode", true}, {"OutlineSelection", QVariantList{-1}}}, true, {}, true},
        {{{"OutlineSelection", "garbage"}}, false, {}, true},
    };
    int i = 0;
    for (const auto &c : cases) {
        // A fresh controller for each case, so a selection or mode from the previous case cannot
        // survive.
        controller.reset();
        load({{"A", {1, 2}}, {"B", {3, 4, 5}}});
        LogCapture capture;
        controller->decodeRestorableState(c.state);
        EXPECT_EQ(controller->graphMode(), c.graph) << i;
        // The expected selection follows the path length: a log row, a reading row, or nothing.
        QModelIndexList want;
        if (c.path.size() == 1)
            want.append(logRow(c.path.at(0)));
        else if (c.path.size() == 2)
            want.append(readingRow(c.path.at(0), c.path.at(1)));
        EXPECT_EQ(controller->batteryOutline()->selectionModel()->selectedRows(), want) << i;
        EXPECT_EQ(capture.contains("names no row"), c.warns) << i;
        ++i;
    }

    // The restoration class answers the window for "LogWindow" only.
    const QVSError failure{"com.quorvel.library", 9200};
    EXPECT_EQ(CapacityLogController::restoreWindowWithIdentifier("LogWindow", controller.get(), failure).window,
              controller->logWindow());
    const WindowRestoration::Answer other =
        CapacityLogController::restoreWindowWithIdentifier("OverviewWindow", controller.get(), failure);
    EXPECT_EQ(other.window, nullptr);
    EXPECT_EQ(other.error, failure);
}

// ---- CSV --------------------------------------------------------------------------------------------

TEST_F(CapacityLogWindowTest, CSVHasOneColumnPerLogAndOneRecordPerMoment)
{
    // A second log's reading on day 1 at another moment than the first log's: a record of its own.
    // The fourth log reads at the very moment of the first's day-3 reading: they share a record.
    PlistValue::Dict root;
    // A name that spreadsheets would read as a formula. 4997.25 is written with one decimal as
    // "4997.2".
    root.insert("=SUM(A1)", PlistValue(PlistValue::Array{reading(dayDate(1), PlistValue(4999.0)),
                                                          reading(dayDate(3), PlistValue(4997.25))}));
    // A log without readings still gets a column, filled with empty quoted cells.
    root.insert("Empty", PlistValue(PlistValue::Array{}));
    // An integer capacity is written as 512.0, like the real numbers.
    root.insert("Q\"1\"", PlistValue(PlistValue::Array{reading(dayDate(2), PlistValue(qint64(512)))}));
    // The day-1 reading at 18:00 differs from the first log's noon reading, so it gets its own
    // record with the same date. 3999.96 rounds to "4000.0".
    root.insert("plain", PlistValue(PlistValue::Array{reading(dayDate(1, 18), PlistValue(-1.0)),
                                                       reading(dayDate(3), PlistValue(3999.96))}));
    writeLogFile(PlistValue(root));
    // Built by hand because load() can only write capacities of the form base - day.
    controller = std::make_unique<CapacityLogController>();
    controller->loadPersistentLog();
    ASSERT_EQ(names(), (QStringList{"=SUM(A1)", "Empty", "Q\"1\"", "plain"}));

    // Expected header: the formula name gets an apostrophe, the quoted name has its quotes
    // doubled, and empty cells are written as "".
    EXPECT_EQ(controller->capacityLogCSVText(),
              "Date,'=SUM(A1),Empty,\"Q\"\"1\"\"\",plain\n"
              "\"Nov 1, 2023\",4999.0,\"\",\"\",\"\"\n"
              "\"Nov 1, 2023\",\"\",\"\",\"\",-1.0\n"
              "\"Nov 2, 2023\",\"\",\"\",512.0,\"\"\n"
              "\"Nov 3, 2023\",4997.2,\"\",\"\",4000.0\n");

    // A name with a comma or blank is quoted; a formula prefix is neutralised inside the quotes.
    controller->renameLog(log(2), "-1, \"x\"");
    EXPECT_TRUE(controller->capacityLogCSVText().startsWith("Date,'=SUM(A1),Empty,\"'-1, \"\"x\"\"\",plain\n"));
}

// Whatever the locale, the cells are the C locale's numbers (through the locale's formatter they
// would read "4999,0" under de_DE, "٤٩٩٩٫٠" under ar_EG) and no direction mark reaches the file;
// the dates are the locale's medium dates, without marks.
TEST_F(CapacityLogWindowTest, CSVNumbersAreTheCLocalesAndNoDirectionMarkIsWritten)
{
    // Pack A reads on days 1 and 3 and Pack B on day 2, giving three records of one filled cell
    // each.
    load({{"Pack A", {1, 3}}, {"Pack B", {2}}});
    const QString path = QDir(supportFolder()).filePath("export.csv");
    for (const char *name : {"de_DE", "ar_EG", "ar_SA", "fa_IR", "he_IL", "ur_PK", "ps_AF"}) {
        const QLocale locale(QString::fromLatin1(name));
        // The default locale changes on each pass; TearDown puts back the one saved when the
        // fixture was built.
        QLocale::setDefault(locale);
        ASSERT_TRUE(controller->exportAsCSVFileToURL(path)) << name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QString text = QString::fromUtf8(file.readAll());
        const QStringList lines = text.split(QLatin1Char('\n'));
        // Four lines plus the empty string after the final newline.
        ASSERT_EQ(lines.size(), 5) << name << ": " << qPrintable(text);
        // The expected date comes from the same locale's medium format with the LRM, RLM and
        // Arabic letter marks removed, quoted as the exporter quotes fields.
        const auto date = [&locale](int day) {
            return quotedCSVField(locale.toString(dayDate(day).date(), QVSTimeUtilities::mediumDateFormat(locale))
                                      .remove(QChar(0x200F)).remove(QChar(0x200E)).remove(QChar(0x061C)));
        };
        EXPECT_EQ(lines.at(0), "Date,\"Pack A\",\"Pack B\"") << name;
        EXPECT_EQ(lines.at(1), date(1) + ",4999.0,\"\"") << name;
        EXPECT_EQ(lines.at(2), date(2) + ",\"\",4998.0") << name;
        EXPECT_EQ(lines.at(3), date(3) + ",4997.0,\"\"") << name;
        EXPECT_EQ(lines.at(4), "") << name;
        // Scans every character for those marks and for the bidi embedding, override and isolate
        // controls.
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            EXPECT_FALSE(u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E)
                         || (u >= 0x2066 && u <= 0x2069))
                << name << ": a direction mark U+" << std::hex << int(u) << " in " << qPrintable(text);
        }
    }
}

TEST_F(CapacityLogWindowTest, ExportWritesTheWholeFileOrLeavesTheOldOne)
{
    load({{"Only", {1}}});
    const QString path = QDir(supportFolder()).filePath("export.csv");
    ASSERT_TRUE(controller->exportAsCSVFileToURL(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The date is quoted because it contains a comma; "Only" needs no quoting.
    EXPECT_EQ(file.readAll(), "Date,Only\n\"Nov 1, 2023\",4999.0\n");
    file.close();

    // A failing write leaves the previous file whole.
    platform::SafeFile::setFailureHookForTesting(
        [](platform::SafeFile::Operation, const QString &) { return QStringLiteral("disk full"); });
    controller->renameLog(log(0), "Other");
    QString error;
    EXPECT_FALSE(controller->exportAsCSVFileToURL(path, &error));
    // The hook is cleared before the next ASSERT, which could leave the test early, so it cannot
    // leak into later tests.
    platform::SafeFile::setFailureHookForTesting({});
    EXPECT_TRUE(error.contains("disk full")) << qPrintable(error);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file still holds the first export byte for byte.
    EXPECT_EQ(file.readAll(), "Date,Only\n\"Nov 1, 2023\",4999.0\n");
}

TEST_F(CapacityLogWindowTest, ExportCommandRunsTheSavePanelOnTheLogWindowAndReportsAFailure)
{
    // No logs: a beep and no panel.
    load({});
    controller->exportReadings();
    EXPECT_EQ(alerts->beepCount(), 1);
    EXPECT_TRUE(savePanel->shown().isEmpty());

    controller.reset();
    load({{"Only", {1}}});
    controller->exportReadings();
    ASSERT_EQ(savePanel->shown().size(), 1);
    EXPECT_EQ(savePanel->shown().first().spec.prompt, "Export");
    EXPECT_EQ(savePanel->shown().first().spec.allowedFileTypes,
              (QStringList{"csv", "public.comma-separated-values-text"}));
    EXPECT_TRUE(savePanel->shown().first().spec.nameFieldStringValue.isEmpty());
    EXPECT_EQ(savePanel->shown().first().parent, controller->logWindow());
    const QString path = QDir(supportFolder()).filePath("log.csv");
    // An OK answer with a path writes the file, and no alert follows.
    savePanel->answer(platform::SavePanel::kOKResponse, path);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(alerts->shown().isEmpty());

    controller->exportReadings();
    // A path inside a folder that does not exist makes the write fail. The alert names only the
    // file and is shown on the log window.
    savePanel->answer(platform::SavePanel::kOKResponse, QDir(supportFolder()).filePath("missing/folder/log.csv"));
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(lastAlert().messageText, "The file “log.csv” could not be saved.");
    EXPECT_FALSE(lastAlert().informativeText.isEmpty());
    EXPECT_EQ(alerts->shown().last().parent, controller->logWindow());

    // Cancelled: nothing.
    controller->exportReadings();
    // A cancelled panel neither writes nor alerts, so the count stays at the one earlier failure.
    savePanel->answer(platform::SavePanel::kCancelResponse);
    EXPECT_EQ(alerts->shown().size(), 1);
}

} // namespace

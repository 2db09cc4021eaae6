// The capacity log inside the application controller: loaded at start-up, told about the adopted
// battery, fed by the sampling tick and written at shut-down.

#include "../AppTestSupport.h"
#include "common/MenuItems.h"

#include "app/ApplicationDelegate.h"
#include "app/capacity_log/CapacityLogController.h"
#include "app/common/WindowRestoration.h"
#include "platform/Defaults.h"
#include "platform/fake/FakeSavePanel.h"
#include "platform/SavePanel.h"
#include "platform/TerminationSignals.h"
#include "platform/core/PropertyList.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTreeView>

#include "common/ScopedEnv.h"

#include <ctime>

using namespace app_test;
using menu_items::menuItemWithAction;

namespace {

// Name of the one log that launch finds for the adopted battery; the written file's entry is
// looked up under it.
const QString kLogName = QStringLiteral("bq20z451 XXXXXXXXXXXXXXXXX");

class CapacityLogWiringTest : public AppTest
{
protected:
    // m_zone has already set TZ to UTC when the fixture was built, so tzset makes the C library
    // read it before the application starts working with local dates.
    void SetUp() override
    {
        tzset();
        AppTest::SetUp();
    }
    // The base teardown runs while TZ is still UTC; only then is the variable restored and tzset
    // called again, so later tests see the earlier zone.
    void TearDown() override
    {
        AppTest::TearDown();
        m_zone.reset();
        tzset();
    }

    // Reads the property list at the controller's persistent path; the tests assert it is present
    // before looking inside.
    std::optional<platform::PlistValue> logFile() const
    {
        return platform::PropertyList::readFile(CapacityLogController::pathForPersistentCapacityLog());
    }

private:
    // Held in an optional so TearDown can restore the variable at a chosen point, before its own
    // tzset.
    std::optional<ScopedEnv> m_zone{std::in_place, "TZ", "UTC"};
};

} // namespace

TEST_F(CapacityLogWiringTest, TheAdoptedBatteryIsLoggedDailyAndTheLogWrittenAtShutDown)
{
    {
        ApplicationDelegate d;
        ASSERT_TRUE(d.applicationWillFinishLaunching());
        ASSERT_TRUE(d.logController());
        ASSERT_EQ(d.logController()->batteryList().size(), 1);
        const LogBatteryNode *log = d.logController()->batteryList().first();
        EXPECT_EQ(log->batteryName(), kLogName);
        EXPECT_EQ(log->childCount(), 1);
        // One day later the first tick records a new reading; the second tick finds that day
        // already logged and adds none, so the count goes from 1 to 2, not 3.
        clock->setNow(testNow().addDays(1));
        d.performPeriodicTasks();
        d.performPeriodicTasks();
        EXPECT_EQ(log->childCount(), 2);
        // The log is written here; the closing brace then ends this delegate before the file is
        // read back.
        d.applicationWillTerminate();
    }
    const auto file = logFile();
    ASSERT_TRUE(file);
    // value_or gives an empty array, so a missing or non-array entry fails the size check.
    EXPECT_EQ(file->value(kLogName).arrayValue().value_or(PlistValue::Array()).size(), 2);

    // The next start finds the battery's log again.
    ApplicationDelegate d;
    ASSERT_TRUE(d.applicationWillFinishLaunching());
    ASSERT_EQ(d.logController()->batteryList().size(), 1);
    EXPECT_EQ(d.logController()->batteryList().first()->childCount(), 2);
}

TEST_F(CapacityLogWiringTest, AWrongClockGivesTheBatteryAnEmptyLog)
{
    // With this clock the delegate rejects the date, so neither launch nor a later tick adds a
    // reading to the adopted battery's log.
    clock->setNow(QDateTime(QDate(2015, 6, 1), QTime(12, 0), Qt::UTC));
    ApplicationDelegate d;
    ASSERT_TRUE(d.applicationWillFinishLaunching());
    ASSERT_TRUE(d.isRejectingDateSetting());
    ASSERT_EQ(d.logController()->batteryList().size(), 1);
    EXPECT_EQ(d.logController()->batteryList().first()->childCount(), 0);
    clock->setNow(clock->now().addDays(1));
    d.performPeriodicTasks();
    EXPECT_EQ(d.logController()->batteryList().first()->childCount(), 0);
    d.applicationWillTerminate();
    const auto file = logFile();
    ASSERT_TRUE(file);
    // The fallback holds one element, so only an entry that is present and is an empty array
    // passes.
    EXPECT_TRUE(file->value(kLogName).arrayValue().value_or(PlistValue::Array{PlistValue()}).isEmpty());
}

TEST_F(CapacityLogWiringTest, WindowMenuOpensTheLogWindowAsOutlineOrGraphAndTheExportFollowsTheKeyWindow)
{
    auto panel = std::make_unique<platform::FakeSavePanel>();
    // Ownership moves into setShared, so a raw pointer is kept to inspect the panels shown.
    platform::FakeSavePanel *panels = panel.get();
    platform::SavePanel::setShared(std::move(panel));
    ApplicationDelegate d;
    ASSERT_TRUE(d.applicationWillFinishLaunching());
    // Both view items share one action and differ only in the number passed, and that difference
    // chooses outline or graph mode.
    QAction *outline = menuItemWithAction(d.mainMenuBar(), "openCapacityLog:", 5032);
    QAction *graph = menuItemWithAction(d.mainMenuBar(), "openCapacityLog:", 4006);
    QAction *exportItem = menuItemWithAction(d.mainMenuBar(), "exportLogAsCSV:", 2020);
    ASSERT_TRUE(outline && graph && exportItem);
    // Before any log window exists the export item is disabled.
    EXPECT_FALSE(d.validateMenuItem(exportItem));

    graph->trigger();
    CapacityLogController *log = d.logController();
    ASSERT_TRUE(log->logWindow()->isVisible());
    EXPECT_TRUE(log->graphMode());
    outline->trigger();
    EXPECT_FALSE(log->graphMode());

    // Another window in front: the export is disabled; the log window in front: enabled.
    d.overviewWindow()->show();
    QApplication::setActiveWindow(d.overviewWindow());
    EXPECT_FALSE(d.validateMenuItem(exportItem));
    QApplication::setActiveWindow(log->logWindow());
    ASSERT_TRUE(d.validateMenuItem(exportItem));
    exportItem->trigger();
    ASSERT_EQ(panels->shown().size(), 1);
    EXPECT_EQ(panels->shown().first().parent, log->logWindow());
    // Clears the shared panel so later tests do not reach this fake.
    platform::SavePanel::setShared(nullptr);
}

TEST_F(CapacityLogWiringTest, TheLogWindowComesBackAfterARestartInItsMode)
{
    {
        ApplicationDelegate d;
        ASSERT_TRUE(d.applicationWillFinishLaunching());
        // Opening through the graph item makes graph mode the state saved for restoration.
        d.commands().perform(QStringLiteral("openCapacityLog:"), menuItemWithAction(d.mainMenuBar(), "openCapacityLog:", 4006));
        d.applicationWillTerminate();
    }
    EXPECT_EQ(platform::Defaults::shared().dictionaryValue(WindowRestoration::kRestorationKey).value("LogWindow"),
              QVariant("CapacityLogController"));
    // Both singletons are reset so the second delegate starts as a fresh process would; launch()
    // is the path on which the saved window comes back.
    WindowRestoration::shared().reset();
    platform::TerminationSignals::resetForTesting();
    ApplicationDelegate d;
    ASSERT_TRUE(d.launch());
    ASSERT_TRUE(d.logController()->hasLogWindow());
    EXPECT_TRUE(d.logController()->logWindow()->isVisible());
    EXPECT_TRUE(d.logController()->graphMode());
    // The newest reading of the battery's log is the restored selection.
    EXPECT_EQ(d.logController()->batteryOutline()->selectionModel()->selectedRows().size(), 1);
}

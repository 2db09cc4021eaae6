// The history inside the application controller: built at start-up from the bundle's table, the
// Window-menu items, the sampling tick's samples, the adopted battery's design capacity, the save
// tick, the archive read at the next start and the save on a termination signal.

#include "../AppTestSupport.h"

#include "HistoryTestSupport.h"
#include "app/ApplicationDelegate.h"
#include "app/history/ApplicationHistory.h"
#include "device_data/QVSMachineInfo.h"
#include "platform/Defaults.h"
#include "platform/SavePanel.h"
#include "platform/TerminationSignals.h"
#include "platform/fake/FakeSavePanel.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QVariantMap>
#include <QWidget>

#include <csignal>

using namespace app_test;

namespace {

using historytest::NV;

class HistoryWiringTest : public AppTest
{
protected:
    static QString archivePath()
    {
        return HistoryArchive::pathOfPersistentHistoryArchive(QVSMachineInfo::sharedMachineInfo()->systemSerialNumber());
    }

    static std::vector<double> newest(const ApplicationDelegate &d, const QString &key, int count)
    {
        const QVSCircularHistoryBuffer &b = *d.history().historyBuffers()->value(key);
        std::vector<double> out(std::size_t(count), -1.0);
        out.resize(std::size_t(b.copyValuesSince(b.timeOfLatestValue().addSecs(-60 * count), out)));
        return out;
    }

    static QMenu *windowMenu(const ApplicationDelegate &d)
    {
        const QList<QAction *> menus = d.mainMenuBar()->actions();
        return menus.at(menus.size() - 2)->menu();
    }
};

TEST_F(HistoryWiringTest, StartUpBuildsTheHistoryWithItsMenuItemsAndSamplesIt)
{
    ApplicationDelegate d;
    ASSERT_TRUE(d.applicationWillFinishLaunching());
    const ApplicationHistory &history = d.history();
    ASSERT_TRUE(history.isHistoryEnabled());

    // The items follow the one tagged 4006, in menu order, tagged from 4007.
    const QList<QAction *> items = windowMenu(d)->actions();
    qsizetype anchor = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i)->property("tag").toInt() == ApplicationHistory::kTagBeforeHistoryItems)
            anchor = i;
    }
    ASSERT_GE(anchor, 0);
    const QStringList targets = history.historySortedTargetLabels();
    for (qsizetype i = 0; i < targets.size(); ++i) {
        QAction *item = items.value(anchor + 1 + i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->property("tag").toInt(), 4007 + i);
        EXPECT_EQ(item->property("representedObject").toString(), targets.at(i));
    }

    // Choosing an item opens its window through the controller's command.
    QAction *second = items.at(anchor + 2);
    second->trigger();
    EXPECT_TRUE(history.historyController(targets.at(1))->isWindowVisible());

    // The fresh buffers start now, so the start-up's own sampling tick finds its slot taken by the
    // buffers' start; the next tick, a minute later, records.
    clock->advance(60.0);
    d.performPeriodicTasks(nullptr);
    EXPECT_EQ(newest(d, "voltage", 2), (std::vector<double>{NV, 12.5}));
    EXPECT_EQ(newest(d, "cellVoltageAtIndex2", 1), std::vector<double>{1054.0 / 256.0});   // 4.12 V in 1/256 steps
    EXPECT_EQ(newest(d, "cellVoltageAtIndex3", 1), std::vector<double>{NV});   // three cells only
    // The adopted battery's design capacity reaches the windows that can show percentages.
    for (HistoryWindowController *controller : history.historyWindowControllersInMenuOrder())
        EXPECT_EQ(controller->maximumFor100Percent(), controller->canSupportPercentage() ? 5500.0 : 0.0);

    // The File menu's export command runs the history export's save panel.
    platform::FakeSavePanel *panels = &testEnvironment.savePanel();
    for (QAction *item : d.mainMenuBar()->findChildren<QAction *>()) {
        if (item->property("action").toString() == "exportAllHistoryBuffers:")
            item->trigger();
    }
    EXPECT_EQ(panels->shown().size(), 1);
}

TEST_F(HistoryWiringTest, SaveTickWritesTheArchiveAndTheNextStartContinuesIt)
{
    {
        ApplicationDelegate first;
        ASSERT_TRUE(first.applicationWillFinishLaunching());
        clock->advance(60.0);
        first.performPeriodicTasks(nullptr);
        first.performSavePersistentData(nullptr);
        ASSERT_TRUE(QFile::exists(archivePath()));
    }
    clock->advance(10 * 60.0);
    ApplicationDelegate second;
    ASSERT_TRUE(second.applicationWillFinishLaunching());   // the archive, brought up to now
    clock->advance(60.0);
    second.performPeriodicTasks(nullptr);
    std::vector<double> expected(12, NV);   // the ten minutes not running stay empty
    expected.front() = expected.back() = 12.5;
    EXPECT_EQ(newest(second, "voltage", 12), expected);
}

TEST_F(HistoryWiringTest, ATerminationSignalSavesTheArchive)
{
    ApplicationDelegate d;
    ASSERT_TRUE(d.applicationWillFinishLaunching());
    clock->advance(60.0);
    d.performPeriodicTasks(nullptr);
    ASSERT_FALSE(QFile::exists(archivePath()));
    platform::TerminationSignals::install();   // done by the start-up already; once per process
    ::raise(SIGTERM);
    QElapsedTimer timer;
    timer.start();
    while (quitCodes.isEmpty() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(quitCodes, QList<int>{0});
    ASSERT_TRUE(QFile::exists(archivePath()));
    std::optional<HistoryBuffers> saved = HistoryArchive(QVSMachineInfo::sharedMachineInfo()->systemSerialNumber())
                                              .loadPersistentHistory({"voltage"});
    ASSERT_TRUE(saved.has_value());
    std::vector<double> last(1);
    saved->value("voltage")->copyValuesSince(saved->value("voltage")->timeOfLatestValue().addSecs(-60), last);
    EXPECT_EQ(last, std::vector<double>{12.5});
}

TEST_F(HistoryWiringTest, WindowsVisibleAtTheLastQuitAreReopenedAndStoredAgainAtShutDown)
{
    platform::Defaults &prefs = platform::Defaults::shared();
    prefs.setValue("VisibleHistoryWindows", QStringList{"Voltage", "NoLongerConfigured", "Power"});
    ApplicationDelegate d;
    ASSERT_TRUE(d.applicationWillFinishLaunching());
    const ApplicationHistory &history = d.history();
    EXPECT_TRUE(history.visibleHistoryTargets().isEmpty());
    d.applicationDidFinishLaunching();
    EXPECT_EQ(history.visibleHistoryTargets(), (QStringList{"Power", "Voltage"}));

    history.historyController("Power")->historyWindow()->hide();
    d.history().openHistoryWindowForTarget("Charge");
    d.applicationWillTerminate();
    EXPECT_EQ(prefs.value("VisibleHistoryWindows"), QVariant(QStringList{"Charge", "Voltage"}));
}

TEST_F(HistoryWiringTest, AWindowListOfAnotherKindOpensNothingAndIsReplacedAtShutDown)
{
    const struct { const char *name; QVariant value; QStringList opened; } cases[] = {
        {"number", QVariant(qint64(5)), {}},
        {"boolean", QVariant(true), {}},
        {"dictionary", QVariant(QVariantMap{{"Voltage", true}}), {}},
        {"list of numbers", QVariant(QVariantList{1, 2}), {}},
        // The settings file gives a one-element list back as its only text.
        {"one-element list read from the settings file", QVariant(QStringLiteral("Voltage")), {"Voltage"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::Defaults::shared().setValue("VisibleHistoryWindows", c.value);
        ApplicationDelegate d;
        ASSERT_TRUE(d.applicationWillFinishLaunching());
        d.applicationDidFinishLaunching();
        EXPECT_EQ(d.history().visibleHistoryTargets(), c.opened);
        d.applicationWillTerminate();
        EXPECT_EQ(platform::Defaults::shared().value("VisibleHistoryWindows"), QVariant(c.opened));
    }
}

} // namespace

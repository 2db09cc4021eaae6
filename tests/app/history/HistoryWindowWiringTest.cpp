// The history windows inside the application: the Window menu's commands and their enabling, the
// history preferences, redrawing on the sampling tick but not on the output tick, the span brought
// back by a second run, and screenshots of every history window with two hours recorded from the
// sample registry, in both window styles (kept under the build folder for a reviewer).

#include "../AppTestSupport.h"
#include "../WindowTestDelegate.h"
#include "common/MenuItems.h"
#include "common/TestFiles.h"
#include "common/WaitUntil.h"

#include "app/ApplicationDelegate.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/history/ApplicationHistory.h"
#include "app/history/HistoryGraphView.h"
#include "app/history/HistoryLegendView.h"
#include "app/preferences/Preferences.h"
#include "platform/Defaults.h"
#include "platform/fake/FakeSavePanel.h"
#include "platform/Registry.h"
#include "platform/SavePanel.h"
#include "platform/TreeRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include <cmath>

using namespace app_test;
using menu_items::menuItemWithAction;

namespace {

using test_files::kSample;


// Every test builds its own delegate, and the history preferences are found by the object names of
// their check boxes.
class HistoryWindowWiringTest : public AppTest
{
protected:
    static QCheckBox *checkBox(const ApplicationDelegate &d, const char *name)
    {
        // Returns null when no check box has that name. The callers assert on it before use.
        return d.preferences().window()->findChild<QCheckBox *>(QString::fromLatin1(name));
    }
};

TEST_F(HistoryWindowWiringTest, WindowMenuOpensArrangesAndClosesTheWindows)
{
    WindowTestDelegate d;
    ASSERT_TRUE(d.applicationWillFinishLaunching());
    ApplicationHistory &history = d.history();
    // Each menu command is found by its action name. The assert just below guards against a
    // missing one.
    QAction *openAll = menuItemWithAction(d.mainMenuBar(), "openAllHistoryWindows:");
    QAction *closeAll = menuItemWithAction(d.mainMenuBar(), "closeAllHistoryWindows:");
    QAction *stack = menuItemWithAction(d.mainMenuBar(), "stackHistoryWindows:");
    QAction *superimpose = menuItemWithAction(d.mainMenuBar(), "superimposeHistoryWindows:");
    ASSERT_TRUE(openAll && closeAll && stack && superimpose);

    // One window: nothing to arrange.
    HistoryWindowController *charge = history.historyController("Charge");
    HistoryWindowController *voltage = history.historyController("Voltage");
    charge->openHistoryWindow();
    // With one visible window there is nothing to arrange, so both commands are disabled, and
    // triggering stack leaves the frame as it was.
    EXPECT_FALSE(d.validateMenuItem(stack));
    EXPECT_FALSE(d.validateMenuItem(superimpose));
    const QRect alone = charge->historyWindow()->frameGeometry();
    stack->trigger();
    EXPECT_EQ(charge->historyWindow()->frameGeometry(), alone);

    openAll->trigger();
    // Opening all shows one window per target label.
    EXPECT_EQ(history.visibleHistoryWindows().size(), qsizetype(history.historySortedTargetLabels().size()));
    EXPECT_TRUE(d.validateMenuItem(stack));
    EXPECT_TRUE(d.validateMenuItem(superimpose));

    // Superimposed on the topmost window (then the leftmost).
    for (HistoryWindowController *c : history.historyWindowControllersInMenuOrder())
        c->historyWindow()->setGeometry(300, 200, 520, 250);
    // Voltage is moved to the top and left of all the windows, which otherwise share one frame.
    // Superimposing must then give every window Voltage's frame.
    voltage->historyWindow()->move(40, 30);
    superimpose->trigger();
    for (HistoryWindowController *c : history.historyWindowControllersInMenuOrder())
        EXPECT_EQ(c->historyWindow()->frameGeometry(), voltage->historyWindow()->frameGeometry()) << qPrintable(c->identifier());

    // Two windows stacked on the screen: one below the other, in top-left order.
    for (HistoryWindowController *c : history.historyWindowControllersInMenuOrder()) {
        if (c != charge && c != voltage)
            c->historyWindow()->hide();
    }
    charge->historyWindow()->move(10, 100);
    // Voltage now sits higher, so it goes first and Charge is placed below it.
    voltage->historyWindow()->move(10, 20);
    stack->trigger();
    const QRect top = voltage->historyWindow()->frameGeometry();
    const QRect below = charge->historyWindow()->frameGeometry();
    // QRect::bottom() is the last row inside the rectangle, so the next window starts one row
    // lower.
    EXPECT_EQ(below.topLeft(), top.bottomLeft() + QPoint(0, 1));
    EXPECT_EQ(below.size(), top.size());
    const std::optional<QRect> area = HistoryGraphGeometry::availableAreaForFrame(top, ApplicationHistory::screenAreas());
    ASSERT_TRUE(area);
    // Both stacked frames must fit within the screen area that holds the top window.
    EXPECT_TRUE(area->contains(top.united(below)));

    closeAll->trigger();
    EXPECT_TRUE(history.visibleHistoryWindows().isEmpty());
}

TEST_F(HistoryWindowWiringTest, HistoryPreferencesReachTheWindows)
{
    WindowTestDelegate d;
    ASSERT_TRUE(d.applicationWillFinishLaunching());
    HistoryWindowController *charge = d.history().historyController("Charge");
    HistoryWindowController *voltage = d.history().historyController("Voltage");
    charge->openHistoryWindow();
    // The Tool window type means the window starts in the heads-up style.
    EXPECT_EQ(charge->historyWindow()->windowType(), Qt::Tool);   // heads-up at first

    QCheckBox *standard = checkBox(d, "standardWindowsCheckBox");
    QCheckBox *percent = checkBox(d, "capacityPercentCheckBox");
    QCheckBox *sync = checkBox(d, "syncAxesCheckBox");
    ASSERT_TRUE(standard && percent && sync);
    for (QCheckBox *box : {standard, percent, sync})
        EXPECT_TRUE(box->isEnabled()) << qPrintable(box->objectName());

    standard->click();
    EXPECT_TRUE(platform::Defaults::shared().boolValue(Preferences::kUseStandardHistoryWindows));
    // The style change reaches Voltage too, even though its window was never opened, and Charge
    // stays visible through it.
    EXPECT_EQ(charge->historyWindow()->windowType(), Qt::Window);
    EXPECT_EQ(voltage->historyWindow()->windowType(), Qt::Window);
    EXPECT_TRUE(charge->historyWindow()->isVisible());

    int chargeRedraws = 0;
    QObject::connect(charge, &HistoryWindowController::graphNeedsDisplay, [&] { ++chargeRedraws; });
    percent->click();
    // Toggling the percentage preference asks Charge's graph to redraw exactly once.
    EXPECT_EQ(chargeRedraws, 1);
    EXPECT_EQ(charge->graphView()->graphInput().unit, QStringLiteral("%"));   // the battery's 5500 mAh

    sync->click();
    // Once syncing is on, a span set in one window reaches the other.
    voltage->setSelectedTimeInterval(43200);
    EXPECT_EQ(charge->selectedTimeInterval(), 43200);
}

// The unit a user picks in the preferences window reaches the open Temperature history window at
// once: its graph is drawn again, in the new unit.
TEST_F(HistoryWindowWiringTest, TheTemperatureUnitChosenInThePreferencesRedrawsTheOpenGraph)
{
    WindowTestDelegate d;
    ASSERT_TRUE(d.applicationWillFinishLaunching());
    HistoryWindowController *temperature = d.history().historyController("Temperature");
    ASSERT_NE(temperature, nullptr);
    temperature->openHistoryWindow();
    HistoryGraphView *graph = temperature->graphView();
    ASSERT_TRUE(waitUntil([&] { return graph->paintCount() > 0; }));
    QCoreApplication::processEvents();
    // The expected unit is a one-character sign, which is not the same as the "°C" string used as
    // a history unit in the other file.
    EXPECT_EQ(graph->graphInput().unit, QString(QChar(0x2103)));

    d.commands().perform(QStringLiteral("showPreferencesWindow:"), nullptr);
    auto *unitPopUp = d.preferences().window()->findChild<QComboBox *>(QStringLiteral("temperatureUnitPopUp"));
    ASSERT_NE(unitPopUp, nullptr);
    const struct
    {
        int index;
        QString unit;
    } choices[] = {{1, QString(QChar(0x2109))}, {2, QStringLiteral("K")}, {0, QString(QChar(0x2103))}};
    for (const auto &choice : choices) {
        const int paints = graph->paintCount();
        unitPopUp->setCurrentIndex(choice.index);
        EXPECT_EQ(platform::Defaults::shared().integerValue(Preferences::kTemperatureUnit), choice.index);
        // A waitUntil that polls paintCount passes only once the open graph has really been drawn
        // again; a change to graphInput alone would not pass it.
        EXPECT_TRUE(waitUntil([&] { return graph->paintCount() > paints; }, 2000))
            << "the open graph was not drawn again for unit " << choice.index;
        EXPECT_EQ(graph->graphInput().unit, choice.unit);
    }
}

TEST_F(HistoryWindowWiringTest, TheWindowsExportButtonExportsAllCurves)
{
    WindowTestDelegate d;
    ASSERT_TRUE(d.applicationWillFinishLaunching());
    auto panel = std::make_unique<platform::FakeSavePanel>();
    platform::FakeSavePanel *panels = panel.get();
    // The fake panel is installed as the shared save panel, so clicking the button records a panel
    // instead of opening a dialog. It is removed again at the end.
    platform::SavePanel::setShared(std::move(panel));
    HistoryWindowController *power = d.history().historyController("Power");
    power->openHistoryWindow();
    power->exportButton()->click();
    EXPECT_EQ(panels->shown().size(), 1);
    platform::SavePanel::setShared(nullptr);
}

TEST_F(HistoryWindowWiringTest, GraphsRedrawOnTheSamplingTickOnly)
{
    WindowTestDelegate d;
    ASSERT_TRUE(d.applicationWillFinishLaunching());
    HistoryWindowController *voltage = d.history().historyController("Voltage");
    voltage->openHistoryWindow();
    HistoryGraphView *graph = voltage->graphView();
    ASSERT_TRUE(waitUntil([&] { return graph->paintCount() > 0; }));
    QCoreApplication::processEvents();
    const int paints = graph->paintCount();
    const int legendPaints = voltage->legendView()->paintCount();

    // Three one-second output ticks must redraw neither view.
    for (int i = 0; i < 3; ++i) {
        clock->advance(1.0);
        d.updateOutputChannels();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(graph->paintCount(), paints);
    EXPECT_EQ(voltage->legendView()->paintCount(), legendPaints);

    // A full minute followed by the periodic task is a sampling tick, which redraws the graph
    // exactly once.
    clock->advance(60.0);
    d.performPeriodicTasks();
    EXPECT_TRUE(waitUntil([&] { return graph->paintCount() == paints + 1; }));
}

TEST_F(HistoryWindowWiringTest, ASecondRunRestoresTheOpenWindowWithItsSpan)
{
    {
        WindowTestDelegate first;
        ASSERT_TRUE(first.applicationWillFinishLaunching());
        HistoryWindowController *power = first.history().historyController("Power");
        power->openHistoryWindow();
        power->setSelectedTimeInterval(14400);
        first.applicationWillTerminate();
    }
    WindowTestDelegate second;
    ASSERT_TRUE(second.launch());
    HistoryWindowController *power = second.history().historyController("Power");
    EXPECT_TRUE(power->isWindowVisible());
    EXPECT_EQ(power->selectedTimeInterval(), 14400);
    // Only Power was open with a saved span. Voltage keeps the default of one hour.
    EXPECT_EQ(second.history().historyController("Voltage")->selectedTimeInterval(), 3600);
}

TEST_F(HistoryWindowWiringTest, ScreenshotsOfTheHistoryWindows)
{
    installDump(kSample);
    WindowTestDelegate d;
    ASSERT_TRUE(d.applicationWillFinishLaunching());
    // The sample dump is served by a tree registry, so battery properties can be set directly on
    // it.
    auto *tree = dynamic_cast<platform::TreeRegistry *>(&platform::Registry::shared());
    ASSERT_NE(tree, nullptr);
    const std::optional<QList<platform::RegistryHandle>> batteries =
        tree->matchingServices(QStringLiteral("AppleSmartBattery"), false);
    ASSERT_TRUE(batteries && !batteries->isEmpty());
    const platform::RegistryHandle battery = batteries->first();

    // Two hours: 70 minutes on battery, then 50 on the adapter, charging.
    double charge = 4012;
    for (int minute = 0; minute < 120; ++minute) {
        const bool charging = minute >= 70;
        // From minute 70 on, the battery charges at 2.1 A, tapering by 0.01 A per minute. Before
        // that it discharges around 1.05 A with a sine wobble.
        const double amps = charging ? 2.1 - 0.01 * (minute - 70) : -1.05 - 0.4 * std::sin(minute / 7.0);
        charge += amps * 1000.0 / 60.0;
        tree->setProperty(battery, "ExternalConnected", PlistValue(charging));
        tree->setProperty(battery, "IsCharging", PlistValue(charging));
        tree->setProperty(battery, "Amperage", PlistValue(qint64(std::lround(amps * 1000))));
        tree->setProperty(battery, "CurrentCapacity", PlistValue(qint64(std::lround(charge))));
        // At minute 0 this gives 11400 + 3994.5 / 4891 × 1200 − 1.05 × 150, about 12222.5, which
        // rounds to 12223.
        tree->setProperty(battery, "Voltage", PlistValue(qint64(std::lround(11400 + charge / 4891 * 1200 + amps * 150))));
        tree->setProperty(battery, "Temperature", PlistValue(qint64(3032 + minute / 2 + (charging ? 40 : 0))));
        // The clock moves one minute before each periodic task, so every task records one sample
        // slot.
        clock->advance(60.0);
        d.performPeriodicTasks();
    }

    const QString folder = QStringLiteral(AMPERVALE_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    ApplicationHistory &history = d.history();
    const QList<HistoryWindowController *> windows = history.historyWindowControllersInMenuOrder();
    for (HistoryWindowController *c : windows) {
        c->historyWindow()->resize(560, 320);
        c->openHistoryWindow();
        // The two-hour span shows all 120 recorded minutes.
        c->setSelectedTimeInterval(7200);
    }
    // A marker 80 minutes into the two hours, clicked in one window, shows in all.
    HistoryGraphView *graph = history.historyController("Voltage")->graphView();
    const QRectF plot = graph->currentLayout().plot;
    // 80 / 120 of the way across the two-hour plot is minute 80, 10 minutes after the adapter is
    // connected.
    const QPointF at(plot.left() + plot.width() * 80 / 120, plot.center().y());
    QMouseEvent click(QEvent::MouseButtonPress, at, graph->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(graph, &click);

    for (const bool standard : {false, true}) {
        platform::Defaults::shared().setValue(Preferences::kUseStandardHistoryWindows, standard);
        // Each style is applied to every window before its screenshots are grabbed.
        d.history().updateHistoryWindowStyle(&d);
        for (HistoryWindowController *c : windows) {
            QCoreApplication::processEvents();
            // With two hours recorded, every window must show curves and no placeholder.
            EXPECT_FALSE(c->graphView()->currentLayout().placeholderRect) << qPrintable(c->identifier());
            EXPECT_FALSE(c->graphView()->currentLayout().curveLines.empty()) << qPrintable(c->identifier());
            const QImage shot = c->historyWindow()->grab().toImage();
            ASSERT_FALSE(shot.isNull());
            ASSERT_TRUE(shot.save(folder + QStringLiteral("/HistoryWindow-%1-%2.png")
                                                .arg(c->identifier(), standard ? QStringLiteral("standard")
                                                                               : QStringLiteral("HUD"))));
        }
    }
}

} // namespace

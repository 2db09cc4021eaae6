/*
 * Checks what setting up the history from a table produces: one window controller per target, one
 * 48-hour buffer per dataset, and items in the main menu's Window menu. MainMenu builds a small
 * menu bar with an optional tagged anchor item, so the tests can see where history items are
 * inserted and which tags and shortcuts they get. Controllers are looked up by target and ordered
 * by the datasets' sort order. They receive adoption values and refresh requests through
 * ApplicationHistory. Other tests cover setup failing when the bundle has no table, and the
 * controller's own rules for titles and curves.
 */
#include "app/history/ApplicationHistory.h"

#include "HistoryTestSupport.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <gtest/gtest.h>

using namespace historytest;
using platform::LogCapture;

namespace {

// A main menu like the application's: ..., Window, Help. The Window menu has an item tagged 4006
// between two others (or none).
struct MainMenu
{
    // When withAnchor is false, the Window menu has only two items, which the anchorless test uses
    // to see where history items go.
    explicit MainMenu(bool withAnchor = true)
    {
        bar.addMenu(QStringLiteral("File"));
        window = bar.addMenu(QStringLiteral("Window"));
        bar.addMenu(QStringLiteral("Help"));
        window->addAction(QStringLiteral("Overview"));
        if (withAnchor)
            window->addAction(QStringLiteral("Capacity Log Graph"))->setProperty("tag", 4006);
        window->addAction(QStringLiteral("Open All History Windows"));
    }
    QStringList titles() const
    {
        QStringList t;
        for (QAction *a : window->actions())
            t.append(a->text());
        return t;
    }
    QMenuBar bar;
    QMenu *window = nullptr;
};

class HistorySetupTest : public HistoryFixture
{
protected:
    // Three datasets with the targets A, A and B and the sort orders 1, 1 and 0.
    static HistoryConfiguration threeDatasets()
    {
        QList<Entry> e = {{"a1", "A", "First curve", "mAh"}, {"a2", "A", "Second curve", "mAh"}, {"b", "B", "Third curve", "V"}};
        e[0].sortOrder = e[1].sortOrder = 1;
        e[0].isCapacity = e[1].isCapacity = true;
        e[1].precision = 2;   // the last entry of a target sets its options
        // Only B draws temperatures, which the refresh test relies on.
        e[2].isTemperature = true;
        return configuration(e);
    }
};

TEST_F(HistorySetupTest, MakesOneWindowPerTargetWithItsCurvesAndMenuItemsInSortOrder)
{
    MainMenu menu;
    ApplicationHistory history;
    ASSERT_TRUE(history.setupHistoryConfiguration(threeDatasets(), "TESTSERIAL", &menu.bar));

    // Target labels sort by ascending sort order: B has 0 and both A datasets have 1, so B comes
    // first.
    EXPECT_EQ(history.historySortedTargetLabels(), (QStringList{"B", "A"}));
    const QList<HistoryWindowController *> ordered = history.historyWindowControllersInMenuOrder();
    ASSERT_EQ(ordered.size(), 2);
    EXPECT_EQ(ordered[0], history.historyController("B"));
    EXPECT_EQ(ordered[1], history.historyController("A"));

    HistoryWindowController *a = history.historyController("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->identifier(), "A");
    EXPECT_EQ(a->historyWindow()->objectName(), "A");
    EXPECT_EQ(a->title(), "A");   // the target itself when the string table lacks it
    EXPECT_EQ(a->historyLabels(), (QStringList{"First curve", "Second curve"}));
    ASSERT_EQ(a->historyBuffers().size(), 2);
    EXPECT_EQ(a->historyBuffers()[0], history.historyBuffers()->value("a1"));
    EXPECT_EQ(a->historyBuffers()[1], history.historyBuffers()->value("a2"));
    // Every test entry has red 0.25, green 0.5 and blue 1.0, so each curve gets this color.
    EXPECT_EQ(a->historyColors()[0], QColor::fromRgbF(0.25f, 0.5f, 1.0f));
    EXPECT_EQ(a->historyUnit(), "mAh");
    // The value 2 comes from the second A entry, which the table lists after the first.
    EXPECT_EQ(a->valuePrecision(), 2);
    // IsCapacity on the A datasets is what allows a percentage scale.
    EXPECT_TRUE(a->canSupportPercentage());
    EXPECT_FALSE(a->isForTemperature());
    EXPECT_TRUE(history.historyController("B")->isForTemperature());

    // Fresh 48-hour buffers, one per dataset.
    ASSERT_EQ(history.historyBuffers()->size(), 3);
    for (const auto &buffer : *history.historyBuffers()) {
        // At 60 seconds per slot, 2880 slots hold 2880 × 60 = 172800 seconds, or 48 hours.
        EXPECT_EQ(buffer->capacity(), 2880u);
        EXPECT_EQ(buffer->timeResolution(), 60.0);
    }

    // Window menu: B (Ctrl+3, 4007), then A (Ctrl+4, 4008), right after the item tagged 4006.
    EXPECT_EQ(menu.titles(), (QStringList{"Overview", "Capacity Log Graph", "History 'B'", "History 'A'",
                                          "Open All History Windows"}));
    QAction *itemB = menu.window->actions()[2];
    QAction *itemA = menu.window->actions()[3];
    // Tags count up from the anchor's 4006 in menu order, and shortcuts count up the same way from
    // Ctrl+3.
    EXPECT_EQ(itemB->property("tag").toInt(), 4007);
    EXPECT_EQ(itemA->property("tag").toInt(), 4008);
    EXPECT_EQ(itemB->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_3));
    EXPECT_EQ(itemA->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_4));
    EXPECT_EQ(itemA->property("action").toString(), "openHistoryWindow:");
    // The item carries its target in representedObject, and passing the item to openHistoryWindow
    // below opens A's window.
    EXPECT_EQ(itemA->property("representedObject").toString(), "A");

    // The item's command opens the window of its target.
    EXPECT_FALSE(a->isWindowVisible());
    history.openHistoryWindow(itemA);
    EXPECT_TRUE(a->isWindowVisible());
    // Only the window just opened counts as visible, and B stays hidden.
    EXPECT_EQ(history.visibleHistoryTargets(), QStringList{"A"});
    EXPECT_EQ(history.visibleHistoryWindows(), QList<QWidget *>{a->historyWindow()});
}

TEST_F(HistorySetupTest, MenuItemsAreMadeOnceAndGoToTheTopWithoutTheAnchor)
{
    MainMenu menu;
    ApplicationHistory history;
    history.setupHistoryConfiguration(threeDatasets(), "TESTSERIAL", &menu.bar);
    // A second insertion returns no new items and leaves the five Window items as they were.
    EXPECT_TRUE(history.insertHistoryMenuItems(&menu.bar).isEmpty());
    EXPECT_EQ(menu.window->actions().size(), 5);

    MainMenu bare(false);
    ApplicationHistory other;
    other.setupHistoryConfiguration(threeDatasets(), "TESTSERIAL", &bare.bar);
    // Without the anchor, the items go before Overview, at the top of the Window menu.
    EXPECT_EQ(bare.titles(), (QStringList{"History 'B'", "History 'A'", "Overview", "Open All History Windows"}));
}

TEST_F(HistorySetupTest, KeyEquivalentsFollowTheCharacterTable)
{
    QList<Entry> entries;
    // Eight targets with sort orders 0 to 7 give eight history items in that order, placed after
    // Overview and the anchor.
    for (int i = 0; i < 8; ++i) {
        Entry e{QStringLiteral("k%1").arg(i), QStringLiteral("T%1").arg(i), "L"};
        e.sortOrder = i;
        entries.append(e);
    }
    MainMenu menu;
    ApplicationHistory history;
    history.setupHistoryConfiguration(configuration(entries), "TESTSERIAL", &menu.bar);
    EXPECT_EQ(menu.window->actions()[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_3));
    // The seventh item, actions[8], gets Ctrl+9, and the eighth gets Ctrl+Colon, the character
    // after '9'; its tag is 4007 + 7 = 4014.
    EXPECT_EQ(menu.window->actions()[8]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_9));
    EXPECT_EQ(menu.window->actions()[9]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Colon));
    EXPECT_EQ(menu.window->actions()[9]->property("tag").toInt(), 4014);
}

TEST_F(HistorySetupTest, EmptyLabelAddsNoCurveButTheDatasetIsStillKept)
{
    // The second dataset has an empty label.
    const HistoryConfiguration c = configuration({{"a", "A", "Shown"}, {"hidden", "A", ""}});
    ApplicationHistory history;
    history.setupHistoryConfiguration(c, "TESTSERIAL", nullptr);
    EXPECT_EQ(history.historyController("A")->historyLabels(), QStringList{"Shown"});
    // The unlabeled dataset still gets a buffer even though its window shows no curve.
    EXPECT_TRUE(history.historyBuffers()->contains("hidden"));
}

TEST_F(HistorySetupTest, WithoutTableThereIsNoHistoryAndNoArchiveIsReadOrWritten)
{
    // An archive from an earlier run that must stay as it is.
    ASSERT_TRUE(QDir().mkpath(folder()));
    {
        QFile f(archivePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier history");
    }
    MainMenu menu;
    QTemporaryDir empty;
    // An empty resource root leaves the overload without a table nothing to load.
    platform::Bundle::main().setResourceRootOverride(empty.path());
    LogCapture log;
    ApplicationHistory history;
    const bool enabled = history.setupHistoryConfiguration("TESTSERIAL", &menu.bar);
    // The override is cleared right after setup so that it does not carry into later tests.
    platform::Bundle::main().setResourceRootOverride({});

    EXPECT_FALSE(enabled);
    EXPECT_EQ(log.count("Could not setup history: configuration description not found!"), 1);
    EXPECT_FALSE(log.contains("persistent history"));
    // A failed setup leaves no buffer map at all, rather than an empty one.
    EXPECT_EQ(history.historyBuffers(), nullptr);
    EXPECT_TRUE(history.historyWindowControllersInMenuOrder().isEmpty());
    // Only the three items MainMenu made remain.
    EXPECT_EQ(menu.window->actions().size(), 3);

    // Saving fails without a configuration, and the file keeps its earlier bytes.
    EXPECT_FALSE(history.savePersistentHistory());
    QFile f(archivePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier history"));
    EXPECT_EQ(folderEntries(), QStringList{"BatteryHistory-TESTSERIAL.qvsbth"});
}

TEST_F(HistorySetupTest, AdoptionAndTicksReachTheRightWindows)
{
    ApplicationHistory history;
    history.setupHistoryConfiguration(threeDatasets(), "TESTSERIAL", nullptr);
    // Only A, whose datasets are capacities, takes the 100-percent maximum, while B stays at 0.
    history.setMaximumFor100PercentInHistoryWindows(5000.0);
    EXPECT_EQ(history.historyController("A")->maximumFor100Percent(), 5000.0);
    EXPECT_EQ(history.historyController("B")->maximumFor100Percent(), 0.0);

    int refreshedA = 0, refreshedB = 0;
    QObject::connect(history.historyController("A"), &HistoryWindowController::graphNeedsDisplay, [&] { ++refreshedA; });
    QObject::connect(history.historyController("B"), &HistoryWindowController::graphNeedsDisplay, [&] { ++refreshedB; });
    history.openHistoryWindowForTarget("B");
    // The counter is reset after opening B so that only the refresh under test is counted.
    refreshedB = 0;
    // Only visible windows refresh: B was opened, and A never was.
    history.refreshVisibleHistoryGraphs();
    EXPECT_EQ(refreshedA, 0);
    EXPECT_EQ(refreshedB, 1);
    history.refreshTemperatureHistoryGraphs();   // B draws temperatures
    EXPECT_EQ(refreshedA, 0);
    EXPECT_EQ(refreshedB, 2);
}

TEST(HistoryWindowController, TitleIsSetOnceAndIncompleteCurvesAreIgnored)
{
    HistoryWindowController c("T");
    c.setTitle("First");
    // The second setTitle is ignored because a title is already set.
    c.setTitle("Second");
    EXPECT_EQ(c.title(), "First");
    auto buffer = HistoryArchive::freshBuffer();
    // A null buffer, an invalid color and an empty label each make addHistoryBuffer add nothing,
    // so the buffer, color and label lists stay the same length.
    c.addHistoryBuffer(nullptr, Qt::red, "L");
    c.addHistoryBuffer(buffer, QColor(), "L");
    c.addHistoryBuffer(buffer, Qt::red, "");
    EXPECT_TRUE(c.historyBuffers().isEmpty());
    c.addHistoryBuffer(buffer, Qt::red, "L");
    EXPECT_EQ(c.historyBuffers().size(), 1);
    EXPECT_EQ(c.historyColors().size(), 1);
    EXPECT_EQ(c.historyLabels().size(), 1);
}

} // namespace

// The tray item with the headless tray: its picture and title for a table of levels, its menu
// lines, the main menu's commands in its menu, the switches, the settings item, the activation
// policy and its failure without a system tray.

#include "../AppTestSupport.h"
#include "../WindowTestDelegate.h"
#include "common/WaitUntil.h"

#include "app/ApplicationDelegate.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/tray/TrayFeature.h"
#include "app/preferences/Preferences.h"
#include "app/tray/StatusItemController.h"
#include "app/tray/StatusItemImage.h"

#include "platform/Defaults.h"
#include "platform/TaskBar.h"
#include "platform/fake/FakeTray.h"
#include "support/QVSMinuteToTimeTransformer.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QUrl>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>

using namespace app_test;
using platform::Defaults;

namespace {

QAction *itemTitled(QMenu *menu, const QString &title)
{
    for (QAction *item : menu->actions())
        if (item->text() == title)
            return item;
    return nullptr;
}

// The rows of image (top to bottom) that hold ink: the first and the last.
std::pair<int, int> inkRows(const QImage &image, int fromRow, int toRow)
{
    int first = -1, last = -1;
    for (int y = fromRow; y <= toRow && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

QStringList titles(QMenu *menu)
{
    QStringList out;
    for (QAction *item : menu->actions())
        out << (item->isSeparator() ? QStringLiteral("---") : item->text());
    return out;
}

// Receives the URLs the desktop is asked to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void open(const QUrl &url) { urls << url; }
    QList<QUrl> urls;
};

class StatusItemTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        installBatteries({notebookBattery()});
        delegate = windowTestDelegate();
        delegate->setDelayedCall([this](int delayMs, std::function<void()> call) {
            delays << delayMs;
            delayed.push_back(std::move(call));
        });
        ASSERT_TRUE(delegate->applicationWillFinishLaunching());
        status = delegate->tray().statusItemController();
        ASSERT_NE(status, nullptr);
    }

    void TearDown() override
    {
        delegate.reset();
        AppTest::TearDown();
    }

    void setPreferences(bool display, bool percentage, bool omitsIcon, bool removeDockIcon)
    {
        Defaults &d = Defaults::shared();
        d.setValue(Preferences::kMenuBarDisplay, display);
        d.setValue(Preferences::kMenuBarShowsPercentage, percentage);
        d.setValue(Preferences::kMenuBarOmitsIcon, omitsIcon);
        d.setValue(Preferences::kRemoveDockIconForMenuBarIcon, removeDockIcon);
    }

    platform::FakeTray &tray() { return testEnvironment.tray(); }

    std::unique_ptr<ApplicationDelegate> delegate;
    StatusItemController *status = nullptr;
    QList<int> delays;
    std::vector<std::function<void()>> delayed;
};

} // namespace

TEST_F(StatusItemTest, PictureAndTitleFollowLevelWarningChargingAndPanel)
{
    const QColor red(215, 30, 30);
    const struct Case {
        double percent;
        bool warning, charging, darkPanel;
        const char *image;
        double gauge;
        const char *title;
    } cases[] = {
        {-1.0, false, false, false, "MenuBarNoBatt", -1.0, ""},
        {0.0, false, false, false, "MenuBar", 3.2, "0%"},
        {19.0, false, false, false, "MenuBar", 3.2, "19%"},
        {20.0, false, false, false, "MenuBar", 3.2, "20%"},
        {50.0, false, false, false, "MenuBar", 8.0, "50%"},
        {57.6, false, false, false, "MenuBar", 16.0 * 0.576, "58%"},   // rounded to the nearest whole percent
        {100.0, false, false, false, "MenuBar", 16.0, "100%"},
        {120.0, false, false, false, "MenuBar", 16.0, ""},
        {50.0, true, false, false, "MenuBar", 8.0, "50%"},
        {50.0, false, true, false, "MenuBar", 8.0, "50%"},
        {50.0, false, true, true, "MenuBarHi", 8.0, "50%"},
        {-1.0, false, false, true, "MenuBarNoBattHi", -1.0, ""},
    };
    status->setIsShowingPercentage(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << " warning " << c.warning << " charging " << c.charging
                                        << " dark " << c.darkPanel);
        tray().textColor = c.darkPanel ? QColor(Qt::white) : QColor(Qt::black);
        status->setPercentageValue(c.percent, c.warning, c.charging);
        EXPECT_EQ(StatusItemImage::baseImageName(c.percent / 100.0, tray().textColor), QString::fromLatin1(c.image));
        EXPECT_DOUBLE_EQ(StatusItemImage::gaugeWidth(c.percent / 100.0), c.gauge);
        EXPECT_EQ(status->title(), QString::fromLatin1(c.title));
        EXPECT_EQ(tray().image(), status->image());

        // The gauge's own picture, at the right of the title: its level bar and the bolt.
        StatusItemAppearance gaugeOnly = status->appearance();
        gaugeOnly.title.clear();
        const QImage gauge = StatusItemImage::render(gaugeOnly);
        ASSERT_EQ(gauge.size(), QSize(26, 22));
        const QColor bar = gauge.pixelColor(5, 11);
        if (c.percent < 0) {
            EXPECT_EQ(bar.alpha(), 0);
        } else if (!c.charging) {
            EXPECT_EQ(bar.rgb(), (c.warning ? red : tray().textColor).rgb());
        }
        if (c.charging) {
            const QColor bolt = gauge.pixelColor(12, 11);
            EXPECT_EQ(qGray(bolt.rgb()) > 127, !c.darkPanel);   // white on a dark-text panel, black on a light one
        }
        if (c.percent > 0 && c.percent < 100 && c.gauge < 16.0) {
            EXPECT_EQ(gauge.pixelColor(19, 11).alpha(), 0);   // beyond the bar
        }
        // With a title the picture is a square the host does not shrink; the gauge alone is 26 x 22.
        EXPECT_EQ(status->image().size(), status->title().isEmpty() ? QSize(26, 22) : QSize(22, 22));
        // The number's own level bar along the bottom edge: red at the warning level only.
        if (!status->title().isEmpty()) {
            EXPECT_EQ(status->image().pixelColor(3, 19).rgb(), (c.warning ? red : tray().textColor).rgb());
        }
    }
    // The diagnostic frame shows the picture's bounds.
    StatusItemAppearance framed = status->appearance();
    EXPECT_EQ(StatusItemImage::render(framed).pixelColor(0, 0).alpha(), 0);
    framed.showsLimits = true;
    EXPECT_GT(StatusItemImage::render(framed).pixelColor(0, 0).alpha(), 0);
}

// With nothing known of the panel, each form of the picture brings a dark plate of its own under
// light artwork, so it reads on a light panel as on a dark one.
TEST_F(StatusItemTest, WithNothingKnownOfThePanelThePictureBringsItsOwnPlate)
{
    tray().textColor = QColor();
    status->setIsShowingPercentage(true);
    status->setPercentageValue(82.0, false, false);
    const struct Case {
        const char *name;
        bool percentage, suppress;
    } cases[] = {{"gauge", false, false}, {"number and bar", true, false}, {"number", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        status->setIsShowingPercentage(c.percentage);
        status->setIsSuppressingIcon(c.suppress);
        for (qreal scale : {1.0, 2.0}) {
            const QImage image = tray().imageAt(scale).convertToFormat(QImage::Format_ARGB32);
            int plate = 0, light = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor p = image.pixelColor(x, y);
                    plate += p.alpha() > 200 && qGray(p.rgb()) < 80;
                    light += p.alpha() > 200 && qGray(p.rgb()) > 200;
                }
            const int all = image.width() * image.height();
            EXPECT_GT(plate, all / 3) << "scale " << scale;
            EXPECT_GT(light, all / 20) << "scale " << scale;
        }
    }
}

// The desktop may tell the panel's colour late (a slow settings portal) or change it: the picture is
// drawn again for it at once, without waiting for a tick.
TEST_F(StatusItemTest, APanelColourToldLaterRedrawsThePictureAtOnce)
{
    tray().textColor = QColor();
    status->setIsShowingPercentage(true);
    status->setPercentageValue(82.0, false, false);
    const int drawn = tray().imageCount;
    tray().setPanelTextColor(Qt::black);
    EXPECT_EQ(tray().imageCount, drawn + 1);
    EXPECT_EQ(status->appearance().textColor, QColor(Qt::black));
    const QImage image = tray().imageAt(1.0).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_FALSE(image.pixelColor(x, y).alpha() > 200 && qGray(image.pixel(x, y)) > 200)
                << "no plate, no light artwork at " << x << "," << y;
}

TEST_F(StatusItemTest, AnEmptyTitleBringsTheSuppressedIconBackAndAnUnchangedTickDrawsNothing)
{
    setPreferences(true, true, true, false);
    delegate->tray().changeMenuBarDisplay(false);
    delegate->updateOutputChannels();
    EXPECT_EQ(status->title(), QStringLiteral("50%"));
    EXPECT_FALSE(status->appearance().showsGauge);
    StatusItemAppearance withGauge = status->appearance();
    withGauge.showsGauge = true;
    EXPECT_EQ(status->image().size(), QSize(22, 22));   // the number alone
    EXPECT_NE(status->image(), StatusItemImage::render(withGauge));
    EXPECT_EQ(tray().toolTip(), QStringLiteral("Ampervale 50%"));

    const int drawn = tray().imageCount;
    delegate->updateOutputChannels();
    EXPECT_EQ(tray().imageCount, drawn);

    status->setPercentageValue(-1.0, false, false);   // no battery: no title, so the gauge shows
    EXPECT_EQ(status->title(), QString());
    EXPECT_EQ(status->image().size(), QSize(26, 22));
    EXPECT_EQ(tray().toolTip(), QStringLiteral("Ampervale"));
}

TEST_F(StatusItemTest, ThePercentageIsALargeNumberInASquareAtEveryScale)
{
    status->setIsShowingPercentage(true);
    status->setPercentageValue(82.0, false, false);
    EXPECT_EQ(status->title(), QStringLiteral("82%"));
    EXPECT_EQ(tray().toolTip(), QStringLiteral("Ampervale 82%"));   // the whole text stays here
    EXPECT_EQ(StatusItemImage::numberText(status->title()), QStringLiteral("82"));
    const struct Case {
        bool suppress;
        qreal scale;
        int minimumNumberHeight;   // px at scale 1
    } cases[] = {{true, 1.0, 15}, {true, 2.0, 15}, {false, 1.0, 11}, {false, 2.0, 11}, {false, 1.5, 11}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "suppress " << c.suppress << " scale " << c.scale);
        status->setIsSuppressingIcon(c.suppress);
        // The picture a host gets when it asks for this scale: drawn at it, not scaled.
        const QImage image = tray().imageAt(c.scale);
        EXPECT_EQ(image, StatusItemImage::render(status->appearance(), c.scale));
        const int side = qRound(22 * c.scale);
        EXPECT_EQ(image.size(), QSize(side, side));
        EXPECT_DOUBLE_EQ(image.devicePixelRatio(), c.scale);
        const int numberRows = c.suppress ? side - 1 : qRound(15 * c.scale) - 1;
        const auto [first, last] = inkRows(image, 0, numberRows);
        ASSERT_GE(first, 0);
        EXPECT_GE(last - first + 1, c.minimumNumberHeight * c.scale);
        // With the gauge, a level bar along the bottom edge, apart from the number.
        const auto [gapFirst, gapLast] = inkRows(image, qRound(15 * c.scale), qRound(16 * c.scale) - 1);
        EXPECT_EQ(gapFirst < 0, !c.suppress);
        EXPECT_GE(inkRows(image, qRound(17 * c.scale), side - 1).first, 0);
    }

    // The gauge alone at 2x: twice the pixels, the level bar where it is at 1x.
    status->setIsShowingPercentage(false);
    const QImage gauge = tray().imageAt(2.0);
    EXPECT_EQ(gauge.size(), QSize(52, 44));
    EXPECT_EQ(gauge.pixelColor(10, 22).rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(gauge.pixelColor(36, 22).alpha(), 0);   // beyond the bar of 82 %
}

TEST_F(StatusItemTest, ATrayHostThatEndsBringsTheWindowsBackAndOneThatStartsAppliesTheChoice)
{
    QMainWindow *overview = delegate->overviewWindow();
    overview->show();
    // No tray at start-up: the choice is kept (no beep) and waits for a host.
    tray().available = false;
    setPreferences(true, true, false, true);
    delegate->tray().changeMenuBarDisplay(false);
    delegate->tray().updateDockSupportModeAfterUserInteraction(false);
    EXPECT_EQ(delegate->tray().activationPolicy(), 0);
    EXPECT_EQ(alerts->beepCount(), 0);
    EXPECT_TRUE(Defaults::shared().boolValue(Preferences::kRemoveDockIconForMenuBarIcon));

    tray().setHostPresent(true);
    EXPECT_EQ(delegate->tray().activationPolicy(), 1);
    EXPECT_FALSE(delegate->mainMenuBar()->isVisible());
    EXPECT_TRUE(overview->windowFlags().testFlag(Qt::Tool));

    // The host ends: the windows and the menu bar come back; the preferences stay as they are.
    tray().setHostPresent(false);
    EXPECT_EQ(delegate->tray().activationPolicy(), 0);
    EXPECT_TRUE(delegate->mainMenuBar()->isVisible());
    EXPECT_FALSE(overview->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(Defaults::shared().boolValue(Preferences::kRemoveDockIconForMenuBarIcon));
    EXPECT_TRUE(Defaults::shared().boolValue(Preferences::kMenuBarDisplay));
    tray().setHostPresent(true);
    EXPECT_EQ(delegate->tray().activationPolicy(), 1);
    EXPECT_EQ(alerts->beepCount(), 0);
}

TEST_F(StatusItemTest, OnlyTheApplicationsOwnWindowsLeaveTheTaskBar)
{
    // A window the window manager never sees (as the tray item's own window).
    QWidget unmanaged(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    unmanaged.show();
    setPreferences(true, false, false, true);
    delegate->tray().changeMenuBarDisplay(true);
    ASSERT_EQ(delegate->tray().activationPolicy(), 1);
    EXPECT_FALSE(unmanaged.windowFlags().testFlag(Qt::Tool));
    // A window shown later, while running from the tray, leaves the task bar too.
    delegate->preferences().showPreferencesWindow();
    QWidget *preferences = delegate->preferences().window();
    EXPECT_TRUE(waitUntil([&] { return preferences->windowFlags().testFlag(Qt::Tool); }));
    EXPECT_TRUE(preferences->isVisible());

    // So do windows of every other kind a task bar lists: a sheet (a dialog of the overview) and a
    // tool window that stays on top (a heads-up history window); each keeps its kind, and a menu is
    // left alone. When the tray goes away they all come back.
    QDialog sheet(delegate->overviewWindow(), Qt::Dialog);
    sheet.setWindowModality(Qt::WindowModal);
    QWidget headUp(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    for (QWidget *window : {static_cast<QWidget *>(&sheet), &headUp, static_cast<QWidget *>(&menu)})
        window->show();
    EXPECT_TRUE(waitUntil([&] { return platform::TaskBar::skipsTaskBar(&sheet) && platform::TaskBar::skipsTaskBar(&headUp); }))
        << "sheet " << platform::TaskBar::skipsTaskBar(&sheet) << ", tool window " << platform::TaskBar::skipsTaskBar(&headUp);
    EXPECT_FALSE(platform::TaskBar::skipsTaskBar(&menu));
    EXPECT_EQ(sheet.windowType(), Qt::Dialog);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(headUp.windowType(), Qt::Tool);
    tray().setHostPresent(false);
    ASSERT_EQ(delegate->tray().activationPolicy(), 0);
    for (QWidget *window : {static_cast<QWidget *>(&sheet), &headUp, preferences})
        EXPECT_FALSE(platform::TaskBar::skipsTaskBar(window)) << window->metaObject()->className();
    EXPECT_EQ(sheet.windowType(), Qt::Dialog);
    EXPECT_EQ(headUp.windowType(), Qt::Tool);
    EXPECT_FALSE(preferences->windowFlags().testFlag(Qt::Tool));
    menu.hide();
}

TEST_F(StatusItemTest, TheMainMenusTraySwitchesCarryCheckMarksAndAreNotCopiedTwice)
{
    QAction *suppress = delegate->mainMenuBar()->findChild<QAction *>(QStringLiteral("actionMenuBarIconSuppression"));
    QAction *percentage = delegate->mainMenuBar()->findChild<QAction *>(QStringLiteral("actionMenuBarPercentage"));
    ASSERT_NE(suppress, nullptr);
    ASSERT_NE(percentage, nullptr);
    EXPECT_EQ(suppress->text(), status->toggleHideIconItem()->text());   // one name
    EXPECT_TRUE(suppress->isCheckable());
    EXPECT_TRUE(percentage->isCheckable());
    delegate->tray().toggleMenuBarPercentage();
    delegate->tray().toggleMenuBarIconSuppression();
    EXPECT_TRUE(percentage->isChecked());
    EXPECT_TRUE(suppress->isChecked());
    delegate->tray().toggleMenuBarPercentage();   // the icon comes back with the percentage off
    EXPECT_FALSE(percentage->isChecked());
    EXPECT_FALSE(suppress->isChecked());

    status->setCanReplaceMainMenu(true);
    EXPECT_EQ(titles(status->menu()).count(status->toggleHideIconItem()->text()), 1) << titles(status->menu()).join(QLatin1Char('|')).toStdString();
}

TEST_F(StatusItemTest, MenuLinesTellConditionTimeAndPowerSource)
{
    delegate->updateOutputChannels();
    const QVSSmartBattery *battery = delegate->batteryUnit();
    ASSERT_NE(battery, nullptr);
    EXPECT_EQ(status->healthConditionItem()->text(), QStringLiteral("Condition: ") + battery->presentedHealthAssessment());
    EXPECT_TRUE(status->healthConditionItem()->icon().isNull());
    const QString time = QVSMinuteToTimeTransformer().transformedValue(QVariant::fromValue(quint64(185))).toString().trimmed();
    EXPECT_EQ(status->remainingTimeItem()->text(), time + QStringLiteral(" Remaining"));
    EXPECT_EQ(status->powerSourceItem()->text(), QStringLiteral("Power Source: Battery"));
    for (QAction *line : {status->healthConditionItem(), status->remainingTimeItem(), status->powerSourceItem()})
        EXPECT_FALSE(line->isEnabled());

    const struct { qint64 minutes; bool computed; } times[] = {{1439, true}, {1440, false}};
    for (const auto &t : times) {
        setBatteryProperty(0, QStringLiteral("TimeRemaining"), PlistValue(t.minutes));
        delegate->updateOutputChannels();
        EXPECT_EQ(status->remainingTimeItem()->text() == QStringLiteral("Time is computed..."), !t.computed) << t.minutes;
    }

    powerSources->sources = QList<PlistValue::Dict>{{{"Type", "InternalBattery"}, {"Transport Type", "Internal"},
                                                      {"Is Present", true},
                                                      {"BatteryHealthCondition", "Permanent Battery Failure"}}};
    delegate->updateOutputChannels();
    EXPECT_EQ(status->healthConditionItem()->text(), QStringLiteral("Condition: Service Battery"));
    EXPECT_FALSE(status->healthConditionItem()->icon().isNull());

    status->updateMenuWithDataFromBattery(nullptr);
    EXPECT_EQ(status->healthConditionItem()->text(), QStringLiteral("Battery Not Present"));
    EXPECT_FALSE(status->healthConditionItem()->icon().isNull());   // kept as it was
    EXPECT_EQ(status->remainingTimeItem()->text(), QString());
    EXPECT_EQ(status->powerSourceItem()->text(), QStringLiteral("Power Source: Power Adapter"));
}

TEST_F(StatusItemTest, RunningFromTheTrayCopiesTheTaggedMainMenuCommands)
{
    // A menu without tagged items contributes nothing.
    QMenu *untagged = delegate->mainMenuBar()->addMenu(QStringLiteral("Untagged"));
    untagged->addAction(QStringLiteral("Plain"))->setProperty("action", QStringLiteral("openOverviewWindow:"));

    EXPECT_TRUE(itemTitled(status->menu(), QStringLiteral("Show Overview Window")));
    setPreferences(true, false, false, true);
    delegate->tray().changeMenuBarDisplay(false);
    ASSERT_TRUE(status->canReplaceMainMenu());
    QMenu *menu = status->menu();
    EXPECT_EQ(tray().menu(), menu);
    const QStringList lines = titles(menu);
    EXPECT_FALSE(lines.contains(QStringLiteral("Show Overview Window")));
    EXPECT_FALSE(lines.contains(QStringLiteral("Untagged:")));
    for (const char *line : {"Ampervale:", "Quit Ampervale", "Preferences…", "File:", "Window:", "Overview",
                             "Capacity Log Graph", "Help:", "Ampervale Manual", "Show Percentage"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    EXPECT_FALSE(lines.contains(QStringLiteral("Close Window")));   // untagged
    EXPECT_LT(lines.indexOf(QStringLiteral("Ampervale:")), lines.indexOf(QStringLiteral("Quit Ampervale")));

    // Every copy and switch is registered with the command it stands for; the copy keeps its tag.
    QAction *overview = itemTitled(menu, QStringLiteral("Overview"));
    ASSERT_NE(overview, nullptr);
    const auto found = delegate->tray().registeredMenuItems().find(identityOfMenuItem(overview));
    ASSERT_NE(found, delegate->tray().registeredMenuItems().end());
    EXPECT_EQ(found->action, QStringLiteral("openOverviewWindow:"));
    EXPECT_EQ(overview->property("tag").toInt(), 5030);
    EXPECT_TRUE(delegate->tray().registeredMenuItems().contains(
        identityOfMenuItem(status->togglePercentageItem())));

    // Choosing a copy runs the command; a sender that is not registered runs nothing.
    ASSERT_FALSE(delegate->overviewWindow()->isVisible());
    QAction stranger(QStringLiteral("Stranger"));
    delegate->tray().performWithActivationHandlingActionForMenuItem(&stranger);
    delegate->tray().performWithActivationHandlingActionForMenuItem(nullptr);
    EXPECT_FALSE(delegate->overviewWindow()->isVisible());
    overview->trigger();
    EXPECT_TRUE(delegate->overviewWindow()->isVisible());
    // The copies are validated as the main menu's items are.
    status->validateMenu();
    EXPECT_FALSE(itemTitled(menu, QStringLiteral("Stack History Windows"))->isEnabled());
    EXPECT_TRUE(itemTitled(menu, QStringLiteral("Quit Ampervale"))->isEnabled());

    // Back to the windows: the copies go.
    setPreferences(true, false, false, false);
    delegate->tray().changeMenuBarDisplay(false);
    EXPECT_TRUE(delegate->tray().registeredMenuItems().isEmpty());
    EXPECT_TRUE(itemTitled(status->menu(), QStringLiteral("Show Overview Window")));
}

TEST_F(StatusItemTest, SwitchesKeepPreferencesFlagsAndCheckMarksTogether)
{
    setPreferences(true, false, false, false);
    delegate->tray().changeMenuBarDisplay(false);
    EXPECT_TRUE(tray().isVisible());
    QAction probe;
    probe.setProperty("tag", StatusItemHost::kTagMenuBarIconSuppression);
    EXPECT_FALSE(delegate->validateMenuItem(&probe));

    status->togglePercentageItem()->trigger();
    EXPECT_TRUE(Defaults::shared().boolValue(Preferences::kMenuBarShowsPercentage));
    EXPECT_TRUE(status->togglePercentageItem()->isChecked());
    EXPECT_TRUE(delegate->validateMenuItem(&probe));
    status->validateMenu();   // as before the menu shows
    status->toggleHideIconItem()->trigger();
    EXPECT_TRUE(status->isSuppressingIcon());
    EXPECT_TRUE(status->toggleHideIconItem()->isChecked());

    // Switching the percentage off brings the icon back: both preferences and both checks go off.
    delegate->tray().toggleMenuBarPercentage();
    EXPECT_FALSE(Defaults::shared().boolValue(Preferences::kMenuBarShowsPercentage));
    EXPECT_FALSE(Defaults::shared().boolValue(Preferences::kMenuBarOmitsIcon));
    EXPECT_FALSE(status->togglePercentageItem()->isChecked());
    EXPECT_FALSE(status->toggleHideIconItem()->isChecked());
    EXPECT_TRUE(status->appearance().showsGauge);
    EXPECT_EQ(delegate->tray().activationPolicy(), 0);   // the switches leave the policy alone

    // Hiding the item clears running from the tray; a stored omit-icon without percentage is cleared.
    setPreferences(false, false, true, true);
    delegate->tray().changeMenuBarDisplay(false);
    EXPECT_FALSE(tray().isVisible());
    EXPECT_FALSE(Defaults::shared().boolValue(Preferences::kMenuBarOmitsIcon));
    EXPECT_FALSE(Defaults::shared().boolValue(Preferences::kRemoveDockIconForMenuBarIcon));
}

TEST_F(StatusItemTest, ActivationPolicySwitchesInProcessAndFailsWithoutATray)
{
    QMainWindow *overview = delegate->overviewWindow();
    overview->show();
    setPreferences(true, false, false, true);
    delegate->tray().changeMenuBarDisplay(true);
    EXPECT_EQ(delegate->tray().activationPolicy(), 1);
    EXPECT_FALSE(delegate->mainMenuBar()->isVisible());
    EXPECT_TRUE(overview->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(overview->isVisible());
    ASSERT_EQ(delays, QList<int>{1000});
    EXPECT_FALSE(delegate->preferences().window()->isVisible());
    delayed.front()();
    EXPECT_TRUE(delegate->preferences().window()->isVisible());

    // Back to the windows, in this process: nothing ends, nothing is saved early.
    Defaults::shared().setValue(Preferences::kRemoveDockIconForMenuBarIcon, false);
    delegate->tray().changeMenuBarDisplay(true);
    EXPECT_EQ(delegate->tray().activationPolicy(), 0);
    EXPECT_TRUE(delegate->mainMenuBar()->isVisible());
    EXPECT_FALSE(overview->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(quitCodes.isEmpty());
    EXPECT_TRUE(exitStatuses.isEmpty());

    // No system tray: a beep, the preference follows the policy in force.
    tray().available = false;
    Defaults::shared().setValue(Preferences::kRemoveDockIconForMenuBarIcon, true);
    delegate->tray().changeMenuBarDisplay(true);
    EXPECT_EQ(delegate->tray().activationPolicy(), 0);
    EXPECT_EQ(alerts->beepCount(), 1);
    EXPECT_FALSE(Defaults::shared().boolValue(Preferences::kRemoveDockIconForMenuBarIcon));
    EXPECT_FALSE(status->canReplaceMainMenu());
    EXPECT_TRUE(delegate->mainMenuBar()->isVisible());

    // The desktop taking the item away while running from the tray: the windows come back.
    tray().available = true;
    setPreferences(true, false, false, true);
    delegate->tray().changeMenuBarDisplay(true);
    ASSERT_EQ(delegate->tray().activationPolicy(), 1);
    tray().removeByDesktop();
    EXPECT_FALSE(Defaults::shared().boolValue(Preferences::kMenuBarDisplay));
    EXPECT_EQ(delegate->tray().activationPolicy(), 0);
}

TEST_F(StatusItemTest, TheSettingsItemOpensTheDesktopsPowerSettingsOrIsDisabled)
{
    {
        // No power settings: no line (never a "?" for a name).
        StatusItemController none(*delegate, delegate->tray(), std::nullopt, nullptr);
        EXPECT_EQ(none.settingsItem(), nullptr);
        for (const QAction *item : none.menu()->actions())
            EXPECT_FALSE(item->text().contains(QLatin1Char('?'))) << item->text().toStdString();
    }
    {
        // Power settings without a name of their own: named by what is known, or left out.
        StatusItemController unnamed(*delegate, delegate->tray(),
                                     StatusItemController::PowerSettingsEntry{QString(), QStringLiteral("/usr/bin/settings"), {}},
                                     nullptr);
        for (const QAction *item : unnamed.menu()->actions())
            EXPECT_FALSE(item->text().contains(QLatin1Char('?'))) << item->text().toStdString();
    }
    QList<QStringList> started;
    bool starts = true;
    StatusItemController power(*delegate, delegate->tray(),
                               StatusItemController::PowerSettingsEntry{QStringLiteral("Power & <b>Sleep</b>"),
                                                                        QStringLiteral("/usr/bin/settings"),
                                                                        {QStringLiteral("power")}},
                               [&](const StatusItemController::PowerSettingsEntry &entry, QString *error) {
                                   started << (QStringList{entry.program} + entry.arguments);
                                   if (!starts)
                                       *error = QStringLiteral("cannot run");
                                   return starts;
                               });
    EXPECT_TRUE(power.settingsItem()->text().startsWith(QStringLiteral("Open Power && <b>Sleep</b>")));
    EXPECT_FALSE(power.settingsItem()->text().contains(QLatin1Char('?')));
    EXPECT_TRUE(power.settingsItem()->isEnabled());
    power.settingsItem()->trigger();
    EXPECT_EQ(started, (QList<QStringList>{{QStringLiteral("/usr/bin/settings"), QStringLiteral("power")}}));
    EXPECT_EQ(alerts->beepCount(), 0);
    starts = false;
    power.settingsItem()->trigger();
    EXPECT_EQ(alerts->beepCount(), 1);
}

TEST_F(StatusItemTest, TheAltKeySwapsTheReminderRange)
{
    Qt::KeyboardModifiers keys = Qt::NoModifier;
    delegate->preferences().setKeyboardModifiersSource([&keys] { return keys; });
    delegate->preferences().setNagACReminderLimitToDefault(true);
    delegate->preferences().changeNagNotificationLimit();
    EXPECT_EQ(delegate->preferences().reminderACSlider()->maximum(), 200);   // no Alt: nothing
    keys = Qt::AltModifier;
    delegate->preferences().changeNagNotificationLimit();
    EXPECT_EQ(delegate->preferences().reminderACSlider()->maximum(), 660);
    EXPECT_DOUBLE_EQ(delegate->preferences().reminderACThreshold(), 0.5);
    delegate->preferences().changeNagNotificationLimit();
    EXPECT_EQ(delegate->preferences().reminderACSlider()->maximum(), 200);
    EXPECT_DOUBLE_EQ(Defaults::shared().doubleValue(Preferences::kNotifyDischargeThreshold), 0.12);
}

TEST_F(StatusItemTest, TheManualOpensFromTheStringTablesAddress)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    delegate->navigateToPDFManual();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("https://www.quorvel.com/ampervale/manual.pdf"))});
    EXPECT_EQ(alerts->beepCount(), 0);
}

#include "StatusItemTest.moc"

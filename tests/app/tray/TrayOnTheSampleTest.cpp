// The tray item on the sample registry: the preferences window's tray controls change the item,
// the screenshots of the item's pictures and its menu (kept under the build folder), the Bluetooth
// lines of its menu and the notifications that fall back to it.

#include "../AppTestSupport.h"
#include "../WindowTestDelegate.h"

#include "app/ApplicationDelegate.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/tray/TrayFeature.h"
#include "app/preferences/Preferences.h"
#include "app/tray/StatusItemController.h"
#include "app/tray/StatusItemImage.h"

#include "common/TestFiles.h"
#include "platform/Defaults.h"
#include "platform/fake/FakeTray.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>

using namespace app_test;
using platform::Defaults;

namespace {

using test_files::kSample;

// Fixture: SetUp installs the sample registry dump before it builds the delegate and runs both
// launch steps, then keeps the delegate's status item controller in status for the test bodies.
class TrayOnTheSampleTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        installDump(kSample);
        delegate = windowTestDelegate();
        // A fatal failure inside SetUp makes gtest skip the test body, so no test runs against a
        // delegate whose launch was refused.
        ASSERT_TRUE(delegate->applicationWillFinishLaunching());
        delegate->applicationDidFinishLaunching();
        // status is read through delegate, which TearDown resets first; the test bodies use it
        // only while delegate is alive.
        status = delegate->tray().statusItemController();
    }

    void TearDown() override
    {
        // The delegate goes before the base tear-down, so the application objects are taken down
        // while what AppTest set up is still in place.
        delegate.reset();
        AppTest::TearDown();
    }

    // Finds the check box by its object name in the preferences window and gives nullptr when none
    // has that name; the first test calls it only after showPreferencesWindow.
    QCheckBox *box(const char *name) { return delegate->preferences().window()->findChild<QCheckBox *>(QLatin1String(name)); }

    std::unique_ptr<ApplicationDelegate> delegate;
    StatusItemController *status = nullptr;
};

// image on a panel-coloured ground, scaled up 4 times so a reviewer sees the pixels.
QImage onPanel(const QImage &image, const QColor &panel)
{
    // The output is four times the size of image, so drawImage scales it up: a 22 by 22 picture
    // becomes 88 by 88. The panel fill comes first, so transparent pixels of the picture show the
    // panel colour.
    QImage out(image.size() * 4, QImage::Format_ARGB32);
    out.fill(panel);
    QPainter p(&out);
    p.drawImage(QRect(QPoint(0, 0), out.size()), image);
    return out;
}

} // namespace

TEST_F(TrayOnTheSampleTest, ThePreferencesTrayControlsChangeTheItem)
{
    platform::FakeTray &tray = testEnvironment.tray();
    delegate->preferences().showPreferencesWindow();
    EXPECT_FALSE(tray.isVisible());   // off by default

    QCheckBox *display = box("menuBarDisplayCheckBox");
    QCheckBox *percentage = box("menuBarPercentageCheckBox");
    QCheckBox *omitsIcon = box("menuBarOmitsIconCheckBox");
    QCheckBox *removeDockIcon = box("removeDockIconCheckBox");
    // ASSERT_NE inside the loop ends the test at the first box that is missing, before a null box
    // could be clicked below.
    for (QCheckBox *b : {display, percentage, omitsIcon, removeDockIcon}) {
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    }

    // Each click below builds on the state the earlier ones left, so the order of the clicks
    // matters.
    display->click();
    EXPECT_TRUE(tray.isVisible());
    // With only the display box on, the item has no title; the percentage appears only after the
    // next click.
    EXPECT_EQ(status->title(), QString());
    percentage->click();
    EXPECT_EQ(status->title(), QStringLiteral("82%"));   // 4012 of 4891 mAh
    // The tray menu's own toggle item follows the preferences box, so both places show the same
    // state.
    EXPECT_TRUE(status->togglePercentageItem()->isChecked());
    omitsIcon->click();
    EXPECT_FALSE(status->appearance().showsGauge);
    EXPECT_TRUE(status->toggleHideIconItem()->isChecked());

    removeDockIcon->click();
    // With the dock icon removed the activation policy reads 1, the tray item may replace the main
    // menu and the window's menu bar is hidden.
    EXPECT_EQ(delegate->tray().activationPolicy(), 1);
    EXPECT_TRUE(status->canReplaceMainMenu());
    EXPECT_FALSE(delegate->mainMenuBar()->isVisible());

    // Hiding the item ends running from the tray, and the preference follows.
    display->click();
    EXPECT_FALSE(tray.isVisible());
    // The activation policy is back at 0, and the stored default is already false before any event
    // is processed.
    EXPECT_EQ(delegate->tray().activationPolicy(), 0);
    EXPECT_FALSE(Defaults::shared().boolValue(Preferences::kRemoveDockIconForMenuBarIcon));
    // Pending events run before the check box is read, so a change that reaches the box through
    // the event loop is in place.
    QCoreApplication::processEvents();
    EXPECT_FALSE(removeDockIcon->isChecked());
    // Hiding the item must not quit the application.
    EXPECT_TRUE(quitCodes.isEmpty());
}

TEST_F(TrayOnTheSampleTest, ScreenshotsOfTheTrayPicturesAndMenu)
{
    const QString folder = QStringLiteral(AMPERVALE_BINARY_DIR "/screenshots");
    // mkpath also returns true when the folder is already there, so a second run writes over the
    // earlier screenshots.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QColor lightPanel(236, 236, 236), darkPanel(40, 40, 44);
    // One row per picture; the no-battery rows pass -1.0 as the percent.
    const struct Form {
        const char *name;
        double percent;
        bool warning, charging, dark, percentage, suppress;
    } forms[] = {
        {"gauge", 82.0, false, false, false, false, false},
        {"gauge-dark", 82.0, false, false, true, false, false},
        {"percentage", 82.0, false, false, false, true, false},
        {"percentage-dark", 82.0, false, false, true, true, false},
        {"percentage-only", 82.0, false, false, true, true, true},
        {"percentage-only-light", 82.0, false, false, false, true, true},
        {"charging", 45.0, false, true, false, false, false},
        {"charging-dark", 45.0, false, true, true, true, false},
        {"warning", 8.0, true, false, false, true, false},
        {"no-battery", -1.0, false, false, false, true, true},
        {"no-battery-dark", -1.0, false, false, true, false, false},
    };
    platform::FakeTray &tray = testEnvironment.tray();
    for (const Form &f : forms) {
        // All four settings are made before the picture is read, so each screenshot shows the
        // whole row and nothing from the row before.
        tray.textColor = f.dark ? QColor(Qt::white) : QColor(Qt::black);
        status->setIsShowingPercentage(f.percentage);
        status->setIsSuppressingIcon(f.suppress);
        status->setPercentageValue(f.percent, f.warning, f.charging);
        // The 1x picture on the light or dark panel, scaled by four in onPanel.
        const QImage shot = onPanel(tray.image(), f.dark ? darkPanel : lightPanel);
        ASSERT_TRUE(shot.save(folder + QStringLiteral("/TrayIcon-%1.png").arg(QLatin1String(f.name))));
        // As a host on a 2x screen gets it.
        const QImage shot2x = onPanel(tray.imageAt(2.0), f.dark ? darkPanel : lightPanel);
        ASSERT_TRUE(shot2x.save(folder + QStringLiteral("/TrayIcon-%1@2x.png").arg(QLatin1String(f.name))));
    }

    delegate->updateOutputChannels();
    QMenu *menu = status->menu();
    // adjustSize gives the menu the size of its contents before grab renders it, since the menu is
    // not shown on screen.
    menu->adjustSize();
    ASSERT_TRUE(menu->grab().toImage().save(folder + QStringLiteral("/TrayMenu.png")));
    // The second menu shot is taken after the controller may replace the main menu and the output
    // channels are updated again; the menu is asked for anew.
    status->setCanReplaceMainMenu(true);
    delegate->updateOutputChannels();
    menu = status->menu();
    menu->adjustSize();
    ASSERT_TRUE(menu->grab().toImage().save(folder + QStringLiteral("/TrayMenu-tray-only.png")));
}

namespace {

// Bare fixture: each of its tests installs its own dump and builds its own delegate.
class TrayItemTest : public AppTest
{
};

} // namespace

// Separators read as "---". In action text a single & marks a shortcut letter, so the device
// name's & shows as &&, while its markup and % placeholders stay as plain text.
TEST_F(TrayItemTest, TheDevicesBatteriesFollowTheInformationLinesAsPlainText)
{
    installDump(QStringLiteral(AMPERVALE_FIXTURES "/bluetooth/window-devices.plist"));
    auto d = windowTestDelegate();
    d->bluetoothWindow();
    StatusItemController status(*d, d->tray(), std::nullopt, nullptr);
    QStringList lines;
    for (const QAction *item : status.menu()->actions())
        lines << (item->isSeparator() ? QStringLiteral("---") : item->text());
    // At least seven lines are needed before lines.mid(3, 4) can hold the four compared lines.
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines.mid(3, 4), (QStringList{"---", "Magic Keyboard: 57%", "Tom && Jerry's <b>Mouse</b> %@ %n: 8%", "---"}));
    // Action 4 is the keyboard's battery line, which is shown but cannot be chosen.
    EXPECT_FALSE(status.menu()->actions().at(4)->isEnabled());
}

namespace {

// A notification service that is not there: every notification takes the tray's way.
class NoNotificationService : public platform::UserNotifications
{
public:
    // Records, for each call, what showInTray returned, so a test sees which notifications the
    // tray took.
    void deliverNotification(const QString &title, const QString &text) override { shown << showInTray(title, text); }
    QList<bool> shown;
};

} // namespace

TEST_F(TrayItemTest, WithoutANotificationServiceNotificationsGoToTheVisibleTrayItem)
{
    installDump(kSample);
    // The service is replaced before the delegate is built, and replace hands back the installed
    // service for the calls below.
    auto &service = testEnvironment.replace(std::make_unique<NoNotificationService>());
    auto d = windowTestDelegate();
    ASSERT_TRUE(d->applicationWillFinishLaunching());
    service.deliverNotification(QStringLiteral("Hidden"), QStringLiteral("item"));
    Defaults::shared().setValue(Preferences::kMenuBarDisplay, true);
    d->tray().changeMenuBarDisplay(false);
    service.deliverNotification(QStringLiteral("Battery"), QStringLiteral("Fully charged"));
    // The first notification, sent before the item's display was set, was refused; only the second
    // one reached the tray's messages.
    EXPECT_EQ(service.shown, (QList<bool>{false, true}));
    EXPECT_EQ(testEnvironment.tray().messages,
              (QList<QPair<QString, QString>>{{QStringLiteral("Battery"), QStringLiteral("Fully charged")}}));
}

// The Bluetooth battery window and its tray lines on a registry dump with two HID devices and one
// LE device, on an empty list, against hostile names and impossible levels, and against a mock
// BlueZ on a private bus; with the screenshots of the window and of the About window.

#include "../AppTestSupport.h"
#include "common/MenuItems.h"
#include "common/PrivateBluezBus.h"
#include "common/WaitUntil.h"

#include "app/ApplicationDelegate.h"
#include "app/ForwardingApplicationFeatures.h"
#include "app/bluetooth/BluetoothBatteryPresentation.h"
#include "app/bluetooth/BluetoothBatteryWindowController.h"
#include "app/common/WindowRestoration.h"
#include "device_data/QVSBluetoothHIDeviceMonitor.h"
#include "device_data/QVSBluetoothLEDeviceMonitor.h"
#include "platform/Defaults.h"
#include "platform/dump/DumpFile.h"
#include "platform/dump/DumpBluetoothCentral.h"
#include "platform/linux/bluetooth/BluezBatterySource.h"
#include "support/QVSAboutPanel.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTableView>
#include <QTextBrowser>

#include <cmath>
#include <limits>

using namespace app_test;
using platform::BluetoothCentral;
using platform::DumpBluetoothCentral;
using menu_items::menuItemWithAction;

namespace {

// Fixture dump whose registry holds two HID devices and whose "Bluetooth" entry holds one LE
// device; the tests expect the rows Magic Keyboard 57%, the hostile name 8%, and Ear Buds 42%, in
// that order.
const QString kDevices = QStringLiteral(AMPERVALE_FIXTURES "/bluetooth/window-devices.plist");
// Address of the fixture's LE device. Notifications sent to it change the third row, and dropping
// its connection removes that row.
const QString kEarBuds = QStringLiteral("C0:FF:EE:00:00:21");
// Mixes an ampersand, an apostrophe, markup and format specifiers. The table must show it
// verbatim, the tooltip escaped, and the menu with its '&' doubled.
const QString kHostileName = QStringLiteral("Tom & Jerry's <b>Mouse</b> %@ %n");

// A battery whose name and level a test chooses.
class ScriptedBattery : public QVSBluetoothDeviceBattery
{
public:
    // The level is a fraction of one, so 0.57 shows as "57%". It is public so a test can set any
    // value, including impossible ones such as 2.55 or NaN.
    ScriptedBattery(const QString &name, double level) : level(level) { setDeviceName(name); }
    double currentCapacityPercentage() const override { return level; }
    bool isBatteryLow() const override { return false; }
    double level;
};

// Reads one column of every row as strings for the given role. An empty model gives an empty list.
QStringList column(const QAbstractItemModel &model, int column, int role = Qt::DisplayRole)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.data(model.index(row, column), role).toString();
    return texts;
}

// The menu's items: separators as "---", disabled items in brackets.
QStringList menuLines(const QMenu &menu)
{
    // A menu title's '&' appears doubled in these lines, since the lines show the raw action text
    // as set by the presentation code.
    QStringList lines;
    for (const QAction *item : menu.actions()) {
        if (item->isSeparator())
            lines << QStringLiteral("---");
        else
            lines << (item->isEnabled() ? item->text() : u'[' + item->text() + u']');
    }
    return lines;
}

// A status menu with its three information lines.
void addInformationLines(QMenu &menu)
{
    // Three disabled actions, so the device section is expected to begin at index 3, which is the
    // firstMenuIndex checked below.
    for (const char *text : {"Charge: 50%", "Time: 3:05", "Power: battery"})
        menu.addAction(QString::fromLatin1(text))->setEnabled(false);
}

// Each test gets a fresh controller. Only tests that call installDevices have a dump registry with
// devices and an LE central.
class BluetoothWindowTest : public AppTest
{
protected:
    // The dump's registry (two HID devices) and its LE central, with the LE device read.
    void installDevices()
    {
        // installDump supplies the registry for the HID devices. The dump is then loaded again to
        // build the LE central from its "Bluetooth" entry. Emitting stateChanged and delivering
        // pending callbacks lets the LE monitor read its one device before the assertion.
        installDump(kDevices);
        const platform::DumpFile dump = platform::DumpFile::load(kDevices);
        central = DumpBluetoothCentral::fromDump(dump.value(QStringLiteral("Bluetooth")));
        leMonitor = std::make_unique<QVSBluetoothLEDeviceMonitor>(*central);
        emit central->stateChanged();
        central->deliverPending();
        ASSERT_EQ(leMonitor->monitoredBatteries().size(), 1);
    }

    // Teardown runs in reverse order of dependence. The controller may hold a raw pointer to
    // leMonitor, and leMonitor was built on *central, so both must go before it.
    void TearDown() override
    {
        controller.reset();
        leMonitor.reset();
        central.reset();
        AppTest::TearDown();
    }

    std::unique_ptr<DumpBluetoothCentral> central;
    std::unique_ptr<QVSBluetoothLEDeviceMonitor> leMonitor;
    std::unique_ptr<BluetoothBatteryWindowController> controller = std::make_unique<BluetoothBatteryWindowController>();
};

// The HID devices from the registry come first, then the LE devices. window() is called before
// updateDevices so the views exist when the model is filled.
TEST_F(BluetoothWindowTest, ListsTheHIDDevicesThenTheLEDevicesAsPlainText)
{
    installDevices();
    controller->setLEDeviceMonitor(leMonitor.get());
    controller->window();
    controller->updateDevices();

    const BluetoothBatteryTableModel &model = controller->tableModel();
    EXPECT_EQ(column(model, BluetoothBatteryTableModel::NameColumn),
              (QStringList{"Magic Keyboard", kHostileName, "Ear Buds"}));
    EXPECT_EQ(column(model, BluetoothBatteryTableModel::LevelColumn), (QStringList{"57%", "8%", "42%"}));
    // The LE device gives no low-battery flag, so its Low cell reads "Not reported" instead of
    // "No".
    EXPECT_EQ(column(model, BluetoothBatteryTableModel::LowColumn), (QStringList{"No", "Yes", "Not reported"}));
    EXPECT_TRUE(controller->emptyTableMessage()->isHidden());
    EXPECT_EQ(controller->tableView()->model(), &model);
    // The tooltip takes markup: the name reaches it escaped.
    const QString tip = model.data(model.index(1, 0), Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;Mouse&lt;/b&gt;"))) << qPrintable(tip);
    EXPECT_FALSE(tip.contains(QStringLiteral("<b>")));
}

TEST_F(BluetoothWindowTest, WithoutDevicesTheMessageShowsAndTheTrayGetsNoSection)
{
    controller->window();
    controller->updateDevices();
    EXPECT_EQ(controller->tableModel().rowCount(), 0);
    EXPECT_FALSE(controller->emptyTableMessage()->isHidden());

    QMenu menu;
    addInformationLines(menu);
    // A null menu is refused. A real menu is accepted even with no devices, but nothing is added,
    // and the section's start index equals the three existing actions.
    EXPECT_FALSE(controller->associatePassiveMenuItemsWithDevicesAddingToMenu(nullptr));
    EXPECT_TRUE(controller->associatePassiveMenuItemsWithDevicesAddingToMenu(&menu));
    EXPECT_EQ(menu.actions().size(), 3);
    EXPECT_TRUE(controller->associatedMenuItems().isEmpty());
    EXPECT_EQ(controller->firstMenuIndex(), 3);
}

// The menu is associated before any device exists. Quit is appended afterwards, so the device
// section must be inserted at index 3, before Quit, and not at the end.
TEST_F(BluetoothWindowTest, TrayLinesFollowTheDevicesAndTheirLevels)
{
    QMenu menu;
    addInformationLines(menu);
    controller->updateDevices();
    ASSERT_TRUE(controller->associatePassiveMenuItemsWithDevicesAddingToMenu(&menu));
    menu.addAction(QStringLiteral("Quit"));

    // Devices come: a separator and one passive line each, right after the information lines.
    installDevices();
    controller->setLEDeviceMonitor(leMonitor.get());
    controller->updateDevices();
    EXPECT_EQ(menuLines(menu), (QStringList{"[Charge: 50%]", "[Time: 3:05]", "[Power: battery]", "---",
                                            "[Magic Keyboard: 57%]", "[Tom && Jerry's <b>Mouse</b> %@ %n: 8%]",
                                            "[Ear Buds: 42%]", "Quit"}));
    // Four associated items: the separator plus one line for each of the three devices.
    EXPECT_EQ(controller->associatedMenuItems().size(), 4);

    // A new level is shown on the next refresh, in the table and in the line.
    ASSERT_TRUE(central->sendNotification(kEarBuds, BluetoothCentral::uuid16(0x2A19), QByteArray("\x32", 1)));
    controller->updateValues();
    // Index 6 is three information lines, the separator, and two device lines before it, which
    // makes it the Ear Buds line.
    EXPECT_EQ(menuLines(menu).at(6), QStringLiteral("[Ear Buds: 50%]"));
    EXPECT_EQ(column(controller->tableModel(), BluetoothBatteryTableModel::LevelColumn).at(2), QStringLiteral("50%"));

    // A rebuilt tray menu takes the lines; the old one is left alone from then on.
    QMenu rebuilt;
    addInformationLines(rebuilt);
    // Associating a second menu builds its lines from the current values, so Ear Buds already
    // reads 50% there.
    ASSERT_TRUE(controller->associatePassiveMenuItemsWithDevicesAddingToMenu(&rebuilt));
    EXPECT_EQ(menuLines(rebuilt).mid(3),
              (QStringList{"---", "[Magic Keyboard: 57%]", "[Tom && Jerry's <b>Mouse</b> %@ %n: 8%]", "[Ear Buds: 50%]"}));

    // The devices go: their lines and the separator leave the menu.
    central->dropConnection(kEarBuds);
    // The LE device is dropped and the registry keeps only the notebook battery, so the next
    // updateDevices finds no device at all.
    installBatteries({notebookBattery()});
    controller->updateDevices();
    EXPECT_EQ(menuLines(rebuilt), (QStringList{"[Charge: 50%]", "[Time: 3:05]", "[Power: battery]"}));
    // The first menu is no longer associated and so keeps all eight entries, including the stale
    // device lines.
    EXPECT_EQ(menuLines(menu).size(), 8);
    EXPECT_TRUE(controller->associatedMenuItems().isEmpty());
}

// updateDevices rebuilds the model with one reset. updateValues must emit dataChanged only for
// cells whose text changed, one cell per signal.
TEST_F(BluetoothWindowTest, ARefreshAnnouncesOnlyTheCellsThatChanged)
{
    installDevices();
    controller->setLEDeviceMonitor(leMonitor.get());
    controller->window();
    BluetoothBatteryTableModel &model = controller->tableModel();
    int resets = 0;
    QList<QModelIndex> changes;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                         EXPECT_EQ(topLeft, bottomRight);
                         changes << topLeft;
                     });
    controller->updateDevices();
    EXPECT_EQ(resets, 1);

    controller->updateValues();
    EXPECT_TRUE(changes.isEmpty()) << "nothing changed: nothing to repaint";

    ASSERT_TRUE(central->sendNotification(kEarBuds, BluetoothCentral::uuid16(0x2A19), QByteArray("\x32", 1)));
    controller->updateValues();
    ASSERT_EQ(changes.size(), 1);
    // Row 2 is Ear Buds. Only its level cell changed from 42% to 50%; its name and Low cells did
    // not.
    EXPECT_EQ(changes.at(0).row(), 2);
    EXPECT_EQ(changes.at(0).column(), int(BluetoothBatteryTableModel::LevelColumn));
    EXPECT_EQ(resets, 1) << "a refresh is no rebuild";
}

// The locale is pinned to US English so percent formatting is predictable. It is restored at the
// end from the default captured first.
TEST(BluetoothBatteryPresentation, LevelsOutsideTheScaleShowAsUnknown)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Levels in [0, 1] are rounded to whole percents, so 0.004 gives 0%. Anything above 1, below
    // 0, NaN or infinite gives "unknown".
    const struct { double level; const char *text; } cases[] = {
        {0.57, "57%"}, {0.0, "0%"}, {1.0, "100%"}, {0.004, "0%"},
        {2.55, "unknown"}, {1.0001, "unknown"}, {-0.01, "unknown"},
        {std::numeric_limits<double>::quiet_NaN(), "unknown"}, {std::numeric_limits<double>::infinity(), "unknown"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BluetoothBatteryPresentation::levelText(c.level), QString::fromLatin1(c.text)) << c.level;
    ScriptedBattery impossible(QStringLiteral("Pen"), 2.55);
    EXPECT_EQ(BluetoothBatteryPresentation::menuTitlePresentingBattery(&impossible), QStringLiteral("Pen: unknown"));
    // A null battery yields an empty title, not "unknown".
    EXPECT_EQ(BluetoothBatteryPresentation::menuTitlePresentingBattery(nullptr), QString());
    // The window's level column, a path of its own, reads the same.
    BluetoothBatteryTableModel model;
    // 0.576 rounds to 58%, showing that the model rounds rather than truncates, just as levelText
    // does.
    model.setBatteries({std::make_shared<ScriptedBattery>(QStringLiteral("Pen"), 2.55),
                        std::make_shared<ScriptedBattery>(QStringLiteral("Pad"), 0.576)});
    EXPECT_EQ(column(model, BluetoothBatteryTableModel::LevelColumn), (QStringList{"unknown", "58%"}));
    QLocale::setDefault(saved);
}

TEST(BluetoothBatteryPresentation, NamesArePlainOneLineTextsOfBoundedLength)
{
    // 100 Ki characters is far beyond kMaximumNameLength. The expected result is
    // kMaximumNameLength - 1 characters plus an ellipsis, so exactly kMaximumNameLength in all.
    const QString huge = QString(100 * 1024, u'W');
    // Empty or blank names become "Unnamed device". Line breaks, U+2028 and tabs become single
    // spaces. The hostile name passes unchanged because escaping belongs to each view. The U+202E
    // override is removed.
    const struct { QString name; QString shown; } cases[] = {
        {QString(), QStringLiteral("Unnamed device")},
        {QStringLiteral(" \n\t "), QStringLiteral("Unnamed device")},
        {QStringLiteral("Pen\nLine\u2028Two\tx"), QStringLiteral("Pen Line Two x")},
        {kHostileName, kHostileName},
        {QStringLiteral("Pen \u202E%001 :"), QStringLiteral("Pen %001 :")},
        {huge, QString(BluetoothBatteryPresentation::kMaximumNameLength - 1, u'W') + QChar(0x2026)},
    };
    for (const auto &c : cases) {
        ScriptedBattery battery(c.name, 0.5);
        EXPECT_EQ(BluetoothBatteryPresentation::shownDeviceName(&battery), c.shown) << qPrintable(c.name.left(20));
    }
    // Half a surrogate pair is never left at the cut.
    QString emoji;
    // Each four-byte UTF-8 sequence becomes a surrogate pair, so the string is 200 UTF-16 units. A
    // cut at an odd position would split a pair.
    for (int i = 0; i < 100; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x94\x8B");
    ScriptedBattery battery(emoji, 0.5);
    const QString shown = BluetoothBatteryPresentation::shownDeviceName(&battery);
    EXPECT_LE(shown.size(), BluetoothBatteryPresentation::kMaximumNameLength);
    // chopped(1) drops the ellipsis, so the check is on the last kept unit before it.
    EXPECT_FALSE(shown.chopped(1).back().isHighSurrogate());

    // A right-to-left name is isolated in its line.
    ScriptedBattery hebrew(QStringLiteral("\u05E2\u05DB\u05D1\u05E8 2"), 0.4);
    // The right-to-left name is wrapped in U+2068 and U+2069 isolates, so ": 40%" keeps its place
    // in the line. 0.4 shows as 40%.
    EXPECT_EQ(BluetoothBatteryPresentation::menuTitlePresentingBattery(&hebrew),
              QStringLiteral("\u2068\u05E2\u05DB\u05D1\u05E8 2\u2069: 40%"));

    // Every '&' is doubled, so a single one becomes two and a double one becomes four; none is
    // taken as a mnemonic.
    EXPECT_EQ(BluetoothBatteryPresentation::menuItemText(QStringLiteral("A & B && C")), QStringLiteral("A && B &&&& C"));
}

TEST_F(BluetoothWindowTest, AHugeNameIsNeverHandedToTheViewsWhole)
{
    // A name made only of '&' grows fivefold if escaped to "&amp;". The tooltip stays under 2000
    // characters only if it is built from the truncated name.
    auto battery = std::make_shared<ScriptedBattery>(QString(100 * 1024, u'&'), 0.3);
    controller->tableModel().setBatteries({battery});
    const QString cell = column(controller->tableModel(), BluetoothBatteryTableModel::NameColumn).at(0);
    EXPECT_EQ(cell.size(), BluetoothBatteryPresentation::kMaximumNameLength);
    EXPECT_LT(controller->tableModel().data(controller->tableModel().index(0, 0), Qt::ToolTipRole).toString().size(),
              2000);
}

// ---- The application controller -------------------------------------------------------------

// No process-wide monitors (they would outlive each test's registry): the HID monitor is the
// delegate's own, and the delayed device updates are recorded and run when the test says so.
class OwnHIDMonitor : public ForwardingApplicationFeatures
{
public:
    using ForwardingApplicationFeatures::ForwardingApplicationFeatures;
    // The HID monitor belongs to this features object, so it is destroyed with the delegate
    // instead of living for the whole process.
    void startBluetoothMonitors() override { hidMonitor = std::make_unique<QVSBluetoothHIDeviceMonitor>(); }
    std::unique_ptr<QVSBluetoothHIDeviceMonitor> hidMonitor;
};

class BluetoothTestDelegate : public ApplicationDelegate
{
public:
    // One entry for each delayed call requested. The callback itself is dropped, so
    // runScheduledUpdates must perform the update in its place.
    QList<int> scheduledDelays;

    BluetoothTestDelegate()
    {
        setFeatures(std::make_unique<OwnHIDMonitor>(features()));
        // Replaces the delegate's timer, so no device update runs until the test asks for it.
        setDelayedCall([this](int delayMs, const std::function<void()> &) { scheduledDelays << delayMs; });
    }

    void runScheduledUpdates()
    {
        // The list is cleared first, so a later check sees only the calls made after this update.
        scheduledDelays.clear();
        updateBluetoothDevices();
    }
};

TEST_F(BluetoothWindowTest, TheWindowMenuAndTheAboutItemOpenTheirWindowsWhichComeBackAfterARestart)
{
    {
        BluetoothTestDelegate d;
        ASSERT_TRUE(d.applicationWillFinishLaunching());
        QAction *bluetooth = menuItemWithAction(d.mainMenuBar(), "openBluetoothBatteryWindow:");
        ASSERT_NE(bluetooth, nullptr);
        EXPECT_EQ(bluetooth->shortcut(), QKeySequence(QStringLiteral("Ctrl+2")));
        EXPECT_TRUE(d.respondsToAction("openBluetoothBatteryWindow:"));
        bluetooth->trigger();
        ASSERT_NE(d.bluetoothWindowController(), nullptr);
        EXPECT_TRUE(d.bluetoothWindowController()->window()->isVisible());

        QAction *about = menuItemWithAction(d.mainMenuBar(), "orderFrontStandardQVSAboutPanel:");
        ASSERT_NE(about, nullptr);
        EXPECT_TRUE(d.respondsToAction("orderFrontStandardQVSAboutPanel:"));
        about->trigger();
        QVSAboutPanel *panel = QVSAboutPanel::standardAboutPanel();
        EXPECT_TRUE(panel->aboutPanel()->isVisible());
        EXPECT_NE(panel->animationTimer(), nullptr);
        // applicationWillTerminate runs while the About panel is still open, so the saved
        // restoration state includes it and the restart below reopens it.
        d.applicationWillTerminate();
        panel->closeAboutPanel();
    }
    const QVariantMap saved = platform::Defaults::shared().dictionaryValue(WindowRestoration::kRestorationKey);
    // The saved map names, for each window key, the class that restores it.
    EXPECT_EQ(saved.value("BluetoothWindow").toString(), QStringLiteral("ApplicationDelegate"));
    EXPECT_EQ(saved.value("AboutPanel").toString(), QStringLiteral("QVSAboutPanel"));

    WindowRestoration::shared().reset();
    // The restoration state is reset and auto-open is turned off, so the windows open only through
    // the saved restoration map.
    platform::Defaults::shared().setValue("AutoOpenOverview", false);
    BluetoothTestDelegate d;
    ASSERT_TRUE(d.launch());
    EXPECT_TRUE(d.bluetoothWindowController()->window()->isVisible());
    EXPECT_TRUE(QVSAboutPanel::standardAboutPanel()->aboutPanel()->isVisible());
    QVSAboutPanel::standardAboutPanel()->closeAboutPanel();
}

TEST_F(BluetoothWindowTest, ABlueZDeviceAppearsAfterItsDelayFollowsItsLevelAndGoes)
{
    PrivateBluezBus bus;
    // Without a private bus the test is skipped, not failed.
    if (!bus.isRunning())
        GTEST_SKIP() << "Skipping the BlueZ test: " << bus.skipReason().toStdString();
    ASSERT_FALSE(bus.addAdapter().isEmpty()) << bus.lastError().toStdString();
    // The source feeds the test registry over the bus and must be ready before the delegate
    // starts, or the first device could be missed.
    platform::BluezBatterySource source(*registry, bus.connection(QStringLiteral("ampervale-bluetooth-window")));
    ASSERT_TRUE(waitUntil([&] { return source.isReady(); }));

    BluetoothTestDelegate d;
    ASSERT_TRUE(d.applicationWillFinishLaunching());
    BluetoothBatteryWindowController *controller = d.bluetoothWindowController();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->batteries().isEmpty());
    QMenu tray;
    addInformationLines(tray);
    controller->associatePassiveMenuItemsWithDevicesAddingToMenu(&tray);

    // Comes: announced at once, listed once the HID delay has passed.
    const QString path = bus.addDevice(QStringLiteral("AA:BB:CC:DD:EE:31"), QStringLiteral("Trail Mouse & Co"));
    ASSERT_TRUE(bus.setConnected(QStringLiteral("AA:BB:CC:DD:EE:31"), true));
    ASSERT_TRUE(bus.addBattery(path, 80));
    // Connecting the device only requests a delayed update of kHIDeviceUpdateDelayMs. The list
    // stays empty until runScheduledUpdates stands in for the timer.
    ASSERT_TRUE(waitUntil([&] { return !d.scheduledDelays.isEmpty(); }));
    EXPECT_EQ(d.scheduledDelays, QList<int>{ApplicationDelegate::kHIDeviceUpdateDelayMs});
    EXPECT_TRUE(controller->batteries().isEmpty()) << "not before its delay";
    d.runScheduledUpdates();
    EXPECT_EQ(column(controller->tableModel(), BluetoothBatteryTableModel::LevelColumn), QStringList{"80%"});
    EXPECT_EQ(menuLines(tray).mid(3), (QStringList{"---", "[Trail Mouse && Co: 80%]"}));

    // Changes: the sampling tick shows the new level.
    ASSERT_TRUE(bus.updateProperties(path, QStringLiteral("org.bluez.Battery1"),
                                     {{QStringLiteral("Percentage"), QVariant::fromValue<uchar>(35)}}));
    // Waits until the new Percentage reaches the battery as 0.35. The views change only on
    // performPeriodicTasks.
    ASSERT_TRUE(waitUntil([&] { return controller->batteries().at(0)->currentCapacityPercentage() == 0.35; }));
    d.performPeriodicTasks();
    EXPECT_EQ(column(controller->tableModel(), BluetoothBatteryTableModel::LevelColumn), QStringList{"35%"});
    EXPECT_EQ(menuLines(tray).mid(3), (QStringList{"---", "[Trail Mouse && Co: 35%]"}));

    // Goes: the list is rebuilt at once.
    ASSERT_TRUE(bus.setConnected(QStringLiteral("AA:BB:CC:DD:EE:31"), false));
    ASSERT_TRUE(waitUntil([&] { return controller->batteries().isEmpty(); }));
    // A disconnection rebuilds the list at once, without asking for a delayed update.
    EXPECT_TRUE(d.scheduledDelays.isEmpty());
    EXPECT_FALSE(controller->emptyTableMessage()->isHidden());
    EXPECT_EQ(tray.actions().size(), 3);
}

// ---- Screenshots ------------------------------------------------------------------------------

TEST_F(BluetoothWindowTest, ScreenshotsOfTheBluetoothAndAboutWindows)
{
    // Screenshots go under the build directory, which is created if missing.
    const QString folder = QStringLiteral(AMPERVALE_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));

    // The same window is grabbed twice: first empty, then filled after installDevices, so both
    // states come from one controller.
    QWidget *empty = controller->window();
    controller->updateDevices();
    empty->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(empty->grab().toImage().save(folder + QStringLiteral("/BluetoothBatteryWindow-empty.png")));

    installDevices();
    controller->setLEDeviceMonitor(leMonitor.get());
    controller->updateDevices();
    QCoreApplication::processEvents();
    ASSERT_TRUE(empty->grab().toImage().save(folder + QStringLiteral("/BluetoothBatteryWindow.png")));
    // Every row is in view.
    EXPECT_GE(controller->tableView()->viewport()->height(),
              controller->tableView()->rowViewportPosition(2) + controller->tableView()->rowHeight(2));

    QVSAboutPanel *about = QVSAboutPanel::standardAboutPanel();
    about->openAboutPanel();
    QCoreApplication::processEvents();
    // Part way into the credits, as the panel shows them a few seconds after opening.
    about->setCreditsScrollOffset(about->creditsText()->verticalScrollBar()->maximum() / 2.0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(about->aboutPanel()->grab().toImage().save(folder + QStringLiteral("/AboutPanel.png")));
    about->closeAboutPanel();
}

} // namespace

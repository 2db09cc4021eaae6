// The application controller with a fake clock, an in-memory registry and preferences, recording
// alerts and icon: start-up and its stops, adoption, the ticks and the wake rule, the Dock tile and
// menu, the preferences' effects and the menu validation.

#include "AppTestSupport.h"
#include "common/MenuItems.h"
#include "common/WaitUntil.h"

#include "app/ApplicationDelegate.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/common/ApplicationModel.h"
#include "app/ApplicationFeatures.h"
#include "app/common/ApplicationSupportFolder.h"
#include "app/overview/DockTile.h"
#include "app/overview/OverviewWindowController.h"
#include "app/common/PercentageValues.h"
#include "app/preferences/Preferences.h"
#include "app/common/WindowRestoration.h"

#include "device_data/QVSBluetoothDeviceBattery.h"
#include "platform/FileNotes.h"
#include "platform/core/Bundle.h"
#include "platform/Defaults.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"
#include "platform/TerminationSignals.h"
#include "platform/core/SafeFile.h"
#include "support/QVSTemperatureTransformer.h"

#include "common/ScopedEnv.h"
#include "platform/fake/FakeApplicationIcon.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTextDocument>

#include <cmath>
#include <ctime>
#include <limits>

using namespace app_test;
using platform::Defaults;
using menu_items::menuItemWithAction;

namespace {

// Records the steps the controller asks of its feature controllers, in the order they run, each by
// its name; answers every question with nothing and records none.
class StepRecorder : public ApplicationFeatures
{
public:
    // The list is held by reference, so the fixture's calls list must outlive every recorder the
    // controller holds.
    explicit StepRecorder(QStringList &calls) : calls(calls) {}

    // Returns no actions, so the history configuration adds no menu items of its own to the bar;
    // only the step's name is recorded.
    QList<QAction *> setupHistoryConfiguration(QMenuBar *) override
    {
        record("setupHistoryConfiguration");
        return {};
    }
    void setupCapacityLog() override { record("setupCapacityLog"); }
    void startBluetoothMonitors() override { record("startBluetoothMonitors"); }
    void openVisibleHistoryWindows(const QStringList &, QObject *) override { record("openVisibleHistoryWindows"); }
    void setMaximumFor100PercentInHistoryWindows(double) override { record("setMaximumFor100PercentInHistoryWindows"); }
    void notifyCapacityLogAboutNewBattery(QVSSmartBattery *) override { record("notifyCapacityLogAboutNewBattery"); }
    void checkForNotifications(const NotificationRules::Inputs &) override { record("checkForNotifications"); }
    void sampleHistory(QVSSmartBattery *) override { record("sampleHistory"); }
    void refreshVisibleHistoryGraphs() override { record("refreshVisibleHistoryGraphs"); }
    void addCapacityLogEntryIfNecessary(QVSSmartBattery *) override { record("addCapacityLogEntryIfNecessary"); }
    void checkUnusedBattery(const QVSSmartBattery *) override { record("checkUnusedBattery"); }
    void checkCalibration(const QVSSmartBattery *) override { record("checkCalibration"); }
    void savePersistentHistory() override { record("savePersistentHistory"); }
    void savePersistentLog() override { record("savePersistentLog"); }
    void refreshTemperatureHistoryGraphs() override { record("refreshTemperatureHistoryGraphs"); }
    // The controller sees no Bluetooth LE monitor and no open history windows, which is why
    // shut-down stores an empty window list.
    QVSBluetoothLEDeviceMonitor *bluetoothLEDeviceMonitor() const override { return nullptr; }
    QStringList visibleHistoryTargets() const override { return {}; }

protected:
    // Step names are plain ASCII literals, so Latin-1 conversion keeps them as written.
    void record(const char *step) { calls << QString::fromLatin1(step); }

    QStringList &calls;
};

// The steps whose records say more (or less) than the name, and the notification rules' step runs
// duringRules.
class RecordingFeatures : public StepRecorder
{
public:
    // duringRules is held by reference, so a test may assign it after the controller is made and
    // the next rules step runs the new function.
    RecordingFeatures(QStringList &calls, std::function<void()> &duringRules) : StepRecorder(calls), duringRules(duringRules) {}

    void openVisibleHistoryWindows(const QStringList &targets, QObject *) override
    {
        // Records the targets joined with commas, e.g.
        // "openVisibleHistoryWindows:Capacity,Voltage" for the two names stored by the start-up
        // test.
        calls << "openVisibleHistoryWindows:" + targets.join(',');
    }
    void setMaximumFor100PercentInHistoryWindows(double capacity) override
    {
        // arg uses the shortest form of the double, so 5500.0 is recorded as
        // "setMaximumFor100Percent:5500" and a dropped battery as "setMaximumFor100Percent:0".
        calls << QStringLiteral("setMaximumFor100Percent:%1").arg(capacity);
    }
    void notifyCapacityLogAboutNewBattery(QVSSmartBattery *battery) override
    {
        // A null battery means a drop; recording it under its own name lets tests tell adoption
        // from dropping.
        calls << (battery ? "notifyAboutNewBattery" : "notifyAboutNewBattery(none)");
    }
    void checkForNotifications(const NotificationRules::Inputs &inputs) override
    {
        // The step is recorded before the hook runs, so the hook sees the rules entry already in
        // calls and can start nested ticks from inside the output tick.
        StepRecorder::checkForNotifications(inputs);
        if (duringRules)
            duringRules();
    }
    // Recorded under a shorter name than the step, as the expected lists spell it.
    void addCapacityLogEntryIfNecessary(QVSSmartBattery *) override { calls << "addCapacityLogEntry"; }
    // Also asked when the start loads the temperature unit: not one of the recorded steps.
    void refreshTemperatureHistoryGraphs() override {}

private:
    std::function<void()> &duringRules;
};

Defaults &prefs()
{
    return Defaults::shared();
}

// Searches every QAction among the bar's descendants by its "tag" property; an action without the
// property reads 0. Returns the first match, or nullptr when none has the tag.
QAction *menuItemWithTag(QMenuBar *bar, int tag)
{
    for (QAction *item : bar->findChildren<QAction *>())
        if (item->property("tag").toInt() == tag)
            return item;
    return nullptr;
}

class ApplicationDelegateTest : public AppTest
{
protected:
    // The recording features are installed before any start step runs, so every step is recorded;
    // the signal is connected with the delegate as context, so the lambda goes with it.
    std::unique_ptr<ApplicationDelegate> makeDelegate()
    {
        auto delegate = std::make_unique<ApplicationDelegate>();
        delegate->setFeatures(std::make_unique<RecordingFeatures>(calls, duringRules));
        QObject::connect(delegate.get(), &ApplicationDelegate::bluetoothDeviceListChanged, delegate.get(),
                         [this] { calls << "bluetoothDeviceListChanged"; });
        return delegate;
    }

    // Runs only the will-finish part of the start and then clears calls, so tests see only what
    // they cause; applicationDidFinishLaunching, which opens windows and starts the timers, is not
    // run.
    std::unique_ptr<ApplicationDelegate> started()
    {
        auto delegate = makeDelegate();
        EXPECT_TRUE(delegate->applicationWillFinishLaunching());
        calls.clear();
        return delegate;
    }

    static const DockTile &tile(const ApplicationDelegate &d) { return d.dockTileController().dockTile(); }
    // The image the tile should hold for a level index: charge images when charging, discharge
    // images otherwise. Tests compare cache keys, so the controller must hand over that very
    // image, not an equal copy.
    QImage expectedImage(const ApplicationDelegate &d, bool charging, int level)
    {
        return charging ? tile(d).chargeIcon(level) : tile(d).dischargeIcon(level);
    }

    QStringList calls;                  // the steps, in order
    std::function<void()> duringRules;  // runs inside the output tick's last step
};

// ---- Preferences ----------------------------------------------------------------------------------

TEST_F(ApplicationDelegateTest, RegistersTheTwentyFourPreferenceKeysWithTheirDefaults)
{
    // 24 keys are registered, but initialValues holds 22 because the two keys checked below are
    // left out of it.
    const QVariantMap registered = Preferences::registeredDefaults();
    EXPECT_EQ(registered.size(), 24);
    const QVariantMap expected{
        {"TemperatureUnit", 0}, {"AllowNegativeCurrents", true}, {"DockDisplayMode", 0},
        {"AutoOpenOverview", true}, {"AutoSyncHistoryAxes", false}, {"UseStandardHistoryWindows", false},
        {"ShowCapacityHistoryAsPercentage", false}, {"WarnAboutUnusedBattery", true},
        {"WarnOnCalibrationError", true}, {"NotifyOnReserve", false}, {"NotifyOnFullCharge", false},
        {"NotifyOnFakeFullCharge", false}, {"NotifyDischargePercentage", false}, {"NotifyChargePercentage", false},
        {"NotifyDischargeNaggingReminder", false}, {"NotifyDischargeThreshold", 0.12},
        {"EnableUserNotifications", false}, {"EnableSpeechNotification", true}, {"VisibleHistoryWindows", QStringList()},
        {"PreferFakeCapacityPercentage", false}, {"MenuBarDisplay", false}, {"MenuBarShowsPercentage", false},
        {"MenuBarOmitsIcon", false}, {"RemoveDockIconForMenuBarIcon", false}};
    // Each value is read back through Defaults' converter for the expected value's type; integer
    // defaults such as TemperatureUnit 0 fall to the last branch and are compared as doubles, like
    // the 0.12 threshold.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(qPrintable(it.key()));
        ASSERT_TRUE(registered.contains(it.key()));
        if (it.value().typeId() == QMetaType::Bool)
            EXPECT_EQ(Defaults::boolFrom(registered.value(it.key())), it.value().toBool());
        else if (it.value().typeId() == QMetaType::QStringList)
            EXPECT_TRUE(Defaults::stringListFrom(registered.value(it.key())).isEmpty());
        else
            EXPECT_DOUBLE_EQ(Defaults::doubleFrom(registered.value(it.key())), it.value().toDouble());
    }
    const QVariantMap initial = Preferences::initialValues();
    EXPECT_EQ(initial.size(), 22);
    EXPECT_FALSE(initial.contains("VisibleHistoryWindows"));
    EXPECT_FALSE(initial.contains("PreferFakeCapacityPercentage"));

    // A fresh account, once the controller exists: speech on, notifications off, every rule off, and
    // the three keys without a default read false.
    auto delegate = makeDelegate();
    EXPECT_TRUE(prefs().boolValue("EnableSpeechNotification"));
    EXPECT_FALSE(prefs().boolValue("EnableUserNotifications"));
    for (const QString &rule : Preferences::kNotificationRuleKeys)
        EXPECT_FALSE(prefs().boolValue(rule));
    // Checked with isValid, so a stored false would fail as well: the controller must write
    // nothing at all for these keys.
    for (const char *key : {"AddDockPercentage", "QVSDiagShowStatusItemLimits", "SCSLEnable"})
        EXPECT_FALSE(prefs().value(key).isValid()) << key;
}

TEST_F(ApplicationDelegateTest, PreferenceEffects)
{
    auto d = started();

    // One setter reaches three places: the transformer's process-wide unit, the stored preference
    // and the preferences object's property.
    d->preferences().setPreferredTemperatureUnit(2);
    EXPECT_EQ(QVSTemperatureTransformer::preferredUnit(), 2u);
    EXPECT_EQ(prefs().integerValue("TemperatureUnit"), 2);
    EXPECT_EQ(d->preferences().property("preferredTemperatureUnit").toULongLong(), 2u);

    d->preferences().setAllowsNegativeCurrents(false);
    // The fake notebook battery discharges, so its current is negative when negatives are allowed
    // and turns positive when they are not.
    EXPECT_TRUE(QVSSmartBattery::alwaysUsesPositiveCurrents());
    EXPECT_FALSE(prefs().boolValue("AllowNegativeCurrents"));
    EXPECT_GT(d->batteryUnit()->current(), 0.0);
    d->preferences().setAllowsNegativeCurrents(true);
    EXPECT_LT(d->batteryUnit()->current(), 0.0);

    // The threshold is stored once when set twice to the same value.
    QStringList stored;
    // The connection takes d as context, so it is removed when the controller goes, before the
    // fixture's next test.
    QObject::connect(&prefs(), &Defaults::valueChanged, d.get(), [&](const QString &key) { stored << key; });
    d->preferences().setReminderACThreshold(0.15);
    d->preferences().setReminderACThreshold(0.15);
    EXPECT_EQ(stored, QStringList{"NotifyDischargeThreshold"});
    EXPECT_DOUBLE_EQ(prefs().doubleValue("NotifyDischargeThreshold"), 0.15);
    // The limit button shows the threshold as a whole percentage in the US English locale: 0.15
    // reads "15%".
    EXPECT_EQ(d->preferences().reminderACLimitButton()->text(), QStringLiteral("15%"));

    // The Dock mode is cut to 8 bits when read: 300 reads 44, and the tile is left as it is.
    d->preferences().setDockDisplayMode(1);
    // Counted after mode 1 is in place and before the out-of-range value is written, so the equal
    // count below proves that no new image was handed over.
    const int sets = icon->setCount();
    prefs().setValue("DockDisplayMode", qint64(300));
    // 300 is 0x12C; its low eight bits, 0x2C, give 44.
    EXPECT_EQ(d->preferences().dockDisplayMode(), 44);
    d->updateDockTile();
    EXPECT_EQ(icon->setCount(), sets);
    // The tile still reports mode 1: the cut value 44 does not replace the last mode it drew with.
    EXPECT_EQ(tile(*d).lastDockDisplayMode(), 1);
}

TEST_F(ApplicationDelegateTest, SwitchingTheUserOrientedLevelTakesTheNewLevelAsAlreadyAnnounced)
{
    installBatteries({with(notebookBattery(), {{"CurrentCapacity", PlistValue(qint64(4600))}})});
    auto d = started();
    EXPECT_EQ(d->notificationRules().lastPresentedPercentage(), 92);   // 4600 of 5000
    // Switching stores the newly rounded level as the last presented one, so the rules go on from
    // 97 rather than from 92, and back to 92 when switched off.
    d->preferences().setPrefersFakeCapacityPercentage(true);
    EXPECT_TRUE(prefs().boolValue("PreferFakeCapacityPercentage"));
    // The user-oriented value divides by 95 % of the 5000 mAh capacity: 4600 / 4750 × 100 ≈ 96.84,
    // which rounds to 97.
    EXPECT_NEAR(d->applicationModel().presentedCapacityPercentage(), 96.84, 0.01);   // of 95 % of 5000
    EXPECT_EQ(d->notificationRules().lastPresentedPercentage(), 97);
    d->preferences().setPrefersFakeCapacityPercentage(false);
    EXPECT_EQ(d->notificationRules().lastPresentedPercentage(), 92);
}

// roundedPercentage rounds halves away from zero and clamps to the signed 8-bit range: 50.5 gives
// 51 and −0.5 gives −1, 127.5 and 300 give 127, −128.6 and −5000 give −128, NaN gives 0.
TEST(PercentageValuesTest, PercentagesSaturateWhileTheDockModeIsCut)
{
    const struct { double p; int expected; } cases[] = {
        {50.4, 50}, {50.5, 51}, {-0.5, -1}, {0.49, 0}, {127.4, 127}, {127.5, 127}, {300.0, 127},
        {-5000.0, -128}, {-128.6, -128}, {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 127}, {-std::numeric_limits<double>::infinity(), -128},
    };
    for (const auto &c : cases)
        EXPECT_EQ(roundedPercentage(c.p), c.expected) << c.p;
    // lowEightBits keeps the low byte as a signed value: 300 gives 44, 255 (0xFF) gives −1, and 2
    // stays 2.
    EXPECT_EQ(lowEightBits(300), 44);
    EXPECT_EQ(lowEightBits(255), -1);
    EXPECT_EQ(lowEightBits(2), 2);
}

// ---- Start-up ----------------------------------------------------------------------------------------

TEST_F(ApplicationDelegateTest, StartUpRunsItsStepsInOrderWithOneOutputAndOneSamplingTick)
{
    auto d = makeDelegate();
    // The start runs one output tick, which ends in the rules, before one sampling tick; 5500 is
    // the maximum the adopted notebook battery hands to the history windows.
    ASSERT_TRUE(d->applicationWillFinishLaunching());
    EXPECT_EQ(calls, (QStringList{
        "setupHistoryConfiguration", "setupCapacityLog",
        "setMaximumFor100Percent:5500", "notifyAboutNewBattery", "startBluetoothMonitors",
        "checkForNotifications",
        "sampleHistory", "refreshVisibleHistoryGraphs", "addCapacityLogEntry",
        "checkUnusedBattery", "checkCalibration"}));
    EXPECT_TRUE(alerts->shown().isEmpty());
    EXPECT_EQ(d->applicationName(), QStringLiteral("Ampervale"));
    EXPECT_EQ(d->versionCode(), 0x490u);
    // The start's sampling tick stamps the fake clock's time, which has not moved from testNow.
    EXPECT_EQ(d->lastPeriodicTimeStamp(), testNow());
    // The start hands over exactly one tile image.
    EXPECT_EQ(icon->setCount(), 1);
    EXPECT_EQ(d->overviewWindowController()->computerSerialField()->text(), QStringLiteral("Unknown"));
    // Timers start only in the finishing step below, not during applicationWillFinishLaunching.
    EXPECT_FALSE(d->timersAreRunning());

    calls.clear();
    // The window list is stored before the finishing step, which reads it and reopens those
    // windows in the stored order.
    prefs().setValue("VisibleHistoryWindows", QStringList{"Capacity", "Voltage"});
    d->applicationDidFinishLaunching();
    EXPECT_EQ(calls, (QStringList{"openVisibleHistoryWindows:Capacity,Voltage"}));
    EXPECT_TRUE(d->overviewWindow()->isVisible());
    EXPECT_TRUE(d->timersAreRunning());
}

namespace {

// Builds one node of a registry dump: class and name are added to the given properties, and the
// children key only when there are children, so leaf entries carry no empty array.
PlistValue::Dict entry(const char *cls, const char *name, PlistValue::Dict props = {}, PlistValue::Array children = {})
{
    props.insert("IOObjectClass", cls);
    props.insert("IORegistryEntryName", name);
    if (!children.isEmpty())
        props.insert("IORegistryEntryChildren", children);
    return props;
}

PlistValue batteryEntry()
{
    return entry("AppleSmartBattery", "AppleSmartBattery", notebookBattery());
}

// What a tool tip shows of its text: markup is rendered, anything else is shown as it is.
QString shownToolTip(const QString &tip)
{
    // Qt::mightBeRichText only guesses from the text, and a guessed markup text is rendered. In
    // the markup case the field's tool tip must therefore come out as "<b>Book</b>" after this
    // step, as it was typed.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

} // namespace

TEST_F(ApplicationDelegateTest, OverviewShowsTheMachinesFactsAsPlainText)
{
    // SMBIOS type 1 naming its manufacturer (string 1) and product (string 2), then the end record.
    const QByteArray smbios = QByteArray::fromHex("0108000001020000") + QByteArray("Apple Inc.\0MacBookPro11,1\0\0", 27)
        + QByteArray::fromHex("7f0400000000");
    // Each case is written as an XML property list and loaded through installDump, so the overview
    // reads the registry, device tree, sysctl and operating system facts from that dump alone.
    const struct {
        const char *name;
        PlistValue::Dict dump;
        QString model, serial, manufacturer, production;
    } cases[] = {
        // The platform vendor's Intel notebook: week 19 of 2014, no marketing name on this system.
        {"intel",
         {{"IORegistry", entry("IORegistryEntry", "Root", {}, {
               entry("IOPlatformExpertDevice", "MacBookPro11,1", {{"IOPlatformSerialNumber", "C02MN5ZZFH00"}},
                     {entry("AppleSMBIOS", "AppleSMBIOS", {{"SMBIOS", smbios}}), batteryEntry()})})},
          {"sysctl", PlistValue::Dict{{"hw.model", "MacBookPro11,1"}}}},
         "MacBookPro11,1", "C02MN5ZZFH00", "Apple Inc.", "Week of 5/5/14"},
        // Apple silicon, its firmware texts written as markup: shown as typed; the serial number
        // carries no week, which that platform withholds.
        {"apple",
         {{"IORegistry", entry("IORegistryEntry", "Root", {}, {
               entry("IOPlatformExpertDevice", "J314sAP",
                     {{"IOPlatformSerialNumber", "<b>C02</b>"}, {"manufacturer", "<i>Maker</i>"}}, {batteryEntry()})})},
          {"IODeviceTree", entry("IOPlatformExpertDevice", "device-tree", {}, {
               entry("IOService", "product", {{"product-name", QByteArray("<b>Book</b>\0", 12)}})})},
          {"sysctl", PlistValue::Dict{{"hw.optional.arm64", 1}, {"hw.model", "Mac14,5"}}},
          {"OperatingSystem", PlistValue::Dict{{"Platform", "macOS"}, {"Version", "14.5.0"}}}},
         "<b>Book</b>", "<b>C02</b>", "<i>Maker</i>", "Blocked (after August 2021)"},
        // A machine that says nothing of itself: the serial number falls back to the network
        // address, the rest is unknown (nothing withholds the production week here).
        {"bare",
         {{"IORegistry", entry("IORegistryEntry", "Root", {}, {
               batteryEntry(),
               entry("IOEthernetController", "ethernet", {{"IOMACAddress", QByteArray::fromHex("001122334455")}},
                     {entry("IOEthernetInterface", "en0", {{"BSD Name", "en0"}})})})}},
         "Unknown", "Unknown", "Unknown", "Unknown"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own file in the temporary folder, and installDump clears the
        // machine-info caches, so one case's facts never reach the next.
        const QString path = folder.filePath(QString::fromUtf8(c.name) + ".plist");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(platform::PropertyList::write(c.dump, platform::PropertyList::Format::Xml));
        file.close();
        // installDump drops the fake registry, so the controller adopts the battery entry nested
        // in the dump.
        installDump(path);

        // A new controller for each case, since the overview fields are filled during its start.
        auto d = started();
        EXPECT_EQ(d->overviewWindowController()->computerModelField()->text(), c.model);
        EXPECT_EQ(shownToolTip(d->overviewWindowController()->computerModelField()->toolTip()), c.model);
        EXPECT_EQ(d->overviewWindowController()->computerSerialField()->text(), c.serial);
        EXPECT_EQ(d->overviewWindowController()->computerManufacturerField()->text(), c.manufacturer);
        EXPECT_EQ(d->overviewWindowController()->computerProductionField()->text(), c.production);
        // The battery lines carry hardware texts too (maker, lot codes, versions).
        for (QLabel *field : {d->overviewWindowController()->computerModelField(), d->overviewWindowController()->computerSerialField(), d->overviewWindowController()->computerManufacturerField(),
                              d->overviewWindowController()->computerProductionField(), d->overviewWindowController()->valueFieldLine3(), d->overviewWindowController()->valueFieldLine4()})
            EXPECT_EQ(field->textFormat(), Qt::PlainText) << qPrintable(field->objectName());
    }
}

TEST_F(ApplicationDelegateTest, AMachineWithoutBatteryShowsTheAlertAndEndsWithoutWritingAnything)
{
    // An empty list leaves the registry without any battery entry, so the start stops with the
    // no-battery alert.
    installBatteries({});
    prefs().setValue("VisibleHistoryWindows", QStringList{"Capacity"});
    auto d = makeDelegate();
    // launch answers false after the alert; the quit request lands in quitCodes instead of ending
    // the process.
    EXPECT_FALSE(d->launch());
    ASSERT_EQ(alerts->shown().size(), 1);
    const platform::AlertSpec &alert = alerts->shown().first().alert;
    EXPECT_EQ(alert.messageText, QStringLiteral("This does not appear to be a battery-powered computer."));
    EXPECT_EQ(alert.informativeText,
              QStringLiteral("Unfortunately, you cannot use Ampervale on this system. A mobile computer with battery is required."));
    EXPECT_EQ(alert.buttons, QStringList{"OK"});
    EXPECT_EQ(alert.style, platform::AlertStyle::Warning);
    EXPECT_EQ(quitCodes, QList<int>{0});
    EXPECT_TRUE(d->didStopStartup());
    EXPECT_FALSE(d->timersAreRunning());
    // The start stops before the Bluetooth monitors are started.
    EXPECT_FALSE(calls.contains("startBluetoothMonitors"));
    // Nothing of this run is stored: the last run's window list stays, no restoration list appears.
    d->applicationWillTerminate();
    EXPECT_EQ(prefs().stringListValue("VisibleHistoryWindows"), QStringList{"Capacity"});
    EXPECT_FALSE(prefs().contains(WindowRestoration::kRestorationKey));
    EXPECT_FALSE(calls.contains("savePersistentHistory"));
}

TEST_F(ApplicationDelegateTest, AMachineWithoutBatteryStoresNothingHoweverItsAlertEnds)
{
    for (const bool terminatedDuringAlert : {false, true}) {
        SCOPED_TRACE(terminatedDuringAlert ? "terminated while the alert is open" : "alert answered");
        installBatteries({});
        alerts->clear();
        quitCodes.clear();
        calls.clear();
        // Each pass resets the termination state, since the previous pass may have left a
        // terminate request recorded.
        platform::TerminationSignals::resetForTesting();
        prefs().remove("DockDisplayMode");   // a start with a battery would store it
        // The hook runs while the alert is open; in the second pass it asks to terminate from
        // inside it, as a signal arriving then would.
        alerts->setWhileModal([&](const platform::AlertSpec &) {
            if (terminatedDuringAlert)
                platform::TerminationSignals::terminate(0);
        });
        QStringList stored;
        // The connection takes prefs() as context, so the controller's end does not remove it; it
        // is disconnected below, before stored goes out of scope at the end of the pass.
        QObject::connect(&prefs(), &Defaults::valueChanged, &prefs(), [&](const QString &key) { stored << key; });
        auto d = makeDelegate();
        EXPECT_FALSE(d->launch());
        d->applicationWillTerminate();
        QObject::disconnect(&prefs(), &Defaults::valueChanged, &prefs(), nullptr);
        alerts->setWhileModal(nullptr);
        EXPECT_TRUE(stored.isEmpty()) << qPrintable(stored.join(','));
        EXPECT_EQ(calls.filter("save").size(), 0) << qPrintable(calls.join(','));
        ASSERT_FALSE(quitCodes.isEmpty());   // asked to end (again, when a signal asked first)
        // Every recorded quit code is 0, however many requests came.
        EXPECT_EQ(quitCodes.count(0), quitCodes.size());
    }
}

TEST_F(ApplicationDelegateTest, ATerminationWhileTheClockAlertIsOpenSavesOnceAndEndsTheStart)
{
    // Three days before the reference makes the clock check reject the date and show its alert,
    // which the hook below answers with a terminate.
    clock->setNow(ApplicationDelegate::clockReference().addDays(-3));
    prefs().setValue("VisibleHistoryWindows", QStringList{"Capacity"});
    // Window lists from a last run are stored so the test can see them survive the stopped start
    // untouched.
    const QVariantMap lastRunWindows{{"OverviewWindow", "ApplicationDelegate"}};
    prefs().setValue(WindowRestoration::kRestorationKey, lastRunWindows);
    alerts->setWhileModal([](const platform::AlertSpec &) { platform::TerminationSignals::terminate(0); });
    auto d = makeDelegate();
    EXPECT_FALSE(d->launch());
    alerts->setWhileModal(nullptr);
    ASSERT_EQ(alerts->shown().size(), 1);
    // The terminate inside the alert saves history and log once, before launch returns false.
    EXPECT_EQ(calls.filter("save"), (QStringList{"savePersistentHistory", "savePersistentLog"}));
    EXPECT_EQ(quitCodes, QList<int>{0});
    // The start went no further: no battery adopted, no sampling, no timers, no windows.
    EXPECT_EQ(d->batteryUnit(), nullptr);
    EXPECT_FALSE(calls.contains("sampleHistory"));
    EXPECT_FALSE(d->timersAreRunning());
    EXPECT_FALSE(d->overviewWindow()->isVisible());
    // The windows of the last run were never brought back, so their lists stay for the next start.
    EXPECT_EQ(prefs().stringListValue("VisibleHistoryWindows"), QStringList{"Capacity"});
    EXPECT_EQ(prefs().dictionaryValue(WindowRestoration::kRestorationKey), lastRunWindows);
    // A later quit request saves nothing more.
    platform::TerminationSignals::terminate(0);
    d->applicationWillTerminate();
    // Still two saves: the later terminate and shut-down add none to the one the earlier
    // termination made.
    EXPECT_EQ(calls.filter("save").size(), 2);
}

TEST_F(ApplicationDelegateTest, AListedButAbsentBatteryStartsWithoutAlertAndIsAdoptedWhenPresent)
{
    // The entry is listed but reports no battery installed, so the start goes on without the
    // no-battery alert and adopts nothing.
    installBatteries({with(notebookBattery(), {{"BatteryInstalled", PlistValue(false)}})});
    auto d = makeDelegate();
    ASSERT_TRUE(d->applicationWillFinishLaunching());
    EXPECT_TRUE(alerts->shown().isEmpty());
    EXPECT_EQ(d->batteryUnit(), nullptr);
    // Compared by cache key, so the tile must hand over its own no-battery image, not a
    // look-alike.
    EXPECT_EQ(icon->current().cacheKey(), tile(*d).noBatteryIcon().cacheKey());
    EXPECT_EQ(d->dockTileController().dockItemChargeLevel()->text(), QStringLiteral("No Battery Present"));

    // Absent every second: never adopted, so never dropped either.
    calls.clear();
    d->updateOutputChannels();
    d->updateOutputChannels();
    EXPECT_FALSE(calls.contains("notifyAboutNewBattery"));
    EXPECT_FALSE(calls.contains("notifyAboutNewBattery(none)"));

    // Once the entry reports installed, the next output tick adopts it and announces it.
    setBatteryProperty(0, "BatteryInstalled", PlistValue(true));
    d->updateOutputChannels();
    ASSERT_NE(d->batteryUnit(), nullptr);
    EXPECT_TRUE(calls.contains("notifyAboutNewBattery"));
    // 2500 of 5000 mAh is 50 %, which levelIndex maps to discharge image 4.
    EXPECT_EQ(icon->current().cacheKey(), expectedImage(*d, false, 4).cacheKey());   // 50 %
}

TEST_F(ApplicationDelegateTest, TheClockCheckRejectsDatesBeforeTheReference)
{
    // Declared before the ScopedEnv so it is destroyed after it: tzset then runs once TZ has its
    // old value back, and the C library's zone follows it again.
    struct ResetZone { ~ResetZone() { tzset(); } } resetZone;   // after TZ is restored
    const ScopedEnv utc("TZ", "UTC");
    // tzset makes the C library read the TZ just set, so the reference is computed in UTC.
    tzset();
    const QDateTime reference = ApplicationDelegate::clockReference();
    // The reference is compared in Unix seconds; 978307200 shifts a count from the 2001 reference
    // epoch to the Unix epoch.
    EXPECT_EQ(reference.toSecsSinceEpoch(), 503190000 + 978307200);   // since 2001 in seconds
    // One second before the reference is rejected; the reference itself is accepted.
    const struct { QDateTime now; bool rejected; } cases[] = {
        {reference.addSecs(-1), true},
        {reference, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.now.toString(Qt::ISODate)));
        alerts->clear();
        clock->setNow(c.now);
        auto d = makeDelegate();
        ASSERT_TRUE(d->applicationWillFinishLaunching());
        EXPECT_EQ(d->isRejectingDateSetting(), c.rejected);
        EXPECT_EQ(alerts->shown().size(), c.rejected ? 1 : 0);
        // A wrong clock keeps the history samples but records no capacity reading.
        EXPECT_TRUE(calls.contains("sampleHistory"));
        EXPECT_EQ(calls.contains("addCapacityLogEntry"), !c.rejected);
        if (c.rejected) {
            const platform::AlertSpec &alert = alerts->shown().first().alert;
            EXPECT_EQ(alert.style, platform::AlertStyle::Critical);
            EXPECT_EQ(alert.messageText,
                      QStringLiteral("The date setting appears to be incorrect. The capacity log has been disabled."));
            // The informative text starts with the clock's date in the US English medium format.
            EXPECT_TRUE(alert.informativeText.startsWith(QStringLiteral("Your Mac is currently set to the date Dec 11, 2016,")))
                << qPrintable(alert.informativeText);
        }
    }
}

TEST_F(ApplicationDelegateTest, TheReminderThresholdAtStartChoosesTheSliderRange)
{
    // No stored value gives the default 0.12; 0.01 is raised to 0.05; 0.3 lies above the default
    // range and switches the slider to its wider maximum of 660; 0.2 and 0.05 keep the maximum of
    // 200.
    const struct { QVariant stored; double threshold; int sliderMaximum; } cases[] = {
        {QVariant(), 0.12, 200}, {0.01, 0.05, 200}, {0.3, 0.3, 660}, {0.2, 0.2, 200}, {0.05, 0.05, 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.stored.toString()));
        // Removed first, so the case without a stored value sees nothing from the previous pass.
        prefs().remove("NotifyDischargeThreshold");
        if (c.stored.isValid())
            prefs().setValue("NotifyDischargeThreshold", c.stored);
        auto d = makeDelegate();
        ASSERT_TRUE(d->applicationWillFinishLaunching());
        EXPECT_DOUBLE_EQ(d->preferences().reminderACThreshold(), c.threshold);
        EXPECT_DOUBLE_EQ(prefs().doubleValue("NotifyDischargeThreshold"), c.threshold);
        EXPECT_EQ(d->preferences().reminderACSlider()->maximum(), c.sliderMaximum);
        // The slider counts thousandths: 0.12 gives 120 and 0.3 gives 300.
        EXPECT_EQ(d->preferences().reminderACSlider()->value(), int(std::lround(c.threshold * 1000)));
    }
}

TEST_F(ApplicationDelegateTest, StoredPreferencesOutsideTheirRangeGiveTheirDefaultWithOneLogLine)
{
    // valid tells whether the start takes the stored value without a log line; afterStart is what
    // is stored after the start, an invalid QVariant meaning the key is removed. E.g. "2" is taken
    // as unit 2, "1.5" falls back to 0, and "no" reads false without a line.
    const struct { const char *key; QVariant stored; bool valid; QVariant afterStart; } cases[] = {
        {"TemperatureUnit", qint64(-7), false, qint64(0)},
        {"TemperatureUnit", QStringLiteral("1.5"), false, qint64(0)},
        {"TemperatureUnit", QStringLiteral("2"), true, qint64(2)},
        {"DockDisplayMode", qint64(300), false, qint64(0)},
        {"NotifyDischargeThreshold", 1e308, false, 0.12},
        {"NotifyDischargeThreshold", QStringLiteral("lots"), false, 0.12},
        {"NotifyDischargeThreshold", 0.3, true, 0.3},
        {"AutoOpenOverview", QStringLiteral("maybe"), false, QVariant()},
        {"AllowNegativeCurrents", QStringLiteral("no"), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString().toStdString());
        const QString key = QString::fromLatin1(c.key);
        prefs().setValue(key, c.stored);
        // The capture starts after the value is written and before the controller exists, so only
        // the start's log lines are counted.
        platform::LogCapture capture;
        auto d = makeDelegate();
        ASSERT_TRUE(d->applicationWillFinishLaunching());
        EXPECT_EQ(capture.count(QStringLiteral("Preferences: the stored value")), c.valid ? 0 : 1);
        // For AutoOpenOverview the bad value is removed rather than overwritten; for the others a
        // value stays stored.
        EXPECT_EQ(prefs().contains(key), c.afterStart.isValid());
        if (c.afterStart.isValid()) {
            EXPECT_EQ(prefs().value(key).toString(), c.afterStart.toString());
        }
        // Removed after each pass so the next case starts without it.
        prefs().remove(key);
    }
}

TEST_F(ApplicationDelegateTest, TheStartRemovesLeftoversOfInterruptedWritesOfItsOwnFiles)
{
    // Among these names, the controller's own log and history files with a six-character suffix
    // are removed, while a ".backup" suffix on its own log and the same random suffix on an
    // unrelated name are kept.
    const QDir support(ApplicationSupportFolder::pathOfApplicationSupportFolder());
    // mkpath(".") creates the support folder itself when it is missing.
    ASSERT_TRUE(support.mkpath(QStringLiteral(".")));
    const QStringList leftovers{"BatteryCapacityLog.plist.Q7vT2k", "BatteryHistory-C02XYZ.qvsbth.a1B2c3"};
    const QStringList kept{"BatteryCapacityLog.plist.backup", "Notes.txt.Q7vT2k"};
    for (const QString &name : leftovers + kept) {
        QFile file(support.filePath(name));
        // Opening for writing creates each file empty; the content does not matter here.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto d = makeDelegate();
    ASSERT_TRUE(d->applicationWillFinishLaunching());
    for (const QString &name : leftovers)
        EXPECT_FALSE(support.exists(name)) << qPrintable(name);
    for (const QString &name : kept)
        EXPECT_TRUE(support.exists(name)) << qPrintable(name);
}

// Files the start could not read for lack of permission are named to the user once, in one alert
// that does not hold the start up.
TEST_F(ApplicationDelegateTest, FilesThatMayNotBeReadAreNamedToTheUserOnceWithoutHoldingTheStartUp)
{
    platform::FileNotes::shared().noteWithoutPermission(QStringLiteral("/home/u/.config/Ampervale/Ampervale.conf"));
    platform::FileNotes::shared().noteWithoutPermission(QStringLiteral("/home/u/.local/share/Ampervale/BatteryCapacityLog.plist"));
    auto d = makeDelegate();
    // launch answers true: the alert is a sheet, so the start goes on to its timers.
    ASSERT_TRUE(d->launch());
    ASSERT_EQ(alerts->shown().size(), 1);
    const platform::FakeAlerts::Shown &shown = alerts->shown().first();
    EXPECT_TRUE(shown.isSheet) << "the start would wait for an answer";
    EXPECT_EQ(shown.alert.messageText, QStringLiteral("Ampervale may not read some of its files."));
    EXPECT_TRUE(shown.alert.informativeText.contains(
        QStringLiteral(":\n\n/home/u/.config/Ampervale/Ampervale.conf\n/home/u/.local/share/Ampervale/BatteryCapacityLog.plist\n\n")))
        << qPrintable(shown.alert.informativeText);
    EXPECT_TRUE(shown.alert.informativeText.contains(QStringLiteral("chmod 644")));
    EXPECT_TRUE(d->timersAreRunning());
    // The start's alert took the notes, so a second take answers an empty list.
    EXPECT_EQ(platform::FileNotes::shared().takeWithoutPermission(), QStringList()) << "the files would be named again";
}

// Files the start could read but not save are named in the same alert, apart from those it may not
// read; a save that fails after the start is told in an alert of its own, once per file.
TEST_F(ApplicationDelegateTest, FilesThatCannotBeSavedAreToldAtTheStartAndWhenASaveFailsLater)
{
    namespace SafeFile = platform::SafeFile;
    // One file cannot be saved and another cannot be read; the start's single alert lists them
    // under separate headings, each followed by its reason in parentheses.
    platform::FileNotes::shared().note(QStringLiteral("/home/u/.config/Ampervale/Ampervale.conf"), SafeFile::FileTrouble::CannotSave,
                       QStringLiteral("the file may not be written: Permission denied"));
    platform::FileNotes::shared().note(QStringLiteral("/home/u/.local/share/Ampervale/BatteryCapacityLog.plist"),
                       SafeFile::FileTrouble::CannotRead, QStringLiteral("the folder /home/u/.local/share/Ampervale cannot be entered"));
    auto d = makeDelegate();
    ASSERT_TRUE(d->launch());
    ASSERT_EQ(alerts->shown().size(), 1);
    const QString start = alerts->shown().first().alert.informativeText;
    EXPECT_TRUE(start.contains(QStringLiteral(
        "read these files:\n\n/home/u/.local/share/Ampervale/BatteryCapacityLog.plist (the folder /home/u/.local/share/Ampervale cannot be entered)\n\n")))
        << qPrintable(start);
    EXPECT_TRUE(start.contains(QStringLiteral(
        "changes in this run cannot be saved:\n\n/home/u/.config/Ampervale/Ampervale.conf (the file may not be written: Permission denied)\n\n")))
        << qPrintable(start);

    // Later: two failed saves of one file and one of a file named before make one alert, naming one file.
    const QString history = QStringLiteral("/home/u/.local/share/Ampervale/BatteryHistory-X.qvsbth");
    platform::FileNotes::shared().note(history, SafeFile::FileTrouble::SaveFailed, QStringLiteral("No space left on device"));
    platform::FileNotes::shared().note(history, SafeFile::FileTrouble::SaveFailed, QStringLiteral("No space left on device"));
    platform::FileNotes::shared().note(QStringLiteral("/home/u/.config/Ampervale/Ampervale.conf"), SafeFile::FileTrouble::SaveFailed);
    // The later alert is queued rather than shown from inside the failing call; processEvents
    // below runs it.
    EXPECT_EQ(alerts->shown().size(), 1) << "told before the failing event is over";
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts->shown().size(), 2);
    const platform::AlertSpec &later = alerts->shown().at(1).alert;
    EXPECT_EQ(later.messageText, QStringLiteral("Ampervale could not save some of its files."));
    EXPECT_TRUE(later.informativeText.startsWith(
        QStringLiteral("These files could not be saved:\n\n") + history + QStringLiteral(" (No space left on device)\n\n")))
        << qPrintable(later.informativeText);
    EXPECT_TRUE(alerts->shown().at(1).isSheet);
}

TEST_F(ApplicationDelegateTest, NagLimitSwitchesBetweenTheTwoRanges)
{
    auto d = started();
    // false selects the wider range, maximum 660, and the threshold 0.5; true returns to the
    // maximum of 200 and the default 0.12, which is also stored.
    d->preferences().setNagACReminderLimitToDefault(false);
    EXPECT_EQ(d->preferences().reminderACSlider()->maximum(), 660);
    EXPECT_DOUBLE_EQ(d->preferences().reminderACThreshold(), 0.5);
    EXPECT_EQ(d->preferences().reminderACLimitButton()->text(), QStringLiteral("50%"));
    d->preferences().setNagACReminderLimitToDefault(true);
    EXPECT_EQ(d->preferences().reminderACSlider()->maximum(), 200);
    EXPECT_DOUBLE_EQ(d->preferences().reminderACThreshold(), 0.12);
    EXPECT_DOUBLE_EQ(prefs().doubleValue("NotifyDischargeThreshold"), 0.12);

    // Moving the slider sets the threshold.
    d->preferences().reminderACSlider()->setValue(90);
    EXPECT_DOUBLE_EQ(d->preferences().reminderACThreshold(), 0.09);
}

TEST_F(ApplicationDelegateTest, TheOlderDockPreferenceIsCarriedOverOnce)
{
    {
        platform::LogCapture log;
        // The older boolean key set to true is carried over as display mode 1, with a log line.
        prefs().setValue("AddDockPercentage", true);
        auto d = makeDelegate();
        ASSERT_TRUE(d->applicationWillFinishLaunching());
        EXPECT_TRUE(log.contains("Updating outdated preference value."));
        EXPECT_EQ(prefs().integerValue("DockDisplayMode"), 1);
        EXPECT_EQ(tile(*d).lastDockDisplayMode(), 1);
    }
    {
        platform::LogCapture log;
        // Once DockDisplayMode is stored, the start carries nothing over: no log line, and 2
        // stays.
        prefs().setValue("DockDisplayMode", qint64(2));
        auto d = makeDelegate();
        ASSERT_TRUE(d->applicationWillFinishLaunching());
        EXPECT_FALSE(log.contains("Updating outdated preference value."));
        EXPECT_EQ(prefs().integerValue("DockDisplayMode"), 2);
    }
}

TEST_F(ApplicationDelegateTest, TheNotificationNoticeShowsWhenRulesAreOnButNoChannel)
{
    auto d = started();
    // The notice shows only when some rule is on and both speech and user notifications are off;
    // with no rule on it stays hidden whatever the channels.
    const struct { const char *rule; bool speech; bool user; bool shown; } cases[] = {
        {nullptr, false, false, false},
        {"NotifyOnReserve", true, false, false},
        {"NotifyOnReserve", false, true, false},
        {"NotifyOnReserve", false, false, true},
        {"NotifyDischargeNaggingReminder", false, false, true},
    };
    for (const auto &c : cases) {
        // Every rule key is written in each pass, so exactly the named rule is on, or none when
        // rule is null.
        for (const QString &rule : Preferences::kNotificationRuleKeys)
            prefs().setValue(rule, c.rule && rule == QLatin1String(c.rule));
        prefs().setValue("EnableSpeechNotification", c.speech);
        prefs().setValue("EnableUserNotifications", c.user);
        // changeNotifications(nullptr) is the command the check boxes send; calling it evaluates
        // the notice again.
        d->preferences().changeNotifications(nullptr);
        EXPECT_EQ(!d->preferences().notificationNotice()->isHidden(), c.shown) << (c.rule ? c.rule : "none") << c.speech << c.user;
    }
    // The preference check boxes send the command.
    for (const QString &rule : Preferences::kNotificationRuleKeys)
        prefs().setValue(rule, false);
    prefs().setValue("EnableSpeechNotification", false);
    d->preferences().changeNotifications(nullptr);
    EXPECT_TRUE(d->preferences().notificationNotice()->isHidden());
    // Clicking stores the rule and sends changeNotifications, which shows the notice because
    // speech and user notifications were both left off.
    d->preferences().window()->findChild<QCheckBox *>("notifyFullCheckBox")->click();
    EXPECT_TRUE(prefs().boolValue("NotifyOnFullCharge"));
    EXPECT_FALSE(d->preferences().notificationNotice()->isHidden());
}

// ---- Adoption --------------------------------------------------------------------------------------

TEST_F(ApplicationDelegateTest, AdoptionResetsTheStateAndFillsTheBatteryLines)
{
    auto d = started();
    calls.clear();
    QVSSmartBattery *first = d->batteryUnit();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(d->overviewWindowController()->batteryLabelLine3()->text(), QStringLiteral("Manufacturer:"));
    EXPECT_EQ(d->overviewWindowController()->valueFieldLine3()->text(), QStringLiteral("SMP"));
    EXPECT_EQ(d->overviewWindowController()->batteryLabelLine4()->text(), QStringLiteral("Manufacturing date:"));
    EXPECT_EQ(d->overviewWindowController()->valueFieldLine4()->text(), QStringLiteral("1/15/17"));

    // Adopting the battery already held changes nothing.
    d->setBatteryUnit(std::shared_ptr<QVSSmartBattery>(d->batteryUnit(), [](QVSSmartBattery *) {}));
    // Dropping twice records once: the second null adoption finds nothing to drop.
    d->setBatteryUnit(nullptr);
    d->setBatteryUnit(nullptr);
    EXPECT_EQ(calls, QStringList({"setMaximumFor100Percent:0", "notifyAboutNewBattery(none)"}));
    EXPECT_EQ(d->overviewWindowController()->valueFieldLine3()->text(), QStringLiteral("Unknown"));
    EXPECT_EQ(d->overviewWindowController()->valueFieldLine4()->text(), QStringLiteral("Unknown"));
    EXPECT_EQ(d->notificationRules().lastPresentedPercentage(), 0);

    const struct { PlistValue::Dict battery; QString label3, value3, label4, value4; } cases[] = {
        {with(notebookBattery(), {{"ManufacturerData", PlistValue(QByteArray::fromHex("0a1b2c3d4e5f60718293"))},
                                  {"ManufactureDate", PlistValue()}}),
         "Pack/PCB Lot Codes:", "0a1b / 2c3d", "FW/HW/Cell Versions:", "4e5f / 6071 / 8293"},
        {with(notebookBattery(), {{"Manufacturer", PlistValue()}}), "Manufacturer:", "-unspecified-",
         "Manufacturing date:", "1/15/17"},
        // Nothing withholds the date on this system: it is not known.
        {with(notebookBattery(), {{"ManufactureDate", PlistValue()}}), "Manufacturer:", "SMP",
         "Manufacturing date:", "Unknown"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.value3));
        installBatteries({c.battery});
        // firstAvailableBattery reads the registry just installed; the rules then take the adopted
        // battery's 50 % as presented.
        d->setBatteryUnit(ApplicationDelegate::firstAvailableBattery());
        EXPECT_EQ(d->overviewWindowController()->batteryLabelLine3()->text(), c.label3);
        EXPECT_EQ(d->overviewWindowController()->valueFieldLine3()->text(), c.value3);
        EXPECT_EQ(d->overviewWindowController()->batteryLabelLine4()->text(), c.label4);
        EXPECT_EQ(d->overviewWindowController()->valueFieldLine4()->text(), c.value4);
        EXPECT_EQ(d->notificationRules().lastPresentedPercentage(), 50);
        d->setBatteryUnit(nullptr);   // no entry object outlives its registry
    }
}

TEST_F(ApplicationDelegateTest, ABatteryThatLeavesIsDroppedAndTheNextOneAdopted)
{
    auto d = started();
    ASSERT_NE(d->batteryUnit(), nullptr);
    // The held battery now reports itself absent, so the next output tick drops it.
    setBatteryProperty(0, "BatteryInstalled", PlistValue(false));
    d->updateOutputChannels();
    EXPECT_EQ(d->batteryUnit(), nullptr);
    EXPECT_TRUE(calls.contains("notifyAboutNewBattery(none)"));
    EXPECT_EQ(icon->current().cacheKey(), tile(*d).noBatteryIcon().cacheKey());

    // Without a battery the sampling tick is stamped and does nothing else.
    calls.clear();
    // 30 s later the sampling tick only stamps the time: no feature step runs without a battery.
    clock->advance(30);
    d->performPeriodicTasks();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(d->lastPeriodicTimeStamp(), clock->now());

    // A removed entry reads as absent too; a new one is adopted on a following tick and kept.
    removeBattery(0);
    d->updateOutputChannels();
    EXPECT_EQ(d->batteryUnit(), nullptr);
    // A new registry with one battery; its handle replaces the removed one, so index 0 now refers
    // to the new entry.
    installBatteries({notebookBattery()});
    calls.clear();
    d->updateOutputChannels();
    QVSSmartBattery *adopted = d->batteryUnit();
    ASSERT_NE(adopted, nullptr);
    EXPECT_EQ(calls.count("notifyAboutNewBattery"), 1);
    // A second tick keeps the same battery object and does not announce it again.
    d->updateOutputChannels();
    EXPECT_EQ(d->batteryUnit(), adopted);
    EXPECT_EQ(calls.count("notifyAboutNewBattery"), 1);
}

// A pack of two taken out or put in: the registry replaces the battery's entry by the entry of the
// packs present now. The controller adopts the new one at once, as the registry reports it or, where
// nothing reports it, on the next tick; no battery is never held in between.
TEST_F(ApplicationDelegateTest, ABatteryWhoseEntryGivesWayToAnotherIsReplacedAtOnce)
{
    for (const bool reported : {true, false}) {
        SCOPED_TRACE(reported ? "reported by the registry" : "found by the tick");
        installBatteries({notebookBattery()});
        auto d = started();
        ASSERT_NE(d->batteryUnit(), nullptr);
        // The replacement is added under the same parent before the old entry is removed, so the
        // registry is never without a battery entry.
        const platform::RegistryHandle root = registry->parent(batteryHandles.at(0), platform::kIOServicePlane);
        const platform::RegistryHandle replacement =
            registry->addEntry(root, platform::kIOServicePlane, QStringLiteral("AppleSmartBattery"),
                               QStringLiteral("AppleSmartBattery"), notebookBattery());
        removeBattery(0);
        // flushQueuedCalls delivers the registry's queued report of the removal; in the other pass
        // nothing reports it, and the output tick finds the change.
        if (reported)
            flushQueuedCalls();
        else
            d->updateOutputChannels();
        ASSERT_NE(d->batteryUnit(), nullptr);
        // Compared by handle: the adopted battery must wrap the replacement entry.
        EXPECT_EQ(d->batteryUnit()->batteryEntry()->ioKitHandle(), replacement);
        // calls was cleared by started(), so this is the whole reaction: the replacement's maximum
        // and adoption, then one rules step.
        EXPECT_EQ(calls.join(", ").toStdString(), "setMaximumFor100Percent:5500, notifyAboutNewBattery, checkForNotifications");
        // Releases the parent handle taken above.
        registry->release(root);
        // The controller goes inside the pass, before the next installBatteries replaces the
        // registry its battery's entry belongs to.
        d.reset();
    }
}

// The last pack taken out with nothing in its place: the registry removes the battery's entry and
// adds none. The controller drops the battery at once as the registry reports it (or, where nothing
// reports it, on the next tick): the overview, the tile and the rules never show its values again.
TEST_F(ApplicationDelegateTest, TheLastBatteryEntryRemovedWithNothingInItsPlaceIsDroppedAtOnce)
{
    for (const bool reported : {true, false}) {
        SCOPED_TRACE(reported ? "reported by the registry" : "found by the tick");
        installBatteries({notebookBattery()});
        auto d = started();
        ASSERT_NE(d->batteryUnit(), nullptr);
        calls.clear();
        removeBattery(0);
        if (reported)
            flushQueuedCalls();
        else
            d->updateOutputChannels();
        EXPECT_EQ(d->batteryUnit(), nullptr);
        // Dropping records a zero maximum and a null adoption, then one rules step runs with no
        // battery.
        EXPECT_EQ(calls.join(", ").toStdString(),
                  "setMaximumFor100Percent:0, notifyAboutNewBattery(none), checkForNotifications");
        EXPECT_EQ(icon->current().cacheKey(), tile(*d).noBatteryIcon().cacheKey());
        d.reset();
    }
}

// ---- Ticks -------------------------------------------------------------------------------------------

TEST_F(ApplicationDelegateTest, TheOutputTickDrawsTheTileBeforeTheRules)
{
    auto d = started();
    // 4000 of 5000 mAh is 80 %, level 6 instead of 4, so the tile needs a new image.
    setBatteryProperty(0, "CurrentCapacity", PlistValue(qint64(4000)));   // 80 %: a new image
    const int before = icon->setCount();
    int iconSetsAtRules = -1;
    // The hook reads the icon's count from inside the rules step, so the check below proves the
    // image was handed over before the rules ran.
    duringRules = [&] { iconSetsAtRules = icon->setCount(); };
    d->updateOutputChannels();
    EXPECT_EQ(calls, QStringList{"checkForNotifications"});
    EXPECT_EQ(iconSetsAtRules, before + 1);
}

TEST_F(ApplicationDelegateTest, ATickDueWhileAnotherRunsRunsAfterIt)
{
    auto d = started();
    int nested = 0;
    // The first rules step asks for a sampling tick and a second output tick while the output tick
    // is still running; the counter keeps the nested rules step from asking again.
    duringRules = [&] {
        if (nested++ == 0) {
            d->performPeriodicTasks();
            d->updateOutputChannels();
        }
    };
    // When the outer tick returns only its own rules step has run: the ticks asked for meanwhile
    // were deferred.
    d->updateOutputChannels();
    EXPECT_EQ(calls, QStringList{"checkForNotifications"});
    // processEvents runs the deferred ticks; the output tick's rules come before the sampling
    // steps.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.mid(1), (QStringList{"checkForNotifications", "sampleHistory", "refreshVisibleHistoryGraphs",
                                         "addCapacityLogEntry", "checkUnusedBattery", "checkCalibration"}));
}

TEST_F(ApplicationDelegateTest, AWakeIsTakenOnlyBeyondSixtyTwoSeconds)
{
    // 61 s lies within the 62 s limit and 63 s beyond it.
    for (const double gap : {61.0, 63.0}) {
        SCOPED_TRACE(gap);
        clock->setNow(testNow());
        // The start sees 2500 of 5000 mAh, 50 %, and the rules hold 50 as presented.
        setBatteryProperty(0, "CurrentCapacity", PlistValue(qint64(2500)));
        auto d = started();
        d->startTimers();
        setBatteryProperty(0, "CurrentCapacity", PlistValue(qint64(2000)));   // 40 % now
        clock->advance(gap);
        calls.clear();
        d->updateOutputChannels();
        // A wake takes the new 40 % as presented, sets an inhibit date and queues a sampling tick;
        // without one, 50 stays and no sampling tick runs.
        const bool wake = gap > 62.0;
        EXPECT_EQ(d->notificationRules().lastPresentedPercentage(), wake ? 40 : 50);
        EXPECT_EQ(d->notificationRules().notificationInhibitDate().has_value(), wake);
        QCoreApplication::processEvents();
        EXPECT_EQ(calls.contains("sampleHistory"), wake);
        // The sampling tick on a wake stamps the moved clock's time; otherwise the stamp from the
        // start stays at testNow.
        EXPECT_EQ(*d->lastPeriodicTimeStamp(), wake ? clock->now() : testNow());
    }
}

TEST_F(ApplicationDelegateTest, TenMinutesOfSleepHoldTheRulesBackAndSampleAtOnce)
{
    auto d = started();
    d->applicationDidFinishLaunching();
    setBatteryProperty(0, "CurrentCapacity", PlistValue(qint64(1500)));   // 30 %
    // 600 s is far beyond the 62 s limit, so this output tick is a wake.
    clock->advance(600);
    const QDateTime woke = clock->now();
    calls.clear();
    d->updateOutputChannels();
    EXPECT_EQ(d->notificationRules().lastPresentedPercentage(), 30);
    // The rules are held back for 20 s after the wake.
    EXPECT_EQ(d->notificationRules().notificationInhibitDate(), woke.addSecs(20));
    // The sample is queued, not run inside the output tick.
    EXPECT_FALSE(calls.contains("sampleHistory"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(calls.contains("sampleHistory"));
    EXPECT_EQ(d->lastPeriodicTimeStamp(), woke);
    // The next second is no wake.
    clock->advance(1);
    calls.clear();
    d->updateOutputChannels();
    QCoreApplication::processEvents();
    EXPECT_FALSE(calls.contains("sampleHistory"));
    // A tick that is no wake leaves the inhibit date where the wake put it.
    EXPECT_EQ(d->notificationRules().notificationInhibitDate(), woke.addSecs(20));
}

TEST_F(ApplicationDelegateTest, BluetoothDeviceNotificationsRebuildTheDeviceList)
{
    auto d = started();
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // An LE device: on the next pass of the event loop.
    center.post(QVSBluetoothBatteryDeviceWasAddedNotification, nullptr,
                {{QVSBluetoothBatteryDeviceSerialNumberKey, "LE-1"}, {QVSBluetoothBatteryDeviceIsHIClass, false}});
    // The list is rebuilt on a later pass of the event loop, not within post.
    EXPECT_TRUE(calls.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, QStringList{"bluetoothDeviceListChanged"});
    // A HID device: not on the next pass, but once ten seconds have passed (the test runs the
    // delayed call in their place).
    QList<std::pair<int, std::function<void()>>> delayed;
    // setDelayedCall replaces the timer with a recorder, so the test sees the delay in
    // milliseconds and runs the call itself.
    d->setDelayedCall([&delayed](int delayMs, std::function<void()> call) { delayed.append({delayMs, std::move(call)}); });
    calls.clear();
    center.post(QVSBluetoothBatteryDeviceWasAddedNotification, nullptr,
                {{QVSBluetoothBatteryDeviceSerialNumberKey, "HID-1"}, {QVSBluetoothBatteryDeviceIsHIClass, true}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(calls.isEmpty());
    ASSERT_EQ(delayed.size(), 1);
    EXPECT_EQ(delayed.first().first, 10000);
    delayed.first().second();
    EXPECT_EQ(calls, QStringList{"bluetoothDeviceListChanged"});
    calls.clear();
    // A removal: at once.
    center.post(QVSBluetoothBatteryDeviceWasRemovedNotification, nullptr,
                {{QVSBluetoothBatteryDeviceSerialNumberKey, "HID-1"}, {QVSBluetoothBatteryDeviceIsHIClass, true}});
    // No processEvents before this check: a removal rebuilds the list within post.
    EXPECT_EQ(calls, QStringList{"bluetoothDeviceListChanged"});
}

TEST_F(ApplicationDelegateTest, TheSaveTickWritesHistoryThenTheLog)
{
    auto d = started();
    // The save tick writes history first, then the log, and runs no other step.
    d->performSavePersistentData();
    EXPECT_EQ(calls, (QStringList{"savePersistentHistory", "savePersistentLog"}));
}

// ---- Dock tile and menu ----------------------------------------------------------------------------

TEST(DockTileTest, LevelIndexAndTexts)
{
    // Level k covers percentages up to 6.25 + 12.5·k: 6.25 is still 0, 6.26 is 1, 93.76 and above
    // are 8; negatives and NaN give 0.
    const struct { double p; int level; } levels[] = {
        {-3.0, 0}, {0.0, 0}, {6.25, 0}, {6.26, 1}, {18.75, 1}, {18.76, 2}, {50.0, 4}, {93.75, 7}, {93.76, 8},
        {100.0, 8}, {101.0, 8}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto &c : levels)
        EXPECT_EQ(DockTile::levelIndex(c.p), c.level) << c.p;

    QLocale saved;
    // This plain TEST has no fixture to restore the locale, so it saves and restores the default
    // itself.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(DockTile::percentageText(57.0), QStringLiteral("57%"));
    EXPECT_EQ(DockTile::percentageText(100.0), QStringLiteral("100%"));
    // Values outside 0 to 100, such as −1 and 100.5, give no text.
    EXPECT_EQ(DockTile::percentageText(-1.0), QString());
    EXPECT_EQ(DockTile::percentageText(100.5), QString());

    DockTile::State s;
    s.batteryPresent = true;
    s.estimatedRemainingMinutes = 125;
    // 125 minutes is 2:05; a leading space while discharging, "- " while charging on the adapter.
    EXPECT_EQ(DockTile::remainingTimeText(s), QStringLiteral(" 2:05 h"));
    s.adapterConnected = true;
    s.charging = true;
    EXPECT_EQ(DockTile::remainingTimeText(s), QStringLiteral("- 2:05 h"));
    s.estimatedRemainingMinutes = 1440;
    // 1440 minutes and the largest signed value both read "-?-".
    EXPECT_EQ(DockTile::remainingTimeText(s), QStringLiteral("-?-"));
    s.estimatedRemainingMinutes = quint64(std::numeric_limits<qint64>::max());
    EXPECT_EQ(DockTile::remainingTimeText(s), QStringLiteral("-?-"));
    // Running on AC only, or a default State without a battery, reads "---".
    s.runningOnACPowerOnly = true;
    EXPECT_EQ(DockTile::remainingTimeText(s), QStringLiteral("---"));
    s = DockTile::State();
    EXPECT_EQ(DockTile::remainingTimeText(s), QStringLiteral("---"));
    QLocale::setDefault(saved);
}

TEST_F(ApplicationDelegateTest, TheDockTileShowsTheBatteryInEachModeAndChargeState)
{
    auto d = started();
    const DockTile &dockTile = tile(*d);
    // image is the expected cache key, taken once from the tile, so each case must hand over that
    // very image; on the adapter without charging, the plugged image is shown whatever the level.
    struct Case { const char *name; qint64 capacity; bool external, charging, installed; int mode; qint64 image; };
    const Case cases[] = {
        {"discharging 50 %", 2500, false, false, true, 0, expectedImage(*d, false, 4).cacheKey()},
        {"charging 80 %", 4000, true, true, true, 0, expectedImage(*d, true, 6).cacheKey()},
        {"full on the adapter", 5000, true, false, true, 0, dockTile.pluggedBatteryIcon().cacheKey()},
        {"plugged at 20 %", 1000, true, false, true, 0, dockTile.pluggedBatteryIcon().cacheKey()},
        {"tiny", 100, false, false, true, 0, expectedImage(*d, false, 0).cacheKey()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The image is checked right after setDockDisplayMode, with no output tick in between.
        setBatteryProperty(0, "CurrentCapacity", PlistValue(c.capacity));
        setBatteryProperty(0, "ExternalConnected", PlistValue(c.external));
        setBatteryProperty(0, "IsCharging", PlistValue(c.charging));
        d->preferences().setDockDisplayMode(qint8(c.mode));
        EXPECT_EQ(icon->current().cacheKey(), c.image);
    }

    // Text modes draw on a copy of the image; the copy keeps the image's size and resolution.
    setBatteryProperty(0, "CurrentCapacity", PlistValue(qint64(2850)));   // 57 %
    setBatteryProperty(0, "ExternalConnected", PlistValue(false));
    setBatteryProperty(0, "IsCharging", PlistValue(false));
    d->preferences().setDockDisplayMode(1);
    const QImage drawn = icon->current();
    // Mode 1 draws the percentage over a copy, so the cache key differs while size and scale match
    // level 5's image; 57 % falls in level 5.
    EXPECT_NE(drawn.cacheKey(), expectedImage(*d, false, 5).cacheKey());
    EXPECT_EQ(drawn.size(), expectedImage(*d, false, 5).size());
    EXPECT_EQ(drawn.devicePixelRatio(), 2.0);
    // The pixels differ from the plain image once both are in the same format, so text was really
    // drawn.
    EXPECT_NE(drawn, expectedImage(*d, false, 5).convertToFormat(drawn.format()));
    // The text is white at its upper-left copy and black at its shadow: both occur in the lower right.
    bool white = false, black = false;
    // Searches the right half of a band 16 to 76 pixels above the bottom; white and black must
    // each occur at least once.
    for (int y = drawn.height() - 76; y < drawn.height() - 16; ++y)
        for (int x = drawn.width() / 2; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            white = white || (c.alpha() == 255 && c.red() > 240 && c.green() > 240 && c.blue() > 240);
            black = black || (c.alpha() == 255 && c.red() < 16 && c.green() < 16 && c.blue() < 16);
        }
    EXPECT_TRUE(white);
    EXPECT_TRUE(black);
}

TEST_F(ApplicationDelegateTest, TheIconIsHandedOverOnlyWhenWhatItShowsChanges)
{
    auto d = started();
    // For each mode, ticks with nothing changed hand over no image.
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        d->preferences().setDockDisplayMode(qint8(mode));
        const int sets = icon->setCount();
        for (int i = 0; i < 5; ++i)
            d->updateOutputChannels();
        EXPECT_EQ(icon->setCount(), sets);
        // A changed text (mode 1, 2) or level (all modes) is drawn once.
        setBatteryProperty(0, "CurrentCapacity", PlistValue(qint64(mode == 0 ? 4000 : 2450)));
        setBatteryProperty(0, "TimeRemaining", PlistValue(qint64(170)));
        d->updateOutputChannels();
        // The second tick with the same values hands over nothing more: one image per change.
        d->updateOutputChannels();
        EXPECT_EQ(icon->setCount(), sets + 1);
        // Back to 2500 and 185 minutes: the tick draws once more, and the next mode's count starts
        // after it.
        setBatteryProperty(0, "CurrentCapacity", PlistValue(qint64(2500)));
        setBatteryProperty(0, "TimeRemaining", PlistValue(qint64(185)));
        d->updateOutputChannels();
    }
}

TEST_F(ApplicationDelegateTest, TheDockMenuTellsChargeAndTime)
{
    auto d = started();
    QMenu *menu = d->applicationDockMenu();
    // Two items: the charge level and the remaining time.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(d->dockTileController().dockItemChargeLevel()->text(), QStringLiteral("True charge level: 2500 mAh"));
    // 3:05 h is 185 minutes, with the leading space of a discharging battery.
    EXPECT_EQ(d->dockTileController().dockItemRemainingTime()->text(), QStringLiteral("Estimated remaining time:  3:05 h"));
    // Only the label changes with the user-oriented preference; the mAh figure stays 2500.
    d->preferences().setPrefersFakeCapacityPercentage(true);
    d->updateOutputChannels();
    EXPECT_EQ(d->dockTileController().dockItemChargeLevel()->text(), QStringLiteral("User-oriented charge level: 2500 mAh"));
    setBatteryProperty(0, "ExternalConnected", PlistValue(true));
    d->updateOutputChannels();
    // On the adapter the time line is empty.
    EXPECT_EQ(d->dockTileController().dockItemRemainingTime()->text(), QString());
    setBatteryProperty(0, "BatteryInstalled", PlistValue(false));
    d->updateOutputChannels();
    EXPECT_EQ(d->dockTileController().dockItemChargeLevel()->text(), QStringLiteral("No Battery Present"));
    EXPECT_EQ(d->dockTileController().dockItemRemainingTime()->text(), QString());
}

// ---- Menus ---------------------------------------------------------------------------------------

TEST_F(ApplicationDelegateTest, MenuItemsAreEnabledByTheirTags)
{
    auto d = started();
    QMenuBar *bar = d->mainMenuBar();
    const QList<QAction *> top = bar->actions();
    ASSERT_GE(top.size(), 2);
    // The Window menu is the second-to-last top-level menu.
    QMenu *window = top.at(top.size() - 2)->menu();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Window"));
    QAction *graph = menuItemWithTag(bar, 4006);
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(window->actions().contains(graph));

    QAction *adapter = menuItemWithTag(bar, 4180);
    ASSERT_NE(adapter, nullptr);
    // The adapter item needs both a held battery and a connected adapter.
    EXPECT_FALSE(d->validateMenuItem(adapter));   // unplugged
    setBatteryProperty(0, "ExternalConnected", PlistValue(true));
    EXPECT_TRUE(d->validateMenuItem(adapter));
    d->setBatteryUnit(nullptr);
    EXPECT_FALSE(d->validateMenuItem(adapter));   // no battery held
    for (const int tag : {4150, 4170, 4190})
        EXPECT_FALSE(d->validateMenuItem(menuItemWithTag(bar, tag))) << tag;
    for (const int tag : {2020, 4100, 4110, 10050})
        EXPECT_FALSE(d->validateMenuItem(menuItemWithTag(bar, tag))) << tag;
    EXPECT_TRUE(d->validateMenuItem(menuItemWithTag(bar, 4160)));   // the system is new enough
    EXPECT_TRUE(d->validateMenuItem(graph));                          // untagged rule: always

    // Showing a menu enables what the controller can do now.
    QMenu *application = top.first()->menu();
    // Emitting aboutToShow runs the menu's validation as showing it would.
    emit application->aboutToShow();
    EXPECT_TRUE(menuItemWithAction(bar, "showPreferencesWindow:")->isEnabled());
    emit window->aboutToShow();
    EXPECT_TRUE(menuItemWithAction(bar, "openOverviewWindow:")->isEnabled());
    // The capacity log item is enabled exactly when the controller answers that command.
    EXPECT_EQ(menuItemWithAction(bar, "openCapacityLog:")->isEnabled(), d->respondsToAction("openCapacityLog:"));

    menuItemWithAction(bar, "showPreferencesWindow:")->trigger();
    EXPECT_TRUE(d->preferences().window()->isVisible());
    menuItemWithAction(bar, "terminate:")->trigger();
    // terminate: records quit code 0 instead of ending the process.
    EXPECT_EQ(quitCodes, QList<int>{0});
}

TEST_F(ApplicationDelegateTest, ControlsWhoseCommandDoesNotExistAreDisabled)
{
    // No start is run: the enabled state is checked as the windows are built.
    auto d = makeDelegate();
    int withCommand = 0;
    for (QWidget *root : {static_cast<QWidget *>(d->overviewWindow()), d->preferences().window()}) {
        for (QAbstractButton *control : root->findChildren<QAbstractButton *>()) {
            // A control's command is its "action" property; controls without one are skipped.
            const QString action = control->property("action").toString();
            if (action.isEmpty())
                continue;
            ++withCommand;
            EXPECT_EQ(control->isEnabled(), d->respondsToAction(action)) << qPrintable(control->objectName());
        }
    }
    // More than ten controls with a command must be found, so the loop cannot pass by finding
    // none.
    EXPECT_GT(withCommand, 10);
    // The commands that exist now: the history window options, the notification switches, About.
    for (const char *action : {"updateHistoryWindowStyle:", "updateCapacityHistoryWindows:", "changeNotifications:",
                               "orderFrontStandardQVSAboutPanel:"})
        EXPECT_TRUE(d->respondsToAction(QString::fromLatin1(action))) << action;
    EXPECT_FALSE(d->respondsToAction(QStringLiteral("noSuchCommand:")));
}

// ---- Activation, reopen, shut-down ----------------------------------------------------------------

TEST_F(ApplicationDelegateTest, ReopenAndActivationBringTheOverviewBackWhenAsked)
{
    auto d = started();
    // started() skips the finishing step, so the overview has not been shown.
    EXPECT_FALSE(d->overviewWindow()->isVisible());
    // A later start is the way back in: it shows the overview even with the preference off.
    for (const bool autoOpen : {false, true}) {
        d->overviewWindow()->hide();
        prefs().setValue("AutoOpenOverview", autoOpen);
        // Reopen shows the overview whatever AutoOpenOverview says.
        EXPECT_TRUE(d->applicationShouldHandleReopen(false));
        EXPECT_TRUE(d->overviewWindow()->isVisible()) << autoOpen;
    }
    prefs().setValue("AutoOpenOverview", true);

    d->overviewWindow()->hide();
    calls.clear();
    // Becoming active sets the pending unused-battery request to −1, runs an output tick and, with
    // AutoOpenOverview on, shows the overview.
    d->applicationDidBecomeActive();
    EXPECT_EQ(d->notificationRules().pendingUnusedAttRequest(), -1);
    EXPECT_TRUE(calls.contains("checkForNotifications"));   // an output tick ran
    EXPECT_TRUE(d->overviewWindow()->isVisible());
}

TEST_F(ApplicationDelegateTest, ShutDownSavesOnceAndStoresTheVisibleHistoryWindows)
{
    auto d = started();
    prefs().setValue("VisibleHistoryWindows", QStringList{"Capacity"});
    d->overviewWindow()->show();
    // The termination notification is posted before applicationWillTerminate, and the two together
    // still save only once.
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillTerminateNotification);
    d->applicationWillTerminate();
    EXPECT_EQ(calls, (QStringList{"savePersistentHistory", "savePersistentLog"}));
    // The history list is stored empty, not removed, since the recorder reports no visible history
    // window; the restoration list names only the visible overview.
    EXPECT_TRUE(prefs().contains("VisibleHistoryWindows"));
    EXPECT_TRUE(prefs().stringListValue("VisibleHistoryWindows").isEmpty());
    EXPECT_EQ(prefs().dictionaryValue(WindowRestoration::kRestorationKey).keys(), QStringList{"OverviewWindow"});
}

TEST_F(ApplicationDelegateTest, TheOverviewUpdatesOnlyWhileVisible)
{
    auto d = started();
    QStringList keys;
    QObject::connect(&d->applicationModel(), &ApplicationModel::valueChanged, d.get(), [&](const QString &key) { keys << key; });
    // With the overview hidden the tick announces nothing and the cells stay empty.
    d->updateOutputChannels();
    EXPECT_TRUE(keys.isEmpty());
    EXPECT_EQ(d->overviewWindowController()->cellField(0)->text(), QString());

    d->overviewWindow()->show();
    d->updateOutputChannels();
    // With the overview visible the tick announces these four keys in this order and fills the
    // cell fields.
    EXPECT_EQ(keys, (QStringList{"batteryUnit", "presentedCapacityPercentage", "isSystemOnReservePower",
                                 "isACAdapterConnected"}));
    EXPECT_EQ(d->overviewWindowController()->cellField(0)->text(), QStringLiteral("4.10 V"));
    EXPECT_EQ(d->overviewWindowController()->cellField(2)->text(), QStringLiteral("4.12 V"));
    EXPECT_EQ(d->overviewWindowController()->cellField(3)->text(), QStringLiteral("0.00 V"));
    EXPECT_EQ(d->overviewWindowController()->cellIndicator(1)->value(), 4110);

    // The tick that adopts a battery announces nothing itself: the adoption did.
    setBatteryProperty(0, "BatteryInstalled", PlistValue(false));
    // The battery is dropped on this tick and adopted again on the next.
    d->updateOutputChannels();
    setBatteryProperty(0, "BatteryInstalled", PlistValue(true));
    keys.clear();
    d->updateOutputChannels();
    EXPECT_FALSE(keys.contains("isSystemOnReservePower"));
    EXPECT_TRUE(keys.contains("batteryUnit"));
}

} // namespace

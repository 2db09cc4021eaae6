// The windows offscreen: the overview window on the sample registry, its screenshot (kept under the
// build folder for a reviewer), the key-value bindings, window restoration across two runs and the
// hand-over of a second start to the running instance.

#include "../AppTestSupport.h"
#include "../WindowTestDelegate.h"
#include "common/WaitUntil.h"

#include "app/ApplicationDelegate.h"
#include "app/common/ApplicationModel.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/common/ElidingLabel.h"
#include "app/common/KeyValueBinding.h"
#include "app/common/WindowRestoration.h"
#include "app/overview/OverviewWindowController.h"

#include "device_data/QVSSmartBattery.h"
#include "platform/Defaults.h"
#include "platform/core/PropertyList.h"
#include "platform/core/Log.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "support/QVSValueTransformer.h"
#include "support/QVSValueTransformerRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLocalSocket>
#include <QLockFile>
#include <QMainWindow>
#include <QProgressBar>
#include <QScreen>
#include <QSysInfo>
#include <QTabWidget>

using namespace app_test;
using platform::Defaults;

namespace {

// Finds a label by object name and returns its text. A missing label gives a marker text with its
// name, so a failed comparison shows which label was absent instead of dereferencing null.
QString labelText(QWidget *window, const char *name)
{
    const QLabel *label = window->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QString::fromLatin1(name));
}

// Passes a raw value through the registered transformer of that name and trims the result, the
// same way labels are compared. The name must be registered, because the returned pointer is used
// directly.
QString transformed(const char *transformer, const QVariant &value)
{
    return QVSValueTransformerRegistry::valueTransformerForName(QString::fromLatin1(transformer))
        ->transformedValue(value)
        .toString()
        .trimmed();
}

using app_test::windowTestDelegate;

// An empty subclass, so these tests run under their own suite name with SampleWindowTest's setup:
// startedOnSample, folder, installBatteries and the fakes.
class OverviewWindowTest : public SampleWindowTest
{
};

TEST_F(OverviewWindowTest, ShowsTheSampleBatterysValues)
{
    auto d = startedOnSample();
    ASSERT_NE(d->batteryUnit(), nullptr);
    // The overview window becomes visible here, and the following update fills its fields from the
    // sample battery.
    d->applicationDidFinishLaunching();
    QMainWindow *w = d->overviewWindow();
    ASSERT_TRUE(w->isVisible());
    d->updateOutputChannels();
    const QVSSmartBattery *b = d->batteryUnit();

    EXPECT_EQ(labelText(w, "percentageField"), QStringLiteral("82 %"));           // 4012 of 4891 mAh
    EXPECT_EQ(w->findChild<QProgressBar *>("chargeIndicator")->value(), 82);
    EXPECT_EQ(labelText(w, "currentChargeField"), QStringLiteral("4012 mAh"));
    EXPECT_EQ(labelText(w, "designCapacityField"), QStringLiteral("5086 mAh"));
    // The full charge is compared with the battery's own presentation, and then checked to contain
    // the raw figure.
    EXPECT_EQ(labelText(w, "fullChargeField"), b->presentedTotalCapacity().trimmed());
    EXPECT_TRUE(labelText(w, "fullChargeField").contains(QStringLiteral("4891 mAh")));
    EXPECT_EQ(labelText(w, "healthField"), QStringLiteral("96 %"));               // 4891 of 5086 mAh
    EXPECT_EQ(labelText(w, "cycleCountField"), QStringLiteral("212"));
    EXPECT_EQ(labelText(w, "deviceNameField"), QStringLiteral("bq20z451"));
    EXPECT_EQ(labelText(w, "serialNumberField"), b->presentedSerialNumber().trimmed());
    // Voltage, current and temperature are compared with the registry's transformers applied to
    // the same raw values, so the expected texts follow the transformers' formatting instead of
    // fixed strings.
    EXPECT_EQ(labelText(w, "voltageField"), transformed("QVSBattVoltageTransformer", b->voltage()));
    EXPECT_EQ(labelText(w, "currentField"), transformed("QVSBattCurrentTransformer", b->current()));
    // The sample's current is below zero, and the sign reaches the label.
    EXPECT_TRUE(labelText(w, "currentField").startsWith(u'-'));
    EXPECT_EQ(labelText(w, "temperatureField"), transformed("QVSTemperatureTransformer", b->temperature()));
    EXPECT_EQ(labelText(w, "remainingTimeCaption"), QStringLiteral("Estimated remaining time:"));
    EXPECT_EQ(labelText(w, "remainingTimeField"), QStringLiteral("3:48 h"));   // the padding blank is trimmed
    EXPECT_EQ(labelText(w, "batteryLabelLine3"), QStringLiteral("Manufacturer:"));
    EXPECT_EQ(labelText(w, "valueFieldLine3"), QStringLiteral("SMP"));
    EXPECT_EQ(labelText(w, "cellField0"), transformed("QVSBattVoltageTransformer", b->cellVoltageAtIndex(0)));
    EXPECT_EQ(labelText(w, "cellField1"), QStringLiteral("4.10 V"));
    // The indicator holds the raw cell value, not the rounded text shown beside it.
    EXPECT_EQ(d->overviewWindowController()->cellIndicator(2)->value(), 4106);
    // Three cells: the fourth row is hidden.
    EXPECT_TRUE(w->findChild<QLabel *>("cellField2")->isVisible());
    EXPECT_FALSE(w->findChild<QLabel *>("cellField3")->isVisible());
    EXPECT_FALSE(w->findChild<QProgressBar *>("cellIndicator3")->isVisible());
    // Status lights are images.
    EXPECT_FALSE(w->findChild<QLabel *>("adapterLight")->pixmap().isNull());

    // The values follow the registry on the next tick.
    d->preferences().setPreferredTemperatureUnit(1);
    // No tick runs between the preference change and this check, so the label follows the change
    // itself.
    EXPECT_TRUE(labelText(w, "temperatureField").endsWith(QChar(0x2109)));
}

// The "Power adapter connected" light: the battery's word while one is held; once the last pack is
// out (no battery held), whether the power sources describe an adapter, so that a machine that runs
// on its adapter with every pack out keeps the light on.
TEST_F(OverviewWindowTest, TheAdapterLightShowsTheAdapterAlsoWithNoBatteryHeld)
{
    // The images this transformer gives for true and false are what the light is compared with.
    const QVSValueTransformer *status =
        QVSValueTransformerRegistry::valueTransformerForName(QStringLiteral("QVSBoolToStatusTransformer"));
    ASSERT_NE(status, nullptr);
    // Each case sets whether every pack is out, the battery's ExternalConnected, whether the power
    // sources describe an adapter, and whether the light should be lit. While a battery is held
    // its own flag decides, even beside a described adapter; with none held, the adapter
    // description decides.
    const struct
    {
        const char *what;
        bool packsOut;
        bool batterySaysConnected;
        bool adapterDescribed;
        bool lit;
    } cases[] = {
        {"a battery on the adapter", false, true, true, true},
        {"a battery on its own beside an adapter it does not report", false, false, true, false},
        {"every pack out, the adapter online", true, true, true, true},
        {"every pack out, no adapter", true, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reinstalls the notebook battery and builds a new delegate, so no state carries
        // over from the previous case.
        installBatteries({notebookBattery()});
        setBatteryProperty(0, QStringLiteral("ExternalConnected"), PlistValue(c.batterySaysConnected));
        // A described adapter is a dictionary with a Name; nullopt means the power sources report
        // no adapter.
        powerSources->adapter = c.adapterDescribed
                                    ? std::optional<PlistValue::Dict>(PlistValue::Dict{{QStringLiteral("Name"), PlistValue("AC")}})
                                    : std::nullopt;
        auto d = windowTestDelegate();
        ASSERT_TRUE(d->applicationWillFinishLaunching());
        d->applicationDidFinishLaunching();
        QMainWindow *w = d->overviewWindow();
        ASSERT_TRUE(w->isVisible());
        d->updateOutputChannels();
        // Marking the battery not installed and ticking makes the delegate let go of it. The
        // assertion makes sure no unit is held before the light is read.
        if (c.packsOut) {
            setBatteryProperty(0, QStringLiteral("BatteryInstalled"), PlistValue(false));
            clock->advance(1.0);
            d->updateOutputChannels();
            ASSERT_EQ(d->batteryUnit(), nullptr);
        }
        // Both images are converted to one format, so that pixels are compared rather than storage
        // formats.
        const QImage expected = status->transformedValue(QVariant(c.lit)).value<QImage>();
        EXPECT_TRUE(w->findChild<QLabel *>("adapterLight")->pixmap().toImage().convertToFormat(QImage::Format_ARGB32)
                    == expected.convertToFormat(QImage::Format_ARGB32))
            << "the light is " << (c.lit ? "off" : "on");
        // The delegate is destroyed inside the loop, before the next case reinstalls the
        // batteries.
        d.reset();
    }
}

// With every pack out of a machine that runs on its adapter, the light shows the adapter from the
// window's first frame (no battery was ever held, so nothing lit it before), and follows the
// adapter unplugged and plugged in again at the next tick; a pack put in then takes over with its
// own word, and taken out again leaves the light to the adapter.
TEST_F(OverviewWindowTest, TheAdapterLightFollowsTheAdapterWhileNoPackIsIn)
{
    const QVSValueTransformer *status =
        QVSValueTransformerRegistry::valueTransformerForName(QStringLiteral("QVSBoolToStatusTransformer"));
    ASSERT_NE(status, nullptr);
    const PlistValue::Dict adapter{{QStringLiteral("Name"), PlistValue("AC")}};
    // The battery is in the registry but marked not installed and not connected, so the delegate
    // starts with no unit held while an adapter is described.
    installBatteries({with(notebookBattery(), {{"BatteryInstalled", PlistValue(false)}, {"ExternalConnected", PlistValue(false)}})});
    powerSources->adapter = adapter;
    auto d = windowTestDelegate();
    ASSERT_TRUE(d->applicationWillFinishLaunching());
    d->applicationDidFinishLaunching();
    QMainWindow *w = d->overviewWindow();
    ASSERT_TRUE(w->isVisible());
    ASSERT_EQ(d->batteryUnit(), nullptr);
    // Returns "on" or "off" when the label shows one of the two status images, "blank" for an
    // empty pixmap and "another image" otherwise, so a failure names what is actually shown.
    const auto light = [&] {
        const QImage shown = w->findChild<QLabel *>("adapterLight")->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        for (const bool lit : {true, false})
            if (shown == status->transformedValue(QVariant(lit)).value<QImage>().convertToFormat(QImage::Format_ARGB32))
                return std::string(lit ? "on" : "off");
        return std::string(shown.isNull() ? "blank" : "another image");
    };
    // Checked before any tick, so the window's first frame must already reflect the adapter.
    EXPECT_EQ(light(), "on") << "at the first frame";

    // The steps run in order on the same delegate, with one one-second tick each. Every step sets
    // the adapter description and the pack's installed and connected flags before that tick.
    const struct
    {
        const char *what;
        bool adapterDescribed;
        bool packIn;
        bool packSaysConnected;
        const char *light;
    } steps[] = {
        {"no pack, the adapter online", true, false, false, "on"},
        {"no pack, the adapter unplugged", false, false, false, "off"},
        {"no pack, the adapter unplugged, a tick later", false, false, false, "off"},
        {"no pack, the adapter plugged in again", true, false, false, "on"},
        {"a pack put in that says it runs on an adapter", true, true, true, "on"},
        {"the pack on its own beside an adapter it does not report", true, true, false, "off"},
        {"the pack taken out again", true, false, false, "on"},
        {"no pack, the adapter unplugged once more", false, false, false, "off"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        powerSources->adapter = step.adapterDescribed ? std::optional<PlistValue::Dict>(adapter) : std::nullopt;
        setBatteryProperty(0, QStringLiteral("BatteryInstalled"), PlistValue(step.packIn));
        setBatteryProperty(0, QStringLiteral("ExternalConnected"), PlistValue(step.packSaysConnected));
        clock->advance(1.0);
        d->updateOutputChannels();
        // Whether the pack is installed decides whether the delegate holds a unit after the tick.
        ASSERT_EQ(d->batteryUnit() != nullptr, step.packIn);
        EXPECT_EQ(light(), step.light);
    }
    // With no pack in, a tick that finds the adapter as it was announces nothing.
    QStringList keys;
    // The delegate is the connection's context, so the connection ends with it.
    QObject::connect(&d->applicationModel(), &ApplicationModel::valueChanged, d.get(), [&](const QString &key) { keys << key; });
    clock->advance(1.0);
    d->updateOutputChannels();
    // A tick that finds the adapter unchanged must not emit valueChanged for any key.
    EXPECT_EQ(keys, QStringList());
    d.reset();
}

TEST_F(OverviewWindowTest, ScreenshotOfTheOverviewWindow)
{
    auto d = startedOnSample();
    // The icon is saved once under display mode 1 and once under mode 2, in files named for
    // percentage and time.
    d->preferences().setDockDisplayMode(1);
    d->applicationDidFinishLaunching();
    QMainWindow *w = d->overviewWindow();
    // Keeps the size hint's height but widens the window to at least 620 pixels for the
    // screenshot.
    w->resize(w->sizeHint().expandedTo(QSize(620, 0)));
    d->updateOutputChannels();
    // Runs the pending events, so layout and painting are done before the grab.
    QCoreApplication::processEvents();
    const QImage shot = w->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The folder lies under the build directory given by the build definition and is created if it
    // is missing.
    const QString folder = QStringLiteral(AMPERVALE_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(shot.save(folder + QStringLiteral("/OverviewWindow.png")));
    ASSERT_TRUE(icon->current().save(folder + QStringLiteral("/ApplicationIcon-percentage.png")));
    d->preferences().setDockDisplayMode(2);
    ASSERT_TRUE(icon->current().save(folder + QStringLiteral("/ApplicationIcon-time.png")));
    d->preferences().window()->show();
    // The preferences window is shown on its second tab, and events are processed before it is
    // grabbed.
    d->preferences().preferencesTabView()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    ASSERT_TRUE(d->preferences().window()->grab().toImage().save(folder + QStringLiteral("/PreferencesWindow.png")));
    // Every label fits: none is cut to less than its text needs.
    for (const QLabel *label : w->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << qPrintable(label->objectName());
    }
}

// Dumps whose battery lacks what many drivers do not report: each field the fault touches shows the
// not-available text, never a stand-in number; a dump of the other platform keeps its own texts.
TEST_F(OverviewWindowTest, DumpsWithoutAValueShowItAsUnknown)
{
    // 100 × 1024 = 102400 characters, used by the "100 kB device name" case.
    const QString longName(100 * 1024, u'W');
    // Each case gives a trace name, the changes to the notebook battery, extra top-level keys of
    // the dump, and the expected text of each named field.
    const struct {
        const char *name;
        std::vector<std::pair<const char *, PlistValue>> battery;   // changes; Null removes
        PlistValue::Dict extra;                                      // more top-level keys
        std::vector<std::pair<const char *, QString>> texts;
    } cases[] = {
        {"no cycle count", {{"CycleCount", PlistValue(-1)}}, {},
         {{"cycleCountField", "unknown"}, {"remainingCyclesField", "unknown"}, {"temperatureField", "25\u2103"}}},
        // A dump's 0 is a count, not the firmware's "not known".
        {"cycle count 0", {{"CycleCount", PlistValue(0)}}, {},
         {{"cycleCountField", "0"}, {"remainingCyclesField", "1000 (100%)"}}},
        {"no temperature", {{"Temperature", PlistValue()}}, {},
         {{"temperatureField", "unknown"}, {"cycleCountField", "400"}}},
        {"no charge figures",
         {{"CurrentCapacity", PlistValue(-1)}, {"MaxCapacity", PlistValue(-1)}, {"DesignCapacity", PlistValue()}},
         {{"PowerSources", PlistValue::Array{PlistValue::Dict{{"Transport Type", "Internal"},
                                                              {"Current Capacity", 64},
                                                              {"Max Capacity", 100}}}}},
         {{"percentageField", "64 %"}, {"currentChargeField", "unknown"}, {"fullChargeField", "unknown"},
          {"designCapacityField", "unknown"}, {"healthField", "unknown"}}},
        {"no serial number, no date", {{"Serial", PlistValue()}, {"ManufactureDate", PlistValue()}}, {},
         {{"serialNumberField", "unknown"}, {"valueFieldLine4", "Unknown"}, {"computerProductionField", "Unknown"}}},
        {"other platform", {{"ManufactureDate", PlistValue()}},
         {{"OperatingSystem", PlistValue::Dict{{"Platform", "macOS"}, {"Version", "14.5.0"}}}},
         {{"valueFieldLine4", "-Blocked by this OS-"}, {"computerProductionField", "Blocked (after August 2021)"}}},
        {"100 kB device name", {{"DeviceName", PlistValue(longName)}}, {}, {{"deviceNameField", longName}}},
    };
    // For each case a new XML dump is written, installed and read by a new delegate, so the cases
    // do not share a battery.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PlistValue::Dict battery = notebookBattery();
        // Adds a serial number, so the serial field has a value unless a case removes it.
        battery.insert("Serial", "D865");
        for (const auto &[key, value] : c.battery) {
            // A null PlistValue removes the key; any other value inserts it or replaces the old
            // one.
            if (value.isNull())
                battery.remove(QString::fromLatin1(key));
            else
                battery.insert(QString::fromLatin1(key), value);
        }
        // The class and entry name are set after the case's changes, so no case can override them.
        battery.insert("IOObjectClass", "AppleSmartBattery");
        battery.insert("IORegistryEntryName", "AppleSmartBattery");
        // Starts from the case's extra top-level keys and adds a registry root whose only child is
        // the battery.
        PlistValue::Dict dump = c.extra;
        dump.insert("IORegistry", PlistValue::Dict{{"IOObjectClass", "IORegistryEntry"},
                                                   {"IORegistryEntryName", "Root"},
                                                   {"IORegistryEntryChildren", PlistValue::Array{battery}}});
        // Every case writes the same path; Truncate drops what the previous case wrote.
        const QString path = folder.filePath(QStringLiteral("dump.plist"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(platform::PropertyList::write(dump, platform::PropertyList::Format::Xml));
        file.close();
        installDump(path);

        auto d = windowTestDelegate();
        ASSERT_TRUE(d->applicationWillFinishLaunching());
        // The battery must already be found during the first launch step, before the window is
        // shown.
        ASSERT_NE(d->batteryUnit(), nullptr);
        d->applicationDidFinishLaunching();
        d->updateOutputChannels();
        QMainWindow *w = d->overviewWindow();
        for (const auto &[field, text] : c.texts)
            EXPECT_EQ(labelText(w, field), text) << field;
        // The notebook's three cells show their box.
        EXPECT_TRUE(w->findChild<QGroupBox *>("cellsBox")->isVisible());

        // However long a text, the window keeps its size and the Status group stays in it; the
        // text is elided and whole in the tool tip.
        w->adjustSize();
        QCoreApplication::processEvents();
        EXPECT_LT(w->width(), 1200);
        const auto *status = w->findChild<QGroupBox *>("statusBox");
        EXPECT_TRUE(w->rect().contains(QRect(status->mapTo(w, QPoint(0, 0)), status->size())));
        const auto *name = w->findChild<ElidingLabel *>("deviceNameField");
        ASSERT_NE(name, nullptr);
        // Only the long name is elided; shorter names are shown whole.
        EXPECT_EQ(name->isElided(), name->text() == longName);
        if (name->isElided()) {
            EXPECT_TRUE(name->effectiveToolTip().contains(longName));
        }
        d->setBatteryUnit(nullptr);   // no entry object outlives its registry
    }

    // Without cells the Cells box is hidden.
    installBatteries({with(notebookBattery(), {{"CellVoltage", PlistValue()}})});
    auto d = windowTestDelegate();
    ASSERT_TRUE(d->applicationWillFinishLaunching());
    d->applicationDidFinishLaunching();
    EXPECT_FALSE(d->overviewWindow()->findChild<QGroupBox *>("cellsBox")->isVisible());
    EXPECT_TRUE(d->overviewWindow()->findChild<QGroupBox *>("statusBox")->isVisible());
    d->setBatteryUnit(nullptr);
}

TEST_F(OverviewWindowTest, BindingsReadKeyPathsAndPreferencesAndWriteBackEdits)
{
    auto d = startedOnSample();
    // Key paths are dot-separated: the model's batteryUnit, then its property. An unknown key
    // gives an invalid QVariant, and the "values." prefix reads a preference.
    EXPECT_EQ(KeyValueBinding::valueForKeyPath(&d->applicationModel(), "batteryUnit.batteryDeviceName").toString(),
              QStringLiteral("bq20z451"));
    EXPECT_FALSE(KeyValueBinding::valueForKeyPath(&d->applicationModel(), "batteryUnit.noSuchKey").isValid());
    EXPECT_TRUE(Defaults::boolFrom(KeyValueBinding::valueForKeyPath(&d->applicationModel(), "values.AutoOpenOverview")));

    // A check box bound to a preference follows it and writes it.
    auto *box = d->preferences().window()->findChild<QCheckBox *>("autoOpenOverviewCheckBox");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    // Changing the preference directly updates the box; clicking the box writes true back.
    Defaults::shared().setValue("AutoOpenOverview", false);
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(Defaults::shared().boolValue("AutoOpenOverview"));

    // A pop-up bound to a controller property.
    auto *units = d->preferences().window()->findChild<QComboBox *>("temperatureUnitPopUp");
    ASSERT_NE(units, nullptr);
    // Index 2 sets both the controller's property and the TemperatureUnit preference to 2.
    units->setCurrentIndex(2);
    EXPECT_EQ(d->preferences().preferredTemperatureUnit(), 2u);
    EXPECT_EQ(Defaults::shared().integerValue("TemperatureUnit"), 2);
    auto *dock = d->preferences().window()->findChild<QComboBox *>("dockDisplayModePopUp");
    dock->setCurrentIndex(2);
    EXPECT_EQ(d->preferences().dockDisplayMode(), 2);
    // The dock tile receives the mode too. Setting it back through the controller moves the pop-up
    // to index 1.
    EXPECT_EQ(d->dockTileController().dockTile().lastDockDisplayMode(), 2);
    d->preferences().setDockDisplayMode(1);
    EXPECT_EQ(dock->currentIndex(), 1);

    // Text from the hardware is shown as plain text.
    QLabel label;
    // Binding a label to text from the hardware sets PlainText, so device strings are never read
    // as rich text.
    KeyValueBinding binding(&label, &d->applicationModel(), "batteryUnit.batteryDeviceName");
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

TEST_F(OverviewWindowTest, WindowsOpenAtQuitComeBackWithTheirFrames)
{
    // The frame is read after setGeometry, because the window may adjust the requested rectangle.
    QRect overviewFrame;
    {
        auto d = startedOnSample();
        d->applicationDidFinishLaunching();
        d->overviewWindow()->setGeometry(QRect(120, 140, 640, 610));
        d->preferences().window()->show();
        d->preferences().window()->setGeometry(QRect(300, 200, 530, 470));
        overviewFrame = d->overviewWindow()->geometry();
        // Termination saves the open windows under kRestorationKey, one key for each window
        // identifier.
        d->applicationWillTerminate();
    }
    EXPECT_EQ(Defaults::shared().dictionaryValue(WindowRestoration::kRestorationKey).keys(),
              (QStringList{"OverviewWindow", "PreferencesWindow"}));
    // Restoration is reset and AutoOpenOverview is switched off, so in the second run the overview
    // can only come back through restoration.
    WindowRestoration::shared().reset();
    Defaults::shared().setValue("AutoOpenOverview", false);
    {
        platform::TerminationSignals::resetForTesting();
        auto d = windowTestDelegate();
        ASSERT_TRUE(d->launch());
        EXPECT_TRUE(d->overviewWindow()->isVisible());
        EXPECT_TRUE(d->preferences().window()->isVisible());
        // Only sizes are compared, because the window system may move positions.
        EXPECT_EQ(d->overviewWindow()->geometry().size(), overviewFrame.size());
        EXPECT_EQ(d->preferences().window()->geometry().size(), QSize(530, 470));

        // Closed at this quit: not restored next time, but its frame is kept.
        d->preferences().window()->close();
        // A window closed before quitting leaves the restore list, but its frame key stays in the
        // defaults.
        d->applicationWillTerminate();
    }
    EXPECT_EQ(Defaults::shared().dictionaryValue(WindowRestoration::kRestorationKey).keys(),
              QStringList{"OverviewWindow"});
    EXPECT_TRUE(Defaults::shared().contains(WindowRestoration::frameKey("PreferencesWindow")));

    // An identifier that no window answers gets the library's error and no window.
    auto d = windowTestDelegate();
    // Asking for an identifier no window answers returns no window and an error whose domain and
    // code are checked below.
    const WindowRestoration::Answer answer = ApplicationDelegate::restoreWindowWithIdentifier("LostWindow");
    EXPECT_EQ(answer.window, nullptr);
    ASSERT_TRUE(answer.error.has_value());
    EXPECT_EQ(answer.error->domain, QStringLiteral("com.quorvel.library"));
    EXPECT_EQ(answer.error->code, 9200);
    EXPECT_EQ(ApplicationDelegate::restoreWindowWithIdentifier("PreferencesWindow").window, d->preferences().window());

    // A saved window of a class or identifier nobody knows is skipped with a logged reason.
    Defaults::shared().setValue(WindowRestoration::kRestorationKey,
                                QVariantMap{{"LostWindow", "ApplicationDelegate"}, {"Other", "NoSuchClass"}});
    WindowRestoration::shared().registerRestorationClass("ApplicationDelegate",
                                                         &ApplicationDelegate::restoreWindowWithIdentifier);
    platform::LogCapture log;
    EXPECT_TRUE(WindowRestoration::shared().restoreWindows().isEmpty());
    EXPECT_TRUE(log.contains("cannot restore the window \"LostWindow\" (com.quorvel.library 9200)"));
    EXPECT_TRUE(log.contains("no restoration class \"NoSuchClass\""));
}

TEST_F(OverviewWindowTest, ASecondStartHandsOverToTheRunningInstance)
{
    // Both instances use the same run folder, so they compete for one lock and one socket.
    const QString dir = folder.filePath(QStringLiteral("run"));
    auto d = startedOnSample();
    EXPECT_FALSE(d->overviewWindow()->isVisible());

    // The first start becomes primary. A second start in the same folder reports secondary and
    // sends a reopen request, which the first emits as reopenRequested.
    platform::SingleInstance first(QStringLiteral("Ampervale"), dir);
    ASSERT_EQ(first.start(), platform::SingleInstance::Role::Primary);
    int requests = 0;
    QObject::connect(&first, &platform::SingleInstance::reopenRequested, d.get(), [&] {
        ++requests;
        // Handles the reopen as the application would; this is what makes the hidden overview
        // visible.
        d->applicationShouldHandleReopen(false);
    });

    {
        platform::SingleInstance second(QStringLiteral("Ampervale"), dir);
        EXPECT_EQ(second.start(), platform::SingleInstance::Role::Secondary);
    }
    // waitUntil lets the event loop deliver the request from the second instance.
    ASSERT_TRUE(waitUntil([&] { return requests == 1; }));
    EXPECT_TRUE(d->overviewWindow()->isVisible());

    // Garbage on the socket is ignored.
    {
        // A raw socket sends a line that is not a known request. The primary logs the drop, and
        // the request count stays at one.
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write("hello\n");
        socket.waitForBytesWritten(1000);
        platform::LogCapture log;
        EXPECT_TRUE(waitUntil([&] { return log.contains("dropping a connection that sent no known request"); }));
    }
    EXPECT_EQ(requests, 1);
}

TEST_F(OverviewWindowTest, TheLockOfAnEndedInstanceIsTakenOver)
{
    const QString dir = folder.filePath(QStringLiteral("run"));
    {
        // When first goes out of scope its lock is released, so the next start in the same folder
        // is primary again.
        platform::SingleInstance first(QStringLiteral("Ampervale"), dir);
        ASSERT_EQ(first.start(), platform::SingleInstance::Role::Primary);
    }
    platform::SingleInstance next(QStringLiteral("Ampervale"), dir);
    EXPECT_EQ(next.start(), platform::SingleInstance::Role::Primary);

    // A lock file left by a process that no longer runs (a crash) does not block the start.
    const QString staleDir = folder.filePath(QStringLiteral("stale"));
    QDir().mkpath(staleDir);
    {
        QFile lock(staleDir + QStringLiteral("/Ampervale.lock"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        // Written in QLockFile's layout of process id, application name and host name, so the lock
        // names this machine and is judged by its process id alone.
        lock.write("999999999\nampervale\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    platform::SingleInstance afterCrash(QStringLiteral("Ampervale"), staleDir);
    EXPECT_EQ(afterCrash.start(), platform::SingleInstance::Role::Primary);
}

} // namespace

// The information sheets' texts: charge strategy, long-term data, maximum capacity and failure
// details, each filled from a battery, and how the application controller opens them.

#include "SheetsTestSupport.h"
#include "common/MenuItems.h"

#include "app/sheets/BatteryFailureDetailSheetController.h"
#include "app/sheets/ChargeStrategyBarGraph.h"
#include "app/sheets/ChargeStrategySheetController.h"
#include "app/sheets/InformationSheets.h"
#include "app/sheets/LongTermSheetController.h"
#include "app/sheets/MaxCapacitySheetController.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>

#include <vector>

using namespace sheets_test;
using app_test::notebookBattery;
using app_test::with;
using menu_items::menuItemWithAction;

namespace {

// Expected text for a field whose source data is absent altogether, such as every long-term field
// when the battery has no long-term data or every charge field when the reserve is missing;
// kNotAvailable below is for a value that is present but fails a range or type check.
const QString kUnknown = QStringLiteral("unknown");
const QString kNotAvailable = QStringLiteral("data not available");
const QString kNoValue = QStringLiteral("-value not available-");
const QString kDegrees = QString(QChar(0x2103));

class InformationSheetsTest : public SheetsTest
{
};

// Finds a label anywhere under the dialog by object name. A missing label yields a marker naming
// the field instead of an empty string, so a renamed field fails loudly rather than passing the
// "blank until filled" checks that expect QString().
QString text(QDialog *window, const char *name)
{
    const QLabel *label = window->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no field %1>").arg(QString::fromLatin1(name));
}

// ---- Charge strategy -------------------------------------------------------------------------

TEST_F(InformationSheetsTest, ChargeStrategyFieldsAndGraph)
{
    // The expected colours come from the controller itself, so the graph is checked for which
    // colour sits at which level rather than for particular RGB values.
    const QColor red = ChargeStrategySheetController::systemRedColor();
    const QColor orange = ChargeStrategySheetController::systemOrangeColor();
    const QColor brown = ChargeStrategySheetController::systemBrownColor();
    // Worked case with reserve 300, full charge 6000 and design 6500: the optimized level is 80 %
    // of 6000 = 4800, indicated full is 6000 − 300 = 5700, and the graph levels are 300/6000 =
    // 0.05, 4800/6000 = 0.8 and 5700/6000 = 0.95. A reserve of 5000 (0.83) keeps all four texts
    // but drops the 0.8 level, so brown moves to the second slot. A reserve of 5200, which is 80 %
    // of the design capacity, blanks everything.
    const struct {
        const char *what;
        const char *version;
        PlistValue::Dict battery;
        QStringList fields;   // reserve, optimized, indicated full, true full
        QList<double> levels;
        QList<QColor> colors;
    } cases[] = {
        {"optimized charging", "14.0",
         with(notebookBattery(), {{"PackReserve", qint64(300)}, {"MaxCapacity", qint64(6000)}, {"DesignCapacity", qint64(6500)}}),
         {"  300 mAh", " 4800 mAh (if optimized charging enabled)", " 5700 mAh", " 6000 mAh"},
         {0.05, 0.8, 0.95}, {red, orange, brown}},
        {"no optimized charging before 11.0", "10.15",
         with(notebookBattery(), {{"PackReserve", qint64(300)}, {"MaxCapacity", qint64(6000)}, {"DesignCapacity", qint64(6500)}}),
         {"  300 mAh", "optimized charging not supported", " 5700 mAh", " 6000 mAh"}, {0.05, 0.95}, {red, orange}},
        {"a reserve at 80 % of the full charge or more: fields but no bar", "14.0",
         with(notebookBattery(), {{"PackReserve", qint64(5000)}, {"MaxCapacity", qint64(6000)}, {"DesignCapacity", qint64(6500)}}),
         {" 5000 mAh", " 4800 mAh (if optimized charging enabled)", " 5700 mAh", " 6000 mAh"}, {5000.0 / 6000.0, 0.95},
         {red, brown}},
        {"no reserve data", "14.0", notebookBattery(), {kUnknown, kUnknown, kUnknown, kUnknown}, {}, {}},
        {"a reserve of 80 % of the design capacity", "14.0",
         with(notebookBattery(), {{"PackReserve", qint64(5200)}, {"MaxCapacity", qint64(6000)}, {"DesignCapacity", qint64(6500)}}),
         {kUnknown, kUnknown, kUnknown, kUnknown}, {}, {}},
        {"a full-charge capacity marked unusable", "14.0",
         with(notebookBattery(), {{"PackReserve", qint64(300)}, {"MaxCapacity", qint64(65280)}}),
         {kUnknown, kUnknown, kUnknown, kUnknown}, {}, {}},
        {"a full-charge capacity that is not available", "14.0",
         with(notebookBattery(), {{"PackReserve", qint64(300)}, {"MaxCapacity", qint64(-1)}}),
         {kUnknown, kUnknown, kUnknown, kUnknown}, {}, {}},
    };
    // A single controller serves every case, so each fill must overwrite all four fields and the
    // graph left by the previous case. That includes emptying the levels and colours for the
    // "unknown" cases. The window is loaded before each fill.
    ChargeStrategySheetController sheet;
    for (const auto &c : cases) {
        // The version decides optimized charging: under "10.15" the optimized text becomes
        // "optimized charging not supported", the 0.8 level disappears, and orange shifts to the
        // second level.
        setSystemVersion(QString::fromLatin1(c.version));
        // The test owns the battery and the sheet only receives its raw pointer; the battery is
        // destroyed at the end of each iteration, after all checks on it.
        const std::unique_ptr<QVSSmartBattery> battery = makeBattery(c.battery);
        sheet.window();
        sheet.takeDataFromBattery(battery.get());
        EXPECT_EQ((QStringList{sheet.batteryReserveField()->text(), sheet.optimizedLevelField()->text(),
                               sheet.indicatedFullField()->text(), sheet.trueFullField()->text()}),
                  c.fields)
            << c.what;
        ChargeStrategyBarGraph *graph = sheet.barGraph();
        // As standard vectors: Qt 6.4 compares two empty lists of doubles through a null pointer.
        EXPECT_EQ(std::vector<double>(graph->levels().begin(), graph->levels().end()),
                  std::vector<double>(c.levels.begin(), c.levels.end()))
            << c.what;
        EXPECT_EQ(graph->colors(), c.colors) << c.what;
        // A bar is expected exactly when there are levels and their count equals the graph's
        // capacity. The static geometry function is given the graph's size, a 30×14 size argument,
        // the capacity, the levels and whether a top colour is set.
        const bool full = !c.levels.isEmpty() && quint64(c.levels.size()) == graph->capacity();
        EXPECT_EQ(ChargeStrategyBarGraph::geometry(QSizeF(graph->size()), QSizeF(30, 14), graph->capacity(),
                                                   graph->levels(), graph->topColor().isValid()).drawsBar,
                  full) << c.what;
        // A drawn bar also requires the green top colour and a final "100 %" label; cases without
        // a bar skip these checks.
        if (full) {
            EXPECT_EQ(graph->topColor(), ChargeStrategySheetController::systemGreenColor()) << c.what;
            EXPECT_EQ(graph->labels().last(), QStringLiteral("100 %")) << c.what;
        }
    }
}

// ---- Long-term data --------------------------------------------------------------------------

PlistValue::Dict lifetime(std::initializer_list<std::pair<const char *, PlistValue>> values)
{
    // Builds a long-term dictionary from Latin-1 keys; values keep their plist type, so a quoted
    // number stays text and is rejected by the range checks as text.
    PlistValue::Dict d;
    for (const auto &[key, value] : values)
        d.insert(QString::fromLatin1(key), value);
    return d;
}

// Each case gets a fresh sheet and checks one field. Every dictionary holds at least two entries,
// because a single entry counts as no long-term data and would show "unknown" instead. Voltages
// and currents are in thousandths: 11250 gives "11.25 V". Accepted ranges are 0–48 V, a charge
// current of 0–20 A and a discharge current down to −20 A. The temperature scale is picked from
// both extremes: whole degrees while max ≤ 60 and min ≥ −30, otherwise tenths. So 350 gives 35.0,
// and a max of 61 turns 61 into 6.1. In tenths, −273.0 is the lowest accepted value and 150.0 is
// refused.
TEST_F(InformationSheetsTest, LongTermLifetimeFieldsCheckEveryRange)
{
    const struct {
        const char *what;
        PlistValue::Dict data;
        const char *field;
        QString expected;
    } cases[] = {
        {"pack voltage", lifetime({{"MinimumPackVoltage", qint64(11250)}, {"MaximumPackVoltage", qint64(48000)}}), "voltMinField", "11.25 V"},
        {"48 V is shown", lifetime({{"MinimumPackVoltage", qint64(11250)}, {"MaximumPackVoltage", qint64(48000)}}), "voltMaxField", "48.00 V"},
        {"above 48 V", lifetime({{"MinimumPackVoltage", qint64(-1)}, {"MaximumPackVoltage", qint64(48001)}}), "voltMaxField", kNotAvailable},
        {"a negative voltage", lifetime({{"MinimumPackVoltage", qint64(-1)}, {"MaximumPackVoltage", qint64(48001)}}), "voltMinField", kNotAvailable},
        {"a voltage that is text", lifetime({{"MinimumPackVoltage", "11250"}, {"MaximumPackVoltage", qint64(12000)}}), "voltMinField", kNotAvailable},
        {"20 A charge current", lifetime({{"MaximumChargeCurrent", qint64(20000)}, {"MaximumDischargeCurrent", qint64(-5000)}}), "ampChargeField", "20.00 A"},
        {"discharge current", lifetime({{"MaximumChargeCurrent", qint64(20000)}, {"MaximumDischargeCurrent", qint64(-5000)}}), "ampDischargeField", "-5.00 A"},
        {"negative charge current", lifetime({{"MaximumChargeCurrent", qint64(-1)}, {"MaximumDischargeCurrent", qint64(-20000)}}), "ampChargeField", kNotAvailable},
        {"-20 A discharge current", lifetime({{"MaximumChargeCurrent", qint64(-1)}, {"MaximumDischargeCurrent", qint64(-20000)}}), "ampDischargeField", "-20.00 A"},
        {"beyond -20 A", lifetime({{"MaximumChargeCurrent", qint64(20001)}, {"MaximumDischargeCurrent", qint64(-20001)}}), "ampDischargeField", kNotAvailable},
        {"beyond 20 A", lifetime({{"MaximumChargeCurrent", qint64(20001)}, {"MaximumDischargeCurrent", qint64(-20001)}}), "ampChargeField", kNotAvailable},
        {"tenths: maximum 61 or more", lifetime({{"MinimumTemperature", qint64(45)}, {"MaximumTemperature", qint64(350)}}), "tempMaxField", "35.0" + kDegrees},
        {"tenths: the minimum too", lifetime({{"MinimumTemperature", qint64(45)}, {"MaximumTemperature", qint64(350)}}), "tempMinField", "4.5" + kDegrees},
        {"whole degrees up to 60", lifetime({{"MinimumTemperature", qint64(-30)}, {"MaximumTemperature", qint64(60)}}), "tempMaxField", "60.0" + kDegrees},
        {"a maximum of 61 selects tenths", lifetime({{"MinimumTemperature", qint64(10)}, {"MaximumTemperature", qint64(61)}}), "tempMaxField", "6.1" + kDegrees},
        {"whole degrees from -30", lifetime({{"MinimumTemperature", qint64(-30)}, {"MaximumTemperature", qint64(60)}}), "tempMinField", "-30.0" + kDegrees},
        {"a minimum of -31 selects tenths", lifetime({{"MinimumTemperature", qint64(-31)}, {"MaximumTemperature", qint64(40)}}), "tempMaxField", "4.0" + kDegrees},
        {"-273.0 is shown", lifetime({{"MinimumTemperature", qint64(-2730)}, {"MaximumTemperature", qint64(1500)}}), "tempMinField", "-273.0" + kDegrees},
        {"150.0 is not", lifetime({{"MinimumTemperature", qint64(-2730)}, {"MaximumTemperature", qint64(1500)}}), "tempMaxField", kNotAvailable},
        {"below -273.0", lifetime({{"MinimumTemperature", qint64(-2731)}, {"MaximumTemperature", qint64(300)}}), "tempMinField", kNotAvailable},
        {"a missing maximum: no minimum either", lifetime({{"MinimumTemperature", qint64(10)}, {"TotalOperatingTime", qint64(5)}}), "tempMinField", kNotAvailable},
        {"operating time", lifetime({{"TotalOperatingTime", qint64(1234)}, {"MinimumTemperature", qint64(10)}}), "timeOperatingField", "1234 hours (only updated every 5 to 10 hours)"},
        {"a negative operating time", lifetime({{"TotalOperatingTime", qint64(-5)}, {"MinimumTemperature", qint64(10)}}), "timeOperatingField", kNotAvailable},
        {"no operating time", lifetime({{"MinimumTemperature", qint64(10)}, {"MaximumTemperature", qint64(30)}}), "timeOperatingField", kNotAvailable},
    };
    for (const auto &c : cases) {
        LongTermSheetController sheet;
        // The lifetime dictionary is wrapped into an otherwise standard notebook battery, so only
        // the long-term entries differ between cases.
        const std::unique_ptr<QVSSmartBattery> battery = makeBattery(lifetimeBattery(c.data));
        sheet.takeDataFromBattery(battery.get());
        EXPECT_EQ(text(sheet.window(), c.field), c.expected) << c.what;
    }
}

// The distance is cycle count minus CycleCountLastQmax: 0 gives "at last", 1 gives "next-to-last",
// and 20 gives "20 charge operations before". A last measurement after the current count, a last
// measurement of 0, a zero cycle count or a cycle count of −1 gives "not available".
TEST_F(InformationSheetsTest, LongTermDistanceToTheLastCapacityMeasurement)
{
    const struct {
        qint64 cycles;
        qint64 lastQmax;
        QString expected;
    } cases[] = {
        {500, 500, "at last charge operation"},
        {500, 499, "at next-to-last charge operation"},
        {500, 498, "2 charge operations before"},
        {500, 480, "20 charge operations before"},
        {500, 501, kNotAvailable},
        {500, 0, kNotAvailable},
        {0, 0, kNotAvailable},
        {-1, 5, kNotAvailable},   // a cycle count that is not available
    };
    for (const auto &c : cases) {
        LongTermSheetController sheet;
        // TotalOperatingTime is added only so the dictionary has two entries and counts as
        // long-term data.
        const std::unique_ptr<QVSSmartBattery> battery = makeBattery(
            lifetimeBattery(lifetime({{"CycleCountLastQmax", c.lastQmax}, {"TotalOperatingTime", qint64(9)}}),
                            {{"CycleCount", c.cycles}}));
        sheet.takeDataFromBattery(battery.get());
        EXPECT_EQ(text(sheet.window(), "timeFullChargeField"), c.expected) << c.cycles << " / " << c.lastQmax;
    }
}

TEST_F(InformationSheetsTest, LongTermCountsAndCapacities)
{
    // The scripted reader supplies the system utility's output that the sheet parses for the
    // system's own capacity figures. With this output the system figure shows as "100 %", the
    // mitigated figure as "0 %", and the 101 leaves the unmitigated figure "not available",
    // outside the 0–100 range that the percent helper enforces.
    ScriptedReader scripted;
    scripted.setBatteryInfo("<key>Maximum Capacity Percent</key><integer>100</integer>\n"
                            "<key>ncc</key><integer>0</integer>\n<key>nccAlt</key><integer>101</integer>\n");
    // The reader is passed by pointer; scripted is declared first, so it outlives the sheet. Its
    // output can be replaced between fills, which the second fill below relies on.
    LongTermSheetController sheet(&scripted.reader);
    QDialog *w = sheet.window();
    for (const char *name : {"capField", "voltMinField", "timeFullChargeField"})
        EXPECT_EQ(text(w, name), QString()) << name;   // blank until filled

    // 5000 of 5500 mAh; 3 disconnects; 462 flash writes; long-term data.
    std::unique_ptr<QVSSmartBattery> battery = makeBattery(
        lifetimeBattery(lifetime({{"MinimumPackVoltage", qint64(11250)}, {"TotalOperatingTime", qint64(4)}}),
                        {{"BatteryCellDisconnectCount", qint64(3)}}));
    sheet.takeDataFromBattery(battery.get());
    // 5000 / 5500 = 90.9 %, shown rounded as "91 %".
    EXPECT_EQ(text(w, "capField"), "91 %");
    EXPECT_EQ(text(w, "capAppleField"), "100 %");
    EXPECT_EQ(text(w, "capNCCMitigatedField"), "0 %");
    EXPECT_EQ(text(w, "capNCCUnmitigatedField"), kNotAvailable);
    EXPECT_EQ(text(w, "cntDisconnectField"), "3 times");
    EXPECT_EQ(text(w, "cntMemoryWriteField"), "462");
    EXPECT_EQ(text(w, "voltMinField"), "11.25 V");

    // No long-term data, no counts, no design capacity, no utility output.
    scripted.setBatteryInfo("<key>Maximum Capacity Percent</key><string>90</string>\n");
    battery = makeBattery(with(notebookBattery(), {{"BatteryCellDisconnectCount", qint64(0)}, {"DesignCapacity", qint64(-1)}}));
    sheet.takeDataFromBattery(battery.get());
    // A design capacity of −1 is refused outright instead of being divided into the full-charge
    // capacity.
    EXPECT_EQ(text(w, "capField"), kNotAvailable);   // not "-90909 %"
    EXPECT_EQ(text(w, "capAppleField"), kNotAvailable);
    EXPECT_EQ(text(w, "capNCCMitigatedField"), kNotAvailable);
    // A disconnect count of 0 reads "not observed", which differs from the "not available" shown
    // when the count is missing.
    EXPECT_EQ(text(w, "cntDisconnectField"), "not observed");
    EXPECT_EQ(text(w, "cntMemoryWriteField"), kNotAvailable);
    // Without long-term data, every long-term field shows "unknown", while the count and capacity
    // fields above show "not available".
    for (const char *name : {"voltMinField", "voltMaxField", "ampChargeField", "ampDischargeField", "tempMinField",
                             "tempMaxField", "timeOperatingField", "timeFullChargeField"})
        EXPECT_EQ(text(w, name), kUnknown) << name;

    // A design capacity of 0 gives a health of 0, which the long-term sheet shows; a single entry of
    // long-term data is no long-term data.
    battery = makeBattery(lifetimeBattery(lifetime({{"TotalOperatingTime", qint64(4)}}), {{"DesignCapacity", qint64(0)}}));
    // The contrast below is with the maximum-capacity sheet, which shows its "-value not
    // available-" text for the same zero design capacity.
    sheet.takeDataFromBattery(battery.get());
    EXPECT_EQ(text(w, "capField"), "0 %");
    EXPECT_EQ(text(w, "cntDisconnectField"), kNotAvailable);
    EXPECT_EQ(text(w, "timeOperatingField"), kUnknown);
}

TEST_F(InformationSheetsTest, LongTermHelpersRefuseWhatIsNoFigure)
{
    LongTermSheetController sheet;
    // Wraps a single value under key "p" with "P" as the fallback, so each check below reads
    // either as the formatted percent or as the fallback. Integers 0–100 pass; 101, −1 and text
    // fall back.
    const auto percent = [&](const PlistValue &value) {
        return sheet.safeLocalizedStringForPercent(QStringLiteral("p"), PlistValue::Dict{{QStringLiteral("p"), value}},
                                                   QStringLiteral("P"));
    };
    EXPECT_EQ(percent(qint64(100)), "100 %");
    EXPECT_EQ(percent(qint64(0)), "0 %");
    EXPECT_EQ(percent(qint64(101)), "P");
    EXPECT_EQ(percent(qint64(-1)), "P");
    EXPECT_EQ(percent(PlistValue("50")), "P");
    // An empty key, and no dictionary at all, also give the fallback instead of a lookup result.
    EXPECT_EQ(sheet.safeLocalizedStringForPercent(QString(), PlistValue::Dict{{QString(), qint64(5)}}, "P"), "P");
    EXPECT_EQ(sheet.safeLocalizedStringForPercent(QStringLiteral("p"), std::nullopt, "P"), "P");

    // A null unit argument makes the electric helper return the fallback even for a value inside
    // its range.
    EXPECT_EQ(sheet.safeLocalizedStringForElectricValue(qint64(5000), nullptr, 0, 48, "P"), "P");
    // Temperature factors of 0 and −1 are both refused; −1 is what estimatedTemperatureFactor
    // returns when it cannot decide a scale.
    EXPECT_EQ(sheet.safeLocalizedStringForTemperatureValue(qint64(300), 0, "P"), "P");
    EXPECT_EQ(sheet.safeLocalizedStringForTemperatureValue(qint64(300), -1, "P"), "P");

    // Zero counts as a valid value, while negatives, booleans and a missing dictionary all
    // collapse to −1.
    EXPECT_EQ(LongTermSheetController::safePositiveValue(QStringLiteral("n"), PlistValue::Dict{{"n", qint64(0)}}), 0);
    EXPECT_EQ(LongTermSheetController::safePositiveValue(QStringLiteral("n"), PlistValue::Dict{{"n", qint64(-3)}}), -1);
    EXPECT_EQ(LongTermSheetController::safePositiveValue(QStringLiteral("n"), PlistValue::Dict{{"n", true}}), -1);
    EXPECT_EQ(LongTermSheetController::safePositiveValue(QStringLiteral("n"), std::nullopt), -1);
    // A maximum stored as text makes the scale undecidable, even though its digits would otherwise
    // select tenths.
    EXPECT_EQ(LongTermSheetController::estimatedTemperatureFactor(
                  PlistValue::Dict{{"MinimumTemperature", qint64(5)}, {"MaximumTemperature", "61"}}), -1);
    EXPECT_EQ(LongTermSheetController::estimatedTemperatureFactor(std::nullopt), -1);
}

// ---- Maximum capacity ------------------------------------------------------------------------

TEST_F(InformationSheetsTest, MaximumCapacityExplanationAndFields)
{
    // The settings application's name and the application's name are both inserted into the
    // sentence.
    EXPECT_EQ(MaxCapacitySheetController::explanationText(QStringLiteral("Settings"), QStringLiteral("Ampervale")),
              "For assessment of battery health, the operating system may compute a different value, based on "
              "long-term data monitoring. This can lead to mismatching values in Settings and Ampervale.");
    // No settings application known: never a "?" for its name.
    for (const std::optional<QString> &none : {std::optional<QString>(), std::optional<QString>(QString()),
                                               std::optional<QString>(QStringLiteral(" "))})
        EXPECT_TRUE(MaxCapacitySheetController::explanationText(none, QStringLiteral("Ampervale"))
                        .endsWith("values in the system's own reports and Ampervale."));

    ScriptedReader scripted;
    // The settings name comes from a callback, and it is read when the window loads, as the check
    // just after loading shows.
    MaxCapacitySheetController sheet([] { return std::optional<QString>(QStringLiteral("System Settings")); },
                                     QStringLiteral("Ampervale"), &scripted.reader);
    sheet.window();
    EXPECT_TRUE(sheet.explanationMessage()->text().contains("in System Settings and Ampervale."));
    // Plain text keeps application names from being interpreted as markup.
    EXPECT_EQ(sheet.explanationMessage()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet.maxCapacityField()->text(), QString());

    // The capacity column follows the design capacity: 5500 gives 91 %, while 0 and −1 give the
    // placeholder. The system figure column accepts only integers 0–100. An empty systemFigure
    // scripts empty utility output, so both fields fall back.
    const struct {
        const char *what;
        qint64 designCapacity;
        QByteArray systemFigure;
        QString capacity;
        QString ncc;
    } cases[] = {
        {"both figures", 5500, "<integer>87</integer>", "91 % of original capacity", "87 % of original capacity"},
        {"100 is shown", 5500, "<integer>100</integer>", "91 % of original capacity", "100 % of original capacity"},
        {"0 is shown", 5500, "<integer>0</integer>", "91 % of original capacity", "0 % of original capacity"},
        {"101 is not", 5500, "<integer>101</integer>", "91 % of original capacity", kNoValue},
        {"-1 is not", 5500, "<integer>-1</integer>", "91 % of original capacity", kNoValue},
        {"text is not", 5500, "<string>87</string>", "91 % of original capacity", kNoValue},
        {"a health of 0", 0, "<integer>87</integer>", kNoValue, "87 % of original capacity"},
        {"no design capacity", -1, "", kNoValue, kNoValue},
    };
    // One sheet is refilled for every case by updateSheetUsingBattery, so each call must reset
    // both fields, including back to the placeholder.
    for (const auto &c : cases) {
        scripted.setBatteryInfo(c.systemFigure.isEmpty() ? QByteArray()
                                                         : "<key>Maximum Capacity Percent</key>" + c.systemFigure + "\n");
        const std::unique_ptr<QVSSmartBattery> battery =
            makeBattery(with(notebookBattery(), {{"DesignCapacity", c.designCapacity}}));
        sheet.updateSheetUsingBattery(battery.get());
        EXPECT_EQ(sheet.maxCapacityField()->text(), c.capacity) << c.what;
        EXPECT_EQ(sheet.nccField()->text(), c.ncc) << c.what;
    }
}

// ---- Failure details -------------------------------------------------------------------------

TEST_F(InformationSheetsTest, FailureDetailsListTheReasonsInOrder)
{
    // The reasons are listed in the sheet's fixed order, not in the order of discovery. A status
    // the sheet does not recognise yields the single generic message, and a status of 0 yields no
    // rows.
    const struct {
        qint64 status;
        QStringList reasons;
    } cases[] = {
        {0x8001, {"Fault in AC adapter (charger) detected.", "Battery fuse blown."}},
        {0x2000, {"An unknown error occurred."}},
        {0, {}},
    };
    // One controller is reused; each setBattery call replaces the previous battery and its rows.
    BatteryFailureDetailSheetController sheet;
    for (const auto &c : cases) {
        std::unique_ptr<QVSSmartBattery> battery =
            makeBattery(with(notebookBattery(), {{"PermanentFailureStatus", c.status}}));
        sheet.setBattery(battery.get());
        EXPECT_EQ(sheet.battery(), battery.get());
        QStringList listed;
        // Each description row is a map whose "LocalizedValue" entry is the text shown.
        for (const QVariantMap &row : sheet.failureDescriptions())
            listed.append(row.value(QStringLiteral("LocalizedValue")).toString());
        EXPECT_EQ(listed, c.reasons) << c.status;
        // The table shows the same rows (its window loaded after the battery was handed over).
        QTableWidget *table = sheet.window()->findChild<QTableWidget *>(QStringLiteral("failureTable"));
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->rowCount(), c.reasons.size());
        for (int row = 0; row < table->rowCount(); ++row)
            EXPECT_EQ(table->item(row, 0)->text(), c.reasons.at(row));
    }
    // The battery is held weakly.
    {
        // The battery is destroyed when this block ends.
        std::unique_ptr<QVSSmartBattery> battery = makeBattery(with(notebookBattery(), {{"PermanentFailureStatus", qint64(4)}}));
        sheet.setBattery(battery.get());
    }
    // The sheet reports no battery once its battery is destroyed, and a null battery produces an
    // empty list rather than stale rows.
    EXPECT_EQ(sheet.battery(), nullptr);
    sheet.setBattery(nullptr);
    EXPECT_TRUE(sheet.failureDescriptions().isEmpty());
}

// ---- Opening from the menu -------------------------------------------------------------------

TEST_F(InformationSheetsTest, MenuItemsFollowTheBatteryAndTheNewCommandsExist)
{
    // The reserve, external power and a nonzero failure status enable the charge, adapter and
    // failure items; the capacity and diagnostic items are checked alongside them.
    installBatteries({with(notebookBattery(), {{"PackReserve", qint64(300)}, {"ExternalConnected", true},
                                               {"PermanentFailureStatus", qint64(1)}})});
    const std::unique_ptr<ApplicationDelegate> d = startDelegate();
    // Each command must be present in the menu bar, handled by the delegate and enabled by
    // validation.
    for (const char *action : {"openChargeLevelHelp:", "openMaxCapacityHelp:", "openBatteryFailureDetailSheet:",
                               "openACAdapterInfoSheet:", "createDiagnosticReport:"}) {
        QAction *item = menuItemWithAction(d->mainMenuBar(), action);
        ASSERT_NE(item, nullptr) << action;
        EXPECT_TRUE(d->respondsToAction(QString::fromLatin1(action)) && d->validateMenuItem(item)) << action;
    }
    // No long-term data here.
    EXPECT_FALSE(d->validateMenuItem(menuItemWithAction(d->mainMenuBar(), "openBatteryLongTermSheet:")));

    // Without the battery's data the items are disabled and the commands do nothing.
    setBatteryProperty(0, "ExternalConnected", false);
    setBatteryProperty(0, "PermanentFailureStatus", qint64(0));
    registry->setProperty(batteryHandles.at(0), "PackReserve", PlistValue());
    EXPECT_FALSE(d->validateMenuItem(menuItemWithAction(d->mainMenuBar(), "openACAdapterInfoSheet:")));
    EXPECT_FALSE(d->validateMenuItem(menuItemWithAction(d->mainMenuBar(), "openBatteryFailureDetailSheet:")));
    // Opening a sheet without long-term data creates no sheet and does not show the overview
    // window.
    d->informationSheets().openBatteryLongTermSheet(nullptr);
    EXPECT_EQ(d->informationSheets().longTermSheet(), nullptr);
    EXPECT_FALSE(d->overviewWindow()->isVisible());
}

TEST_F(InformationSheetsTest, ASheetOpensOnTheOverviewWindowOnceAndClosesByItsButton)
{
    // A reserve is installed so the charge sheet has data to show.
    installBatteries({with(notebookBattery(), {{"PackReserve", qint64(300)}})});
    const std::unique_ptr<ApplicationDelegate> d = startDelegate();
    ASSERT_FALSE(d->overviewWindow()->isVisible());

    // The menu action first shows the overview window, then attaches the sheet to it as a
    // window-modal child.
    d->performMenuAction(menuItemWithAction(d->mainMenuBar(), "openChargeLevelHelp:"));
    ChargeStrategySheetController *sheet = d->informationSheets().chargeStrategySheet();
    ASSERT_NE(sheet, nullptr);
    QDialog *window = sheet->window();
    EXPECT_TRUE(d->overviewWindow()->isVisible());   // shown first
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), d->overviewWindow());
    EXPECT_EQ(window->windowModality(), Qt::WindowModal);
    // The reserve text is padded to a fixed width, as in the charge strategy cases above.
    EXPECT_EQ(sheet->batteryReserveField()->text(), "  300 mAh");

    // Chosen again while shown: the same sheet, refilled and in front; no second one.
    setBatteryProperty(0, "PackReserve", qint64(400));
    // Reopening while the sheet is shown reuses the same controller and dialog and refills them
    // from the current battery.
    d->informationSheets().openChargeLevelHelp(nullptr);
    EXPECT_EQ(d->informationSheets().chargeStrategySheet(), sheet);
    EXPECT_EQ(sheet->window(), window);
    EXPECT_EQ(sheet->batteryReserveField()->text(), "  400 mAh");
    // Counting the visible dialogs under the overview window catches a second sheet that might
    // have been opened beside the first.
    int shown = 0;
    for (const QDialog *dialog : d->overviewWindow()->findChildren<QDialog *>())
        shown += dialog->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 1);

    QPushButton *close = window->findChild<QPushButton *>(QStringLiteral("closeButton"));
    ASSERT_NE(close, nullptr);
    // The close button hides only the sheet; the overview window stays visible.
    close->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(d->overviewWindow()->isVisible());

    // Each information sheet opens the same way.
    d->informationSheets().openMaxCapacityHelp(nullptr);
    ASSERT_NE(d->informationSheets().maxCapacitySheet(), nullptr);
    EXPECT_TRUE(d->informationSheets().maxCapacitySheet()->isSheetShown());
    d->informationSheets().openBatteryFailureDetailSheet(nullptr);
    ASSERT_NE(d->informationSheets().failureDetailSheet(), nullptr);
    EXPECT_TRUE(d->informationSheets().failureDetailSheet()->isSheetShown());
    EXPECT_TRUE(d->informationSheets().failureDetailSheet()->failureDescriptions().isEmpty());
}

TEST_F(InformationSheetsTest, TheMaximumCapacitySheetNeedsVersion11)
{
    // The version is set before the delegate starts, so the capacity item is disabled from the
    // start and the open command creates no sheet.
    setSystemVersion(QStringLiteral("10.15"));
    const std::unique_ptr<ApplicationDelegate> d = startDelegate();
    EXPECT_FALSE(d->validateMenuItem(menuItemWithAction(d->mainMenuBar(), "openMaxCapacityHelp:")));
    d->informationSheets().openMaxCapacityHelp(nullptr);
    EXPECT_EQ(d->informationSheets().maxCapacitySheet(), nullptr);
}

} // namespace

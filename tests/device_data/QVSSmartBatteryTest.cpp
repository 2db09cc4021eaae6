// The battery model over in-memory registries: discovery, raw values with their scaling and
// not-available answers, derived values, the power-source description's reuse, presentation texts
// in two locales and the key-path table.

#include "BatteryTestSupport.h"

#include "device_data/QVSSmartBattery.h"

#include <QDir>
#include <QMetaProperty>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace battery_test;
using platform::PlistValue;

namespace {

// Every bit set: the reading of an absent cycle count, of an integer -1 taken as unsigned, and of
// a real too large for 64 bits.
constexpr quint64 kAllBits = std::numeric_limits<quint64>::max();
// The not-available answer of most counts and of the remaining minutes.
constexpr quint64 kNSIntegerMax = QVSSmartBattery::NSIntegerMax;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One expected property: the type held in the QVariant decides how expectProperties compares it.
struct Expect
{
    const char *key;
    QVariant value;
};

// Compares property(key) with the expected value: reals to 1e-9, texts exactly (a null expected
// text demands a null text), everything else by QVariant equality of the same type.
void expectProperties(const QObject &object, std::initializer_list<Expect> cases)
{
    // A fatal assertion in this helper ends only the helper, so the calling test goes on after a
    // missing property.
    for (const Expect &c : cases) {
        SCOPED_TRACE(c.key);
        const QVariant actual = object.property(c.key);
        ASSERT_TRUE(actual.isValid()) << "no property " << c.key;
        if (c.value.metaType() == QMetaType::fromType<double>()) {
            ASSERT_EQ(actual.metaType(), QMetaType::fromType<double>());
            EXPECT_NEAR(actual.toDouble(), c.value.toDouble(), 1e-9);
        } else if (c.value.metaType() == QMetaType::fromType<QString>()) {
            ASSERT_EQ(actual.metaType(), QMetaType::fromType<QString>());
            EXPECT_EQ(actual.toString(), c.value.toString());
            // Null and empty texts are told apart, so nil() demands a null text and not merely an
            // empty one.
            EXPECT_EQ(actual.toString().isNull(), c.value.toString().isNull());
        } else {
            EXPECT_EQ(actual.metaType(), c.value.metaType()) << actual.metaType().name();
            EXPECT_EQ(actual, c.value);
        }
    }
}

// Hold the exact 64-bit type, so the comparison in expectProperties matches the property's own
// type rather than an int.
QVariant u64(quint64 v) { return QVariant::fromValue(v); }
QVariant i64(qint64 v) { return QVariant::fromValue(v); }
QVariant text(const char *s) { return QVariant(QString::fromUtf8(s)); }
// A null QString, the answer for texts that cannot be read.
QVariant nil() { return QVariant(QString()); }

// Builds a CellVoltage array, whose entries may be of mixed kinds.
PlistValue cells(std::initializer_list<PlistValue> values) { return PlistValue(PlistValue::Array(values)); }

// Packs a date with the day in bits 0 to 4, the month in bits 5 to 8 and years since 1980 from bit
// 9. Offset 37, month 1, day 15 gives 37 × 512 + 32 + 15 = 18991 = 0x4A2F. Month and day are not
// checked, so 0, 13 or 15 can be packed.
qint64 packedDate(int year, int month, int day) { return qint64(((year - 1980) << 9) | (month << 5) | day); }

class SmartBatteryTest : public BatteryTest
{
protected:
    // Installs one battery and creates it; fails the test when it is not created.
    std::unique_ptr<QVSSmartBattery> battery(const PlistValue::Dict &properties)
    {
        // Exactly one battery must be found; if none is, null comes back and the caller's
        // ASSERT_TRUE stops the test.
        installBatteries({properties});
        auto batteries = QVSSmartBattery::allBatteries();
        EXPECT_EQ(batteries.size(), 1u);
        return batteries.empty() ? nullptr : std::move(batteries.front());
    }

    void setInternalSource(PlistValue::Dict description)
    {
        // Marks the description as internal, the transport the battery's lookup picks, and makes
        // it the only power source.
        description.insert(QStringLiteral("Transport Type"), PlistValue("Internal"));
        powerSources->sources = QList<PlistValue::Dict>{description};
    }
};

// ---- Discovery and creation -----------------------------------------------------------------------

TEST_F(SmartBatteryTest, FindsEveryBatteryWithTheRequiredKeysInRegistryOrder)
{
    // A null value counts as a missing key, so the middle entry without BatteryInstalled is
    // skipped while the other two keep their registry order.
    installBatteries({
        with(intelBattery(), {{"DeviceName", PlistValue("first")}}),
        with(intelBattery(), {{"DeviceName", PlistValue("no-installed-key")}, {"BatteryInstalled", PlistValue()}}),
        with(intelBattery(), {{"DeviceName", PlistValue("second")}}),
    });
    const auto batteries = QVSSmartBattery::allBatteries();
    ASSERT_EQ(batteries.size(), 2u);
    EXPECT_EQ(batteries[0]->batteryDeviceName(), QStringLiteral("first"));
    EXPECT_EQ(batteries[1]->batteryDeviceName(), QStringLiteral("second"));
}

TEST_F(SmartBatteryTest, EachRequiredKeyIsNeededButMayHoldAnyKind)
{
    // For each required key, absence means no battery, while a value of the wrong kind still
    // counts as present.
    for (const char *key : {"Voltage", "Amperage", "CurrentCapacity", "MaxCapacity", "CycleCount",
                            "ExternalConnected", "IsCharging", "BatteryInstalled"}) {
        SCOPED_TRACE(key);
        installBatteries({with(intelBattery(), {{key, PlistValue()}})});
        EXPECT_TRUE(QVSSmartBattery::allBatteries().empty());
        installBatteries({with(intelBattery(), {{key, PlistValue("odd")}})});
        EXPECT_EQ(QVSSmartBattery::allBatteries().size(), 1u);
    }
    installBatteries({});
    EXPECT_TRUE(QVSSmartBattery::allBatteries().empty());
    // A null registry entry gives no battery object.
    EXPECT_EQ(QVSSmartBattery::initWithIORegistryEntry(nullptr), nullptr);
}

TEST_F(SmartBatteryTest, AppleSiliconRefusesABatteryWithoutLiveReadingsIntelKeepsIt)
{
    // Zero voltage and zero amperage: the battery shows no live readings.
    const auto dead = with(appleSiliconBattery(), {{"Voltage", PlistValue(0)}, {"Amperage", PlistValue(0)}});
    installBatteries({dead});
    setArm64(false);
    // The check for live readings only applies on arm64.
    EXPECT_EQ(QVSSmartBattery::allBatteries().size(), 1u);
    setArm64(true);
    EXPECT_TRUE(QVSSmartBattery::allBatteries().empty());
    // One nonzero reading, amperage -5, is enough for the battery to be accepted.
    installBatteries({with(dead, {{"Amperage", PlistValue(-5)}})});
    EXPECT_EQ(QVSSmartBattery::allBatteries().size(), 1u);
}

TEST_F(SmartBatteryTest, EveryValueIsReadLiveFromTheRegistry)
{
    const auto b = battery(intelBattery());
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b->voltage(), 12.5);
    // Changes to the registry after creation show up in the next reading, so values are not cached
    // in the battery object.
    setBatteryProperty(0, QStringLiteral("Voltage"), PlistValue(11900));
    setBatteryProperty(0, QStringLiteral("CurrentCapacity"), PlistValue(1000));
    // 11900 mV reads 11.9 V, and 1000 of the 5000 mAh full charge reads 20%.
    EXPECT_DOUBLE_EQ(b->voltage(), 11.9);
    EXPECT_DOUBLE_EQ(b->property("currentCapacityPercentage").toDouble(), 20.0);
    setBatteryProperty(0, QStringLiteral("Voltage"), PlistValue());
    // A missing voltage reads -0.001, that is -1 scaled like millivolts.
    EXPECT_DOUBLE_EQ(b->voltage(), -0.001);
}

TEST_F(SmartBatteryTest, DesignCycleLifeComesFromTheControllerElseTheTableElse1000)
{
    // A temporary resource root with a cycle-life table for four model codes: one usable value and
    // three that are not.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("data")));
    QFile table(root.filePath(QStringLiteral("data/ChargeCycleLifetimes.plist")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>TestBook1,1</key><integer>1500</integer>
<key>ZeroBook1,1</key><integer>0</integer>
<key>TextBook1,1</key><string>800</string>
<key>NegativeBook1,1</key><integer>-300</integer>
</dict></plist>)");
    table.close();
    // The table is looked up among the main bundle's resources, which now come from the temporary
    // root.
    platform::Bundle::main().setResourceRootOverride(root.path());
    // The machine reports this model code, so the table answer is 1500.
    facts->modelCode = QStringLiteral("TestBook1,1");

    const struct {
        const char *what;
        std::initializer_list<std::pair<const char *, PlistValue>> keys;
        quint64 cycles;
    } cases[] = {
        {"9C usable", {{"DesignCycleCount9C", PlistValue(1200)}, {"DesignCycleCount70", PlistValue(1100)}}, 1200},
        {"9C zero skips 70", {{"DesignCycleCount9C", PlistValue(0)}, {"DesignCycleCount70", PlistValue(1100)}}, 1500},
        {"9C low bits all set", {{"DesignCycleCount9C", PlistValue(0x1FFFF)}}, 1500},
        {"9C 65535", {{"DesignCycleCount9C", PlistValue(65535)}}, 1500},
        {"9C negative", {{"DesignCycleCount9C", PlistValue(-300)}}, 1500},
        {"9C not a number", {{"DesignCycleCount9C", PlistValue("1200")}}, 1500},
        {"70 alone", {{"DesignCycleCount9C", PlistValue()}, {"DesignCycleCount70", PlistValue(1100)}}, 1100},
        {"neither", {{"DesignCycleCount9C", PlistValue()}}, 1500},
    };
    // DesignCycleCount9C wins when usable. Zero, 65535, 0x1FFFF (low 16 bits all set), negatives
    // and text fall through to the table. DesignCycleCount70 is used only when the 9C key is
    // absent, not when it is unusable.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto b = battery(with(intelBattery(), c.keys));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->totalExpectedCycles(), c.cycles);
    }

    // The lookup on its own: only a positive integer entry is used; an unlisted model, zero, text
    // or a negative value give 1000.
    const auto lookup = &QVSSmartBattery::tableBasedChargeCycleLifetimeOfBatteryForMacModelCode;
    EXPECT_EQ(lookup(QStringLiteral("TestBook1,1")), 1500u);
    EXPECT_EQ(lookup(QStringLiteral("Unknown9,9")), 1000u);
    EXPECT_EQ(lookup(QStringLiteral("ZeroBook1,1")), 1000u);
    EXPECT_EQ(lookup(QStringLiteral("TextBook1,1")), 1000u);
    EXPECT_EQ(lookup(QStringLiteral("NegativeBook1,1")), 1000u);

    // Without a model code the table cannot be used and the fixed 1000 applies.
    facts->modelCode = QString();   // the model code cannot be read
    const auto noModel = battery(with(intelBattery(), {{"DesignCycleCount9C", PlistValue()}}));
    ASSERT_TRUE(noModel);
    EXPECT_EQ(noModel->totalExpectedCycles(), 1000u);

    QTemporaryDir empty;
    // An empty root has no table file, so even a listed model gets 1000.
    platform::Bundle::main().setResourceRootOverride(empty.path());   // no table at all
    EXPECT_EQ(lookup(QStringLiteral("TestBook1,1")), 1000u);
}

TEST_F(SmartBatteryTest, ManufacturerCodesNeedTenBytesOfData)
{
    // Ten bytes split into five two-byte hex texts, in order: pack lot, board lot, firmware,
    // hardware and cell version.
    const auto ten = battery(with(intelBattery(), {{"ManufacturerData", PlistValue(QByteArray::fromHex("0a1b2c3d4e5f60718293"))}}));
    ASSERT_TRUE(ten);
    expectProperties(*ten, {{"packLotCode", text("0a1b")}, {"circuitBoardLotCode", text("2c3d")},
                            {"firmwareVersion", text("4e5f")}, {"hardwareVersion", text("6071")},
                            {"cellVersion", text("8293")}});
    // Nine bytes, a text spelling the same hex digits, and no data all give null texts for every
    // code.
    for (const PlistValue &data : {PlistValue(QByteArray::fromHex("0a1b2c3d4e5f607182")), PlistValue("0a1b2c3d4e5f60718293"),
                                   PlistValue()}) {
        const auto b = battery(with(intelBattery(), {{"ManufacturerData", data}}));
        ASSERT_TRUE(b);
        expectProperties(*b, {{"packLotCode", nil()}, {"circuitBoardLotCode", nil()}, {"firmwareVersion", nil()},
                              {"hardwareVersion", nil()}, {"cellVersion", nil()}});
    }
}

TEST_F(SmartBatteryTest, RevisedKeyPrefixesAppleRaw)
{
    // The prefix is AppleRaw, the form of the capacity keys read on arm64.
    EXPECT_EQ(QVSSmartBattery::revisedAPIKeyForKey(QStringLiteral("MaxCapacity")), QStringLiteral("AppleRawMaxCapacity"));
    // A null key stays null instead of turning into the bare prefix.
    EXPECT_TRUE(QVSSmartBattery::revisedAPIKeyForKey(QString()).isNull());
}

// ---- Raw values -----------------------------------------------------------------------------------

TEST_F(SmartBatteryTest, IntelBatteryRawValues)
{
    const auto b = battery(intelBattery());
    ASSERT_TRUE(b);
    // The intelBattery fixture after scaling: millivolts and milliamps become volts and amps,
    // while capacities stay in mAh.
    expectProperties(*b, {
        {"isAppleSiliconMachine", false},
        {"totalExpectedCycles", u64(1000)},
        {"voltage", 12.5},
        {"current", -2.0},
        {"currentCapacity", 2500.0},
        {"totalCapacity", 5000.0},
        {"maximumCapacity", 5500.0},
        {"totalCapacityErrorPercentage", 3.0},
        {"temperature", 25.04},
        {"hasTemperature", true},
        {"chargeCycles", u64(400)},
        {"numberOfCells", u64(3)},
        {"cellVoltageAtIndex0", 4.1},
        {"cellVoltageAtIndex2", 4.12},
        {"numberOfDisconnects", u64(2)},
        {"numberOfFlashWrites", u64(321)},
        {"manufacturer", text("SMP")},
        {"batteryDeviceName", text("bq20z451")},
        {"serialNumber", text("12345")},
        {"appleSerialNumber", text("ABC987")},
        {"manufacturingDate", QDate(2017, 1, 15).startOfDay()},
        {"isACAdapterConnected", false},
        {"isCharging", false},
        {"isBatteryPresent", true},
        {"permanentFailureStatus", i64(0)},
        {"familyCodeOfACAdapter", i64(-536854518)},
        {"errorCodeOfACAdapter", i64(0)},
        {"packLotCode", text("0a1b")},
        {"cellVersion", text("8293")},
    });
    const auto cellArray = b->cellVoltageArray();
    ASSERT_TRUE(cellArray);
    EXPECT_EQ(cellArray->size(), 3);
    const auto props = b->diagnosticProperties();
    ASSERT_TRUE(props);
    // diagnosticProperties returns the entry's whole property dictionary, equal to the fixture.
    EXPECT_EQ(*props, intelBattery());
    // Through the property system the same dictionary comes wrapped in a PlistValue.
    EXPECT_EQ(b->property("diagnosticProperties").value<PlistValue>(), PlistValue(intelBattery()));
}

TEST_F(SmartBatteryTest, AppleSiliconBatteryReadsTheRawCapacityKeysAndNestedValues)
{
    // On arm64, capacities come from the AppleRaw-prefixed keys and some values come from the
    // nested BatteryData dictionary.
    setArm64(true);
    const auto b = battery(appleSiliconBattery());
    ASSERT_TRUE(b);
    expectProperties(*b, {
        {"isAppleSiliconMachine", true},
        {"voltage", 12.8},
        {"current", 1.5},
        {"currentCapacity", 2400.0},
        {"totalCapacity", 4800.0},
        {"maximumCapacity", 5000.0},
        {"totalCapacityErrorPercentage", -1.0},
        {"temperature", 30.04},
        {"chargeCycles", u64(120)},
        {"numberOfCells", u64(3)},
        {"cellVoltageAtIndex1", 4.268},
        {"numberOfDisconnects", u64(kNSIntegerMax)},
        {"numberOfFlashWrites", u64(7000)},
        {"manufacturer", text("SWD")},
        {"batteryDeviceName", text("bq40z651")},
        {"serialNumber", text("F8Y2345ABCDEFGHIJ")},
        {"appleSerialNumber", text("F8Y2345ABCDEFGHIJ")},
        {"manufacturingDate", QDate(2017, 2, 4).startOfDay()},
        {"isACAdapterConnected", true},
        {"isCharging", true},
        {"permanentFailureStatus", i64(0)},
        {"familyCodeOfACAdapter", i64(-536854519)},
        {"errorCodeOfACAdapter", i64(-1)},
        {"packLotCode", nil()},
    });
    // The plain keys are not consulted on Apple silicon, even when only they are there.
    setBatteryProperty(0, QStringLiteral("AppleRawCurrentCapacity"), PlistValue());
    // With the prefixed key gone the capacity reads -1, the not-available value for capacities.
    EXPECT_DOUBLE_EQ(b->currentCapacity(), -1.0);
}

TEST_F(SmartBatteryTest, SparseBatteryGivesTheNotAvailableAnswers)
{
    // A battery with few keys shows every reading's not-available answer.
    const auto b = battery(sparseBattery());
    ASSERT_TRUE(b);
    expectProperties(*b, {
        {"voltage", -0.001},
        {"current", -0.001},
        {"currentCapacity", -1.0},
        {"totalCapacity", -1.0},
        {"maximumCapacity", -1.0},
        {"totalCapacityErrorPercentage", -1.0},
        {"temperature", 0.0},
        {"hasTemperature", false},
        {"chargeCycles", u64(kAllBits)},
        {"numberOfCells", u64(0)},
        {"cellVoltageAtIndex0", 0.0},
        {"numberOfDisconnects", u64(kNSIntegerMax)},
        {"numberOfFlashWrites", u64(kNSIntegerMax)},
        {"manufacturer", nil()},
        {"batteryDeviceName", nil()},
        {"serialNumber", text("XXXXXXXXXXXXXXXXX")},
        {"appleSerialNumber", text("XXXXXXXXXXXXXXXXX")},
        {"manufacturingDate", QDateTime()},
        {"isBatteryPresent", false},
        {"permanentFailureStatus", i64(0)},
        {"familyCodeOfACAdapter", i64(-1)},
        {"errorCodeOfACAdapter", i64(-1)},
        {"estimatedRemainingMinutes", u64(kNSIntegerMax)},
        {"hasCell0", false},
    });
    // The optional accessors give nothing rather than empty values.
    EXPECT_FALSE(b->cellVoltageArray());
    EXPECT_FALSE(b->manufacturingDate());
    EXPECT_FALSE(b->longTermHealthData());
    // Through the property system a missing cell array is a null PlistValue.
    EXPECT_TRUE(b->property("cellVoltageArray").value<PlistValue>().isNull());
}

TEST_F(SmartBatteryTest, CapacitiesAtOrAbove65280ReadZero)
{
    // 65279 is the largest capacity passed through; from 65280 (0xFF00) upward it reads 0, and
    // negative values pass through unchanged.
    for (const auto &[raw, expected] : std::initializer_list<std::pair<int, double>>{{65279, 65279.0}, {65280, 0.0}, {70000, 0.0}, {-5, -5.0}}) {
        SCOPED_TRACE(raw);
        const auto b = battery(with(intelBattery(), {{"MaxCapacity", PlistValue(raw)}, {"CurrentCapacity", PlistValue(raw)}}));
        ASSERT_TRUE(b);
        EXPECT_DOUBLE_EQ(b->totalCapacity(), expected);
        EXPECT_DOUBLE_EQ(b->currentCapacity(), expected);
    }
}

TEST_F(SmartBatteryTest, PositiveCurrentsFlagMakesCurrentAbsoluteButNotPower)
{
    const auto b = battery(with(intelBattery(), {{"Amperage", PlistValue(-1500)}}));
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b->current(), -1.5);
    // Power is voltage times the size of the current, 12.5 V × 1.5 A = 18.75 W, whatever the sign
    // setting.
    EXPECT_DOUBLE_EQ(b->power(), 12.5 * 1.5);
    // The setting is static and shared by every battery, so the test sets it back to false before
    // it ends.
    QVSSmartBattery::setAlwaysUsesPositiveCurrents(true);
    EXPECT_TRUE(QVSSmartBattery::alwaysUsesPositiveCurrents());
    EXPECT_DOUBLE_EQ(b->current(), 1.5);
    EXPECT_DOUBLE_EQ(b->power(), 12.5 * 1.5);
    setBatteryProperty(0, QStringLiteral("Amperage"), PlistValue());
    // The not-available current also takes the positive sign and reads 0.001.
    EXPECT_DOUBLE_EQ(b->current(), 0.001);
    QVSSmartBattery::setAlwaysUsesPositiveCurrents(false);
    EXPECT_DOUBLE_EQ(b->current(), -0.001);
    setBatteryProperty(0, QStringLiteral("Amperage"), PlistValue(-2000));
    // -2000 mA at 12.5 V gives 25 W.
    EXPECT_DOUBLE_EQ(b->power(), 25.0);
}

TEST_F(SmartBatteryTest, CellCountStopsAtTheFirstUnusableEntryIndicesDoNot)
{
    const struct {
        const char *what;
        PlistValue list;
        quint64 count;
        double volts[5];
    } cases[] = {
        {"zero", cells({3900, 3910, 0, 3920}), 2, {3.9, 3.91, 0.0, 3.92, 0.0}},
        {"text entry", cells({3900, "3910", 3920}), 1, {3.9, 0.0, 3.92, 0.0, 0.0}},
        {"negative entry", cells({3900, -5, 3920}), 1, {3.9, 0.0, 3.92, 0.0, 0.0}},
        {"NaN entry", cells({3900, kNaN, 3920}), 1, {3.9, 0.0, 3.92, 0.0, 0.0}},
        {"real entry", cells({3900.9, 3910}), 2, {3.9, 3.91, 0.0, 0.0, 0.0}},
        {"four cells", cells({4000, 4001, 4002, 4003}), 4, {4.0, 4.001, 4.002, 4.003, 0.0}},
        {"empty", cells({}), 0, {0.0, 0.0, 0.0, 0.0, 0.0}},
        {"not an array", PlistValue(3900), 0, {0.0, 0.0, 0.0, 0.0, 0.0}},
    };
    // numberOfCells counts from the start until an entry is zero, text, negative or NaN.
    // cellVoltageAtIndex reads each index by itself and gives 0 for unusable or missing entries. A
    // real counts but is cut to whole millivolts, so 3900.9 reads 3.9 V.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto b = battery(with(intelBattery(), {{"CellVoltage", c.list}}));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->numberOfCells(), c.count);
        for (quint64 i = 0; i < 5; ++i)
            EXPECT_NEAR(b->cellVoltageAtIndex(i), c.volts[i], 1e-12) << "index " << i;
        EXPECT_EQ(b->hasCell0(), c.count >= 1);
        EXPECT_EQ(b->hasCell1(), c.count >= 2);
        EXPECT_EQ(b->hasCell2(), c.count >= 3);
        EXPECT_EQ(b->hasCell3(), c.count >= 4);
        // The fixed-index property reads the same as the indexed call.
        EXPECT_NEAR(b->property("cellVoltageAtIndex3").toDouble(), c.volts[3], 1e-12);
    }
    // A top-level key that is no array hides the list inside "BatteryData".
    auto nested = with(appleSiliconBattery(), {{"CellVoltage", PlistValue("none")}});
    const auto b = battery(nested);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->cellVoltageArray());
    EXPECT_EQ(b->numberOfCells(), 0u);
}

TEST_F(SmartBatteryTest, SerialNumbersFallBackInOrder)
{
    // A Serial inside BatteryData, for the case where the top-level serial keys are gone.
    const PlistValue::Dict batteryDataSerial{{QStringLiteral("Serial"), PlistValue("NESTED1")}};
    const struct {
        const char *what;
        std::initializer_list<std::pair<const char *, PlistValue>> keys;
        const char *serial;
        const char *apple;
    } cases[] = {
        {"firmware and Serial", {}, "12345", "ABC987"},
        {"firmware -1", {{"FirmwareSerialNumber", PlistValue(-1)}}, "ABC987", "ABC987"},
        {"huge firmware number", {{"FirmwareSerialNumber", PlistValue(-2)}}, "18446744073709551614", "ABC987"},
        {"empty Serial", {{"Serial", PlistValue("")}, {"BatterySerialNumber", PlistValue("BSN2")}}, "12345", "BSN2"},
        {"Serial as data", {{"Serial", PlistValue(QByteArray("DATA9\0", 6))}}, "12345", "DATA9"},
        {"nested only", {{"Serial", PlistValue()}, {"BatteryData", PlistValue(batteryDataSerial)}}, "12345", "NESTED1"},
        {"none", {{"Serial", PlistValue()}, {"FirmwareSerialNumber", PlistValue()}}, "XXXXXXXXXXXXXXXXX",
         "XXXXXXXXXXXXXXXXX"},
    };
    // serialNumber takes FirmwareSerialNumber unless it is -1, read as unsigned, so -2 shows as
    // 2^64 − 2. Otherwise it falls back to appleSerialNumber. appleSerialNumber takes a non-empty
    // Serial, as text or as data without its trailing NUL, and then BatterySerialNumber or
    // BatteryData's Serial. With no serial at all, both read the seventeen X characters.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto b = battery(with(intelBattery(), c.keys));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->serialNumber(), QString::fromUtf8(c.serial));
        EXPECT_EQ(b->appleSerialNumber(), QString::fromUtf8(c.apple));
    }
}

TEST_F(SmartBatteryTest, ManufactureDatesRollOverLikeALenientCalendar)
{
    const struct {
        const char *what;
        PlistValue packed;
        QDate date;   // invalid: no date
    } cases[] = {
        {"plain", PlistValue(0x4A2F), QDate(2017, 1, 15)},
        {"day 0", PlistValue(packedDate(2017, 1, 0)), QDate(2016, 12, 31)},
        {"month 0", PlistValue(packedDate(2017, 0, 15)), QDate(2016, 12, 15)},
        {"month 13", PlistValue(packedDate(2017, 13, 1)), QDate(2018, 1, 1)},
        {"month 15 day 0", PlistValue(packedDate(2017, 15, 0)), QDate(2018, 2, 28)},
        {"31 February", PlistValue(packedDate(2017, 2, 31)), QDate(2017, 3, 3)},
        {"upper bits ignored", PlistValue(qint64(0x10000) | 0x4A2F), QDate(2017, 1, 15)},
        {"text", PlistValue("19012"), QDate(2017, 2, 4)},
        {"real", PlistValue(19012.9), QDate(2017, 2, 4)},
        {"NaN", PlistValue(kNaN), QDate()},
        {"boolean", PlistValue(true), QDate()},
        {"absent", PlistValue(), QDate()},
    };
    // Overflows roll like a lenient calendar. Day 0 is the last day of the month before, and month
    // 0 is December of the year before. Month 15 is March of the next year, so with day 0 it
    // becomes the last day of February. Day 31 of February runs three days into March in a common
    // year. Only the low 16 bits count. Text is parsed and reals are truncated: 19012 = 37 × 512 +
    // 2 × 32 + 4, month 2 day 4.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto b = battery(with(intelBattery(), {{"ManufactureDate", c.packed}}));
        ASSERT_TRUE(b);
        const auto date = b->manufacturingDate();
        if (!c.date.isValid()) {
            EXPECT_FALSE(date);
            continue;
        }
        ASSERT_TRUE(date);
        EXPECT_EQ(*date, c.date.startOfDay());
        // The date is the start of the day in local time.
        EXPECT_EQ(date->timeSpec(), Qt::LocalTime);
    }
}

TEST_F(SmartBatteryTest, RealsNeverConvertToIntegersOutOfRange)
{
    // A write count of 1e30, a NaN family code and error flags of -1e30: reals with no value
    // inside the integer range.
    PlistValue::Dict batteryData{{QStringLiteral("DataFlashWriteCount"), PlistValue(1e30)}};
    PlistValue::Dict adapter{{QStringLiteral("FamilyCode"), PlistValue(kNaN)}, {QStringLiteral("ErrorFlags"), PlistValue(-1e30)}};
    auto b = battery(with(intelBattery(), {{"BatteryData", PlistValue(batteryData)}, {"AdapterDetails", PlistValue(adapter)},
                                           {"Voltage", PlistValue(kInf)}}));
    ASSERT_TRUE(b);
    // Finite reals are clamped to the target's range: 1e30 becomes all bits for the unsigned
    // count, and -1e30 the smallest qint64.
    EXPECT_EQ(b->numberOfFlashWrites(), kAllBits);
    // NaN has no integer value, so the family code gives its not-available -1.
    EXPECT_EQ(b->familyCodeOfACAdapter(), -1);
    EXPECT_EQ(b->errorCodeOfACAdapter(), std::numeric_limits<qint64>::min());
    // An infinite voltage also reads as not available.
    EXPECT_DOUBLE_EQ(b->voltage(), -0.001);

    // Negative reals clamp to 0 and positive ones are truncated (42.9 gives 42). NaN and -infinity
    // give the not-available NSIntegerMax, and an integer -1 taken as unsigned has all bits set.
    for (const auto &[writes, expected] : std::initializer_list<std::pair<PlistValue, quint64>>{{PlistValue(-5.0), quint64(0)}, {PlistValue(kNaN), kNSIntegerMax},
                                           {PlistValue(-kInf), kNSIntegerMax}, {PlistValue(42.9), quint64(42)},
                                           {PlistValue(qint64(-1)), kAllBits}}) {
        batteryData.insert(QStringLiteral("DataFlashWriteCount"), writes);
        setBatteryProperty(0, QStringLiteral("BatteryData"), PlistValue(batteryData));
        EXPECT_EQ(b->numberOfFlashWrites(), expected) << writes.description().toStdString();
    }

    // Connected and charging, so the remaining minutes come from the internal source's time to
    // full charge.
    setBatteryProperty(0, QStringLiteral("ExternalConnected"), PlistValue(true));
    setBatteryProperty(0, QStringLiteral("IsCharging"), PlistValue(true));
    // Infinity, NaN and 1e300 minutes all give NSIntegerMax; 95.7 is truncated to 95.
    for (const auto &[minutes, expected] : std::initializer_list<std::pair<PlistValue, quint64>>{{PlistValue(kInf), kNSIntegerMax}, {PlistValue(kNaN), kNSIntegerMax},
                                            {PlistValue(1e300), kNSIntegerMax}, {PlistValue(95.7), quint64(95)}}) {
        setInternalSource({{QStringLiteral("Time to Full Charge"), minutes}});
        // Drops the kept description so each step reads the new source instead of the 10-second
        // copy.
        QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
        EXPECT_EQ(b->estimatedRemainingMinutes(), expected) << minutes.description().toStdString();
    }
}

// ---- Derived values -------------------------------------------------------------------------------

TEST_F(SmartBatteryTest, ChargeAndHealthPercentages)
{
    const struct {
        qint64 current, full, design;
        bool installed;
        double health, charge, fake;
    } cases[] = {
        {4750, 5000, 5000, true, 100.0, 95.0, 100.0},
        {2500, 5000, 5500, true, 5000.0 / 5500.0 * 100.0, 50.0, 2500.0 / 4750.0 * 100.0},
        {2500, 5600, 5500, true, 5600.0 / 5500.0 * 100.0, 2500.0 / 5600.0 * 100.0, 2500.0 / 5320.0 * 100.0},
        {2500, 65280, 5000, true, 0.0, 0.0, 0.0},
        // No full charge capacity and no power source to ask: the charge level is not known (-1).
        {2500, -1, 5000, true, -1.0 / 5000.0 * 100.0, -1.0, -1.0},
        {-1, 5000, 5000, true, 100.0, -1.0, -1.0},
        {2500, 5000, -1, true, -500000.0, 50.0, 2500.0 / 4750.0 * 100.0},
        {2500, 5000, 0, true, 0.0, 50.0, 2500.0 / 4750.0 * 100.0},
        {2500, 5000, 5000, false, 0.0, 50.0, 2500.0 / 4750.0 * 100.0},
    };
    // health is full ÷ design × 100, and 0 when the design is 0 or no battery is installed; design
    // -1 gives 5000 ÷ -1 × 100 = -500000. charge is current ÷ full × 100. fake divides the current
    // by 95% of full: 2500 ÷ (0.95 × 5000) = 2500 ÷ 4750, and 0.95 × 5600 = 5320. A full capacity
    // of 65280 reads 0 and gives 0 for all three.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << "/" << c.full << "/" << c.design << " " << c.installed);
        const auto b = battery(with(intelBattery(), {{"CurrentCapacity", PlistValue(c.current)},
                                                     {"MaxCapacity", PlistValue(c.full)},
                                                     {"DesignCapacity", PlistValue(c.design)},
                                                     {"BatteryInstalled", PlistValue(c.installed)}}));
        ASSERT_TRUE(b);
        EXPECT_NEAR(b->totalCapacityPercentage(), c.health, 1e-9);
        EXPECT_NEAR(b->currentCapacityPercentage(), c.charge, 1e-9);
        EXPECT_NEAR(b->currentCapacityFakePercentage(), c.fake, 1e-9);
    }
}

TEST_F(SmartBatteryTest, RemainingMinutesByPowerState)
{
    const auto b = battery(intelBattery());
    ASSERT_TRUE(b);
    // On battery power the fixture's TimeRemaining of 185 is the answer.
    EXPECT_EQ(b->estimatedRemainingMinutes(), 185u);
    // On battery, zero, -1, absence and text all mean not available.
    for (const PlistValue &remaining : {PlistValue(0), PlistValue(-1), PlistValue(), PlistValue("185")}) {
        setBatteryProperty(0, QStringLiteral("TimeRemaining"), remaining);
        EXPECT_EQ(b->estimatedRemainingMinutes(), kNSIntegerMax) << remaining.description().toStdString();
    }
    EXPECT_FALSE(b->isRunningOnACPowerOnly());

    setBatteryProperty(0, QStringLiteral("ExternalConnected"), PlistValue(true));
    EXPECT_EQ(b->estimatedRemainingMinutes(), 0u);   // on external power, not charging
    EXPECT_TRUE(b->isRunningOnACPowerOnly());
    // Not charging on external power is answered without asking the power sources.
    EXPECT_EQ(powerSources->descriptionRequests, 0);

    setBatteryProperty(0, QStringLiteral("IsCharging"), PlistValue(true));
    EXPECT_FALSE(b->isRunningOnACPowerOnly());
    EXPECT_EQ(b->estimatedRemainingMinutes(), kNSIntegerMax);   // no internal source
    const struct {
        PlistValue minutes;
        quint64 expected;
    } cases[] = {{PlistValue(42), 42}, {PlistValue(0), 0}, {PlistValue(-1), kNSIntegerMax},
                 {PlistValue("42"), kNSIntegerMax}, {PlistValue(), kNSIntegerMax}};
    // While charging, the minutes are the internal source's Time to Full Charge: 0 stays 0, while
    // -1, text and absence give NSIntegerMax.
    for (const auto &c : cases) {
        PlistValue::Dict source;
        if (!c.minutes.isNull())
            source.insert(QStringLiteral("Time to Full Charge"), c.minutes);
        setInternalSource(source);
        QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
        EXPECT_EQ(b->estimatedRemainingMinutes(), c.expected) << c.minutes.description().toStdString();
    }
}

TEST_F(SmartBatteryTest, RemainingTimeFollowsWhatTheBatteryDoesOnTheAdapter)
{
    // The notebook battery: 2500 of 5000 mAh, -2000 mA, "TimeRemaining" 185, no power source.
    const PlistValue absent;
    const struct {
        const char *what;
        bool connected;
        PlistValue capable;   // "ExternalChargeCapable"
        bool charging;
        qint64 amperage;
        PlistValue fullyCharged;
        qint64 charge;
        bool poweredByAdapter;
        bool onAdapterOnly;
        quint64 minutes;
        bool hasMinutes;
    } cases[] = {
        {"on battery", false, absent, false, -2000, absent, 2500, false, false, 185, true},
        {"dump on the adapter, not charging, below full", true, absent, false, -2000, absent, 2500, true, true, 0, false},
        {"dump on the adapter, full", true, absent, false, 0, PlistValue(true), 5000, true, true, 0, true},
        {"dump on the adapter at the full charge", true, absent, false, 0, absent, 5000, true, true, 0, true},
        {"held at a charge limit", true, PlistValue(true), false, 0, PlistValue(false), 4000, true, true, 0, false},
        {"draining beside a weak charger", true, PlistValue(false), false, -2000, absent, 2500, false, false, 185, true},
        {"weak charger, nothing flows", true, PlistValue(false), false, 0, absent, 2500, true, true, 0, false},
        {"weak charger, charging", true, PlistValue(false), true, 500, absent, 2500, true, false, kNSIntegerMax, true},
    };
    // With the adapter connected and no charging, the minutes read 0 but only count as known when
    // the pack is full, either by FullyCharged or by a charge equal to the 5000 mAh full capacity.
    // With ExternalChargeCapable false and -2000 mA flowing, the battery stays on battery time
    // (185). The same flow with the key absent counts as powered by the adapter.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto b = battery(with(intelBattery(), {{"ExternalConnected", PlistValue(c.connected)},
                                                     {"ExternalChargeCapable", c.capable},
                                                     {"IsCharging", PlistValue(c.charging)},
                                                     {"Amperage", PlistValue(c.amperage)},
                                                     {"FullyCharged", c.fullyCharged},
                                                     {"CurrentCapacity", PlistValue(c.charge)}}));
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->isACAdapterConnected() == c.connected);
        EXPECT_EQ(b->isPoweredByACAdapter(), c.poweredByAdapter);
        EXPECT_EQ(b->isRunningOnACPowerOnly(), c.onAdapterOnly);
        EXPECT_EQ(b->estimatedRemainingMinutes(), c.minutes);
        EXPECT_EQ(b->hasEstimatedRemainingMinutes(), c.hasMinutes);
    }
}

TEST_F(SmartBatteryTest, PowerReportedWithoutVoltageOrCurrent)
{
    // Voltage and amperage of -1 are not available, so power falls back to the reported Power of
    // 9120 mW, giving 9.12 W.
    const auto b = battery(with(intelBattery(), {{"Voltage", PlistValue(-1)}, {"Amperage", PlistValue(-1)},
                                                 {"Power", PlistValue(9120)}}));
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->hasPower());
    EXPECT_DOUBLE_EQ(b->power(), 9.12);
    // With a voltage and a current the power is their product, as always.
    setBatteryProperty(0, QStringLiteral("Voltage"), PlistValue(12500));
    setBatteryProperty(0, QStringLiteral("Amperage"), PlistValue(-1500));
    EXPECT_DOUBLE_EQ(b->power(), 12.5 * 1.5);
    setBatteryProperty(0, QStringLiteral("Voltage"), PlistValue(-1));
    setBatteryProperty(0, QStringLiteral("Power"), PlistValue());
    // With no voltage and no Power key there is no power reading, although the current is still
    // known.
    EXPECT_FALSE(b->hasPower());
}

TEST_F(SmartBatteryTest, PowerSourceDescriptionIsTheFirstInternalSourceReusedForTenSeconds)
{
    const PlistValue::Dict usb{{QStringLiteral("Transport Type"), PlistValue("USB")}, {QStringLiteral("Name"), PlistValue("UPS")}};
    const PlistValue::Dict odd{{QStringLiteral("Transport Type"), PlistValue(1)}};
    const PlistValue::Dict first{{QStringLiteral("Transport Type"), PlistValue("Internal")}, {QStringLiteral("Name"), PlistValue("A")}};
    const PlistValue::Dict second{{QStringLiteral("Transport Type"), PlistValue("Internal")}, {QStringLiteral("Name"), PlistValue("B")}};
    // A UPS, a source whose transport type is not text, and two internal sources: the first
    // internal one is chosen.
    powerSources->sources = QList<PlistValue::Dict>{usb, odd, first, second};

    EXPECT_EQ(QVSSmartBattery::descriptionOfBatteryPowerSource(), first);
    EXPECT_EQ(powerSources->descriptionRequests, 1);

    powerSources->sources = QList<PlistValue::Dict>{second};
    // At exactly 10 s the copy is still answered; only beyond 10 s is the source asked again.
    clock->advance(10.0);
    EXPECT_EQ(QVSSmartBattery::descriptionOfBatteryPowerSource(), first);   // 10 s: still the copy
    EXPECT_EQ(powerSources->descriptionRequests, 1);
    clock->advance(1.0);
    EXPECT_EQ(QVSSmartBattery::descriptionOfBatteryPowerSource(), second);  // 11 s: asked again
    EXPECT_EQ(powerSources->descriptionRequests, 2);

    // A wall clock set back an hour does not keep the copy alive.
    clock->setNow(clock->now().addSecs(-3600));
    powerSources->sources = QList<PlistValue::Dict>{first};
    // After the setback plus 11 s the copy's age is 11 − 3600 = -3589 s, and a negative age counts
    // as stale, so the source is asked.
    clock->advance(11.0);
    EXPECT_EQ(QVSSmartBattery::descriptionOfBatteryPowerSource(), first);
    EXPECT_EQ(powerSources->descriptionRequests, 3);

    // Without an internal source: nothing, and the old copy is not answered again.
    powerSources->sources = QList<PlistValue::Dict>{usb};
    clock->advance(11.0);
    EXPECT_FALSE(QVSSmartBattery::descriptionOfBatteryPowerSource());
    EXPECT_FALSE(QVSSmartBattery::descriptionOfBatteryPowerSource());
    // A missing internal source is not kept, so both calls ask again, making requests 4 and 5.
    EXPECT_EQ(powerSources->descriptionRequests, 5);

    // Neither a missing source list nor an empty one yields a description.
    for (const auto &sources : {std::optional<QList<PlistValue::Dict>>{}, std::optional{QList<PlistValue::Dict>{}}}) {
        powerSources->sources = sources;
        EXPECT_FALSE(QVSSmartBattery::descriptionOfBatteryPowerSource());
    }
}

// A pack put in or taken out replaces the battery's entry: the kept description is of the packs
// there before, and is dropped at once, so that the time to full follows within a tick. Another
// entry that comes or goes, and a battery's changed values, keep it for its 10 s.
TEST_F(SmartBatteryTest, PowerSourceDescriptionIsAskedAgainWhenABatteryEntryComesOrGoes)
{
    platform::TreeRegistry &registry = testEnvironment.installBatteries({intelBattery()});
    const platform::RegistryHandle first = testEnvironment.batteryHandles().at(0);
    const platform::RegistryHandle root = registry.parent(first, platform::kIOServicePlane);
    const PlistValue::Dict before{{QStringLiteral("Transport Type"), PlistValue("Internal")},
                                  {QStringLiteral("Time to Full Charge"), PlistValue(45)}};
    const PlistValue::Dict after{{QStringLiteral("Transport Type"), PlistValue("Internal")},
                                 {QStringLiteral("Time to Full Charge"), PlistValue(80)}};
    // Each read replaces the source list and advances 1 s, so all eight reads stay inside the 10 s
    // window and any new request comes from a registry change.
    const auto read = [&](const PlistValue::Dict &sourceNow) {
        powerSources->sources = QList<PlistValue::Dict>{sourceNow};
        clock->advance(1.0);
        return QVSSmartBattery::descriptionOfBatteryPowerSource();
    };
    EXPECT_EQ(read(before), before);
    EXPECT_EQ(powerSources->descriptionRequests, 1);

    // Nothing that concerns the batteries' set: the copy stays.
    const platform::RegistryHandle other = registry.addEntry(root, platform::kIOServicePlane,
                                                             QStringLiteral("IOPMPowerSource"),
                                                             QStringLiteral("IOPMPowerSource"), {});
    ASSERT_NE(other, 0u);
    // An entry of another class has come, and the copy from before is still answered.
    EXPECT_EQ(read(after), before);
    ASSERT_TRUE(registry.removeEntry(other));
    EXPECT_EQ(read(after), before);
    // A changed property of the battery entry keeps the copy too.
    ASSERT_TRUE(registry.setProperty(first, QStringLiteral("IsCharging"), PlistValue(true)));
    EXPECT_EQ(read(after), before);
    EXPECT_EQ(powerSources->descriptionRequests, 1);

    // A battery entry comes (the entry of two packs), then goes: asked again each time.
    const platform::RegistryHandle both = registry.addEntry(root, platform::kIOServicePlane,
                                                            QStringLiteral("AppleSmartBattery"),
                                                            QStringLiteral("BAT0+BAT1"), intelBattery());
    ASSERT_NE(both, 0u);
    // A second battery entry appearing drops the copy at once.
    EXPECT_EQ(read(after), after);
    EXPECT_EQ(powerSources->descriptionRequests, 2);
    EXPECT_EQ(read(before), after);   // kept again
    ASSERT_TRUE(registry.removeEntry(first));
    // Removing the first battery entry drops it again, so the source now read is the one given.
    EXPECT_EQ(read(before), before);
    EXPECT_EQ(powerSources->descriptionRequests, 3);
    ASSERT_TRUE(registry.removeEntry(both));   // the last one, nothing in its place
    EXPECT_EQ(read(after), after);
    EXPECT_EQ(powerSources->descriptionRequests, 4);
    // Releases the root handle obtained from parent().
    registry.release(root);
}

TEST_F(SmartBatteryTest, ReservePowerIsTheFinalWarningLevel)
{
    // Only warning level 3 counts as reserve power.
    for (const auto &[level, reserve] : std::initializer_list<std::pair<int, bool>>{{1, false}, {2, false}, {3, true}, {4, false}}) {
        powerSources->warningLevel = level;
        EXPECT_EQ(QVSSmartBattery::isSystemOnReservePower(), reserve) << level;
    }
}

TEST_F(SmartBatteryTest, HealthAssessmentAndConditionFromThePowerSource)
{
    const struct {
        PlistValue health;
        bool arm64;
        qint8 assessment;
        const char *text;
    } health[] = {
        {PlistValue("Good"), false, 1, "Good"},
        {PlistValue("Fair"), false, 2, "Fair"},
        {PlistValue("Poor"), true, 3, "Poor"},
        {PlistValue("Check Battery"), false, 4, "Service Battery"},
        {PlistValue("Check Battery"), true, 0, "unknown"},
        {PlistValue("good"), false, 0, "unknown"},
        {PlistValue(""), false, 0, "unknown"},
        {PlistValue(1), false, 0, "unknown"},
        {PlistValue(), false, 0, "unknown"},
    };
    // BatteryHealth texts match exactly and are case-sensitive: Good 1, Fair 2, Poor 3, and Check
    // Battery 4, shown as Service Battery, but only off arm64. Anything else, including lowercase,
    // empty text, a number or absence, gives 0 and unknown.
    for (const auto &c : health) {
        SCOPED_TRACE(testing::Message() << c.health.description().toStdString() << " arm64 " << c.arm64);
        // Each case uses the fixture that matches its architecture.
        setArm64(c.arm64);
        const auto b = battery(c.arm64 ? appleSiliconBattery() : intelBattery());
        ASSERT_TRUE(b);
        PlistValue::Dict source;
        if (!c.health.isNull())
            source.insert(QStringLiteral("BatteryHealth"), c.health);
        setInternalSource(source);
        QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
        EXPECT_EQ(b->healthAssessment(), c.assessment);
        EXPECT_EQ(b->presentedHealthAssessment(), QString::fromUtf8(c.text));
    }

    const struct {
        PlistValue condition;
        qint8 code;
        const char *text;
    } conditions[] = {
        {PlistValue("Check Battery"), 1, "Battery should be checked by service technician."},
        {PlistValue("Permanent Battery Failure"), 2, "Battery has failed."},
        {PlistValue("Fine"), 0, ""},
        {PlistValue(2), 0, ""},
        {PlistValue(), 0, ""},
    };
    setArm64(false);
    const auto b = battery(intelBattery());
    ASSERT_TRUE(b);
    // BatteryHealthCondition gives 1 for Check Battery and 2 for Permanent Battery Failure, each
    // with its text; other values give 0 and an empty text.
    for (const auto &c : conditions) {
        PlistValue::Dict source;
        if (!c.condition.isNull())
            source.insert(QStringLiteral("BatteryHealthCondition"), c.condition);
        setInternalSource(source);
        QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
        EXPECT_EQ(b->nonHealthyCondition(), c.code);
        EXPECT_EQ(b->presentedHealthCondition(), QString::fromUtf8(c.text));
    }
    // With no power-source list at all, both answers are 0.
    powerSources->sources = std::nullopt;
    QVSSmartBattery::forgetDescriptionOfBatteryPowerSource();
    EXPECT_EQ(b->healthAssessment(), 0);
    EXPECT_EQ(b->nonHealthyCondition(), 0);
}

TEST_F(SmartBatteryTest, FailureBitsGiveTheirReasonsInBitOrder)
{
    const struct {
        qint64 status;
        QStringList reasons;
        const char *summary;
    } cases[] = {
        {0, {}, "None"},
        {-1, {}, "None"},   // not available reads 0
        {0x8001, {"Fault in AC adapter (charger) detected.", "Battery fuse blown."}, "Yes (2)"},
        {0x1FFF | 0x8000,
         {"Fault in AC adapter (charger) detected.", "Safe voltage exceeded.", "Safe temperature for charging exceeded.",
          "Safe temperature for discharging exceeded.", "Battery cells no longer balanced.",
          "Field-effect transistor for charging defective.", "Field-effect transistor for discharging defective.",
          "Failure to transmit data.", "Permanent communications failure.", "Periodic communications failure.",
          "Safe current for charging exceeded.", "Safe current for discharging exceeded.",
          "Thermistor (temperature sensor) failing.", "Battery fuse blown."},
         "Yes (14)"},
        {0x2000, {"An unknown error occurred."}, "Yes (1)"},
        {0x6000 | 0x10000, {"An unknown error occurred."}, "Yes (1)"},
        {0x0400 | 0x4000, {"Safe current for charging exceeded."}, "Yes (1)"},
    };
    // Bits 0 to 12 and bit 15 each have a reason, listed in bit order. Bit 13 adds the
    // unknown-error line, while bits 14 and 16 add nothing. 0x8001 sets bits 0 and 15, giving two
    // reasons; 0x1FFF | 0x8000 sets the thirteen low bits and bit 15, giving fourteen. The summary
    // counts the reasons.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        const auto b = battery(with(intelBattery(), {{"PermanentFailureStatus", PlistValue(c.status)}}));
        ASSERT_TRUE(b);
        // isFailing follows whether any reason was produced.
        EXPECT_EQ(b->isFailing(), !c.reasons.isEmpty());
        EXPECT_EQ(b->presentedFailureReasons(), c.reasons);
        EXPECT_EQ(b->presentedFailureSummary(), QString::fromUtf8(c.summary));
    }
}

TEST_F(SmartBatteryTest, ChargeStrategyDataBelowAndAboveTheVersionGate)
{
    const struct {
        PlistValue reserve;
        const char *os;
        bool answer;
        qint64 reserveOut;
        bool optimized;
    } cases[] = {
        {PlistValue(799), "14.0", true, 799, true},
        {PlistValue(799), "11.0.0", true, 799, true},
        {PlistValue(799), "10.15.7", true, 799, false},
        {PlistValue(800), "14.0", false, 0, false},
        {PlistValue(1), "14.0", true, 1, true},
        {PlistValue(0), "14.0", false, 0, false},
        {PlistValue("500"), "14.0", false, 0, false},
    };
    // With design capacity 1000, a PackReserve from 1 to 799 is answered, while 800, 0 and text
    // are refused. optimized is only true from OS 11 on; 10.15.7 answers the reserve without it.
    // On a refusal the reserve out-parameter keeps its -7.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.reserve.description().toStdString() << " on " << c.os);
        facts->osVersion = QString::fromUtf8(c.os);
        const auto b = battery(with(intelBattery(), {{"PackReserve", c.reserve}, {"DesignCapacity", PlistValue(1000)}}));
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->canProvideChargeStrategyData());
        qint64 reserve = -7;
        bool optimized = false;
        EXPECT_EQ(b->getPackageReserveCapacity(&reserve, &optimized), c.answer);
        EXPECT_EQ(reserve, c.answer ? c.reserveOut : -7);
        EXPECT_EQ(optimized, c.optimized);
        // Both out-parameters may be null, and the answer is the same.
        EXPECT_EQ(b->getPackageReserveCapacity(nullptr, nullptr), c.answer);
    }
    const auto none = battery(with(intelBattery(), {{"PackReserve", PlistValue()}}));
    ASSERT_TRUE(none);
    // canProvideChargeStrategyData only needs the PackReserve key: it is true even where the
    // reserve is refused, and false without the key.
    EXPECT_FALSE(none->canProvideChargeStrategyData());
    EXPECT_FALSE(none->getPackageReserveCapacity(nullptr, nullptr));
}

TEST_F(SmartBatteryTest, LongTermDataNeedsTwoEntries)
{
    const auto b = battery(intelBattery());
    ASSERT_TRUE(b);
    // The fixture's LifetimeData has two entries.
    ASSERT_TRUE(b->longTermHealthData());
    EXPECT_EQ(b->longTermHealthData()->size(), 2);
    EXPECT_TRUE(b->canProvideLongTermHealthData());

    PlistValue::Dict one{{QStringLiteral("LifetimeData"), PlistValue(PlistValue::Dict{{QStringLiteral("A"), PlistValue(1)}})}};
    setBatteryProperty(0, QStringLiteral("BatteryData"), PlistValue(one));
    // One entry is still returned as data, but it is not enough to provide long-term health data.
    EXPECT_TRUE(b->longTermHealthData());
    EXPECT_FALSE(b->canProvideLongTermHealthData());
    setBatteryProperty(0, QStringLiteral("BatteryData"),
                       PlistValue(PlistValue::Dict{{QStringLiteral("LifetimeData"), PlistValue("x")}}));
    EXPECT_FALSE(b->longTermHealthData());
    setBatteryProperty(0, QStringLiteral("BatteryData"), PlistValue(PlistValue::Array{}));
    EXPECT_FALSE(b->longTermHealthData());
    EXPECT_FALSE(b->canProvideLongTermHealthData());
}

// ---- Presentation ---------------------------------------------------------------------------------

TEST_F(SmartBatteryTest, PresentedSerialNumberCombinesBothSerials)
{
    const struct {
        PlistValue firmware;
        PlistValue apple;
        const char *text;
    } cases[] = {
        {PlistValue(12345), PlistValue("ABC987"), "12345 (ABC987)"},
        {PlistValue(1), PlistValue("ABC987"), "ABC987"},
        {PlistValue(), PlistValue("ABC987"), "ABC987"},
        // The stand-in of a battery without a serial number is never shown.
        {PlistValue(), PlistValue(), "unknown"},
        {PlistValue(777), PlistValue(), "777"},
    };
    // Both serials give "firmware (appleSerialNumber)". A firmware serial of 1, or none, shows
    // only the appleSerialNumber text. No serial at all shows unknown, and a firmware serial alone
    // is shown bare.
    for (const auto &c : cases) {
        const auto b = battery(with(intelBattery(), {{"FirmwareSerialNumber", c.firmware}, {"Serial", c.apple}}));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->presentedSerialNumber(), QString::fromUtf8(c.text));
    }
}

TEST_F(SmartBatteryTest, PresentedRemainingCyclesInTwoLocales)
{
    const struct {
        qint64 design;   // DesignCycleCount9C; 0 gives the table, so use the fixed life below
        PlistValue cycles;
        const char *english;
        const char *german;
    } cases[] = {
        {1000, PlistValue(400), "600 (60%)", "600 (60%)"},
        {1000, PlistValue(1), "999 (100%)", "999 (100%)"},
        {1000, PlistValue(1000), "0 (replace battery)", "0 (replace battery)"},
        {1000, PlistValue(1500), "0 (replace battery)", "0 (replace battery)"},
        {1000, PlistValue(-1), "unknown", "unknown"},   // cycle count not available
        {1000, PlistValue("12"), "unknown", "unknown"},
        {1200, PlistValue(0), "1200 (100%)", "1200 (100%)"},
    };
    // Remaining is design minus cycles, shown with its share of the design rounded, so 999 of 1000
    // is 99.9% shown as 100%. At or past the design the text is 0 with replace battery, and an
    // unavailable or text count gives unknown. Both locales print the same, with no group
    // separator in 1200.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.english);
        const auto b = battery(with(intelBattery(), {{"DesignCycleCount9C", PlistValue(c.design)}, {"CycleCount", c.cycles}}));
        ASSERT_TRUE(b);
        useLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(b->presentedRemainingCycleSpecification(), QString::fromUtf8(c.english));
        useLocale(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(b->presentedRemainingCycleSpecification(), QString::fromUtf8(c.german));
    }
}

TEST_F(SmartBatteryTest, PresentedTotalCapacityWithItsAccuracy)
{
    const struct {
        PlistValue full;
        PlistValue error;
        const char *text;
    } cases[] = {
        {PlistValue(5000), PlistValue(0), " 5000 mAh (accurate)"},
        {PlistValue(5000), PlistValue(3), " 5000 mAh ( 3 % error)"},
        {PlistValue(5000), PlistValue(12.4), " 5000 mAh (12 % error)"},
        {PlistValue(5000), PlistValue(-1), " 5000 mAh"},
        {PlistValue(5000), PlistValue(), " 5000 mAh"},
        {PlistValue(12345), PlistValue(), "12345 mAh"},
        {PlistValue(-1), PlistValue(0), "   -1 mAh (accurate)"},
    };
    // The capacity is right-aligned to five characters and the error to two: 5000 becomes " 5000",
    // 3 becomes " 3" and 12.4 becomes "12". An error of 0 means accurate, and -1 or a missing
    // MaxErr drops the accuracy. The locale does not change the text.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto b = battery(with(intelBattery(), {{"MaxCapacity", c.full}, {"MaxErr", c.error}}));
        ASSERT_TRUE(b);
        for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
            useLocale(locale);
            EXPECT_EQ(b->presentedTotalCapacity(), QString::fromUtf8(c.text)) << locale.name().toStdString();
        }
    }
}

TEST_F(SmartBatteryTest, PresentedManufacturerHasAPlaceholder)
{
    // Empty text, absence and a non-text value all show the placeholder.
    for (const auto &[maker, text] : std::initializer_list<std::pair<PlistValue, const char *>>{{PlistValue("SMP"), "SMP"}, {PlistValue(""), "-unspecified-"},
                                      {PlistValue(), "-unspecified-"}, {PlistValue(12), "-unspecified-"}}) {
        const auto b = battery(with(intelBattery(), {{"Manufacturer", maker}}));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->presentedManufacturer(), QString::fromUtf8(text));
    }
}

TEST_F(SmartBatteryTest, DescriptionIsOneLineOfPlainEnglish)
{
    const auto b = battery(intelBattery());
    ASSERT_TRUE(b);
    // Even in a German locale the line uses a decimal point and six fractional digits.
    useLocale(QLocale(QLocale::German, QLocale::Germany));
    const QString line = b->description();
    EXPECT_TRUE(line.startsWith(QStringLiteral("QVSSmartBattery: battery 'bq20z451', serial number 12345 (Apple ABC987), "
                                               "made by SMP on ")));
    EXPECT_TRUE(line.contains(QStringLiteral("Current voltage: 12.500000V current: -2.000000A capacity: 2500.000000mAh "
                                             "of 5000.000000mAh (50.000000%")));
    EXPECT_TRUE(line.contains(QStringLiteral("charge cycles: 400 expected cycles: 1000 temperature: 25.040000\u00B0C cells: 3 "
                                             "cell voltages: 4.100000V, 4.110000V, 4.120000V, AC adapter connected: NO "
                                             "charging: NO present: YES\n")));
    // Null texts print as (null) in the description.
    const auto sparse = battery(sparseBattery());
    ASSERT_TRUE(sparse);
    EXPECT_TRUE(sparse->description().startsWith(QStringLiteral("QVSSmartBattery: battery '(null)', serial number "
                                                                "XXXXXXXXXXXXXXXXX (Apple XXXXXXXXXXXXXXXXX), made by "
                                                                "(null) on (null).")));
}

TEST_F(SmartBatteryTest, DependentKeysFollowTheirSources)
{
    // Three dependent properties, each with the set of properties whose changes affect it.
    const auto &table = QVSSmartBattery::keyPathsForValuesAffecting();
    EXPECT_EQ(table.size(), 3);
    EXPECT_EQ(table.value(QStringLiteral("isRunningOnACPowerOnly")),
              (QSet<QString>{QStringLiteral("isACAdapterConnected"), QStringLiteral("isCharging")}));
    EXPECT_EQ(table.value(QStringLiteral("presentedRemainingCycleSpecification")),
              (QSet<QString>{QStringLiteral("totalExpectedCycles"), QStringLiteral("chargeCycles")}));
    EXPECT_EQ(table.value(QStringLiteral("presentedTotalCapacity")),
              (QSet<QString>{QStringLiteral("totalCapacity"), QStringLiteral("totalCapacityErrorPercentage")}));
    // Every key of the table is a property of the battery.
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // Every key and every source must name a property of the class.
        EXPECT_GE(QVSSmartBattery::staticMetaObject.indexOfProperty(it.key().toUtf8()), 0) << it.key().toStdString();
        for (const QString &source : it.value())
            EXPECT_GE(QVSSmartBattery::staticMetaObject.indexOfProperty(source.toUtf8()), 0) << source.toStdString();
    }
}

TEST_F(SmartBatteryTest, EveryModelValueIsAReadOnlyPropertyByItsName)
{
    const auto b = battery(intelBattery());
    ASSERT_TRUE(b);
    const QMetaObject &meta = QVSSmartBattery::staticMetaObject;
    for (const char *name : {
             "isAppleSiliconMachine", "totalExpectedCycles", "packLotCode", "circuitBoardLotCode", "firmwareVersion",
             "hardwareVersion", "cellVersion", "voltage", "current", "currentCapacity", "totalCapacity",
             "maximumCapacity", "totalCapacityErrorPercentage", "temperature", "chargeCycles", "cellVoltageArray",
             "numberOfCells", "numberOfDisconnects", "numberOfFlashWrites", "manufacturer", "batteryDeviceName",
             "serialNumber", "appleSerialNumber", "manufacturingDate", "isACAdapterConnected", "isCharging",
             "isBatteryPresent", "permanentFailureStatus", "familyCodeOfACAdapter", "errorCodeOfACAdapter",
             "diagnosticProperties", "totalCapacityPercentage", "currentCapacityPercentage",
             "currentCapacityFakePercentage", "estimatedRemainingMinutes", "isRunningOnACPowerOnly", "isFailing",
             "presentedFailureReasons", "healthAssessment", "nonHealthyCondition", "canProvideChargeStrategyData",
             "canProvideLongTermHealthData", "longTermHealthData", "presentedSerialNumber",
             "presentedRemainingCycleSpecification", "presentedTotalCapacity", "presentedManufacturer",
             "presentedHealthAssessment", "presentedHealthCondition", "presentedFailureSummary", "hasCell0",
             "hasCell1", "hasCell2", "hasCell3", "cellVoltageAtIndex0", "cellVoltageAtIndex1", "cellVoltageAtIndex2",
             "cellVoltageAtIndex3", "power"}) {
        SCOPED_TRACE(name);
        const int index = meta.indexOfProperty(name);
        ASSERT_GE(index, 0);
        // Every model value is read-only and can be read through the property system.
        EXPECT_FALSE(meta.property(index).isWritable());
        EXPECT_TRUE(b->property(name).isValid());
    }
}

// ---- Power adapter --------------------------------------------------------------------------------

TEST_F(SmartBatteryTest, AdapterDescriptionFromMakerAndNameInTwoLocales)
{
    facts->otherPlatform = true;
    powerSources->adapter = PlistValue::Dict{
        {QStringLiteral("Manufacturer"), PlistValue("Apple Inc.")},
        {QStringLiteral("Name"), PlistValue("96W USB-C Power Adapter")},
        {QStringLiteral("Watts"), PlistValue(96)},
        {QStringLiteral("Current"), PlistValue(4300)},
        {QStringLiteral("Voltage"), PlistValue(20000)},
    };
    QVSError error{QStringLiteral("untouched"), 1};
    // The error is only written on failure; on success it keeps its earlier value.
    auto description = QVSSmartBattery::localizedDescriptionOfACAdapterForBattery(nullptr, &error);
    ASSERT_TRUE(description);
    EXPECT_EQ(error, (QVSError{QStringLiteral("untouched"), 1}));
    // The presentation name joins Manufacturer and Name with a colon, and a missing revision and
    // serial show -unknown-. 4300 mA reads 4.3 A, 20000 mV 20 V, and 96 Watts 96 W.
    EXPECT_EQ(*description, (QVSSmartBattery::AdapterDescription{
                                {QStringLiteral("PresentationName"), QStringLiteral("Apple Inc.: 96W USB-C Power Adapter")},
                                {QStringLiteral("Revision"), QStringLiteral("-unknown-")},
                                {QStringLiteral("SerialNumber"), QStringLiteral("-unknown-")},
                                {QStringLiteral("Current"), QStringLiteral("4.3 A")},
                                {QStringLiteral("Voltage"), QStringLiteral("20 V")},
                                {QStringLiteral("Power"), QStringLiteral("96 W")},
                            }));
    useLocale(QLocale(QLocale::German, QLocale::Germany));
    description = QVSSmartBattery::localizedDescriptionOfACAdapterForBattery(nullptr);
    ASSERT_TRUE(description);
    // German formatting gives a decimal comma; whole numbers look the same.
    EXPECT_EQ(description->value(QStringLiteral("Current")), QStringLiteral("4,3 A"));
    EXPECT_EQ(description->value(QStringLiteral("Power")), QStringLiteral("96 W"));
}

TEST_F(SmartBatteryTest, AdapterDescriptionFallbacksForEachKey)
{
    facts->otherPlatform = true;
    powerSources->adapter = PlistValue::Dict{
        {QStringLiteral("Manufacturer"), PlistValue("Maker")},   // without "Name": not used
        {QStringLiteral("AdapterID"), PlistValue(4242)},
        {QStringLiteral("FamilyCode"), PlistValue(-536723456)},
        {QStringLiteral("HwVersion"), PlistValue("1.0")},
        {QStringLiteral("FwVersion"), PlistValue("2.1")},
        {QStringLiteral("AdapterRevision"), PlistValue(3)},
        {QStringLiteral("SerialString"), PlistValue("C0412345")},
        {QStringLiteral("SerialNumber"), PlistValue(12345678)},
        {QStringLiteral("Current"), PlistValue(3000.0)},
        {QStringLiteral("Voltage"), PlistValue("20 V")},
    };
    auto description = QVSSmartBattery::localizedDescriptionOfACAdapterForBattery(nullptr);
    ASSERT_TRUE(description);
    // Without Name, the presentation name falls back to AdapterID and FamilyCode shown as numbers.
    EXPECT_EQ(description->value(QStringLiteral("PresentationName")), QStringLiteral("AC Adapter Family 4242 Type -536723456"));
    // Revision joins the hardware and firmware versions when both are present.
    EXPECT_EQ(description->value(QStringLiteral("Revision")), QStringLiteral("Hardware Version 1.0, Firmware 2.1"));
    // SerialString is preferred over SerialNumber.
    EXPECT_EQ(description->value(QStringLiteral("SerialNumber")), QStringLiteral("C0412345"));
    // A real current of 3000.0 mA gives 3 A; a text voltage and a missing Watts give -unknown-.
    EXPECT_EQ(description->value(QStringLiteral("Current")), QStringLiteral("3 A"));
    EXPECT_EQ(description->value(QStringLiteral("Voltage")), QStringLiteral("-unknown-"));
    EXPECT_EQ(description->value(QStringLiteral("Power")), QStringLiteral("-unknown-"));

    powerSources->adapter->remove(QStringLiteral("FwVersion"));
    powerSources->adapter->remove(QStringLiteral("SerialString"));
    powerSources->adapter->insert(QStringLiteral("AdapterID"), PlistValue(kNaN));
    description = QVSSmartBattery::localizedDescriptionOfACAdapterForBattery(nullptr);
    ASSERT_TRUE(description);
    // A NaN AdapterID makes the fallback name not determinable.
    EXPECT_EQ(description->value(QStringLiteral("PresentationName")), QStringLiteral("-not determinable-"));
    // Without FwVersion the revision comes from AdapterRevision, and without SerialString the
    // serial number is used.
    EXPECT_EQ(description->value(QStringLiteral("Revision")), QStringLiteral("3"));
    EXPECT_EQ(description->value(QStringLiteral("SerialNumber")), QStringLiteral("12345678"));
}

TEST_F(SmartBatteryTest, AdapterDescriptionErrors)
{
    QVSError error;
    powerSources->adapter = std::nullopt;
    EXPECT_FALSE(QVSSmartBattery::localizedDescriptionOfACAdapterForBattery(nullptr, &error));
    // No adapter dictionary: no description and code 78 in the POSIX error domain.
    EXPECT_EQ(error, (QVSError{QStringLiteral("NSPOSIXErrorDomain"), 78}));
    EXPECT_FALSE(QVSSmartBattery::localizedDescriptionOfACAdapterForBattery(nullptr));   // no error asked for

    powerSources->adapter = PlistValue::Dict{{QStringLiteral("Watts"), PlistValue(30)},
                                             {QStringLiteral("FamilyCode"), PlistValue(-536854518)}};
    // The two-entry defect belongs to the other platform's versions.
    facts->otherPlatform = true;
    // On 10.15.0 and 14.0 this dictionary of only Watts and FamilyCode is refused with code 96; on
    // 10.14.6 it is described and the error is left untouched.
    for (const char *version : {"10.15.0", "14.0"}) {
        facts->osVersion = QString::fromUtf8(version);
        error = QVSError{};
        EXPECT_FALSE(QVSSmartBattery::localizedDescriptionOfACAdapterForBattery(nullptr, &error)) << version;
        EXPECT_EQ(error, (QVSError{QStringLiteral("NSPOSIXErrorDomain"), 96})) << version;
    }
    facts->osVersion = QStringLiteral("10.14.6");
    error = QVSError{};
    const auto description = QVSSmartBattery::localizedDescriptionOfACAdapterForBattery(nullptr, &error);
    ASSERT_TRUE(description);
    EXPECT_EQ(error, QVSError{});
    EXPECT_EQ(description->value(QStringLiteral("PresentationName")), QStringLiteral("-not determinable-"));
    EXPECT_EQ(description->value(QStringLiteral("Power")), QStringLiteral("30 W"));
}

TEST_F(SmartBatteryTest, AdapterDescriptionWithABatteryAddsFamilyAndError)
{
    facts->otherPlatform = true;
    powerSources->adapter = PlistValue::Dict{{QStringLiteral("Watts"), PlistValue(96)},
                                             {QStringLiteral("Current"), PlistValue(4300)},
                                             {QStringLiteral("Voltage"), PlistValue(20000)}};
    const struct {
        PlistValue family;
        PlistValue error;
        const char *familyText;   // nullptr: no "Family"
        const char *errorText;    // nullptr: no "Error"
    } cases[] = {
        {PlistValue(-536854518), PlistValue(0), "USB-C power distribution", "-no errors-"},
        {PlistValue(qint64(3758358528)), PlistValue(6), nullptr, nullptr},
        {PlistValue(qint64(3758112778)), PlistValue(8), nullptr, "device needs to be repositioned"},
        {PlistValue(0), PlistValue(-1), "-Disconnected-", nullptr},
        {PlistValue(), PlistValue(), nullptr, nullptr},
    };
    // The battery's AdapterDetails add Family and Error entries to the six base entries, but only
    // for codes that have a text, so the unlisted family code and error 6 add nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.family.description().toStdString());
        PlistValue::Dict details;
        if (!c.family.isNull())
            details.insert(QStringLiteral("FamilyCode"), c.family);
        if (!c.error.isNull())
            details.insert(QStringLiteral("ErrorFlags"), c.error);
        const auto b = battery(with(intelBattery(), {{"AdapterDetails", PlistValue(details)}}));
        ASSERT_TRUE(b);
        const auto description = QVSSmartBattery::localizedDescriptionOfACAdapterForBattery(b.get());
        ASSERT_TRUE(description);
        EXPECT_EQ(description->size(), 6 + (c.familyText ? 1 : 0) + (c.errorText ? 1 : 0));
        EXPECT_EQ(description->value(QStringLiteral("Family")), QString::fromUtf8(c.familyText ? c.familyText : ""));
        EXPECT_EQ(description->value(QStringLiteral("Error")), QString::fromUtf8(c.errorText ? c.errorText : ""));
    }
}

TEST_F(SmartBatteryTest, AdapterCodeTables)
{
    // Family codes map to texts only on exact matches; values one off and other values give a null
    // text.
    const auto family = &QVSSmartBattery::localizedDescriptionForACAdapterFamilyCode;
    EXPECT_EQ(family(0), QStringLiteral("-Disconnected-"));
    EXPECT_EQ(family(-536870201), QStringLiteral("-Not supported-"));
    EXPECT_EQ(family(-536838144), QStringLiteral("FireWire"));
    EXPECT_EQ(family(-536854528), QStringLiteral("USB host"));
    EXPECT_EQ(family(-536854519), QStringLiteral("USB-C type C"));
    EXPECT_EQ(family(-536723456), QStringLiteral("AC"));
    EXPECT_EQ(family(-536723451), QStringLiteral("External (type 5)"));
    for (qint64 none : {qint64(-1), qint64(1), qint64(-536854517), qint64(-536723450), qint64(3758358528), qint64(3758112778)})
        EXPECT_TRUE(family(none).isNull()) << none;

    const auto error = &QVSSmartBattery::localizedDescriptionForACAdapterErrorCode;
    // Only error codes 0, 2, 4 and 8 have texts; every other value tested gives a null text.
    EXPECT_EQ(error(0), QStringLiteral("-no errors-"));
    EXPECT_EQ(error(2), QStringLiteral("insufficient power available"));
    EXPECT_EQ(error(4), QStringLiteral("foreign object detected"));
    EXPECT_EQ(error(8), QStringLiteral("device needs to be repositioned"));
    for (qint64 none : {-1, 1, 3, 5, 6, 7, 9, 10, 16})
        EXPECT_TRUE(error(none).isNull()) << none;
}

TEST_F(SmartBatteryTest, RawAdapterDetailsAreAskedEachTime)
{
    // The adapter details are read on each call, so a changed adapter shows up at once without
    // forgetting any copy.
    EXPECT_FALSE(QVSSmartBattery::descriptionOfACAdapter());
    powerSources->adapter = PlistValue::Dict{{QStringLiteral("Watts"), PlistValue(60)}};
    EXPECT_EQ(QVSSmartBattery::descriptionOfACAdapter(), powerSources->adapter);
}

} // namespace

/*
 * Checks the value transformers that turn battery, temperature, time and status values into
 * display text or bundle images, and the registry that finds them by class name. A fixture pins
 * the default locale to en_US, the bundle languages to English and the temperature class's
 * preferred unit to Celsius before each test, and restores them afterwards. It does this because
 * the transformers read these process-wide settings while formatting. Most tests are tables of
 * cases run in a loop: each case may switch locale or unit and then calls transformedValue,
 * usually through the text helper, which also checks that the result is a string. The status
 * transformers' results are compared against images loaded from the main bundle by resource name.
 */
#include "support/QVSBattCapacityTransformer.h"
#include "support/QVSBattCurrentTransformer.h"
#include "support/QVSBattPercentageTransformer.h"
#include "support/QVSBattPowerTransformer.h"
#include "support/QVSBattVoltageTransformer.h"
#include "support/QVSBatteryValueTransformer.h"
#include "support/QVSBoolToAvailabilityStatusTransformer.h"
#include "support/QVSBoolToRedStatusTransformer.h"
#include "support/QVSBoolToStatusTransformer.h"
#include "support/QVSMinuteToTimeTransformer.h"
#include "support/QVSPowerConnectToTimeTitleTransformer.h"
#include "support/QVSTemperatureTransformer.h"
#include "support/QVSValueTransformerRegistry.h"

#include "platform/core/Bundle.h"

#include <QImage>
#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <typeinfo>

namespace {

// Unit signs expected after temperature results: kDegreeC for unit codes 0 and 3 and for the
// unknown code 7, kDegreeF for code 1; code 2 gets a plain K with no sign constant.
const QString kDegreeC = QString(QChar(0x2103));
const QString kDegreeF = QString(QChar(0x2109));

class ValueTransformerTest : public ::testing::Test
{
protected:
    // The default locale is saved before anything changes, so TearDown can put it back. All three
    // settings below are global, so without this a useLocale or setPreferredUnit in one test would
    // leak into the next.
    void SetUp() override
    {
        m_savedLocale = QLocale();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        // The English override makes translated captions, such as the adapter title and the
        // computing message, compare against English strings.
        platform::Bundle::main().setLanguagesOverride({QStringLiteral("en")});
        QVSTemperatureTransformer::setPreferredUnit(QVSTemperatureTransformer::Celsius);
    }
    // Undoes SetUp in reverse order. The unit goes back to Celsius because tests change it and it
    // is shared by every temperature transformer instance.
    void TearDown() override
    {
        QVSTemperatureTransformer::setPreferredUnit(QVSTemperatureTransformer::Celsius);
        platform::Bundle::main().setLanguagesOverride({});
        QLocale::setDefault(m_savedLocale);
    }
    // Switches the process default locale, so a loop can change locale between cases and the next
    // transformedValue call formats with it.
    static void useLocale(const char *name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }

private:
    QLocale m_savedLocale;
};

// Runs a transformer and returns its text. A non-string result is recorded as a failure, but the
// test goes on with the toString of whatever came back.
QString text(const QVSValueTransformer &transformer, const QVariant &value)
{
    const QVariant result = transformer.transformedValue(value);
    EXPECT_EQ(result.typeId(), QMetaType::QString);
    return result.toString();
}

// One row of the number table: a class name looked up through the registry, a locale name, the
// input and the expected UTF-8 text.
struct NumberCase
{
    const char *transformer;
    const char *locale;
    QVariant value;
    const char *expected;
};

TEST_F(ValueTransformerTest, NumbersWithUnitsUseCRoundingTheLocaleDecimalPointAndNoGrouping)
{
    // The rows fix the rules these formatters keep. The fraction digits are set per class: one for
    // the plain battery value, two for volts, amps and watts, none for percent and mAh. An invalid
    // or non-numeric input prints as zero and a bool counts as 0 or 1. There is never a thousands
    // separator, even at 123456 or under de_DE, while the decimal point follows the locale.
    const NumberCase cases[] = {
        {"QVSBatteryValueTransformer", "en_US", 12.3456, "12.3"},
        {"QVSBatteryValueTransformer", "en_US", QVariant(), "0.0"},
        {"QVSBatteryValueTransformer", "en_US", QStringLiteral("12"), "0.0"},   // not a number
        {"QVSBatteryValueTransformer", "en_US", true, "1.0"},
        {"QVSBatteryValueTransformer", "en_US", 1234.56, "1234.6"},
        {"QVSBattVoltageTransformer", "en_US", 12.3456, "12.35 V"},
        {"QVSBattVoltageTransformer", "en_US", QVariant(), "0.00 V"},
        {"QVSBattVoltageTransformer", "en_US", -0.001, "-0.00 V"},          // the model's "missing"
        {"QVSBattVoltageTransformer", "en_US", 2.675, "2.67 V"},             // binary 2.67499...
        {"QVSBattCurrentTransformer", "en_US", 12.3456, "12.35 A"},
        {"QVSBattCurrentTransformer", "en_US", -1.25, "-1.25 A"},
        {"QVSBattPercentageTransformer", "en_US", 12.3456, "12 %"},
        {"QVSBattPercentageTransformer", "en_US", 99.6, "100 %"},
        {"QVSBattPercentageTransformer", "en_US", 5, "5 %"},
        {"QVSBattPercentageTransformer", "en_US", 2.5, "2 %"},               // half to even, as printf
        {"QVSBattPercentageTransformer", "en_US", qint64(100), "100 %"},
        {"QVSBattPowerTransformer", "en_US", 12.3456, "12.35 W"},
        {"QVSBattCapacityTransformer", "en_US", 12.3456, "12 mAh"},
        {"QVSBattCapacityTransformer", "en_US", 5123, "5123 mAh"},
        {"QVSBattCapacityTransformer", "en_US", 123456, "123456 mAh"},
        {"QVSBattCapacityTransformer", "en_US", quint64(65280), "65280 mAh"},
        {"QVSBattCapacityTransformer", "en_US", -1, "-1 mAh"},
        {"QVSBatteryValueTransformer", "de_DE", 1234.56, "1234,6"},
        {"QVSBattVoltageTransformer", "de_DE", 4.3, "4,30 V"},
        {"QVSBattVoltageTransformer", "de_DE", QVariant(), "0,00 V"},
        {"QVSBattCurrentTransformer", "de_DE", -1.25, "-1,25 A"},
        {"QVSBattPercentageTransformer", "de_DE", 99.6, "100 %"},
        {"QVSBattCapacityTransformer", "de_DE", 5123, "5123 mAh"},
        {"QVSBattCapacityTransformer", "de_DE", 123456.4, "123456 mAh"},
        // The locale's digits and its percent sign, as every other percentage of the windows.
        {"QVSBattPercentageTransformer", "fa_IR", 74.2, "\u06F7\u06F4 \u066A"},
        {"QVSBattPercentageTransformer", "ar_EG", 74.2, "\u0667\u0664\u200E \u066A\u200E"},
        {"QVSBattVoltageTransformer", "fa_IR", 8.25, "\u06F8\u066B\u06F2\u06F5 V"},
    };
    // Each case creates a fresh instance instead of taking the shared one, so nothing set in an
    // earlier case carries over.
    for (const NumberCase &c : cases) {
        useLocale(c.locale);
        const auto transformer = QVSValueTransformerRegistry::create(QString::fromLatin1(c.transformer));
        // Stops the whole test at the first class name the registry doesn't know, since
        // dereferencing it below would crash.
        ASSERT_TRUE(transformer) << c.transformer;
        // The failure message names the class, the locale and the input, so one failing row can be
        // found in the table.
        EXPECT_EQ(text(*transformer, c.value), QString::fromUtf8(c.expected))
            << c.transformer << " " << c.locale << " " << qPrintable(c.value.toString());
    }
}

TEST_F(ValueTransformerTest, NumberFormatFollowsTheDigitsAndUnitSet)
{
    QVSBatteryValueTransformer transformer;
    // Defaults of the base formatter are five total digits, one fraction digit and a null unit,
    // which gives results like 12.3 with no trailing space.
    EXPECT_EQ(transformer.totalDigits(), 5u);
    EXPECT_EQ(transformer.fractionDigits(), 1u);
    EXPECT_TRUE(transformer.unitString().isNull());

    // With three fraction digits 1.5 prints as 1.500. The unit is joined with one space, and
    // clearing it to a null string drops the space as well.
    transformer.setTotalDigits(8);
    transformer.setFractionDigits(3);
    transformer.setUnitString(QStringLiteral("Wh"));
    EXPECT_EQ(text(transformer, 1.5), QStringLiteral("1.500 Wh"));
    transformer.setUnitString(QString());
    EXPECT_EQ(text(transformer, 1.5), QStringLiteral("1.500"));

    // The voltage subclass differs from the base only in its defaults: two fraction digits and the
    // unit V.
    QVSBattVoltageTransformer voltage;
    EXPECT_EQ(voltage.totalDigits(), 5u);
    EXPECT_EQ(voltage.fractionDigits(), 2u);
    EXPECT_EQ(voltage.unitString(), QStringLiteral("V"));
}

// unit is the raw code handed to setPreferredUnit, fraction toggles setShouldShowFraction, and
// celsius is the input.
struct TemperatureCase
{
    quint64 unit;
    bool fraction;
    const char *locale;
    double celsius;
    QString expected;
};

TEST_F(ValueTransformerTest, TemperatureShowsThePreferredUnitOfTheWholeClass)
{
    // Input is Celsius and is converted to the preferred unit. For example, 30.25 C is 86.45 F,
    // shown as 86.5 with a fraction and 86 without. In Kelvin it is 303.4, and the K follows the
    // number with no space.
    const TemperatureCase cases[] = {
        {0, false, "en_US", 30.25, QStringLiteral("30") + kDegreeC},
        {0, true, "en_US", 30.25, QStringLiteral("30.2") + kDegreeC},   // 30.25 is exact: to even
        {1, true, "en_US", 30.25, QStringLiteral("86.5") + kDegreeF},
        {1, false, "en_US", 30.25, QStringLiteral("86") + kDegreeF},
        {2, false, "en_US", 30.25, QStringLiteral("303K")},
        {2, true, "en_US", 30.25, QStringLiteral("303.4K")},
        {7, false, "en_US", 30.25, QStringLiteral("30") + kDegreeC},    // unknown code: Celsius
        {0, true, "en_US", -5.04, QStringLiteral("-5.0") + kDegreeC},
        {0, false, "en_US", 0.0, QStringLiteral("0") + kDegreeC},        // field blanks trimmed
        {1, true, "de_DE", 30.25, QStringLiteral("86,5") + kDegreeF},
        {2, true, "de_DE", 0.0, QStringLiteral("273,1K")},               // 273.149999...
    };
    // The unit is set before the transformer is built. It is a static setting, so it applies to
    // every instance.
    for (const TemperatureCase &c : cases) {
        useLocale(c.locale);
        QVSTemperatureTransformer::setPreferredUnit(c.unit);
        QVSTemperatureTransformer transformer;
        transformer.setShouldShowFraction(c.fraction);
        EXPECT_EQ(text(transformer, c.celsius), c.expected) << c.unit << " " << c.fraction << " " << c.celsius;
    }
}

TEST_F(ValueTransformerTest, TemperatureWithoutANumberGivesNoValue)
{
    // Non-numbers give an invalid QVariant here, unlike the battery formatters above, which print
    // zero for them.
    QVSTemperatureTransformer transformer;
    EXPECT_FALSE(transformer.transformedValue(QVariant()).isValid());
    EXPECT_FALSE(transformer.transformedValue(QStringLiteral("30")).isValid());
    EXPECT_FALSE(transformer.transformedValue(QVariant::fromValue(QImage())).isValid());
    EXPECT_EQ(text(transformer, 31), QStringLiteral("31") + kDegreeC);   // integers are numbers
}

TEST_F(ValueTransformerTest, PreferredUnitConvertsAndNamesTheSign)
{
    // Code 0 is the unit SetUp left behind.
    EXPECT_EQ(QVSTemperatureTransformer::preferredUnit(), 0u);
    // 100 C in each unit. Code 3 is outside the three known units and falls back to Celsius for
    // both the value and the sign.
    struct { quint64 unit; double value; QString sign; } cases[] = {
        {0, 100.0, kDegreeC}, {1, 212.0, kDegreeF}, {2, 373.15, QStringLiteral("K")}, {3, 100.0, kDegreeC},
    };
    for (const auto &c : cases) {
        QVSTemperatureTransformer::setPreferredUnit(c.unit);
        EXPECT_EQ(QVSTemperatureTransformer::preferredUnit(), c.unit);
        EXPECT_DOUBLE_EQ(QVSTemperatureTransformer::preferredValueForCentigrade(100.0), c.value) << c.unit;
        EXPECT_EQ(QVSTemperatureTransformer::unitString(), c.sign) << c.unit;
    }
}

TEST_F(ValueTransformerTest, TemperatureConversions)
{
    // Each free conversion function is checked at fixed points to within 1e-9: boiling, freezing,
    // the -40 where Celsius and Fahrenheit meet, and absolute zero.
    struct { double (*f)(double); double in; double out; const char *name; } cases[] = {
        {celsiusToFahrenheit, 100.0, 212.0, "celsiusToFahrenheit"},
        {celsiusToFahrenheit, -40.0, -40.0, "celsiusToFahrenheit"},
        {celsiusToKelvin, 0.0, 273.15, "celsiusToKelvin"},
        {celsiusToKelvin, -273.15, 0.0, "celsiusToKelvin"},
        {fahrenheitToCelsius, 212.0, 100.0, "fahrenheitToCelsius"},
        {fahrenheitToCelsius, 32.0, 0.0, "fahrenheitToCelsius"},
        {kelvinToCelsius, 273.15, 0.0, "kelvinToCelsius"},
        {kelvinToFahrenheit, 373.15, 212.0, "kelvinToFahrenheit"},
        {kelvinToFahrenheit, 233.15, -40.0, "kelvinToFahrenheit"},
        {fahrenheitToKelvin, 32.0, 273.15, "fahrenheitToKelvin"},
        {fahrenheitToKelvin, -459.67, 0.0, "fahrenheitToKelvin"},
    };
    // The message names the function and its input, since several rows share one function.
    for (const auto &c : cases)
        EXPECT_NEAR(c.f(c.in), c.out, 1e-9) << c.name << "(" << c.in << ")";
    // Multiply before divide: 1 * 9 / 5 is 1.8 exactly as written, not 9 / 5 first.
    EXPECT_EQ(celsiusToFahrenheit(1.0), 1.0 * 9.0 / 5.0 + 32.0);
    // The reverse conversion is compared exactly too: subtract 32 first, then multiply by 5 and
    // divide by 9.
    EXPECT_EQ(fahrenheitToCelsius(33.0), (33.0 - 32.0) * 5.0 / 9.0);
}

TEST_F(ValueTransformerTest, StatusImagesAreDistinctBundleImages)
{
    // These are the four images the status-light transformers return.
    const QStringList names = {QStringLiteral("NSStatusAvailable"), QStringLiteral("NSStatusPartiallyAvailable"),
                               QStringLiteral("NSStatusUnavailable"), QStringLiteral("NSStatusNone")};
    // Each image must load and differ from every later one, so each pair is checked once, and must
    // have a 2x form.
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QImage a = platform::Bundle::main().image(names[i]);
        ASSERT_FALSE(a.isNull()) << qPrintable(names[i]);
        for (qsizetype j = i + 1; j < names.size(); ++j)
            EXPECT_NE(a, platform::Bundle::main().image(names[j])) << qPrintable(names[i]) << " " << qPrintable(names[j]);
        // Sharp at 2x: a form of twice the pixels, the same size on the screen.
        const QImage doubled = platform::Bundle::main().image(names[i], 2.0);
        EXPECT_EQ(doubled.size(), a.size() * 2) << qPrintable(names[i]);
        // deviceIndependentSize equal to the 1x pixel size means the 2x image carries a device
        // pixel ratio of 2.
        EXPECT_EQ(doubled.deviceIndependentSize(), QSizeF(a.size())) << qPrintable(names[i]);
    }
}

TEST_F(ValueTransformerTest, StatusLightResourceNames)
{
    // Codes 0 to 2 each pick their own light. Code 3 and every other tested code, including -1 and
    // the qint8 extremes, map to NSStatusNone.
    struct { qint8 type; const char *name; } cases[] = {
        {0, "NSStatusAvailable"}, {1, "NSStatusPartiallyAvailable"}, {2, "NSStatusUnavailable"},
        {3, "NSStatusNone"}, {127, "NSStatusNone"}, {-1, "NSStatusNone"}, {-128, "NSStatusNone"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QVSBoolToStatusTransformer::resourceNameForStatusLEDType(c.type), QString::fromLatin1(c.name))
            << int(c.type);
}

TEST_F(ValueTransformerTest, StatusLightsShowTheImageOfTheirType)
{
    const auto image = [](const char *name) { return platform::Bundle::main().image(QString::fromLatin1(name)); };
    // plain uses the default type 0, and red reports type 2. odd uses type 5, which has no light
    // of its own and shows NSStatusNone even for true.
    const QVSBoolToStatusTransformer plain;
    const QVSBoolToStatusTransformer partial(1);
    const QVSBoolToStatusTransformer odd(5);
    const QVSBoolToRedStatusTransformer red;
    const QVSBoolToAvailabilityStatusTransformer availability;
    EXPECT_EQ(plain.statusLEDType(), 0);
    EXPECT_EQ(red.statusLEDType(), 2);

    // True shows the type's light and false shows NSStatusNone. The availability transformer
    // inverts this: false gives Available and true gives Unavailable. The tested numbers 1 and 0
    // act like true and false.
    struct { const QVSValueTransformer *transformer; QVariant value; const char *image; } cases[] = {
        {&plain, true, "NSStatusAvailable"},
        {&plain, false, "NSStatusNone"},
        {&partial, true, "NSStatusPartiallyAvailable"},
        {&partial, false, "NSStatusNone"},
        {&partial, 1, "NSStatusPartiallyAvailable"},
        {&odd, true, "NSStatusNone"},
        {&red, true, "NSStatusUnavailable"},
        {&red, false, "NSStatusNone"},
        {&availability, false, "NSStatusAvailable"},
        {&availability, true, "NSStatusUnavailable"},
        {&availability, 0, "NSStatusAvailable"},
    };
    for (const auto &c : cases) {
        // Every status transformer declares the Image value class, whatever its input.
        EXPECT_EQ(c.transformer->transformedValueClass(), QVSValueTransformer::ValueClass::Image);
        const QVariant result = c.transformer->transformedValue(c.value);
        ASSERT_EQ(result.typeId(), QMetaType::QImage) << c.image;
        EXPECT_EQ(result.value<QImage>(), image(c.image)) << c.image << " " << qPrintable(c.value.toString());
    }
    for (const QVSValueTransformer *t : {static_cast<const QVSValueTransformer *>(&plain),
                                         static_cast<const QVSValueTransformer *>(&red),
                                         static_cast<const QVSValueTransformer *>(&availability)}) {
        // A missing value or a string, even one reading YES, gives an invalid result instead of an
        // image.
        EXPECT_FALSE(t->transformedValue(QVariant()).isValid());
        EXPECT_FALSE(t->transformedValue(QStringLiteral("YES")).isValid());
    }
}

TEST_F(ValueTransformerTest, MinutesShowHoursAndMinutesBelowOneDay)
{
    // This is the English text, because of the language override from SetUp.
    const QString computing = QStringLiteral("... is being computed.");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Below 1440 minutes the value prints as hours:minutes, with the hour padded to two places by
    // a leading space and followed by " h". For example, 75 gives " 1:15 h". Fractions are
    // dropped, so 59.9 gives 0:59. 1440 or more, any negative, NaN and infinity give the computing
    // message.
    struct { QVariant value; QString expected; } cases[] = {
        {0, QStringLiteral(" 0:00 h")},
        {75, QStringLiteral(" 1:15 h")},
        {599, QStringLiteral(" 9:59 h")},
        {600, QStringLiteral("10:00 h")},
        {1439, QStringLiteral("23:59 h")},
        {1440, computing},
        {qint64(std::numeric_limits<qint64>::max()), computing},   // the model's "not available"
        {std::numeric_limits<quint64>::max(), computing},
        {quint64(1439), QStringLiteral("23:59 h")},
        {-1, computing},
        {qint64(-1440), computing},
        {59.9, QStringLiteral(" 0:59 h")},
        {1439.99, QStringLiteral("23:59 h")},
        {1440.0, computing},
        {-0.5, computing},
        {nan, computing},
        {std::numeric_limits<double>::infinity(), computing},
        {true, QStringLiteral(" 0:01 h")},
    };
    const QVSMinuteToTimeTransformer transformer;
    for (const auto &c : cases)
        EXPECT_EQ(text(transformer, c.value), c.expected) << qPrintable(c.value.toString());
    // The time format is fixed and doesn't take the German decimal or time style. Non-numbers give
    // no value.
    useLocale("de_DE");
    EXPECT_EQ(text(transformer, 75), QStringLiteral(" 1:15 h"));
    EXPECT_FALSE(transformer.transformedValue(QVariant()).isValid());
    EXPECT_FALSE(transformer.transformedValue(QStringLiteral("75")).isValid());
}

TEST_F(ValueTransformerTest, AdapterCaptionNamesTheEstimate)
{
    // True or a nonzero number picks the charging caption, and false or zero picks the discharging
    // one. A missing value or a string gives an invalid result.
    const QVSPowerConnectToTimeTitleTransformer transformer;
    EXPECT_EQ(text(transformer, true), QStringLiteral("Estimated time until full:"));
    EXPECT_EQ(text(transformer, false), QStringLiteral("Estimated remaining time:"));
    EXPECT_EQ(text(transformer, 1), QStringLiteral("Estimated time until full:"));
    EXPECT_EQ(text(transformer, 0.0), QStringLiteral("Estimated remaining time:"));
    EXPECT_FALSE(transformer.transformedValue(QVariant()).isValid());
    EXPECT_FALSE(transformer.transformedValue(QStringLiteral("YES")).isValid());
}

// The registry answers an instance of class T for its name: one shared instance, or a new one.
template <typename T>
void expectRegistered(const char *className, QVSValueTransformer::ValueClass valueClass, QStringList &names)
{
    // Each name is also collected, so the test can compare the full registered list afterwards.
    const QString name = QString::fromLatin1(className);
    names.append(name);
    QVSValueTransformer *shared = QVSValueTransformerRegistry::valueTransformerForName(name);
    ASSERT_NE(shared, nullptr) << className;
    // typeid of the dereferenced pointer gives the dynamic type, so this catches a lookup that
    // returns a base or a sibling class.
    EXPECT_EQ(typeid(*shared), typeid(T)) << className;
    EXPECT_EQ(shared->transformedValueClass(), valueClass) << className;
    // A second lookup must return the same pointer: the registry keeps one shared instance per
    // name between calls.
    EXPECT_EQ(QVSValueTransformerRegistry::valueTransformerForName(name), shared) << className;
    // create hands back an owned new instance that is distinct from the shared one but of the same
    // class.
    const std::unique_ptr<QVSValueTransformer> fresh = QVSValueTransformerRegistry::create(name);
    ASSERT_TRUE(fresh) << className;
    EXPECT_NE(fresh.get(), shared) << className;
    EXPECT_EQ(typeid(*fresh), typeid(T)) << className;
}

TEST_F(ValueTransformerTest, RegistryFindsEveryTransformerByClassName)
{
    using VC = QVSValueTransformer::ValueClass;
    // The twelve names are sorted before comparing, so the registry must list exactly these names
    // and in sorted order.
    QStringList names;
    expectRegistered<QVSBatteryValueTransformer>("QVSBatteryValueTransformer", VC::Text, names);
    expectRegistered<QVSBattVoltageTransformer>("QVSBattVoltageTransformer", VC::Text, names);
    expectRegistered<QVSBattCurrentTransformer>("QVSBattCurrentTransformer", VC::Text, names);
    expectRegistered<QVSBattPercentageTransformer>("QVSBattPercentageTransformer", VC::Text, names);
    expectRegistered<QVSBattPowerTransformer>("QVSBattPowerTransformer", VC::Text, names);
    expectRegistered<QVSBattCapacityTransformer>("QVSBattCapacityTransformer", VC::Text, names);
    expectRegistered<QVSTemperatureTransformer>("QVSTemperatureTransformer", VC::Text, names);
    expectRegistered<QVSBoolToStatusTransformer>("QVSBoolToStatusTransformer", VC::Image, names);
    expectRegistered<QVSBoolToRedStatusTransformer>("QVSBoolToRedStatusTransformer", VC::Image, names);
    expectRegistered<QVSBoolToAvailabilityStatusTransformer>("QVSBoolToAvailabilityStatusTransformer", VC::Image, names);
    expectRegistered<QVSMinuteToTimeTransformer>("QVSMinuteToTimeTransformer", VC::Text, names);
    expectRegistered<QVSPowerConnectToTimeTitleTransformer>("QVSPowerConnectToTimeTitleTransformer", VC::Text, names);
    names.sort();
    EXPECT_EQ(QVSValueTransformerRegistry::valueTransformerNames(), names);
    // A name the registry lacks gives null, and create with an empty name gives no instance.
    EXPECT_EQ(QVSValueTransformerRegistry::valueTransformerForName(QStringLiteral("NSNegateBoolean")), nullptr);
    EXPECT_FALSE(QVSValueTransformerRegistry::create(QString()));
}

} // namespace

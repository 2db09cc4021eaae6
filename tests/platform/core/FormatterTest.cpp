#include "platform/core/Bundle.h"
#include "platform/core/Formatter.h"
#include "platform/core/Log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;
using platform::Format::Mode;

namespace {

const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kArabic(QLocale::Arabic, QLocale::Egypt);
const QLocale kPersian(QLocale::Persian, QLocale::Iran);

struct Case
{
    const char *format;
    QList<FormatArg> args;
    const char *expected;   // nullptr: the format or the arguments must be refused
    Mode mode = Mode::Plain;
    QLocale locale = QLocale::c();
};

const QList<Case> &formatCases()
{
    static const QList<Case> cases = {
        Case{"%2llu:%02llu h", {3ull, 5ull}, " 3:05 h"},
        Case{"%2llu:%02llu h", {12ull, 45ull}, "12:45 h"},
        Case{"%05llu", {42ull}, "00042"},
        Case{"%05llu", {1234567ull}, "1234567"},
        Case{"Bat%1lld", {7}, "Bat7"},
        Case{"%d", {-5}, "-5"},
        Case{"%+d|% d", {5, 5}, "+5| 5"},
        Case{"%-4d|", {7}, "7   |"},
        Case{"%i", {42}, "42"},
        Case{"%ld", {-9}, "-9"},
        Case{"%lld", {std::numeric_limits<long long>::min()}, "-9223372036854775808"},
        // Integers are read at 64 bits: an unsigned argument to %lld shows its signed bits, a
        // negative one to %llu its unsigned bits (the cycle count's -1 reads as all bits set).
        Case{"%lld", {std::numeric_limits<unsigned long long>::max()}, "-1"},
        Case{"%llu", {-1}, "18446744073709551615"},
        Case{"%u", {4000000000u}, "4000000000"},
        Case{"%x", {255}, "ff"},
        Case{"%X", {255}, "FF"},
        Case{"%#x", {255}, "0xff"},
        Case{"%llx", {-1}, "ffffffffffffffff"},
        Case{"%@-%02x%02x", {"ZZZNOSERIAL", 10, 255}, "ZZZNOSERIAL-0aff"},
        Case{"%c", {QChar(u'A')}, "A"},
        Case{"%c", {66}, "B"},
        Case{"%c", {0x1F50Bu}, "\U0001F50B"},
        Case{"%3c|", {QChar(u'x')}, "  x|"},
        Case{"%%", {}, "%"},
        Case{"%lld %%", {40}, "40 %"},
        Case{"The battery has charged to %d%%.", {80}, "The battery has charged to 80%."},
        Case{"%%%llu.%lluf", {5ull, 2ull}, "%5.2f"},
        Case{"no conversions", {}, "no conversions"},
        Case{"", {}, ""},
        // Reals follow C printf rounding (binary value, ties to even).
        Case{"%5.0f", {2.5}, "    2"},
        Case{"%5.0f", {3.5}, "    4"},
        Case{"%5.0f", {-0.4}, "   -0"},
        Case{"%3.f", {7.5}, "  8"},
        Case{"%3.f", {6.5}, "  6"},
        Case{"%3.f", {1234.0}, "1234"},
        Case{"%.2f", {1.005}, "1.00"},
        Case{"%.2f", {2.675}, "2.67"},
        Case{"%f", {4.3}, "4.300000"},
        Case{"%f", {1e20}, "100000000000000000000.000000"},
        Case{"%.1f", {std::numeric_limits<double>::infinity()}, "inf"},
        Case{"%g", {0.0001}, "0.0001"},
        Case{"%g", {1234567.0}, "1.23457e+06"},
        Case{"%e", {12345.678}, "1.234568e+04"},
        Case{"%lf", {0.5}, "0.500000"},
        Case{"%3.1f%@", {21.55, "°C"}, "21.6°C"},
        // %@ takes texts and prints numbers by their plain description.
        Case{"%@", {"abc"}, "abc"},
        Case{"%@", {QString()}, ""},
        Case{"%@", {42}, "42"},
        Case{"%@", {4.3}, "4.3"},
        Case{"%@", {4.3}, "4.3", Mode::Localized, kGerman},
        Case{"%5@|%-5@|", {"ab", "cd"}, "   ab|cd   |"},
        Case{"%.3@", {"abcdef"}, "abc"},
        Case{"%@: %@", {"%d", "%@"}, "%d: %@"},
        Case{"%{public}@: %d", {"QVSTaskExecutor", 3}, "QVSTaskExecutor: 3"},
        // Positions.
        Case{"%2$@ %1$@", {"a", "b"}, "b a"},
        Case{"%1$lld/%1$lld", {7}, "7/7"},
        Case{"%2$05llu|%1$.1f", {0.25, 9ull}, "00009|0.2"},
        // Localized: the locale's decimal point, never grouping; plain: always ".".
        Case{"%.2f V", {4.3}, "4,30 V", Mode::Localized, kGerman},
        Case{"%.2f V", {4.3}, "4.30 V", Mode::Plain, kGerman},
        Case{"%.2f V", {4.3}, "4.30 V", Mode::Localized, kEnglish},
        Case{"%lld mAh", {5123}, "5123 mAh", Mode::Localized, kGerman},
        Case{"%lld mAh", {5123}, "5123 mAh", Mode::Localized, kEnglish},
        Case{"%.1f", {1234567.25}, "1234567,2", Mode::Localized, kGerman},
        Case{"%e", {12345.678}, "1,234568e+04", Mode::Localized, kGerman},
        Case{"%@ %.1f", {"v1.2", 1.5}, "v1.2 1,5", Mode::Localized, kGerman},
        // ...and the locale's digits and minus sign, as QLocale writes the numbers beside them, made
        // to run left to right (a left-to-right mark after Arabic-Indic digits and in place of the
        // Arabic letter mark); hexadecimal stays in ASCII.
        Case{"%.2f V", {4.11}, "\u0664\u066B\u0661\u0661\u200E V", Mode::Localized, kArabic},
        Case{"%lld (%@)", {788, "x"}, "\u0667\u0668\u0668\u200E (x)", Mode::Localized, kArabic},
        Case{"%2llu:%02llu h", {3ull, 5ull}, " \u0663\u200E:\u0660\u0665\u200E h", Mode::Localized, kArabic},
        Case{"%d", {-5}, "\u200E-\u0665\u200E", Mode::Localized, kArabic},
        Case{"%x|%@", {255, 42}, "ff|42", Mode::Localized, kArabic},
        Case{"%.2f V", {4.11}, "4.11 V", Mode::Plain, kArabic},
        // %% is the locale's percent sign beside the locale's digits; "%" in the plain mode.
        Case{"The battery has charged to %d%%.", {80}, "The battery has charged to \u0668\u0660\u200E\u066A\u200E.",
             Mode::Localized, kArabic},
        Case{"(%2.0f %% error)", {3.0}, "( \u06F3 \u066A error)", Mode::Localized, kPersian},
        Case{"%d%%", {80}, "80%", Mode::Plain, kPersian},
        Case{"%d%%", {80}, "80%", Mode::Localized, kGerman},
        // Malformed formats.
        Case{"%", {}, nullptr},
        Case{"abc%", {}, nullptr},
        Case{"%l", {1}, nullptr},
        Case{"%k", {1}, nullptr},
        Case{"%s", {"text"}, nullptr},
        Case{"%n", {1}, nullptr},
        Case{"%p", {1}, nullptr},
        Case{"%*d", {3, 1}, nullptr},
        Case{"%.*f", {3, 1.0}, nullptr},
        Case{"%lllu", {1}, nullptr},
        Case{"%llf", {1.0}, nullptr},
        Case{"%l@", {"a"}, nullptr},
        Case{"%lc", {65}, nullptr},
        Case{"%.2c", {65}, nullptr},
        Case{"%#d", {1}, nullptr},
        Case{"%99999d", {1}, nullptr},
        Case{"%.99999f", {1.0}, nullptr},
        Case{"%{secret}@", {"a"}, nullptr},
        Case{"%{public@", {"a"}, nullptr},
        Case{"%0$@", {"a"}, nullptr},
        Case{"%1$@ %@", {"a", "b"}, nullptr},
        Case{"%2$@", {"a", "b"}, nullptr},
        Case{"%1$lld %1$@", {1}, nullptr},
        // Arguments of the wrong kind or count.
        Case{"%d", {"5"}, nullptr},
        Case{"%f", {5}, nullptr},
        Case{"%x", {1.0}, nullptr},
        Case{"%llu", {QChar(u'a')}, nullptr},
        Case{"%c", {"x"}, nullptr},
        Case{"%c", {-1}, nullptr},
        Case{"%c", {0xD800}, nullptr},
        Case{"%@", {QChar(u'a'), 1}, nullptr},
        Case{"%d", {}, nullptr},
        Case{"%d", {1, 2}, nullptr},
        Case{"plain", {1}, nullptr},
    };
    return cases;
}

TEST(Formatter, FormatsEachConversionOrRefusesTheFormat)
{
    for (const Case &c : formatCases()) {
        SCOPED_TRACE(c.format);
        const std::optional<QString> text =
            Format::tryFormat(QString::fromUtf8(c.format), c.args, c.mode, c.locale);
        if (c.expected) {
            EXPECT_EQ(text.value_or(QStringLiteral("(refused)")).toStdString(), c.expected);
        } else {
            EXPECT_FALSE(text.has_value()) << "answered: " << text.value_or(QString()).toStdString();
        }
    }
}

TEST(Formatter, CodeFormatsLogAMismatchAndAnswerTheFormatUnchanged)
{
    LogCapture recorder;
    EXPECT_EQ(Format::plain(QStringLiteral("%lld cycles"), {12}), QStringLiteral("12 cycles"));
    EXPECT_TRUE(recorder.messages().isEmpty());

    EXPECT_EQ(Format::plain(QStringLiteral("%lld cycles"), {1.5}), QStringLiteral("%lld cycles"));
    ASSERT_EQ(recorder.messages().size(), 1);
    EXPECT_TRUE(recorder.messages().first().contains(QStringLiteral(": Formatter: ")));
    EXPECT_TRUE(recorder.messages().first().contains(QStringLiteral("%lld cycles")));

    EXPECT_EQ(Format::localized(QStringLiteral("%.1f%%"), {}, kGerman), QStringLiteral("%.1f%%"));
    EXPECT_EQ(recorder.messages().size(), 2);
    EXPECT_EQ(Format::localized(QStringLiteral("%.1f%%"), {99.95}, kGerman), QStringLiteral("100,0%"));
}

TEST(Formatter, PlainModeIgnoresTheProcessLocale)
{
    // QCoreApplication sets the C library's locale from the environment; a German LC_NUMERIC
    // must not leak into plain output.
    const QByteArray previous = setlocale(LC_NUMERIC, nullptr);
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const QString text = Format::plain(QStringLiteral("%.2f"), {4.3});
    setlocale(LC_NUMERIC, previous.constData());
    EXPECT_EQ(text, QStringLiteral("4.30"));
}

// The locale's numbers, signs and dates as a left-to-right line shows them whole: the marks an
// Arabic locale writes for right-to-left text become left-to-right marks, and one follows each run
// of Arabic-Indic digits, each right-to-left word (an AM/PM sign, a month's name) and each
// right-to-left digit; a text whose first strong letter is right to left begins with one. Other
// digits and Latin text stay as they are, and a second pass changes nothing.
TEST(Formatter, LeftToRightMakesTheLocalesNumbersRunLeftToRight)
{
    const struct
    {
        const char *text;
        const char *expected;
    } cases[] = {
        {"\u0669\u0660 \u066A\u061C", "\u0669\u0660\u200E \u066A\u200E"},               // "90 %"
        {"\u061C-\u0661\u066B\u0660\u0665 A", "\u200E-\u0661\u066B\u0660\u0665\u200E A"}, // "-1.05 A"
        {"\u0668\u0664\u0665 (\u0668\u0664\u066A\u061C)",                               // "845 (84%)"
         "\u0668\u0664\u0665\u200E (\u0668\u0664\u200E\u066A\u200E)"},
        {"\u0669\u200F/\u0666\u200F/\u0662\u0660\u0662\u0662",                         // "9/6/2022"
         "\u0669\u200E/\u0666\u200E/\u0662\u0660\u0662\u0662\u200E"},
        {"\u06F9\u06F6 \u066A", "\u06F9\u06F6 \u066A"},                                   // Persian digits
        {"\u200E\u2212\u06F1\u066B\u06F0\u06F5 A", "\u200E\u2212\u06F1\u066B\u06F0\u06F5 A"},
        {"-1.05 A", "-1.05 A"},
        {"", ""},
        // A date with the month's name in Arabic reads left to right, the name in its own order.
        {"\u0661\u0664 \u0646\u0648\u0641\u0645\u0628\u0631 \u0662\u0660\u0662\u0663",
         "\u200E\u0661\u0664\u200E \u0646\u0648\u0641\u0645\u0628\u0631\u200E \u0662\u0660\u0662\u0663\u200E"},
        // ar_EG's short date and time with its PM sign: "15/12/2026 9:31 PM" (its first mark, made
        // left to right, leads the line).
        {"\u0661\u0665\u200F/\u0661\u0662\u200F/\u0662\u0660\u0662\u0666 \u0669:\u0663\u0661 \u0645",
         "\u0661\u0665\u200E/\u0661\u0662\u200E/\u0662\u0660\u0662\u0666\u200E \u0669\u200E:\u0663\u0661\u200E \u0645\u200E"},
        // The sign first (a format "AP h:mm"): the text begins with a left-to-right mark.
        {"\u0635 \u0669:\u0660\u0661", "\u200E\u0635\u200E \u0669\u200E:\u0660\u0661\u200E"},
        // he_IL's medium date "15 Dec 2026": Western digits around a Hebrew name.
        {"15 \u05D1\u05D3\u05E6\u05DE\u05F3 2026", "\u200E15 \u05D1\u05D3\u05E6\u05DE\u05F3\u200E 2026"},
        // ur_PK: Western digits after an Arabic-script word; a two-word AM/PM sign (sd_PK).
        {"\u062F\u0633\u0645\u0628\u0631 15", "\u200E\u062F\u0633\u0645\u0628\u0631\u200E 15"},
        {"\u0669:\u0663\u0661 \u0645\u0646\u062C\u0647\u0646\u062F\u060C \u0634\u0627\u0645",
         "\u200E\u0669\u200E:\u0663\u0661\u200E \u0645\u0646\u062C\u0647\u0646\u062F\u200E\u060C \u0634\u0627\u0645\u200E"},
        // Adlam digits run right to left one by one: each is followed by a mark ("15-12").
        {"\U0001E951\U0001E955-\U0001E951\U0001E952",
         "\u200E\U0001E951\u200E\U0001E955\u200E-\U0001E951\u200E\U0001E952\u200E"},
    };
    for (const auto &c : cases) {
        const QString expected = QString::fromUtf8(c.expected);
        EXPECT_EQ(Format::leftToRight(QString::fromUtf8(c.text)), expected) << c.text;
        EXPECT_EQ(Format::leftToRight(expected), expected) << c.text << " again";
    }
}

// Files carry no direction marks: the locale's text without its marks, embeddings, overrides and
// isolates, and left to right's own marks taken out again.
TEST(Formatter, WithoutDirectionMarksLeavesTheTextAlone)
{
    const char *texts[] = {
        "\u0661\u0665\u200F/\u0661\u0662\u200F/\u0662\u0660\u0662\u0666 \u0669:\u0663\u0661 \u0645",
        "\u061C-\u0661\u066B\u0660\u0665 \u066A\u061C", "\u202Bx\u202C \u2067y\u2069 \u202Dz\u202C", "Dec 15, 2026",
    };
    const char *expected[] = {
        "\u0661\u0665/\u0661\u0662/\u0662\u0660\u0662\u0666 \u0669:\u0663\u0661 \u0645",
        "-\u0661\u066B\u0660\u0665 \u066A", "x y z", "Dec 15, 2026",
    };
    for (size_t i = 0; i < std::size(texts); ++i) {
        const QString text = QString::fromUtf8(texts[i]);
        EXPECT_EQ(Format::withoutDirectionMarks(text), QString::fromUtf8(expected[i])) << i;
        EXPECT_EQ(Format::withoutDirectionMarks(Format::leftToRight(text)), QString::fromUtf8(expected[i])) << i;
    }
}

TEST(Formatter, SameConversionsComparesArgumentKindsByPosition)
{
    struct Pair { const char *a; const char *b; bool same; };
    const Pair pairs[] = {
        {"%lld of %lld", "%lld von %lld", true},
        {"%lld of %@", "%2$@: %1$lld", true},
        {"%.2f V", "%.1f V", true},
        {"%d%%", "%lld %%", true},
        {"%u", "%x", true},
        {"none", "keine", true},
        {"%lld", "%@", false},
        {"%lld", "%f", false},
        {"%@ and %@", "%@", false},
        {"%@", "%@ %@", false},
        {"%@", "%s", false},
        {"%@", "%", false},
        {"%c", "%@", false},
    };
    for (const Pair &p : pairs)
        EXPECT_EQ(Format::sameConversions(QString::fromUtf8(p.a), QString::fromUtf8(p.b)), p.same)
            << p.a << " / " << p.b;
}

// Table texts come from a temporary bundle with an English and a German "Localizable".
class FormatterFromTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        write(QStringLiteral("en"), {{"%lld of %lld", "%lld of %lld"}});
        write(QStringLiteral("de"), {
            {"%lld of %lld", "%lld von %lld"},
            {"%lld of %@", "%2$@: %1$lld"},
            {"%.2f V", "%.1f Volt"},
            {"%lld cycles", "%@ Zyklen"},
            {"%lld minutes", "nur Minuten"},
            {"%d%%", "%d %"},
            {"Version %@", "Version %@ %@"},
        });
        Bundle::main().setResourceRootOverride(m_dir.path());
        Bundle::main().setLanguagesOverride({QStringLiteral("de")});
    }
    void TearDown() override
    {
        Bundle::main().setResourceRootOverride(QString());
        Bundle::main().setLanguagesOverride({});
    }
    void write(const QString &language, const QList<std::pair<const char *, const char *>> &entries)
    {
        QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n");
        for (const auto &[key, value] : entries)
            xml += QStringLiteral("<key>%1</key><string>%2</string>\n")
                       .arg(QString::fromUtf8(key).toHtmlEscaped(), QString::fromUtf8(value).toHtmlEscaped());
        xml += QStringLiteral("</dict>\n</plist>\n");
        QDir(m_dir.path()).mkpath(QStringLiteral("strings/") + language);
        QFile file(m_dir.filePath(QStringLiteral("strings/%1/Localizable.plist").arg(language)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xml.toUtf8());
    }
    QTemporaryDir m_dir;
};

TEST_F(FormatterFromTable, UsesTheTranslationWhenItTakesTheSameArguments)
{
    LogCapture recorder;
    EXPECT_EQ(Format::fromTable(QStringLiteral("%lld of %lld"), {3, 4}, kLocalizableTable, kGerman),
              QStringLiteral("3 von 4"));
    EXPECT_EQ(Format::fromTable(QStringLiteral("%lld of %@"), {3, "Akku"}, kLocalizableTable, kGerman),
              QStringLiteral("Akku: 3"));
    EXPECT_EQ(Format::fromTable(QStringLiteral("%.2f V"), {4.25}, kLocalizableTable, kGerman),
              QStringLiteral("4,2 Volt"));
    EXPECT_TRUE(recorder.messages().isEmpty()) << recorder.messages().join(u'\n').toStdString();
}

TEST_F(FormatterFromTable, FallsBackToTheKeyWhenTheTranslationDiffers)
{
    LogCapture recorder;
    // Another kind, a missing conversion, a malformed text, an extra conversion.
    EXPECT_EQ(Format::fromTable(QStringLiteral("%lld cycles"), {12}, kLocalizableTable, kGerman),
              QStringLiteral("12 cycles"));
    EXPECT_EQ(Format::fromTable(QStringLiteral("%lld minutes"), {5}, kLocalizableTable, kGerman),
              QStringLiteral("5 minutes"));
    EXPECT_EQ(Format::fromTable(QStringLiteral("%d%%"), {40}, kLocalizableTable, kGerman),
              QStringLiteral("40%"));
    EXPECT_EQ(Format::fromTable(QStringLiteral("Version %@"), {"1.0"}, kLocalizableTable, kGerman),
              QStringLiteral("Version 1.0"));
    EXPECT_EQ(recorder.messages().size(), 4);
    for (const QString &m : recorder.messages())
        EXPECT_TRUE(m.contains(QStringLiteral(": Formatter: "))) << m.toStdString();
}

TEST_F(FormatterFromTable, MissingEntryFormatsTheKeyAndABrokenCallAnswersTheKey)
{
    EXPECT_EQ(Format::fromTable(QStringLiteral("%.1f%% left"), {12.25}, kLocalizableTable, kGerman),
              QStringLiteral("12,2% left"));
    LogCapture recorder;
    EXPECT_EQ(Format::fromTable(QStringLiteral("%lld of %lld"), {3}, kLocalizableTable, kGerman),
              QStringLiteral("%lld of %lld"));
    EXPECT_FALSE(recorder.messages().isEmpty());
}

} // namespace

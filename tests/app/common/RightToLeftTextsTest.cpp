// Every text the application formats for the screen -- numbers with their units, percentages,
// durations, dates and times in each form it uses, the capacity log's outline and graph, the history
// graphs' value and time labels -- reads in its logical order in a left-to-right window under every
// right-to-left locale Qt knows, whatever letters it holds (an Arabic AM/PM sign, a month's name),
// and shows the locale's digits. Each text is checked as a left-to-right line draws it.
//
// The lists come from the code's own enumerations: the date forms, the value transformers by
// name, the string tables' formats. A form, transformer or format added there is checked here.

#include "common/LeftToRightReading.h"

#include "app/capacity_log/LogCapacityNode.h"
#include "app/capacity_log/LogGraphGeometry.h"
#include "app/capacity_log/LogGraphView.h"
#include "app/capacity_log/LogOutlineModel.h"
#include "app/history/HistoryGraphGeometry.h"
#include "app/history/HistoryGraphView.h"
#include "app/history/HistoryWindowController.h"
#include "app/common/WindowRestoration.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/core/Bundle.h"
#include "platform/core/Formatter.h"
#include "platform/core/PropertyList.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDefaults.h"
#include "support/QVSCircularHistoryBuffer.h"
#include "support/QVSTemperatureTransformer.h"
#include "support/QVSTimeUtilities.h"
#include "support/QVSValueTransformerRegistry.h"

#include <QFile>
#include <QLayout>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ltr_reading::drawnOutOfOrder;
using ltr_reading::escaped;
using ltr_reading::foreignDigits;
using platform::FormatArg;

using Texts = QList<std::pair<QString, QString>>;   // what, text

// Collects the texts that do not read left to right or show other digits than the locale's.
class Findings
{
public:
    // ownDigits: the English text around the values has digits of its own ("1 day ", "every 5 to
    // 10 hours"); only its order is checked.
    void check(const QLocale &locale, const QString &what, const QString &text, bool ownDigits = false)
    {
        // Every text is counted, passing or not, so checked() can show that the loops ran at all.
        ++m_checked;
        // Order is tested first, and digits only when the order is right, so each text reports at
        // most one problem.
        QString problem = drawnOutOfOrder(text);
        // With ownDigits the digit test is skipped, because digits in the English format text
        // would otherwise be flagged.
        const QString digit = ownDigits ? QString() : foreignDigits(text, locale);
        if (problem.isEmpty() && !digit.isEmpty())
            problem = QStringLiteral("the digit %1 is not the locale's").arg(digit);
        if (problem.isEmpty())
            return;
        // Only the first 25 problems are kept for the report, but every failure is counted, so "N
        // of M" stays exact.
        if (m_lines.size() < 25)
            m_lines.append(QStringLiteral("%1 %2 \"%3\": %4").arg(locale.name(), what, escaped(text), problem));
        ++m_failed;
    }
    void check(const QLocale &locale, const Texts &texts)
    {
        for (const auto &[what, text] : texts)
            check(locale, what, text);
    }
    int checked() const { return m_checked; }
    int failed() const { return m_failed; }
    // Example: "3 of 400 texts out of order, first:" followed by up to 25 lines of locale, what,
    // escaped text and problem.
    std::string report() const
    {
        return QStringLiteral("%1 of %2 texts out of order, first:\n%3")
            .arg(m_failed).arg(m_checked).arg(m_lines.join(QLatin1Char('\n'))).toStdString();
    }

private:
    int m_checked = 0;
    int m_failed = 0;
    QStringList m_lines;
};

// SetUp installs fake defaults and a fake clock fixed at now(), collects the right-to-left locales
// and resets window restoration. TearDown undoes each of these, and also puts back the temperature
// unit and default locale that the tests change.
class RightToLeftTextsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before any test calls QLocale::setDefault, so that TearDown can restore it.
        m_savedLocale = QLocale();
        platform::Defaults::setShared(std::make_unique<platform::FakeDefaults>());
        auto fake = std::make_unique<platform::FakeClock>(now());
        // The raw pointer is taken before the unique_ptr is moved away, so tests can still advance
        // the shared clock.
        clock = fake.get();
        platform::Clock::setShared(std::move(fake));
        locales = ltr_reading::rightToLeftLocales();
        WindowRestoration::shared().reset();
    }
    void TearDown() override
    {
        WindowRestoration::shared().reset();
        QVSTemperatureTransformer::setPreferredUnit(QVSTemperatureTransformer::Celsius);
        platform::Clock::setShared(nullptr);
        platform::Defaults::setShared(nullptr);
        QLocale::setDefault(m_savedLocale);
    }

    // An evening and a morning (PM and AM signs), in December (a long month's name).
    static QDateTime now() { return QDateTime(QDate(2026, 12, 15), QTime(21, 31, 5)); }
    // The evening of now() and a morning in the same month give both the PM and AM signs.
    static QList<QDateTime> moments() { return {now(), QDateTime(QDate(2026, 12, 6), QTime(8, 34, 51))}; }

    platform::FakeClock *clock = nullptr;
    QList<QLocale> locales;

private:
    QLocale m_savedLocale;
};

// Every right-to-left locale the issue names is among those checked.
TEST_F(RightToLeftTextsTest, EveryRightToLeftLocaleIsChecked)
{
    QStringList names;
    for (const QLocale &locale : locales)
        names.append(locale.name());
    // Locale names take the form locale.name() returns, language and territory joined by an
    // underscore.
    for (const char *name : {"ar_EG", "ar_SA", "fa_IR", "he_IL", "ur_PK", "ps_AF"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
}

TEST_F(RightToLeftTextsTest, DatesAndTimesInEveryFormReadLeftToRight)
{
    Findings findings;
    for (const QLocale &locale : locales) {
        // The formatting calls below take no locale, so each locale is made the default before its
        // texts are built.
        QLocale::setDefault(locale);
        for (const QDateTime &moment : moments()) {
            for (const QVSTimeUtilities::DateForm form : QVSTimeUtilities::kDateForms) {
                findings.check(locale, QStringLiteral("date form %1").arg(int(form)),
                               QVSTimeUtilities::localizedText(moment, form));
            }
            findings.check(locale, {
                {"graph time", QVSTimeUtilities::localizedTextRepresentationForDate(moment).value_or(QString())},
                {"day", QVSTimeUtilities::localizedDayRepresentationForDate(moment).value_or(QString())},
                {"medium date", QVSTimeUtilities::localizedMediumDate(moment)},
            });
        }
    }
    EXPECT_EQ(findings.failed(), 0) << findings.report();
    // Sets a floor of 6 locales × 2 moments × 8 texts, so an empty locale list or an empty
    // date-form list fails.
    EXPECT_GT(findings.checked(), 6 * 2 * 8);
}

// The sample arguments of a format's conversions, by position; nullopt for a conversion the
// formatter does not take.
std::optional<QList<FormatArg>> sampleArguments(const QString &format, bool negative)
{
    // A QMap keyed by position returns the arguments in argument order, wherever each conversion
    // sits in the format.
    QMap<int, FormatArg> byPosition;
    // Conversions without "n$" are numbered from 1 in the order they appear.
    int next = 1;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) != QLatin1Char('%'))
            continue;
        qsizetype j = i + 1;
        // "%%" is a literal percent sign and takes no argument.
        if (j < format.size() && format.at(j) == QLatin1Char('%')) {
            i = j;
            continue;
        }
        int position = 0;
        qsizetype k = j;
        while (k < format.size() && format.at(k).isDigit())
            ++k;
        // Digits count as a position only when '$' follows them: "%2$d" gives position 2, while in
        // "%5d" the 5 is a width and is skipped below.
        if (k < format.size() && format.at(k) == QLatin1Char('$') && k > j) {
            position = format.mid(j, k - j).toInt();
            j = k + 1;
        }
        // Flags, then width and precision, then any run of 'l' or 'h' (so "ll" and "hh" are
        // covered too).
        while (j < format.size() && QStringLiteral("-+ 0#").contains(format.at(j)))
            ++j;
        while (j < format.size() && (format.at(j).isDigit() || format.at(j) == QLatin1Char('.')))
            ++j;
        while (j < format.size() && (format.at(j) == QLatin1Char('l') || format.at(j) == QLatin1Char('h')))
            ++j;
        // A '%' at the very end, with no conversion letter, makes the format unusable.
        if (j >= format.size())
            return std::nullopt;
        const QChar conversion = format.at(j);
        std::optional<FormatArg> arg;
        // Negative samples carry a sign and four digits: -1234, or -4.25 for floating point.
        // Unsigned conversions get 1234 instead. The positive samples are 87, 7 and 3612.5.
        if (conversion == QLatin1Char('d') || conversion == QLatin1Char('i'))
            arg = FormatArg(qint64(negative ? -1234 : 87));
        else if (QStringLiteral("uxX").contains(conversion))
            arg = FormatArg(quint64(negative ? 1234 : 7));
        else if (QStringLiteral("fge").contains(conversion))
            arg = FormatArg(negative ? -4.25 : 3612.5);
        else if (conversion == QLatin1Char('@'))
            arg = FormatArg(QStringLiteral("x"));
        else if (conversion == QLatin1Char('c'))
            arg = FormatArg(QChar(u'x'));
        // Any other conversion letter has no sample, so the whole format gives nullopt.
        if (!arg)
            return std::nullopt;
        // Example: "%2$@ of %1$d" inserts "x" at 2 and then 87 at 1, and the map yields [87, "x"].
        byPosition.insert(position > 0 ? position : next++, *arg);
        // The loop's ++i then resumes just after the conversion letter.
        i = j;
    }
    QList<FormatArg> args;
    for (auto it = byPosition.cbegin(); it != byPosition.cend(); ++it)
        args.append(it.value());
    return args;
}

// Whether the text of a format has digits outside its conversions.
bool hasOwnDigits(const QString &format)
{
    // Follows the parser's grammar and also removes "%%", so any digit left belongs to the
    // format's own text; "every %d to 10 hours" gives true.
    static const QRegularExpression conversion(QStringLiteral("%(\\d+\\$)?[-+ 0#]*[\\d.]*(l|ll|h)?[@diuxXfgec%]"));
    QString text = format;
    text.remove(conversion);
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

// Every format of the string tables that writes a number or a percent sign.
QList<std::pair<QString, QString>> numericTableFormats()
{
    QList<std::pair<QString, QString>> out;   // table, key
    // Both English string tables are read from the resources; an unreadable table is skipped, and
    // the size assertion in the test catches that.
    for (const QString &table : {platform::kLocalizableTable, platform::kSupportTable}) {
        QFile file(QStringLiteral(":/strings/en/%1.plist").arg(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const std::optional<platform::PlistValue> root = platform::PropertyList::read(file.readAll());
        if (!root || !root->dict())
            continue;
        for (auto it = root->dict()->cbegin(); it != root->dict()->cend(); ++it) {
            // Each key is itself the format string. '@' and 'c' are left out and '%' is kept, so a
            // key containing "%%" counts as writing a percent sign.
            static const QRegularExpression numeric(QStringLiteral("%(\\d+\\$)?[-+ 0#]*[\\d.]*(l|ll|h)?[diuxXfge%]"));
            if (numeric.match(it.key()).hasMatch())
                out.append({table, it.key()});
        }
    }
    return out;
}

TEST_F(RightToLeftTextsTest, NumbersPercentagesAndDurationsReadLeftToRight)
{
    const QStringList transformers = QVSValueTransformerRegistry::valueTransformerNames();
    // These floors fail the test when the transformer registry or the string tables were not
    // loaded.
    ASSERT_GE(transformers.size(), 12);
    const QList<std::pair<QString, QString>> formats = numericTableFormats();
    ASSERT_GE(formats.size(), 10) << "the string tables were not read";
    // Doubles, integers and booleans, positive, negative and zero, so each transformer meets every
    // type it might take.
    const QList<QVariant> values = {12.3456, -1.05, 0.0, 74.2, 4999.0, QVariant(qint64(75)), QVariant(qint64(1439)),
                                    QVariant(qint64(-3)), true, false};
    // Seconds: zero, under a minute, just over a minute, 1 h 1 min 1 s, just over a day, 1 d 1 h 1
    // min 1 s, and a negative hour.
    const QList<double> intervals = {0, 59, 61, 3661, 86405, 90061, -3600};

    Findings findings;
    for (const QLocale &locale : locales) {
        QLocale::setDefault(locale);
        for (const quint64 unit : {QVSTemperatureTransformer::Celsius, QVSTemperatureTransformer::Fahrenheit,
                                   QVSTemperatureTransformer::Kelvin}) {
            QVSTemperatureTransformer::setPreferredUnit(unit);
            for (const QString &name : transformers) {
                std::unique_ptr<QVSValueTransformer> transformer = QVSValueTransformerRegistry::create(name);
                ASSERT_NE(transformer, nullptr) << name.toStdString();
                for (const QVariant &value : values) {
                    const QVariant text = transformer->transformedValue(value);
                    // Only string results are checked; a transformer that returns another type for
                    // a value is not drawing screen text.
                    if (text.typeId() == QMetaType::QString)
                        findings.check(locale, name + QLatin1Char(' ') + value.toString(), text.toString());
                }
            }
        }
        // Back to Celsius so the percentage, interval and format checks do not depend on the last
        // unit tried.
        QVSTemperatureTransformer::setPreferredUnit(QVSTemperatureTransformer::Celsius);
        for (const double share : {0.0, 0.05, 0.845, 1.0})
            findings.check(locale, QStringLiteral("percentage"), platform::Format::wholePercentage(share));
        for (const double seconds : intervals) {
            // The interval in words is checked for order only, since the English words around the
            // numbers carry digits of their own.
            findings.check(locale, QStringLiteral("interval in words"),
                           QVSTimeUtilities::localizedTextRepresentationForTimeInterval(seconds), true);
            findings.check(locale, QStringLiteral("interval in digits"),
                           QVSTimeUtilities::localizedNumericRepresentationForTimeInterval(seconds));
        }
        for (const auto &[table, key] : formats) {
            for (const bool negative : {false, true}) {
                const std::optional<QList<FormatArg>> args = sampleArguments(key, negative);
                // Stops at the first format whose conversions have no sample, rather than
                // formatting it with wrong arguments.
                ASSERT_TRUE(args.has_value()) << key.toStdString();
                // tryFormat checks, with the locale given explicitly, that the sample arguments
                // fit the format; fromTable then builds the shown text from the key's table.
                ASSERT_TRUE(platform::Format::tryFormat(key, *args, platform::Format::Mode::Localized, locale).has_value())
                    << key.toStdString();
                // hasOwnDigits spares digits written in the format text itself from the digit
                // check.
                findings.check(locale, key, platform::Format::fromTable(key, *args, table), hasOwnDigits(key));
            }
        }
    }
    EXPECT_EQ(findings.failed(), 0) << findings.report();
}

// The capacity log's outline (date and capacity of each reading) and graph (date and capacity
// labels).
TEST_F(RightToLeftTextsTest, CapacityLogOutlineAndGraphReadLeftToRight)
{
    LogGraphGeometry::Ranges ranges;
    // Seconds from 2001-01-01 UTC to the morning moment; the latest value lies 400 days later, so
    // the date labels span more than a year.
    ranges.earliest = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).secsTo(moments().last());
    ranges.latest = ranges.earliest + 400 * LogGraphGeometry::kOneDay;
    ranges.minCapacity = 4000;
    ranges.maxCapacity = 5000;
    ranges.hasData = true;

    Findings findings;
    for (const QLocale &locale : locales) {
        QLocale::setDefault(locale);
        for (const QDateTime &moment : moments()) {
            const LogCapacityNode reading(moment, 4999.0);
            findings.check(locale, {{"outline date", LogOutlineModel::dateText(reading)},
                                    {"outline capacity", LogOutlineModel::capacityText(reading)}});
        }
        // Each label index from 0 up to kLabelCount - 1 gives one date label and one capacity
        // label.
        for (int k = 0; k < LogGraphGeometry::kLabelCount; ++k) {
            findings.check(locale, {{"graph date", LogGraphView::dateLabelText(ranges, k)},
                                    {"graph capacity", LogGraphView::capacityLabelText(ranges, k)}});
        }
    }
    EXPECT_EQ(findings.failed(), 0) << findings.report();
}

// A history window's value labels and its start and latest time labels: the time alone within a
// day, the date and time for older samples.
TEST_F(RightToLeftTextsTest, HistoryGraphLabelsReadLeftToRight)
{
    // Capacity 2880 and interval 60.0 as passed to initWithCapacity.
    std::shared_ptr<QVSCircularHistoryBuffer> buffer = QVSCircularHistoryBuffer::initWithCapacity(2880, 60.0);
    // 90 samples, each added after the fake clock advances 60 s, rising from -1.25 by 0.01, so the
    // value labels include negatives with two decimals.
    for (int i = 0; i < 90; ++i) {
        clock->advance(60.0);
        buffer->addPresentValue(-1.25 + i * 0.01);
    }
    auto window = std::make_unique<HistoryWindowController>(QStringLiteral("Current"));
    window->setTitle(QStringLiteral("Current"));
    window->addHistoryBuffer(buffer, Qt::red, QStringLiteral("Current"));
    window->setHistoryUnit(QStringLiteral("A"));
    window->setValuePrecision(2);
    // Sizing the window and activating its layout gives the graph view a size before currentLayout
    // is read.
    window->historyWindow()->resize(520, 300);
    window->historyWindow()->layout()->activate();

    Findings findings;
    for (const bool older : {false, true}) {
        // Two days are added once, before the second pass over the locales, so every sample is
        // then older than a day.
        if (older)
            clock->advance(2 * 86400.0);
        for (const QLocale &locale : locales) {
            QLocale::setDefault(locale);
            // The layout is read again after each setDefault, so its labels are built in that
            // locale.
            const HistoryGraphGeometry::GraphLayout layout = window->graphView()->currentLayout();
            // Exactly two time labels are expected, the start and the latest.
            ASSERT_EQ(layout.timeLabels.size(), 2) << locale.name().toStdString();
            ASSERT_FALSE(layout.valueLabels.isEmpty()) << locale.name().toStdString();
            for (const HistoryGraphGeometry::Text &label : layout.timeLabels)
                findings.check(locale, older ? QStringLiteral("older time label") : QStringLiteral("time label"), label.text);
            for (const HistoryGraphGeometry::Text &label : layout.valueLabels)
                findings.check(locale, QStringLiteral("value label"), label.text);
        }
    }
    EXPECT_EQ(findings.failed(), 0) << findings.report();
}

} // namespace

/*
 * Turns time intervals and dates into text for the user. An interval goes through split, which
 * cuts its absolute value into days, hours, minutes and seconds; the text and numeric methods then
 * choose table keys from those parts. A date goes through localizedText, which takes its format
 * from dateFormat. The medium time, medium date and short time styles that QLocale lacks are
 * derived by rewriting the locale's own formats. mediumTimeFormat does this by scanning
 * characters. The others cut the format into pieces with splitFormat, erase pieces, and rejoin the
 * rest with joinFormat.
 */
#include "support/QVSTimeUtilities.h"

#include "platform/Clock.h"
#include "platform/core/Formatter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct Split
{
    bool negative = false;
    qint32 total = 0;     // whole seconds of the absolute value
    qint32 days = 0;
    qint32 r = 0;         // seconds of the last day
    qint32 hours = 0;
    qint32 r2 = 0;        // seconds of the last hour
    qint32 minutes = 0;
    qint32 seconds = 0;
};

Split split(double interval)
{
    Split s;
    s.negative = interval < 0.0;
    // NaN counts as 0; the sign is kept apart in negative, so the division below only sees
    // non-negative values.
    const double magnitude = std::isnan(interval) ? 0.0 : std::fabs(interval);
    constexpr double kMax = double(std::numeric_limits<qint32>::max());
    // Clamping before the cast avoids converting an out-of-range double to an integer. For
    // example, 1e12 becomes 2147483647, which is 24855 days. Likewise 90061.7 gives total 90061,
    // days 1, r 3661, hours 1, r2 61, minutes 1 and seconds 1.
    s.total = magnitude >= kMax ? std::numeric_limits<qint32>::max() : qint32(magnitude);
    s.days = s.total / 86400;
    s.r = s.total - s.days * 86400;
    s.hours = s.r / 3600;
    s.r2 = s.r - s.hours * 3600;
    s.minutes = s.r2 / 60;
    s.seconds = s.r2 - s.minutes * 60;
    return s;
}

QString text(const char *key, const QList<platform::FormatArg> &args = {})
{
    return platform::Format::fromTable(QString::fromLatin1(key), args);
}

bool isSeparator(QChar c)
{
    // Apostrophes are excluded because they open quoted text in a format pattern. Other blanks and
    // punctuation (":", ".", ",") count as separators.
    return c != QLatin1Char('\'') && (c.isSpace() || c.isPunct());
}

// A date or time format cut into fields (runs of one pattern letter) and the literal text between
// them, each piece as it stands in the format (quotes included).
struct FormatPiece
{
    QString raw;
    QChar letter;       // the field's letter; null for literal text
    qsizetype count = 0;
};

QList<FormatPiece> splitFormat(const QString &format, QStringView letters)
{
    QList<FormatPiece> pieces;
    // Appends to the last piece when it is literal text, else starts a new literal piece.
    // Consecutive literal characters and quoted runs therefore gather into one piece.
    auto literal = [&pieces]() -> QString & {
        if (pieces.isEmpty() || !pieces.last().letter.isNull())
            pieces.append(FormatPiece{});
        return pieces.last().raw;
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            // Quoted text up to the closing quote ("''" is a quote itself).
            qsizetype end = i + 1;
            // An unclosed quote runs to the end of the format. "'o''clock'" is read as two quoted
            // runs, which land in the same literal piece.
            while (end < format.size() && format.at(end) != QLatin1Char('\''))
                ++end;
            end = std::min(end + 1, format.size());
            literal() += format.mid(i, end - i);
            i = end;
        } else if (letters.contains(c)) {
            qsizetype end = i;
            while (end < format.size() && format.at(end) == c)
                ++end;
            // Each run of one letter is a single field: "dddd" gives letter 'd' with count 4.
            pieces.append(FormatPiece{format.mid(i, end - i), c, end - i});
            i = end;
        } else {
            literal() += c;
            ++i;
        }
    }
    return pieces;
}

QString joinFormat(const QList<FormatPiece> &pieces)
{
    QString format;
    for (const FormatPiece &piece : pieces)
        format += piece.raw;
    // Trimming removes blanks left at either end once fields have been erased.
    return format.trimmed();
}

bool isField(const FormatPiece &piece)
{
    return !piece.letter.isNull();
}

// Blanks, commas and dashes that end a piece of literal text, outside quotes: what parts a weekday
// from the field before it. A full stop stays (an ordinal day "d." or year "yyyy.").
void chopTrailingSeparators(QString &raw)
{
    qsizetype end = raw.size();
    while (end > 0) {
        const QChar c = raw.at(end - 1);
        const bool separator = c.isSpace() || c == QLatin1Char(',') || c == QChar(0x060C) /* Arabic comma */
                               || c == QChar(0xFF0C) || c == QChar(0x3001) || c == QLatin1Char('-')
                               || c == QChar(0x200F) || c == QChar(0x200E);
        if (!separator)
            break;
        --end;
    }
    raw.truncate(end);
}

} // namespace

QString QVSTimeUtilities::localizedTextRepresentationForTimeInterval(double seconds)
{
    const Split s = split(seconds);
    QString result = s.negative ? QStringLiteral("-") : QString();
    // For example, 3661 gives "1 hour 1 minute ": the leftover second is dropped because hours are
    // shown (r is at least 3600). 61 gives "1 minute 1 second ", and 0 gives "0 seconds" only
    // because the result is still empty.
    if (s.total >= 86400)
        result += s.days == 1 ? text("1 day ") : text("%d days ", {s.days});
    if (s.r >= 3600)
        result += s.hours == 1 ? text("1 hour ") : text("%d hours ", {s.hours});
    if (s.r2 >= 60)
        result += s.minutes == 1 ? text("1 minute ") : text("%d minutes ", {s.minutes});
    if ((s.seconds > 0 && s.r < 3600) || result.isEmpty())
        result += s.seconds == 1 ? text("1 second ") : text("%d seconds", {s.seconds});
    return result;
}

QString QVSTimeUtilities::localizedNumericRepresentationForTimeInterval(double seconds)
{
    const Split s = split(seconds);
    const QString sign = s.negative ? QStringLiteral("-") : QString();
    // 3725 gives "01:02:05"; 90061 gives "1 d 01:01", with the second dropped.
    if (s.total < 86400)
        return sign + text("%02d:%02d:%02d", {s.hours, s.minutes, s.seconds});
    return sign + text("%d d %02d:%02d", {s.days, s.hours, s.minutes});
}

std::optional<QString> QVSTimeUtilities::localizedTextRepresentationForDate(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return std::nullopt;
    const qint64 distanceMs = platform::Clock::shared().now().msecsTo(*date);
    // Past and future count alike. Exactly 86400000 ms away still shows the time only, while
    // 86400001 ms away also shows the date.
    const bool far = distanceMs > 86400000LL || distanceMs < -86400000LL;
    return localizedText(*date, far ? DateForm::DayAndTime : DateForm::Time);
}

std::optional<QString> QVSTimeUtilities::localizedDayRepresentationForDate(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return std::nullopt;
    return localizedText(*date, DateForm::Day);
}

QString QVSTimeUtilities::dateFormat(DateForm form, const QLocale &locale)
{
    switch (form) {
    case DateForm::Time:
        return mediumTimeFormat(locale);
    case DateForm::DayAndTime:
        return locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + mediumTimeFormat(locale);
    case DateForm::Day:
        return locale.dateFormat(QLocale::ShortFormat);
    case DateForm::MediumDay:
        return mediumDateFormat(locale);
    case DateForm::DayAndShortTime:
        return locale.dateTimeFormat(QLocale::ShortFormat);
    }
    // Reached only when form holds a value outside the enumerators; it falls back to the short
    // date and time.
    return locale.dateTimeFormat(QLocale::ShortFormat);
}

QString QVSTimeUtilities::localizedText(const QDateTime &date, DateForm form, const QLocale &locale)
{
    // The conversion comes first so that both the date and the time fields show local values.
    const QDateTime local = date.toLocalTime();
    const QString format = dateFormat(form, locale);
    const bool withTime = form == DateForm::Time || form == DateForm::DayAndTime || form == DateForm::DayAndShortTime;
    // Forms without a time format only the QDate, so their output is the date alone.
    return platform::Format::leftToRight(withTime ? locale.toString(local, format) : locale.toString(local.date(), format));
}

QString QVSTimeUtilities::mediumTimeFormat(const QLocale &locale)
{
    // Drop every unquoted time-zone field ("t") with the blanks and punctuation that only serve it:
    // those before it when it ends the format, else those after it.
    QString format = locale.timeFormat(QLocale::LongFormat);
    bool quoted = false;
    // Each apostrophe flips quoted, so a 't' inside quotes is kept. For "h:mm:ss AP t" the 't'
    // ends the format, so the blank before it goes too, giving "h:mm:ss AP". For "t HH:mm" the 't'
    // and the blank after it go. i is not advanced after a removal in the middle because the next
    // character has moved to i.
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (quoted || c != QLatin1Char('t')) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < format.size() && format.at(end) == QLatin1Char('t'))
            ++end;
        qsizetype after = end;
        while (after < format.size() && isSeparator(format.at(after)))
            ++after;
        qsizetype before = i;
        while (before > 0 && isSeparator(format.at(before - 1)))
            --before;
        if (after == format.size()) {
            format.remove(before, format.size() - before);
            i = before;
        } else {
            format.remove(i, after - i);
        }
    }
    return format.trimmed();
}

QString QVSTimeUtilities::mediumDateFormat(const QLocale &locale)
{
    // For "dddd, MMMM d, yyyy" the pieces are [dddd][", "][MMMM][" "][d][", "][yyyy]. The weekday
    // stands first, so it goes with the ", " after it, and MMMM is then shortened, giving "MMM d,
    // yyyy".
    QList<FormatPiece> pieces = splitFormat(locale.dateFormat(QLocale::LongFormat), u"dMy");
    const auto isWeekday = [](const FormatPiece &piece) { return piece.letter == QLatin1Char('d') && piece.count >= 3; };
    // w is not advanced after an erase because the next piece has moved into position w. This lets
    // a second weekday field be found too.
    for (qsizetype w = 0; w < pieces.size();) {
        if (!isWeekday(pieces.at(w))) {
            ++w;
            continue;
        }
        bool fieldBefore = false;
        for (qsizetype i = 0; i < w; ++i)
            fieldBefore = fieldBefore || isField(pieces.at(i));
        bool fieldAfter = false;
        for (qsizetype i = w + 1; i < pieces.size(); ++i)
            fieldAfter = fieldAfter || isField(pieces.at(i));
        // For a format like "d MMMM yyyy, dddd" everything from the weekday onward is erased. The
        // ", " then left at the end of the preceding literal is chopped.
        if (fieldBefore && !fieldAfter) {
            // Last: the weekday, the text after it ("'гараг'") and the separators before it go.
            pieces.erase(pieces.begin() + w, pieces.end());
            if (w > 0 && !isField(pieces.at(w - 1)))
                chopTrailingSeparators(pieces[w - 1].raw);
        } else {
            // First or between: the weekday and the text up to the next field go (", ", "، ",
            // " 'den' ", "ที่ ").
            const qsizetype end = w + 1 < pieces.size() && !isField(pieces.at(w + 1)) ? w + 2 : w + 1;
            pieces.erase(pieces.begin() + w, pieces.begin() + end);
        }
    }
    for (FormatPiece &piece : pieces) {
        // Only a four-letter month name is shortened; "MMM" stays as it is, and numeric "M" and
        // "MM" are untouched.
        if (piece.letter == QLatin1Char('M') && piece.count == 4) {
            piece.raw = QStringLiteral("MMM");
            piece.count = 3;
        }
    }
    return joinFormat(pieces);
}

QString QVSTimeUtilities::shortTimeFormat(const QLocale &locale)
{
    // Every time letter is listed so that the literal text between fields becomes separate pieces.
    QList<FormatPiece> pieces = splitFormat(locale.timeFormat(QLocale::ShortFormat), u"hHmszaApPt");
    for (qsizetype i = 0; i < pieces.size();) {
        const QChar letter = pieces.at(i).letter;
        if (letter != QLatin1Char('s') && letter != QLatin1Char('z')) {
            ++i;
            continue;
        }
        // The seconds (and milliseconds) with the separator that leads to them (":", ".").
        qsizetype begin = i;
        if (i > 0 && !isField(pieces.at(i - 1))) {
            const QString &raw = pieces.at(i - 1).raw;
            // The piece before the seconds goes only when it is made of separators alone.
            // "HH:mm:ss" loses ":" and "ss" and becomes "HH:mm", while quoted text before the
            // seconds stays. After an erase, i moves back to begin, so a following "zzz" and its
            // "." are removed on later passes.
            if (std::all_of(raw.cbegin(), raw.cend(), [](QChar c) { return isSeparator(c); }))
                begin = i - 1;
        }
        pieces.erase(pieces.begin() + begin, pieces.begin() + i + 1);
        i = begin;
    }
    return joinFormat(pieces);
}

QString QVSTimeUtilities::localizedMediumDate(const QDate &date)
{
    const QLocale locale;
    // A default-constructed QLocale is the application's default locale, which supplies both the
    // format and the month names.
    return platform::Format::leftToRight(locale.toString(date, mediumDateFormat(locale)));
}

QString QVSTimeUtilities::localizedMediumDateForFile(const QDateTime &date)
{
    const QLocale locale;
    // Same text as localizedMediumDate for the local date, but with direction marks stripped for
    // the file.
    return platform::Format::withoutDirectionMarks(locale.toString(date.toLocalTime().date(), mediumDateFormat(locale)));
}

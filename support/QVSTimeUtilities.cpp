#include "support/QVSTimeUtilities.h"

#include "platform/Clock.h"
#include "platform/core/Formatter.h"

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
    const double magnitude = std::isnan(interval) ? 0.0 : std::fabs(interval);
    constexpr double kMax = double(std::numeric_limits<qint32>::max());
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
    return c != QLatin1Char('\'') && (c.isSpace() || c.isPunct());
}

} // namespace

QString QVSTimeUtilities::localizedTextRepresentationForTimeInterval(double seconds)
{
    const Split s = split(seconds);
    QString result = s.negative ? QStringLiteral("-") : QString();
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
    if (s.total < 86400)
        return sign + text("%02d:%02d:%02d", {s.hours, s.minutes, s.seconds});
    return sign + text("%d d %02d:%02d", {s.days, s.hours, s.minutes});
}

std::optional<QString> QVSTimeUtilities::localizedTextRepresentationForDate(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return std::nullopt;
    const QLocale locale;
    const qint64 distanceMs = platform::Clock::shared().now().msecsTo(*date);
    QString format = mediumTimeFormat(locale);
    if (distanceMs > 86400000LL || distanceMs < -86400000LL)
        format = locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + format;
    return locale.toString(date->toLocalTime(), format);
}

std::optional<QString> QVSTimeUtilities::localizedDayRepresentationForDate(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return std::nullopt;
    const QLocale locale;
    return locale.toString(date->toLocalTime().date(), QLocale::ShortFormat);
}

QString QVSTimeUtilities::mediumTimeFormat(const QLocale &locale)
{
    // Drop every unquoted time-zone field ("t") with the blanks and punctuation that only serve it:
    // those before it when it ends the format, else those after it.
    QString format = locale.timeFormat(QLocale::LongFormat);
    bool quoted = false;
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

#pragma once
// Time intervals and dates as texts for the user. Words and formats are keys of the main string
// table ("1 day ", "%d days ", "%02d:%02d:%02d", ...); a missing entry shows the key itself.
//
// Intervals are split into whole days, hours, minutes and seconds of their absolute value (cut
// toward zero, held to the 32-bit range; NaN counts as 0); a negative interval starts with "-".
// Dates are shown in the local time zone and the default locale; "now" is the shared Clock's.

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

class QVSTimeUtilities
{
public:
    // Every form in which the application shows a date or a time on the screen.
    enum class DateForm {
        Time,              // the medium time ("9:31:05 PM"): a history graph's label within a day
        DayAndTime,        // the short date and the medium time: a history graph's older label
        Day,               // the short date ("12/15/26"): the overview, the capacity log graph
        MediumDay,         // the medium date ("Dec 15, 2026"): alerts
        DayAndShortTime,   // the short date and the short time ("12/15/26 9:31 PM"): the capacity log outline
    };
    static constexpr DateForm kDateForms[] = {DateForm::Time, DateForm::DayAndTime, DateForm::Day,
                                              DateForm::MediumDay, DateForm::DayAndShortTime};

    // The date (shown in the local time zone) in that form in the locale, made to run left to right
    // whatever letters it holds (Format::leftToRight). Every date text on the screen comes from here.
    static QString localizedText(const QDateTime &date, DateForm form, const QLocale &locale = QLocale());
    // The locale's format of that form.
    static QString dateFormat(DateForm form, const QLocale &locale);

    // In words: "1 day 2 hours 5 minutes "; seconds only when no hours are shown ("1 minute 1 second "),
    // or alone ("0 seconds"). Each word ends with a blank, "%d seconds" does not.
    static QString localizedTextRepresentationForTimeInterval(double seconds);
    // In digits: "01:01:01" below one day, else "1 d 01:01" (seconds dropped).
    static QString localizedNumericRepresentationForTimeInterval(double seconds);

    // The time in the medium style, preceded by the date in the short style only when the date lies
    // more than one day (86400 s) away from now. No date (or an invalid one) gives no text.
    static std::optional<QString> localizedTextRepresentationForDate(const std::optional<QDateTime> &date);
    // The date in the short style, without a time.
    static std::optional<QString> localizedDayRepresentationForDate(const std::optional<QDateTime> &date);

    // The medium time style, which QLocale lacks: the locale's long time format without its time
    // zone ("h:mm:ss AP" for en_US, "HH:mm:ss" for de_DE).
    static QString mediumTimeFormat(const QLocale &locale);
    // The medium date style, which QLocale lacks either: the locale's long date format without the
    // weekday and the text that only goes with it, month names abbreviated ("MMM d, yyyy" for
    // en_US, "d. MMM yyyy" for de_DE, "d MMM yyyy" for ar_EG, "yyyy年M月d日" for ja_JP). The
    // weekday may stand first, last or between the other fields, with the locale's own separators.
    static QString mediumDateFormat(const QLocale &locale);
    // The short time style: the locale's short time format, without seconds where it has them
    // ("HH:mm" for the C locale, whose short form is "HH:mm:ss").
    static QString shortTimeFormat(const QLocale &locale);
    // The date in the medium style in the default locale (the date of a QDateTime: in the local
    // time zone), for the screen (alerts). Every date text of the application's alerts in that
    // style comes from here.
    static QString localizedMediumDate(const QDate &date);
    static QString localizedMediumDate(const QDateTime &date) { return localizedMediumDate(date.toLocalTime().date()); }
    // The same date for a file (CSV): without any direction mark.
    static QString localizedMediumDateForFile(const QDateTime &date);
};

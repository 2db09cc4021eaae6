#pragma once
// One type-checked formatter for printf-style texts. Text from string tables, hardware or peers
// never reaches the C printf family: each conversion is checked against the argument given for it.
//
// Conversions: %@ (QString; an integer or real argument prints its plain description), %d %i %ld
// %lld (signed integer), %u %lu %llu (integer read as unsigned 64-bit), %x %X %llx (hex of the
// unsigned value), %c (QChar or integer), %f %g %e (double), %% ; with flags "-+ 0#", width and
// precision ("%2llu:%02llu h", "%05llu", "%5.0f", "%3.f", "%.1f"), and positions "%1$@".
// Numbers follow C printf rounding. Mode::Localized writes decimal numbers (%d %i %u %f %e %g, not
// %x) in the locale's digits, decimal point and minus sign, as QLocale writes them ("٤٫١١" for
// ar_EG), never groups digits, and writes %% as the locale's percent sign ("٪" for fa_IR), so that
// a text shows one digit system and one percent sign, each number and percent sign made to run left
// to right (leftToRight); Mode::Plain always writes ASCII digits, "." and "%" (files, CSV, logs).

#include <QChar>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>
#include <variant>

namespace platform {

class FormatArg
{
public:
    FormatArg(int v) : m_v(qint64(v)) {}
    FormatArg(long v) : m_v(qint64(v)) {}
    FormatArg(long long v) : m_v(qint64(v)) {}
    FormatArg(unsigned v) : m_v(quint64(v)) {}
    FormatArg(unsigned long v) : m_v(quint64(v)) {}
    FormatArg(unsigned long long v) : m_v(quint64(v)) {}
    FormatArg(double v) : m_v(v) {}
    FormatArg(const QString &v) : m_v(v) {}
    FormatArg(const char *v) : m_v(QString::fromUtf8(v)) {}
    FormatArg(QChar v) : m_v(v) {}
    const auto &value() const { return m_v; }
private:
    std::variant<qint64, quint64, double, QString, QChar> m_v;
};

namespace Format {

enum class Mode { Localized, Plain };

// Formats, or nullopt when the format is malformed or a conversion does not match its argument
// (or the count differs).
std::optional<QString> tryFormat(const QString &format, const QList<FormatArg> &args,
                                 Mode mode = Mode::Plain, const QLocale &locale = QLocale());

// Code's own formats: formats, or on a mismatch logs the error and answers the format unchanged.
QString plain(const QString &format, const QList<FormatArg> &args);
QString localized(const QString &format, const QList<FormatArg> &args,
                  const QLocale &locale = QLocale());

// The text of key in a string table, formatted in the localized mode. A table text whose
// conversions differ from the key's (a malformed translation) falls back to the key.
QString fromTable(const QString &key, const QList<FormatArg> &args,
                  const QString &table = QStringLiteral("Localizable"),
                  const QLocale &locale = QLocale());

// True when both formats take the same conversions in the same order.
bool sameConversions(const QString &a, const QString &b);

// The locale's text of a number, a percent sign, a date or a time, made to run left to right in a
// left-to-right line wherever it stands (a value label, a menu line, a sentence), whatever letters
// it holds: the marks the locale writes for right-to-left text (the Arabic letter mark U+061C of an
// Arabic percent or minus sign, the right-to-left mark U+200F of an Arabic date) become
// left-to-right marks (U+200E), and a left-to-right mark follows each run of Arabic-Indic digits
// (whose kind of number would turn the text between two numbers around, "845 (84%)"), each word of
// a right-to-left script (an AM/PM sign, a month's name: the word keeps its own order, the text
// around it does not turn) and each digit of a right-to-left script (Adlam). A text whose first
// strong letter is right to left begins with a left-to-right mark. The locale's digits and letters
// stay; a text without right-to-left letters, marks or Arabic numbers comes back unchanged.
// Applying it twice changes nothing more. Not for files: their numbers are the C locale's, and
// their texts carry no direction marks (withoutDirectionMarks).
QString leftToRight(const QString &text);

// A share (0..1) as a whole percentage in the locale's digits and percent sign, halves to even,
// made to run left to right ("60%", "٦٠‎٪‎"): every percentage a window shows of a share.
QString wholePercentage(double share, const QLocale &locale = QLocale());

// The text without the marks and controls of direction (U+061C, U+200E, U+200F, the embeddings,
// overrides and isolates U+202A..U+202E, U+2066..U+2069): for a locale's text written to a file.
QString withoutDirectionMarks(const QString &text);

} // namespace Format
} // namespace platform

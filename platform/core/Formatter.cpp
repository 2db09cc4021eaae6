/*
 * Formats printf-style strings, with sequential or numbered arguments such as "%1$@" and "%2$.2f",
 * into QStrings, and writes text so that it keeps a left-to-right order in bidirectional display.
 * parse() splits a format into literal pieces and conversions, and checks that every argument
 * position is used with one argument class. formatChecked() turns each conversion into text
 * through convert(), which runs snprintf in the C locale; in the localized mode it then swaps in
 * the locale's digits, decimal point and minus sign. formatOrLog() falls back to the unformatted
 * text and logs why. fromTable() takes a translation from the bundle only when it takes the same
 * argument classes as its key.
 */
#include "platform/core/Formatter.h"

#include "platform/core/Bundle.h"
#include "platform/core/Log.h"


#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>
#include <string>

namespace platform {

namespace {


// Widths and precisions above this are taken as a malformed format (no text needs them, and they
// would let a translation ask for megabytes of padding).
constexpr int kMaxWidth = 512;

// What a conversion takes from its argument.
enum class ArgClass { Integer, Real, Object, Character };

struct Conversion
{
    int position = 0;       // 1-based argument number
    QString flags;          // subset of "-+ 0#"
    int width = -1;         // -1: none
    int precision = -1;     // -1: none
    QChar conversion;       // d i u x X c f F e E g G @
    // parse() sets this from the conversion letter, and convert() switches on it rather than on
    // the letter.
    ArgClass argClass = ArgClass::Object;
};

// One part of the output: a literal, a conversion, or "%%".
struct Piece
{
    QString literal;                    // used when !isConversion
    bool isConversion = false;
    Conversion conversion;
    bool isPercentSign = false;         // "%%": the locale's percent sign in the localized mode
};

struct Parsed
{
    QList<Piece> pieces;
    // The highest position used; exactly this many arguments must be given.
    int argumentCount = 0;
    // The class each argument position takes (index 0 is argument 1).
    QList<ArgClass> classes;
};

bool isIntegerConversion(QChar c)
{
    return c == u'd' || c == u'i' || c == u'u' || c == u'x' || c == u'X';
}

bool isRealConversion(QChar c)
{
    return c == u'f' || c == u'F' || c == u'e' || c == u'E' || c == u'g' || c == u'G';
}

// Reads a decimal number at i (digits only); -1 when there is none, -2 when it is too large.
int readNumber(const QString &s, qsizetype &i)
{
    // QChar::isDigit also accepts digits of other scripts; the check for values above 127 keeps
    // only ASCII digits.
    if (i >= s.size() || !s.at(i).isDigit() || s.at(i).unicode() > 127)
        return -1;
    qint64 n = 0;
    while (i < s.size() && s.at(i).unicode() >= '0' && s.at(i).unicode() <= '9') {
        n = n * 10 + (s.at(i).unicode() - '0');
        // Reading stops once the value passes kMaxWidth, so long digit runs cannot overflow:
        // "99999" fails at 999, which is above 512.
        if (n > kMaxWidth)
            return -2;
        ++i;
    }
    return int(n);
}

// Parses format into literal pieces and conversions; on failure answers nullopt and the reason.
std::optional<Parsed> parse(const QString &format, QString *reason)
{
    Parsed result;
    QString literal;
    // Unnumbered conversions take positions 1, 2, 3 in order; mixing them with "n$" forms fails
    // below.
    int nextSequential = 0;
    bool anyPositional = false;
    bool anySequential = false;
    auto fail = [&](const QString &why) {
        if (reason)
            *reason = why;
        return std::optional<Parsed>();
    };

    qsizetype i = 0;
    while (i < format.size()) {
        const QChar ch = format.at(i);
        if (ch != u'%') {
            literal += ch;
            ++i;
            continue;
        }
        const qsizetype start = i;
        ++i;
        if (i >= format.size())
            return fail(QStringLiteral("a lone '%' at the end"));
        // "%%" gets its own piece so that the localized mode can replace it with the locale's
        // percent sign.
        if (format.at(i) == u'%') {
            if (!literal.isEmpty()) {
                result.pieces.append(Piece{literal, false, {}});
                literal.clear();
            }
            result.pieces.append(Piece{QStringLiteral("%"), false, {}, true});
            ++i;
            continue;
        }

        Conversion c;
        // Position "n$".
        qsizetype save = i;
        const int number = readNumber(format, i);
        // Digits followed by '$' give a position; otherwise they were a width and i is rewound. In
        // "%5d", 5 is read, no '$' follows, and i goes back to the '5'. A too-large number (-2)
        // before '$' fails as an invalid position.
        if (number != -1 && i < format.size() && format.at(i) == u'$') {
            if (number <= 0)
                return fail(QStringLiteral("invalid argument position at %1").arg(start));
            c.position = number;
            ++i;
            anyPositional = true;
        } else {
            i = save;
            c.position = ++nextSequential;
            anySequential = true;
        }
        if (anyPositional && anySequential)
            return fail(QStringLiteral("numbered and unnumbered conversions mixed"));

        // The unified log's privacy annotations ("%{public}@") carry no formatting meaning.
        if (i < format.size() && format.at(i) == u'{') {
            const qsizetype close = format.indexOf(u'}', i);
            if (close < 0)
                return fail(QStringLiteral("unterminated '{' at %1").arg(start));
            const QString annotation = format.mid(i + 1, close - i - 1);
            if (annotation != u"public" && annotation != u"private")
                return fail(QStringLiteral("unknown annotation '%1'").arg(annotation));
            i = close + 1;
        }

        // Each flag is kept once, in order of first appearance: "%--5d" keeps "-".
        while (i < format.size() && QStringView(u"-+ 0#").contains(format.at(i))) {
            if (!c.flags.contains(format.at(i)))
                c.flags += format.at(i);
            ++i;
        }
        if (i < format.size() && format.at(i) == u'*')
            return fail(QStringLiteral("'*' width or precision is not supported"));
        c.width = readNumber(format, i);
        if (c.width == -2)
            return fail(QStringLiteral("width too large at %1").arg(start));
        if (i < format.size() && format.at(i) == u'.') {
            ++i;
            if (i < format.size() && format.at(i) == u'*')
                return fail(QStringLiteral("'*' width or precision is not supported"));
            c.precision = readNumber(format, i);
            if (c.precision == -2)
                return fail(QStringLiteral("precision too large at %1").arg(start));
            if (c.precision == -1)
                c.precision = 0;    // "%.f" is precision 0
        }

        // Length modifiers: all integers are handled at 64 bits, so only their presence is checked.
        QString length;
        // Integers accept "l", "ll" or "q"; reals accept only "l"; '@' and 'c' accept none, as
        // checked below.
        while (i < format.size() && (format.at(i) == u'l' || format.at(i) == u'q')) {
            length += format.at(i);
            ++i;
        }
        if (length.size() > 2 || length == u"lq" || length == u"ql" || length == u"qq")
            return fail(QStringLiteral("invalid length modifier at %1").arg(start));
        if (i >= format.size())
            return fail(QStringLiteral("incomplete conversion at the end"));
        c.conversion = format.at(i);
        ++i;

        if (isIntegerConversion(c.conversion)) {
            c.argClass = ArgClass::Integer;
            // '#' is accepted only for x and X.
            if (c.flags.contains(u'#') && c.conversion != u'x' && c.conversion != u'X')
                return fail(QStringLiteral("flag '#' with %%%1").arg(c.conversion));
        } else if (isRealConversion(c.conversion)) {
            c.argClass = ArgClass::Real;
            if (length.size() > 1 || length == u"q")
                return fail(QStringLiteral("invalid length modifier at %1").arg(start));
        } else if (c.conversion == u'@' || c.conversion == u'c') {
            c.argClass = c.conversion == u'@' ? ArgClass::Object : ArgClass::Character;
            if (!length.isEmpty())
                return fail(QStringLiteral("length modifier with %%%1").arg(c.conversion));
            if (c.conversion == u'c' && c.precision >= 0)
                return fail(QStringLiteral("precision with %c"));
        } else {
            return fail(QStringLiteral("unknown conversion '%1' at %2").arg(c.conversion).arg(start));
        }

        if (!literal.isEmpty()) {
            result.pieces.append(Piece{literal, false, {}});
            literal.clear();
        }
        Piece piece;
        piece.isConversion = true;
        piece.conversion = c;
        result.pieces.append(piece);

        // Positions not yet seen are filled with Object; the pass below sets each one from its
        // conversions.
        if (result.classes.size() < c.position)
            result.classes.resize(c.position, ArgClass::Object);
        result.argumentCount = std::max(result.argumentCount, c.position);
    }
    if (!literal.isEmpty())
        result.pieces.append(Piece{literal, false, {}});

    // Every argument is taken, each by conversions of one class.
    QList<bool> seen(result.argumentCount, false);
    for (const Piece &p : std::as_const(result.pieces)) {
        if (!p.isConversion)
            continue;
        const int index = p.conversion.position - 1;
        // A position may appear twice with one class, as in "%1$d … %1$x", but not with two, as in
        // "%1$d … %1$@".
        if (seen[index] && result.classes[index] != p.conversion.argClass)
            return fail(QStringLiteral("argument %1 used by conversions of different kinds").arg(index + 1));
        seen[index] = true;
        result.classes[index] = p.conversion.argClass;
    }
    // A gap fails: "%1$@ %3$@" leaves argument 2 unused.
    if (seen.contains(false))
        return fail(QStringLiteral("argument %1 is not used").arg(seen.indexOf(false) + 1));
    return result;
}

// snprintf in the "C" locale, whatever the process's LC_NUMERIC: the format is always one built
// here from a validated conversion, never text from outside.
template <typename T>
QString cFormat(const std::string &cFormatString, T value)
{
    // The locale is created once and reused. uselocale switches only the calling thread's locale,
    // and the previous one is restored afterwards.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const locale_t previous = cLocale ? uselocale(cLocale) : locale_t(nullptr);
    // A first call with a null buffer measures the length, and the second writes into room for the
    // terminator, which is then trimmed. A negative result leaves the text empty.
    const int needed = std::snprintf(nullptr, 0, cFormatString.c_str(), value);
    std::string buffer;
    if (needed > 0) {
        buffer.resize(size_t(needed) + 1);
        std::snprintf(buffer.data(), buffer.size(), cFormatString.c_str(), value);
        buffer.resize(size_t(needed));
    }
    if (previous)
        uselocale(previous);
    // Latin-1 is enough here, because C-locale output of these conversions is ASCII.
    return QString::fromLatin1(buffer.data(), qsizetype(buffer.size()));
}

// Rebuilds a C conversion spec from the parsed parts: flags "-", width 8, precision 2 and "f" give
// "%-8.2f".
std::string cSpec(const Conversion &c, const char *lengthAndConversion)
{
    std::string spec = "%";
    spec += c.flags.toStdString();
    if (c.width >= 0)
        spec += std::to_string(c.width);
    if (c.precision >= 0) {
        spec += '.';
        spec += std::to_string(c.precision);
    }
    spec += lengthAndConversion;
    return spec;
}

QString pad(const QString &text, const Conversion &c)
{
    // Width counts UTF-16 units, and only the '-' flag is used here: it puts the padding on the
    // right.
    if (c.width < 0 || text.size() >= c.width)
        return text;
    const QString fill(c.width - text.size(), u' ');
    return c.flags.contains(u'-') ? text + fill : fill + text;
}

// A number written in the C locale, in the locale's digits, decimal point and minus sign (as
// QLocale writes numbers), so that numbers from formats match those QLocale writes beside them.
QString localizedNumber(const QString &text, const QLocale &locale)
{
    // The first code point of zeroDigit() is the locale's zero, and each digit is offset from it,
    // so '7' becomes that zero plus 7.
    const QList<uint> zero = locale.zeroDigit().toUcs4();
    const char32_t zeroCode = zero.isEmpty() ? U'0' : char32_t(zero.first());
    // A locale that writes numbers as C does gets the text back as it is, with no direction marks
    // added.
    if (zeroCode == U'0' && locale.decimalPoint() == QLatin1String(".") && locale.negativeSign() == QLatin1String("-"))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (ch >= u'0' && ch <= u'9') {
            const char32_t digit = zeroCode + char32_t(ch.unicode() - u'0');
            out += QString::fromUcs4(&digit, 1);
        } else if (ch == u'.') {
            out += locale.decimalPoint();
        } else if (ch == u'-') {
            out += locale.negativeSign();
        } else {
            out += ch;
        }
    }
    // leftToRight keeps the minus sign and the digits in their order beside right-to-left text.
    return Format::leftToRight(out);
}

// The plain description of a number, as %@ prints it.
QString describe(const FormatArg &arg)
{
    const auto &v = arg.value();
    if (const auto *i = std::get_if<qint64>(&v))
        return QString::number(*i);
    if (const auto *u = std::get_if<quint64>(&v))
        return QString::number(*u);
    // QLocale::FloatingPointShortest gives the shortest text that reads back as the same double,
    // so 0.1 gives "0.1" and 2.5 gives "2.5".
    if (const auto *d = std::get_if<double>(&v))
        return QString::number(*d, 'g', QLocale::FloatingPointShortest);
    if (const auto *s = std::get_if<QString>(&v))
        return *s;
    return QString(std::get<QChar>(v));
}

std::optional<QString> convert(const Conversion &c, const FormatArg &arg, Format::Mode mode,
                               const QLocale &locale, QString *reason)
{
    const auto &v = arg.value();
    auto mismatch = [&](const char *expected) {
        if (reason)
            *reason = QStringLiteral("argument %1 is not %2 for %%%3").arg(c.position).arg(
                QLatin1String(expected)).arg(c.conversion);
        return std::optional<QString>();
    };

    switch (c.argClass) {
    case ArgClass::Integer: {
        // Signed and unsigned arguments are both taken as 64 bits, so %d of the largest quint64
        // prints -1, and %u of -1 prints 18446744073709551615.
        quint64 bits = 0;
        if (const auto *i = std::get_if<qint64>(&v))
            bits = quint64(*i);
        else if (const auto *u = std::get_if<quint64>(&v))
            bits = *u;
        else
            return mismatch("an integer");
        const char16_t conv = c.conversion.unicode();
        const bool localizedMode = mode == Format::Mode::Localized;
        if (conv == u'd' || conv == u'i') {
            const QString text = cFormat(cSpec(c, "lld"), static_cast<long long>(bits));
            return localizedMode ? localizedNumber(text, locale) : text;
        }
        if (conv == u'u') {
            const QString text = cFormat(cSpec(c, "llu"), static_cast<unsigned long long>(bits));
            return localizedMode ? localizedNumber(text, locale) : text;
        }
        // Hexadecimal is never localized.
        return cFormat(cSpec(c, conv == u'x' ? "llx" : "llX"), static_cast<unsigned long long>(bits));
    }
    case ArgClass::Real: {
        const auto *d = std::get_if<double>(&v);
        if (!d)
            return mismatch("a real");
        // The letter is one of f F e E g G, so it serves directly as the C conversion.
        const char suffix[2] = {char(c.conversion.unicode()), 0};
        const QString text = cFormat(cSpec(c, suffix), *d);
        return mode == Format::Mode::Localized ? localizedNumber(text, locale) : text;
    }
    case ArgClass::Character: {
        QString text;
        if (const auto *ch = std::get_if<QChar>(&v)) {
            text = QString(*ch);
        } else {
            qint64 code = -1;
            if (const auto *i = std::get_if<qint64>(&v))
                code = *i;
            else if (const auto *u = std::get_if<quint64>(&v))
                code = *u > 0x10FFFF ? -1 : qint64(*u);
            else
                return mismatch("a character");
            // Negative codes, codes past 0x10FFFF and lone surrogate halves (0xD800 to 0xDFFF) are
            // rejected as not being characters.
            if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return mismatch("a valid character code");
            const char32_t c32 = char32_t(code);
            text = QString::fromUcs4(&c32, 1);
        }
        return pad(text, c);
    }
    case ArgClass::Object: {
        QString text = describe(arg);
        // Precision truncates %@ text in UTF-16 units: "%.3@" of "abcdef" gives "abc".
        if (c.precision >= 0 && text.size() > c.precision)
            text.truncate(c.precision);
        return pad(text, c);
    }
    }
    return std::nullopt;
}

std::optional<QString> formatChecked(const QString &format, const QList<FormatArg> &args,
                                     Format::Mode mode, const QLocale &locale, QString *reason)
{
    const std::optional<Parsed> parsed = parse(format, reason);
    if (!parsed)
        return std::nullopt;
    // Too many arguments fail just as too few do.
    if (parsed->argumentCount != args.size()) {
        if (reason)
            *reason = QStringLiteral("%1 arguments given for %2 conversions")
                          .arg(args.size()).arg(parsed->argumentCount);
        return std::nullopt;
    }
    QString out;
    for (const Piece &piece : parsed->pieces) {
        // In the plain mode "%%" falls through to its literal "%".
        if (piece.isPercentSign && mode == Format::Mode::Localized) {
            out += Format::leftToRight(locale.percent());
            continue;
        }
        if (!piece.isConversion) {
            out += piece.literal;
            continue;
        }
        const std::optional<QString> text =
            convert(piece.conversion, args.at(piece.conversion.position - 1), mode, locale, reason);
        if (!text)
            return std::nullopt;
        out += *text;
    }
    return out;
}

QString formatOrLog(const QString &format, const QList<FormatArg> &args, Format::Mode mode,
                    const QLocale &locale)
{
    QString reason;
    if (std::optional<QString> text = formatChecked(format, args, mode, locale, &reason))
        return *text;
    qCCritical(lcResources).noquote() << QStringLiteral("Formatter: cannot format \"%1\": %2.")
                                             .arg(format, reason);
    // On failure the format itself is returned, conversions and all, rather than an empty string.
    return format;
}

} // namespace

namespace Format {

std::optional<QString> tryFormat(const QString &format, const QList<FormatArg> &args, Mode mode,
                                 const QLocale &locale)
{
    // Nothing is logged here; the caller sees only nullopt.
    return formatChecked(format, args, mode, locale, nullptr);
}

QString plain(const QString &format, const QList<FormatArg> &args)
{
    // The plain mode uses C conventions throughout and keeps "%%" as "%".
    return formatOrLog(format, args, Mode::Plain, QLocale::c());
}

QString localized(const QString &format, const QList<FormatArg> &args, const QLocale &locale)
{
    return formatOrLog(format, args, Mode::Localized, locale);
}

QString leftToRight(const QString &text)
{
    constexpr char32_t kArabicLetterMark = 0x061C;
    constexpr char32_t kRightToLeftMark = 0x200F;
    constexpr char32_t kLeftToRightMark = 0x200E;
    const auto isMark = [](char32_t c) {
        return c == kArabicLetterMark || c == kRightToLeftMark || c == kLeftToRightMark;
    };
    const auto isRightToLeft = [](char32_t c) {
        const QChar::Direction direction = QChar::direction(c);
        return direction == QChar::DirR || direction == QChar::DirAL;
    };
    const QList<uint> codes = text.toUcs4();
    bool turns = false;
    // Text with no right-to-left letters and no Arabic numbers is returned unchanged.
    for (const uint c : codes)
        turns = turns || isRightToLeft(c) || QChar::direction(c) == QChar::DirAN;
    if (!turns)
        return text;

    // What the last characters written need before the next one, so that it cannot join them in
    // a run that turns around: nothing; the end of a right-to-left word (its letters and marks);
    // the end of a run of Arabic numbers; the end of one right-to-left digit.
    enum class Open { Nothing, Word, Number, Digit };
    Open open = Open::Nothing;
    QString out;
    out.reserve(text.size() + 8);
    const auto append = [&out](char32_t c) { out += QString::fromUcs4(&c, 1); };

    // A text whose first strong letter is right to left begins with a left-to-right mark, so that
    // a line that takes its direction from its first letter (a menu or tooltip of another process)
    // still runs left to right.
    for (const uint c : codes) {
        if (isMark(c))
            break;   // becomes a left-to-right mark
        const QChar::Direction direction = QChar::direction(c);
        if (direction == QChar::DirL)
            break;
        if (direction == QChar::DirR || direction == QChar::DirAL) {
            append(kLeftToRightMark);
            break;
        }
    }
    for (const uint c : codes) {
        // Every existing mark, right-to-left ones included, is written as a left-to-right mark,
        // which also closes any open run.
        if (isMark(c)) {
            append(kLeftToRightMark);
            open = Open::Nothing;
            continue;
        }
        const QChar::Direction direction = QChar::direction(c);
        const bool digit = QChar::isDigit(c);
        const bool rightToLeft = direction == QChar::DirR || direction == QChar::DirAL;
        // Nonspacing marks continue whatever is open; a word continues with right-to-left letters
        // that are not digits, and a number continues with Arabic numbers.
        const bool continues = direction == QChar::DirNSM
                               || (open == Open::Word && rightToLeft && !digit)
                               || (open == Open::Number && direction == QChar::DirAN);
        // Example: two Hebrew letters followed by "1" become LRM, the letters, LRM, "1". The word
        // is open, '1' does not continue it, so a mark goes between them.
        if (open != Open::Nothing && !continues) {
            append(kLeftToRightMark);
            open = Open::Nothing;
        }
        append(c);
        if (rightToLeft)
            open = digit ? Open::Digit : Open::Word;   // digits of a right-to-left script stand alone
        else if (direction == QChar::DirAN && (digit || open == Open::Number))
            open = Open::Number;
        else if (direction != QChar::DirNSM)
            open = Open::Nothing;
    }
    // Closes a run left open at the end, so that text placed after this one cannot join it.
    if (open != Open::Nothing)
        append(kLeftToRightMark);
    return out;
}

QString wholePercentage(double share, const QLocale &locale)
{
    // std::nearbyint rounds in the current rounding mode, which is ties-to-even by default: 0.125
    // gives 12 and 0.375 gives 38, followed by the locale's percent sign.
    return leftToRight(locale.toString(qint64(std::nearbyint(share * 100.0))) + locale.percent());
}

QString withoutDirectionMarks(const QString &text)
{
    QString out = text;
    out.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        // Removes the Arabic letter mark, the left-to-right and right-to-left marks, the embedding
        // and override controls U+202A to U+202E, and the isolates U+2066 to U+2069.
        return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E)
               || (u >= 0x2066 && u <= 0x2069);
    });
    return out;
}

bool sameConversions(const QString &a, const QString &b)
{
    const std::optional<Parsed> pa = parse(a, nullptr);
    const std::optional<Parsed> pb = parse(b, nullptr);
    // Only the argument classes by position are compared; widths, flags and literal text may
    // differ, and a format that fails to parse never matches.
    return pa && pb && pa->classes == pb->classes;
}

QString fromTable(const QString &key, const QList<FormatArg> &args, const QString &table,
                  const QLocale &locale)
{
    const QString text = Bundle::main().localizedString(key, QString(), table);
    // With a null default, localizedString answers the key itself when no table has it, so a text
    // equal to the key means it is untranslated.
    if (text != key) {
        QString reason;
        // A translation that takes other argument classes is not formatted; the key's own format
        // is used instead.
        if (!sameConversions(key, text)) {
            qCCritical(lcResources).noquote()
                << QStringLiteral("Formatter: the text of \"%1\" in table %2 takes other arguments "
                                  "than its key; using the key.").arg(key, table);
        } else if (std::optional<QString> formatted =
                       formatChecked(text, args, Mode::Localized, locale, &reason)) {
            return *formatted;
        } else {
            qCCritical(lcResources).noquote()
                << QStringLiteral("Formatter: cannot format the text of \"%1\" in table %2: %3; "
                                  "using the key.").arg(key, table, reason);
        }
    }
    // Reached when the key is untranslated or its translation was rejected; the key itself serves
    // as the format.
    return formatOrLog(key, args, Mode::Localized, locale);
}

} // namespace Format
} // namespace platform

/*
 * Lays a text out as one unwrapped left-to-right line and cuts it into pieces: a right-to-left
 * word with its marks, or one other drawn character. Each piece is then measured from the glyph
 * runs of its characters. The text passes when the left edges rise in logical order; the failure
 * text lists the pieces sorted by their left edge. Alongside are a check that every digit belongs
 * to a locale's ten digits, a list of right-to-left locales, and the escaping used in every
 * message.
 */
#include "common/LeftToRightReading.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <limits>

namespace ltr_reading {

namespace {

// A span of text in UTF-16 units. left starts at the largest double and right at the lowest, so
// the first glyph sets both; left > right afterwards means no glyph was drawn for the span.
struct Piece
{
    int from = 0;
    int length = 0;
    double left = std::numeric_limits<double>::max();
    double right = std::numeric_limits<double>::lowest();
};

// Sets length to 2 for a surrogate pair and 1 otherwise, so the caller steps by it; an unpaired
// surrogate comes back as itself.
char32_t codeAt(const QString &text, int i, int *length)
{
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
    }
    *length = 1;
    return text.at(i).unicode();
}

bool isRightToLeftLetter(char32_t c)
{
    const QChar::Direction d = QChar::direction(c);
    // A digit never joins a word, even where its direction is R or AL, so each digit stays a piece
    // of its own.
    return (d == QChar::DirR || d == QChar::DirAL) && !QChar::isDigit(c);
}

bool isSkipped(char32_t c)
{
    // Blanks and format characters, among them the direction marks, end a word and make no piece.
    return QChar::isSpace(c) || QChar::category(c) == QChar::Other_Format;
}

QList<Piece> pieces(const QString &text)
{
    QList<Piece> out;
    bool inWord = false;
    for (int i = 0; i < text.size();) {
        int length = 0;
        const char32_t c = codeAt(text, i, &length);
        const bool mark = QChar::direction(c) == QChar::DirNSM;
        if (isSkipped(c)) {
            inWord = false;
        } else if ((mark && !out.isEmpty() && out.last().from + out.last().length == i)
                   || (inWord && isRightToLeftLetter(c))) {
            out.last().length += length;   // the word or the character it marks goes on
        } else {
            out.append(Piece{i, length});
            // A Latin letter, digit or sign leaves inWord false, so the character after it always
            // starts a new piece.
            inWord = isRightToLeftLetter(c);
        }
        i += length;
    }
    return out;
}

} // namespace

QString escaped(const QString &text)
{
    QString out;
    for (const char32_t c : text.toUcs4()) {
        // Printable ASCII is kept; anything else becomes at least four lowercase hex digits, e.g.
        // U+200F gives "<200f>".
        if (c >= 0x20 && c < 0x7F)
            out += QChar(c);
        else
            out += QStringLiteral("<%1>").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    return out;
}

QString drawnOutOfOrder(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // An empty text gives no valid line; it counts as in order.
    if (!line.isValid())
        return text.isEmpty() ? QString() : QStringLiteral("no line laid out");
    line.setLineWidth(1.0e6);
    layout.endLayout();

    QList<Piece> all = pieces(text);
    for (Piece &piece : all) {
        for (const QGlyphRun &run : line.glyphRuns(piece.from, piece.length)) {
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(glyphs);
            for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
                // A glyph without an advance counts as zero wide.
                const double advance = g < advances.size() ? advances.at(g).x() : 0.0;
                piece.left = std::min(piece.left, positions.at(g).x());
                piece.right = std::max(piece.right, positions.at(g).x() + advance);
            }
        }
        if (piece.left > piece.right)
            return QStringLiteral("\"%1\" is not drawn").arg(escaped(text.mid(piece.from, piece.length)));
    }
    QList<Piece> visual = all;
    // The sorted copy only builds the message; the order check below runs over the pieces in
    // logical order.
    std::stable_sort(visual.begin(), visual.end(), [](const Piece &a, const Piece &b) { return a.left < b.left; });
    // Each piece begins right of where the one before begins (kerning may draw it into the end of
    // the one before: "Tu").
    for (qsizetype i = 1; i < all.size(); ++i) {
        // Equal left edges count as out of order as well.
        if (all.at(i).left <= all.at(i - 1).left) {
            QStringList drawn;
            for (const Piece &piece : visual)
                drawn.append(escaped(text.mid(piece.from, piece.length)));
            return QStringLiteral("drawn as %1: \"%2\" stands left of \"%3\"")
                .arg(drawn.join(QLatin1Char('|')), escaped(text.mid(all.at(i).from, all.at(i).length)),
                     escaped(text.mid(all.at(i - 1).from, all.at(i - 1).length)));
        }
    }
    return {};
}

QString foreignDigits(const QString &text, const QLocale &locale)
{
    const QList<uint> zero = locale.zeroDigit().toUcs4();
    // The zero digit is a string and may be a surrogate pair, hence toUcs4; an empty one falls
    // back to '0'. Accepted digits are zeroCode to zeroCode + 9: with '0' as zero, '7' passes and
    // U+0660 comes back as "<0660>".
    const char32_t zeroCode = zero.isEmpty() ? U'0' : char32_t(zero.first());
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isDigit(c) && (c < zeroCode || c > zeroCode + 9))
            return escaped(QString::fromUcs4(&c, 1));
    }
    return {};
}

QList<QLocale> rightToLeftLocales()
{
    QList<QLocale> out;
    // The Any values match every locale Qt has data for.
    for (const QLocale &locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        if (locale.textDirection() == Qt::RightToLeft)
            out.append(locale);
    }
    return out;
}

} // namespace ltr_reading

#pragma once
// How a text reads when a left-to-right line draws it, for the tests of right-to-left locales.
//
// The text is laid out as one left-to-right paragraph (QTextLayout, as a label of a left-to-right
// window sets it from its left edge) and cut into its logical pieces: each word of a right-to-left
// script with its marks is one piece (its letters keep their own order), every other character that
// is drawn (a digit, a sign, a Latin letter) is a piece of its own; blanks and direction marks are
// not pieces. The text reads in its logical order when each piece is drawn right of the one before.

#include <QFont>
#include <QList>
#include <QLocale>
#include <QString>

namespace ltr_reading {

// Empty when the pieces of text are drawn left to right in their logical order; otherwise the text
// as drawn (pieces in visual order, separated by "|") and the first piece out of its place.
QString drawnOutOfOrder(const QString &text, const QFont &font = QFont());

// Empty when every digit of text is one of the locale's ten digits; otherwise the first digit that
// is not.
QString foreignDigits(const QString &text, const QLocale &locale);

// Every locale Qt knows whose texts run right to left (ar_EG, ar_SA, fa_IR, he_IL, ur_PK, ps_AF ...).
QList<QLocale> rightToLeftLocales();

// The text with its direction marks and non-ASCII characters written as <hex> codes, for messages.
QString escaped(const QString &text);

} // namespace ltr_reading

#pragma once
// The CSV format of the application's exports (the history curves, the capacity log).
//
// - The whole text is written in UTF-8 without a byte-order mark, atomically.
// - Every record, the header included, ends with one line feed; no carriage returns are written.
// - Fields are separated by one comma, with no added spaces.
// - Text fields (names, dates) go through quotedCSVField(): a text that begins with "=", "+", "-",
//   "@", TAB or carriage return first gets a leading apostrophe, so that a spreadsheet never takes
//   a name from outside for a formula; then a text that holds a comma, space, TAB, carriage return,
//   line feed or double quote is written between double quotes, each inner double quote doubled
//   (RFC 4180); any other text is written bare.
// - Numbers are written bare in the C locale (csvNumberField: "%f", six decimals).
// - An empty cell (no value) is an empty quoted field: kCSVEmptyField.

#include <QString>

// The characters that make a text field quoted, besides the double quote: comma, space, TAB,
// carriage return, line feed.
inline const QString kCSVQuotingCharacters = QStringLiteral(", \t\r\n");
inline const QString kCSVEmptyField = QStringLiteral("\"\"");

// The text as one field. A null text or a null character set answers a null text.
QString quotedCSVField(const QString &text, const QString &characterSet = kCSVQuotingCharacters);
// A number with six decimals and a point, whatever the locale ("12.343750", "-0.500000").
QString csvNumberField(double value);

// "csv" and "public.comma-separated-values-text", offered to the save panel.
QString csvFileExtension();
QString csvFileTypeIdentifier();

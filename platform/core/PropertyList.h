#pragma once
// Reading and writing property lists (XML and binary) through libplist 2.2.
//
// Outside input is checked before libplist sees it: at most kMaxBytes bytes and kMaxDepth levels of
// nesting (counted on the raw bytes without recursion), since libplist 2.2 recurses per level.
// Every integer is read as a signed 64-bit value: libplist 2.2 has one unsigned integer kind, so a
// stored 18446744073709550563 reads as -1053, exactly as a registry number does.

#include "platform/core/PlistValue.h"

#include <QString>

namespace platform {

namespace PropertyList {

inline constexpr qsizetype kMaxBytes = 16 * 1024 * 1024;
inline constexpr int kMaxDepth = 256;

enum class Format { Xml, Binary };

// Parses an XML or binary property list. On failure answers nullopt and, when error is given,
// a one-line English reason ("too large", "nested too deeply", "not a property list", ...).
// A zero character in a dictionary key (in XML also in any text, raw or as a character reference
// to U+0000 or beyond U+10FFFF) is read as a substitute: U+FFFD, or U+001A in a binary list's ASCII
// key. *substitutions, when given, tells whether that happened.
std::optional<PlistValue> read(const QByteArray &bytes, QString *error = nullptr, bool *substitutions = nullptr);

// Reads a regular file (never a named pipe or a device); failures (missing, unreadable, no regular
// file, too large, malformed) as for read().
std::optional<PlistValue> readFile(const QString &path, QString *error = nullptr, bool *substitutions = nullptr);

// Serialises a value. Answers an empty array only when the value cannot be represented
// (a Null anywhere inside, or nesting deeper than kMaxDepth). libplist 2.2 limits: a date is
// kept to the microsecond within the 32-bit seconds range, a string ends at its first zero
// character, and a uid in XML is written as a {"CF$UID": n} dict (read back as that dict).
QByteArray write(const PlistValue &value, Format format);

// Serialises a dict whose keys are written in the order given (write() orders them by key); each key
// once. Fails as write() does.
QByteArray writeOrderedDict(const QList<std::pair<QString, PlistValue>> &entries, Format format);

} // namespace PropertyList
} // namespace platform

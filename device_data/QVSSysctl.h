#pragma once
// Reading values of the kernel's sysctl interface (served by platform::SystemFacts).
// None of these functions logs; each failure gives the value named below.

#include <QString>

#include <QtGlobal>

#include <optional>

// The most components a numeric path can have here.
inline constexpr quint32 kSysctlMaxMIBComponents = 5;

// Translates a sysctl name into its numeric path. mib must have room for kSysctlMaxMIBComponents
// components. Answers false (writing nothing) when name, mib or count is null, or the name does not
// resolve or resolves to no components or more than fit; else writes the components and their count.
bool sysctlMIBForName(const char *name, qint32 *mib, quint32 *count);

// The value at the path as an unsigned integer: its bytes (at most 8) read little-endian into a
// zeroed 64-bit integer, so a 4-byte value is not sign-extended. 0 when mib is null, count is 0,
// the path does not resolve or the value is longer than 8 bytes.
quint64 sysctlIntegerValue(const qint32 *mib, quint32 count);

// The value at the path as text: its bytes up to the first NUL (or the end of the value when it has
// none) decoded as UTF-8. The empty text when mib is null, count is 0 or the path does not resolve;
// nullopt (nil) when the bytes are not valid UTF-8.
std::optional<QString> sysctlStringValue(const qint32 *mib, quint32 count);

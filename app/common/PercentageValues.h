#pragma once
// Small integer forms of percentages and modes that the controller stores in 8 bits.

#include <QtGlobal>

#include <cmath>

// The whole percentage that the notification rules compare: p rounded half away from zero and held
// to the signed 8-bit range (-128 .. 127). Held, not cut: a cut to the low 8 bits would wrap, and
// -5000 % would read as 120 %. NaN reads as 0.
inline qint8 roundedPercentage(double p)
{
    if (std::isnan(p))
        return 0;
    const double r = std::round(p);   // halves away from zero
    if (r <= -128.0)
        return -128;
    if (r >= 127.0)
        return 127;
    return qint8(r);
}

// The low 8 bits of value as a signed number (300 reads 44, 255 reads -1): how the Dock display
// mode is read from the preferences.
inline qint8 lowEightBits(qint64 value)
{
    return qint8(quint8(quint64(value) & 0xFF));
}

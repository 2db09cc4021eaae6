/*
 * Converts between 16-bit GATT identifiers and full UUIDs with QBluetoothUuid, which places a
 * short value on the Bluetooth base UUID.
 */
#include "platform/BluetoothCentral.h"

#include <QBluetoothUuid>

namespace platform {

QUuid BluetoothCentral::uuid16(quint16 value)
{
    return QBluetoothUuid(value);
}

QString BluetoothCentral::uuidString(const QUuid &uuid)
{
    bool ok = false;
    // ok is set only for UUIDs on the base UUID; 0x2A19 then prints as "2A19", zero-padded to four
    // upper-case hex digits.
    const quint16 value = QBluetoothUuid(uuid).toUInt16(&ok);
    if (ok)
        return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace platform

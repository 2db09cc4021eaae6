#include "platform/BluetoothCentral.h"

#include "platform/dump/DumpFile.h"
#include "platform/dump/FakeBluetoothCentral.h"

#include <QBluetoothUuid>
#include <QTimer>

namespace platform {

namespace {
// Created on first use and never destroyed: its signals may still be connected at shutdown.
BluetoothCentral *s_shared = nullptr;
} // namespace

BluetoothCentral &BluetoothCentral::shared()
{
    if (!s_shared) {
        const DumpFile &dump = DumpFile::environment();
        if (dump.covers(QStringLiteral("Bluetooth"))) {
            auto fake = FakeBluetoothCentral::fromDump(dump.value(QStringLiteral("Bluetooth")));
            fake->setAutoDeliver(true);
            // The first state is announced from the event loop, as the live central does.
            FakeBluetoothCentral *central = fake.get();
            QTimer::singleShot(0, central, [central] { emit central->stateChanged(); });
            s_shared = fake.release();
        } else {
            s_shared = createLiveBluetoothCentral().release();
        }
    }
    return *s_shared;
}

void BluetoothCentral::setShared(std::unique_ptr<BluetoothCentral> central)
{
    delete s_shared;
    s_shared = central.release();
}

QUuid BluetoothCentral::uuid16(quint16 value)
{
    return QBluetoothUuid(value);
}

QString BluetoothCentral::uuidString(const QUuid &uuid)
{
    bool ok = false;
    const quint16 value = QBluetoothUuid(uuid).toUInt16(&ok);
    if (ok)
        return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace platform

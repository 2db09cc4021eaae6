#pragma once
// Records the Bluetooth device notifications posted on the default centre while it lives, as
// "added <serial> HID" / "removed <serial> LE", and checks that each user info holds exactly the
// serial number (text) and the HID flag (boolean).

#include "device_data/QVSBluetoothDeviceBattery.h"
#include "platform/core/NotificationCenter.h"

#include <QMetaType>
#include <QObject>
#include <QStringList>

#include <memory>

class BluetoothNotificationRecorder
{
public:
    BluetoothNotificationRecorder()
    {
        auto &center = platform::NotificationCenter::defaultCenter();
        for (const QString &name : {QVSBluetoothBatteryDeviceWasAddedNotification,
                                    QVSBluetoothBatteryDeviceWasRemovedNotification}) {
            center.addObserver(m_owner.get(), name, nullptr, [this](const platform::Notification &n) { record(n); });
        }
    }

    QStringList events() const { return m_events; }
    void clear() { m_events.clear(); }
    // Descriptions of user infos that were not exactly {serial text, HID flag boolean}.
    QStringList malformed() const { return m_malformed; }

private:
    void record(const platform::Notification &n)
    {
        const QVariant serial = n.userInfo.value(QVSBluetoothBatteryDeviceSerialNumberKey);
        const QVariant hid = n.userInfo.value(QVSBluetoothBatteryDeviceIsHIClass);
        if (n.object || n.userInfo.size() != 2 || serial.metaType().id() != QMetaType::QString
            || hid.metaType().id() != QMetaType::Bool)
            m_malformed << n.name;
        const QString kind = n.name == QVSBluetoothBatteryDeviceWasAddedNotification ? QStringLiteral("added")
                                                                                     : QStringLiteral("removed");
        m_events << kind + u' ' + serial.toString() + (hid.toBool() ? QStringLiteral(" HID") : QStringLiteral(" LE"));
    }

    std::unique_ptr<QObject> m_owner = std::make_unique<QObject>();
    QStringList m_events;
    QStringList m_malformed;
};

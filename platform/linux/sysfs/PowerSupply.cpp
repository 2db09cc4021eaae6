/*
 * Classifies one power supply from its type and scope attributes, and lists the status texts the
 * kernel uses; a missing attribute reads as an empty string.
 */
#include "platform/linux/sysfs/PowerSupply.h"

namespace platform {

const QStringList &PowerSupply::statuses()
{
    static const QStringList all = {QStringLiteral("Unknown"), QStringLiteral("Charging"),
                                    QStringLiteral("Discharging"), QStringLiteral("Not charging"),
                                    QStringLiteral("Full")};
    return all;
}

bool PowerSupply::isDeviceScope() const
{
    // A supply with no scope attribute gets an empty string here, so it counts as not Device
    // scope.
    return text(QStringLiteral("scope")).value_or(QString()).compare(u"Device", Qt::CaseInsensitive) == 0;
}

bool PowerSupply::isSystemBattery() const
{
    return type() == u"Battery" && !isDeviceScope();
}

bool PowerSupply::isExternalSupply() const
{
    const QString t = type();
    if (isDeviceScope())
        return false;
    // The type is read before the scope check. Apart from "BrickID", the USB types count only as
    // "USB" or with a "USB_" prefix.
    return t == u"Mains" || t == u"USB" || t.startsWith(u"USB_") || t == u"Wireless" || t == u"BrickID";
}

} // namespace platform

/*
 * Classifies a kernel power supply as a system battery or as an external supply. A supply whose
 * scope attribute is "Device", in any letter case, is neither.
 */
#include "platform/linux/PowerSupply.h"

namespace platform {

namespace {
bool isDeviceScope(const PowerSupply &s)
{
    return s.text(QStringLiteral("scope")).value_or(QString()).compare(u"Device", Qt::CaseInsensitive) == 0;
}
} // namespace

bool PowerSupply::isSystemBattery() const
{
    return type() == u"Battery" && !isDeviceScope(*this);
}

bool PowerSupply::isExternalSupply() const
{
    const QString t = type();
    if (isDeviceScope(*this))
        return false;
    return t == u"Mains" || t == u"USB" || t.startsWith(u"USB_") || t == u"Wireless" || t == u"BrickID";
}

} // namespace platform

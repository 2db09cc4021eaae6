#include "app/bluetooth/BluetoothBatteryPresentation.h"

#include "device_data/QVSBluetoothDeviceBattery.h"
#include "platform/core/Bundle.h"
#include "platform/core/Formatter.h"

#include <QLocale>
#include <QTextDocument>

#include <cmath>

namespace {

using platform::localized;

// Embeddings, overrides and isolates: a name could turn the rest of its line around with them.
bool isDirectionalControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

bool hasRightToLeftText(const QString &text)
{
    for (QChar c : text) {
        if (c.direction() == QChar::DirR || c.direction() == QChar::DirAL)
            return true;
    }
    return false;
}

} // namespace

QString BluetoothBatteryPresentation::shownDeviceName(const QVSBluetoothDeviceBattery *battery)
{
    const QString name = battery ? battery->deviceName() : QString();
    // Only the part that can be shown is looked at: a huge name costs no more than a short one.
    QString shown = name.left(kMaximumNameLength + 1);
    shown.removeIf(isDirectionalControl);
    for (QChar &c : shown) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    shown = shown.trimmed();
    if (shown.isEmpty())
        return localized(QStringLiteral("Unnamed device"));
    if (name.size() > kMaximumNameLength) {
        shown = shown.left(kMaximumNameLength - 1);
        // Never end on half of a surrogate pair.
        if (!shown.isEmpty() && shown.back().isHighSurrogate())
            shown.chop(1);
        shown += QChar(0x2026);
    }
    return shown;
}

QString BluetoothBatteryPresentation::levelText(double fraction)
{
    if (!std::isfinite(fraction) || fraction < 0.0 || fraction > 1.0)
        return localized(QStringLiteral("unknown"));
    return platform::Format::wholePercentage(fraction);
}

QString BluetoothBatteryPresentation::lowText(const QVSBluetoothDeviceBattery *battery)
{
    if (!battery || !battery->canIndicateBatteryLow())
        return localized(QStringLiteral("Not reported"));
    return localized(battery->isBatteryLow() ? QStringLiteral("Yes") : QStringLiteral("No"));
}

QString BluetoothBatteryPresentation::menuTitlePresentingBattery(const QVSBluetoothDeviceBattery *battery)
{
    if (!battery)
        return QString();
    QString name = shownDeviceName(battery);
    // A right-to-left name keeps to itself: the level after it stays where it belongs.
    if (hasRightToLeftText(name))
        name = QChar(0x2068) + name + QChar(0x2069);
    return platform::Format::fromTable(QStringLiteral("%@: %@"), {name, levelText(battery->currentCapacityPercentage())});
}

QString BluetoothBatteryPresentation::menuItemText(const QString &plainText)
{
    QString text = plainText;
    text.replace(u'&', QStringLiteral("&&"));
    return text;
}

QString BluetoothBatteryPresentation::toolTipText(const QString &plainText)
{
    return Qt::convertFromPlainText(plainText, Qt::WhiteSpaceNoWrap);
}

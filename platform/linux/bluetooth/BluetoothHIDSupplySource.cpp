/*
 * Turns kernel power_supply batteries of Bluetooth HID devices into registry entries keyed by
 * address. refresh() reads every supply through the SysfsReader and keeps device-scope batteries
 * that already report a capacity. For each one it reads the parent device's uevent, and
 * parseHIDUevent decides whether that parent is a HID device on the Bluetooth bus with an address
 * as its unique id. The resulting address-to-properties map goes to KeyedRegistryEntries::apply,
 * which adds, updates and removes entries. The constructor runs refresh once; later runs must be
 * called from outside.
 */
#include "platform/linux/bluetooth/BluetoothHIDSupplySource.h"

#include "platform/RegistryKeys.h"

#include <QRegularExpression>

namespace platform {

namespace {

bool isBluetoothAddress(const QString &text)
{
    // Six colon-separated pairs of hex digits in either case; the anchors reject longer text, such
    // as an address followed by a suffix.
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}$"));
    return pattern.match(text).hasMatch();
}

bool isDeviceScopeBattery(const PowerSupply &s)
{
    return s.type() == u"Battery" && s.isDeviceScope();
}

} // namespace

std::optional<BluetoothHIDSupplySource::HIDDevice> BluetoothHIDSupplySource::parseHIDUevent(const QByteArray &text)
{
    std::optional<quint32> bus;
    QString uniqueId;
    // Only the first Uevent::kMaxBytes bytes are parsed. Lines are trimmed so stray spaces or a CR
    // do not defeat the prefix tests, and a later HID_ID or HID_UNIQ line overrides an earlier
    // one.
    for (const QByteArray &rawLine : text.left(Uevent::kMaxBytes).split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith("HID_ID=")) {
            const QList<QByteArray> fields = line.mid(7).split(':');
            bool ok = false;
            // "0005:0000046D:0000B01A" splits into three fields, and the first, read as hex, gives
            // bus 5. Any other field count, or a first field that is not hex, leaves ok false, so
            // bus is cleared.
            const uint value = fields.size() == 3 ? fields.at(0).toUInt(&ok, 16) : 0;
            bus = ok ? std::optional<quint32>(value) : std::nullopt;
        } else if (line.startsWith("HID_UNIQ=")) {
            uniqueId = QString::fromUtf8(line.mid(9));
        }
    }
    // A missing HID_UNIQ leaves uniqueId empty; refresh then rejects the device at the address
    // test.
    if (!bus)
        return std::nullopt;
    return HIDDevice{*bus, uniqueId};
}

BluetoothHIDSupplySource::BluetoothHIDSupplySource(TreeRegistry &registry, SysfsReader reader, QObject *parent)
    : QObject(parent), m_reader(std::move(reader)), m_entries(registry, RegistryClass::BluetoothHIDEventService)
{
    refresh();
}

BluetoothHIDSupplySource::~BluetoothHIDSupplySource() = default;

void BluetoothHIDSupplySource::refresh()
{
    // What the registry should hold now: one property set per address.
    QMap<QString, PlistValue::Dict> wanted;
    const QList<PowerSupply> supplies = m_reader.powerSupplies();
    for (const PowerSupply &s : supplies) {
        if (!isDeviceScopeBattery(s))
            continue;
        const std::optional<qint64> capacity = s.integer(QStringLiteral("capacity"));
        if (!capacity)
            continue;   // no report from the device yet
        const QString parentPath = m_reader.root() + QStringLiteral("/class/power_supply/") + s.name()
                                   + QStringLiteral("/device/uevent");
        const std::optional<QByteArray> parentText = SysfsReader::readFile(parentPath);
        const std::optional<HIDDevice> hid = parentText ? parseHIDUevent(*parentText) : std::nullopt;
        // Only bus 5 passes; devices on other buses, and unique ids that are not addresses (an
        // empty one included), are skipped.
        if (!hid || hid->bus != kBusBluetooth || !isBluetoothAddress(hid->uniqueId))
            continue;
        // Upper case makes "aa:bb:…" and "AA:BB:…" one key, so the duplicate test below catches
        // both.
        const QString address = hid->uniqueId.toUpper();
        // When two supplies give the same address, the one met first in the reader's list wins.
        if (wanted.contains(address))
            continue;
        PlistValue::Dict properties{
            {HIDBatteryKey::SerialNumber, address},
            {HIDBatteryKey::BatteryPercent, *capacity},
        };
        if (const std::optional<QString> model = s.text(QStringLiteral("model_name")))
            properties.insert(HIDBatteryKey::Product, *model);
        // Any level other than Low or Critical, such as "Normal", gives false.
        if (const std::optional<QString> level = s.text(QStringLiteral("capacity_level"))) {
            properties.insert(HIDBatteryKey::BatteryLow,
                              level->compare(u"Low", Qt::CaseInsensitive) == 0
                                  || level->compare(u"Critical", Qt::CaseInsensitive) == 0);
        }
        wanted.insert(address, properties);
    }

    // Applied even when wanted is empty, so the entries of supplies that have gone are removed.
    m_entries.apply(wanted);
}

} // namespace platform

/*
 * Reads one smart-battery entry of the device registry and turns its raw readings into numbers,
 * flags and localized texts for display. An instance is built only through
 * initWithIORegistryEntry, which checks the required keys and fixes the expected cycle life, the
 * manufacturer codes and the machine kind once. Every later getter reads the entry again on each
 * call. Several derived values also use a process-wide copy of the internal power source's
 * description; that copy is reused for ten seconds and dropped whenever a battery entry appears in
 * or leaves the shared registry. Adapter texts come from the power-source adapter details plus the
 * battery's own adapter codes.
 */
#include "device_data/QVSSmartBattery.h"

#include "device_data/QVSMachineInfo.h"
#include "device_data/QVSSysctl.h"
#include "platform/core/Bundle.h"
#include "platform/Clock.h"
#include "platform/core/Formatter.h"
#include "platform/PowerSources.h"
#include "platform/Registry.h"
#include "platform/RegistryKeys.h"
#include "platform/SystemFacts.h"

#include <QDate>
#include <QLocale>
#include <QPointer>
#include <QSet>

#include <cmath>

using platform::FormatArg;
using platform::PlistValue;
namespace Format = platform::Format;
namespace AdapterKey = platform::AdapterKey;
namespace BatteryKey = platform::BatteryKey;
namespace PowerSourceKey = platform::PowerSourceKey;
namespace PowerSourceValue = platform::PowerSourceValue;

namespace {

// Key of the nested dictionary that holds cell voltages, the flash-write count, a serial and
// lifetime data when the entry does not carry them at top level.
const QString kBatteryData = QStringLiteral("BatteryData");

// A capacity at or above this value is the controller's mark for "unusable" and reads 0.
constexpr qint64 kUnusableCapacity = 65280;
// Tenths of a kelvin to degrees Celsius use this offset (the triple point, as the controller's
// readers always have).
constexpr double kKelvinOffset = 273.16;
// The kept power-source description is reused while it is at most this old.
constexpr qint64 kPowerSourceReuseMs = 10 * 1000;

// Process-wide switch read by current() on every call, so changing it affects every battery and
// every later reading, including the live-reading check in initWithIORegistryEntry.
bool s_alwaysUsesPositiveCurrents = false;

// The serial number of a battery that reports none.
const QString kNoSerialNumber = QStringLiteral("XXXXXXXXXXXXXXXXX");

// One process-wide record, shared by all batteries, of the last internal power-source description
// and the registry state it depends on.
struct KeptPowerSourceDescription
{
    // Empty until a description with an internal transport is found, and reset on any battery
    // entry change or forget call.
    std::optional<PlistValue::Dict> description;
    std::optional<qint64> takenAtMs;   // monotonic clock
    // The registry whose battery entries the copy describes; a battery entry that comes into it or
    // leaves it drops the copy.
    QPointer<platform::Registry> registry;
    QSet<platform::RegistryHandle> batteryEntries;   // of that registry (a removed entry has no class)
    QMetaObject::Connection added, removed;
};

// The record is allocated once and never freed, so the lambdas connected to registry signals can
// reach it at any time, including during shutdown.
KeptPowerSourceDescription &keptPowerSourceDescription()
{
    static auto *kept = new KeptPowerSourceDescription;   // lives for the process
    return *kept;
}

// Drops the kept copy when a battery entry comes into the shared registry or leaves it, and when
// the shared registry is another than the one the copy was taken with.
void followBatteryEntriesOfSharedRegistry(KeptPowerSourceDescription &kept)
{
    platform::Registry *registry = &platform::Registry::shared();
    // Work is done only on the first call and when the shared registry object changes; otherwise
    // the existing connections already keep the copy current.
    if (kept.registry == registry)
        return;
    QObject::disconnect(kept.added);
    QObject::disconnect(kept.removed);
    kept.description.reset();
    kept.takenAtMs.reset();
    kept.registry = registry;
    kept.batteryEntries.clear();
    // The handles are kept only as set members and released at once; entryRemoved later matches by
    // handle, because a removed entry can no longer be asked its class.
    for (const platform::RegistryHandle h :
         registry->matchingServices(platform::RegistryClass::SmartBattery, false).value_or(QList<platform::RegistryHandle>())) {
        kept.batteryEntries.insert(h);
        registry->release(h);
    }
    // Clears only the description and its time stamp; the entry set and the connections stay, so
    // later changes keep being followed.
    const auto forget = [] {
        KeptPowerSourceDescription &current = keptPowerSourceDescription();
        current.description.reset();
        current.takenAtMs.reset();
    };
    // The registry is the connection context, so both connections end when that registry is
    // destroyed; entries of other classes are ignored.
    kept.added = QObject::connect(registry, &platform::Registry::entryAdded, registry, [registry, forget](platform::RegistryHandle h) {
        if (!registry->conformsTo(h, platform::RegistryClass::SmartBattery))
            return;
        keptPowerSourceDescription().batteryEntries.insert(h);
        forget();
    });
    // Only an entry recorded as a battery drops the copy; set removal returns true only when the
    // handle was present.
    kept.removed = QObject::connect(registry, &platform::Registry::entryRemoved, registry, [forget](platform::RegistryHandle h) {
        if (keptPowerSourceDescription().batteryEntries.remove(h))
            forget();
    });
}

using platform::localized;

// The member of a dictionary by reference (Null when absent), so that pointers to its contents
// stay valid as long as the dictionary does.
const PlistValue &member(const PlistValue::Dict &dict, const QString &key)
{
    // A function-local static gives absent keys a null value that lives for the whole process, so
    // the returned reference never dangles.
    static const PlistValue null;
    const auto it = dict.constFind(key);
    return it == dict.cend() ? null : *it;
}

// A number as an unsigned 64-bit value. An integer keeps its 64 bits (a stored -1 reads as all bits
// set, as the controller's unsigned numbers arrive). A real is cut toward zero and saturates at 0
// and 2^64 - 1; NaN and infinities are no value.
std::optional<quint64> unsignedNumber(const PlistValue &v)
{
    // An integer is taken bit for bit, e.g. -1 becomes 18446744073709551615.
    if (const auto i = v.integer())
        return quint64(*i);
    if (const auto r = v.real()) {
        if (!std::isfinite(*r))
            return std::nullopt;
        if (*r <= 0.0)
            return 0;
        // Reals are cut toward zero: 3.9 gives 3, -2.5 gives 0, and 1e30 saturates to the maximum.
        if (*r >= 18446744073709551616.0)   // 2^64
            return std::numeric_limits<quint64>::max();
        return quint64(*r);
    }
    return std::nullopt;
}

// The leading decimal integer of a text, as a text's integer value is read: leading blanks, an
// optional sign, digits; 0 without digits; saturating at the 64-bit limits.
qint64 leadingInteger(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    quint64 magnitude = 0;
    // A negative text may reach one past the positive limit, so "-9223372036854775808" still fits.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const quint64 digit = quint64(text.at(i).unicode() - u'0');
        // The test checks before multiplying, so the value never overflows; once it saturates,
        // later digits keep it at the limit.
        magnitude = (magnitude > (limit - digit) / 10) ? limit : magnitude * 10 + digit;
    }
    // Example: "  -12ab" skips the blanks, reads the sign and the digits 1 and 2, and stops at
    // "a", giving -12; "abc" gives 0.
    if (negative)
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

// Millivolts of one cell-voltage entry: a positive number, else 0 (no number, NaN, negative).
quint64 cellMillivolts(const PlistValue &entry)
{
    // numberAsInteger may be absent or not positive; both read as 0, which numberOfCells treats as
    // the end of the list.
    const auto mv = entry.numberAsInteger();
    return (mv && *mv > 0) ? quint64(*mv) : 0;
}

// Compares the running system's dotted version field by field; missing parts count as 0, so "11"
// meets 11.0.0 and "10.15.7" does not.
bool isOperatingSystemAtLeastVersion(int major, int minor, int patch)
{
    const QStringList parts = platform::SystemFacts::shared().operatingSystem().version.split(u'.');
    // toInt yields 0 for a non-numeric part, so "11.x" reads as 11.0.0.
    int have[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i)
        have[i] = parts.at(i).toInt();
    const int want[3] = {major, minor, patch};
    for (int i = 0; i < 3; ++i) {
        if (have[i] != want[i])
            return have[i] > want[i];
    }
    return true;
}

// The machine's model code ("hw.model"), or nullopt when it cannot be read.
std::optional<QString> machineModelCode()
{
    const qint32 hwModel[] = {6, 2};   // CTL_HW, HW_MODEL
    return sysctlStringValue(hwModel, 2);
}

// Formats two bytes starting at first as four lowercase hex digits; the caller makes sure both
// bytes exist.
QString hexPair(const QByteArray &data, int first)
{
    return QString::asprintf("%02x%02x", uchar(data.at(first)), uchar(data.at(first + 1)));
}

struct CodeText
{
    qint64 code;
    const char *text;
};

// Adapter family codes are 32-bit values that arrive sign-extended.
constexpr CodeText kAdapterFamilies[] = {
    {0, "-Disconnected-"},
    {-536870201, "-Not supported-"},            // 0xE00002C7
    {-536838144, "FireWire"},                   // 0xE0008000
    {-536854528, "USB host"},                   // 0xE0004000
    {-536854527, "Suspended USB host"},
    {-536854526, "USB device"},
    {-536854525, "USB adapter"},
    {-536854524, "USB - dedicated charging port"},
    {-536854523, "USB - downstream charging port"},
    {-536854522, "USB - charging port"},
    {-536854521, "USB - details unknown"},
    {-536854520, "USB-C brick"},
    {-536854519, "USB-C type C"},
    {-536854518, "USB-C power distribution"},   // 0xE000400A
    {-536723456, "AC"},                         // 0xE0024000
    {-536723455, "External (type 1)"},
    {-536723454, "External (type 2)"},
    {-536723453, "External (type 3)"},
    {-536723452, "External (type 4)"},
    {-536723451, "External (type 5)"},
};

// Exact-value table for the adapter error flags; a code with several bits set matches no row.
constexpr CodeText kAdapterErrors[] = {
    {0, "-no errors-"},
    {2, "insufficient power available"},
    {4, "foreign object detected"},
    {8, "device needs to be repositioned"},
};

struct FailureBit
{
    qint64 mask;
    const char *text;
};

// Bit masks of the permanent failure status; each set bit adds its text in
// presentedFailureReasons.
constexpr FailureBit kFailureBits[] = {
    {0x0001, "Fault in AC adapter (charger) detected."},
    {0x0002, "Safe voltage exceeded."},
    {0x0004, "Safe temperature for charging exceeded."},
    {0x0008, "Safe temperature for discharging exceeded."},
    {0x0010, "Battery cells no longer balanced."},
    {0x0020, "Field-effect transistor for charging defective."},
    {0x0040, "Field-effect transistor for discharging defective."},
    {0x0080, "Failure to transmit data."},
    {0x0100, "Permanent communications failure."},
    {0x0200, "Periodic communications failure."},
    {0x0400, "Safe current for charging exceeded."},
    {0x0800, "Safe current for discharging exceeded."},
    {0x1000, "Thermistor (temperature sensor) failing."},
    {0x8000, "Battery fuse blown."},
};

// A share (0..1) as a whole percentage in the user's locale ("60%"); halves round to even.
QString percentText(double share)
{
    // Example: 0.7 gives "70%" in an English locale.
    return Format::wholePercentage(share);
}

} // namespace

// ---- Discovery and creation ---------------------------------------------------------------------

QVSSmartBattery::QVSSmartBattery(QVSIORegistryEntry::Pointer entry)
    : m_batteryEntry(std::move(entry))
{
}

QVSSmartBattery::~QVSSmartBattery() = default;

// Entries that fail the checks in initWithIORegistryEntry are skipped, and a failed registry
// lookup gives an empty list rather than an error.
std::vector<std::unique_ptr<QVSSmartBattery>> QVSSmartBattery::allBatteries()
{
    std::vector<std::unique_ptr<QVSSmartBattery>> batteries;
    // All smart-battery services are matched, so a machine with several batteries yields several
    // objects.
    auto entries = QVSIORegistryEntry::serviceObjectsMatchingName(platform::RegistryClass::SmartBattery);
    if (!entries)
        return batteries;
    for (const QVSIORegistryEntry::Pointer &entry : *entries) {
        if (auto battery = initWithIORegistryEntry(entry))
            batteries.push_back(std::move(battery));
    }
    return batteries;
}

std::unique_ptr<QVSSmartBattery> QVSSmartBattery::initWithIORegistryEntry(QVSIORegistryEntry::Pointer entry)
{
    if (!entry)
        return nullptr;
    // All of these keys must be present or no object is made; the later getters rely on them to
    // read a value.
    static const QString required[] = {
        BatteryKey::Voltage, BatteryKey::Amperage, BatteryKey::CurrentCapacity, BatteryKey::MaxCapacity,
        BatteryKey::CycleCount, BatteryKey::ExternalConnected, BatteryKey::IsCharging, BatteryKey::BatteryInstalled,
    };
    for (const QString &key : required) {
        if (!entry->hasValueWithName(key))
            return nullptr;
    }

    // The constructor is private to this factory path; the entry is moved into the object and then
    // read through it.
    std::unique_ptr<QVSSmartBattery> battery(new QVSSmartBattery(std::move(entry)));
    const QVSIORegistryEntry &e = *battery->m_batteryEntry;

    // Design cycle life: the controller's own figure when it has a usable one, else the table.
    std::optional<qint64> designCycles;
    if (e.hasValueWithName(QStringLiteral("DesignCycleCount9C")))
        designCycles = e.integerValueWithName(QStringLiteral("DesignCycleCount9C"));
    else if (e.hasValueWithName(QStringLiteral("DesignCycleCount70")))
        designCycles = e.integerValueWithName(QStringLiteral("DesignCycleCount70"));
    // A design count is used only when it is positive and its low 16 bits are not all set, e.g.
    // 1000 is taken while 0 and 65535 fall back to the table.
    if (designCycles && *designCycles > 0 && (*designCycles & 0xFFFF) != 0xFFFF) {
        battery->m_totalExpectedCycles = quint64(*designCycles);
    } else {
        // Without a readable model code, the default lifetime is used and the bundled table is
        // never consulted.
        const auto modelCode = machineModelCode();
        battery->m_totalExpectedCycles = modelCode
            ? tableBasedChargeCycleLifetimeOfBatteryForMacModelCode(*modelCode)
            : kDefaultChargeCycleLifetime;
    }

    // Manufacturer codes.
    if (const auto props = e.properties()) {
        const PlistValue data = member(*props, QStringLiteral("ManufacturerData"));
        // Five two-byte codes need at least ten bytes; a shorter or missing blob leaves all five
        // codes as they were.
        if (const QByteArray *bytes = data.data(); bytes && bytes->size() >= 10) {
            battery->m_packLotCode = hexPair(*bytes, 0);
            battery->m_circuitBoardLotCode = hexPair(*bytes, 2);
            battery->m_firmwareVersion = hexPair(*bytes, 4);
            battery->m_hardwareVersion = hexPair(*bytes, 6);
            battery->m_cellVersion = hexPair(*bytes, 8);
        }
    }

    const QVSMachineInfo *machine = QVSMachineInfo::sharedMachineInfo();
    // The shared machine info is preferred; the ARM64 check is used only when it is not available.
    battery->m_isAppleSiliconMachine = machine ? machine->isAppleSiliconMachine() : QVSMachineInfo::isMachineBasedOnARM64();

    // On Apple silicon an entry without live readings is no usable battery.
    if (battery->m_isAppleSiliconMachine && battery->voltage() == 0.0 && battery->current() == 0.0)
        return nullptr;
    return battery;
}

// Sets the process-wide flag that makes current() report the magnitude of the current.
void QVSSmartBattery::setAlwaysUsesPositiveCurrents(bool positive)
{
    s_alwaysUsesPositiveCurrents = positive;
}

bool QVSSmartBattery::alwaysUsesPositiveCurrents()
{
    return s_alwaysUsesPositiveCurrents;
}

// Looks up the model code in the bundled ChargeCycleLifetimes dictionary; a missing table, a
// missing model, a non-number or a value at or below 0 all give kDefaultChargeCycleLifetime.
quint64 QVSSmartBattery::tableBasedChargeCycleLifetimeOfBatteryForMacModelCode(const QString &modelCode)
{
    const auto table = platform::Bundle::main().propertyListResource(QStringLiteral("ChargeCycleLifetimes"));
    if (!table || !table->isDict())
        return kDefaultChargeCycleLifetime;
    const auto cycles = table->value(modelCode).numberAsInteger();
    return (cycles && *cycles > 0) ? quint64(*cycles) : kDefaultChargeCycleLifetime;
}

// Prefixes "AppleRaw" to the key; a null key stays null, while an empty but non-null key gives the
// bare prefix.
QString QVSSmartBattery::revisedAPIKeyForKey(const QString &key)
{
    if (key.isNull())
        return QString();
    return QStringLiteral("AppleRaw") + key;
}

// ---- Raw values -----------------------------------------------------------------------------------

QString QVSSmartBattery::capacityKey(const QString &key) const
{
    // On m_isAppleSiliconMachine the capacity keys are read under their prefixed names, e.g. the
    // raw current-capacity key.
    return m_isAppleSiliconMachine ? revisedAPIKeyForKey(key) : key;
}

double QVSSmartBattery::capacityValue(const QString &key) const
{
    const qint64 v = m_batteryEntry->integerValueWithName(key);
    // Values at or above the unusable mark read 0, so a capacity of 65280 gives 0, while a
    // negative reading passes through unchanged.
    return v < kUnusableCapacity ? double(v) : 0.0;
}

std::optional<PlistValue::Dict> QVSSmartBattery::dictionaryProperty(const QString &key) const
{
    const auto props = m_batteryEntry->properties();
    if (!props)
        return std::nullopt;
    // Only a dictionary member is returned, as a copy; a member of any other type reads as absent.
    if (const PlistValue::Dict *d = member(*props, key).dict())
        return *d;
    return std::nullopt;
}

double QVSSmartBattery::voltage() const
{
    // The entry stores millivolts, so 12450 reads as 12.45 V.
    return double(m_batteryEntry->integerValueWithName(BatteryKey::Voltage)) / 1000.0;
}

double QVSSmartBattery::current() const
{
    const double amperes = double(m_batteryEntry->integerValueWithName(BatteryKey::Amperage)) / 1000.0;
    // Sign follows the entry unless the process-wide flag is set, e.g. -1500 mA reads -1.5 A, or
    // 1.5 A with the flag.
    return s_alwaysUsesPositiveCurrents ? std::fabs(amperes) : amperes;
}

double QVSSmartBattery::currentCapacity() const
{
    return capacityValue(capacityKey(BatteryKey::CurrentCapacity));
}

double QVSSmartBattery::totalCapacity() const
{
    return capacityValue(capacityKey(BatteryKey::MaxCapacity));
}

double QVSSmartBattery::maximumCapacity() const
{
    // Design capacity is read as stored, without the unusable-mark check that capacityValue
    // applies.
    return double(m_batteryEntry->integerValueWithName(BatteryKey::DesignCapacity));
}

double QVSSmartBattery::totalCapacityErrorPercentage() const
{
    const auto props = m_batteryEntry->properties();
    if (!props)
        return -1.0;
    // -1 means no error figure; presentedTotalCapacity then shows the capacity alone.
    return member(*props, QStringLiteral("MaxErr")).number().value_or(-1.0);
}

double QVSSmartBattery::temperature() const
{
    const qint64 decikelvin = m_batteryEntry->integerValueWithName(BatteryKey::Temperature);
    // -1 is taken as no reading and gives 0 °C; hasTemperature tells the two apart.
    if (decikelvin == -1)
        return 0.0;
    // Example: 3000 tenths of a kelvin give 300.0 - 273.16 = 26.84 °C.
    return double(decikelvin) / 10.0 - kKelvinOffset;
}

bool QVSSmartBattery::hasTemperature() const
{
    return m_batteryEntry->integerValueWithName(BatteryKey::Temperature) != -1;
}

bool QVSSmartBattery::hasVoltage() const
{
    return m_batteryEntry->integerValueWithName(BatteryKey::Voltage) > 0;
}

bool QVSSmartBattery::hasCurrent() const
{
    // The key must exist and must not hold -1; a 0 mA reading still counts as a current.
    return m_batteryEntry->hasValueWithName(BatteryKey::Amperage) && m_batteryEntry->integerValueWithName(BatteryKey::Amperage) != -1;
}

QString QVSSmartBattery::notAvailableText()
{
    return localized(QStringLiteral("unknown"));
}

quint64 QVSSmartBattery::chargeCycles() const
{
    // A stored -1 becomes the all-bits-set maximum, which presentedRemainingCycleSpecification
    // treats as an unknown count.
    return quint64(m_batteryEntry->integerValueWithName(BatteryKey::CycleCount));
}

std::optional<PlistValue::Array> QVSSmartBattery::cellVoltageArray() const
{
    const QString key = QStringLiteral("CellVoltage");
    // A top-level array is preferred; the nested battery data is only tried when the top-level key
    // is absent.
    if (m_batteryEntry->hasValueWithName(key))
        return m_batteryEntry->arrayValueWithName(key);
    // Falls back to the nested battery-data dictionary, where only an array member is accepted.
    if (const auto batteryData = dictionaryProperty(kBatteryData)) {
        if (const PlistValue::Array *cells = member(*batteryData, key).array())
            return *cells;
    }
    return std::nullopt;
}

PlistValue QVSSmartBattery::cellVoltageArrayValue() const
{
    const auto cells = cellVoltageArray();
    return cells ? PlistValue(*cells) : PlistValue();
}

quint64 QVSSmartBattery::numberOfCells() const
{
    const auto cells = cellVoltageArray();
    if (!cells)
        return 0;
    quint64 count = 0;
    // Counting stops at the first entry without a positive voltage, so [3800, 3810, 0, 3790] gives
    // 2 cells.
    for (const PlistValue &cell : *cells) {
        if (cellMillivolts(cell) == 0)
            break;
        ++count;
    }
    return count;
}

double QVSSmartBattery::cellVoltageAtIndex(quint64 index) const
{
    const auto cells = cellVoltageArray();
    // Unlike numberOfCells, any index inside the array is read, so an entry after a zero can still
    // be returned.
    if (!cells || index >= quint64(cells->size()))
        return 0.0;
    return double(cellMillivolts(cells->at(qsizetype(index)))) / 1000.0;
}

quint64 QVSSmartBattery::numberOfDisconnects() const
{
    const qint64 v = m_batteryEntry->integerValueWithName(QStringLiteral("BatteryCellDisconnectCount"));
    // -1 means no count and becomes NSIntegerMax, which callers can test as an unknown value.
    return v == -1 ? NSIntegerMax : quint64(v);
}

quint64 QVSSmartBattery::numberOfFlashWrites() const
{
    if (const auto batteryData = dictionaryProperty(kBatteryData)) {
        if (const auto writes = unsignedNumber(member(*batteryData, QStringLiteral("DataFlashWriteCount"))))
            return *writes;
    }
    // A missing dictionary, a missing key or a non-finite number all give NSIntegerMax.
    return NSIntegerMax;
}

QString QVSSmartBattery::manufacturer() const
{
    return m_batteryEntry->stringValueWithName(BatteryKey::Manufacturer).value_or(QString());
}

QString QVSSmartBattery::batteryDeviceName() const
{
    return m_batteryEntry->stringValueWithName(BatteryKey::DeviceName).value_or(QString());
}

QString QVSSmartBattery::serialNumber() const
{
    // When the firmware number is -1, the text serial is returned, so this can give the same text
    // as appleSerialNumber.
    const qint64 v = m_batteryEntry->integerValueWithName(QStringLiteral("FirmwareSerialNumber"));
    if (v == -1)
        return appleSerialNumber();
    return QString::number(quint64(v));
}

QString QVSSmartBattery::appleSerialNumber() const
{
    // The two top-level keys are tried in order, and empty strings are skipped like absent ones.
    for (const QString &key : {BatteryKey::Serial, QStringLiteral("BatterySerialNumber")}) {
        const QString serial = m_batteryEntry->stringValueWithName(key).value_or(QString());
        if (!serial.isEmpty())
            return serial;
    }
    // The nested battery data is the last source before the all-X text.
    if (const auto batteryData = dictionaryProperty(kBatteryData)) {
        if (const QString *serial = member(*batteryData, QStringLiteral("Serial")).string(); serial && !serial->isEmpty())
            return *serial;
    }
    return kNoSerialNumber;
}

std::optional<QDateTime> QVSSmartBattery::manufacturingDate() const
{
    const auto props = m_batteryEntry->properties();
    if (!props)
        return std::nullopt;
    const PlistValue packed = member(*props, BatteryKey::ManufactureDate);
    std::optional<qint64> value;
    // Both a number and a numeric text are accepted; a text without digits gives 0, which still
    // decodes to a date.
    if (packed.isNumber())
        value = packed.numberAsInteger();
    else if (const QString *text = packed.string())
        value = leadingInteger(*text);
    if (!value)
        return std::nullopt;

    // The packed value holds the day in bits 0-4, the month in bits 5-8 and the years since 1980
    // in bits 9-15.
    const int day = int(*value & 0x1F);
    const int month = int((*value >> 5) & 0x0F);
    const int year = 1980 + int((*value >> 9) & 0x7F);
    // Day 0 and months 0 and 13-15 roll over into the neighbouring month or year.
    const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
    return date.startOfDay();
}

QDateTime QVSSmartBattery::manufacturingDateValue() const
{
    return manufacturingDate().value_or(QDateTime());
}

bool QVSSmartBattery::isACAdapterConnected() const
{
    return m_batteryEntry->boolValueWithName(BatteryKey::ExternalConnected);
}

bool QVSSmartBattery::isCharging() const
{
    return m_batteryEntry->boolValueWithName(BatteryKey::IsCharging);
}

bool QVSSmartBattery::isBatteryPresent() const
{
    return m_batteryEntry->boolValueWithName(BatteryKey::BatteryInstalled);
}

qint64 QVSSmartBattery::permanentFailureStatus() const
{
    const qint64 v = m_batteryEntry->integerValueWithName(QStringLiteral("PermanentFailureStatus"));
    // -1 is read as no failure, so isFailing is false and the failure reasons are empty for it.
    return v == -1 ? 0 : v;
}

qint64 QVSSmartBattery::familyCodeOfACAdapter() const
{
    // -1 stands for no adapter details or no family code, and
    // localizedDescriptionOfACAdapterForBattery skips the family text on -1.
    if (const auto details = dictionaryProperty(BatteryKey::AdapterDetails))
        return member(*details, AdapterKey::FamilyCode).numberAsInteger().value_or(-1);
    return -1;
}

qint64 QVSSmartBattery::errorCodeOfACAdapter() const
{
    if (const auto details = dictionaryProperty(BatteryKey::AdapterDetails))
        return member(*details, QStringLiteral("ErrorFlags")).numberAsInteger().value_or(-1);
    return -1;
}

std::optional<PlistValue::Dict> QVSSmartBattery::diagnosticProperties() const
{
    // The whole property dictionary of the entry, or nullopt when it cannot be read.
    return m_batteryEntry->properties();
}

PlistValue QVSSmartBattery::diagnosticPropertiesValue() const
{
    const auto props = diagnosticProperties();
    return props ? PlistValue(*props) : PlistValue();
}

// ---- Derived values -------------------------------------------------------------------------------

std::optional<PlistValue::Dict> QVSSmartBattery::descriptionOfBatteryPowerSource()
{
    // Static and shared by all batteries, so one battery's lookup serves the next one within the
    // reuse window.
    KeptPowerSourceDescription &kept = keptPowerSourceDescription();
    followBatteryEntriesOfSharedRegistry(kept);
    // The age is measured on the monotonic clock, so a wall-clock correction never keeps an old
    // copy alive.
    const qint64 now = platform::Clock::shared().monotonicMs();
    // Example: a copy taken at 1000 ms is returned up to 11000 ms; from 11001 ms the sources are
    // read again.
    if (kept.description && kept.takenAtMs && now - *kept.takenAtMs <= kPowerSourceReuseMs)
        return kept.description;

    // Each call after the window reads all power sources; an empty or unreadable list returns
    // nullopt and keeps the old copy.
    const auto sources = platform::PowerSources::shared().descriptions();
    if (!sources || sources->isEmpty())
        return std::nullopt;
    // The first source with the internal transport type wins and is stored with its time stamp.
    for (const PlistValue::Dict &source : *sources) {
        const QString *transport = member(source, PowerSourceKey::TransportType).string();
        if (transport && *transport == PowerSourceValue::Internal) {
            kept.description = source;
            kept.takenAtMs = now;
            return source;
        }
    }
    // No internal source: the old copy stays, and is too old to be answered again.
    return std::nullopt;
}

void QVSSmartBattery::forgetDescriptionOfBatteryPowerSource()
{
    KeptPowerSourceDescription &kept = keptPowerSourceDescription();
    kept.description.reset();
    kept.takenAtMs.reset();
}

bool QVSSmartBattery::isSystemOnReservePower()
{
    // Compares the platform's battery warning level with 3; any other level reads as not on
    // reserve.
    return platform::PowerSources::shared().batteryWarningLevel() == 3;
}

double QVSSmartBattery::totalCapacityPercentage() const
{
    const double design = maximumCapacity();
    // Without a battery or a design capacity the share is 0, which also prevents dividing by zero.
    if (!isBatteryPresent() || design == 0.0)
        return 0.0;
    return totalCapacity() / design * 100.0;
}

namespace {

// The charge level of a battery that reports no charge figures: the power source's percentage,
// else -1.
double powerSourcePercentage()
{
    const auto description = QVSSmartBattery::descriptionOfBatteryPowerSource();
    if (!description)
        return -1.0;
    const auto percent = member(*description, PowerSourceKey::CurrentCapacity).number();
    const auto max = member(*description, PowerSourceKey::MaxCapacity).number();
    // A missing, negative or non-finite percentage gives -1, which callers pass on as unknown.
    if (!percent || *percent < 0.0 || !std::isfinite(*percent))
        return -1.0;
    // Example: 40 of a maximum of 50 gives 80; a missing or zero maximum takes the value as a
    // percentage already.
    return (max && *max > 0.0) ? *percent / *max * 100.0 : *percent;
}

} // namespace

double QVSSmartBattery::currentCapacityPercentage() const
{
    const double full = totalCapacity();
    const double now = currentCapacity();
    // A negative reading such as -1 from either capacity switches to the power source's figure
    // instead of these readings.
    if (full < 0.0 || now < 0.0)
        return powerSourcePercentage();
    if (full == 0.0)
        return 0.0;
    return now / full * 100.0;
}

double QVSSmartBattery::currentCapacityFakePercentage() const
{
    const double full = totalCapacity();
    const double now = currentCapacity();
    if (full < 0.0 || now < 0.0)
        return std::min(powerSourcePercentage(), 100.0);
    if (full == 0.0)
        return 0.0;
    // The full charge is scaled to 95 %, so 4500 of 5000 mAh gives 4500 / 4750 = 94.7 %, and 4800
    // mAh is capped at 100 %.
    return std::min(now / (full * 0.95) * 100.0, 100.0);
}

quint64 QVSSmartBattery::estimatedRemainingMinutes() const
{
    // On battery the entry's own time remaining is used; zero, negative or absent gives
    // NSIntegerMax.
    if (!isPoweredByACAdapter()) {
        const QString &key = BatteryKey::TimeRemaining;
        if (m_batteryEntry->hasValueWithName(key)) {
            const qint64 minutes = m_batteryEntry->integerValueWithName(key);
            if (minutes > 0)
                return quint64(minutes);
        }
        return NSIntegerMax;
    }
    // On adapter power without charging nothing remains to be charged, so 0 is returned.
    if (!isCharging())
        return 0;
    // While charging, the minutes to full come from the shared power-source description, and
    // negative or absent values give NSIntegerMax.
    const auto description = descriptionOfBatteryPowerSource();
    if (!description)
        return NSIntegerMax;
    const auto minutes = member(*description, PowerSourceKey::TimeToFullCharge).numberAsInteger();
    if (!minutes || *minutes < 0)
        return NSIntegerMax;
    return quint64(*minutes);
}

bool QVSSmartBattery::isRunningOnACPowerOnly() const
{
    return isPoweredByACAdapter() && !isCharging();
}

bool QVSSmartBattery::isPoweredByACAdapter() const
{
    if (!isACAdapterConnected())
        return false;
    const QString &capable = BatteryKey::ExternalChargeCapable;
    // An adapter counts as powering only when the battery is not being drained through it: the
    // entry says it cannot charge, no charge is running and the current is negative.
    const bool drains = m_batteryEntry->hasValueWithName(capable) && !m_batteryEntry->boolValueWithName(capable)
        && !isCharging() && m_batteryEntry->integerValueWithName(BatteryKey::Amperage) < 0;
    return !drains;
}

bool QVSSmartBattery::hasEstimatedRemainingMinutes() const
{
    // Any state other than adapter power without charging has an estimate; so does a battery the
    // entry reports as fully charged.
    if (!isRunningOnACPowerOnly() || m_batteryEntry->boolValueWithName(BatteryKey::FullyCharged))
        return true;
    // On adapter power the estimate exists only when the current capacity reaches a positive full
    // capacity, e.g. 5000 of 5000.
    const double full = totalCapacity();
    return full > 0.0 && currentCapacity() >= full;
}

bool QVSSmartBattery::isFailing() const
{
    return permanentFailureStatus() != 0;
}

QStringList QVSSmartBattery::presentedFailureReasons() const
{
    const qint64 status = permanentFailureStatus();
    QStringList reasons;
    if (status == 0)
        return reasons;
    // Reasons keep table order, so a status with bits 0x0002 and 0x8000 gives the voltage text and
    // then the fuse text.
    for (const FailureBit &bit : kFailureBits) {
        if (status & bit.mask)
            reasons.append(localized(QString::fromUtf8(bit.text)));
    }
    // Set bits outside the table give the single unknown-error text instead of an empty list.
    if (reasons.isEmpty())
        reasons.append(localized(QStringLiteral("An unknown error occurred.")));
    return reasons;
}

qint8 QVSSmartBattery::healthAssessment() const
{
    // 0 is returned for an unknown health, and presentedHealthAssessment shows it as unknown.
    const auto description = descriptionOfBatteryPowerSource();
    if (!description)
        return 0;
    const QString *health = member(*description, PowerSourceKey::BatteryHealth).string();
    if (!health || health->isEmpty())
        return 0;
    if (*health == PowerSourceValue::Good)
        return 1;
    if (*health == PowerSourceValue::Fair)
        return 2;
    if (*health == PowerSourceValue::Poor)
        return 3;
    // The check-battery value gives 0 on m_isAppleSiliconMachine and 4 on other machines.
    if (*health == PowerSourceValue::CheckBattery)
        return m_isAppleSiliconMachine ? 0 : 4;
    return 0;
}

qint8 QVSSmartBattery::nonHealthyCondition() const
{
    const auto description = descriptionOfBatteryPowerSource();
    if (!description)
        return 0;
    const QString *condition = member(*description, PowerSourceKey::BatteryHealthCondition).string();
    if (!condition || condition->isEmpty())
        return 0;
    // 1 asks for a service check and 2 means a permanent failure; any other text, or no text,
    // gives 0.
    if (*condition == PowerSourceValue::CheckBattery)
        return 1;
    if (*condition == PowerSourceValue::PermanentBatteryFailure)
        return 2;
    return 0;
}

bool QVSSmartBattery::canProvideChargeStrategyData() const
{
    return m_batteryEntry->hasValueWithName(QStringLiteral("PackReserve"));
}

bool QVSSmartBattery::getPackageReserveCapacity(qint64 *packageReserveCapacity, bool *optimizedChargeCapability) const
{
    // Only the presence of the key is checked in canProvideChargeStrategyData; a value below 1
    // fails here.
    const qint64 reserve = m_batteryEntry->integerValueWithName(QStringLiteral("PackReserve"));
    if (reserve < 1)
        return false;
    // A reserve at or above 80 % of the design capacity fails, e.g. with a design of 5000 mAh,
    // 3900 passes and 4000 fails.
    if (double(reserve) >= 0.8 * maximumCapacity())
        return false;
    // Optimized charging is reported only on system version 11.0.0 or later.
    const bool optimized = isOperatingSystemAtLeastVersion(11, 0, 0);
    if (packageReserveCapacity)
        *packageReserveCapacity = reserve;
    if (optimizedChargeCapability)
        *optimizedChargeCapability = optimized;
    return true;
}

std::optional<PlistValue::Dict> QVSSmartBattery::longTermHealthData() const
{
    if (const auto batteryData = dictionaryProperty(kBatteryData)) {
        if (const PlistValue::Dict *lifetime = member(*batteryData, QStringLiteral("LifetimeData")).dict())
            return *lifetime;
    }
    return std::nullopt;
}

PlistValue QVSSmartBattery::longTermHealthDataValue() const
{
    const auto data = longTermHealthData();
    return data ? PlistValue(*data) : PlistValue();
}

bool QVSSmartBattery::canProvideLongTermHealthData() const
{
    const auto data = longTermHealthData();
    // Requires at least two lifetime entries; a dictionary with one entry counts as no data.
    return data && data->size() >= 2;
}

// ---- Presentation ---------------------------------------------------------------------------------

QString QVSSmartBattery::presentedSerialNumber() const
{
    // Example: firmware serial 12345 and text serial ABC show "12345 (ABC)"; when the firmware
    // number is -1, serialNumber already returns the text serial, so only that text is shown.
    const QString apple = appleSerialNumber();
    const QString firmware = serialNumber();
    // The all-X stand-in identifies a battery without a serial number; it is no number to show.
    if (apple == kNoSerialNumber)
        return firmware == kNoSerialNumber ? notAvailableText() : firmware;
    // When the text serial is empty or matches the firmware one, only the firmware text is shown.
    if (apple.isEmpty() || apple == firmware)
        return firmware;
    // A firmware number of 1 is not shown; the text serial replaces it.
    if (firmware == QLatin1String("1"))
        return apple;
    return firmware + QStringLiteral(" (") + apple + u')';
}

QString QVSSmartBattery::presentedRemainingCycleSpecification() const
{
    const quint64 total = m_totalExpectedCycles;
    const quint64 cycles = chargeCycles();
    // An unknown lifetime or an unknown cycle count (all bits set) leaves nothing to tell.
    if (total == 0 || cycles == std::numeric_limits<quint64>::max())
        return localized(QStringLiteral("unknown"));
    // The unsigned difference is cast to signed, so 1200 cycles on a 1000-cycle life gives -200
    // and the replace text.
    const qint64 remaining = qint64(total - cycles);
    if (remaining <= 0)
        return localized(QStringLiteral("0 (replace battery)"));
    // Example: a lifetime of 1000 with 300 cycles gives 700 remaining and a share of 0.7, shown as
    // "700 (70%)".
    const double share = double(remaining) / double(total);
    return Format::fromTable(QStringLiteral("%lld (%@)"), {FormatArg(remaining), FormatArg(percentText(share))});
}

QString QVSSmartBattery::presentedTotalCapacity() const
{
    const QString base = Format::localized(QStringLiteral("%5.0f mAh"), {FormatArg(totalCapacity())});
    const double error = totalCapacityErrorPercentage();
    if (error < 0.0)
        return base;
    // An error of 0 reads as accurate; 3 becomes "(3 % error)" after the capacity.
    const QString suffix = error == 0.0
        ? localized(QStringLiteral("(accurate)"))
        : Format::fromTable(QStringLiteral("(%2.0f %% error)"), {FormatArg(error)});
    return base + u' ' + suffix;
}

QString QVSSmartBattery::presentedManufacturer() const
{
    const QString maker = manufacturer();
    return maker.isEmpty() ? localized(QStringLiteral("-unspecified-")) : maker;
}

QString QVSSmartBattery::presentedHealthAssessment() const
{
    // Maps the codes of healthAssessment to texts; 0 and any unexpected value show as unknown.
    switch (healthAssessment()) {
    case 1: return localized(QStringLiteral("Good"));
    case 2: return localized(QStringLiteral("Fair"));
    case 3: return localized(QStringLiteral("Poor"));
    case 4: return localized(QStringLiteral("Service Battery"));
    default: return localized(QStringLiteral("unknown"));
    }
}

QString QVSSmartBattery::presentedHealthCondition() const
{
    switch (nonHealthyCondition()) {
    case 2: return localized(QStringLiteral("Battery has failed."));
    case 1: return localized(QStringLiteral("Battery should be checked by service technician."));
    // Healthy or unknown conditions give an empty text, not a placeholder.
    default: return QStringLiteral("");
    }
}

QString QVSSmartBattery::presentedFailureSummary() const
{
    if (!isFailing())
        return localized(QStringLiteral("None"));
    // The count is that of presentedFailureReasons, so unknown bits alone still give "Yes (1)".
    return Format::fromTable(QStringLiteral("Yes (%llu)"), {FormatArg(quint64(presentedFailureReasons().size()))});
}

double QVSSmartBattery::power() const
{
    // The entry's own power figure in milliwatts is used only when voltage or current is missing
    // and the figure is not negative.
    if (!(hasVoltage() && hasCurrent())) {
        if (const qint64 milliwatts = m_batteryEntry->integerValueWithName(BatteryKey::Power); milliwatts >= 0)
            return double(milliwatts) / 1000.0;
    }
    // Current is taken as a magnitude, so charging and discharging both give positive watts, e.g.
    // 12 V at -1.5 A gives 18 W.
    return voltage() * std::fabs(current());
}

bool QVSSmartBattery::hasPower() const
{
    // Matches the sources power() uses: voltage with current, or a non-negative power figure.
    return (hasVoltage() && hasCurrent()) || m_batteryEntry->integerValueWithName(BatteryKey::Power) >= 0;
}

const QMap<QString, QSet<QString>> &QVSSmartBattery::keyPathsForValuesAffecting()
{
    // Maps each derived property name to the property names it is computed from, so observers can
    // refresh a derived value when a source changes.
    static const QMap<QString, QSet<QString>> table{
        {QStringLiteral("isRunningOnACPowerOnly"),
         {QStringLiteral("isACAdapterConnected"), QStringLiteral("isCharging")}},
        {QStringLiteral("presentedRemainingCycleSpecification"),
         {QStringLiteral("totalExpectedCycles"), QStringLiteral("chargeCycles")}},
        {QStringLiteral("presentedTotalCapacity"),
         {QStringLiteral("totalCapacity"), QStringLiteral("totalCapacityErrorPercentage")}},
    };
    return table;
}

QString QVSSmartBattery::description() const
{
    const auto orNull = [](const QString &text) { return text.isNull() ? QStringLiteral("(null)") : text; };
    QStringList cells;
    // Only the cells counted up to the first zero voltage are listed.
    const quint64 count = numberOfCells();
    for (quint64 i = 0; i < count; ++i)
        cells.append(Format::plain(QStringLiteral("%fV"), {FormatArg(cellVoltageAtIndex(i))}));
    const auto date = manufacturingDate();
    // The date is printed in UTC with a fixed +0000 suffix; a missing date prints "(null)".
    const QString dateText = date ? date->toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"))
                                  : QStringLiteral("(null)");
    const auto yesNo = [](bool b) { return b ? QStringLiteral("YES") : QStringLiteral("NO"); };
    // Builds a one-line diagnostic text from the class name and nearly every raw and derived
    // value; each getter, including those that read the power source, is called here.
    return Format::plain(
        QStringLiteral("%@: battery '%@', serial number %@ (Apple %@), made by %@ on %@. Current voltage: %fV "
                       "current: %fA capacity: %fmAh of %fmAh (%f%%, fake: %f%%, error: %f%%) design capacity: "
                       "%fmAh (now %f%%) charge cycles: %llu expected cycles: %llu temperature: %f\u00B0C cells: "
                       "%llu cell voltages: %@, AC adapter connected: %@ charging: %@ present: %@\n"),
        {FormatArg(QString::fromLatin1(metaObject()->className())), FormatArg(orNull(batteryDeviceName())),
         FormatArg(serialNumber()), FormatArg(appleSerialNumber()), FormatArg(orNull(manufacturer())),
         FormatArg(dateText), FormatArg(voltage()), FormatArg(current()), FormatArg(currentCapacity()),
         FormatArg(totalCapacity()), FormatArg(currentCapacityPercentage()),
         FormatArg(currentCapacityFakePercentage()), FormatArg(totalCapacityErrorPercentage()),
         FormatArg(maximumCapacity()), FormatArg(totalCapacityPercentage()), FormatArg(chargeCycles()),
         FormatArg(m_totalExpectedCycles), FormatArg(temperature()), FormatArg(count),
         FormatArg(cells.join(QStringLiteral(", "))), FormatArg(yesNo(isACAdapterConnected())),
         FormatArg(yesNo(isCharging())), FormatArg(yesNo(isBatteryPresent()))});
}

// ---- Power adapter --------------------------------------------------------------------------------

std::optional<PlistValue::Dict> QVSSmartBattery::descriptionOfACAdapter()
{
    // Adapter details come straight from the platform power sources; no battery entry is involved.
    return platform::PowerSources::shared().externalPowerAdapterDetails();
}

std::optional<QVSSmartBattery::AdapterDescription> QVSSmartBattery::localizedDescriptionOfACAdapterForBattery(
    const QVSSmartBattery *battery, QVSError *error)
{
    // Without adapter details the error is set to not-implemented and nothing is returned.
    const auto details = descriptionOfACAdapter();
    if (!details) {
        if (error)
            *error = QVSError::posix(QVSError::kPOSIXNotImplemented);
        return std::nullopt;
    }
    // The other platform's defect that leaves only two entries; Linux reports little about an
    // adapter, and that little is described.
    const bool otherPlatform = platform::SystemFacts::shared().operatingSystem().isOtherPlatform;
    // With two entries or fewer on that platform from version 10.15, the error is set to no-data
    // and nothing is returned.
    if (otherPlatform && details->size() <= 2 && isOperatingSystemAtLeastVersion(10, 15, 0)) {
        if (error)
            *error = QVSError::posix(QVSError::kPOSIXNoData);
        return std::nullopt;
    }

    // These readers return nullopt for a missing key or a member of the wrong type, which drives
    // the fallback chains below.
    const auto text = [&](const QString &key) -> std::optional<QString> {
        if (const QString *s = member(*details, key).string())
            return *s;
        return std::nullopt;
    };
    const auto integer = [&](const QString &key) { return member(*details, key).numberAsInteger(); };
    const auto number = [&](const QString &key) { return member(*details, key).number(); };
    const QString unknown = localized(QStringLiteral("-unknown-"));

    AdapterDescription description;

    const auto maker = text(AdapterKey::Manufacturer);
    const auto name = text(AdapterKey::Name);
    const auto adapterID = integer(QStringLiteral("AdapterID"));
    const auto familyCode = integer(AdapterKey::FamilyCode);
    // Name choice falls back from maker and name, to the name alone (not on the other platform),
    // to adapter ID and family code, to the not-determinable text.
    if (maker && name) {
        description.insert(QStringLiteral("PresentationName"), *maker + QStringLiteral(": ") + *name);
    } else if (!otherPlatform && name) {
        description.insert(QStringLiteral("PresentationName"), *name);
    } else if (adapterID && familyCode) {
        description.insert(QStringLiteral("PresentationName"),
                           Format::fromTable(QStringLiteral("AC Adapter Family %lld Type %lld"),
                                             {FormatArg(*adapterID), FormatArg(*familyCode)}));
    } else {
        description.insert(QStringLiteral("PresentationName"), localized(QStringLiteral("-not determinable-")));
    }

    const auto hardware = text(QStringLiteral("HwVersion"));
    const auto firmware = text(QStringLiteral("FwVersion"));
    // A revision prefers hardware and firmware texts together, then a numeric adapter revision,
    // then the unknown text.
    if (hardware && firmware) {
        description.insert(QStringLiteral("Revision"),
                           Format::fromTable(QStringLiteral("Hardware Version %@, Firmware %@"),
                                             {FormatArg(*hardware), FormatArg(*firmware)}));
    } else if (const auto revision = integer(QStringLiteral("AdapterRevision"))) {
        description.insert(QStringLiteral("Revision"), QString::number(*revision));
    } else {
        description.insert(QStringLiteral("Revision"), unknown);
    }

    // A serial prefers the text form, then the numeric one, then the unknown text.
    if (const auto serial = text(AdapterKey::SerialString))
        description.insert(QStringLiteral("SerialNumber"), *serial);
    else if (const auto serialNumber = integer(QStringLiteral("SerialNumber")))
        description.insert(QStringLiteral("SerialNumber"), QString::number(*serialNumber));
    else
        description.insert(QStringLiteral("SerialNumber"), unknown);

    // Current and voltage are divided by 1000 before the unit, so 3000 shows as "3 A"; watts are
    // shown as given.
    const auto current = number(AdapterKey::Current);
    description.insert(QStringLiteral("Current"),
                       current ? Format::localized(QStringLiteral("%g A"), {FormatArg(*current / 1000.0)}) : unknown);
    const auto voltage = number(AdapterKey::Voltage);
    description.insert(QStringLiteral("Voltage"),
                       voltage ? Format::localized(QStringLiteral("%g V"), {FormatArg(*voltage / 1000.0)}) : unknown);
    const auto watts = number(AdapterKey::Watts);
    description.insert(QStringLiteral("Power"),
                       watts ? Format::localized(QStringLiteral("%g W"), {FormatArg(*watts)}) : unknown);

    // The connected status is added only when not on the other platform.
    if (!otherPlatform)
        description.insert(QStringLiteral("Status"), localized(QStringLiteral("connected")));

    // Family and error texts need a battery; a -1 code or a code missing from its table leaves the
    // key out.
    if (battery) {
        const qint64 family = battery->familyCodeOfACAdapter();
        if (family != -1) {
            if (const QString familyText = localizedDescriptionForACAdapterFamilyCode(family); !familyText.isNull())
                description.insert(QStringLiteral("Family"), familyText);
        }
        const qint64 errorCode = battery->errorCodeOfACAdapter();
        if (errorCode != -1) {
            if (const QString errorText = localizedDescriptionForACAdapterErrorCode(errorCode); !errorText.isNull())
                description.insert(QStringLiteral("Error"), errorText);
        }
    }
    return description;
}

QString QVSSmartBattery::localizedDescriptionForACAdapterFamilyCode(qint64 code)
{
    // Exact match on the sign-extended code; an unlisted code returns a null text, which callers
    // use to skip the family entry.
    for (const CodeText &row : kAdapterFamilies) {
        if (row.code == code)
            return localized(QString::fromUtf8(row.text));
    }
    return QString();
}

QString QVSSmartBattery::localizedDescriptionForACAdapterErrorCode(qint64 code)
{
    // Exact match, so a combination of error bits gives a null text and no error entry.
    for (const CodeText &row : kAdapterErrors) {
        if (row.code == code)
            return localized(QString::fromUtf8(row.text));
    }
    return QString();
}

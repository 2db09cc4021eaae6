/*
 * Gathers the facts of an Apple-silicon machine from the device tree, the registry services and
 * sysctl, on top of the base machine facts. The constructor sets every value once: it first sets
 * the base facts it overrides, then the part and enclosure numbers and the GPU core sum, then
 * calls readProcessorCounts, readProductFacts and readInternalPowerSupply in that order. Each
 * reader only overwrites a member when its source parses, so the member defaults and the resets
 * just before readProductFacts remain whenever a node, key or format is absent. The small Scanner
 * parses the compatibility texts, and description prints every fact in one fixed order.
 */
#include "device_data/QVSMachineInfoApple.h"

#include "device_data/QVSIORegistryEntry.h"
#include "device_data/QVSMachineInfoText.h"
#include "platform/RegistryKeys.h"

#include <limits>

using platform::PlistValue;
namespace AdapterKey = platform::AdapterKey;

namespace {

QVSIORegistryEntry::Pointer deviceTreeEntry(const QString &path)
{
    // The pointer is null when the path is absent; every caller tests it before use.
    return QVSIORegistryEntry::registryEntryInPlane(platform::kIODeviceTreePlane, path);
}

QVSIORegistryEntry::List services(const QString &className)
{
    // A failed lookup yields an empty list, so callers can loop without a separate check.
    return QVSIORegistryEntry::serviceObjectsMatchingName(className).value_or(QVSIORegistryEntry::List());
}

// A 4-byte little-endian unsigned number held as data; nullopt for any other value.
std::optional<quint32> uint32Data(const PlistValue &value)
{
    // Bytes are folded from index 3 down to 0, so index 0 ends up least significant: 10 00 00 00
    // gives 16.
    const QByteArray *data = value.data();
    if (!data || data->size() != 4)
        return std::nullopt;
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(data->at(i));
    return v;
}

std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    // Both a missing text and the empty text become nullopt, so callers test a single condition.
    return text && !text->isEmpty() ? text : std::nullopt;
}

// Reads a text the way the scanner of the platform does: white space before each item is skipped.
class Scanner
{
public:
    explicit Scanner(const QString &text) : m_text(text) {}

    bool scanString(const QString &literal)
    {
        skipSpace();
        // Whitespace is consumed even when the literal does not match, and slicing at the end of
        // the text yields an empty view, so an exhausted scanner just returns false.
        if (!QStringView(m_text).sliced(m_pos).startsWith(literal))
            return false;
        m_pos += literal.size();
        return true;
    }

    // An optionally signed decimal number; saturates beyond the 64-bit range.
    std::optional<qint64> scanInteger()
    {
        skipSpace();
        qsizetype p = m_pos;
        bool negative = false;
        if (p < m_text.size() && (m_text.at(p) == u'-' || m_text.at(p) == u'+'))
            negative = m_text.at(p++) == u'-';
        if (p >= m_text.size() || !isDigit(m_text.at(p)))
            return std::nullopt;
        qint64 value = 0;
        bool overflow = false;
        for (; p < m_text.size() && isDigit(m_text.at(p)); ++p) {
            const int digit = m_text.at(p).unicode() - u'0';
            // Testing before multiplying keeps value within qint64; after an overflow the
            // remaining digits are still consumed so the scanner ends after the whole number.
            if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
                overflow = true;
            else
                value = value * 10 + digit;
        }
        m_pos = p;
        if (overflow)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        return negative ? -value : value;
    }

    // The non-empty run of characters up to the first decimal digit (or the end).
    std::optional<QString> scanUpToDigit()
    {
        skipSpace();
        qsizetype p = m_pos;
        while (p < m_text.size() && !isDigit(m_text.at(p)))
            ++p;
        // An empty run (the next character is a digit or the text is used up) fails without moving
        // past the skipped whitespace.
        if (p == m_pos)
            return std::nullopt;
        // Whitespace inside the run is kept: for "Abc12,3" the run is "Abc".
        const QString run = m_text.mid(m_pos, p - m_pos);
        m_pos = p;
        return run;
    }

private:
    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    QString m_text;
    qsizetype m_pos = 0;
};

} // namespace

qint32 QVSMachineInfoApple::int32FromData(const QByteArray &data)
{
    // A 4-byte FF FF FF FF also yields -1, so callers cannot tell it from wrong-sized data.
    if (data.size() != 4)
        return -1;
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(data.at(i));
    return qint32(v);
}

QVSMachineInfoApple::QVSMachineInfoApple()
{
    // This reads the base brand before the SoC name below can replace it, so the vendor keeps the
    // brand from before that override.
    setProcessorVendor(processorBrand());

    const auto product = deviceTreeEntry(QStringLiteral("/product"));
    if (product) {
        if (const auto name = nonEmpty(product->stringValueWithName(QStringLiteral("product-name"))))
            setSystemMarketingName(*name);
        if (const auto text = nonEmpty(product->stringValueWithName(QStringLiteral("product-description"))))
            setSystemModelDescription(*text);
        if (const auto soc = nonEmpty(product->stringValueWithName(QStringLiteral("product-soc-name"))))
            setProcessorBrand(*soc);
    }

    setIsProcessorMultithreaded(false);
    setSizeAddressableRAM(0);

    for (const QVSIORegistryEntry::Pointer &service : services(platform::RegistryClass::PlatformExpert)) {
        const auto properties = service->properties();
        if (!properties)
            continue;
        // Only the first platform-expert service with 4-byte clock-frequency data counts; the
        // product is computed in 64 bits, so 24000000 gives 2400000000 without wrapping.
        if (const auto frequency = uint32Data(properties->value(QStringLiteral("clock-frequency")))) {
            setProcessorFrequency(quint64(*frequency) * 100);
            break;
        }
    }

    if (const auto bits = sysctlIntegerByName("machdep.virtual_address_size"))
        setSizeAddressableVM(quint64(1) << (*bits % 64));

    if (const auto chosen = deviceTreeEntry(QStringLiteral("/chosen")))
        setSystemFirmwareVersion(chosen->stringValueWithName(QStringLiteral("firmware-version")));
    else
        setSystemFirmwareVersion(QStringLiteral(""));

    if (const auto root = deviceTreeEntry(QStringLiteral("/"))) {
        const auto modelNumber = root->stringValueWithName(QStringLiteral("model-number"));
        const auto region = root->stringValueWithName(QStringLiteral("region-info"));
        std::optional<QString> partNumber = modelNumber;
        // The region is appended only when both texts are non-empty: "X1" and "Y/Z" give "X1Y/Z";
        // a missing region leaves the model number alone, and a missing model number gives the
        // empty text.
        if (nonEmpty(modelNumber) && nonEmpty(region))
            partNumber = *modelNumber + *region;
        m_applePartOrderNumber = nonEmpty(partNumber).value_or(QStringLiteral(""));
        m_enclosureModelNumber =
            nonEmpty(root->stringValueWithName(QStringLiteral("regulatory-model-number"))).value_or(QStringLiteral(""));
    } else {
        m_applePartOrderNumber = QStringLiteral("");
        m_enclosureModelNumber = QStringLiteral("");
    }

    readProcessorCounts();

    m_gpuCoreCount = 0;
    // Core counts are summed over every accelerator service that has the key; services without it
    // add nothing.
    for (const QVSIORegistryEntry::Pointer &service : services(QStringLiteral("AGXFamilyAccelerator"))) {
        if (service->hasValueWithName(QStringLiteral("gpu-core-count")))
            m_gpuCoreCount += quint32(service->integerValueWithName(QStringLiteral("gpu-core-count")));
    }

    // These resets come before readProductFacts because it returns early without a /product node
    // and otherwise changes them only when its keys are present.
    m_microphoneBuiltInCount = kUnknownMicrophoneCount;
    m_displayAssemblyPartAndSerialNumbers = QStringList();
    readProductFacts();
    readInternalPowerSupply();
}

void QVSMachineInfoApple::readProcessorCounts()
{
    const auto cpus = deviceTreeEntry(QStringLiteral("/cpus"));
    if (!cpus)
        return;
    // Each count below is set only from 4-byte data; otherwise it keeps its previous value, which
    // is 0 unless changed.
    const PlistValue::Dict properties = cpus->properties().value_or(PlistValue::Dict());
    if (const auto v = uint32Data(properties.value(QStringLiteral("e-core-count"))))
        m_efficiencyCoreCount = *v;
    if (const auto v = uint32Data(properties.value(QStringLiteral("p-core-count"))))
        m_performanceCoreCount = *v;
    if (const auto v = uint32Data(properties.value(QStringLiteral("cpu-cluster-count")))) {
        m_cpuClusterCount = *v;
        // A stated cluster count wins, and the scan of the processor devices is skipped.
        return;
    }
    // Count the distinct clusters of the processor devices.
    QList<PlistValue> clusters;
    for (const QVSIORegistryEntry::Pointer &service : services(QStringLiteral("IOPlatformDevice"))) {
        if (!service->hasValueWithName(QStringLiteral("device_type")) || !service->hasValueWithName(QStringLiteral("cluster-id"))
            || !service->hasValueWithName(QStringLiteral("cpu-id")))
            continue;
        if (service->stringValueWithName(QStringLiteral("device_type")) != QStringLiteral("cpu"))
            continue;
        const PlistValue cluster = service->properties().value_or(PlistValue::Dict()).value(QStringLiteral("cluster-id"));
        // Cluster ids are compared as whole plist values in a linear search, so two processors
        // with the same id count once; no matching devices give 0.
        if (!clusters.contains(cluster))
            clusters.append(cluster);
    }
    m_cpuClusterCount = quint32(clusters.size());
}

void QVSMachineInfoApple::readProductFacts()
{
    const auto product = deviceTreeEntry(QStringLiteral("/product"));
    if (!product)
        return;

    if (const auto variant = product->stringValueWithName(QStringLiteral("compatible-app-variant"))) {
        Scanner scanner(*variant);
        // The text must be "MacFamily", a number, a comma and a number, e.g. "MacFamily20,1" gives
        // 20 and 1; text after the second number is ignored, and both members are set only if the
        // whole pattern matches.
        if (scanner.scanString(QStringLiteral("MacFamily"))) {
            const auto generation = scanner.scanInteger();
            if (generation && scanner.scanString(QStringLiteral(","))) {
                if (const auto number = scanner.scanInteger()) {
                    m_macCompatibilityGeneration = quint64(*generation);
                    m_macCompatibilityVariant = quint64(*number);
                }
            }
        }
    }

    if (const auto fallback = product->stringValueWithName(QStringLiteral("compatible-device-fallback"))) {
        Scanner scanner(*fallback);
        // With "Abc12,3" the type is "Abc", the generation 12 and the variant 3; all three are
        // stored together or not at all.
        if (const auto type = scanner.scanUpToDigit()) {
            const auto generation = scanner.scanInteger();
            if (generation && scanner.scanString(QStringLiteral(","))) {
                if (const auto number = scanner.scanInteger()) {
                    m_iDeviceCompatibilityType = *type;
                    m_iDeviceCompatibilityGeneration = quint64(*generation);
                    m_iDeviceCompatibilityVariant = quint64(*number);
                }
            }
        }
    }

    const PlistValue::Dict properties = product->properties().value_or(PlistValue::Dict());
    const auto bytesOf = [&properties](const QString &key) {
        // A missing key or a non-data value gives empty bytes, which int32FromData turns into -1.
        return properties.value(key).dataValue().value_or(QByteArray());
    };
    if (product->hasValueWithName(QStringLiteral("builtin-mics")))
        m_microphoneBuiltInCount = quint64(qint64(int32FromData(bytesOf(QStringLiteral("builtin-mics")))));
    if (product->hasValueWithName(QStringLiteral("upgradeable-memory")))
        m_isMemoryUpgradable = (int32FromData(bytesOf(QStringLiteral("upgradeable-memory"))) & 0xFF) != 0;

    // These are assigned unconditionally, so an absent or empty serial leaves nullopt.
    m_touchBarSerial = nonEmpty(product->stringValueWithName(QStringLiteral("dfr-touch-serial-number")));
    m_lightSensorSerial = nonEmpty(product->stringValueWithName(QStringLiteral("ambient-light-sensor-serial-num")));
    m_coverGlassSerial = nonEmpty(product->stringValueWithName(QStringLiteral("coverglass-serial-number")));

    if (const auto panel = nonEmpty(product->stringValueWithName(QStringLiteral("raw-panel-serial-number")))) {
        QStringList parts;
        // Every "PROD" part is dropped: "A+PROD+B" gives ["A", "B"]; empty parts from "++" are
        // kept.
        for (const QString &part : panel->split(u'+')) {
            if (part != u"PROD")
                parts.append(part);
        }
        // A value made only of "PROD" parts keeps the list that the constructor cleared.
        if (!parts.isEmpty())
            m_displayAssemblyPartAndSerialNumbers = parts;
    }
}

void QVSMachineInfoApple::readInternalPowerSupply()
{
    for (const QVSIORegistryEntry::Pointer &battery : services(platform::RegistryClass::SmartBattery)) {
        // Batteries reporting a non-zero voltage or amperage are skipped; the first one with both
        // at zero decides the outcome.
        if (battery->integerValueWithName(platform::BatteryKey::Voltage) != 0
            || battery->integerValueWithName(platform::BatteryKey::Amperage) != 0)
            continue;
        const PlistValue details =
            battery->properties().value_or(PlistValue::Dict()).value(platform::BatteryKey::AdapterDetails);
        const PlistValue::Dict *d = details.dict();
        // Any missing or malformed detail returns at once without trying later batteries, so the
        // member stays nullopt rather than holding partial details.
        if (!d)
            return;
        PlistValue::Dict info;
        for (const QString &key : {AdapterKey::Manufacturer, AdapterKey::Name, AdapterKey::SerialString,
                                   QStringLiteral("HwVersion"), QStringLiteral("FwVersion")}) {
            const PlistValue value = d->value(key);
            // Each of the five texts must be present and non-empty.
            if (!value.string() || value.string()->isEmpty())
                return;
            info.insert(key, value);
        }
        for (const QString &key : {AdapterKey::Voltage, AdapterKey::Current, AdapterKey::Watts}) {
            const PlistValue value = d->value(key);
            // Each of the three electrical values must be a number of any kind; it is copied
            // unchanged.
            if (!value.isNumber())
                return;
            info.insert(key, value);
        }
        // Only these eight keys are copied; other keys of the adapter details are not kept.
        m_internalPowerSupplyInfo = info;
        return;
    }
}

QString QVSMachineInfoApple::description() const
{
    using T = QVSMachineInfoText;
    // The placeholders are filled in order by the list below, so an argument added or moved here
    // must move in that list too; there are nineteen of each.
    const QString format = QStringLiteral(
        "%@\nApple part number: '%@', enclosure model number: '%@', Mac compability: %llu,%llu iDevice "
        "compatibility %@%llu,%llu, built-in microphones: %llu, core counts: %u e + %u p in %u CPU clusters, %u GPU, "
        "RAM upgradable: %@\nTouch Bar serial: %@ light sensor serial: %@, cover glass serial: %@, display assembly "
        "parts/serials: %@ power supply: %@\n");
    // The list is wrapped as a plist array so that it prints in the plist description form.
    PlistValue::Array parts;
    for (const QString &p : m_displayAssemblyPartAndSerialNumbers)
        parts.append(p);
    return T::fill(format, {
        QVSMachineInfo::description(), m_applePartOrderNumber, m_enclosureModelNumber,
        T::number(m_macCompatibilityGeneration), T::number(m_macCompatibilityVariant),
        T::object(m_iDeviceCompatibilityType), T::number(m_iDeviceCompatibilityGeneration),
        T::number(m_iDeviceCompatibilityVariant), T::number(m_microphoneBuiltInCount),
        T::number(m_efficiencyCoreCount), T::number(m_performanceCoreCount), T::number(m_cpuClusterCount),
        T::number(m_gpuCoreCount), m_isMemoryUpgradable ? QStringLiteral("YES") : QStringLiteral("NO"),
        T::object(m_touchBarSerial), T::object(m_lightSensorSerial), T::object(m_coverGlassSerial),
        PlistValue(parts).description(),
        m_internalPowerSupplyInfo ? PlistValue(*m_internalPowerSupplyInfo).description() : QStringLiteral("(null)"),
    });
}

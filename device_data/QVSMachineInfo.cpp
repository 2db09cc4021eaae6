/*
 * Collects the machine's facts into one object through file-local helpers for sysctl reads,
 * production-week decoding and the cached date-bias table. sharedMachineInfo() builds the one
 * object as the variant whose name matches nameOfBestSubclassForCurrentMachine(). The base
 * constructor then reads every fact in a set order, because later steps use earlier results. The
 * Intel/Apple vendor calls and the texts read only stored fields, apart from systemVendor() and
 * mainboardSerialNumber(), which query SMBIOS or the registry on each call. The globals g_shared
 * and g_dateBias are cleared only by resetSharedForTesting().
 */
#include "device_data/QVSMachineInfo.h"

#include "platform/core/Formatter.h"
#include "device_data/Logging.h"

#include "device_data/NSProcessInfoQVSAdditions.h"
#include "device_data/QVSIORegistryEntry.h"
#include "device_data/QVSMachineInfoApple.h"
#include "device_data/QVSMachineInfoIntel.h"
#include "device_data/QVSMachineInfoText.h"
#include "device_data/QVSSMBIOSInfo.h"
#include "device_data/QVSSysctl.h"
#include "platform/core/Bundle.h"
#include "platform/Clock.h"
#include "platform/core/Log.h"
#include "platform/NetworkInterfaces.h"
#include "platform/RegistryKeys.h"
#include "platform/core/PropertyList.h"
#include "platform/SystemFacts.h"

#include <QDate>
#include <QLocale>

#include <cstring>
#include <functional>
#include <limits>

using platform::PlistValue;

namespace {

// Used as the prefix of the date-bias log messages.
const QString kClassName = QStringLiteral("QVSMachineInfo");
const QString kFallBackSerialNumberPrefix = QStringLiteral("ZZZNOSERIAL");
const QString kDefaultComputerName = QStringLiteral("Macintosh");
// The first component of every fixed two-part sysctl path built here; the second selects the
// value.
constexpr int kHardwareSection = 6;

QVSMachineInfo *g_shared = nullptr;                    // created on first use, never released
std::optional<QMap<QString, qint64>> g_dateBias;       // model code -> first production year
// Empty means getLocalizedMarketingName() answers false at once, without reading any file.
QString g_machineAttributesTablePath;                  // none on this system

// ---- sysctl reads ----

struct Mib
{
    qint32 components[kSysctlMaxMIBComponents] = {};
    quint32 count = 0;
};

// Turns a dotted sysctl name into its numeric path; nullopt when the name does not resolve.
std::optional<Mib> resolve(const char *name)
{
    Mib mib;
    if (!sysctlMIBForName(name, mib.components, &mib.count))
        return std::nullopt;
    return mib;
}

// An integer by name, nullopt when the name does not resolve.
std::optional<quint64> integerByName(const char *name)
{
    const auto mib = resolve(name);
    if (!mib)
        return std::nullopt;
    // Once the name resolves, the value comes as sysctlIntegerValue gives it, with no further
    // check.
    return sysctlIntegerValue(mib->components, mib->count);
}

// A text by name; nil when the name does not resolve or the value is not UTF-8.
std::optional<QString> textByName(const char *name)
{
    const auto mib = resolve(name);
    if (!mib)
        return std::nullopt;
    return sysctlStringValue(mib->components, mib->count);
}


// Reads {kHardwareSection, second} directly, with no name lookup to fail first.
std::optional<QString> textByPath(int second)
{
    const qint32 mib[] = {kHardwareSection, second};
    return sysctlStringValue(mib, 2);
}

// ---- production week ----

const char kYearAndHalfLetters[] = "CDFGHJKLMNPQRSTVWXYZ";   // pairs per year digit: first, second half
const char kWeekCharacters[] = "123456789CDFGHJKLMNPQRTVWXY"; // weeks 1 to 27

// Answers the position of c in a NUL-terminated table, or -1. NUL is rejected because strchr would
// otherwise find the terminator and answer the table length. Values above 0x7f are rejected
// because the cast to char would cut them to an unrelated ASCII byte.
qsizetype indexIn(const char *table, QChar c)
{
    if (c.unicode() == 0 || c.unicode() > 0x7f)
        return -1;
    const char *found = std::strchr(table, char(c.unicode()));
    return found ? found - table : -1;
}

// The leading decimal number of a text (white space skipped, an optional sign); 0 when there is none.
qint64 leadingNumber(QStringView text)
{
    // "  +12ab" gives 12 and "-7" gives -7. "", "-" and "ab" give 0, so a caller cannot tell "0"
    // from no number.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        // Stops before value * 10 + 9 could overflow and keeps the digits read so far, so a very
        // long digit run yields a large but bounded value.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            break;
        value = value * 10 + (text.at(i).unicode() - u'0');
    }
    return negative ? -value : value;
}

// Names a value's kind for the date-bias log lines; the QString() after the switch is reached only
// for a kind the switch does not list.
QString kindName(const PlistValue &value)
{
    switch (value.kind()) {
    case PlistValue::Kind::Null: return QStringLiteral("null");
    case PlistValue::Kind::String: return QStringLiteral("string");
    case PlistValue::Kind::Data: return QStringLiteral("data");
    case PlistValue::Kind::Integer: return QStringLiteral("integer");
    case PlistValue::Kind::Real: return QStringLiteral("real");
    case PlistValue::Kind::Bool: return QStringLiteral("bool");
    case PlistValue::Kind::Date: return QStringLiteral("date");
    case PlistValue::Kind::Array: return QStringLiteral("array");
    case PlistValue::Kind::Dict: return QStringLiteral("dict");
    case PlistValue::Kind::Uid: return QStringLiteral("uid");
    }
    return QString();
}

// The date-bias table, loaded on the first call that finds the resource; nullptr while it is
// missing or not a dict.
const QMap<QString, qint64> *dateBiasTable()
{
    // Once a table has been built it is returned for good, even when it is empty. A missing or
    // non-dict resource is not cached, so every later call reads the bundle again.
    if (g_dateBias)
        return &*g_dateBias;
    const auto resource = platform::Bundle::main().propertyListResource(QStringLiteral("QVSMachineInfoDateBias"));
    if (!resource || !resource->isDict())
        return nullptr;
    QMap<QString, qint64> table;
    const PlistValue::Dict &entries = *resource->dict();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // Each value must be a four-character string: month from the first two characters, year
        // 2000 plus the last two. Only the year is kept, under the model-code key.
        const QString *value = it->string();
        if (!value) {
            qCCritical(platform::lcMachine).noquote()
                << QStringLiteral("%1: date bias file contains invalid value of class '%2'.").arg(kClassName, kindName(*it));
            continue;
        }
        // Entries with the wrong length are logged and skipped, and the rest of the table still
        // loads.
        if (value->size() != 4) {
            qCCritical(platform::lcMachine).noquote()
                << QStringLiteral("%1: date bias file contains value with invalid length %2.").arg(kClassName).arg(value->size());
            continue;
        }
        const qint64 month = leadingNumber(QStringView(*value).left(2));
        const qint64 year = 2000 + leadingNumber(QStringView(*value).right(2));
        // QDate rejects months outside 1 to 12. The clamp to -1..13 stops a huge parsed month from
        // being narrowed to int and landing on a valid month by wrap-around.
        if (!QDate(int(year), int(qBound(qint64(-1), month, qint64(13))), 1).isValid()) {
            qCCritical(platform::lcMachine).noquote()
                << QStringLiteral("%1: date bias file contains invalid value '%2'.").arg(kClassName, *value);
            continue;
        }
        table.insert(it.key(), year);
    }
    g_dateBias = std::move(table);
    return &*g_dateBias;
}

} // namespace

// ---- Class operations ----------------------------------------------------------------------------

QVSMachineInfo *QVSMachineInfo::sharedMachineInfo()
{
    // Once created, the object is answered for every call until resetSharedForTesting().
    if (g_shared)
        return g_shared;
    struct Variant
    {
        const char *name;
        std::function<QVSMachineInfo *()> create;
    };
    const Variant variants[] = {
        {"QVSMachineInfoApple", [] { return new QVSMachineInfoApple; }},
        {"QVSMachineInfoIntel", [] { return new QVSMachineInfoIntel; }},
    };
    // Each known variant name is matched against a factory. An unmatched name is logged and
    // nothing is cached, so the next call tries again.
    const QString name = nameOfBestSubclassForCurrentMachine();
    for (const Variant &v : variants) {
        if (name == QLatin1StringView(v.name)) {
            g_shared = v.create();
            return g_shared;
        }
    }
    qCCritical(platform::lcMachine).noquote()
        << QStringLiteral("Implementation error: could not determine class for handling machine information");
    return nullptr;
}

void QVSMachineInfo::resetSharedForTesting()
{
    // Any pointer obtained earlier dangles after this, so callers must drop their earlier pointers
    // before calling.
    delete g_shared;
    g_shared = nullptr;
    g_dateBias.reset();
    // The SMBIOS table and the version code are cached outside this file; they are reset here so
    // the next object reads fresh values.
    QVSSMBIOSInfo::resetSharedForTesting();
    NSProcessInfoQVSAdditions::resetCachedVersionCodeForTesting();
}

QString QVSMachineInfo::nameOfBestSubclassForCurrentMachine()
{
    return isMachineBasedOnARM64() ? QStringLiteral("QVSMachineInfoApple") : QStringLiteral("QVSMachineInfoIntel");
}

QString QVSMachineInfo::fallBackSerialNumberPrefix()
{
    return kFallBackSerialNumberPrefix;
}

bool QVSMachineInfo::isMachineBasedOnARM64()
{
    // Only the low byte of the value counts; a name that does not resolve means not ARM64.
    const auto value = integerByName("hw.optional.arm64");
    return value && (*value & 0xFF) != 0;
}

bool QVSMachineInfo::getProductionWeek(qint64 *week, qint64 *year, const QString &serialNumber,
                                       const QString &modelCode)
{
    // Fallback serial numbers from readSerialNumber() start with this prefix, so they never yield
    // a production week.
    if (serialNumber.isEmpty() || serialNumber.startsWith(kFallBackSerialNumberPrefix))
        return false;
    // Loaded before the length check so that the table is ready for the year step; a nullptr
    // simply selects the clock-based decade below.
    const QMap<QString, qint64> *bias = dateBiasTable();

    qint64 digit = 0;
    qint64 foundWeek = 0;
    // Twelve characters: the table index of character 3 gives the year digit (index / 2) and the
    // half (odd index adds 26 weeks). The index of character 4 gives the week within that half,
    // plus 1. For example, 'F' (index 2) and '3' (index 2) give digit 1, week 3.
    if (serialNumber.size() == 12) {
        const qsizetype yearAndHalf = indexIn(kYearAndHalfLetters, serialNumber.at(3));
        const qsizetype weekIndex = indexIn(kWeekCharacters, serialNumber.at(4));
        if (yearAndHalf < 0 || weekIndex < 0)
            return false;
        digit = yearAndHalf / 2;
        foundWeek = weekIndex + 1 + (yearAndHalf % 2 == 1 ? 26 : 0);
    } else if (serialNumber.size() == 11) {
        // Eleven characters: character 2 is the year digit and characters 3 and 4 the week, both
        // read as decimal. Non-digits read as 0 rather than failing.
        digit = leadingNumber(QStringView(serialNumber).mid(2, 1));
        foundWeek = leadingNumber(QStringView(serialNumber).mid(3, 2));
    } else {
        return false;
    }

    qint64 foundYear = 0;
    // With a bias entry the year is the first one ending in the digit, counted from the digit's
    // year in the 1990s, that is not before the model's first year. The do-while always adds at
    // least 10 once. For example, digit 8 and first year 2019 run 2008, 2018, 2028, giving 2028.
    if (!modelCode.isEmpty() && bias && bias->contains(modelCode)) {
        const qint64 firstYear = bias->value(modelCode);
        foundYear = 1990 + digit;
        do {
            foundYear += 10;
        } while (foundYear < firstYear);
    } else {
        // Without an entry the year is the latest one ending in the digit that is not after the
        // current local year. For example, current year 2024 with digit 8 gives 2028, which is too
        // late, so 2018.
        const qint64 currentYear = platform::Clock::shared().now().toLocalTime().date().year();
        foundYear = 10 * (currentYear / 10) + digit;
        if (foundYear > currentYear)
            foundYear -= 10;
    }
    if (week)
        *week = foundWeek;
    if (year)
        *year = foundYear;
    return true;
}

QDateTime QVSMachineInfo::dateForAppleProductionWeek(qint64 week, qint64 year)
{
    // Week 1 is the week (Monday to Sunday) that holds 4 January; other weeks count on from it.
    constexpr qint64 kWeekLimit = 100000;
    // These bounds keep the QDate valid and the day offset far from overflow; outside them an
    // invalid QDateTime is answered.
    if (year < 1 || year > 9999 || week < -kWeekLimit || week > kWeekLimit)
        return QDateTime();
    const QDate january4(int(year), 1, 4);
    // Steps back from 4 January to its Monday (dayOfWeek counts Monday as 1). If 4 January is a
    // Thursday, Monday is 1 January, and week 3 then starts 15 January.
    const QDate firstMonday = january4.addDays(1 - january4.dayOfWeek());
    return QDateTime(firstMonday.addDays((week - 1) * 7), QTime(0, 0));
}

void QVSMachineInfo::setMachineAttributesTablePath(const QString &path)
{
    g_machineAttributesTablePath = path;
}

bool QVSMachineInfo::getLocalizedMarketingName(QString *name, QString *localizedDescription,
                                               const QString &modelIdentifier)
{
    if (modelIdentifier.isEmpty() || g_machineAttributesTablePath.isEmpty())
        return false;
    // The file is read again on every call; a missing, non-dict or empty table answers false.
    const auto table = platform::PropertyList::readFile(g_machineAttributesTablePath);
    if (!table || !table->isDict() || table->dict()->isEmpty())
        return false;
    // Returns the model's "_LOCALIZABLE_" dict, or nullptr when the model entry or that dict is
    // missing or not a dict.
    const auto localizable = [&table](const QString &model) -> const PlistValue::Dict * {
        const PlistValue::Dict *models = table->dict();
        const auto found = models->constFind(model);
        const PlistValue::Dict *entry = found == models->cend() ? nullptr : found->dict();
        if (!entry)
            return nullptr;
        const auto it = entry->constFind(QStringLiteral("_LOCALIZABLE_"));
        return it == entry->cend() ? nullptr : it->dict();
    };
    const PlistValue::Dict *chosen = localizable(modelIdentifier);
    if (!chosen)
        return false;

    // Two models whose entries the table has the wrong way round.
    if (modelIdentifier.startsWith(QStringLiteral("MacBookPro9,"))) {
        const PlistValue marketingModel = chosen->value(QStringLiteral("marketingModel"));
        const QString text = marketingModel.string() ? *marketingModel.string() : QString();
        QString replacement;
        // A 9,1 entry whose marketing text contains "13" is swapped for the 9,2 entry, and a 9,2
        // entry containing "15" for the 9,1 entry. If the swapped-in entry is missing the result
        // is false with nothing written.
        if (modelIdentifier.endsWith(QStringLiteral("9,1")) && text.contains(QStringLiteral("13")))
            replacement = QStringLiteral("MacBookPro9,2");
        else if (modelIdentifier.endsWith(QStringLiteral("9,2")) && text.contains(QStringLiteral("15")))
            replacement = QStringLiteral("MacBookPro9,1");
        if (!replacement.isEmpty()) {
            chosen = localizable(replacement);
            if (!chosen)
                return false;
        }
    }

    const PlistValue marketingName = chosen->value(QStringLiteral("marketingModel"));
    const PlistValue description = chosen->value(QStringLiteral("description"));
    // A missing or non-string value becomes an empty text. Both outputs are still written, so the
    // caller may receive empty texts together with a false result.
    const QString nameText = marketingName.string() ? *marketingName.string() : QString();
    const QString descriptionText = description.string() ? *description.string() : QString();
    if (name)
        *name = nameText;
    if (localizedDescription)
        *localizedDescription = descriptionText;
    return !nameText.isEmpty() && !descriptionText.isEmpty();
}

bool QVSMachineInfo::getEnclosureRed(quint8 *red, quint8 *green, quint8 *blue, const QByteArray &deviceColorData)
{
    // Any other length answers false; only bytes 4 to 6 are read and the rest are ignored.
    if (deviceColorData.size() != 16)
        return false;
    if (red)
        *red = quint8(deviceColorData.at(6));
    if (green)
        *green = quint8(deviceColorData.at(5));
    if (blue)
        *blue = quint8(deviceColorData.at(4));
    return true;
}

std::optional<QByteArray> primaryEthernetMACAddress()
{
    return platform::NetworkInterfaces::shared().primaryPermanentAddress();
}

// ---- Initialiser -----------------------------------------------------------------------------

QVSMachineInfo::QVSMachineInfo()
{
    // Counts whose names do not resolve stay 0.
    m_processorCount = integerByName("hw.logicalcpu_max").value_or(0);
    m_activeProcessorCount = integerByName("hw.activecpu").value_or(0);
    m_processorChipCount = integerByName("hw.packages").value_or(0);
    m_physicalCoreCount = integerByName("hw.physicalcpu_max").value_or(0);
    m_isAppleSiliconMachine = isMachineBasedOnARM64();
    m_processorBrand = textByName("machdep.cpu.brand_string");
    // Read by fixed hardware paths, so a failed read gives whatever sysctlIntegerValue answers.
    m_sizeL1InstructionCache = sysctlIntegerByHardwarePath(17);
    m_sizeL1DataCache = sysctlIntegerByHardwarePath(18);
    m_sizeL2Cache = sysctlIntegerByHardwarePath(20);
    m_sizeL3Cache = sysctlIntegerByHardwarePath(22);
    m_sizeRAM = sysctlIntegerByHardwarePath(24);
    // A page size of 0 makes the optimum free RAM 0; a free target that does not resolve leaves
    // the field at 0.
    const quint64 pageSize = sysctlIntegerByHardwarePath(7);
    if (const auto freeTarget = integerByName("vm.vm_page_free_target"))
        m_sizeOptimumFreeRAM = *freeTarget * pageSize;

    const auto model = textByPath(2);
    // A missing or empty model is stored as an empty (non-null) text, so
    // getLocalizedMarketingName() and the bias lookup both fail early.
    m_systemModelCode = model && !model->isEmpty() ? *model : QStringLiteral("");

    // Must come before the production week below, which decodes this serial number.
    readSerialNumber();

    if (const auto uuid = platform::SystemFacts::shared().hostUUID()) {
        // An unparsable host UUID gives a null QUuid, and the fact then stays nil.
        const QUuid parsed = QUuid::fromString(*uuid);
        if (!parsed.isNull())
            m_systemUUID = parsed;
    }

    // The week is decoded by the platform vendor's serial-number scheme: other vendors' serial
    // numbers would give a made-up date.
    qint64 week = 0;
    qint64 year = 0;
    // m_isAppleSiliconMachine is set above and must stay before this. On Apple silicon the
    // short-circuit skips the systemVendor() call; elsewhere systemVendor() reads the SMBIOS
    // table.
    if ((m_isAppleSiliconMachine || isPlatformVendor(systemVendor()))
        && getProductionWeek(&week, &year, m_systemSerialNumber, m_systemModelCode)) {
        const QDateTime date = dateForAppleProductionWeek(week, year);
        if (date.isValid())
            m_systemProductionDate = date;
    }

    QString marketingName;
    QString modelDescription;
    // The boolean result is ignored: each text is taken whenever it is non-empty, even if the
    // other is empty.
    getLocalizedMarketingName(&marketingName, &modelDescription, m_systemModelCode);
    m_systemMarketingName = marketingName.isEmpty() ? QStringLiteral("") : marketingName;
    m_systemModelDescription = modelDescription.isEmpty() ? QStringLiteral("") : modelDescription;

    m_computerName = platform::SystemFacts::shared().computerName();
    // An empty computer name becomes "Macintosh", so this fact is never empty.
    if (m_computerName.isEmpty())
        m_computerName = kDefaultComputerName;

    readManagementControllerVersion();

    m_kernelVersionSpecification = textByName("kern.version");
    // A kern.osrevision that does not resolve is stored as 0; the kernel texts stay nil instead.
    m_kernelRevision = qint64(integerByName("kern.osrevision").value_or(0));
    m_baseOperatingSystemName = textByName("kern.ostype");
    m_baseOperatingSystemVersion = textByName("kern.osrelease");
    m_operatingSystemBuild = textByName("kern.osversion");

    // This system's version is the distribution's own ("12 (bookworm)"), without the kernel.
    const platform::OperatingSystemIdentity os = platform::SystemFacts::shared().operatingSystem();
    // isOtherPlatform selects the process-info version string; otherwise the distribution's pretty
    // version is used.
    m_localizedOSVersionString =
        os.isOtherPlatform ? NSProcessInfoQVSAdditions::operatingSystemVersionString() : os.prettyVersion;

    // This system keeps no seeding preferences of a local-domain library folder.
    m_preReleaseOSInfo = {{QStringLiteral("IsPreReleaseOS"), false}};

    // The colour data is stored only when the entry, its properties and a data-typed
    // "device-colors" value are all present; otherwise it stays nil.
    if (const auto platformEntry = QVSIORegistryEntry::registryEntryInPlane(platform::kIODeviceTreePlane,
                                                                            QStringLiteral("/efi/platform"))) {
        if (const auto properties = platformEntry->properties()) {
            if (const std::optional<QByteArray> colors = properties->value(QStringLiteral("device-colors")).dataValue())
                m_deviceColorData = *colors;
        }
    }
}

QVSMachineInfo::~QVSMachineInfo() = default;

void QVSMachineInfo::readSerialNumber()
{
    std::optional<QString> serial;
    // Only the first service that has the key is read. A value that is not a string gives nullopt
    // here and falls through to the fallback.
    if (const auto services = QVSIORegistryEntry::serviceObjectsMatchingName(platform::RegistryClass::PlatformExpert)) {
        for (const QVSIORegistryEntry::Pointer &service : *services) {
            if (service->hasValueWithName(platform::PlatformExpertKey::SerialNumber)) {
                serial = service->stringValueWithName(platform::PlatformExpertKey::SerialNumber);
                break;
            }
        }
    }
    // The fallback is the prefix, a dash and the six-byte address as 12 lowercase hex digits;
    // without a six-byte address it is the bare prefix.
    if (!serial || serial->isEmpty()) {
        const auto address = primaryEthernetMACAddress();
        if (address && address->size() == 6)
            serial = kFallBackSerialNumberPrefix + u'-' + QString::fromLatin1(address->toHex());
        else
            serial = kFallBackSerialNumberPrefix;
    }
    m_systemSerialNumber = *serial;
}

void QVSMachineInfo::readManagementControllerVersion()
{
    // When the query yields nullopt, an empty list is used, so both passes run over nothing and
    // the version ends up "".
    const auto services = QVSIORegistryEntry::serviceObjectsMatchingName(QStringLiteral("AppleSMC"))
                              .value_or(QVSIORegistryEntry::List());
    std::optional<QString> version;
    for (const QVSIORegistryEntry::Pointer &service : services) {
        if (service->hasValueWithName(QStringLiteral("smc-version"))) {
            version = service->stringValueWithName(QStringLiteral("smc-version"));
            break;
        }
    }
    // The second pass runs when the first found no key, a non-string value or an empty text. It
    // takes the first service with a non-zero "Generation", for example "Gen 2".
    if (!version || version->isEmpty()) {
        version.reset();
        for (const QVSIORegistryEntry::Pointer &service : services) {
            if (!service->hasValueWithName(QStringLiteral("Generation")))
                continue;
            const qint64 generation = service->integerValueWithName(QStringLiteral("Generation"));
            if (generation != 0) {
                version = QStringLiteral("Gen %1").arg(generation);
                break;
            }
        }
    }
    m_systemManagementControllerVersion = version.value_or(QStringLiteral(""));
}

bool QVSMachineInfo::isPlatformVendor(const std::optional<QString> &vendor)
{
    if (!vendor)
        return false;
    // After trimming, the name matches "Apple" exactly, or "Apple" followed by a space or comma.
    // "Apple Inc." passes; "Applebee" does not.
    const QString v = vendor->trimmed();
    return v == u"Apple" || v.startsWith(QStringLiteral("Apple ")) || v.startsWith(QStringLiteral("Apple,"));
}

// ---- Vendor additions --------------------------------------------------------------------------

namespace {

// Each call asks for the shared SMBIOS table again and answers the trimmed string of key in the
// first record of type. Nullopt when the table, the record or a string value is missing.
std::optional<QString> smbiosText(quint8 type, const QString &key)
{
    QVSSMBIOSInfo *smbios = QVSSMBIOSInfo::systemManagementBIOSInformation();
    if (!smbios)
        return std::nullopt;
    const auto record = smbios->recordForSMBIOSTypeCode(type);
    if (!record)
        return std::nullopt;
    const std::optional<QString> text = record->value(key).stringValue();
    if (!text)
        return std::nullopt;
    return text->trimmed();
}

// Answers the first matching service whose key holds a string, untrimmed, and "" when none does.
// Because of this, the Apple-silicon branches of systemVendor() and mainboardSerialNumber() never
// answer nullopt.
QString platformExpertText(const QString &key)
{
    const auto services = QVSIORegistryEntry::serviceObjectsMatchingName(platform::RegistryClass::PlatformExpert);
    for (const QVSIORegistryEntry::Pointer &service : services.value_or(QVSIORegistryEntry::List())) {
        if (const auto text = service->stringValueWithName(key))
            return *text;
    }
    return QStringLiteral("");
}

} // namespace

std::optional<quint64> QVSMachineInfo::sysctlIntegerByName(const char *name)
{
    return integerByName(name);
}

std::optional<QString> QVSMachineInfo::sysctlTextByName(const char *name)
{
    return textByName(name);
}

// Unlike the by-name reads there is no resolution step that can fail, so the result is a plain
// value.
quint64 QVSMachineInfo::sysctlIntegerByHardwarePath(int second)
{
    const qint32 mib[] = {kHardwareSection, second};
    return sysctlIntegerValue(mib, 2);
}

std::optional<QString> QVSMachineInfo::systemVendor() const
{
    // The branch depends on the flag stored at construction, not on a fresh sysctl read.
    if (m_isAppleSiliconMachine)
        return platformExpertText(platform::PlatformExpertKey::Manufacturer);
    return smbiosText(1, QStringLiteral("Manufacturer"));
}

std::optional<QString> QVSMachineInfo::mainboardSerialNumber() const
{
    if (m_isAppleSiliconMachine)
        return platformExpertText(QStringLiteral("mlb-serial-number"));
    return smbiosText(2, QStringLiteral("SerialNumber"));
}

// ---- Texts -------------------------------------------------------------------------------------

QString QVSMachineInfo::systemModelPresentationString() const
{
    // An empty marketing name gives the bare model code; otherwise for example "MacBook Pro
    // (MacBookPro9,1)".
    if (m_systemMarketingName.isEmpty())
        return m_systemModelCode;
    return QStringLiteral("%1 (%2)").arg(m_systemMarketingName, m_systemModelCode);
}

QString QVSMachineInfo::baseOperatingSystemPresentationString() const
{
    return QStringLiteral("%1 %2").arg(QVSMachineInfoText::object(m_baseOperatingSystemName),
                                       QVSMachineInfoText::object(m_baseOperatingSystemVersion));
}

QString QVSMachineInfo::operatingSystemMarketingName() const
{
    // This system's own name comes from NSProcessInfoQVSAdditions. For the other platform, the
    // version code is compared with a fixed threshold to choose between the two names.
    if (!platform::SystemFacts::shared().operatingSystem().isOtherPlatform)
        return NSProcessInfoQVSAdditions::operatingSystemMarketingName();
    constexpr qint64 kVersion1012 = 0x10C0;
    return NSProcessInfoQVSAdditions::operatingSystemVersionCode() >= kVersion1012 ? QStringLiteral("macOS")
                                                                                   : QStringLiteral("OS X");
}

QString QVSMachineInfo::localizedOperatingSystemPresentationString() const
{
    return QStringLiteral("%1 %2").arg(operatingSystemMarketingName(), m_localizedOSVersionString);
}

QString QVSMachineInfo::productionDateText(const std::optional<QDateTime> &date)
{
    // The system locale is captured on the first call, so later locale changes do not affect the
    // date text.
    static const QLocale formatter = QLocale::system();   // kept for the process
    const QString text = date ? platform::Format::withoutDirectionMarks(formatter.toString(date->date(), QLocale::ShortFormat)) : QString();
    // A nil date is passed on as nullopt for QVSMachineInfoText::object to render; a present date
    // is shown as a short date without direction marks.
    return QStringLiteral("week after %1").arg(QVSMachineInfoText::object(date ? std::optional<QString>(text) : std::nullopt));
}

QString QVSMachineInfo::description() const
{
    using T = QVSMachineInfoText;
    // The format has 33 placeholders, filled in order by T::fill from the 33 values below; adding
    // a line means adding its value at the matching position.
    const QString format = QStringLiteral(
        "Processor count: %llu, active: %llu, chips: %llu, cores: %llu\nProcessor vendor: '%@'\nProcessor brand: "
        "'%@'\nApple Silicon: %@\nProcessor SMT support: %@\nProcessor clock frequency: %llu\nProcessor cache sizes: "
        "L1 Instructions: %llu L1 Data: %llu L2: %llu l3: %llu\nRAM size: %llu, optimum free: %llu\nAddressable RAM: "
        "%llu VM: %llu\nSystem model: '%@' serial number: '%@' System UUID: %@\nProduction date: %@\nSystem name: "
        "'%@' ['%@']\nComputer name: '%@'\nSystem ROM version: '%@'\nSMC version: '%@'\nKernel version specifier: "
        "'%@'\nKernel revision: '%lld'\nBase operating system: '%@'\nOS version: '%@'\nOS Build code: '%@'\n"
        "Pre-Release Info: %@\nDevice-specific color data: %@\n");
    // The UUID is upper case without braces, or "(null)" when nil.
    const QString uuid = m_systemUUID ? m_systemUUID->toString(QUuid::WithoutBraces).toUpper() : QStringLiteral("(null)");
    // Missing or empty colour data gives "no"; 16 bytes give "yes (16 raw bytes)".
    const QString colors = m_deviceColorData && !m_deviceColorData->isEmpty()
        ? QStringLiteral("yes (%1 raw bytes)").arg(m_deviceColorData->size())
        : QStringLiteral("no");
    return T::fill(format, {
        T::number(m_processorCount), T::number(m_activeProcessorCount), T::number(m_processorChipCount),
        T::number(m_physicalCoreCount), T::object(m_processorVendor), T::object(m_processorBrand),
        T::yesNo(m_isAppleSiliconMachine), T::yesNo(m_isProcessorMultithreaded), T::number(m_processorFrequency),
        T::number(m_sizeL1InstructionCache), T::number(m_sizeL1DataCache), T::number(m_sizeL2Cache),
        T::number(m_sizeL3Cache), T::number(m_sizeRAM), T::number(m_sizeOptimumFreeRAM),
        T::number(m_sizeAddressableRAM), T::number(m_sizeAddressableVM), m_systemModelCode, m_systemSerialNumber,
        uuid, productionDateText(m_systemProductionDate), m_systemMarketingName, m_systemModelDescription,
        m_computerName, T::object(m_systemFirmwareVersion), m_systemManagementControllerVersion,
        T::object(m_kernelVersionSpecification), QString::number(m_kernelRevision),
        baseOperatingSystemPresentationString(), m_localizedOSVersionString, T::object(m_operatingSystemBuild),
        PlistValue(m_preReleaseOSInfo).description(), colors,
    });
}

#pragma once
// The process-wide description of the computer: model code, serial number (or its fallback),
// production week, marketing name, vendor, processor, memory, firmware, kernel and operating-system
// facts, and short presentation texts built from them.
//
// sharedMachineInfo() creates the object on first use as its Apple-silicon (QVSMachineInfoApple)
// or Intel (QVSMachineInfoIntel) variant, chosen by isMachineBasedOnARM64(). All facts are gathered
// once, in the constructors (the base first, then the variant), and never refreshed; only
// systemVendor() and mainboardSerialNumber() read their sources again on every call.
//
// Sources: sysctl reads (QVSSysctl.h), the registry (QVSIORegistryEntry: "IOPlatformExpertDevice",
// "AppleSMC", the device-tree entries "/efi/platform", ...), platform::SystemFacts (host UUID,
// computer name, operating system), platform::NetworkInterfaces (the fallback serial number), the
// SMBIOS table (QVSSMBIOSInfo) and the bundle table "QVSMachineInfoDateBias".
//
// Not-available values: 0 for numbers; the empty text for the model code, marketing name and
// description, system-controller version; "Macintosh" for an empty computer name; nullopt (nil)
// for the production date, host UUID, processor vendor and brand, firmware version, the kernel
// texts the system does not give, the device colours and, on an Intel machine without an SMBIOS
// table, the vendor. The Q_PROPERTYs answer a null QString / QUuid / QDateTime / QByteArray for nil.
//
// Facts from firmware (serial numbers, vendor, names, versions) are untrusted text: show them as
// plain text only (Qt::PlainText), never as rich text.
//
// Main thread only.

#include "platform/core/PlistValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class QVSMachineInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quint64 processorCount READ processorCount CONSTANT)
    Q_PROPERTY(quint64 activeProcessorCount READ activeProcessorCount CONSTANT)
    Q_PROPERTY(quint64 processorChipCount READ processorChipCount CONSTANT)
    Q_PROPERTY(quint64 physicalCoreCount READ physicalCoreCount CONSTANT)
    Q_PROPERTY(QString processorVendor READ processorVendorValue CONSTANT)
    Q_PROPERTY(QString processorBrand READ processorBrandValue CONSTANT)
    Q_PROPERTY(bool isAppleSiliconMachine READ isAppleSiliconMachine CONSTANT)
    Q_PROPERTY(bool isProcessorMultithreaded READ isProcessorMultithreaded CONSTANT)
    Q_PROPERTY(quint64 processorFrequency READ processorFrequency CONSTANT)
    Q_PROPERTY(quint64 sizeL1InstructionCache READ sizeL1InstructionCache CONSTANT)
    Q_PROPERTY(quint64 sizeL1DataCache READ sizeL1DataCache CONSTANT)
    Q_PROPERTY(quint64 sizeL2Cache READ sizeL2Cache CONSTANT)
    Q_PROPERTY(quint64 sizeL3Cache READ sizeL3Cache CONSTANT)
    Q_PROPERTY(quint64 sizeRAM READ sizeRAM CONSTANT)
    Q_PROPERTY(quint64 sizeOptimumFreeRAM READ sizeOptimumFreeRAM CONSTANT)
    Q_PROPERTY(quint64 sizeAddressableRAM READ sizeAddressableRAM CONSTANT)
    Q_PROPERTY(quint64 sizeAddressableVM READ sizeAddressableVM CONSTANT)
    Q_PROPERTY(QString systemModelCode READ systemModelCode CONSTANT)
    Q_PROPERTY(QString systemSerialNumber READ systemSerialNumber CONSTANT)
    Q_PROPERTY(QUuid systemUUID READ systemUUIDValue CONSTANT)
    Q_PROPERTY(QDateTime systemProductionDate READ systemProductionDateValue CONSTANT)
    Q_PROPERTY(QString systemMarketingName READ systemMarketingName CONSTANT)
    Q_PROPERTY(QString systemModelDescription READ systemModelDescription CONSTANT)
    Q_PROPERTY(QString computerName READ computerName CONSTANT)
    Q_PROPERTY(QString systemFirmwareVersion READ systemFirmwareVersionValue CONSTANT)
    Q_PROPERTY(QString systemManagementControllerVersion READ systemManagementControllerVersion CONSTANT)
    Q_PROPERTY(QString kernelVersionSpecification READ kernelVersionSpecificationValue CONSTANT)
    Q_PROPERTY(qint64 kernelRevision READ kernelRevision CONSTANT)
    Q_PROPERTY(QString baseOperatingSystemName READ baseOperatingSystemNameValue CONSTANT)
    Q_PROPERTY(QString baseOperatingSystemVersion READ baseOperatingSystemVersionValue CONSTANT)
    Q_PROPERTY(QString operatingSystemBuild READ operatingSystemBuildValue CONSTANT)
    Q_PROPERTY(QString localizedOSVersionString READ localizedOSVersionString CONSTANT)
    Q_PROPERTY(QByteArray deviceColorData READ deviceColorDataValue CONSTANT)
    Q_PROPERTY(QString systemModelPresentationString READ systemModelPresentationString CONSTANT)
    Q_PROPERTY(QString localizedOperatingSystemPresentationString READ localizedOperatingSystemPresentationString CONSTANT)

public:
    ~QVSMachineInfo() override;

    // ---- Class operations ------------------------------------------------------------------------

    // The shared object, created on first use as the variant nameOfBestSubclassForCurrentMachine()
    // names; nullptr (logged) when no variant has that name, and the next call tries again.
    static QVSMachineInfo *sharedMachineInfo();
    // Tests: forget the shared object and what it caches or reads through caches (the date-bias
    // table, the shared SMBIOS table, the operating-system version code), so that the next call
    // gathers everything again.
    static void resetSharedForTesting();
    // "QVSMachineInfoApple" when isMachineBasedOnARM64(), else "QVSMachineInfoIntel".
    static QString nameOfBestSubclassForCurrentMachine();
    // "ZZZNOSERIAL": the serial number, or the start of it, when the machine's cannot be read.
    static QString fallBackSerialNumberPrefix();
    // The sysctl "hw.optional.arm64" resolves and the low byte of its value is not 0.
    static bool isMachineBasedOnARM64();

    // Decodes the production week and year from a serial number (11 or 12 characters, not empty, not
    // beginning with the fallback prefix); the decade from the date-bias table entry of modelCode, or
    // else the latest year ending in the year digit that is not in the future. Writes each given out
    // value only on success.
    static bool getProductionWeek(qint64 *week, qint64 *year, const QString &forSerialNumber,
                                  const QString &modelCode);
    // The start (local midnight) of week `week` of the ISO week-numbering year `year`; weeks beyond
    // the year's last (or below 1) run on into the next (or back into the previous) year.
    static QDateTime dateForAppleProductionWeek(qint64 week, qint64 year);
    // Looks the model up in the machine-attributes table: writes the marketing name and description
    // of its "_LOCALIZABLE_" dict (both, whatever they are) and answers whether both are non-empty;
    // false with nothing written when there is no table (this system has none unless one is set by
    // setMachineAttributesTablePath), no dict entry for the model, or no "_LOCALIZABLE_" dict.
    static bool getLocalizedMarketingName(QString *name, QString *localizedDescription,
                                          const QString &forAppleModelIdentifier);
    // The property-list file of the machine-attributes table ("" for none, the default).
    static void setMachineAttributesTablePath(const QString &path);
    // For 16 bytes exactly: red = byte 6, green = byte 5, blue = byte 4 (each written when given),
    // true. false and nothing written otherwise.
    static bool getEnclosureRed(quint8 *red, quint8 *green, quint8 *blue, const QByteArray &fromDeviceColorData);

    // ---- Vendor additions (read on every call) ---------------------------------------------------

    // Not Apple silicon: the SMBIOS type-1 "Manufacturer", trimmed; nullopt without table, record or
    // entry. Apple silicon: the first "manufacturer" text of the IOPlatformExpertDevice services, as
    // it is; "" when none has one.
    std::optional<QString> systemVendor() const;
    // The same with the SMBIOS type-2 "SerialNumber", respectively "mlb-serial-number".
    std::optional<QString> mainboardSerialNumber() const;

    // ---- Texts -----------------------------------------------------------------------------------

    // The English multi-line diagnostic report; the variants append their own lines.
    virtual QString description() const;
    // "<marketing name> (<model code>)", or the model code when the marketing name is empty.
    QString systemModelPresentationString() const;
    // "<kernel type name> <kernel release>".
    QString baseOperatingSystemPresentationString() const;
    // The operating system's name: the distribution's (os-release NAME, "Linux" when none) on this
    // system; for a dump describing the other platform "macOS" from version 10.12.0 on, else "OS X".
    QString operatingSystemMarketingName() const;
    // "<operatingSystemMarketingName> <localizedOSVersionString>" ("Debian GNU/Linux 12 (bookworm)").
    QString localizedOperatingSystemPresentationString() const;

    // ---- Facts -----------------------------------------------------------------------------------
    quint64 processorCount() const { return m_processorCount; }
    quint64 activeProcessorCount() const { return m_activeProcessorCount; }
    quint64 processorChipCount() const { return m_processorChipCount; }
    quint64 physicalCoreCount() const { return m_physicalCoreCount; }
    std::optional<QString> processorVendor() const { return m_processorVendor; }
    std::optional<QString> processorBrand() const { return m_processorBrand; }
    bool isAppleSiliconMachine() const { return m_isAppleSiliconMachine; }
    bool isProcessorMultithreaded() const { return m_isProcessorMultithreaded; }
    quint64 processorFrequency() const { return m_processorFrequency; }
    quint64 sizeL1InstructionCache() const { return m_sizeL1InstructionCache; }
    quint64 sizeL1DataCache() const { return m_sizeL1DataCache; }
    quint64 sizeL2Cache() const { return m_sizeL2Cache; }
    quint64 sizeL3Cache() const { return m_sizeL3Cache; }
    quint64 sizeRAM() const { return m_sizeRAM; }
    quint64 sizeOptimumFreeRAM() const { return m_sizeOptimumFreeRAM; }
    quint64 sizeAddressableRAM() const { return m_sizeAddressableRAM; }
    quint64 sizeAddressableVM() const { return m_sizeAddressableVM; }
    QString systemModelCode() const { return m_systemModelCode; }
    QString systemSerialNumber() const { return m_systemSerialNumber; }
    std::optional<QUuid> systemUUID() const { return m_systemUUID; }
    std::optional<QDateTime> systemProductionDate() const { return m_systemProductionDate; }
    QString systemMarketingName() const { return m_systemMarketingName; }
    QString systemModelDescription() const { return m_systemModelDescription; }
    QString computerName() const { return m_computerName; }
    std::optional<QString> systemFirmwareVersion() const { return m_systemFirmwareVersion; }
    QString systemManagementControllerVersion() const { return m_systemManagementControllerVersion; }
    std::optional<QString> kernelVersionSpecification() const { return m_kernelVersionSpecification; }
    qint64 kernelRevision() const { return m_kernelRevision; }
    std::optional<QString> baseOperatingSystemName() const { return m_baseOperatingSystemName; }
    std::optional<QString> baseOperatingSystemVersion() const { return m_baseOperatingSystemVersion; }
    std::optional<QString> operatingSystemBuild() const { return m_operatingSystemBuild; }
    QString localizedOSVersionString() const { return m_localizedOSVersionString; }
    // {"IsPreReleaseOS": false}, or {"IsPreReleaseOS": true, "SeedingProgram": number}.
    platform::PlistValue::Dict preReleaseOSInfo() const { return m_preReleaseOSInfo; }
    std::optional<QByteArray> deviceColorData() const { return m_deviceColorData; }

    // Null values for nil (the Q_PROPERTYs).
    QString processorVendorValue() const { return m_processorVendor.value_or(QString()); }
    QString processorBrandValue() const { return m_processorBrand.value_or(QString()); }
    QUuid systemUUIDValue() const { return m_systemUUID.value_or(QUuid()); }
    QDateTime systemProductionDateValue() const { return m_systemProductionDate.value_or(QDateTime()); }
    QString systemFirmwareVersionValue() const { return m_systemFirmwareVersion.value_or(QString()); }
    QString kernelVersionSpecificationValue() const { return m_kernelVersionSpecification.value_or(QString()); }
    QString baseOperatingSystemNameValue() const { return m_baseOperatingSystemName.value_or(QString()); }
    QString baseOperatingSystemVersionValue() const { return m_baseOperatingSystemVersion.value_or(QString()); }
    QString operatingSystemBuildValue() const { return m_operatingSystemBuild.value_or(QString()); }
    QByteArray deviceColorDataValue() const { return m_deviceColorData.value_or(QByteArray()); }

protected:
    // The base initialiser: gathers every fact of the base in its fixed order.
    QVSMachineInfo();

    // sysctl reads: by name only when the name resolves (nullopt otherwise; a text that is not
    // UTF-8 is nullopt too), by the hardware section's path {6, second} as the value comes (0, "").
    static std::optional<quint64> sysctlIntegerByName(const char *name);
    static std::optional<QString> sysctlTextByName(const char *name);
    static quint64 sysctlIntegerByHardwarePath(int second);

    // The facts the variants set.
    void setProcessorVendor(const std::optional<QString> &v) { m_processorVendor = v; }
    void setProcessorBrand(const std::optional<QString> &v) { m_processorBrand = v; }
    void setIsProcessorMultithreaded(bool v) { m_isProcessorMultithreaded = v; }
    void setProcessorFrequency(quint64 v) { m_processorFrequency = v; }
    void setSizeAddressableRAM(quint64 v) { m_sizeAddressableRAM = v; }
    void setSizeAddressableVM(quint64 v) { m_sizeAddressableVM = v; }
    void setSystemMarketingName(const QString &v) { m_systemMarketingName = v; }
    void setSystemModelDescription(const QString &v) { m_systemModelDescription = v; }
    void setSystemFirmwareVersion(const std::optional<QString> &v) { m_systemFirmwareVersion = v; }

private:
    static QString productionDateText(const std::optional<QDateTime> &date);
    static bool isPlatformVendor(const std::optional<QString> &vendor);
    void readSerialNumber();
    void readManagementControllerVersion();

    quint64 m_processorCount = 0;
    quint64 m_activeProcessorCount = 0;
    quint64 m_processorChipCount = 0;
    quint64 m_physicalCoreCount = 0;
    std::optional<QString> m_processorVendor;
    std::optional<QString> m_processorBrand;
    bool m_isAppleSiliconMachine = false;
    bool m_isProcessorMultithreaded = false;
    quint64 m_processorFrequency = 0;
    quint64 m_sizeL1InstructionCache = 0;
    quint64 m_sizeL1DataCache = 0;
    quint64 m_sizeL2Cache = 0;
    quint64 m_sizeL3Cache = 0;
    quint64 m_sizeRAM = 0;
    quint64 m_sizeOptimumFreeRAM = 0;
    quint64 m_sizeAddressableRAM = 0;
    quint64 m_sizeAddressableVM = 0;
    QString m_systemModelCode;
    QString m_systemSerialNumber;
    std::optional<QUuid> m_systemUUID;
    std::optional<QDateTime> m_systemProductionDate;
    QString m_systemMarketingName;
    QString m_systemModelDescription;
    QString m_computerName;
    std::optional<QString> m_systemFirmwareVersion;
    QString m_systemManagementControllerVersion;
    std::optional<QString> m_kernelVersionSpecification;
    qint64 m_kernelRevision = 0;
    std::optional<QString> m_baseOperatingSystemName;
    std::optional<QString> m_baseOperatingSystemVersion;
    std::optional<QString> m_operatingSystemBuild;
    QString m_localizedOSVersionString;
    platform::PlistValue::Dict m_preReleaseOSInfo;
    std::optional<QByteArray> m_deviceColorData;
};

// The hardware address of the machine's primary network interface (platform::NetworkInterfaces):
// "en0" when it exists, else the first physical, non-USB, non-virtual one, with its permanent
// address; nullopt when there is none or it has no permanent address.
std::optional<QByteArray> primaryEthernetMACAddress();

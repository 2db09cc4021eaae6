#pragma once
// The machine information of an Apple-silicon (arm64) machine: the base facts, then the processor,
// firmware and product facts of the device tree ("/product", "/", "/chosen", "/cpus") and the
// registry services (IOPlatformExpertDevice, IOPlatformDevice, AGXFamilyAccelerator,
// AppleSmartBattery). On this system an arm64 machine's device tree rarely has the product nodes;
// the facts then keep the defaults below. Created only as QVSMachineInfo::sharedMachineInfo().
//
// Defaults: the empty text for the part and enclosure numbers; 0 for the counts and compatibility
// numbers; nil for the compatibility type, the three component serial numbers and the power-supply
// details; 9223372036854775807 built-in microphones when the device tree does not say; an empty
// list of display assembly parts.

#include "device_data/QVSMachineInfo.h"

#include <QStringList>

class QVSMachineInfoApple : public QVSMachineInfo
{
    Q_OBJECT
    Q_PROPERTY(QString applePartOrderNumber READ applePartOrderNumber CONSTANT)
    Q_PROPERTY(QString enclosureModelNumber READ enclosureModelNumber CONSTANT)
    Q_PROPERTY(quint64 macCompatibilityGeneration READ macCompatibilityGeneration CONSTANT)
    Q_PROPERTY(quint64 macCompatibilityVariant READ macCompatibilityVariant CONSTANT)
    Q_PROPERTY(QString iDeviceCompatibilityType READ iDeviceCompatibilityTypeValue CONSTANT)
    Q_PROPERTY(quint64 iDeviceCompatibilityGeneration READ iDeviceCompatibilityGeneration CONSTANT)
    Q_PROPERTY(quint64 iDeviceCompatibilityVariant READ iDeviceCompatibilityVariant CONSTANT)
    Q_PROPERTY(quint64 microphoneBuiltInCount READ microphoneBuiltInCount CONSTANT)
    Q_PROPERTY(bool isMemoryUpgradable READ isMemoryUpgradable CONSTANT)
    Q_PROPERTY(QStringList displayAssemblyPartAndSerialNumbers READ displayAssemblyPartAndSerialNumbers CONSTANT)
    Q_PROPERTY(quint32 efficiencyCoreCount READ efficiencyCoreCount CONSTANT)
    Q_PROPERTY(quint32 performanceCoreCount READ performanceCoreCount CONSTANT)
    Q_PROPERTY(quint32 cpuClusterCount READ cpuClusterCount CONSTANT)
    Q_PROPERTY(quint32 gpuCoreCount READ gpuCoreCount CONSTANT)

public:
    static constexpr quint64 kUnknownMicrophoneCount = 9223372036854775807ull;

    // The base initialiser, then this variant's facts.
    QVSMachineInfoApple();

    QString description() const override;

    // The 4 bytes of data as a little-endian signed integer; -1 for anything but 4 bytes.
    static qint32 int32FromData(const QByteArray &data);

    QString applePartOrderNumber() const { return m_applePartOrderNumber; }
    QString enclosureModelNumber() const { return m_enclosureModelNumber; }
    quint64 macCompatibilityGeneration() const { return m_macCompatibilityGeneration; }
    quint64 macCompatibilityVariant() const { return m_macCompatibilityVariant; }
    std::optional<QString> iDeviceCompatibilityType() const { return m_iDeviceCompatibilityType; }
    QString iDeviceCompatibilityTypeValue() const { return m_iDeviceCompatibilityType.value_or(QString()); }
    quint64 iDeviceCompatibilityGeneration() const { return m_iDeviceCompatibilityGeneration; }
    quint64 iDeviceCompatibilityVariant() const { return m_iDeviceCompatibilityVariant; }
    quint64 microphoneBuiltInCount() const { return m_microphoneBuiltInCount; }
    bool isMemoryUpgradable() const { return m_isMemoryUpgradable; }
    std::optional<QString> touchBarSerial() const { return m_touchBarSerial; }
    std::optional<QString> lightSensorSerial() const { return m_lightSensorSerial; }
    std::optional<QString> coverGlassSerial() const { return m_coverGlassSerial; }
    QStringList displayAssemblyPartAndSerialNumbers() const { return m_displayAssemblyPartAndSerialNumbers; }
    // "Manufacturer", "Name", "SerialString", "HwVersion", "FwVersion" (texts), "Voltage",
    // "Current", "Watts" (numbers as the registry gives them).
    std::optional<platform::PlistValue::Dict> internalPowerSupplyInfo() const { return m_internalPowerSupplyInfo; }
    quint32 efficiencyCoreCount() const { return m_efficiencyCoreCount; }
    quint32 performanceCoreCount() const { return m_performanceCoreCount; }
    quint32 cpuClusterCount() const { return m_cpuClusterCount; }
    quint32 gpuCoreCount() const { return m_gpuCoreCount; }

private:
    void readProcessorCounts();
    void readProductFacts();
    void readInternalPowerSupply();

    QString m_applePartOrderNumber;
    QString m_enclosureModelNumber;
    quint64 m_macCompatibilityGeneration = 0;
    quint64 m_macCompatibilityVariant = 0;
    std::optional<QString> m_iDeviceCompatibilityType;
    quint64 m_iDeviceCompatibilityGeneration = 0;
    quint64 m_iDeviceCompatibilityVariant = 0;
    quint64 m_microphoneBuiltInCount = kUnknownMicrophoneCount;
    bool m_isMemoryUpgradable = false;
    std::optional<QString> m_touchBarSerial;
    std::optional<QString> m_lightSensorSerial;
    std::optional<QString> m_coverGlassSerial;
    QStringList m_displayAssemblyPartAndSerialNumbers;
    std::optional<platform::PlistValue::Dict> m_internalPowerSupplyInfo;
    quint32 m_efficiencyCoreCount = 0;
    quint32 m_performanceCoreCount = 0;
    quint32 m_cpuClusterCount = 0;
    quint32 m_gpuCoreCount = 0;
};

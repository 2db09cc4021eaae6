/*
 * Fills the base machine facts from the Intel processor sysctl values and the registry, then adds
 * the processor family, model, stepping and signature and the logic-board identifier. Every value
 * is read once in the constructor, and description appends the extra fields to the base text.
 */
#include "device_data/QVSMachineInfoIntel.h"

#include "device_data/QVSIORegistryEntry.h"
#include "device_data/QVSMachineInfoText.h"
#include "platform/RegistryKeys.h"

QVSMachineInfoIntel::QVSMachineInfoIntel()
{
    // Family, model and stepping keep only the low byte: 0x1A6 gives 0xA6; a failed sysctl leaves
    // the member unchanged.
    if (const auto v = sysctlIntegerByName("machdep.cpu.family"))
        m_processorFamilyCode = quint8(*v & 0xFF);
    if (const auto v = sysctlIntegerByName("machdep.cpu.model"))
        m_processorModelCode = quint8(*v & 0xFF);
    if (const auto v = sysctlIntegerByName("machdep.cpu.stepping"))
        m_processorStepping = quint8(*v & 0xFF);
    if (const auto v = sysctlIntegerByName("machdep.cpu.signature"))
        m_processorSignature = *v;

    setProcessorVendor(sysctlTextByName("machdep.cpu.vendor"));

    if (const auto bits = sysctlIntegerByName("machdep.cpu.address_bits.physical"))
        setSizeAddressableRAM(quint64(1) << (*bits % 64));
    if (const auto bits = sysctlIntegerByName("machdep.cpu.address_bits.virtual"))
        setSizeAddressableVM(quint64(1) << (*bits % 64));

    if (const auto threadType = sysctlIntegerByName("hw.cputhreadtype"))
        setIsProcessorMultithreaded((*threadType & 0xFF) != 0);

    setProcessorFrequency(sysctlIntegerByHardwarePath(15));

    if (const auto rom = QVSIORegistryEntry::registryEntryInPlane(platform::kIODeviceTreePlane, QStringLiteral("/rom"))) {
        // A part the firmware does not give reads as the empty text.
        setSystemFirmwareVersion(QStringLiteral("%1 (%2)").arg(
            rom->stringValueWithName(QStringLiteral("version")).value_or(QString()),
            rom->stringValueWithName(QStringLiteral("release-date")).value_or(QString())));
    } else {
        setSystemFirmwareVersion(QStringLiteral(""));
    }

    m_logicBoardIdentifier = QStringLiteral("");
    const auto services = QVSIORegistryEntry::serviceObjectsMatchingName(platform::RegistryClass::PlatformExpert);
    // The first platform-expert service having a serial number decides; its board id is copied
    // only when it is a text, and the loop stops there even when there is none.
    for (const QVSIORegistryEntry::Pointer &service : services.value_or(QVSIORegistryEntry::List())) {
        if (!service->hasValueWithName(platform::PlatformExpertKey::SerialNumber))
            continue;
        if (service->hasValueWithName(platform::PlatformExpertKey::BoardID)) {
            if (const auto board = service->stringValueWithName(platform::PlatformExpertKey::BoardID))
                m_logicBoardIdentifier = *board;
        }
        break;
    }
}

QString QVSMachineInfoIntel::description() const
{
    using T = QVSMachineInfoText;
    // The five values follow the placeholder order: base text, family, model, stepping, signature,
    // board id.
    return T::fill(QStringLiteral("%@\nProcessor family: %u, model %u, stepping %u, signature %llu\nlogic board type: '%@'\n"),
                   {QVSMachineInfo::description(), T::number(m_processorFamilyCode), T::number(m_processorModelCode),
                    T::number(m_processorStepping), T::number(m_processorSignature), m_logicBoardIdentifier});
}

#pragma once
// The machine information of an Intel (or any other non-arm64) machine: the base facts, then the
// processor identification and address sizes (sysctl), the firmware version ("/rom" of the device
// tree: the BIOS version and date on this system) and the logic board identifier. Created only as
// QVSMachineInfo::sharedMachineInfo().

#include "device_data/QVSMachineInfo.h"

class QVSMachineInfoIntel : public QVSMachineInfo
{
    Q_OBJECT
    Q_PROPERTY(quint8 processorFamilyCode READ processorFamilyCode CONSTANT)
    Q_PROPERTY(quint8 processorModelCode READ processorModelCode CONSTANT)
    Q_PROPERTY(quint8 processorStepping READ processorStepping CONSTANT)
    Q_PROPERTY(quint64 processorSignature READ processorSignature CONSTANT)
    Q_PROPERTY(QString logicBoardIdentifier READ logicBoardIdentifier CONSTANT)

public:
    // The base initialiser, then this variant's facts.
    QVSMachineInfoIntel();

    QString description() const override;
    static bool supportsSecureCoding() { return true; }

    quint8 processorFamilyCode() const { return m_processorFamilyCode; }
    quint8 processorModelCode() const { return m_processorModelCode; }
    quint8 processorStepping() const { return m_processorStepping; }
    quint64 processorSignature() const { return m_processorSignature; }
    // The "board-id" of the first IOPlatformExpertDevice service that has a platform serial number;
    // the empty text when that service has none (or no service has a serial number).
    QString logicBoardIdentifier() const { return m_logicBoardIdentifier; }

private:
    quint8 m_processorFamilyCode = 0;
    quint8 m_processorModelCode = 0;
    quint8 m_processorStepping = 0;
    quint64 m_processorSignature = 0;
    QString m_logicBoardIdentifier;
};

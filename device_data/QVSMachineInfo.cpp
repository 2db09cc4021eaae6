#include "device_data/QVSMachineInfo.h"

#include "device_data/QVSSysctl.h"

// An arm64 processor: the sysctl "hw.optional.arm64" resolves and the low byte of its value is not 0.
bool QVSMachineInfo::isMachineBasedOnARM64()
{
    qint32 mib[kSysctlMaxMIBComponents] = {};
    quint32 count = 0;
    if (!sysctlMIBForName("hw.optional.arm64", mib, &count))
        return false;
    return (sysctlIntegerValue(mib, count) & 0xFF) != 0;
}

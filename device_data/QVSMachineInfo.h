#pragma once

class QVSMachineInfo
{
public:
    static bool isMachineBasedOnARM64();
};

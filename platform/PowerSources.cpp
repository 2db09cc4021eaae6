#include "platform/PowerSources.h"

#include "platform/dump/DumpFile.h"
#include "platform/dump/DumpPowerSources.h"
#include "platform/linux/LivePowerSources.h"

namespace platform {

namespace {
std::unique_ptr<PowerSources> &sharedSources()
{
    static std::unique_ptr<PowerSources> *instance = new std::unique_ptr<PowerSources>();
    return *instance;
}
} // namespace

PowerSources &PowerSources::shared()
{
    std::unique_ptr<PowerSources> &s = sharedSources();
    if (!s) {
        const DumpFile &dump = DumpFile::environment();
        if (dump.covers(QStringLiteral("PowerSources")))
            s = std::make_unique<DumpPowerSources>(dump);
        else
            s = std::make_unique<LivePowerSources>();
    }
    return *s;
}

void PowerSources::setShared(std::unique_ptr<PowerSources> sources)
{
    sharedSources() = std::move(sources);
}

} // namespace platform

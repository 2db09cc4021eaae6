#include "platform/SystemFacts.h"

#include "platform/dump/DumpFile.h"
#include "platform/dump/DumpSystemFacts.h"
#include "platform/linux/LiveSystemFacts.h"

namespace platform {

namespace {

std::unique_ptr<SystemFacts> &sharedFacts()
{
    static auto *facts = new std::unique_ptr<SystemFacts>;   // never destroyed
    return *facts;
}

} // namespace

SystemFacts &SystemFacts::shared()
{
    std::unique_ptr<SystemFacts> &facts = sharedFacts();
    if (!facts) {
        const DumpFile &dump = DumpFile::environment();
        if (dump.covers(QStringLiteral("sysctl")) || dump.covers(QStringLiteral("OperatingSystem")))
            facts = createDumpSystemFacts(dump.contents());
        else
            facts = createLiveSystemFacts();
    }
    return *facts;
}

void SystemFacts::setShared(std::unique_ptr<SystemFacts> facts)
{
    sharedFacts() = std::move(facts);
}

} // namespace platform

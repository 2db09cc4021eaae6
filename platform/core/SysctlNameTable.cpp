/*
 * Builds a two-way map between sysctl names and two-part numeric paths. The constructor numbers
 * the built-in table, and add() extends it for other names. Both maps are always filled together,
 * so mibForName and nameForMib answer each other. The top level of a name comes from the text
 * before its first dot.
 */
#include "platform/core/SysctlNameTable.h"

namespace platform {

namespace {

// One built-in name, its fixed second component and the kind of value the live system gives for
// it.
struct StandardName
{
    const char *name;
    int number;   // the fixed second component, or 0 for one numbered from 100 up
    SysctlValueKind kind;
};

using K = SysctlValueKind;

const StandardName kStandardNames[] = {
    {"kern.ostype", 1, K::String},
    {"kern.osrelease", 2, K::String},
    {"kern.osrevision", 3, K::Integer32},
    {"kern.version", 4, K::String},
    {"kern.hostname", 10, K::String},
    {"kern.osversion", 65, K::String},
    {"vm.vm_page_free_target", 0, K::Integer32},
    {"hw.machine", 1, K::String},
    {"hw.model", 2, K::String},
    {"hw.ncpu", 3, K::Integer32},
    {"hw.pagesize", 7, K::Integer64},
    {"hw.cpufrequency", 15, K::Integer64},
    {"hw.l1icachesize", 17, K::Integer64},
    {"hw.l1dcachesize", 18, K::Integer64},
    {"hw.l2cachesize", 20, K::Integer64},
    {"hw.l3cachesize", 22, K::Integer64},
    {"hw.memsize", 24, K::Integer64},
    {"hw.activecpu", 25, K::Integer32},
    {"hw.physicalcpu", 0, K::Integer32},
    {"hw.physicalcpu_max", 0, K::Integer32},
    {"hw.logicalcpu", 0, K::Integer32},
    {"hw.logicalcpu_max", 0, K::Integer32},
    {"hw.packages", 0, K::Integer32},
    {"hw.cputhreadtype", 0, K::Integer32},
    {"hw.optional.arm64", 0, K::Integer32},
    {"machdep.cpu.brand_string", 0, K::String},
    {"machdep.cpu.vendor", 0, K::String},
    {"machdep.cpu.family", 0, K::Integer32},
    {"machdep.cpu.model", 0, K::Integer32},
    {"machdep.cpu.stepping", 0, K::Integer32},
    {"machdep.cpu.signature", 0, K::Integer32},
    {"machdep.cpu.address_bits.physical", 0, K::Integer32},
    {"machdep.cpu.address_bits.virtual", 0, K::Integer32},
    {"machdep.virtual_address_size", 0, K::Integer32},
    {"sysctl.proc_translated", 0, K::Integer32},
};

// Only the first dot-separated part counts, so "hw.optional.arm64" is top level 6 and
// "sysctl.proc_translated", like any unknown prefix, is 0.
int topLevelOf(const QString &name)
{
    const QString top = name.section(QLatin1Char('.'), 0, 0);
    if (top == QLatin1String("kern"))
        return 1;
    if (top == QLatin1String("vm"))
        return 2;
    if (top == QLatin1String("hw"))
        return 6;
    if (top == QLatin1String("machdep"))
        return 7;
    return 0;
}

} // namespace

SysctlNameTable::SysctlNameTable()
{
    QMap<int, int> nextAuto;
    for (const StandardName &s : kStandardNames) {
        const QString name = QString::fromLatin1(s.name);
        const int top = topLevelOf(name);
        int number = s.number;
        // Unfixed names count from 100 within their top level, in table order:
        // vm.vm_page_free_target becomes {2, 100}, hw.physicalcpu {6, 100}, hw.physicalcpu_max {6,
        // 101} and machdep.cpu.brand_string {7, 100}. Every fixed number in the table is below
        // 100, so the two ranges never meet.
        if (number == 0) {
            int &next = nextAuto[top];
            if (next == 0)
                next = 100;
            number = next++;
        }
        const QList<int> mib{top, number};
        m_byName.insert(name, mib);
        m_byMib.insert(mib, name);
    }
}

std::optional<QList<int>> SysctlNameTable::mibForName(const QString &name) const
{
    const auto it = m_byName.constFind(name);
    if (it == m_byName.cend())
        return std::nullopt;
    return *it;
}

std::optional<QString> SysctlNameTable::nameForMib(const QList<int> &mib) const
{
    const auto it = m_byMib.constFind(mib);
    if (it == m_byMib.cend())
        return std::nullopt;
    return *it;
}

QList<int> SysctlNameTable::add(const QString &name)
{
    // A name already known, built-in or added, keeps its path, so adding the same name twice
    // allocates nothing.
    if (const auto existing = mibForName(name))
        return *existing;
    const int top = topLevelOf(name);
    // Added names count from 1000 within their top level, above the built-in automatic numbers:
    // the first unknown hw name gets {6, 1000} and the next {6, 1001}.
    int &next = m_nextAdded[top];
    if (next == 0)
        next = 1000;
    const QList<int> mib{top, next++};
    m_byName.insert(name, mib);
    m_byMib.insert(mib, name);
    return mib;
}

const QMap<QString, SysctlValueKind> &SysctlNameTable::standardKinds()
{
    // Built once, on the first call, from the same table as the constructor, and shared by all
    // instances.
    static const QMap<QString, SysctlValueKind> kinds = [] {
        QMap<QString, SysctlValueKind> m;
        for (const StandardName &s : kStandardNames)
            m.insert(QString::fromLatin1(s.name), s.kind);
        return m;
    }();
    return kinds;
}

} // namespace platform

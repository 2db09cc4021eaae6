#pragma once
// The numeric paths of sysctl names, shared by every system-facts backend so that a path such as
// {6, 2} means "hw.model" whichever backend answers it.
//
// The standard names keep their traditional numbers where the kernel interface fixes them (top
// level 1 kern, 2 vm, 6 hw, 7 machdep; hw.model {6, 2}, hw.pagesize {6, 7}, hw.cpufrequency {6, 15},
// the cache sizes {6, 17} {6, 18} {6, 20} {6, 22}, hw.memsize {6, 24} ...). Names without a fixed
// number get numbers from 100 up within their top level, in table order; names added later (a
// dump's own names) get numbers from 1000 up, in the order they are added. Names whose top level is
// not one of the above use top level 0.

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace platform {

enum class SysctlValueKind { Integer32, Integer64, String };

class SysctlNameTable
{
public:
    // A table holding the standard names.
    SysctlNameTable();

    std::optional<QList<int>> mibForName(const QString &name) const;
    std::optional<QString> nameForMib(const QList<int> &mib) const;
    // The path of name, allocating one when the name is not in the table yet.
    QList<int> add(const QString &name);

    // The standard names and the kind of value the live system hands out for each.
    static const QMap<QString, SysctlValueKind> &standardKinds();

private:
    QMap<QString, QList<int>> m_byName;
    QMap<QList<int>, QString> m_byMib;
    QMap<int, int> m_nextAdded;   // top level -> next number for added names
};

} // namespace platform

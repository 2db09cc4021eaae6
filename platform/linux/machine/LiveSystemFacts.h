#pragma once
// The live system-facts backend of this system (Linux). Every value is read when asked for.
//
// sysctl names and where their values come from (a name whose source is missing does not resolve):
//   hw.model {6,2}            <sys>/class/dmi/id/product_name
//   hw.machine                uname machine
//   hw.ncpu, hw.logicalcpu_max  CPUs present (<sys>/devices/system/cpu/present, else sysconf)
//   hw.activecpu, hw.logicalcpu CPUs online (<sys>/devices/system/cpu/online, else sysconf)
//   hw.physicalcpu(_max), hw.packages  distinct cores / packages in <sys>/devices/system/cpu/cpu*/topology
//   hw.cputhreadtype          1 while simultaneous multithreading is active (<sys>/.../cpu/smt/active)
//   hw.pagesize {6,7}         sysconf page size
//   hw.memsize {6,24}         MemTotal of <proc>/meminfo
//   hw.cpufrequency {6,15}    cpu0's cpufreq cpuinfo_max_freq, in Hz
//   hw.l1icachesize {6,17}, hw.l1dcachesize {6,18}, hw.l2cachesize {6,20}, hw.l3cachesize {6,22}
//                             cpu0's <sys>/devices/system/cpu/cpu0/cache/index*
//   hw.optional.arm64         1 on aarch64; does not resolve elsewhere
//   machdep.cpu.brand_string, .vendor, .family, .model, .stepping, .signature,
//   .address_bits.physical/.virtual, machdep.virtual_address_size   the first CPU of <proc>/cpuinfo
//   kern.ostype, kern.osrelease, kern.version, kern.hostname   <proc>/sys/kernel/*, else uname
//   kern.osrevision, kern.osversion, vm.vm_page_free_target, sysctl.proc_translated   do not resolve
// Integers are handed out as 4 or 8 little-endian bytes, texts as UTF-8 + NUL.
//
// OS identity: version "14.0" (newer than every version gate), name and shown version from
// os-release NAME (else "Linux") and VERSION (else VERSION_ID), kernel from the kernel release.
// Host UUID: <sys>/class/dmi/id/product_uuid when readable (usually root only), else nullopt.
// Computer name: PRETTY_HOSTNAME of <etc>/machine-info, else the host name.
// Processes: <proc>/<pid>/comm and the effective user ID of <proc>/<pid>/status.

#include "platform/SystemFacts.h"

#include <QString>

#include <memory>

namespace platform {

struct LiveSystemFactsSources
{
    QString proc = QStringLiteral("/proc");
    QString sys = QStringLiteral("/sys");
    QString etc = QStringLiteral("/etc");   // os-release falls back to <etc>/../usr/lib/os-release
    QString machine;                        // the machine architecture; "" asks uname
};

// A new live backend reading from the given roots (tests pass fixture trees). Never nullptr.
std::unique_ptr<SystemFacts> createLiveSystemFacts(const LiveSystemFactsSources &sources = {});

} // namespace platform

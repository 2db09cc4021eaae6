/*
 * Answers system queries named in a sysctl style (hw.*, machdep.cpu.*, kern.*) on Linux by reading
 * files under the proc, sys and etc roots given in LiveSystemFactsSources, so a test can point it
 * at a fixture tree. mibForName and value translate between names and MIB arrays through
 * SysctlNameTable, then share valueForName, which dispatches on the name and encodes the result:
 * integers as little-endian bytes in the width the table's kind asks for, text with a trailing
 * NUL. kernelText and cpuCount fall back to uname and sysconf only when their root is the real
 * /proc or /sys. Nothing is cached: every query reads its files again.
 */
#include "platform/linux/machine/LiveSystemFacts.h"

#include "platform/core/Log.h"
#include "platform/core/SysctlNameTable.h"
#include "platform/linux/sysfs/DmiTable.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <QtEndian>

#include <sys/utsname.h>
#include <unistd.h>

#include <limits>

namespace platform {

namespace {

constexpr qint64 kMaxFileBytes = 1024 * 1024;   // every file read here is small; cap odd ones

std::optional<QByteArray> readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.read(kMaxFileBytes);
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// The first line of a small file without surrounding white space; nullopt when unreadable or empty.
std::optional<QByteArray> readLine(const QString &path)
{
    const auto bytes = readFile(path);
    if (!bytes)
        return std::nullopt;
    // Keeps the text before the first newline, or all of it when there is none, so "x86_64\nmore"
    // gives "x86_64".
    const QByteArray line = bytes->left(bytes->indexOf('\n') < 0 ? bytes->size() : bytes->indexOf('\n')).trimmed();
    if (line.isEmpty())
        return std::nullopt;
    return line;
}

std::optional<qint64> parseInteger(const QByteArray &text)
{
    bool ok = false;
    // Surrounding white space is allowed; anything else that is not a whole integer, an empty text
    // included, gives nullopt.
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<qint64> readInteger(const QString &path)
{
    const auto line = readLine(path);
    return line ? parseInteger(*line) : std::nullopt;
}

// A CPU list such as "0-3,8-11" or "0"; nullopt when malformed.
std::optional<qint64> countCpuList(const QByteArray &list)
{
    // Each comma part is one CPU or an inclusive range: "0-3,8-11" counts 4 + 4 = 8 and "0" counts
    // 1. An empty list fails at the first parse, "1-2-3" and a backward range such as "5-2" are
    // rejected, and one range spanning more than 2^20 CPUs is refused.
    qint64 count = 0;
    for (const QByteArray &part : list.trimmed().split(',')) {
        const QList<QByteArray> range = part.split('-');
        const auto first = parseInteger(range.value(0));
        if (!first || *first < 0 || range.size() > 2)
            return std::nullopt;
        if (range.size() == 1) {
            ++count;
            continue;
        }
        const auto last = parseInteger(range.value(1));
        if (!last || *last < *first || *last - *first > 1 << 20)
            return std::nullopt;
        count += *last - *first + 1;
    }
    return count;
}

// A cache size as sysfs writes it: "32K", "1024K", "8M" or plain bytes.
std::optional<qint64> parseSize(QByteArray text)
{
    // Upper-casing accepts "32k" as well as "32K"; "8M" becomes 8 * 1048576 = 8388608 bytes.
    text = text.trimmed().toUpper();
    qint64 unit = 1;
    if (text.endsWith('K'))
        unit = 1024;
    else if (text.endsWith('M'))
        unit = 1024 * 1024;
    else if (text.endsWith('G'))
        unit = 1024 * 1024 * 1024;
    if (unit != 1)
        text.chop(1);
    const auto n = parseInteger(text);
    // Rejects negative sizes and any number whose product with the unit would overflow qint64.
    if (!n || *n < 0 || *n > std::numeric_limits<qint64>::max() / unit)
        return std::nullopt;
    return *n * unit;
}

QByteArray integerBytes(qint64 value, SysctlValueKind kind)
{
    // Integer32 keeps the low 32 bits, so 8 becomes the bytes 08 00 00 00; every other kind is
    // written as 8 little-endian bytes.
    if (kind == SysctlValueKind::Integer32) {
        QByteArray bytes(4, '\0');
        qToLittleEndian<quint32>(quint32(value), bytes.data());
        return bytes;
    }
    QByteArray bytes(8, '\0');
    qToLittleEndian<quint64>(quint64(value), bytes.data());
    return bytes;
}

// KEY=value lines as os-release and machine-info write them (values optionally quoted).
QHash<QString, QString> parseEnvironmentFile(const QByteArray &bytes)
{
    QHash<QString, QString> out;
    for (QByteArray line : bytes.split('\n')) {
        line = line.trimmed();
        // Blank lines, comment lines and lines with no key before '=' are skipped; a later
        // duplicate key replaces the earlier one.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QString key = QString::fromUtf8(line.left(eq)).trimmed();
        QByteArray raw = line.mid(eq + 1).trimmed();
        QByteArray value;
        // A quoted value ends at its matching quote and anything after it is dropped; inside
        // double quotes a backslash takes the next character literally, so "a\"b" yields a"b,
        // while single quotes keep backslashes as they are.
        if (!raw.isEmpty() && (raw.front() == '"' || raw.front() == '\'')) {
            const char quote = raw.front();
            for (qsizetype i = 1; i < raw.size(); ++i) {
                const char c = raw.at(i);
                if (c == quote)
                    break;
                if (c == '\\' && quote == '"' && i + 1 < raw.size()) {
                    value.append(raw.at(++i));
                    continue;
                }
                value.append(c);
            }
        } else {
            value = raw;
        }
        out.insert(key, QString::fromUtf8(value));
    }
    return out;
}

// The first processor's "key : value" lines of /proc/cpuinfo.
QHash<QByteArray, QByteArray> parseFirstCpu(const QByteArray &bytes)
{
    QHash<QByteArray, QByteArray> out;
    for (const QByteArray &line : bytes.split('\n')) {
        // Processors are separated by blank lines, so the first blank line after any key ends the
        // first block; leading blank lines are skipped.
        if (line.trimmed().isEmpty()) {
            if (!out.isEmpty())
                break;   // end of the first processor's block
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray key = line.left(colon).trimmed();
        // Within the block the first occurrence of a key wins.
        if (!out.contains(key))
            out.insert(key, line.mid(colon + 1).trimmed());
    }
    return out;
}

class LiveSystemFacts : public SystemFacts
{
public:
    explicit LiveSystemFacts(const LiveSystemFactsSources &sources) : m_src(sources) {}

    std::optional<QList<int>> mibForName(const QString &name) override
    {
        const auto mib = m_table.mibForName(name);
        // A name resolves to a MIB only while it also has a value, so value() on a returned MIB is
        // not refused for lack of one at that moment.
        if (!mib || !valueForName(name))
            return std::nullopt;
        return mib;
    }

    std::optional<QByteArray> value(const QList<int> &mib) override
    {
        // Only MIBs that m_table knows reach valueForName.
        const auto name = m_table.nameForMib(mib);
        if (!name)
            return std::nullopt;
        return valueForName(*name);
    }

    OperatingSystemIdentity operatingSystem() override
    {
        OperatingSystemIdentity os;
        os.version = QStringLiteral("14.0");
        auto release = readFile(m_src.etc + QStringLiteral("/os-release"));
        if (!release)
            release = readFile(QDir::cleanPath(m_src.etc + QStringLiteral("/../usr/lib/os-release")));
        const QHash<QString, QString> fields = parseEnvironmentFile(release.value_or(QByteArray()));
        os.name = fields.value(QStringLiteral("NAME"));
        if (os.name.isEmpty())
            os.name = QStringLiteral("Linux");
        os.prettyVersion = fields.value(QStringLiteral("VERSION"));
        if (os.prettyVersion.isEmpty())
            os.prettyVersion = fields.value(QStringLiteral("VERSION_ID"));
        // Empty when neither the proc tree nor uname gives a release.
        os.kernel = QString::fromUtf8(kernelText("osrelease").value_or(QByteArray()));
        return os;
    }

    std::optional<QString> hostUUID() override
    {
        const auto line = readLine(m_src.sys + QStringLiteral("/class/dmi/id/product_uuid"));
        if (!line)
            return std::nullopt;
        // Normalised to upper case without braces, so different spellings of the same UUID give
        // the same string.
        const QUuid uuid = QUuid::fromString(QString::fromLatin1(*line));
        if (uuid.isNull()) {
            // Logs at most 64 bytes of the unusable text.
            qCWarning(lcMachine) << "SystemFacts: the machine's product UUID is not a UUID:" << line->left(64);
            return std::nullopt;
        }
        return uuid.toString(QUuid::WithoutBraces).toUpper();
    }

    QString computerName() override
    {
        const auto info = readFile(m_src.etc + QStringLiteral("/machine-info"));
        if (info) {
            // A non-empty PRETTY_HOSTNAME from machine-info wins; otherwise the kernel host name,
            // or an empty string when that is unknown too.
            const QString pretty = parseEnvironmentFile(*info).value(QStringLiteral("PRETTY_HOSTNAME")).trimmed();
            if (!pretty.isEmpty())
                return pretty;
        }
        return QString::fromUtf8(kernelText("hostname").value_or(QByteArray()));
    }

    QList<ProcessInfo> processes() override
    {
        QList<ProcessInfo> out;
        const QStringList entries = QDir(m_src.proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            bool ok = false;
            const qint64 pid = entry.toLongLong(&ok);
            // Only directories named by a positive integer are processes; entries such as "self"
            // or "sys" fail this check.
            if (!ok || pid <= 0)
                continue;
            const QString dir = m_src.proc + QLatin1Char('/') + entry;
            const auto comm = readFile(dir + QStringLiteral("/comm"));
            if (!comm)
                continue;   // the process ended while the list was read
            ProcessInfo p;
            p.pid = pid;
            // comm ends with one newline, which is dropped.
            p.command = QString::fromUtf8(comm->endsWith('\n') ? comm->chopped(1) : *comm);
            if (const auto status = readFile(dir + QStringLiteral("/status"))) {
                for (const QByteArray &line : status->split('\n')) {
                    if (!line.startsWith("Uid:"))
                        continue;
                    // The Uid line lists real, effective, saved and filesystem ids; simplified()
                    // turns its tabs into single spaces so index 1 is the effective id. Without a
                    // readable Uid line the process keeps ProcessInfo's default.
                    const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
                    if (const auto euid = parseInteger(ids.value(1)); euid && *euid >= 0)
                        p.effectiveUid = *euid;
                    break;
                }
            }
            out.append(p);
        }
        // Directory order is not numeric, so the list is sorted by pid: 9 comes before 10.
        std::sort(out.begin(), out.end(), [](const ProcessInfo &a, const ProcessInfo &b) { return a.pid < b.pid; });
        return out;
    }

    qint64 effectiveUid() override { return qint64(::geteuid()); }

private:
    QString cpuPath(const QString &rest) const { return m_src.sys + QStringLiteral("/devices/system/cpu/") + rest; }

    QString machine() const
    {
        // A machine name in the sources overrides uname; with none, a failing uname gives an empty
        // string.
        if (!m_src.machine.isEmpty())
            return m_src.machine;
        struct utsname u {};
        if (::uname(&u) != 0)
            return {};
        return QString::fromUtf8(u.machine);
    }

    // <proc>/sys/kernel/<name>, else (on the real /proc) the matching uname field.
    std::optional<QByteArray> kernelText(const char *field) const
    {
        if (const auto line = readLine(m_src.proc + QStringLiteral("/sys/kernel/") + QLatin1String(field)))
            return line;
        if (m_src.proc != QLatin1String("/proc"))
            return std::nullopt;   // a fixture tree answers for itself
        struct utsname u {};
        if (::uname(&u) != 0)
            return std::nullopt;
        const QByteArray f(field);
        // Only these four fields have a uname counterpart; any other field name gives nullopt.
        const char *value = f == "ostype" ? u.sysname : f == "osrelease" ? u.release
                          : f == "version" ? u.version : f == "hostname" ? u.nodename : nullptr;
        if (!value || !*value)
            return std::nullopt;
        return QByteArray(value);
    }

    QHash<QByteArray, QByteArray> firstCpu() const
    {
        // Re-reads cpuinfo on each call; a missing file parses as empty, so every lookup misses.
        return parseFirstCpu(readFile(m_src.proc + QStringLiteral("/cpuinfo")).value_or(QByteArray()));
    }

    std::optional<qint64> cpuCount(const char *file, int sysconfName) const
    {
        if (const auto list = readLine(cpuPath(QLatin1String(file))))
            if (const auto n = countCpuList(*list); n && *n > 0)
                return n;
        if (m_src.sys != QLatin1String("/sys"))
            return std::nullopt;   // a fixture tree answers for itself
        const long n = ::sysconf(sysconfName);
        return n > 0 ? std::optional<qint64>(n) : std::nullopt;
    }

    // Distinct cores ("package:core") or packages over the CPUs that report a topology.
    std::optional<qint64> topologyCount(bool packagesOnly) const
    {
        QSet<QByteArray> seen;
        // The pattern also matches entries like cpufreq and cpuidle; the numeric check below drops
        // them.
        const QStringList cpus = QDir(cpuPath(QString())).entryList({QStringLiteral("cpu*")}, QDir::Dirs);
        for (const QString &cpu : cpus) {
            bool ok = false;
            cpu.mid(3).toInt(&ok);
            if (!ok)
                continue;
            const QString topo = cpuPath(cpu + QStringLiteral("/topology/"));
            const auto package = readLine(topo + QStringLiteral("physical_package_id"));
            const auto core = readLine(topo + QStringLiteral("core_id"));
            if (!package || (!packagesOnly && !core))
                continue;
            // Cores are keyed with their package because core ids repeat across packages: two
            // packages with core_id 0 to 3 each give 8 cores, not 4.
            seen.insert(packagesOnly ? *package : *package + ':' + *core);
        }
        if (seen.isEmpty())
            return std::nullopt;
        return seen.size();
    }

    // cpu0's cache of the given level and type ("Data", "Instruction"; a unified cache serves both).
    std::optional<qint64> cacheSize(int level, const char *type) const
    {
        const QString base = cpuPath(QStringLiteral("cpu0/cache/"));
        const QStringList indexes = QDir(base).entryList({QStringLiteral("index*")}, QDir::Dirs, QDir::Name);
        std::optional<qint64> unified;
        for (const QString &index : indexes) {
            const QString dir = base + index + QLatin1Char('/');
            // A missing level file gives nullopt, which never equals level, so that index is
            // skipped.
            if (readInteger(dir + QStringLiteral("level")) != level)
                continue;
            const auto kind = readLine(dir + QStringLiteral("type"));
            const auto size = readLine(dir + QStringLiteral("size"));
            if (!kind || !size)
                continue;
            // An exact type match returns at once; a unified cache is kept as the answer only if
            // no exact match follows, and the last unified one of that level wins.
            if (*kind == type)
                return parseSize(*size);
            if (*kind == "Unified")
                unified = parseSize(*size);
        }
        return unified;
    }

    std::optional<qint64> memorySize() const
    {
        const auto meminfo = readFile(m_src.proc + QStringLiteral("/meminfo"));
        if (!meminfo)
            return std::nullopt;
        for (const QByteArray &line : meminfo->split('\n')) {
            if (!line.startsWith("MemTotal:"))
                continue;
            // MemTotal is given in kB: "16384 kB" gives 16384 * 1024 = 16777216 bytes; any other
            // unit, or no MemTotal line, gives nullopt.
            QByteArray value = line.mid(9).trimmed();
            if (!value.endsWith(" kB"))
                return std::nullopt;
            value.chop(3);
            const auto kb = parseInteger(value);
            if (!kb || *kb < 0 || *kb > std::numeric_limits<qint64>::max() / 1024)
                return std::nullopt;
            return *kb * 1024;
        }
        return std::nullopt;
    }

    std::optional<qint64> cpuInfoInteger(const char *key) const
    {
        const auto cpu = firstCpu();
        const auto it = cpu.constFind(QByteArray(key));
        if (it == cpu.cend())
            return std::nullopt;
        return parseInteger(*it);
    }

    // "address sizes : 39 bits physical, 48 bits virtual"
    std::optional<qint64> addressBits(const char *which) const
    {
        const QByteArray sizes = firstCpu().value("address sizes");
        for (const QByteArray &part : sizes.split(',')) {
            const QList<QByteArray> words = part.simplified().split(' ');
            // Each comma part must be exactly "<n> bits <which>", so from "39 bits physical, 48
            // bits virtual" asking for virtual gives 48.
            if (words.size() == 3 && words.at(1) == "bits" && words.at(2) == which)
                return parseInteger(words.at(0));
        }
        return std::nullopt;
    }

    // The processor signature as the CPUID leaf 1 packs it from family, model and stepping.
    std::optional<qint64> cpuSignature() const
    {
        const auto family = cpuInfoInteger("cpu family");
        const auto model = cpuInfoInteger("model");
        const auto stepping = cpuInfoInteger("stepping");
        // The bounds match the fields: stepping takes 4 bits, model 8 bits split into two nibbles,
        // and family 15 plus an 8-bit extension.
        if (!family || !model || !stepping || *family < 0 || *family > 15 + 255 || *model < 0 || *model > 255
            || *stepping < 0 || *stepping > 15)
            return std::nullopt;
        const qint64 baseFamily = *family < 15 ? *family : 15;
        const qint64 extendedFamily = *family < 15 ? 0 : *family - 15;
        // Family 6, model 158, stepping 10 give 10 | 14 << 4 | 6 << 8 | 9 << 16 = 0x906EA; a
        // family of 21 would put 15 in the base field and 6 in the extended one.
        return *stepping | (*model & 0xF) << 4 | baseFamily << 8 | (*model >> 4) << 16 | extendedFamily << 20;
    }

    std::optional<QByteArray> text(std::optional<QByteArray> t) const
    {
        // Text values carry a trailing NUL byte, so "Linux" becomes six bytes; a missing or empty
        // text gives nullopt rather than a lone NUL.
        if (!t || t->isEmpty())
            return std::nullopt;
        return *t + '\0';
    }

    std::optional<QByteArray> valueForName(const QString &name) const
    {
        // Names the table does not list with another kind are encoded as 32-bit integers.
        const auto kind = SysctlNameTable::standardKinds().value(name, SysctlValueKind::Integer32);
        const auto integer = [kind](std::optional<qint64> v) -> std::optional<QByteArray> {
            if (!v)
                return std::nullopt;
            return integerBytes(*v, kind);
        };
        const QByteArray n = name.toLatin1();
        if (n == "hw.model") {
            // The product name, else the family or the board when the firmware left it unset.
            for (const char *file : {"product_name", "product_family", "board_name"}) {
                const auto line = readLine(m_src.sys + QStringLiteral("/class/dmi/id/") + QLatin1String(file));
                // Values that DmiTable::isPlaceholder flags are skipped, so the first meaningful
                // of the three files wins.
                if (line && !DmiTable::isPlaceholder(*line))
                    return text(line);
            }
            return std::nullopt;
        }
        if (n == "hw.machine")
            return text(machine().toUtf8());
        // The logical counts use the present list and the active ones the online list; each asks
        // sysconf only on the real /sys.
        if (n == "hw.ncpu" || n == "hw.logicalcpu_max")
            return integer(cpuCount("present", _SC_NPROCESSORS_CONF));
        if (n == "hw.activecpu" || n == "hw.logicalcpu")
            return integer(cpuCount("online", _SC_NPROCESSORS_ONLN));
        if (n == "hw.physicalcpu" || n == "hw.physicalcpu_max")
            return integer(topologyCount(false));
        if (n == "hw.packages")
            return integer(topologyCount(true));
        if (n == "hw.cputhreadtype")
            return readInteger(cpuPath(QStringLiteral("smt/active"))) == 1 ? integer(1) : std::nullopt;
        if (n == "hw.pagesize") {
            const long page = ::sysconf(_SC_PAGESIZE);
            return integer(page > 0 ? std::optional<qint64>(page) : std::nullopt);
        }
        if (n == "hw.memsize")
            return integer(memorySize());
        if (n == "hw.cpufrequency") {
            const auto khz = readInteger(cpuPath(QStringLiteral("cpu0/cpufreq/cpuinfo_max_freq")));
            // cpuinfo_max_freq is in kHz: 3600000 becomes 3600000000 Hz; zero, negative,
            // unreadable or overflowing values give nullopt.
            return integer(khz && *khz > 0 && *khz < std::numeric_limits<qint64>::max() / 1000
                               ? std::optional<qint64>(*khz * 1000) : std::nullopt);
        }
        if (n == "hw.l1icachesize")
            return integer(cacheSize(1, "Instruction"));
        if (n == "hw.l1dcachesize")
            return integer(cacheSize(1, "Data"));
        // L2 and L3 ask for a data cache; a unified cache of that level also satisfies the request
        // through cacheSize.
        if (n == "hw.l2cachesize")
            return integer(cacheSize(2, "Data"));
        if (n == "hw.l3cachesize")
            return integer(cacheSize(3, "Data"));
        if (n == "hw.optional.arm64") {
            const QString m = machine();
            // Only these two machine names count; on any other architecture the name has no value.
            return m == QLatin1String("aarch64") || m == QLatin1String("arm64") ? integer(1) : std::nullopt;
        }
        if (n == "machdep.cpu.brand_string")
            return text(firstCpu().value("model name"));
        if (n == "machdep.cpu.vendor")
            return text(firstCpu().value("vendor_id"));
        if (n == "machdep.cpu.family")
            return integer(cpuInfoInteger("cpu family"));
        if (n == "machdep.cpu.model")
            return integer(cpuInfoInteger("model"));
        if (n == "machdep.cpu.stepping")
            return integer(cpuInfoInteger("stepping"));
        if (n == "machdep.cpu.signature")
            return integer(cpuSignature());
        if (n == "machdep.cpu.address_bits.physical")
            return integer(addressBits("physical"));
        if (n == "machdep.cpu.address_bits.virtual" || n == "machdep.virtual_address_size")
            return integer(addressBits("virtual"));
        if (n == "kern.ostype")
            return text(kernelText("ostype"));
        if (n == "kern.osrelease")
            return text(kernelText("osrelease"));
        if (n == "kern.version")
            return text(kernelText("version"));
        if (n == "kern.hostname")
            return text(kernelText("hostname"));
        return std::nullopt;   // kern.osrevision, kern.osversion, vm.vm_page_free_target, ...
    }

    LiveSystemFactsSources m_src;
    SysctlNameTable m_table;
};

} // namespace

std::unique_ptr<SystemFacts> createLiveSystemFacts(const LiveSystemFactsSources &sources)
{
    // Never null; the object keeps its own copy of the sources.
    return std::make_unique<LiveSystemFacts>(sources);
}

} // namespace platform

/*
 * Serves SystemFacts from the dump's contents, all read once in the constructor. Sysctl values go
 * into a name table that assigns MIB numbers and into a map of bytes. The OS identity, host UUID,
 * computer name and process list are stored as parsed, and only effectiveUid asks the live
 * process. The sysctl load must come before the OS load, because a missing build is taken from
 * "kern.osversion". After both loads, a known build is written back as that sysctl when the dump
 * had none.
 */
#include "platform/dump/DumpSystemFacts.h"

#include "platform/RegistryKeys.h"
#include "platform/core/Log.h"
#include "platform/core/SysctlNameTable.h"

#include <QHash>
#include <QUuid>
#include <QtEndian>

#include <unistd.h>

namespace platform {

namespace {

class DumpSystemFacts : public SystemFacts
{
public:
    explicit DumpSystemFacts(const PlistValue::Dict &contents)
    {
        loadSysctl(contents.value(DumpKey::Sysctl));
        loadOperatingSystem(contents.value(DumpKey::OperatingSystem));
        // For example, a Build of "X1" with no sysctl entry adds "kern.osversion" as 3 bytes: "X1"
        // plus a trailing NUL.
        if (!m_os.build.isEmpty() && !m_values.contains(QStringLiteral("kern.osversion"))) {
            m_table.add(QStringLiteral("kern.osversion"));
            m_values.insert(QStringLiteral("kern.osversion"), m_os.build.toUtf8() + '\0');
        }
        loadHostUUID(contents.value(QStringLiteral("HostUUID")));
        const PlistValue computerName = contents.value(QStringLiteral("ComputerName"));
        if (const QString *name = computerName.string())
            m_computerName = *name;
        loadProcesses(contents.value(QStringLiteral("Processes")));
    }

    std::optional<QList<int>> mibForName(const QString &name) override
    {
        // Names without a dump value answer nullopt before the table is asked.
        if (!m_values.contains(name))
            return std::nullopt;
        return m_table.mibForName(name);
    }

    std::optional<QByteArray> value(const QList<int> &mib) override
    {
        // The reverse lookup goes from MIB to name to bytes. A MIB the table does not know, or a
        // name without a value, answers nullopt.
        const auto name = m_table.nameForMib(mib);
        if (!name)
            return std::nullopt;
        const auto it = m_values.constFind(*name);
        if (it == m_values.cend())
            return std::nullopt;
        return *it;
    }

    OperatingSystemIdentity operatingSystem() override { return m_os; }
    std::optional<QString> hostUUID() override { return m_hostUUID; }
    QString computerName() override { return m_computerName; }
    QList<ProcessInfo> processes() override { return m_processes; }
    qint64 effectiveUid() override { return qint64(::geteuid()); }

private:
    void loadSysctl(const PlistValue &sysctl)
    {
        if (sysctl.isNull())
            return;
        const PlistValue::Dict *dict = sysctl.dict();
        if (!dict) {
            qCWarning(lcMachine) << "SystemFacts: the dump's \"sysctl\" entry is not a dictionary; no sysctl values";
            return;
        }
        // Sorted by name (QMap order), so the numbers of the dump's own names do not depend on
        // anything but the dump.
        for (auto it = dict->cbegin(); it != dict->cend(); ++it) {
            const QString &name = it.key();
            const PlistValue &v = it.value();
            QByteArray bytes;
            // Integers become 8 little-endian bytes of their 64-bit two's complement. For example,
            // 5 gives 05 00 00 00 00 00 00 00, and -1 gives eight FF bytes.
            if (const auto i = v.integer()) {
                bytes.resize(8);
                qToLittleEndian<quint64>(quint64(*i), bytes.data());
            } else if (const QString *s = v.string()) {
                // A string such as "abc" becomes 4 bytes: its UTF-8 plus a NUL.
                bytes = s->toUtf8() + '\0';
            } else if (const QByteArray *d = v.data()) {
                bytes = *d;
            } else {
                qCWarning(lcMachine).noquote() << "SystemFacts: the dump's sysctl value" << name
                                               << "is neither an integer, a string nor data; it is left out";
                continue;
            }
            // The value is converted before the name is checked. An empty name, or one that starts
            // or ends with a dot such as "kern.", is dropped with a warning.
            if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('.'))) {
                qCWarning(lcMachine).noquote() << "SystemFacts: the dump's sysctl name" << name
                                               << "is not a valid name; it is left out";
                continue;
            }
            m_table.add(name);
            m_values.insert(name, bytes);
        }
    }

    void loadOperatingSystem(const PlistValue &os)
    {
        // The default is set first, so an absent, empty or non-string "Version" keeps it.
        m_os.version = QStringLiteral("14.0");
        const auto text = [&os](const char *key) -> QString {
            const PlistValue v = os.value(QLatin1String(key));
            return v.string() ? *v.string() : QString();
        };
        // A non-dict entry is only logged, and parsing continues with it.
        if (!os.isNull() && !os.isDict())
            qCWarning(lcMachine) << "SystemFacts: the dump's \"OperatingSystem\" entry is not a dictionary";
        m_os.name = text("Name");
        if (const QString v = text("Version"); !v.isEmpty())
            m_os.version = v;
        m_os.build = text("Build");
        if (m_os.build.isEmpty()) {
            // The build is cut at the first NUL, so "abc\0" stored by loadSysctl gives "abc";
            // bytes without a NUL are taken whole.
            const QByteArray osversion = m_values.value(QStringLiteral("kern.osversion"));
            m_os.build = QString::fromUtf8(osversion.left(osversion.indexOf('\0') < 0 ? osversion.size()
                                                                                      : osversion.indexOf('\0')));
        }
        m_os.prettyVersion = text("PrettyVersion");
        if (m_os.prettyVersion.isEmpty())
            m_os.prettyVersion = m_os.version;
        m_os.kernel = text("Kernel");
        // isOtherPlatform is true only when "Platform" is exactly "macOS".
        m_os.isOtherPlatform = text("Platform") == QLatin1String("macOS");
    }

    void loadHostUUID(const PlistValue &value)
    {
        if (value.isNull())
            return;
        const QString *s = value.string();
        // Surrounding spaces are trimmed before parsing. Any text QUuid cannot parse, or a value
        // that is not a string, gives a null UUID and is rejected with a warning.
        const QUuid uuid = s ? QUuid::fromString(s->trimmed()) : QUuid();
        if (uuid.isNull()) {
            qCWarning(lcMachine) << "SystemFacts: the dump's \"HostUUID\" is not a UUID; no host UUID";
            return;
        }
        // The UUID is stored without braces and with its letters uppercased.
        m_hostUUID = uuid.toString(QUuid::WithoutBraces).toUpper();
    }

    void loadProcesses(const PlistValue &value)
    {
        if (value.isNull())
            return;
        const PlistValue::Array *array = value.array();
        if (!array) {
            qCWarning(lcMachine) << "SystemFacts: the dump's \"Processes\" entry is not an array; no processes";
            return;
        }
        for (const PlistValue &entry : *array) {
            const auto pid = entry.value(QStringLiteral("pid")).integer();
            const PlistValue commandValue = entry.value(QStringLiteral("command"));
            const QString *command = commandValue.string();
            // A pid of 0 or below, or a missing string "command", drops the entry with a warning.
            if (!pid || *pid <= 0 || !command) {
                qCWarning(lcMachine) << "SystemFacts: a process in the dump lacks a positive \"pid\" or a"
                                        " \"command\"; it is left out";
                continue;
            }
            ProcessInfo p;
            p.pid = *pid;
            p.command = *command;
            // A missing or negative "euid" leaves the ProcessInfo default in place.
            if (const auto euid = entry.value(QStringLiteral("euid")).integer(); euid && *euid >= 0)
                p.effectiveUid = *euid;
            m_processes.append(p);
        }
    }

    SysctlNameTable m_table;
    QHash<QString, QByteArray> m_values;
    OperatingSystemIdentity m_os;
    std::optional<QString> m_hostUUID;
    QString m_computerName;
    QList<ProcessInfo> m_processes;
};

} // namespace

std::unique_ptr<SystemFacts> createDumpSystemFacts(const PlistValue::Dict &contents)
{
    return std::make_unique<DumpSystemFacts>(contents);
}

} // namespace platform

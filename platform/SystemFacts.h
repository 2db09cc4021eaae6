#pragma once
// Operating-system and machine facts: sysctl-style values by name or numeric path, OS identity,
// host UUID, computer name and the process list.
//
// sysctl values are raw bytes as the kernel interface hands them out: integers in little-endian
// byte order of their natural width (4 or 8 bytes), strings NUL-terminated. Backends: DumpSystemFacts (the dump
// file's "sysctl" dict: integer -> 8 bytes, string -> UTF-8 + NUL, data as is; "OperatingSystem",
// "HostUUID", "ComputerName", "Processes") and LiveSystemFacts (/proc, /sys, uname, os-release, sysconf).

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

struct OperatingSystemIdentity
{
    QString name;          // shown name: os-release NAME on Linux ("Debian GNU/Linux")
    QString version;       // the version the model's gates compare, "14.0" live; a dump may set another
    QString build;         // build code, "" when unknown
    QString prettyVersion; // shown version: os-release VERSION ("12 (bookworm)"), else VERSION_ID, else
                           // "" live; a dump's PrettyVersion, else its version
    QString kernel;        // uname release, "" in dumps without one
    bool isOtherPlatform = false; // true when a dump says it describes the other platform's OS
};

struct ProcessInfo
{
    qint64 pid = 0;
    QString command;       // command name (at most 15 characters live: /proc/<pid>/comm)
    qint64 effectiveUid = -1;
};

class SystemFacts
{
public:
    virtual ~SystemFacts() = default;

    static SystemFacts &shared();   // Environment::current().systemFacts()
    static void setShared(std::unique_ptr<SystemFacts> facts);   // replaces it there; nullptr restores the backend

    // Numeric path for a sysctl name ("hw.model" -> {6, 2}); nullopt when the name does not resolve.
    virtual std::optional<QList<int>> mibForName(const QString &name) = 0;
    // The raw bytes of a value by numeric path; nullopt when the path does not resolve.
    virtual std::optional<QByteArray> value(const QList<int> &mib) = 0;

    virtual OperatingSystemIdentity operatingSystem() = 0;
    virtual std::optional<QString> hostUUID() = 0;       // nullopt when not readable
    virtual QString computerName() = 0;                  // "" when unknown
    virtual QList<ProcessInfo> processes() = 0;
    virtual qint64 effectiveUid() = 0;
};

} // namespace platform

#pragma once
// Operating-system additions of the process information: a compact version code of the running
// system, its marketing name, build codes and the list of running processes. Served by
// platform::SystemFacts (the live system or a dump). None of these operations logs.

#include <QList>
#include <QString>

#include <optional>

class NSProcessInfoQVSAdditions
{
public:
    // The running system's version packed into decimal-coded hex digits:
    //   (major / 10) * 0x1000 + (major % 10) * 0x100 + minor * 0x10 + patch
    // (10.15.7 -> 0x10F7, 14.5 -> 0x1450; minor and patch of 16 or more run into the next digit).
    // Computed on first use and kept for the process (the live system reports 14.0, a dump may set
    // another version).
    static qint64 operatingSystemVersionCode();

    // The name of the system for texts. On this system the distribution's name (os-release NAME,
    // "Debian GNU/Linux"; "Linux" when none is known); for a dump describing the other platform the
    // name that platform used for the version code (see marketingNameForVersionCode).
    static QString operatingSystemMarketingName();

    // The other platform's marketing name for a version code: "Mac OS X" below 0x1080, "OS X" below
    // 0x10C0, "macOS" from there on.
    static QString marketingNameForVersionCode(qint64 versionCode);

    // The running system's version as shown to the user: the distribution's version and the kernel
    // ("12 (bookworm), Linux 6.1.0-18-amd64"); for a dump describing the other platform its
    // "Version 14.5 (Build 23F79)".
    static QString operatingSystemVersionString();

    // Parses a build code such as "20G95" or "21A5522h": a number (the Darwin version), exactly one
    // character up to the next decimal digit (the branch), a number (the sequence) and the rest (the
    // variant, possibly ""). Numbers are decimal digits with an optional sign; a number beyond the
    // signed 64-bit range fails. Nothing is skipped. On success writes every non-null out-parameter
    // (the branch as its character's low byte) and answers true; on failure writes nothing.
    static bool getFromBuildCode(const QString &buildCode, qint64 *darwinVersion, char *branch,
                                 qint64 *sequence, QString *variant);

    // Whether the running system's build (sysctl "kern.osversion") is buildCode or later: a higher
    // Darwin version, else with the same version a later branch letter, else with the same letter a
    // sequence at least as high; the variant is not compared. false when either code cannot be read
    // or parsed (the live system has no build code).
    static bool isBuildAtLeastVersion(const QString &buildCode);

    // The IDs of the running processes whose command name equals name in its first 16 bytes (UTF-8),
    // in list order; a process ID of 0 (or one outside 1..2^31-1) is never reported. nullopt when name
    // is empty or the process list cannot be read (an empty list: a readable list always holds at least
    // this process). Live command names come from /proc/<pid>/comm and hold at most 15 bytes.
    static std::optional<QList<qint32>> identifiersForRunningProcessesNamed(const QString &name);
    static bool isProcessRunningWithName(const QString &name);

    // The command name of the first process with that ID, writing its effective user ID when
    // effectiveUserID is given (an unknown one as 0xFFFFFFFF); nullopt (leaving effectiveUserID as it
    // was) when there is no such process.
    static std::optional<QString> processNameForProcessID(qint32 processID, quint32 *effectiveUserID = nullptr);

    // Tests: forget the cached version code, so that the next call computes it again.
    static void resetCachedVersionCodeForTesting();
};

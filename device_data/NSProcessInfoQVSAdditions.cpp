/*
 * Answers the process-information queries from platform::SystemFacts. The version code is computed
 * once from the reported version text and kept in a file-level variable until the test reset;
 * names, version strings and process lists are read again on every call. Build codes are split by
 * getFromBuildCode on top of scanInteger. isBuildAtLeastVersion reads the running build through
 * the sysctl helpers and compares the two parsed codes field by field. Process lookups match
 * command names on their first 16 UTF-8 bytes, cut at any NUL.
 */
#include "device_data/NSProcessInfoQVSAdditions.h"

#include "device_data/QVSSysctl.h"

#include "platform/SystemFacts.h"

#include <limits>

namespace {

// Marks the cache as empty; operatingSystemVersionCode compares against it to decide whether to
// compute.
constexpr qint64 kVersionCodeNotComputed = 0x999;
qint64 g_versionCode = kVersionCodeNotComputed;   // main thread; two first calls compute the same value

constexpr qsizetype kCommandNameBytes = 16;

// The leading decimal number of a version component ("5", "5rc1" -> 5); 0 when there is none.
qint64 versionComponent(const QStringList &parts, qsizetype index)
{
    // A missing component counts as 0, so "14.5" has patch 0.
    if (index >= parts.size())
        return 0;
    const QString &part = parts.at(index);
    qsizetype end = 0;
    // At most nine digits are taken, so toLongLong cannot overflow: "1234567890" yields 123456789.
    while (end < part.size() && end < 9 && part.at(end) >= QLatin1Char('0') && part.at(end) <= QLatin1Char('9'))
        ++end;
    return end == 0 ? 0 : part.left(end).toLongLong();
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Scans an optionally signed decimal number at pos; nullopt (pos unchanged) when there is none or it
// does not fit in 64 bits.
std::optional<qint64> scanInteger(const QString &text, qsizetype &pos)
{
    // Works on a copy, so pos stays where it was whenever nullopt is returned.
    qsizetype p = pos;
    bool negative = false;
    if (p < text.size() && (text.at(p) == QLatin1Char('-') || text.at(p) == QLatin1Char('+'))) {
        negative = text.at(p) == QLatin1Char('-');
        ++p;
    }
    if (p >= text.size() || !isDigit(text.at(p)))
        return std::nullopt;
    // Accumulate as a negative number, whose range includes the lowest value.
    const qint64 lowest = std::numeric_limits<qint64>::lowest();
    qint64 value = 0;
    for (; p < text.size() && isDigit(text.at(p)); ++p) {
        const int digit = text.at(p).unicode() - '0';
        // Overflow check before value * 10 - digit. With value at -922337203685477580, digit 8
        // still reaches the lowest value. Digit 9 makes the bound -922337203685477579, which value
        // is below, so the scan fails.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart: "9223372036854775808" fails while
        // "-9223372036854775808" passes.
        if (value == lowest)
            return std::nullopt;
        value = -value;
    }
    pos = p;
    return value;
}

// The first 16 bytes of a command name up to its first NUL, as the kernel's record holds it.
QByteArray commandNameKey(const QString &name)
{
    QByteArray bytes = name.toUtf8();
    // Anything after an embedded NUL is dropped before the 16-byte cut.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        bytes.truncate(nul);
    return bytes.left(kCommandNameBytes);
}

bool isReportablePid(qint64 pid)
{
    // Excludes 0, negatives and IDs that the qint32 result could not hold.
    return pid > 0 && pid <= std::numeric_limits<qint32>::max();
}

} // namespace

qint64 NSProcessInfoQVSAdditions::operatingSystemVersionCode()
{
    if (g_versionCode == kVersionCodeNotComputed) {
        const QStringList parts = platform::SystemFacts::shared().operatingSystem().version.split(QLatin1Char('.'));
        const qint64 major = versionComponent(parts, 0);
        const qint64 minor = versionComponent(parts, 1);
        const qint64 patch = versionComponent(parts, 2);
        // 13.2.1 gives 0x1000 + 3 * 0x100 + 2 * 0x10 + 1 = 0x1321; a component that did not parse
        // contributes 0.
        g_versionCode = (major / 10) * 0x1000 + (major % 10) * 0x100 + minor * 0x10 + patch;
    }
    return g_versionCode;
}

QString NSProcessInfoQVSAdditions::marketingNameForVersionCode(qint64 versionCode)
{
    // Under the packing above, 0x1080 is the code of 10.8 and 0x10C0 that of 10.12.
    if (versionCode < 0x1080)
        return QStringLiteral("Mac OS X");
    if (versionCode < 0x10C0)
        return QStringLiteral("OS X");
    return QStringLiteral("macOS");
}

QString NSProcessInfoQVSAdditions::operatingSystemMarketingName()
{
    const platform::OperatingSystemIdentity os = platform::SystemFacts::shared().operatingSystem();
    // Only a dump describing the other platform goes through the version code; otherwise the
    // distribution name or "Linux" is used.
    if (os.isOtherPlatform)
        return marketingNameForVersionCode(operatingSystemVersionCode());
    return os.name.isEmpty() ? QStringLiteral("Linux") : os.name;
}

QString NSProcessInfoQVSAdditions::operatingSystemVersionString()
{
    const platform::OperatingSystemIdentity os = platform::SystemFacts::shared().operatingSystem();
    if (os.isOtherPlatform) {
        QString text = QStringLiteral("Version ") + os.version;
        if (!os.build.isEmpty())
            text += QStringLiteral(" (Build ") + os.build + QLatin1Char(')');
        return text;
    }
    QString text = os.prettyVersion;
    // The comma is added only when a pretty version precedes the kernel. With neither value
    // present the result is empty.
    if (!os.kernel.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("Linux ") + os.kernel;
    return text;
}

bool NSProcessInfoQVSAdditions::getFromBuildCode(const QString &buildCode, qint64 *darwinVersion, char *branch,
                                                 qint64 *sequence, QString *variant)
{
    // Shorter text cannot hold a number, a branch character and a second number.
    if (buildCode.size() < 3)
        return false;
    qsizetype pos = 0;
    const auto darwin = scanInteger(buildCode, pos);
    if (!darwin)
        return false;
    qsizetype next = pos;
    // Skips to the next digit, and exactly one character may lie between the numbers: "20G95"
    // passes, while "20GG95" fails with a gap of two.
    while (next < buildCode.size() && !isDigit(buildCode.at(next)))
        ++next;
    if (next - pos != 1)
        return false;
    const QChar branchChar = buildCode.at(pos);
    pos = next;
    const auto seq = scanInteger(buildCode, pos);
    if (!seq)
        return false;
    // Outputs are written only here, after every part has parsed, so a failure leaves them
    // untouched.
    if (darwinVersion)
        *darwinVersion = *darwin;
    if (branch)
        *branch = char(branchChar.unicode() & 0xFF);
    if (sequence)
        *sequence = *seq;
    // For "21A5522h" the variant is "h"; it is empty when the sequence ends the code.
    if (variant)
        *variant = buildCode.mid(pos);
    return true;
}

bool NSProcessInfoQVSAdditions::isBuildAtLeastVersion(const QString &buildCode)
{
    qint32 mib[kSysctlMaxMIBComponents] = {};
    quint32 count = 0;
    // The running build is read as a string after the name lookup; failure of either step answers
    // false.
    if (!sysctlMIBForName("kern.osversion", mib, &count))
        return false;
    const auto running = sysctlStringValue(mib, count);
    if (!running)
        return false;
    qint64 runningDarwin = 0, runningSequence = 0, givenDarwin = 0, givenSequence = 0;
    char runningBranch = 0, givenBranch = 0;
    if (!getFromBuildCode(*running, &runningDarwin, &runningBranch, &runningSequence, nullptr)
        || !getFromBuildCode(buildCode, &givenDarwin, &givenBranch, &givenSequence, nullptr))
        return false;
    // Running 21A5522h against 20G95 answers true on the Darwin number alone. With equal numbers
    // and branches, sequence 95 against 95 answers true.
    if (runningDarwin != givenDarwin)
        return runningDarwin > givenDarwin;
    if (runningBranch != givenBranch)
        return static_cast<unsigned char>(runningBranch) > static_cast<unsigned char>(givenBranch);
    return runningSequence >= givenSequence;
}

std::optional<QList<qint32>> NSProcessInfoQVSAdditions::identifiersForRunningProcessesNamed(const QString &name)
{
    // An empty name is rejected before the process list is read.
    if (name.isEmpty())
        return std::nullopt;
    const QList<platform::ProcessInfo> processes = platform::SystemFacts::shared().processes();
    if (processes.isEmpty())
        return std::nullopt;
    // Both sides are cut the same way, so two names equal in their first 16 bytes match even when
    // they differ afterwards.
    const QByteArray wanted = commandNameKey(name);
    QList<qint32> ids;
    for (const platform::ProcessInfo &p : processes) {
        if (isReportablePid(p.pid) && commandNameKey(p.command) == wanted)
            ids.append(qint32(p.pid));
    }
    return ids;
}

bool NSProcessInfoQVSAdditions::isProcessRunningWithName(const QString &name)
{
    const auto ids = identifiersForRunningProcessesNamed(name);
    // nullopt and an empty list both count as not running.
    return ids && !ids->isEmpty();
}

std::optional<QString> NSProcessInfoQVSAdditions::processNameForProcessID(qint32 processID, quint32 *effectiveUserID)
{
    const QList<platform::ProcessInfo> processes = platform::SystemFacts::shared().processes();
    for (const platform::ProcessInfo &p : processes) {
        // The first entry with the ID wins; later entries with the same ID are ignored.
        if (p.pid != processID)
            continue;
        if (effectiveUserID)
            *effectiveUserID = quint32(p.effectiveUid);
        return p.command;
    }
    return std::nullopt;
}

void NSProcessInfoQVSAdditions::resetCachedVersionCodeForTesting()
{
    g_versionCode = kVersionCodeNotComputed;
}

#pragma once
// System facts for tests: an OS named "Test OS" at the version the test sets ("14.0" at first),
// user ID 1000, no host UUID, computer name or processes. sysctl answers "hw.model" with
// modelCode (no answer while it is null, as at first) and "hw.optional.arm64" with 1 while arm64
// is set; every other name is unknown.

#include "platform/SystemFacts.h"

#include <QtEndian>

namespace platform {

class FakeSystemFacts : public SystemFacts
{
public:
    static constexpr int kModelMib[2] = {6, 2};
    static constexpr int kArm64Mib[2] = {100, 7};

    std::optional<QList<int>> mibForName(const QString &name) override
    {
        if (name == QLatin1String("hw.model") && !modelCode.isNull())
            return QList<int>{kModelMib[0], kModelMib[1]};
        if (name == QLatin1String("hw.optional.arm64") && arm64)
            return QList<int>{kArm64Mib[0], kArm64Mib[1]};
        return std::nullopt;
    }
    std::optional<QByteArray> value(const QList<int> &mib) override
    {
        if (mib == QList<int>{kModelMib[0], kModelMib[1]} && !modelCode.isNull())
            return modelCode.toUtf8() + '\0';
        if (mib == QList<int>{kArm64Mib[0], kArm64Mib[1]} && arm64) {
            QByteArray bytes(4, '\0');
            qToLittleEndian<quint32>(1, bytes.data());
            return bytes;
        }
        return std::nullopt;
    }
    OperatingSystemIdentity operatingSystem() override
    {
        OperatingSystemIdentity os;
        os.name = QStringLiteral("Test OS");
        os.version = osVersion;
        os.prettyVersion = osVersion;
        os.isOtherPlatform = otherPlatform;
        return os;
    }
    std::optional<QString> hostUUID() override { return std::nullopt; }
    QString computerName() override { return QString(); }
    QList<ProcessInfo> processes() override { return {}; }
    qint64 effectiveUid() override { return 1000; }

    bool arm64 = false;
    QString modelCode;
    QString osVersion = QStringLiteral("14.0");
    bool otherPlatform = false;   // the facts describe the other platform's system
};

} // namespace platform

#pragma once
// The full power-source dictionaries that the power-management utility prints ("pmset -g ps -xml"):
// one for the internal battery, one for an uninterruptible power supply. Nothing is read in the
// background: a caller asks for a refresh (retrieveUncensoredData) and then reads the dictionaries,
// on the main thread. An absent dictionary or key means "not available".
//
// The utility is run only when it and its folder pass QVSTaskExecutor's safe-permissions test, and
// the path that passed is the one run. Where the utility is not installed (Linux) a refresh answers
// false, both dictionaries stay absent and this is logged once.

#include "device_data/QVSTaskExecutorDelegate.h"
#include "platform/core/PlistValue.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QVSPowerSourceInfo : public QObject, public QVSTaskExecutorDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool hasBattery READ hasBattery)
    Q_PROPERTY(bool hasUninterruptiblePowerSupply READ hasUninterruptiblePowerSupply)
public:
    using Dict = platform::PlistValue::Dict;
    // Answers the path to run when the executable at path may be run, nullopt when it may not.
    using PermissionTest = std::function<std::optional<QString>(const QString &path)>;

    static inline const QString kUtilityPath = QStringLiteral("/usr/bin/pmset");

    explicit QVSPowerSourceInfo(QObject *parent = nullptr);
    QVSPowerSourceInfo(const QVSPowerSourceInfo &) = delete;
    QVSPowerSourceInfo &operator=(const QVSPowerSourceInfo &) = delete;

    // The process-wide reader, created on first use and never destroyed.
    static QVSPowerSourceInfo &sharedPowerSourceInfo();

    // Refreshes both dictionaries from the utility (blocking until it ended). Answers true when the
    // utility ran and exited with status 0 (also when it printed nothing); false otherwise, with both
    // dictionaries absent. A refresh asked for while one is under way (from an event handled during
    // it) answers false and changes nothing.
    bool retrieveUncensoredData();

    // The dictionary whose "Transport Type" is "Internal", of the last refresh.
    const std::optional<Dict> &batteryInfo() const { return m_batteryInfo; }
    void setBatteryInfo(std::optional<Dict> info) { m_batteryInfo = std::move(info); }
    // The last dictionary whose "Transport Type" is "USB", "Ethernet" or "Serial".
    const std::optional<Dict> &upsInfo() const { return m_upsInfo; }
    void setUpsInfo(std::optional<Dict> info) { m_upsInfo = std::move(info); }
    bool hasBattery() const { return m_batteryInfo.has_value(); }
    bool hasUninterruptiblePowerSupply() const { return m_upsInfo.has_value(); }

    // The utility's standard output collected during one run.
    const QByteArray &commandOutputData() const { return m_commandOutputData; }

    // Runner delegate: standard output is collected, standard error text is logged.
    void receiveTaskOutput(const QByteArray &data, bool isError) override;

    // Splits collected output into property lists and keeps the battery's and the UPS's
    // dictionaries (empty data changes nothing).
    void updateFromPropertyListData(const QByteArray &data);

    // The property lists in the output, in order: each runs from "<?xml" through the next
    // "</plist>\n" after it. A start with no end after it ends the split.
    static QList<QByteArray> splitPropertyLists(const QByteArray &data);

    // The utility's path and the permission test (tests run a script instead).
    QString utilityPath() const { return m_utilityPath; }
    void setUtilityPath(const QString &path) { m_utilityPath = path; }
    void setPermissionTest(PermissionTest test);

private:
    std::optional<Dict> m_batteryInfo;
    std::optional<Dict> m_upsInfo;
    QByteArray m_commandOutputData;
    QString m_utilityPath = kUtilityPath;
    PermissionTest m_permissionTest;
    bool m_isRefreshing = false;
    bool m_hasReportedMissingUtility = false;
};

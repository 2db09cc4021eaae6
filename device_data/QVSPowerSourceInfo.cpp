/*
 * Runs the power-management utility with "-g ps -xml" and collects its standard output through the
 * delegate callback. It then cuts that output into separate property lists and keeps the internal
 * battery's dictionary and a UPS's dictionary. A refresh clears both dictionaries first, then
 * checks that the utility exists and passes the permission test. The m_isRefreshing flag, held by
 * RefreshGuard for the whole refresh, turns away a nested refresh while the executor runs.
 */
#include "device_data/QVSPowerSourceInfo.h"

#include "device_data/Logging.h"

#include "device_data/QVSTaskExecutor.h"
#include "platform/RegistryKeys.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"

#include <QFileInfo>

using platform::PlistValue;

namespace {

const QByteArray &startMarker()
{
    static const QByteArray marker = QByteArrayLiteral("<?xml");
    return marker;
}

const QByteArray &endMarker()
{
    static const QByteArray marker = QByteArrayLiteral("</plist>\n");
    return marker;
}

// Resets a flag when the refresh that set it returns, whichever way it returns.
class RefreshGuard
{
public:
    explicit RefreshGuard(bool &flag) : m_flag(flag) { m_flag = true; }
    // Runs on every return path of retrieveUncensoredData, the early error returns included, so a
    // failed refresh does not block later ones.
    ~RefreshGuard() { m_flag = false; }
    RefreshGuard(const RefreshGuard &) = delete;
    RefreshGuard &operator=(const RefreshGuard &) = delete;
private:
    bool &m_flag;
};

} // namespace

QVSPowerSourceInfo::QVSPowerSourceInfo(QObject *parent)
    : QObject(parent)
{
    m_commandOutputData.reserve(1024);
}

QVSPowerSourceInfo &QVSPowerSourceInfo::sharedPowerSourceInfo()
{
    static QVSPowerSourceInfo *const shared = new QVSPowerSourceInfo;
    return *shared;
}

void QVSPowerSourceInfo::setPermissionTest(PermissionTest test)
{
    m_permissionTest = std::move(test);
}

bool QVSPowerSourceInfo::retrieveUncensoredData()
{
    // The runner's clean-up lets the event loop run once; a timer firing there must not enter the
    // refresh under way and mix its output into ours.
    if (m_isRefreshing) {
        qCWarning(lcBattery).noquote()
            << QStringLiteral("QVSPowerSourceInfo: Ignoring a refresh asked for while one is under way.");
        return false;
    }
    RefreshGuard guard(m_isRefreshing);

    // Cleared before any check, so each false answer below leaves both dictionaries absent.
    m_batteryInfo.reset();
    m_upsInfo.reset();

    if (!QFileInfo::exists(m_utilityPath)) {
        // Only the first refresh that finds the utility missing logs it; later refreshes return
        // false without a message.
        if (!m_hasReportedMissingUtility) {
            m_hasReportedMissingUtility = true;
            qCInfo(lcBattery).noquote()
                << QStringLiteral("QVSPowerSourceInfo: No power management utility at %1; the full "
                                  "power-source details are not available.")
                       .arg(m_utilityPath);
        }
        return false;
    }

    std::optional<QString> pathToRun;
    // An injected test replaces the executor's permission check; with either check, a nullopt
    // answer means the utility is not run.
    if (m_permissionTest) {
        pathToRun = m_permissionTest(m_utilityPath);
    } else {
        QString resolved;
        if (QVSTaskExecutor::hasExecutableSafePermissionsAtPath(m_utilityPath, &resolved))
            pathToRun = resolved;
    }
    if (!pathToRun) {
        qCCritical(lcBattery).noquote() << QStringLiteral("Power management utility has unsafe permissions.");
        return false;
    }

    m_commandOutputData.truncate(0);

    QVSTaskExecutor executor;
    executor.setDelegate(this);
    // An empty path from the test falls back to the configured path. Output arrives during this
    // call through receiveTaskOutput, because this object was just set as the delegate.
    const qint32 result = executor.executeProgramAtPath(
        pathToRun->isEmpty() ? m_utilityPath : *pathToRun,
        QStringList{QStringLiteral("-g"), QStringLiteral("ps"), QStringLiteral("-xml")});
    // A non-zero status returns without parsing the collected output; the buffer is emptied again
    // at the start of the next refresh.
    if (result != 0) {
        qCCritical(lcBattery).noquote()
            << QStringLiteral("Power management utility returned error code %1.").arg(result);
        return false;
    }

    updateFromPropertyListData(m_commandOutputData);
    m_commandOutputData.truncate(0);
    return true;
}

void QVSPowerSourceInfo::receiveTaskOutput(const QByteArray &data, bool isError)
{
    // Standard output may come in several chunks, appended in arrival order; standard error is
    // only logged, never parsed.
    if (!isError) {
        m_commandOutputData.append(data);
        return;
    }
    const QString text = QString::fromUtf8(data);
    if (!text.isEmpty()) {
        qCCritical(lcBattery).noquote()
            << QStringLiteral("Error while communicating with power management: %1").arg(text);
    }
}

QList<QByteArray> QVSPowerSourceInfo::splitPropertyLists(const QByteArray &data)
{
    QList<QByteArray> lists;
    qsizetype position = 0;
    // Example: "junk<?xml A</plist>\n<?xml B" yields one list, "<?xml A</plist>\n". The second
    // start has no end after it, so the loop stops and the leading junk is dropped.
    while (position < data.size()) {
        const qsizetype start = data.indexOf(startMarker(), position);
        if (start < 0)
            break;
        // The end is looked for from the start on: an end marker before the start belongs to no list.
        const qsizetype end = data.indexOf(endMarker(), start);
        if (end < 0)
            break;
        const qsizetype next = end + endMarker().size();
        lists.append(data.mid(start, next - start));
        position = next;
    }
    return lists;
}

void QVSPowerSourceInfo::updateFromPropertyListData(const QByteArray &data)
{
    if (data.isEmpty())
        return;

    std::optional<Dict> battery;
    std::optional<Dict> ups;
    const QList<QByteArray> lists = splitPropertyLists(data);
    // Each list is parsed on its own; an unreadable or non-dictionary list is logged with its
    // 1-based position and skipped, and the other lists are still used.
    for (qsizetype i = 0; i < lists.size(); ++i) {
        QString error;
        const std::optional<PlistValue> value = platform::PropertyList::read(lists.at(i), &error);
        if (!value || !value->isDict()) {
            qCWarning(lcBattery).noquote()
                << QStringLiteral("QVSPowerSourceInfo: Skipping power source %1 of the power management "
                                  "utility's output: %2")
                       .arg(QString::number(i + 1), value ? QStringLiteral("not a dictionary") : error);
            continue;
        }
        const Dict &dict = *value->dict();
        const PlistValue transportTypeValue = dict.value(platform::PowerSourceKey::TransportType);
        const QString *transportType = transportTypeValue.string();
        if (!transportType)
            continue;
        // When several lists match one role, the later one replaces the earlier.
        if (*transportType == platform::PowerSourceValue::Internal)
            battery = dict;
        else if (*transportType == QLatin1String("USB") || *transportType == QLatin1String("Ethernet")
                 || *transportType == QLatin1String("Serial"))
            ups = dict;
    }
    // A role that was not found leaves the stored value untouched; within a refresh that means
    // absent, because both were cleared first.
    if (battery)
        m_batteryInfo = std::move(battery);
    if (ups)
        m_upsInfo = std::move(ups);
}

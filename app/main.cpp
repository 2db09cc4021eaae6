// Until the application exists: prints what the battery model presents for every battery the
// registry holds, and the power adapter, or "No battery found.".
#include "device_data/QVSSmartBattery.h"
#include "platform/DumpFile.h"
#include "platform/Formatter.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace platform;

namespace {

// A reading, or "unknown" for the model's not-available answer.
QString reading(double value, double notAvailable, const QString &format)
{
    return value == notAvailable ? QStringLiteral("unknown") : Format::localized(format, {value});
}

QString remainingTime(quint64 minutes)
{
    if (minutes == QVSSmartBattery::NSIntegerMax)
        return QStringLiteral("unknown");
    return Format::localized(QStringLiteral("%llu:%02llu h"), {minutes / 60, minutes % 60});
}

QString adapterText(const QVSSmartBattery &battery)
{
    QVSError error;
    const auto adapter = QVSSmartBattery::localizedDescriptionOfACAdapterForBattery(&battery, &error);
    if (!adapter) {
        return error.code == QVSError::kPOSIXNotImplemented ? QStringLiteral("none connected")
                                                            : QStringLiteral("no details available");
    }
    QStringList parts{adapter->value(QStringLiteral("PresentationName")), adapter->value(QStringLiteral("Power")),
                      adapter->value(QStringLiteral("Voltage")), adapter->value(QStringLiteral("Current"))};
    for (const QString &key : {QStringLiteral("Family"), QStringLiteral("Error")}) {
        if (adapter->contains(key))
            parts.append(adapter->value(key));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    const QString dump = DumpFile::pathFromEnvironment();
    out << "Registry: " << (dump.isEmpty() ? QStringLiteral("this machine") : dump) << "\n";

    const auto batteries = QVSSmartBattery::allBatteries();
    if (batteries.empty()) {
        out << "No battery found.\n";
        return 0;
    }
    for (const auto &battery : batteries) {
        const QVSSmartBattery &b = *battery;
        const QString cycles = b.chargeCycles() == std::numeric_limits<quint64>::max()
            ? QStringLiteral("unknown") : QString::number(b.chargeCycles());
        QString health = b.presentedHealthAssessment() + QStringLiteral(", ")
            + Format::localized(QStringLiteral("%.1f %% of design capacity"), {b.totalCapacityPercentage()});
        if (!b.presentedHealthCondition().isEmpty())
            health += QStringLiteral(", ") + b.presentedHealthCondition();

        out << "Battery " << b.batteryDeviceName() << " by " << b.presentedManufacturer() << "\n"
            << "  Serial number:  " << b.presentedSerialNumber() << "\n"
            << "  Charge:         " << Format::localized(QStringLiteral("%.0f %%"), {b.currentCapacityFakePercentage()})
            << Format::localized(QStringLiteral(" (true level %.1f %%)"), {b.currentCapacityPercentage()}) << "\n"
            << "  Capacity:       " << reading(b.currentCapacity(), -1, QStringLiteral("%.0f mAh")) << " of "
            << b.presentedTotalCapacity().trimmed() << ", design "
            << reading(b.maximumCapacity(), -1, QStringLiteral("%.0f mAh")) << "\n"
            << "  Health:         " << health << "\n"
            << "  Cycles:         " << cycles << ", remaining " << b.presentedRemainingCycleSpecification() << "\n"
            << "  Temperature:    " << Format::localized(QStringLiteral("%.1f \u00B0C"), {b.temperature()}) << "\n"
            << "  Voltage:        " << reading(b.voltage(), -0.001, QStringLiteral("%.3f V")) << "\n"
            << "  Current:        " << reading(b.current(), -0.001, QStringLiteral("%.3f A")) << "\n"
            << "  Remaining time: " << remainingTime(b.estimatedRemainingMinutes())
            << (b.isCharging() ? " until full" : b.isACAdapterConnected() ? " (on external power)" : " until empty")
            << "\n"
            << "  Failures:       " << b.presentedFailureSummary() << "\n"
            << "  Power adapter:  " << adapterText(b) << "\n";
    }
    return 0;
}

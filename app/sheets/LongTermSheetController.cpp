/*
 * Fills the long-term sheet's fourteen labels from two sources: the power-source reader's battery
 * dictionary, refreshed before each filling, for three capacity percentages; and the battery
 * object for its own percentage, its counters, its cycle count and its long-term health
 * dictionary. Labels are found by object name in the loaded window rather than kept as pointers.
 * Every figure goes through a checking helper that returns the placeholder instead of a
 * non-numeric or out-of-range value.
 */
#include "app/sheets/LongTermSheetController.h"

#include "device_data/QVSPowerSourceInfo.h"
#include "device_data/QVSSmartBattery.h"
#include "platform/core/Bundle.h"
#include "platform/core/Formatter.h"

#include "ui_LongTermSheet.h"

#include <QDialog>
#include <QLabel>

#include <limits>

using platform::PlistValue;
namespace Format = platform::Format;

namespace {

using platform::localized;

// Object names of all labels in the generated form; windowDidLoad blanks each one, and each must
// exist in the form because field() results are used without a null check.
const char *const kAllFields[] = {
    "capField", "capAppleField", "capNCCMitigatedField", "capNCCUnmitigatedField", "cntDisconnectField",
    "cntMemoryWriteField", "voltMinField", "voltMaxField", "ampChargeField", "ampDischargeField",
    "tempMinField", "tempMaxField", "timeOperatingField", "timeFullChargeField",
};

// The subset of kAllFields filled from the long-term health dictionary, set together when that
// dictionary is unavailable.
const char *const kLifetimeFields[] = {
    "voltMinField", "voltMaxField", "ampChargeField", "ampDischargeField",
    "tempMinField", "tempMaxField", "timeOperatingField", "timeFullChargeField",
};

PlistValue member(const std::optional<LongTermSheetController::Dict> &dict, const QString &key)
{
    // An absent dictionary yields a default PlistValue, so callers treat a missing dictionary like
    // a missing key.
    return dict ? dict->value(key) : PlistValue();
}

} // namespace

LongTermSheetController::LongTermSheetController(QVSPowerSourceInfo *reader, QObject *parent)
    : SheetController(parent), m_reader(reader ? reader : &QVSPowerSourceInfo::sharedPowerSourceInfo())
{
    // Temperatures keep their fraction, e.g. 35.2 from a tenths reading of 352.
    m_temperatureTransformer.setShouldShowFraction(true);
}

void LongTermSheetController::loadInterface(QDialog *window)
{
    Ui::LongTermSheet ui;
    ui.setupUi(window);
}

void LongTermSheetController::windowDidLoad()
{
    for (const char *name : kAllFields)
        field(name)->setText(QString());
}

QLabel *LongTermSheetController::field(const char *name) const
{
    // window() is non-const, hence the const_cast; each lookup searches the dialog's children by
    // object name.
    QDialog *w = const_cast<LongTermSheetController *>(this)->window();
    return w->findChild<QLabel *>(QString::fromLatin1(name));
}

QString LongTermSheetController::safeLocalizedStringForPercent(const QString &key, const std::optional<Dict> &info,
                                                               const QString &placeholder) const
{
    if (!info || key.isEmpty())
        return placeholder;
    const PlistValue value = info->value(key);
    const std::optional<qint64> integer = value.numberAsInteger();
    // The range test uses the integer value, while the text is made from the number itself.
    if (!integer || *integer < 0 || *integer > 100)
        return placeholder;
    return m_battPercentageTransformer.transformedValue(*value.number()).toString();
}

QString LongTermSheetController::safeLocalizedStringForElectricValue(const PlistValue &value,
                                                                     const QVSBatteryValueTransformer *transformer,
                                                                     double minimum, double maximum,
                                                                     const QString &placeholder) const
{
    const std::optional<qint64> integer = value.numberAsInteger();
    if (!integer || !transformer)
        return placeholder;
    // Raw values are in thousandths: 12600 becomes 12.6, which lies inside the 0..48 voltage
    // range.
    const double v = double(*integer) / 1000.0;
    if (!(minimum <= v && v <= maximum))
        return placeholder;
    return transformer->transformedValue(v).toString();
}

QString LongTermSheetController::safeLocalizedStringForTemperatureValue(const PlistValue &value, qint64 factor,
                                                                        const QString &placeholder) const
{
    const std::optional<qint64> integer = value.numberAsInteger();
    if (factor <= 0 || !integer)
        return placeholder;
    const double t = double(*integer) / double(factor);
    // Example with factor 10: 352 gives 35.2 and passes; with factor 1 the same 352 would be 352
    // degrees and fall back to the placeholder.
    if (!(-273.0 <= t && t < 150.0))
        return placeholder;
    return m_temperatureTransformer.transformedValue(t).toString();
}

qint64 LongTermSheetController::safePositiveValue(const QString &key, const std::optional<Dict> &dataset)
{
    if (key.isEmpty() || !dataset)
        return -1;
    const std::optional<qint64> integer = dataset->value(key).numberAsInteger();
    // -1 marks missing, non-numeric or negative values, so callers test for >= 0.
    return integer && *integer >= 0 ? *integer : -1;
}

qint64 LongTermSheetController::estimatedTemperatureFactor(const std::optional<Dict> &dataset)
{
    const std::optional<qint64> minimum = member(dataset, QStringLiteral("MinimumTemperature")).numberAsInteger();
    const std::optional<qint64> maximum = member(dataset, QStringLiteral("MaximumTemperature")).numberAsInteger();
    if (!minimum || !maximum)
        return -1;
    // Readings this high or low are taken as tenths of a degree: min 150 and max 420 give 10; min
    // 5 and max 45 give 1.
    return *maximum >= 61 || *minimum < -30 ? 10 : 1;
}

void LongTermSheetController::takeDataFromBattery(const QVSSmartBattery *battery)
{
    window();
    const QString unknown = localized(QStringLiteral("unknown"));
    const QString notAvailable = localized(QStringLiteral("data not available"));

    // Refreshed before reading, so the three dictionary percentages reflect the current state.
    m_reader->retrieveUncensoredData();
    const std::optional<Dict> &info = m_reader->batteryInfo();

    // A design capacity that is not available makes the percentage negative: no figure to show.
    const double capacityPercentage = battery ? battery->totalCapacityPercentage() : -1.0;
    field("capField")->setText(capacityPercentage >= 0.0
                                   ? m_battPercentageTransformer.transformedValue(capacityPercentage).toString()
                                   : notAvailable);
    field("capAppleField")->setText(safeLocalizedStringForPercent(QStringLiteral("Maximum Capacity Percent"), info,
                                                                  notAvailable));
    field("capNCCMitigatedField")->setText(safeLocalizedStringForPercent(QStringLiteral("ncc"), info, notAvailable));
    field("capNCCUnmitigatedField")->setText(safeLocalizedStringForPercent(QStringLiteral("nccAlt"), info, notAvailable));

    // A missing battery is given the NSIntegerMax marker, so it reads as not available rather than
    // as zero; 0 means none were observed.
    const quint64 disconnects = battery ? battery->numberOfDisconnects() : QVSSmartBattery::NSIntegerMax;
    if (disconnects == 0)
        field("cntDisconnectField")->setText(localized(QStringLiteral("not observed")));
    else if (disconnects == QVSSmartBattery::NSIntegerMax)
        field("cntDisconnectField")->setText(notAvailable);
    else
        field("cntDisconnectField")->setText(Format::fromTable(QStringLiteral("%llu times"), {quint64(disconnects)}));

    const quint64 writes = battery ? battery->numberOfFlashWrites() : QVSSmartBattery::NSIntegerMax;
    field("cntMemoryWriteField")->setText(writes == QVSSmartBattery::NSIntegerMax
                                              ? notAvailable
                                              : Format::localized(QStringLiteral("%llu"), {quint64(writes)}));

    // The lifetime fields need the long-term dictionary; the battery fields above are filled even
    // when that dictionary is absent.
    if (!battery || !battery->canProvideLongTermHealthData()) {
        for (const char *name : kLifetimeFields)
            field(name)->setText(unknown);
        return;
    }
    const std::optional<Dict> data = battery->longTermHealthData();
    const auto value = [&](const char *key) { return member(data, QString::fromLatin1(key)); };

    field("voltMinField")->setText(safeLocalizedStringForElectricValue(value("MinimumPackVoltage"),
                                                                       &m_battVoltageTransformer, 0.0, 48.0, notAvailable));
    field("voltMaxField")->setText(safeLocalizedStringForElectricValue(value("MaximumPackVoltage"),
                                                                       &m_battVoltageTransformer, 0.0, 48.0, notAvailable));
    field("ampChargeField")->setText(safeLocalizedStringForElectricValue(value("MaximumChargeCurrent"),
                                                                         &m_battCurrentTransformer, 0.0, 20.0, notAvailable));
    // Discharge current may be negative, so its accepted range reaches down to -20, while charge
    // current starts at 0.
    field("ampDischargeField")->setText(safeLocalizedStringForElectricValue(
        value("MaximumDischargeCurrent"), &m_battCurrentTransformer, -20.0, 20.0, notAvailable));

    // The factor is estimated once from both extremes and applied to both, so minimum and maximum
    // use the same unit; a factor of -1 makes both show the placeholder.
    const qint64 factor = estimatedTemperatureFactor(data);
    field("tempMinField")->setText(safeLocalizedStringForTemperatureValue(value("MinimumTemperature"), factor, notAvailable));
    field("tempMaxField")->setText(safeLocalizedStringForTemperatureValue(value("MaximumTemperature"), factor, notAvailable));

    const qint64 hours = safePositiveValue(QStringLiteral("TotalOperatingTime"), data);
    field("timeOperatingField")->setText(
        hours >= 0 ? Format::fromTable(QStringLiteral("%lld hours (only updated every 5 to 10 hours)"), {hours})
                   : notAvailable);

    // A cycle count that is not available reads with all bits set: no distance to show.
    const quint64 cycles = battery->chargeCycles();
    const qint64 lastQmax = safePositiveValue(QStringLiteral("CycleCountLastQmax"), data);
    QString distanceText = notAvailable;
    // Example: cycles 120 and CycleCountLastQmax 118 give a distance of 2, shown as charge
    // operations before. A last measurement above the cycle count, or either value at 0 or
    // missing, keeps the placeholder.
    if (cycles <= quint64(std::numeric_limits<qint64>::max())) {
        const qint64 c = qint64(cycles);
        if (lastQmax >= 1 && c >= 1 && c >= lastQmax) {
            const qint64 distance = c - lastQmax;
            if (distance == 0)
                distanceText = localized(QStringLiteral("at last charge operation"));
            else if (distance == 1)
                distanceText = localized(QStringLiteral("at next-to-last charge operation"));
            else
                distanceText = Format::fromTable(QStringLiteral("%lld charge operations before"), {distance});
        }
    }
    field("timeFullChargeField")->setText(distanceText);
}

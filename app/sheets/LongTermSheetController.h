#pragma once
// The long-term data sheet (interface file "LongTermSheet"): the battery's lifetime extremes (pack
// voltage, charge and discharge current, temperature), its operating time, how many charge
// operations ago its capacity was last measured, its cell-disconnect and data-flash-write counts and
// four capacity percentages (three from the power-management utility's battery dictionary).
//
// Every figure that is missing, no number or out of range shows "data not available"; a battery
// without long-term data shows "unknown" in the eight lifetime fields.

#include "app/sheets/SheetController.h"

#include "platform/core/PlistValue.h"
#include "support/QVSBattCurrentTransformer.h"
#include "support/QVSBattPercentageTransformer.h"
#include "support/QVSBattVoltageTransformer.h"
#include "support/QVSTemperatureTransformer.h"

#include <QString>

#include <optional>

class QLabel;
class QVSPowerSourceInfo;
class QVSSmartBattery;

class LongTermSheetController : public SheetController
{
    Q_OBJECT
public:
    using Dict = platform::PlistValue::Dict;

    // reader: the power-source reader refreshed on each filling (the shared one by default).
    explicit LongTermSheetController(QVSPowerSourceInfo *reader = nullptr, QObject *parent = nullptr);

    // Refreshes the power-source reader, then fills the fourteen fields (window() first).
    void takeDataFromBattery(const QVSSmartBattery *battery);

    // The percentage text of info[key] when it is a number whose integer value lies in 0..100,
    // else placeholder.
    QString safeLocalizedStringForPercent(const QString &key, const std::optional<Dict> &info,
                                          const QString &placeholder) const;
    // With v = value's integer value / 1000: the transformer's text of v when value is a number and
    // minimum <= v <= maximum, else placeholder.
    QString safeLocalizedStringForElectricValue(const platform::PlistValue &value,
                                                const QVSBatteryValueTransformer *transformer, double minimum,
                                                double maximum, const QString &placeholder) const;
    // With t = value's integer value / factor (degrees Celsius): the temperature text of t (preferred
    // unit, one decimal) when factor > 0, value is a number and -273.0 <= t < 150.0, else placeholder.
    QString safeLocalizedStringForTemperatureValue(const platform::PlistValue &value, qint64 factor,
                                                   const QString &placeholder) const;
    // dataset[key]'s integer value when it is a number of at least 0, else -1.
    static qint64 safePositiveValue(const QString &key, const std::optional<Dict> &dataset);
    // 10 (tenths of a degree) when the maximum temperature is 61 or more or the minimum below -30,
    // 1 (whole degrees) otherwise; -1 when either is missing or no number.
    static qint64 estimatedTemperatureFactor(const std::optional<Dict> &dataset);

    const QVSBattCurrentTransformer &battCurrentTransformer() const { return m_battCurrentTransformer; }
    const QVSBattVoltageTransformer &battVoltageTransformer() const { return m_battVoltageTransformer; }

protected:
    void loadInterface(QDialog *window) override;
    void windowDidLoad() override;

private:
    QLabel *field(const char *name) const;

    QVSPowerSourceInfo *m_reader;
    QVSBattCurrentTransformer m_battCurrentTransformer;
    QVSBattPercentageTransformer m_battPercentageTransformer;
    QVSBattVoltageTransformer m_battVoltageTransformer;
    QVSTemperatureTransformer m_temperatureTransformer;
};

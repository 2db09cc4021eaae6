/*
 * Turns sysfs power_supply readings into the battery registry properties, the power-source
 * description and the adapter details. Raw values arrive in micro-units (µV, µA, µW, µWh, µAh) and
 * are rounded to milli-units. -1 marks an unknown integer for keys that must be present, while
 * optional keys are left out. chargeDirection, derived from a battery's status and from
 * externalPower over all supplies, decides the signs of current and power and which remaining time
 * applies. Several batteries are first mapped one by one by batteryProperties and then merged by
 * combineBatteries; combineEnergies recomputes the capacities from energies when some pack reports
 * no charge.
 */
#include "platform/linux/power/PowerSupplyMapping.h"

#include "platform/RegistryKeys.h"

#include <cmath>
#include <cstdlib>

namespace platform {

namespace {

using Opt = std::optional<qint64>;

// The status texts compared against PowerSupply::status().
const QString kCharging = QStringLiteral("Charging");
const QString kDischarging = QStringLiteral("Discharging");
const QString kFull = QStringLiteral("Full");
const QString kNotCharging = QStringLiteral("Not charging");

// The cycle count of a fuel gauge whose counter was never set (an erased 16-bit register).
constexpr qint64 kUnsetCycleCount = 0xFFFF;

// Longest remaining time an estimate may answer; beyond it the rate is noise.
constexpr double kMaxEstimateMinutes = 7 * 24 * 60;

// Returns the first key that reads as an integer, so the order of keys is the order of preference.
// Absent or unreadable keys are skipped.
Opt firstOf(const PowerSupply &s, std::initializer_list<const char *> keys)
{
    for (const char *k : keys) {
        if (auto v = s.integer(QLatin1String(k)))
            return v;
    }
    return std::nullopt;
}

// a / b rounded half away from zero; b > 0. Operands stay far below overflow (validated ranges).
qint64 roundDiv(qint64 a, qint64 b)
{
    // Example: roundDiv(2500, 1000) gives 3 and roundDiv(-2500, 1000) gives -3. The negative
    // branch mirrors the positive one so that halves round away from zero, where plain integer
    // division would truncate toward zero.
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

Opt milli(Opt micro)
{
    // Converts micro to milli units, e.g. 12345678 µV becomes 12346 mV. An absent reading stays
    // absent.
    return micro ? Opt(roundDiv(*micro, 1000)) : std::nullopt;
}

// The battery's voltage in µV; a reading of 0 (or less) is a driver's "not known".
Opt measuredVoltage(const PowerSupply &s)
{
    for (const char *k : {"voltage_now", "voltage_avg"}) {
        if (auto v = s.integer(QLatin1String(k)); v && *v > 0)
            return v;
    }
    return std::nullopt;
}

// Present current in µA as reported (sign as the driver gives it).
Opt currentMicroAmps(const PowerSupply &s)
{
    // A measured current wins. Otherwise it is derived as power / voltage, e.g. 15000000 µW at
    // 12000000 µV gives 1250000 µA, carrying power_now's sign.
    if (auto c = firstOf(s, {"current_now", "current_avg"}))
        return c;
    const Opt power = firstOf(s, {"power_now"});
    const Opt volts = measuredVoltage(s);
    if (power && volts)
        return qint64(std::llround(double(*power) * 1e6 / double(*volts)));
    return std::nullopt;
}

// Present power in µW (absolute), from power_* or from current × voltage.
std::optional<double> powerMicroWattsAbs(const PowerSupply &s)
{
    // Fallback example: 2000000 µA at 7600000 µV gives 15200000 µW. The result is unsigned;
    // signedPowerMicroWatts applies a direction where one is needed.
    if (auto p = firstOf(s, {"power_now", "power_avg"}))
        return std::fabs(double(*p));
    const Opt current = firstOf(s, {"current_now", "current_avg"});
    const Opt volts = measuredVoltage(s);
    if (current && volts)
        return std::fabs(double(*current)) * double(*volts) / 1e6;
    return std::nullopt;
}

std::optional<double> currentMicroAmpsAbs(const PowerSupply &s)
{
    if (auto c = currentMicroAmps(s))
        return std::fabs(double(*c));
    return std::nullopt;
}

// The voltage at which energy is converted to charge.
Opt conversionVoltage(const PowerSupply &s)
{
    // Prefers the design minimum voltage over the present one. Non-positive readings are skipped,
    // so callers that divide by the result never divide by zero.
    for (const char *k : {"voltage_min_design", "voltage_now"}) {
        if (auto v = s.integer(QLatin1String(k)); v && *v > 0)
            return v;
    }
    return std::nullopt;
}

// Charge in mAh from charge_<suffix>, else energy_<suffix> at voltage.
Opt capacityMilliAmpHours(const PowerSupply &s, const char *suffix, Opt voltage)
{
    // µAh to mAh by rounding. Fallback example: 57000000 µWh at 11400000 µV gives 57000000 × 1000
    // / 11400000 = 5000 mAh.
    if (auto charge = s.integer(QStringLiteral("charge_") + QLatin1String(suffix)))
        return roundDiv(*charge, 1000);
    const Opt energy = s.integer(QStringLiteral("energy_") + QLatin1String(suffix));
    if (energy && voltage)
        return qint64(std::llround(double(*energy) * 1000.0 / double(*voltage)));
    return std::nullopt;
}

void insertIf(PlistValue::Dict &d, const QString &key, Opt value)
{
    if (value)
        d.insert(key, *value);
}

// Energy in µWh from energy_<suffix>, else charge_<suffix> (µAh) at voltage (µV).
std::optional<double> energyMicroWattHours(const PowerSupply &s, const char *suffix, Opt voltage)
{
    // µAh × µV / 1e6 gives µWh, e.g. 5000000 µAh at 11400000 µV gives 57000000 µWh.
    if (auto energy = s.integer(QStringLiteral("energy_") + QLatin1String(suffix)))
        return double(*energy);
    const Opt charge = s.integer(QStringLiteral("charge_") + QLatin1String(suffix));
    if (charge && voltage)
        return double(*charge) * double(*voltage) / 1e6;
    return std::nullopt;
}

// Both charge attributes must be readable. presentedBatteryProperties keeps combineBatteries'
// summed mAh only when every pack passes this test.
bool reportsCharge(const PowerSupply &s)
{
    return s.integer(QStringLiteral("charge_now")) && s.integer(QStringLiteral("charge_full"));
}

using Flow = PowerSupplyMapping::ChargeDirection;

// Present power in µW: positive while the battery charges, negative while it drains (see Flow),
// else signed as the driver signs its reading.
std::optional<double> signedPowerMicroWatts(const PowerSupply &s, const QList<PowerSupply> &all)
{
    // Without a magnitude there is no signed value either.
    const std::optional<double> magnitude = powerMicroWattsAbs(s);
    if (!magnitude)
        return std::nullopt;
    switch (PowerSupplyMapping::chargeDirection(s, all)) {
    case Flow::Charges:
        return *magnitude;
    case Flow::Drains:
        return -*magnitude;
    case Flow::AsReported:
        break;
    }
    // For Full or Not charging, the raw reading's sign decides. A battery with no signed reading
    // counts as positive.
    const Opt reading = firstOf(s, {"current_now", "current_avg", "power_now", "power_avg"});
    return reading && *reading < 0 ? -*magnitude : *magnitude;
}

// Replaces the capacities, amperage, power and remaining time of d, the combination of packs, by
// the packs' summed energies and powers (PowerSupplyMapping::presentedBatteryProperties).
void combineEnergies(PlistValue::Dict &d, const QList<PowerSupply> &packs, const QList<PowerSupply> &all)
{
    using Energy = std::optional<double>;
    // A sum becomes absent as soon as one pack lacks the value, so a partial total is not
    // presented as the whole.
    const auto add = [](Energy &sum, Energy value) { sum = sum && value ? Energy(*sum + *value) : std::nullopt; };
    // The sums start at zero rather than absent, so the first pack's value is added to them.
    Energy now = 0.0;
    Energy full = 0.0;
    Energy design = 0.0;
    double designCharge = 0.0;   // the packs' design charges, each at its own voltage (µWh / µV)
    bool everyDesignCharge = true;
    Opt firstVoltage;
    double power = 0.0;
    bool anyPower = false;
    for (const PowerSupply &pack : packs) {
        const Opt voltage = conversionVoltage(pack);
        // The first pack that has a conversion voltage supplies the fallback voltage; packs before
        // it without one leave it unset.
        if (!firstVoltage)
            firstVoltage = voltage;
        const Energy packFull = energyMicroWattHours(pack, "full", voltage);
        Energy packNow = energyMicroWattHours(pack, "now", voltage);
        // A pack that reports only a percentage holds that share of its full energy.
        if (!packNow && packFull) {
            // Example: capacity 40 with a full energy of 50000000 µWh gives 20000000 µWh.
            // Percentages outside 0..100 are ignored.
            if (auto percent = pack.integer(QStringLiteral("capacity")); percent && *percent >= 0 && *percent <= 100)
                packNow = double(*percent) * *packFull / 100.0;
        }
        const Energy packDesign = energyMicroWattHours(pack, "full_design", voltage);
        add(now, packNow);
        add(full, packFull);
        add(design, packDesign);
        // Accumulates design energy / voltage, i.e. each pack's design charge. A single pack
        // without it disables the effective voltage computed below.
        if (packDesign && voltage && *packDesign > 0)
            designCharge += *packDesign / double(*voltage);
        else
            everyDesignCharge = false;
        // Signed powers are summed, so a charging pack and a draining pack partly cancel.
        if (auto p = signedPowerMicroWatts(pack, all)) {
            power += *p;
            anyPower = true;
        }
    }

    // One voltage for all three capacities, so that their ratios are those of the energies.
    std::optional<double> voltage;
    // Summed design energy over summed design charge gives an effective voltage. E.g. 40 Wh at 10
    // V and 60 Wh at 12 V give 100 / (4 + 5) ≈ 11.11 V, so the combined design capacity equals the
    // packs' 4000 + 5000 = 9000 mAh.
    if (everyDesignCharge && design && designCharge > 0.0)
        voltage = *design / designCharge;
    else if (firstVoltage)
        voltage = double(*firstVoltage);
    const auto milliAmpHours = [&voltage](Energy energy) -> Opt {
        if (!energy || !voltage)
            return std::nullopt;
        return qint64(std::llround(*energy * 1000.0 / *voltage));
    };
    const Opt nowCharge = milliAmpHours(now);
    const Opt fullCharge = milliAmpHours(full);
    // -1 marks an unknown capacity. These four keys are always written here.
    d.insert(BatteryKey::CurrentCapacity, nowCharge.value_or(-1));
    d.insert(BatteryKey::MaxCapacity, fullCharge.value_or(-1));
    d.insert(BatteryKey::AppleRawCurrentCapacity, nowCharge.value_or(-1));
    d.insert(BatteryKey::AppleRawMaxCapacity, fullCharge.value_or(-1));
    // Removed first so that a design capacity copied from combineBatteries does not survive when
    // the energies give none.
    d.remove(BatteryKey::DesignCapacity);
    insertIf(d, BatteryKey::DesignCapacity, milliAmpHours(design));

    // µW at mV give mA.
    const Opt measured = d.value(BatteryKey::Voltage).integer();
    Opt amperage;
    if (anyPower && measured && *measured > 0)
        amperage = qint64(std::llround(power / double(*measured)));
    d.insert(BatteryKey::Amperage, amperage.value_or(-1));
    d.remove(BatteryKey::Power);
    if (anyPower)
        d.insert(BatteryKey::Power, qint64(std::llround(std::fabs(power) / 1000.0)));

    d.remove(BatteryKey::TimeRemaining);
    // IsCharging was set by combineBatteries from the packs' flags and currents.
    const bool charging = d.value(BatteryKey::IsCharging).boolean().value_or(false);
    std::optional<double> hours;
    // When charging, the estimate is the missing energy over the charging power; when discharging,
    // it is the stored energy over the draw. E.g. 30000000 µWh at -10000000 µW gives 3 h, stored
    // as 180 minutes. A power whose sign does not fit the state gives no estimate.
    if (anyPower && now && charging && full && power > 0.0)
        hours = (*full - *now) / power;
    else if (anyPower && now && !charging && power < 0.0)
        hours = *now / -power;
    // Negative estimates and estimates beyond a week are dropped rather than clamped.
    if (hours && *hours >= 0.0 && *hours * 60.0 <= kMaxEstimateMinutes)
        d.insert(BatteryKey::TimeRemaining, qint64(std::llround(*hours * 60.0)));
}

void insertText(PlistValue::Dict &d, const QString &key, const PowerSupply &s, const char *attribute)
{
    // Empty texts count as absent, so no key holds an empty string.
    if (auto t = s.text(QLatin1String(attribute)); t && !t->isEmpty())
        d.insert(key, *t);
}

Opt manufactureDate(const PowerSupply &s)
{
    const Opt year = s.integer(QStringLiteral("manufacture_year"));
    const Opt month = s.integer(QStringLiteral("manufacture_month"));
    const Opt day = s.integer(QStringLiteral("manufacture_day"));
    // Packs the date into 16 bits: day in bits 0–4, month in bits 5–8, and years since 1980 in
    // bits 9–15. That is why the year must lie in 1980..2107. A missing part gives no date.
    if (!year || !month || !day || *year < 1980 || *year > 1980 + 127)
        return std::nullopt;
    return (*day & 0x1f) | ((*month & 0xf) << 5) | ((*year - 1980) << 9);
}

bool isUsbPowerDelivery(const PowerSupply &s)
{
    const QString type = s.type();
    // These two types name a PD supply outright. Other supplies count only when the active kind in
    // usb_type is a PD one, so a supply that merely lists PD while running as C does not count.
    if (type == u"USB_PD" || type == u"USB_PD_DRP")
        return true;
    // usb_type lists the supported kinds with the active one in brackets: "C [PD] PD_PPS".
    const QString usbType = s.text(QStringLiteral("usb_type")).value_or(QString());
    return usbType.contains(u"[PD]") || usbType.contains(u"[PD_DRP]") || usbType.contains(u"[PD_PPS]");
}

// The online external supply that tells the most: the first (by name) that reports a voltage and
// a current, else the first online one.
const PowerSupply *preferredOnlineExternalSupply(const QList<PowerSupply> &all)
{
    const PowerSupply *first = nullptr;
    for (const PowerSupply &s : all) {
        // Offline and internal supplies are skipped, so the result is null when no external supply
        // is online.
        if (!s.isExternalSupply() || !s.isOnline())
            continue;
        // A supply with both readings can yield a wattage in adapterDetails, so it is preferred
        // over an earlier one that cannot.
        if (firstOf(s, {"voltage_now", "voltage_max"}) && firstOf(s, {"current_max", "current_now"}))
            return &s;
        if (!first)
            first = &s;
    }
    return first;
}

// The health texts of the power-source interface for the kernel's health value.
void insertHealth(PlistValue::Dict &d, const PowerSupply &battery)
{
    // An unreadable health attribute leaves both keys absent.
    const auto health = battery.text(QStringLiteral("health"));
    if (!health)
        return;
    static const QStringList failures = {
        QStringLiteral("Overheat"), QStringLiteral("Over voltage"), QStringLiteral("Unspecified failure"),
        QStringLiteral("Cold"), QStringLiteral("Watchdog timer expire"), QStringLiteral("Safety timer expire"),
        QStringLiteral("Over current"), QStringLiteral("Calibration required"),
    };
    if (*health == u"Good") {
        d.insert(PowerSourceKey::BatteryHealth, PowerSourceValue::Good);
    } else if (*health == u"Dead") {
        d.insert(PowerSourceKey::BatteryHealth, PowerSourceValue::CheckBattery);
        d.insert(PowerSourceKey::BatteryHealthCondition, PowerSourceValue::PermanentBatteryFailure);
    } else if (failures.contains(*health)) {
        d.insert(PowerSourceKey::BatteryHealth, PowerSourceValue::CheckBattery);
        d.insert(PowerSourceKey::BatteryHealthCondition, PowerSourceValue::CheckBattery);
    }
    // "Unknown", the temperature zones "Warm", "Cool", "Hot" and anything else say nothing
    // about the battery's health: both keys stay absent.
}

} // namespace

// Any online external supply answers Online at once. Otherwise Gone requires an offline Mains
// supply among them; offline external supplies of other types alone give NotShown.
PowerSupplyMapping::ExternalPower PowerSupplyMapping::externalPower(const QList<PowerSupply> &all)
{
    bool acListed = false;
    for (const PowerSupply &s : all) {
        if (!s.isExternalSupply())
            continue;
        if (s.isOnline())
            return ExternalPower::Online;
        acListed = acListed || s.type() == u"Mains";
    }
    return acListed ? ExternalPower::Gone : ExternalPower::NotShown;
}

PowerSupplyMapping::ChargeDirection PowerSupplyMapping::chargeDirection(const PowerSupply &battery,
                                                                        const QList<PowerSupply> &all)
{
    const QString status = battery.status();
    const ExternalPower power = externalPower(all);
    // Gone overrides every status, even Charging.
    if (status == kDischarging || power == ExternalPower::Gone)
        return ChargeDirection::Drains;
    if (status == kCharging)
        return ChargeDirection::Charges;
    // Full and Not charging leave the reading's sign as the driver gives it.
    if (status == kFull || status == kNotCharging)
        return ChargeDirection::AsReported;
    // No status that tells ("Unknown", none): without an online supply nothing charges the pack;
    // with one, the current's sign says which way it flows.
    if (power != ExternalPower::Online)
        return ChargeDirection::Drains;
    // Example: Unknown status, an online charger and current_now 1500000 give Charges. A reading
    // of 0, or no reading, gives AsReported.
    const Opt reading = firstOf(battery, {"current_now", "current_avg", "power_now", "power_avg"});
    if (reading && *reading > 0)
        return ChargeDirection::Charges;
    if (reading && *reading < 0)
        return ChargeDirection::Drains;
    return ChargeDirection::AsReported;
}

bool PowerSupplyMapping::externalConnected(const PowerSupply &battery, const QList<PowerSupply> &all)
{
    // The supplies' online states decide first. The battery status stands in only when no external
    // supply is online and no Mains supply is listed.
    switch (externalPower(all)) {
    case ExternalPower::Online:
        return true;
    case ExternalPower::Gone:
        return false;
    case ExternalPower::NotShown:
        break;
    }
    // Charging, Full and Not charging all imply that a supply is attached.
    const QString status = battery.status();
    return status == kCharging || status == kFull || status == kNotCharging;
}

bool PowerSupplyMapping::externallyPowered(const PowerSupply &battery, const QList<PowerSupply> &all)
{
    // A battery that drains runs the machine, whatever source is online (a USB-C charger weaker
    // than the machine's draw).
    return chargeDirection(battery, all) != ChargeDirection::Drains && externalConnected(battery, all);
}

std::optional<qint64> PowerSupplyMapping::remainingMinutes(const PowerSupply &battery, bool toFull)
{
    // The kernel's own estimate in seconds wins, e.g. 5430 s gives 91 minutes.
    if (auto seconds = battery.integer(toFull ? QStringLiteral("time_to_full_now")
                                              : QStringLiteral("time_to_empty_now")))
        return roundDiv(*seconds, 60);

    std::optional<double> hours;
    const Opt chargeNow = battery.integer(QStringLiteral("charge_now"));
    const Opt chargeFull = battery.integer(QStringLiteral("charge_full"));
    const Opt energyNow = battery.integer(QStringLiteral("energy_now"));
    const Opt energyFull = battery.integer(QStringLiteral("energy_full"));
    // Charge is preferred over energy, each paired with its matching rate: µAh / µA and µWh / µW
    // both give hours. Example: 3000000 µAh at 1500000 µA gives 2 h, i.e. 120 minutes.
    if (chargeNow && (!toFull || chargeFull)) {
        // When charging, the amount is what is still missing to full.
        const double amount = toFull ? double(*chargeFull - *chargeNow) : double(*chargeNow);
        if (auto rate = currentMicroAmpsAbs(battery); rate && *rate > 0)
            hours = amount / *rate;
    } else if (energyNow && (!toFull || energyFull)) {
        const double amount = toFull ? double(*energyFull - *energyNow) : double(*energyNow);
        if (auto rate = powerMicroWattsAbs(battery); rate && *rate > 0)
            hours = amount / *rate;
    }
    // A zero or unknown rate gives no estimate. A negative amount, from now above full, is dropped
    // too.
    if (!hours || *hours < 0)
        return std::nullopt;
    const double minutes = *hours * 60.0;
    // The negated comparison drops estimates beyond a week and also rejects NaN.
    if (!(minutes <= kMaxEstimateMinutes))
        return std::nullopt;
    return qint64(std::llround(minutes));
}

PlistValue::Dict PowerSupplyMapping::batteryProperties(const PowerSupply &battery, const QList<PowerSupply> &all)
{
    PlistValue::Dict d;
    const QString status = battery.status();
    const Flow flow = chargeDirection(battery, all);

    // Voltage in mV, or -1 when neither voltage reading is positive.
    d.insert(BatteryKey::Voltage, milli(measuredVoltage(battery)).value_or(-1));

    Opt amperage = milli(currentMicroAmps(battery));
    // The magnitude is the driver's and the sign follows the charge direction: negative while
    // draining, positive while charging. AsReported keeps the driver's sign.
    if (amperage && flow == Flow::Drains)
        amperage = -std::abs(*amperage);
    else if (amperage && flow == Flow::Charges)
        amperage = std::abs(*amperage);
    d.insert(BatteryKey::Amperage, amperage.value_or(-1));
    // Power in mW, unsigned. It is left out when neither a power reading nor current × voltage is
    // available.
    if (auto power = powerMicroWattsAbs(battery))
        d.insert(BatteryKey::Power, qint64(std::llround(*power / 1000.0)));

    const Opt voltage = conversionVoltage(battery);
    Opt current = capacityMilliAmpHours(battery, "now", voltage);
    const Opt full = capacityMilliAmpHours(battery, "full", voltage);
    const Opt design = capacityMilliAmpHours(battery, "full_design", voltage);
    // A battery that reports only a percentage: its charge is that share of the full charge.
    if (!current && full && *full > 0) {
        if (auto percent = battery.integer(QStringLiteral("capacity")); percent && *percent >= 0 && *percent <= 100)
            current = roundDiv(*percent * *full, 100);
    }
    d.insert(BatteryKey::CurrentCapacity, current.value_or(-1));
    d.insert(BatteryKey::MaxCapacity, full.value_or(-1));
    // The raw capacities repeat the reported ones.
    d.insert(BatteryKey::AppleRawCurrentCapacity, current.value_or(-1));
    d.insert(BatteryKey::AppleRawMaxCapacity, full.value_or(-1));
    insertIf(d, BatteryKey::DesignCapacity, design);

    // ACPI firmware reports 0 for a count it does not know, and a fuel gauge whose count was never
    // set 0xFFFF (an erased register); a pack that counts reads unknown until its first cycle.
    const Opt cycles = battery.integer(QStringLiteral("cycle_count"));
    d.insert(BatteryKey::CycleCount, cycles && *cycles > 0 && *cycles != kUnsetCycleCount ? *cycles : -1);

    // temp is in tenths of a degree Celsius. Adding 2732 gives tenths of a kelvin, e.g. 305
    // becomes 3037.
    if (auto temp = battery.integer(QStringLiteral("temp")))
        d.insert(BatteryKey::Temperature, *temp + 2732);

    // AsReported, as for Full or Not charging, leaves TimeRemaining absent.
    if (flow == Flow::Drains)
        insertIf(d, BatteryKey::TimeRemaining, remainingMinutes(battery, false));
    else if (flow == Flow::Charges)
        insertIf(d, BatteryKey::TimeRemaining, remainingMinutes(battery, true));

    insertIf(d, BatteryKey::ManufactureDate, manufactureDate(battery));

    // ExternalChargeCapable is false for a draining battery even while a supply is online (see
    // externallyPowered).
    d.insert(BatteryKey::ExternalConnected, externalConnected(battery, all));
    d.insert(BatteryKey::ExternalChargeCapable, externallyPowered(battery, all));
    d.insert(BatteryKey::IsCharging, flow == Flow::Charges);
    d.insert(BatteryKey::FullyCharged, status == kFull);
    d.insert(BatteryKey::BatteryInstalled, battery.isPresent());

    insertText(d, BatteryKey::Manufacturer, battery, "manufacturer");
    insertText(d, BatteryKey::DeviceName, battery, "model_name");
    insertText(d, BatteryKey::Serial, battery, "serial_number");

    // The adapter details are nested whenever an external supply is online.
    if (auto details = adapterDetails(all))
        d.insert(BatteryKey::AdapterDetails, *details);
    return d;
}

PlistValue::Dict PowerSupplyMapping::powerSourceDescription(const PowerSupply &battery, const QList<PowerSupply> &all)
{
    PlistValue::Dict d;
    const QString status = battery.status();
    // The description works in percent: MaxCapacity is fixed at 100, and CurrentCapacity is the
    // capacity attribute or now / full.
    d.insert(PowerSourceKey::Name, battery.name());
    d.insert(PowerSourceKey::Type, PowerSourceValue::InternalBattery);
    d.insert(PowerSourceKey::TransportType, PowerSourceValue::Internal);
    d.insert(PowerSourceKey::PowerSourceState,
             externallyPowered(battery, all) ? PowerSourceValue::ACPower : PowerSourceValue::BatteryPower);

    Opt percent = battery.integer(QStringLiteral("capacity"));
    if (!percent) {
        const Opt voltage = conversionVoltage(battery);
        const Opt now = capacityMilliAmpHours(battery, "now", voltage);
        const Opt full = capacityMilliAmpHours(battery, "full", voltage);
        // Example: 2100 of 4200 mAh gives 50.
        if (now && full && *full > 0)
            percent = qint64(std::llround(double(*now) * 100.0 / double(*full)));
    }
    insertIf(d, PowerSourceKey::CurrentCapacity, percent);
    d.insert(PowerSourceKey::MaxCapacity, 100);
    const Flow flow = chargeDirection(battery, all);
    d.insert(PowerSourceKey::IsCharging, flow == Flow::Charges);
    d.insert(PowerSourceKey::IsPresent, battery.isPresent());

    Opt toEmpty = battery.integer(QStringLiteral("time_to_empty_now"));
    // A kernel time_to_empty is kept even when the battery is not draining. Only without it is an
    // estimate made, and then only while draining.
    toEmpty = toEmpty ? Opt(roundDiv(*toEmpty, 60))
                      : (flow == Flow::Drains ? remainingMinutes(battery, false) : std::nullopt);
    // A battery that drains gets no fuller, whatever the kernel estimated before the adapter went.
    Opt toFull = battery.integer(QStringLiteral("time_to_full_now"));
    toFull = flow == Flow::Drains ? std::nullopt
             : toFull             ? Opt(roundDiv(*toFull, 60))
                                  : (flow == Flow::Charges ? remainingMinutes(battery, true) : std::nullopt);
    // -1 means no estimate in both keys.
    d.insert(PowerSourceKey::TimeToEmpty, toEmpty.value_or(-1));
    d.insert(PowerSourceKey::TimeToFullCharge, toFull.value_or(-1));

    insertHealth(d, battery);
    return d;
}

QList<PowerSupply> PowerSupplyMapping::systemBatteries(const QList<PowerSupply> &all)
{
    // batterySlots lists every system battery and packs only the present ones. When none is
    // present, the slots are returned so that an empty bay is still described.
    QList<PowerSupply> batterySlots;
    QList<PowerSupply> packs;
    for (const PowerSupply &s : all) {
        if (!s.isSystemBattery())
            continue;
        batterySlots << s;
        if (s.isPresent())
            packs << s;
    }
    return packs.isEmpty() ? batterySlots : packs;
}

QString PowerSupplyMapping::presentedBatteryName(const QList<PowerSupply> &batteries)
{
    QStringList names;
    for (const PowerSupply &b : batteries)
        names << b.name();
    // Example: BAT0 and BAT1 give "BAT0+BAT1".
    return names.join(u'+');
}

PlistValue::Dict PowerSupplyMapping::presentedBatteryProperties(const QList<PowerSupply> &batteries,
                                                                const QList<PowerSupply> &all)
{
    // An empty list gives an empty dictionary, and a single battery is mapped unchanged.
    if (batteries.isEmpty())
        return {};
    if (batteries.size() == 1)
        return batteryProperties(batteries.first(), all);
    QList<PlistValue::Dict> packs;
    QStringList names;
    bool everyPackReportsCharge = true;
    for (const PowerSupply &b : batteries) {
        packs << batteryProperties(b, all);
        names << b.name();
        everyPackReportsCharge = everyPackReportsCharge && reportsCharge(b);
    }
    // combineBatteries sums the per-pack mAh values. When some pack converted energy at its own
    // voltage, combineEnergies recomputes the capacities at one common voltage instead.
    PlistValue::Dict d = combineBatteries(packs, names);
    if (!everyPackReportsCharge)
        combineEnergies(d, batteries, all);
    return d;
}

PlistValue::Dict PowerSupplyMapping::presentedPowerSourceDescription(const QList<PowerSupply> &batteries,
                                                                     const QList<PowerSupply> &all)
{
    if (batteries.isEmpty())
        return {};
    // The first battery's description is the base, including its health keys, state and presence.
    // Only the name, percentage, charging flag and times are replaced.
    PlistValue::Dict d = powerSourceDescription(batteries.first(), all);
    if (batteries.size() == 1)
        return d;
    const PlistValue::Dict combined = presentedBatteryProperties(batteries, all);
    const auto integer = [&combined](const QString &key) { return combined.value(key).integer(); };
    d.insert(PowerSourceKey::Name, presentedBatteryName(batteries));

    const Opt now = integer(BatteryKey::CurrentCapacity);
    const Opt full = integer(BatteryKey::MaxCapacity);
    // Example: a combined 3000 of 6000 mAh gives 50 percent.
    if (now && full && *now >= 0 && *full > 0) {
        d.insert(PowerSourceKey::CurrentCapacity, qint64(std::llround(double(*now) * 100.0 / double(*full))));
    } else {
        // Packs that report only percentages: their mean.
        qint64 sum = 0;
        qsizetype count = 0;
        for (const PowerSupply &b : batteries) {
            if (auto percent = powerSourceDescription(b, all).value(PowerSourceKey::CurrentCapacity).integer()) {
                sum += *percent;
                ++count;
            }
        }
        // The mean is used only when every pack has a percentage, e.g. 40 and 61 give
        // roundDiv(101, 2) = 51. Otherwise the first pack's percentage is removed rather than
        // shown for all.
        if (count == batteries.size())
            d.insert(PowerSourceKey::CurrentCapacity, roundDiv(sum, count));
        else
            d.remove(PowerSourceKey::CurrentCapacity);
    }
    const bool charging = combined.value(BatteryKey::IsCharging).boolean().value_or(false);
    const Opt amperage = integer(BatteryKey::Amperage);
    const Opt minutes = integer(BatteryKey::TimeRemaining);
    // The combined TimeRemaining fills whichever of the two keys matches the state; the other key
    // gets -1.
    const bool discharging = amperage && *amperage < 0 && !charging;
    d.insert(PowerSourceKey::IsCharging, charging);
    d.insert(PowerSourceKey::TimeToEmpty, discharging && minutes ? *minutes : -1);
    d.insert(PowerSourceKey::TimeToFullCharge, charging && minutes ? *minutes : -1);
    return d;
}

PlistValue::Dict PowerSupplyMapping::combineBatteries(const QList<PlistValue::Dict> &packs, const QStringList &names)
{
    if (packs.isEmpty())
        return {};
    // Starts from a copy of the first pack, so keys not recomputed below, such as Temperature,
    // CycleCount, ManufactureDate and AdapterDetails, are the first pack's.
    PlistValue::Dict d = packs.first();
    const auto integer = [](const PlistValue::Dict &pack, const QString &key) -> Opt {
        const Opt v = pack.value(key).integer();
        // Negative values, including the -1 that marks unknown, read as absent.
        return v && *v >= 0 ? v : std::nullopt;
    };
    const auto flag = [](const PlistValue::Dict &pack, const QString &key) {
        return pack.value(key).boolean().value_or(false);
    };

    // A sum is absent once any pack lacks the key, e.g. 3000 and an unknown value give -1, not
    // 3000.
    const auto sum = [&](const QString &key) -> Opt {
        qint64 total = 0;
        for (const PlistValue::Dict &pack : packs) {
            const Opt v = integer(pack, key);
            if (!v)
                return std::nullopt;
            total += *v;
        }
        return total;
    };
    const Opt now = sum(BatteryKey::CurrentCapacity);
    const Opt full = sum(BatteryKey::MaxCapacity);
    d.insert(BatteryKey::CurrentCapacity, now.value_or(-1));
    d.insert(BatteryKey::MaxCapacity, full.value_or(-1));
    d.insert(BatteryKey::AppleRawCurrentCapacity, now.value_or(-1));
    d.insert(BatteryKey::AppleRawMaxCapacity, full.value_or(-1));
    d.remove(BatteryKey::DesignCapacity);
    insertIf(d, BatteryKey::DesignCapacity, sum(BatteryKey::DesignCapacity));

    // The pack in use gives the voltage.
    const PlistValue::Dict *inUse = &packs.first();
    for (const PlistValue::Dict &pack : packs) {
        const Opt amperage = pack.value(BatteryKey::Amperage).integer();
        // A charging pack, or one with a real negative current, is the pack in use; -1 is excluded
        // because it marks unknown. Without such a pack, the first one is used.
        if (flag(pack, BatteryKey::IsCharging) || (amperage && *amperage < 0 && *amperage != -1)) {
            inUse = &pack;
            break;
        }
    }
    const Opt voltage = integer(*inUse, BatteryKey::Voltage);
    d.insert(BatteryKey::Voltage, voltage.value_or(-1));

    // Power in mW, signed as the packs' currents; a pack without a current reading adds none.
    bool anyPower = false;
    double power = 0.0;
    bool anyCharging = false;
    bool anyDischarging = false;
    bool allFull = true;
    bool anyInstalled = false;
    bool anyConnected = false;
    bool allChargeCapable = true;
    for (const PlistValue::Dict &pack : packs) {
        const Opt v = integer(pack, BatteryKey::Voltage);
        const Opt a = pack.value(BatteryKey::Amperage).integer();
        if (v && a && *a != -1) {
            // mV × mA / 1000 gives mW with the current's sign, e.g. 11400 mV at -1500 mA adds
            // -17100 mW.
            power += double(*v) * double(*a) / 1000.0;
            anyPower = true;
            if (*a < 0)
                anyDischarging = true;
        }
        anyCharging = anyCharging || flag(pack, BatteryKey::IsCharging);
        allFull = allFull && flag(pack, BatteryKey::FullyCharged);
        anyInstalled = anyInstalled || flag(pack, BatteryKey::BatteryInstalled);
        anyConnected = anyConnected || flag(pack, BatteryKey::ExternalConnected);
        allChargeCapable = allChargeCapable && flag(pack, BatteryKey::ExternalChargeCapable);
    }
    Opt amperage;
    if (anyPower && voltage && *voltage > 0)
        amperage = qint64(std::llround(power * 1000.0 / double(*voltage)));
    d.insert(BatteryKey::Amperage, amperage.value_or(-1));
    // A single draining pack makes the whole not charging.
    const bool charging = anyCharging && !anyDischarging;
    d.insert(BatteryKey::IsCharging, charging);
    d.insert(BatteryKey::FullyCharged, allFull);
    d.insert(BatteryKey::BatteryInstalled, anyInstalled);
    d.insert(BatteryKey::ExternalConnected, anyConnected);
    d.insert(BatteryKey::ExternalChargeCapable, allChargeCapable);
    d.remove(BatteryKey::Power);
    if (anyPower)
        d.insert(BatteryKey::Power, qint64(std::llround(std::fabs(power))));

    d.remove(BatteryKey::TimeRemaining);
    // mAh over mA gives hours, and the estimate is kept only when the current's sign matches the
    // state. Example: 3000 of 6000 mAh at -1500 mA gives 120 minutes to empty.
    if (amperage && *amperage != 0 && now && full) {
        const double charge = charging ? double(*full - *now) : double(*now);
        const bool matches = charging ? *amperage > 0 : *amperage < 0;
        const double minutes = charge / std::fabs(double(*amperage)) * 60.0;
        if (matches && charge >= 0 && minutes <= kMaxEstimateMinutes)
            d.insert(BatteryKey::TimeRemaining, qint64(std::llround(minutes)));
    }

    QStringList deviceNames;
    QStringList serials;
    bool anySerial = false;
    for (qsizetype i = 0; i < packs.size(); ++i) {
        const QString name = names.value(i);
        const QString device = packs.at(i).value(BatteryKey::DeviceName).stringValue().value_or(QString());
        const QString serial = packs.at(i).value(BatteryKey::Serial).stringValue().value_or(QString());
        // A pack without a device name or serial is represented by its supply name, so the joined
        // lists keep one entry per pack.
        deviceNames << (device.isEmpty() ? name : device);
        serials << (serial.isEmpty() ? name : serial);
        anySerial = anySerial || !serial.isEmpty();
    }
    d.insert(BatteryKey::DeviceName, deviceNames.join(QStringLiteral(" + ")));
    // Serial is written only when at least one pack has its own.
    if (anySerial)
        d.insert(BatteryKey::Serial, serials.join(QStringLiteral(" + ")));
    else
        d.remove(BatteryKey::Serial);
    return d;
}

int PowerSupplyMapping::batteryWarningLevel(const QList<PowerSupply> &all)
{
    // Levels are 1 for none, 2 for low and 3 for critical. An externally powered battery ends the
    // scan with 1. Otherwise the mildest pack level wins, so a warning needs every pack at least
    // Low. No batteries give 1.
    std::optional<int> warning;
    for (const PowerSupply &s : systemBatteries(all)) {
        if (externallyPowered(s, all))
            return 1;
        const QString level = s.text(QStringLiteral("capacity_level")).value_or(QString());
        const int packLevel = level == u"Critical" ? 3 : level == u"Low" ? 2 : 1;
        warning = std::min(warning.value_or(3), packLevel);
    }
    return warning.value_or(1);
}

std::optional<PlistValue::Dict> PowerSupplyMapping::adapterDetails(const QList<PowerSupply> &all)
{
    const PowerSupply *adapter = preferredOnlineExternalSupply(all);
    if (!adapter)
        return std::nullopt;
    PlistValue::Dict d;
    // A family code is set only for Mains and USB PD supplies; other adapters get none.
    if (adapter->type() == u"Mains")
        d.insert(AdapterKey::FamilyCode, kFamilyCodeMains);
    else if (isUsbPowerDelivery(*adapter))
        d.insert(AdapterKey::FamilyCode, kFamilyCodeUsbPowerDelivery);
    const Opt voltage = milli(firstOf(*adapter, {"voltage_now", "voltage_max"}));
    Opt current = milli(firstOf(*adapter, {"current_max", "current_now"}));
    if (current)
        current = std::abs(*current);
    insertIf(d, AdapterKey::Voltage, voltage);
    insertIf(d, AdapterKey::Current, current);
    // mV × mA / 1e6 gives W, e.g. 20000 mV at 3250 mA gives 65 W.
    if (voltage && current)
        d.insert(AdapterKey::Watts, qint64(std::llround(double(*voltage) * double(*current) / 1e6)));
    insertText(d, AdapterKey::Manufacturer, *adapter, "manufacturer");
    insertText(d, AdapterKey::Name, *adapter, "model_name");
    // The supply's name stands in for a missing model name, so Name is always present.
    if (!d.contains(AdapterKey::Name))
        d.insert(AdapterKey::Name, adapter->name());
    insertText(d, AdapterKey::SerialString, *adapter, "serial_number");
    return d;
}

PlistValue::Dict PowerSupplyMapping::platformExpertProperties(const QMap<QString, QString> &dmi)
{
    PlistValue::Dict d;
    // Manufacturer comes from sys_vendor and BoardID from board_name, each only when non-empty.
    const std::pair<const char *, const QString &> keys[] = {
        {"sys_vendor", PlatformExpertKey::Manufacturer}, {"board_name", PlatformExpertKey::BoardID}};
    for (const auto &[file, key] : keys) {
        const QString value = dmi.value(QLatin1String(file));
        if (!value.isEmpty())
            d.insert(key, value);
    }
    // Model takes the first non-empty value of product_name, product_family and board_name.
    for (const char *file : {"product_name", "product_family", "board_name"}) {
        if (const QString value = dmi.value(QLatin1String(file)); !value.isEmpty()) {
            d.insert(PlatformExpertKey::Model, value);
            break;
        }
    }
    return d;
}

} // namespace platform

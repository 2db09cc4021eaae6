#pragma once
// Turns the kernel's power-supply attributes into the registry's and the power-source
// interface's terms. Pure functions of one reading of the supplies; no file access.
//
// Registry properties of a battery (AppleSmartBattery), in the registry's units:
//   "Voltage" mV            voltage_now, else voltage_avg (a reading of 0 is no reading)
//   "Amperage" mA           current_now, else current_avg, else power_now / that voltage;
//                           negative while the battery drains, positive while it charges, else
//                           signed as the driver reports it (chargeDirection)
//   "Power" mW              power_now, else power_avg, else current x voltage (absolute);
//                           absent when not known (the power of a battery whose voltage reads 0)
//   "CurrentCapacity", "MaxCapacity", "DesignCapacity" mAh
//                           charge_now / charge_full / charge_full_design, each else the
//                           energy_* value converted at voltage_min_design (else voltage_now),
//                           the same voltage for all three; a battery reporting only
//                           "capacity" (percent) has that share of the full charge
//   "AppleRawCurrentCapacity", "AppleRawMaxCapacity"  the same values
//   "CycleCount"            cycle_count; -1 for 0 and 65535 (the firmware's "not known" and
//                           a fuel gauge's unset counter)
//   "Temperature" 0.1 K     temp (0.1 °C) + 2732
//   "TimeRemaining" min     while it drains time_to_empty_now, while it charges
//                           time_to_full_now; else estimated from the charge (or energy) and the
//                           present current (or power); absent in every other state
//   "ManufactureDate"       manufacture_day | month << 5 | (year - 1980) << 9
//   "ExternalConnected"     externalConnected
//   "ExternalChargeCapable" externallyPowered: false while the battery runs the machine although
//                           a charger is online
//   "IsCharging"            it charges (chargeDirection);  "FullyCharged" status Full
//   "BatteryInstalled"      present (true when the kernel does not say)
//   "Manufacturer", "DeviceName" (model_name), "Serial" (serial_number), trimmed
//   "AdapterDetails"        adapterDetails() while an external supply is online
// "Voltage", "Amperage", "CurrentCapacity", "MaxCapacity", "CycleCount", "ExternalConnected",
// "IsCharging" and "BatteryInstalled" are always present (-1 for an unknown integer); every
// other key is absent when the kernel does not report what it needs.

#include "platform/core/PlistValue.h"
#include "platform/linux/sysfs/PowerSupply.h"

#include <QList>
#include <QMap>

namespace platform {

class PowerSupplyMapping
{
public:
    // The family codes of the power-source interface for the adapters Linux can tell apart.
    static constexpr qint64 kFamilyCodeMains = -536723456;       // 0xE0024000
    static constexpr qint64 kFamilyCodeUsbPowerDelivery = -536854518;   // 0xE000400A

    // The AppleSmartBattery properties of battery, given every supply (for the adapters).
    static PlistValue::Dict batteryProperties(const PowerSupply &battery, const QList<PowerSupply> &all);

    // The power-source description of battery: "Name", "Type" "InternalBattery",
    // "Transport Type" "Internal", "Power Source State" ("AC Power" / "Battery Power"),
    // "Current Capacity" (percent, absent when unknown), "Max Capacity" 100, "Is Charging",
    // "Is Present", "Time to Empty" and "Time to Full Charge" (minutes, -1 when unknown; "Is
    // Charging" and the times follow the flow of "Amperage": a battery that drains has no time to
    // full),
    // "BatteryHealth" and "BatteryHealthCondition" (absent unless the kernel reports a health
    // they can express).
    static PlistValue::Dict powerSourceDescription(const PowerSupply &battery, const QList<PowerSupply> &all);

    // The system batteries among all that are present, in the order given (sysfs name order): an
    // empty slot (present=0, as hot-swap fuel gauges publish it) takes no part. When no slot holds
    // a pack, every slot, so that a machine whose only battery is out still has its battery, not
    // present.
    static QList<PowerSupply> systemBatteries(const QList<PowerSupply> &all);

    // Several system batteries (BAT0 and BAT1 of a notebook with two packs) are presented as one
    // battery, so that whoever watches the battery sees the machine's whole charge and never an
    // idle pack. The name of that battery's registry entry: the sysfs name of a single battery,
    // the names joined by "+" for several ("BAT0+BAT1"), "" for none.
    static QString presentedBatteryName(const QList<PowerSupply> &batteries);
    // Its registry properties: batteryProperties of a single battery; of several,
    // combineBatteries of theirs. Packs that report energy (a ThinkPad's BAT0 and BAT1) differ in
    // their design voltages, so their charges in mAh do not add up: unless every pack reports
    // charge, the packs are added in energy (a pack reporting charge counts at its conversion
    // voltage) and power, and
    //   "CurrentCapacity", "MaxCapacity", "DesignCapacity"  the summed energies converted at one
    //                      voltage: the one at which the summed design energy is the sum of the
    //                      packs' design charges (else the first pack's conversion voltage), so
    //                      every ratio of the three is the ratio of the energies
    //   "Amperage"         the summed power at "Voltage" (that of the pack in use)
    //   "Power"            the absolute summed power
    //   "TimeRemaining"    the summed energy (discharging) or missing energy (charging) over the
    //                      summed power, in minutes
    static PlistValue::Dict presentedBatteryProperties(const QList<PowerSupply> &batteries,
                                                       const QList<PowerSupply> &all);
    // Its power-source description: powerSourceDescription of a single battery; of several, the
    // first pack's with "Name" the presented name and "Current Capacity", "Is Charging",
    // "Time to Empty", "Time to Full Charge" of the combined battery. Empty for no battery.
    static PlistValue::Dict presentedPowerSourceDescription(const QList<PowerSupply> &batteries,
                                                            const QList<PowerSupply> &all);

    // One battery made of packs (their batteryProperties, names their sysfs names, both in name
    // order):
    //   "CurrentCapacity", "MaxCapacity", "DesignCapacity" (and the "AppleRaw" ones)  the sums;
    //                      -1 (absent for the design capacity) when a pack's is unknown
    //   "Voltage"          that of the pack in use: the first charging or discharging one, else
    //                      the first
    //   "Amperage"         the packs' summed power (voltage x amperage) at that voltage
    //   "Power"            the absolute summed power, when a pack reports its power
    //   "TimeRemaining"    while discharging the summed charge, while charging the missing
    //                      charge, at that amperage (minutes)
    //   "IsCharging"       any pack charging and none discharging; "FullyCharged" every pack
    //                      full; "BatteryInstalled" any pack installed
    //   "ExternalConnected" any pack's; "ExternalChargeCapable" every pack's
    //   "DeviceName"       the packs' device names (a pack without one: its sysfs name) joined
    //                      by " + "; "Serial" likewise, absent when no pack reports one. The pair
    //                      stays the same while the same packs are installed.
    //   every other key    the first pack's (cycle count, temperature, manufacture date,
    //                      manufacturer, cells, adapter)
    static PlistValue::Dict combineBatteries(const QList<PlistValue::Dict> &packs, const QStringList &names);

    // 3 for capacity_level Critical, 2 for Low, else 1; 1 whenever external power runs the
    // machine (externallyPowered) or there is no system battery. With several packs the fullest
    // decides (one empty pack beside a full one is no reason to warn); an empty slot has no say.
    static int batteryWarningLevel(const QList<PowerSupply> &all);

    // The online external supply that reports a voltage and a current, else the first online one
    // (by name): "FamilyCode" (Mains, USB power delivery),
    // "Voltage" mV (voltage_now, else voltage_max), "Current" mA (current_max, else
    // current_now), "Watts" (their product, when both are known), "Manufacturer", "Name"
    // (model_name, else the supply's sysfs name), "SerialString" (serial_number). nullopt when no
    // external supply is online.
    static std::optional<PlistValue::Dict> adapterDetails(const QList<PowerSupply> &all);

    // What the listed external supplies show about external power.
    enum class ExternalPower {
        Online,     // an external supply (of any kind) is online
        Gone,       // none is, and an AC adapter (Mains) is listed: it was unplugged
        NotShown,   // none is, and no AC adapter is listed: no external supply at all, or only USB
                    // ports, which UCSI drivers list offline also while they charge the machine
    };
    static constexpr ExternalPower kExternalPowerStates[] = {ExternalPower::Online, ExternalPower::Gone,
                                                             ExternalPower::NotShown};
    static ExternalPower externalPower(const QList<PowerSupply> &all);

    // Which way a battery's current flows; the one rule behind "Amperage", "Power" (of several
    // packs), "TimeRemaining", "IsCharging", "ExternalChargeCapable" and the power-source
    // description's "Is Charging", times and state:
    //   Drains      status Discharging; or external power Gone, whatever the status says (a
    //               "Charging" left over just after the AC adapter was unplugged, firmware that
    //               reports "Not charging" with current flowing out); or no status that names an
    //               external supply ("Unknown") while none is online
    //   Charges     status Charging, unless external power is Gone (offline USB ports show nothing:
    //               the pack's word stands); or "Unknown" with a supply online and current flowing
    //               in (a positive reading)
    //   AsReported  "Not charging" and "Full" on external power (online or not shown), and "Unknown"
    //               on an online supply with no current flowing: signed as the driver reports it
    // An "Unknown" pack on an online supply with current flowing out (a negative reading) drains.
    enum class ChargeDirection { Drains, Charges, AsReported };
    static ChargeDirection chargeDirection(const PowerSupply &battery, const QList<PowerSupply> &all);

    // Whether external power is connected, as "ExternalConnected" answers it: an online external
    // supply (also one weaker than the machine's draw while the battery drains beside it); none
    // when external power is Gone; where the supplies do not show it, the status: Charging, Full
    // or Not charging.
    static bool externalConnected(const PowerSupply &battery, const QList<PowerSupply> &all);
    // Whether external power runs the machine, as "ExternalChargeCapable" answers it:
    // externalConnected and the battery not draining (chargeDirection). Also the "AC Power" of the
    // power-source description and the end of battery warnings.
    static bool externallyPowered(const PowerSupply &battery, const QList<PowerSupply> &all);

    // Minutes until empty (toFull false) or full, from the kernel's estimate, else from the
    // charge and the present current; nullopt when it cannot be told. Only meaningful while
    // discharging (toFull false) or charging (toFull true).
    static std::optional<qint64> remainingMinutes(const PowerSupply &battery, bool toFull);

    // The IOPlatformExpertDevice properties from the DMI facts: "model" (product_name, else
    // product_family, else board_name), "manufacturer" (sys_vendor), "board-id" (board_name), each
    // when known.
    static PlistValue::Dict platformExpertProperties(const QMap<QString, QString> &dmi);
};

} // namespace platform

#pragma once
// The names that cross the platform boundary, spelled once: the entry classes and property keys
// the backends publish in the registry, the keys and values of the power-source descriptions and
// the keys of the adapter details. The backends that write them (platform/linux, platform/core) and the hardware
// model that reads them (device_data) both use these constants, so a misspelt key does not
// compile. The values are those of the registry dumps and of stored data, and never change.
//
// What each key holds, and in which unit, is stated where it is made
// (platform/linux/power/PowerSupplyMapping.h for the battery, platform/PowerSources.h for the
// descriptions and the adapter). Keys that only a dump supplies (cell voltages, lot codes, failure
// status, ...) stay with their one reader.

#include <QString>

namespace platform {

// Entry classes.
namespace RegistryClass {
inline const QString SmartBattery = QStringLiteral("AppleSmartBattery");
inline const QString PlatformExpert = QStringLiteral("IOPlatformExpertDevice");
inline const QString SMBIOS = QStringLiteral("AppleSMBIOS");
// The two kinds of Bluetooth HID device entries (kernel power supplies; BlueZ battery objects).
inline const QString BluetoothHIDEventService = QStringLiteral("AppleDeviceManagementHIDEventService");
inline const QString BluetoothHIDDriver = QStringLiteral("IOBluetoothHIDDriver");
} // namespace RegistryClass

// Properties of a SmartBattery entry.
namespace BatteryKey {
inline const QString Voltage = QStringLiteral("Voltage");
inline const QString Amperage = QStringLiteral("Amperage");
inline const QString CurrentCapacity = QStringLiteral("CurrentCapacity");
inline const QString MaxCapacity = QStringLiteral("MaxCapacity");
inline const QString DesignCapacity = QStringLiteral("DesignCapacity");
inline const QString AppleRawCurrentCapacity = QStringLiteral("AppleRawCurrentCapacity");
inline const QString AppleRawMaxCapacity = QStringLiteral("AppleRawMaxCapacity");
inline const QString CycleCount = QStringLiteral("CycleCount");
inline const QString Temperature = QStringLiteral("Temperature");
inline const QString TimeRemaining = QStringLiteral("TimeRemaining");
inline const QString ManufactureDate = QStringLiteral("ManufactureDate");
inline const QString ExternalConnected = QStringLiteral("ExternalConnected");
inline const QString ExternalChargeCapable = QStringLiteral("ExternalChargeCapable");
inline const QString IsCharging = QStringLiteral("IsCharging");
inline const QString FullyCharged = QStringLiteral("FullyCharged");
inline const QString BatteryInstalled = QStringLiteral("BatteryInstalled");
inline const QString Manufacturer = QStringLiteral("Manufacturer");
inline const QString DeviceName = QStringLiteral("DeviceName");
inline const QString Serial = QStringLiteral("Serial");
inline const QString AdapterDetails = QStringLiteral("AdapterDetails");
inline const QString Power = QStringLiteral("Power");
} // namespace BatteryKey

// Keys of the adapter details (a battery's AdapterDetails, PowerSources' external adapter).
namespace AdapterKey {
inline const QString FamilyCode = QStringLiteral("FamilyCode");
inline const QString Voltage = QStringLiteral("Voltage");
inline const QString Current = QStringLiteral("Current");
inline const QString Watts = QStringLiteral("Watts");
inline const QString Manufacturer = QStringLiteral("Manufacturer");
inline const QString Name = QStringLiteral("Name");
inline const QString SerialString = QStringLiteral("SerialString");
} // namespace AdapterKey

// Keys of a power-source description.
namespace PowerSourceKey {
inline const QString Name = QStringLiteral("Name");
inline const QString Type = QStringLiteral("Type");
inline const QString TransportType = QStringLiteral("Transport Type");
inline const QString PowerSourceState = QStringLiteral("Power Source State");
inline const QString CurrentCapacity = QStringLiteral("Current Capacity");
inline const QString MaxCapacity = QStringLiteral("Max Capacity");
inline const QString IsCharging = QStringLiteral("Is Charging");
inline const QString IsPresent = QStringLiteral("Is Present");
inline const QString TimeToEmpty = QStringLiteral("Time to Empty");
inline const QString TimeToFullCharge = QStringLiteral("Time to Full Charge");
inline const QString BatteryHealth = QStringLiteral("BatteryHealth");
inline const QString BatteryHealthCondition = QStringLiteral("BatteryHealthCondition");
} // namespace PowerSourceKey

// Values of a power-source description.
namespace PowerSourceValue {
inline const QString InternalBattery = QStringLiteral("InternalBattery");   // Type
inline const QString Internal = QStringLiteral("Internal");                 // Transport Type
inline const QString ACPower = QStringLiteral("AC Power");                  // Power Source State
inline const QString BatteryPower = QStringLiteral("Battery Power");
inline const QString Good = QStringLiteral("Good");                         // BatteryHealth
inline const QString Fair = QStringLiteral("Fair");
inline const QString Poor = QStringLiteral("Poor");
inline const QString CheckBattery = QStringLiteral("Check Battery");        // both health keys
inline const QString PermanentBatteryFailure = QStringLiteral("Permanent Battery Failure");   // BatteryHealthCondition
} // namespace PowerSourceValue

// Properties of the PlatformExpert entry.
namespace PlatformExpertKey {
inline const QString Model = QStringLiteral("model");
inline const QString Manufacturer = QStringLiteral("manufacturer");
inline const QString BoardID = QStringLiteral("board-id");
inline const QString SerialNumber = QStringLiteral("IOPlatformSerialNumber");
} // namespace PlatformExpertKey

// The property of the SMBIOS entry: the raw SMBIOS table.
namespace SMBIOSKey {
inline const QString Table = QStringLiteral("SMBIOS");
} // namespace SMBIOSKey

// Properties of a Bluetooth HID device entry (either class).
namespace HIDBatteryKey {
inline const QString Product = QStringLiteral("Product");
inline const QString SerialNumber = QStringLiteral("SerialNumber");
inline const QString BatteryPercent = QStringLiteral("BatteryPercent");
inline const QString BatteryLow = QStringLiteral("BatteryLow");
} // namespace HIDBatteryKey

// The keys of a registry dump file (see platform/dump/DumpFile.h).
namespace DumpKey {
// An entry: its class, name, optional location and children; every other key is a property.
inline const QString EntryClass = QStringLiteral("IOObjectClass");
inline const QString EntryName = QStringLiteral("IORegistryEntryName");
inline const QString EntryLocation = QStringLiteral("IORegistryEntryLocation");
inline const QString EntryChildren = QStringLiteral("IORegistryEntryChildren");
// The sections of a dump dict.
inline const QString IORegistry = QStringLiteral("IORegistry");       // root entry of the service plane
inline const QString IODeviceTree = QStringLiteral("IODeviceTree");   // root entry of the device tree plane
inline const QString PowerSources = QStringLiteral("PowerSources");
inline const QString Sysctl = QStringLiteral("sysctl");
inline const QString OperatingSystem = QStringLiteral("OperatingSystem");
inline const QString Bluetooth = QStringLiteral("Bluetooth");
} // namespace DumpKey

} // namespace platform

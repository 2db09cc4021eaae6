#pragma once
// The Bluetooth device batteries of the live registry: the kernel's HID batteries
// (BluetoothHIDSupplySource, "AppleDeviceManagementHIDEventService" entries, refreshed on every
// power_supply event of the registry) and BlueZ's (BluezBatterySource, "IOBluetoothHIDDriver"
// entries, on the system bus). Both live as long as the registry.

namespace platform {

class LiveRegistry;

void attachBluetoothBatterySources(LiveRegistry &registry);

} // namespace platform

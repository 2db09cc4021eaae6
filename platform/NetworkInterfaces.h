#pragma once
// The machine's primary network interface and its permanent hardware address. The address stands
// in for the machine's serial number when that cannot be read, and so names the history archive:
// it must be the same on every run, never a randomised or user-set address.
//
// Backends:
//   LiveNetworkInterfaces (Linux sysfs): the interface "en0" when it exists, else the
//     first interface by name (C-locale byte order) that is physical (it has a device), not on USB,
//     not virtual and of type Ethernet (Ethernet and Wi-Fi). Its permanent address is the one the
//     kernel reports as the device's permanent address (ethtool "permanent address"), else its
//     current address when sysfs says that the current one is the permanent one
//     (addr_assign_type 0).
//   DumpNetworkInterfaces (the registry, as a registry dump describes it): the services whose "BSD Name" is "en0", each one's parent's
//     "IOMACAddress" data (a later service replaces an earlier one).

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

class NetworkInterfaces
{
public:
    virtual ~NetworkInterfaces() = default;

    static NetworkInterfaces &shared();   // Environment::current().networkInterfaces()
    // Replaces it there; nullptr restores the backend.
    static void setShared(std::unique_ptr<NetworkInterfaces> interfaces);

    // The primary interface's name; "" when there is none.
    virtual QString primaryInterfaceName() = 0;
    // Its permanent hardware address (6 bytes for Ethernet and Wi-Fi), nullopt when there is no
    // primary interface or no permanent address is known. Failures to read are logged.
    virtual std::optional<QByteArray> primaryPermanentAddress() = 0;
};

} // namespace platform

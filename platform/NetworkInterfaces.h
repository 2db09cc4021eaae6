#pragma once
// The machine's primary network interface and its permanent hardware address. The address stands
// in for the machine's serial number when that cannot be read, and so names the history archive:
// it must be the same on every run, never a randomised or user-set address.
//
// Backends:
//   live (Linux sysfs, createLiveNetworkInterfaces): the interface "en0" when it exists, else the
//     first interface by name (C-locale byte order) that is physical (it has a device), not on USB,
//     not virtual and of type Ethernet (Ethernet and Wi-Fi). Its permanent address is the one the
//     kernel reports as the device's permanent address (ethtool "permanent address"), else its
//     current address when sysfs says that the current one is the permanent one
//     (addr_assign_type 0).
//   registry (the registry dump): the services whose "BSD Name" is "en0", each one's parent's
//     "IOMACAddress" data (a later service replaces an earlier one).
// NetworkInterfaces::shared() uses the registry backend when the AMPERVALE_REGISTRY dump holds a
// registry, else the live one.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class NetworkInterfaces
{
public:
    virtual ~NetworkInterfaces() = default;

    static NetworkInterfaces &shared();
    // Tests: replace the shared backend (nullptr restores the environment's choice on next use).
    static void setShared(std::unique_ptr<NetworkInterfaces> interfaces);

    // The primary interface's name; "" when there is none.
    virtual QString primaryInterfaceName() = 0;
    // Its permanent hardware address (6 bytes for Ethernet and Wi-Fi), nullopt when there is no
    // primary interface or no permanent address is known. Failures to read are logged.
    virtual std::optional<QByteArray> primaryPermanentAddress() = 0;
};

// Asks the kernel for an interface's permanent hardware address; nullopt when it cannot say.
using PermanentAddressQuery = std::function<std::optional<QByteArray>(const QString &interfaceName)>;

// The kernel's answer through the ethtool interface (SIOCETHTOOL, ETHTOOL_GPERMADDR; needs no
// privilege). nullopt when the interface does not exist, the driver gives no address, or the
// address is all zeros.
std::optional<QByteArray> kernelPermanentAddress(const QString &interfaceName);

// The live backend on a sysfs root ("/sys"; tests pass a fixture tree and their own query, or none
// to rely on sysfs alone). Never nullptr.
std::unique_ptr<NetworkInterfaces> createLiveNetworkInterfaces(const QString &sysRoot = QStringLiteral("/sys"),
                                                               PermanentAddressQuery query = kernelPermanentAddress);

// The registry backend, reading Registry::shared(). Never nullptr.
std::unique_ptr<NetworkInterfaces> createRegistryNetworkInterfaces();

} // namespace platform

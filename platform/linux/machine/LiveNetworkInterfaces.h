#pragma once
// The live network interfaces: sysfs class/net and the kernel's ethtool interface (see
// NetworkInterfaces.h for the interface it picks).

#include "platform/NetworkInterfaces.h"

#include <functional>
#include <memory>

namespace platform {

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

} // namespace platform

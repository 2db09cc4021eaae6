// The live network-interface backend: sysfs class/net and the kernel's ethtool interface.

#include "platform/linux/machine/LiveNetworkInterfaces.h"

#include "platform/core/Log.h"
#include "platform/linux/sysfs/SysfsReader.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Checked by exact name before any other interface, even one that isCandidate would reject.
const QString kPrimaryInterfaceName = QStringLiteral("en0");
constexpr int kArphrdEther = 1;          // interface type of Ethernet and Wi-Fi
constexpr int kAddressPermanent = 0;     // addr_assign_type: the device's own address
constexpr size_t kMaxAddressLength = 32; // the kernel's MAX_ADDR_LEN

bool isAllZero(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return c == 0; });
}

// Reads at most 64 bytes; nullopt when the file is missing or its trimmed text is not a whole
// integer.
std::optional<qint64> readInterfaceInteger(const QString &path)
{
    const auto text = SysfsReader::readFile(path, 64);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// "aa:bb:cc:dd:ee:ff" -> its bytes; nullopt for anything else.
std::optional<QByteArray> parseAddress(const QByteArray &text)
{
    // Every colon-separated part must be exactly two hex digits, so "a:bb" or "aabb" give nullopt,
    // while "00:1a:2b:3c:4d:5e" gives six bytes; a non-empty text therefore never yields an empty
    // array.
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QByteArray bytes;
    for (const QByteArray &part : trimmed.split(':')) {
        if (part.size() != 2)
            return std::nullopt;
        bool ok = false;
        const int value = part.toInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        bytes.append(char(value));
    }
    return bytes;
}

// Lists <root>/class/net afresh on every call; nothing is cached between calls.
class SysfsNetworkInterfaces : public NetworkInterfaces
{
public:
    SysfsNetworkInterfaces(QString root, PermanentAddressQuery query)
        : m_netDir(std::move(root) + QStringLiteral("/class/net")), m_query(std::move(query))
    {
    }

    QString primaryInterfaceName() override
    {
        QDir dir(m_netDir);
        if (!dir.exists()) {
            qCCritical(lcMachine).noquote() << QStringLiteral("Found no network interfaces: %1 cannot be read.").arg(m_netDir);
            return QString();
        }
        QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
        // Sorted so the same set of interfaces always yields the same pick: with eth1 and eth0
        // both candidates, eth0 wins.
        std::sort(names.begin(), names.end());
        if (names.contains(kPrimaryInterfaceName))
            return kPrimaryInterfaceName;
        for (const QString &name : std::as_const(names)) {
            if (isCandidate(name))
                return name;
        }
        return QString();
    }

    std::optional<QByteArray> primaryPermanentAddress() override
    {
        const QString name = primaryInterfaceName();
        if (name.isEmpty())
            return std::nullopt;
        // The kernel's answer is taken first; a missing, empty or all-zero one falls back to the
        // address sysfs shows.
        if (m_query) {
            if (auto address = m_query(name); address && !address->isEmpty() && !isAllZero(*address))
                return address;
        }
        // The current address, when it is the device's own.
        const QString dir = m_netDir + u'/' + name;
        // A missing or unparsable addr_assign_type is nullopt, which also compares unequal to 0,
        // so only a confirmed permanent address is read.
        if (readInterfaceInteger(dir + QStringLiteral("/addr_assign_type")) != kAddressPermanent)
            return std::nullopt;
        const auto text = SysfsReader::readFile(dir + QStringLiteral("/address"), 256);
        if (!text)
            return std::nullopt;
        auto address = parseAddress(*text);
        if (!address || isAllZero(*address))
            return std::nullopt;
        return address;
    }

private:
    // A physical interface of type Ethernet that is neither virtual nor on USB.
    bool isCandidate(const QString &name) const
    {
        const QString dir = m_netDir + u'/' + name;
        // Resolves the class/net entry to the device path it points at; interfaces created in
        // software live under devices/virtual.
        if (QFileInfo(dir).canonicalFilePath().contains(QStringLiteral("/devices/virtual/")))
            return false;
        const QFileInfo device(dir + QStringLiteral("/device"));
        if (!device.exists())
            return false;
        // Any path component starting with "usb", such as a usb bus directory, excludes adapters
        // attached over USB.
        const QStringList components = device.canonicalFilePath().split(u'/', Qt::SkipEmptyParts);
        if (std::any_of(components.cbegin(), components.cend(),
                        [](const QString &c) { return c.startsWith(QStringLiteral("usb")); }))
            return false;
        return readInterfaceInteger(dir + QStringLiteral("/type")) == kArphrdEther;
    }

    QString m_netDir;
    PermanentAddressQuery m_query;
};

} // namespace

std::optional<QByteArray> kernelPermanentAddress(const QString &interfaceName)
{
    const QByteArray name = interfaceName.toLocal8Bit();
    // IFNAMSIZ counts the terminating NUL and ifr is zero-filled, so a name of at most IFNAMSIZ-1
    // bytes stays terminated after the copy below.
    if (name.isEmpty() || name.size() >= IFNAMSIZ || name.contains('/'))
        return std::nullopt;

    // struct ethtool_perm_addr followed by room for the longest address.
    ethtool_perm_addr header{};
    header.cmd = ETHTOOL_GPERMADDR;
    header.size = kMaxAddressLength;
    // The driver writes the address right after the header, so one buffer holds both; header.size
    // tells it how much room follows.
    unsigned char request[sizeof(ethtool_perm_addr) + kMaxAddressLength] = {};
    std::memcpy(request, &header, sizeof header);

    ifreq ifr{};
    std::memcpy(ifr.ifr_name, name.constData(), size_t(name.size()));
    ifr.ifr_data = reinterpret_cast<char *>(request);

    // The socket serves only as a handle for the ioctl; ifr_name, not the socket, selects the
    // interface.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    const int rc = ::ioctl(fd, SIOCETHTOOL, &ifr);
    ::close(fd);
    if (rc != 0)
        return std::nullopt;
    // On success the kernel has rewritten size to the address's real length, such as 6 for
    // Ethernet; zero or a length beyond the buffer is rejected.
    std::memcpy(&header, request, sizeof header);
    if (header.size == 0 || header.size > kMaxAddressLength)
        return std::nullopt;
    const QByteArray address(reinterpret_cast<const char *>(request + sizeof header), qsizetype(header.size));
    if (isAllZero(address))
        return std::nullopt;
    return address;
}

std::unique_ptr<NetworkInterfaces> createLiveNetworkInterfaces(const QString &sysRoot, PermanentAddressQuery query)
{
    return std::make_unique<SysfsNetworkInterfaces>(sysRoot, std::move(query));
}

} // namespace platform

/*
 * Answers the primary-interface questions by scanning Registry::shared() on each call.
 * servicesNamedPrimary collects the IOService-plane entries whose "BSD Name" matches, each holding
 * one reference, and both public methods must release every handle it returns.
 */
#include "platform/dump/DumpNetworkInterfaces.h"

#include "platform/core/Log.h"
#include "platform/Registry.h"

namespace platform {

namespace {

const QString kPrimaryName = QStringLiteral("en0");

// The interfaces as a registry describes them: a service with "BSD Name" below the controller that
// carries "IOMACAddress".
class DumpNetworkInterfaces : public NetworkInterfaces
{
public:
    QString primaryInterfaceName() override
    {
        const QList<RegistryHandle> services = servicesNamedPrimary();
        for (RegistryHandle h : services)
            Registry::shared().release(h);
        // The fixed name is returned only when at least one matching service exists; otherwise the
        // result is an empty string.
        return services.isEmpty() ? QString() : kPrimaryName;
    }

    std::optional<QByteArray> primaryPermanentAddress() override
    {
        Registry &registry = Registry::shared();
        std::optional<QByteArray> address;
        for (RegistryHandle service : servicesNamedPrimary()) {
            const RegistryHandle parent = registry.parent(service, kIOServicePlane);
            if (!parent) {
                qCCritical(lcMachine).noquote() << QStringLiteral("Could not get parent entry of a network interface.");
            } else {
                const PlistValue value = registry.property(parent, QStringLiteral("IOMACAddress"));
                // Each service overwrites the address, so with two matching services whose parents
                // carry data, the second one's data is returned. A parent without data keeps the
                // earlier value.
                if (const QByteArray *data = value.data())
                    address = *data;
                registry.release(parent);
            }
            registry.release(service);
        }
        return address;
    }

private:
    // The services whose "BSD Name" is the primary name, in registry order, each with one reference
    // for the caller.
    static QList<RegistryHandle> servicesNamedPrimary()
    {
        Registry &registry = Registry::shared();
        QList<RegistryHandle> found;
        // Without the plane's root entry there is nothing to search, and an empty list is
        // returned.
        const RegistryHandle root = registry.entryFromPath(kIOServicePlane + QStringLiteral(":/"));
        if (!root)
            return found;
        QList<RegistryHandle> all{root};
        if (const auto below = registry.iterate(root, kIOServicePlane, true))
            all += *below;
        // The root itself is checked as well. Entries that are not kept are released here, so only
        // the returned handles still hold a reference.
        for (RegistryHandle h : std::as_const(all)) {
            const PlistValue name = registry.property(h, QStringLiteral("BSD Name"));
            if (const QString *text = name.string(); text && *text == kPrimaryName)
                found.append(h);
            else
                registry.release(h);
        }
        return found;
    }
};

} // namespace

std::unique_ptr<NetworkInterfaces> createDumpNetworkInterfaces()
{
    return std::make_unique<DumpNetworkInterfaces>();
}

} // namespace platform

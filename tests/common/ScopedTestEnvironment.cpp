/*
 * Builds a Fakes object, a platform::Environment whose backends are in-memory registries,
 * recording fakes and dump network and Bluetooth layers, and makes it the current environment
 * while the object lives. The constructor keeps the environment it displaces. The destructor puts
 * that environment back before it destroys the fakes, then clears the main bundle's overrides.
 * Accessors hand tests the fakes themselves. installBatteries swaps in a new tree registry through
 * replace() and moves m_registry to it. The fake members, their backend overrides and the
 * accessors are all generated from the AMPERVALE_SESSION_FACILITIES list, which keeps the three in
 * step.
 */
#include "common/ScopedTestEnvironment.h"

#include "platform/core/Bundle.h"
#include "platform/dump/DumpNetworkInterfaces.h"

#include <QFileInfo>

namespace {

// The shared Bluetooth LE monitor keeps the central it was first given for the rest of the process,
// as it keeps the live one: the scripted central outlives every scope.
platform::DumpBluetoothCentral &processCentral()
{
    // Allocated with new and never deleted, so it outlives every ScopedTestEnvironment and is not
    // torn down at process exit. Every scope answers this same object.
    static auto *central = new platform::DumpBluetoothCentral;   // never destroyed
    return *central;
}

} // namespace

// Its members are the objects a scope starts with; each ...Backend() override hands one of them to
// platform::Environment.
class ScopedTestEnvironment::Fakes : public platform::Environment
{
public:
    explicit Fakes(const QString &folder)
        : supportFolder(folder + QStringLiteral("/support"))
        , desktop(folder + QStringLiteral("/desktop"))
    {
        // The starting registry gets the same kind of root entry that installBatteries builds for
        // its own trees.
        registry.addEntry(0, platform::kIOServicePlane, QStringLiteral("IORegistryEntry"), QStringLiteral("Root"));
    }

    platform::TreeRegistry registry;
    platform::FakePowerSources powerSources;
    platform::FakeSystemFacts systemFacts;
    std::unique_ptr<platform::NetworkInterfaces> networkInterfaces = platform::createDumpNetworkInterfaces();
    QString supportFolder;
    QString desktop;
// One platform::FakeX member, named after its facility, for each entry of the session facility
// list.
#define AMPERVALE_FAKE(Type, name) platform::Fake##Type name;
    AMPERVALE_SESSION_FACILITIES(AMPERVALE_FAKE)
#undef AMPERVALE_FAKE

protected:
    platform::Registry &registryBackend() override { return registry; }
    platform::PowerSources &powerSourcesBackend() override { return powerSources; }
    platform::SystemFacts &systemFactsBackend() override { return systemFacts; }
    platform::NetworkInterfaces &networkInterfacesBackend() override { return *networkInterfaces; }
    platform::BluetoothCentral &bluetoothCentralBackend() override { return processCentral(); }
    QString applicationSupportFolderBackend() override { return supportFolder; }
    // Checked on every call, so a test that creates <folder>/desktop after the scope began makes
    // the desktop folder appear.
    QString desktopFolderBackend() override { return QFileInfo(desktop).isDir() ? desktop : QString(); }
#define AMPERVALE_FAKE_BACKEND(Type, name)                                                         \
    platform::Type &name##Backend() override { return name; }
    AMPERVALE_SESSION_FACILITIES(AMPERVALE_FAKE_BACKEND)
#undef AMPERVALE_FAKE_BACKEND
};

ScopedTestEnvironment::ScopedTestEnvironment()
    : m_fakes(std::make_unique<Fakes>(m_folder.path()))
{
    m_registry = &m_fakes->registry;
    // From here on, platform code sees the fakes; the environment it replaces is kept for the
    // destructor.
    m_previous = platform::Environment::setCurrent(m_fakes.get());
}

ScopedTestEnvironment::~ScopedTestEnvironment()
{
    // Restored before the fakes are destroyed, so the current environment does not point at freed
    // objects.
    platform::Environment::setCurrent(m_previous);
    m_fakes.reset();
    platform::Bundle &bundle = platform::Bundle::main();
    // The bundle is shared by the whole process, so overrides a test set here would otherwise
    // still hold in the next scope.
    bundle.setLanguagesOverride({});
    bundle.setResourceRootOverride(QString());
    bundle.setInfoDictionaryOverride(std::nullopt);
}

platform::Environment &ScopedTestEnvironment::environment()
{
    return *m_fakes;
}

void ScopedTestEnvironment::setApplicationSupportFolder(const QString &path)
{
    m_fakes->replaceApplicationSupportFolder(path);
}

void ScopedTestEnvironment::setDesktopFolder(const QString &path)
{
    m_fakes->replaceDesktopFolder(path);
}

platform::TreeRegistry &ScopedTestEnvironment::installBatteries(const QList<platform::PlistValue::Dict> &batteries)
{
    auto tree = std::make_unique<platform::TreeRegistry>();
    const platform::RegistryHandle root =
        tree->addEntry(0, platform::kIOServicePlane, QStringLiteral("IORegistryEntry"), QStringLiteral("Root"));
    // Cleared so batteryHandles() names only the entries of the newest tree; an empty list leaves
    // that tree holding only its root.
    m_batteryHandles.clear();
    for (const platform::PlistValue::Dict &battery : batteries)
        m_batteryHandles.append(tree->addEntry(root, platform::kIOServicePlane, QStringLiteral("AppleSmartBattery"),
                                               QStringLiteral("AppleSmartBattery"), battery));
    // replace() moves the tree into the environment and answers it. From now on registry() answers
    // this tree instead of Fakes::registry.
    m_registry = &replace(std::move(tree));
    return *m_registry;
}

platform::TreeRegistry &ScopedTestEnvironment::registry() { return *m_registry; }
platform::FakePowerSources &ScopedTestEnvironment::powerSources() { return m_fakes->powerSources; }
platform::FakeSystemFacts &ScopedTestEnvironment::systemFacts() { return m_fakes->systemFacts; }
platform::DumpBluetoothCentral &ScopedTestEnvironment::bluetoothCentral() { return processCentral(); }
#define AMPERVALE_FAKE_ACCESSOR(Type, name)                                                        \
    platform::Fake##Type &ScopedTestEnvironment::name() { return m_fakes->name; }
AMPERVALE_SESSION_FACILITIES(AMPERVALE_FAKE_ACCESSOR)
#undef AMPERVALE_FAKE_ACCESSOR

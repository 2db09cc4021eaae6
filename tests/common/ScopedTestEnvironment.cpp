#include "common/ScopedTestEnvironment.h"

#include "platform/core/Bundle.h"
#include "platform/fake/FakeDefaults.h"
#include "platform/fake/FakeApplicationIcon.h"
#include "platform/fake/FakeTray.h"
#include "platform/fake/FakeSavePanel.h"
#include "platform/fake/FakeAlerts.h"
#include "platform/fake/FakeClock.h"
#include "platform/dump/DumpNetworkInterfaces.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The shared Bluetooth LE monitor keeps the central it was first given for the rest of the process,
// as it keeps the live one: the scripted central outlives every scope.
platform::DumpBluetoothCentral &processCentral()
{
    static auto *central = new platform::DumpBluetoothCentral;   // never destroyed
    return *central;
}

} // namespace

class ScopedTestEnvironment::Fakes : public platform::Environment
{
public:
    explicit Fakes(const QString &folder)
        : supportFolder(folder + QStringLiteral("/support"))
        , desktop(folder + QStringLiteral("/desktop"))
    {
        registry.addEntry(0, platform::kIOServicePlane, QStringLiteral("IORegistryEntry"), QStringLiteral("Root"));
    }

    platform::TreeRegistry registry;
    platform::FakePowerSources powerSources;
    platform::FakeSystemFacts systemFacts;
    std::unique_ptr<platform::NetworkInterfaces> networkInterfaces = platform::createDumpNetworkInterfaces();
    platform::FakeClock clock;
    platform::FakeDefaults defaults;
    QString supportFolder;
    QString desktop;
    platform::FakeSpeech speech;
    platform::FakeUserNotifications userNotifications;
    platform::FakeAttention attention;
    platform::FakeAlerts alerts;
    platform::FakeSavePanel savePanel;
    platform::FakeApplicationIcon applicationIcon;
    platform::FakeWorkspace workspace;
    platform::FakeTray tray;
    platform::FakeSandbox sandbox{false, QDir::homePath()};

protected:
    platform::Registry &registryBackend() override { return registry; }
    platform::PowerSources &powerSourcesBackend() override { return powerSources; }
    platform::SystemFacts &systemFactsBackend() override { return systemFacts; }
    platform::NetworkInterfaces &networkInterfacesBackend() override { return *networkInterfaces; }
    platform::BluetoothCentral &bluetoothCentralBackend() override { return processCentral(); }
    platform::Clock &clockBackend() override { return clock; }
    platform::Defaults &defaultsBackend() override { return defaults; }
    QString applicationSupportFolderBackend() override { return supportFolder; }
    QString desktopFolderBackend() override { return QFileInfo(desktop).isDir() ? desktop : QString(); }
    platform::Speech &speechBackend() override { return speech; }
    platform::UserNotifications &userNotificationsBackend() override { return userNotifications; }
    platform::Attention &attentionBackend() override { return attention; }
    platform::Alerts &alertsBackend() override { return alerts; }
    platform::SavePanel &savePanelBackend() override { return savePanel; }
    platform::ApplicationIcon &applicationIconBackend() override { return applicationIcon; }
    platform::Workspace &workspaceBackend() override { return workspace; }
    platform::Tray &trayBackend() override { return tray; }
    platform::Sandbox &sandboxBackend() override { return sandbox; }
};

ScopedTestEnvironment::ScopedTestEnvironment()
    : m_fakes(std::make_unique<Fakes>(m_folder.path()))
{
    m_registry = &m_fakes->registry;
    m_previous = platform::Environment::setCurrent(m_fakes.get());
}

ScopedTestEnvironment::~ScopedTestEnvironment()
{
    platform::Environment::setCurrent(m_previous);
    m_fakes.reset();
    platform::Bundle &bundle = platform::Bundle::main();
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
    m_batteryHandles.clear();
    for (const platform::PlistValue::Dict &battery : batteries)
        m_batteryHandles.append(tree->addEntry(root, platform::kIOServicePlane, QStringLiteral("AppleSmartBattery"),
                                               QStringLiteral("AppleSmartBattery"), battery));
    m_registry = &replace(std::move(tree));
    return *m_registry;
}

platform::TreeRegistry &ScopedTestEnvironment::registry() { return *m_registry; }
platform::FakePowerSources &ScopedTestEnvironment::powerSources() { return m_fakes->powerSources; }
platform::FakeSystemFacts &ScopedTestEnvironment::systemFacts() { return m_fakes->systemFacts; }
platform::DumpBluetoothCentral &ScopedTestEnvironment::bluetoothCentral() { return processCentral(); }
platform::FakeClock &ScopedTestEnvironment::clock() { return m_fakes->clock; }
platform::FakeDefaults &ScopedTestEnvironment::defaults() { return m_fakes->defaults; }
platform::FakeSpeech &ScopedTestEnvironment::speech() { return m_fakes->speech; }
platform::FakeUserNotifications &ScopedTestEnvironment::userNotifications() { return m_fakes->userNotifications; }
platform::FakeAttention &ScopedTestEnvironment::attention() { return m_fakes->attention; }
platform::FakeAlerts &ScopedTestEnvironment::alerts() { return m_fakes->alerts; }
platform::FakeSavePanel &ScopedTestEnvironment::savePanel() { return m_fakes->savePanel; }
platform::FakeApplicationIcon &ScopedTestEnvironment::applicationIcon() { return m_fakes->applicationIcon; }
platform::FakeWorkspace &ScopedTestEnvironment::workspace() { return m_fakes->workspace; }
platform::FakeTray &ScopedTestEnvironment::tray() { return m_fakes->tray; }
platform::FakeSandbox &ScopedTestEnvironment::sandbox() { return m_fakes->sandbox; }

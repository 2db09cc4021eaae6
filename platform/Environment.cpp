#include "platform/Environment.h"

#include "platform/Alerts.h"
#include "platform/ApplicationIcon.h"
#include "platform/Attention.h"
#include "platform/BluetoothCentral.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/NetworkInterfaces.h"
#include "platform/PowerSources.h"
#include "platform/Registry.h"
#include "platform/Sandbox.h"
#include "platform/SavePanel.h"
#include "platform/Speech.h"
#include "platform/SystemFacts.h"
#include "platform/UserNotifications.h"
#include "platform/Tray.h"
#include "platform/Workspace.h"
#include "platform/dump/DumpBluetoothCentral.h"
#include "platform/dump/DumpFile.h"
#include "platform/dump/DumpNetworkInterfaces.h"
#include "platform/dump/DumpPowerSources.h"
#include "platform/dump/DumpRegistry.h"
#include "platform/dump/DumpSystemFacts.h"
#include "platform/linux/LiveAlerts.h"
#include "platform/linux/LiveApplicationIcon.h"
#include "platform/linux/LiveAttention.h"
#include "platform/linux/LiveBluetoothCentral.h"
#include "platform/linux/LiveClock.h"
#include "platform/linux/LiveDefaults.h"
#include "platform/linux/LiveFolders.h"
#include "platform/linux/LiveNetworkInterfaces.h"
#include "platform/linux/LivePowerSources.h"
#include "platform/linux/LiveRegistry.h"
#include "platform/linux/LiveSandbox.h"
#include "platform/linux/LiveSavePanel.h"
#include "platform/linux/LiveSpeech.h"
#include "platform/linux/LiveSystemFacts.h"
#include "platform/linux/LiveUserNotifications.h"
#include "platform/linux/LiveTray.h"
#include "platform/linux/LiveWorkspace.h"

#include <functional>

namespace platform {

struct Environment::Replacements
{
    std::unique_ptr<Registry> registry;
    std::unique_ptr<PowerSources> powerSources;
    std::unique_ptr<SystemFacts> systemFacts;
    std::unique_ptr<NetworkInterfaces> networkInterfaces;
    std::unique_ptr<BluetoothCentral> bluetoothCentral;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Defaults> defaults;
    QString applicationSupportFolder;
    QString desktopFolder;
    std::unique_ptr<Speech> speech;
    std::unique_ptr<UserNotifications> userNotifications;
    std::unique_ptr<Attention> attention;
    std::unique_ptr<Alerts> alerts;
    std::unique_ptr<SavePanel> savePanel;
    std::unique_ptr<ApplicationIcon> applicationIcon;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<Tray> tray;
    std::unique_ptr<Sandbox> sandbox;
};

namespace {

// One facility of the default environment: made on first use by the backend chosen for it.
template<class T>
class Lazy
{
public:
    using Make = std::function<std::unique_ptr<T>()>;
    void choose(Make make) { m_make = std::move(make); }
    T &get()
    {
        if (!m_object)
            m_object = m_make();
        return *m_object;
    }

private:
    Make m_make;
    std::unique_ptr<T> m_object;
};

// The environment createDefault() answers; its choices are made there.
class DefaultEnvironment : public Environment
{
public:
    Lazy<Registry> registrySlot;
    Lazy<PowerSources> powerSourcesSlot;
    Lazy<SystemFacts> systemFactsSlot;
    Lazy<NetworkInterfaces> networkInterfacesSlot;
    Lazy<BluetoothCentral> bluetoothCentralSlot;
    Lazy<Clock> clockSlot;
    Lazy<Defaults> defaultsSlot;
    Lazy<Speech> speechSlot;
    Lazy<UserNotifications> userNotificationsSlot;
    Lazy<Attention> attentionSlot;
    Lazy<Alerts> alertsSlot;
    Lazy<SavePanel> savePanelSlot;
    Lazy<ApplicationIcon> applicationIconSlot;
    Lazy<Workspace> workspaceSlot;
    Lazy<Tray> traySlot;
    Lazy<Sandbox> sandboxSlot;

protected:
    Registry &registryBackend() override { return registrySlot.get(); }
    PowerSources &powerSourcesBackend() override { return powerSourcesSlot.get(); }
    SystemFacts &systemFactsBackend() override { return systemFactsSlot.get(); }
    NetworkInterfaces &networkInterfacesBackend() override { return networkInterfacesSlot.get(); }
    BluetoothCentral &bluetoothCentralBackend() override { return bluetoothCentralSlot.get(); }
    Clock &clockBackend() override { return clockSlot.get(); }
    Defaults &defaultsBackend() override { return defaultsSlot.get(); }
    QString applicationSupportFolderBackend() override { return liveApplicationSupportFolder(); }
    QString desktopFolderBackend() override { return liveDesktopFolder(); }
    Speech &speechBackend() override { return speechSlot.get(); }
    UserNotifications &userNotificationsBackend() override { return userNotificationsSlot.get(); }
    Attention &attentionBackend() override { return attentionSlot.get(); }
    Alerts &alertsBackend() override { return alertsSlot.get(); }
    SavePanel &savePanelBackend() override { return savePanelSlot.get(); }
    ApplicationIcon &applicationIconBackend() override { return applicationIconSlot.get(); }
    Workspace &workspaceBackend() override { return workspaceSlot.get(); }
    Tray &trayBackend() override { return traySlot.get(); }
    Sandbox &sandboxBackend() override { return sandboxSlot.get(); }
};

// Created on first use and never destroyed, so that handles and signal connections given back
// during shutdown still find their facilities.
Environment *s_default = nullptr;
Environment *s_current = nullptr;

} // namespace

Environment::Environment() : m_replaced(std::make_unique<Replacements>()) {}

Environment::~Environment() = default;

Environment &Environment::current()
{
    if (!s_current) {
        if (!s_default)
            s_default = createDefault().release();
        s_current = s_default;
    }
    return *s_current;
}

Environment *Environment::setCurrent(Environment *environment)
{
    Environment *previous = s_current;
    s_current = environment;
    return previous;
}

std::unique_ptr<Environment> Environment::createDefault()
{
    const QString path = qEnvironmentVariable("AMPERVALE_REGISTRY");
    const DumpFile dump = path.isEmpty() ? DumpFile() : DumpFile::load(path);
    auto environment = std::make_unique<DefaultEnvironment>();

    if (dump.covers(QStringLiteral("IORegistry"))) {
        environment->registrySlot.choose([dump] { return createDumpRegistry(dump); });
        environment->networkInterfacesSlot.choose([] { return createDumpNetworkInterfaces(); });
    } else {
        environment->registrySlot.choose([] { return createLiveRegistry(); });
        environment->networkInterfacesSlot.choose([] { return createLiveNetworkInterfaces(); });
    }
    if (dump.covers(QStringLiteral("PowerSources")))
        environment->powerSourcesSlot.choose([dump] { return createDumpPowerSources(dump); });
    else
        environment->powerSourcesSlot.choose([] { return createLivePowerSources(); });
    if (dump.covers(QStringLiteral("sysctl")) || dump.covers(QStringLiteral("OperatingSystem")))
        environment->systemFactsSlot.choose([dump] { return createDumpSystemFacts(dump.contents()); });
    else
        environment->systemFactsSlot.choose([] { return createLiveSystemFacts(); });
    if (dump.covers(QStringLiteral("Bluetooth")))
        environment->bluetoothCentralSlot.choose(
            [dump] { return createDumpBluetoothCentral(dump.value(QStringLiteral("Bluetooth"))); });
    else
        environment->bluetoothCentralSlot.choose([] { return createLiveBluetoothCentral(); });

    environment->clockSlot.choose([] { return createLiveClock(); });
    environment->defaultsSlot.choose([] { return createLiveDefaults(); });
    environment->speechSlot.choose([] { return createLiveSpeech(); });
    environment->userNotificationsSlot.choose([] { return createLiveUserNotifications(); });
    environment->attentionSlot.choose([] { return createLiveAttention(); });
    environment->alertsSlot.choose([] { return createLiveAlerts(); });
    environment->savePanelSlot.choose([] { return createLiveSavePanel(); });
    environment->applicationIconSlot.choose([] { return createLiveApplicationIcon(); });
    environment->workspaceSlot.choose([] { return createLiveWorkspace(); });
    environment->traySlot.choose([] { return createLiveTray(); });
    environment->sandboxSlot.choose([] { return createLiveSandbox(); });
    return environment;
}

// ---------------------------------------------------------------------------------------------
// Facilities and replacements

#define AMPERVALE_FACILITY(Type, name)                                                             \
    Type &Environment::name()                                                                     \
    {                                                                                              \
        return m_replaced->name ? *m_replaced->name : name##Backend();                             \
    }                                                                                              \
    void Environment::replace(std::unique_ptr<Type> object)                                       \
    {                                                                                              \
        m_replaced->name = std::move(object);                                                      \
    }                                                                                              \
    Type &EnvironmentWrapper::name##Backend()                                                      \
    {                                                                                              \
        return m_base.name();                                                                      \
    }

AMPERVALE_FACILITY(Registry, registry)
AMPERVALE_FACILITY(PowerSources, powerSources)
AMPERVALE_FACILITY(SystemFacts, systemFacts)
AMPERVALE_FACILITY(NetworkInterfaces, networkInterfaces)
AMPERVALE_FACILITY(BluetoothCentral, bluetoothCentral)
AMPERVALE_FACILITY(Clock, clock)
AMPERVALE_FACILITY(Defaults, defaults)
AMPERVALE_FACILITY(Speech, speech)
AMPERVALE_FACILITY(UserNotifications, userNotifications)
AMPERVALE_FACILITY(Attention, attention)
AMPERVALE_FACILITY(Alerts, alerts)
AMPERVALE_FACILITY(SavePanel, savePanel)
AMPERVALE_FACILITY(ApplicationIcon, applicationIcon)
AMPERVALE_FACILITY(Workspace, workspace)
AMPERVALE_FACILITY(Tray, tray)
AMPERVALE_FACILITY(Sandbox, sandbox)

#undef AMPERVALE_FACILITY

QString Environment::applicationSupportFolder()
{
    return m_replaced->applicationSupportFolder.isEmpty() ? applicationSupportFolderBackend()
                                                          : m_replaced->applicationSupportFolder;
}

QString Environment::desktopFolder()
{
    return m_replaced->desktopFolder.isEmpty() ? desktopFolderBackend() : m_replaced->desktopFolder;
}

void Environment::replaceApplicationSupportFolder(const QString &path)
{
    m_replaced->applicationSupportFolder = path;
}

void Environment::replaceDesktopFolder(const QString &path)
{
    m_replaced->desktopFolder = path;
}

QString EnvironmentWrapper::applicationSupportFolderBackend()
{
    return m_base.applicationSupportFolder();
}

QString EnvironmentWrapper::desktopFolderBackend()
{
    return m_base.desktopFolder();
}

} // namespace platform

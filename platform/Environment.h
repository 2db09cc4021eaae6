#pragma once
// The environment: every process-wide facility of the platform layer in one object, so that the
// backends are chosen in one place and a test swaps all of them at once.
//
// Facilities: registry, power sources, system facts, network interfaces, Bluetooth central, clock,
// defaults, folders, speech, user notifications, attention, alerts, save panel, application icon,
// workspace, sandbox and tray item. Each X::shared() is a lookup into Environment::current(); the property
// lists, bundle and notification centre of platform/core are generic libraries with one instance
// per process and no backends, and stay outside.
//
// Choosing the backends: createDefault() is the only code that reads AMPERVALE_REGISTRY. When it
// names a registry dump, every facility the dump covers is served from it (platform/dump/DumpX):
// "IORegistry" gives the registry and the network interfaces, "PowerSources" the power sources,
// "sysctl" or "OperatingSystem" the system facts, "Bluetooth" the scripted Bluetooth central. All
// else comes from the live system (platform/linux/LiveX). An unreadable dump is logged and loads as
// empty, so the live backends serve.
//
// Facilities are created on first use and kept for the environment's life; an environment owns
// them and destroys them with itself.
//
// Replacing one facility: replace(std::unique_ptr<X>) puts another object in the place of X in
// this environment (X::setShared forwards here for the current environment); replace(nullptr)
// gives the environment's own backend back. An EnvironmentWrapper forwards every facility to a
// base environment; a subclass overrides the facilities it wants to change.
//
// Main thread only. current() is created by createDefault() on first use and never destroyed;
// setCurrent() installs another environment (tests) that the caller keeps alive while installed.

#include <QString>

#include <memory>

namespace platform {

class Alerts;
class ApplicationIcon;
class Attention;
class BluetoothCentral;
class Clock;
class Defaults;
class NetworkInterfaces;
class PowerSources;
class Registry;
class Sandbox;
class SavePanel;
class Speech;
class SystemFacts;
class UserNotifications;
class Tray;
class Workspace;

class Environment
{
public:
    Environment();
    virtual ~Environment();
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;

    // The process-wide environment: createDefault()'s on first use unless one was installed.
    static Environment &current();
    // Makes environment (not owned; nullptr: the process-wide default) the current one and answers
    // the one it replaces, so a caller can put that back.
    static Environment *setCurrent(Environment *environment);
    // The environment of this process: dump backends for what the AMPERVALE_REGISTRY dump covers,
    // live backends for the rest. Never nullptr.
    static std::unique_ptr<Environment> createDefault();

    // The facilities: the replacement when one was put in place, else this environment's backend.
    Registry &registry();
    PowerSources &powerSources();
    SystemFacts &systemFacts();
    NetworkInterfaces &networkInterfaces();
    BluetoothCentral &bluetoothCentral();
    Clock &clock();
    Defaults &defaults();
    // The application support folder (~/.local/share/Ampervale; not created here) and the desktop
    // folder ("" when there is none).
    QString applicationSupportFolder();
    QString desktopFolder();
    Speech &speech();
    UserNotifications &userNotifications();
    Attention &attention();
    Alerts &alerts();
    SavePanel &savePanel();
    ApplicationIcon &applicationIcon();
    Workspace &workspace();
    Tray &tray();
    Sandbox &sandbox();

    // Puts another object in the place of one facility (nullptr gives the backend back). The
    // replaced object is destroyed, as is the replacement when it is replaced in turn or the
    // environment ends.
    void replace(std::unique_ptr<Registry> registry);
    void replace(std::unique_ptr<PowerSources> sources);
    void replace(std::unique_ptr<SystemFacts> facts);
    void replace(std::unique_ptr<NetworkInterfaces> interfaces);
    void replace(std::unique_ptr<BluetoothCentral> central);
    void replace(std::unique_ptr<Clock> clock);
    void replace(std::unique_ptr<Defaults> defaults);
    void replace(std::unique_ptr<Speech> speech);
    void replace(std::unique_ptr<UserNotifications> notifications);
    void replace(std::unique_ptr<Attention> attention);
    void replace(std::unique_ptr<Alerts> alerts);
    void replace(std::unique_ptr<SavePanel> panel);
    void replace(std::unique_ptr<ApplicationIcon> icon);
    void replace(std::unique_ptr<Workspace> workspace);
    void replace(std::unique_ptr<Tray> tray);
    void replace(std::unique_ptr<Sandbox> sandbox);
    // A fixed folder in place of the backend's ("" gives the backend's back).
    void replaceApplicationSupportFolder(const QString &path);
    void replaceDesktopFolder(const QString &path);

protected:
    // The backends, asked only while no replacement is in place. Each answers the same object for
    // the environment's life (created on first use where that is costly).
    virtual Registry &registryBackend() = 0;
    virtual PowerSources &powerSourcesBackend() = 0;
    virtual SystemFacts &systemFactsBackend() = 0;
    virtual NetworkInterfaces &networkInterfacesBackend() = 0;
    virtual BluetoothCentral &bluetoothCentralBackend() = 0;
    virtual Clock &clockBackend() = 0;
    virtual Defaults &defaultsBackend() = 0;
    virtual QString applicationSupportFolderBackend() = 0;
    virtual QString desktopFolderBackend() = 0;
    virtual Speech &speechBackend() = 0;
    virtual UserNotifications &userNotificationsBackend() = 0;
    virtual Attention &attentionBackend() = 0;
    virtual Alerts &alertsBackend() = 0;
    virtual SavePanel &savePanelBackend() = 0;
    virtual ApplicationIcon &applicationIconBackend() = 0;
    virtual Workspace &workspaceBackend() = 0;
    virtual Tray &trayBackend() = 0;
    virtual Sandbox &sandboxBackend() = 0;

private:
    struct Replacements;
    std::unique_ptr<Replacements> m_replaced;
};

// Forwards every facility to a base environment (not owned; it must outlive the wrapper). A
// subclass overrides the ...Backend() of the facilities it changes.
class EnvironmentWrapper : public Environment
{
public:
    explicit EnvironmentWrapper(Environment &base) : m_base(base) {}

    Environment &base() const { return m_base; }

protected:
    Registry &registryBackend() override;
    PowerSources &powerSourcesBackend() override;
    SystemFacts &systemFactsBackend() override;
    NetworkInterfaces &networkInterfacesBackend() override;
    BluetoothCentral &bluetoothCentralBackend() override;
    Clock &clockBackend() override;
    Defaults &defaultsBackend() override;
    QString applicationSupportFolderBackend() override;
    QString desktopFolderBackend() override;
    Speech &speechBackend() override;
    UserNotifications &userNotificationsBackend() override;
    Attention &attentionBackend() override;
    Alerts &alertsBackend() override;
    SavePanel &savePanelBackend() override;
    ApplicationIcon &applicationIconBackend() override;
    Workspace &workspaceBackend() override;
    Tray &trayBackend() override;
    Sandbox &sandboxBackend() override;

private:
    Environment &m_base;
};

} // namespace platform

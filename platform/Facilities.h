#pragma once
// The list of the environment's facilities, written once. The environment, its forwarding wrapper,
// the default environment's backend choice and the scoped test environment are all made from it, so
// adding a facility is one line here (plus its interface, backends and test fake).
//
// Each list calls X once per entry, in this order. A facility entry is X(Type, name): the interface
// platform::Type (platform/Type.h), read through Environment::name(), replaced through
// Environment::replace(std::unique_ptr<Type>), served by the backend name##Backend(); its live
// backend is made by createLive##Type() (platform/linux/<subsystem>/LiveType.h). The interface declares
// static Type &shared() and static void setShared(std::unique_ptr<Type>); both are defined from
// this list (lookups into Environment::current()).
//
// The machine facilities report this computer's hardware and system; a registry dump may serve
// them, and the test environment serves them from in-memory registries and scripted backends.
// The session facilities (time, settings, the files the user is to be told of and the desktop's
// services) are always live in the application, and a recording fake platform::Fake##Type (platform/fake/FakeType.h) in the test
// environment.
//
// A folder entry is X(name, Name): a path answered by Environment::name(), put in place through
// Environment::replace##Name(const QString &), served by name##Backend(); its live value is
// live##Name() (platform/linux/process/LiveFolders.h).

#define AMPERVALE_MACHINE_FACILITIES(X)                                                           \
    X(Registry, registry)                                                                          \
    X(PowerSources, powerSources)                                                                  \
    X(SystemFacts, systemFacts)                                                                    \
    X(NetworkInterfaces, networkInterfaces)                                                        \
    X(BluetoothCentral, bluetoothCentral)

#define AMPERVALE_SESSION_FACILITIES(X)                                                              \
    X(Clock, clock)                                                                                \
    X(Defaults, defaults)                                                                          \
    X(Speech, speech)                                                                              \
    X(UserNotifications, userNotifications)                                                        \
    X(Attention, attention)                                                                        \
    X(Alerts, alerts)                                                                              \
    X(SavePanel, savePanel)                                                                        \
    X(ApplicationIcon, applicationIcon)                                                            \
    X(Workspace, workspace)                                                                        \
    X(Tray, tray)                                                                                  \
    X(Sandbox, sandbox)                                                                            \
    X(FileNotes, fileNotes)

#define AMPERVALE_FACILITIES(X)                                                                    \
    AMPERVALE_MACHINE_FACILITIES(X)                                                                \
    AMPERVALE_SESSION_FACILITIES(X)

// The application support folder (~/.local/share/Ampervale; not created by the environment) and the
// desktop folder ("" when there is none).
#define AMPERVALE_FOLDERS(X)                                                                       \
    X(applicationSupportFolder, ApplicationSupportFolder)                                          \
    X(desktopFolder, DesktopFolder)

namespace platform {

#define AMPERVALE_DECLARE_FACILITY(Type, name) class Type;
AMPERVALE_FACILITIES(AMPERVALE_DECLARE_FACILITY)
#undef AMPERVALE_DECLARE_FACILITY

} // namespace platform

#pragma once
// The environment: every process-wide facility of the platform layer in one object, so that the
// backends are chosen in one place and a test swaps all of them at once.
//
// Facilities: the machine's (registry, power sources, system facts, ...), the session's (clock,
// defaults, speech, notifications, tray item, ...) and the folders, listed once in
// platform/Facilities.h; the members below are made from that list. Each X::shared() is a lookup
// into Environment::current(); the property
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
// What facilities share with each other is handed to them where the environment creates them: the
// default environment keeps the readings of the power supplies of /sys, which its live registry
// and live power sources read once a tick between them. What the whole application shares (the
// files the user is to be told of, FileNotes) is a facility of its own.
//
// Replacing one facility: replace(std::unique_ptr<X>) puts another object in the place of X in
// this environment (X::setShared forwards here for the current environment); replace(nullptr)
// gives the environment's own backend back. An EnvironmentWrapper forwards every facility to a
// base environment; a subclass overrides the facilities it wants to change.
//
// Main thread only. current() is created by createDefault() on first use and never destroyed;
// setCurrent() installs another environment (tests) that the caller keeps alive while installed.

#include "platform/Facilities.h"

#include <QString>

#include <memory>

namespace platform {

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

    // For each facility Type name:
    //   Type &name();                             the replacement when one was put in place, else
    //                                             this environment's backend
    //   void replace(std::unique_ptr<Type>);      puts another object in the place of the facility
    //                                             (nullptr gives the backend back). The replaced
    //                                             object is destroyed, as is the replacement when
    //                                             it is replaced in turn or the environment ends.
    // For each folder name:
    //   QString name();                           the fixed folder when one was put in place, else
    //                                             the backend's
    //   void replace<Name>(const QString &path);  a fixed folder in place of the backend's ("" gives
    //                                             the backend's back)
#define AMPERVALE_FACILITY_ACCESS(Type, name)                                                      \
    Type &name();                                                                                  \
    void replace(std::unique_ptr<Type> object);
    AMPERVALE_FACILITIES(AMPERVALE_FACILITY_ACCESS)
#undef AMPERVALE_FACILITY_ACCESS
#define AMPERVALE_FOLDER_ACCESS(name, Name)                                                        \
    QString name();                                                                                \
    void replace##Name(const QString &path);
    AMPERVALE_FOLDERS(AMPERVALE_FOLDER_ACCESS)
#undef AMPERVALE_FOLDER_ACCESS

protected:
    // The backends (name##Backend() for each facility and folder), asked only while no replacement
    // is in place. Each answers the same object for the environment's life (created on first use
    // where that is costly).
#define AMPERVALE_FACILITY_BACKEND(Type, name) virtual Type &name##Backend() = 0;
    AMPERVALE_FACILITIES(AMPERVALE_FACILITY_BACKEND)
#undef AMPERVALE_FACILITY_BACKEND
#define AMPERVALE_FOLDER_BACKEND(name, Name) virtual QString name##Backend() = 0;
    AMPERVALE_FOLDERS(AMPERVALE_FOLDER_BACKEND)
#undef AMPERVALE_FOLDER_BACKEND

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
#define AMPERVALE_FORWARD_FACILITY(Type, name) Type &name##Backend() override;
    AMPERVALE_FACILITIES(AMPERVALE_FORWARD_FACILITY)
#undef AMPERVALE_FORWARD_FACILITY
#define AMPERVALE_FORWARD_FOLDER(name, Name) QString name##Backend() override;
    AMPERVALE_FOLDERS(AMPERVALE_FORWARD_FOLDER)
#undef AMPERVALE_FORWARD_FOLDER

private:
    Environment &m_base;
};

} // namespace platform

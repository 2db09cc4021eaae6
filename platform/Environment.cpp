/*
 * Gives every part of the process one place to reach the platform's facilities and folders.
 * DefaultEnvironment keeps one lazily made slot per facility. Its constructor points each slot at
 * the live backend, and createDefault() then points the slots covered by the AMPERVALE_REGISTRY
 * dump at dump backends. current() builds that default on first use and hands it out until
 * setCurrent() installs another. Each accessor answers this environment's own replacement when one
 * is set, else its backend. EnvironmentWrapper's backends call the base's public accessors, so
 * replacements made in the base show through the wrapper.
 */
#include "platform/Environment.h"

#include "platform/Alerts.h"
#include "platform/ApplicationIcon.h"
#include "platform/Attention.h"
#include "platform/BluetoothCentral.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/FileNotes.h"
#include "platform/NetworkInterfaces.h"
#include "platform/PowerSources.h"
#include "platform/Registry.h"
#include "platform/RegistryKeys.h"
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
#include "platform/linux/desktop/LiveAlerts.h"
#include "platform/linux/desktop/LiveApplicationIcon.h"
#include "platform/linux/desktop/LiveAttention.h"
#include "platform/linux/bluetooth/LiveBluetoothCentral.h"
#include "platform/linux/process/LiveClock.h"
#include "platform/linux/process/LiveDefaults.h"
#include "platform/linux/process/LiveFileNotes.h"
#include "platform/linux/process/LiveFolders.h"
#include "platform/linux/machine/LiveNetworkInterfaces.h"
#include "platform/linux/power/LivePowerSources.h"
#include "platform/linux/power/PowerSupplyReadings.h"
#include "platform/linux/registry/LiveRegistry.h"
#include "platform/linux/process/LiveSandbox.h"
#include "platform/linux/desktop/LiveSavePanel.h"
#include "platform/linux/desktop/LiveSpeech.h"
#include "platform/linux/machine/LiveSystemFacts.h"
#include "platform/linux/desktop/LiveUserNotifications.h"
#include "platform/linux/tray/LiveTray.h"
#include "platform/linux/desktop/LiveWorkspace.h"

#include <functional>
#include <type_traits>

namespace platform {

// One owning pointer per facility and one path per folder; a null pointer or an empty path means
// no replacement, so the accessor asks the backend.
struct Environment::Replacements
{
#define AMPERVALE_REPLACEMENT(Type, name) std::unique_ptr<Type> name;
    // Expands to one std::unique_ptr member per facility, named like the facility, in the order of
    // AMPERVALE_FACILITIES.
    AMPERVALE_FACILITIES(AMPERVALE_REPLACEMENT)
#undef AMPERVALE_REPLACEMENT
#define AMPERVALE_REPLACEMENT(name, Name) QString name;
    AMPERVALE_FOLDERS(AMPERVALE_REPLACEMENT)
#undef AMPERVALE_REPLACEMENT
};

namespace {

// One facility of the default environment: made on first use by the backend chosen for it.
template<class T>
class Lazy
{
public:
    using Make = std::function<std::unique_ptr<T>()>;
    // Takes effect only before the first get(): once an object has been made it is kept, and a
    // later choice is never called.
    void choose(Make make) { m_make = std::move(make); }
    T &get()
    {
        // m_make must have been chosen, since calling an empty std::function throws;
        // DefaultEnvironment's constructor chooses one for every slot.
        if (!m_object)
            m_object = m_make();
        // The same object is answered on every call until the Lazy is destroyed, which keeps the
        // rule that a backend answers one object for the environment's life.
        return *m_object;
    }

private:
    // How to make the object, called at most once.
    Make m_make;
    // Empty until the first get().
    std::unique_ptr<T> m_object;
};

// The environment createDefault() answers: every facility from its live backend until
// createDefault() chooses another; the folders are always the live ones. The live backends that
// read the power supplies (the registry and the power sources) are handed this environment's
// readings of /sys, so that they read the supplies once a tick between them.
class DefaultEnvironment : public Environment
{
public:
    // Only records how to make each live backend; nothing is created here, so building a
    // DefaultEnvironment touches no hardware or desktop service.
    DefaultEnvironment()
    {
// The inner generic lambda's trailing decltype makes it invocable only with arguments that
// createLive##Type accepts. live() can then test whether the maker takes the power-supply
// readings, calling createLive##Type(readings) if so, else createLive##Type(). Capturing this is
// sound because the slots are members of the same object.
#define AMPERVALE_CHOOSE_LIVE(Type, name)                                                          \
    name##Slot.choose([this] {                                                                     \
        return live<Type>([](auto... readings) -> decltype(createLive##Type(readings...)) {         \
            return createLive##Type(readings...);                                                  \
        });                                                                                        \
    });
        // One choice per facility, in the order of AMPERVALE_FACILITIES.
        AMPERVALE_FACILITIES(AMPERVALE_CHOOSE_LIVE)
#undef AMPERVALE_CHOOSE_LIVE
    }

// Public so that createDefault() can re-choose a slot for a dump backend before anything has used
// it.
#define AMPERVALE_SLOT(Type, name) Lazy<Type> name##Slot;
    AMPERVALE_FACILITIES(AMPERVALE_SLOT)
#undef AMPERVALE_SLOT

protected:
#define AMPERVALE_SLOT_BACKEND(Type, name)                                                         \
    Type &name##Backend() override { return name##Slot.get(); }
    // Each backend is the slot's object, made on the first call that reaches it, which happens
    // only while no replacement is in place.
    AMPERVALE_FACILITIES(AMPERVALE_SLOT_BACKEND)
#undef AMPERVALE_SLOT_BACKEND
#define AMPERVALE_LIVE_FOLDER(name, Name)                                                          \
    QString name##Backend() override { return live##Name(); }
    AMPERVALE_FOLDERS(AMPERVALE_LIVE_FOLDER)
#undef AMPERVALE_LIVE_FOLDER

private:
    // A new live backend: create(readings) for a backend that reads the power supplies, else
    // create().
    template<class Type, class Create>
    std::unique_ptr<Type> live(Create create)
    {
        // Chosen at compile time. A createLive function that accepts a
        // std::shared_ptr<PowerSupplyReadings> gets readings from this environment's table, so
        // every such backend made here reads from the same table; any other is called with no
        // arguments.
        if constexpr (std::is_invocable_v<Create, std::shared_ptr<PowerSupplyReadings>>)
            return create(m_supplyReadings.forRoot(SysfsReader()));
        else
            return create();
    }

    // Shared by the live backends of this environment that take readings; one table per
    // environment, so separate environments do not share readings.
    PowerSupplyReadingsTable m_supplyReadings;
};

// Created on first use and never destroyed, so that handles and signal connections given back
// during shutdown still find their facilities.
Environment *s_default = nullptr;
// Null until current() first runs and again after setCurrent(nullptr); either way current() then
// falls back to s_default.
Environment *s_current = nullptr;

} // namespace

// Starts with no replacements, so every accessor answers its backend until replace() is called.
Environment::Environment() : m_replaced(std::make_unique<Replacements>()) {}

// Defaulted here, where Replacements is a complete type, as std::unique_ptr's deleter needs.
Environment::~Environment() = default;

Environment &Environment::current()
{
    // Also reached after setCurrent(nullptr), which puts the process-wide default back rather than
    // creating a second one.
    if (!s_current) {
        // release() gives up ownership, so the default outlives static destruction and references
        // handed out late stay valid.
        if (!s_default)
            s_default = createDefault().release();
        s_current = s_default;
    }
    return *s_current;
}

// Ownership is not taken: the caller keeps environment alive while it is installed.
Environment *Environment::setCurrent(Environment *environment)
{
    Environment *previous = s_current;
    s_current = environment;
    // May be null when current() has never run; passing that back to setCurrent() still leads to
    // the default.
    return previous;
}

// Does not install the result; each call reads the variable again and builds a separate
// environment with its own facilities.
std::unique_ptr<Environment> Environment::createDefault()
{
    // An unset or empty variable leaves an empty DumpFile, which covers no key, so every slot
    // keeps its live choice.
    const QString path = qEnvironmentVariable("AMPERVALE_REGISTRY");
    const DumpFile dump = path.isEmpty() ? DumpFile() : DumpFile::load(path);
    // These choices run before anything can call a backend, so they replace the live makers before
    // any live backend exists.
    auto environment = std::make_unique<DefaultEnvironment>();

    // One key serves two facilities. The network interfaces' dump backend takes no argument from
    // the dump here.
    if (dump.covers(DumpKey::IORegistry)) {
        // The lambda captures dump by value, so the slot holds its own copy until the backend is
        // made.
        environment->registrySlot.choose([dump] { return createDumpRegistry(dump); });
        environment->networkInterfacesSlot.choose([] { return createDumpNetworkInterfaces(); });
    }
    if (dump.covers(DumpKey::PowerSources))
        environment->powerSourcesSlot.choose([dump] { return createDumpPowerSources(dump); });
    // Either key alone is enough; the backend is given the whole dump contents, not just one key's
    // value.
    if (dump.covers(DumpKey::Sysctl) || dump.covers(DumpKey::OperatingSystem))
        environment->systemFactsSlot.choose([dump] { return createDumpSystemFacts(dump.contents()); });
    // Only the Bluetooth value is handed to the scripted central.
    if (dump.covers(DumpKey::Bluetooth))
        environment->bluetoothCentralSlot.choose(
            [dump] { return createDumpBluetoothCentral(dump.value(DumpKey::Bluetooth)); });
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
// For each facility the replacement wins over the backend. replace() destroys the previous
// replacement, so a reference got from name() before a replace() must not be used after it.
// replace(nullptr) returns to the backend, which was kept and is not re-created.
AMPERVALE_FACILITIES(AMPERVALE_FACILITY)
#undef AMPERVALE_FACILITY

// Each facility's process-wide accessors, declared in its interface: lookups into current().
#define AMPERVALE_SHARED(Type, name)                                                               \
    Type &Type::shared()                                                                           \
    {                                                                                              \
        return Environment::current().name();                                                     \
    }                                                                                              \
    void Type::setShared(std::unique_ptr<Type> object)                                             \
    {                                                                                              \
        Environment::current().replace(std::move(object));                                         \
    }
AMPERVALE_FACILITIES(AMPERVALE_SHARED)
#undef AMPERVALE_SHARED

#define AMPERVALE_FOLDER(name, Name)                                                               \
    QString Environment::name()                                                                   \
    {                                                                                              \
        return m_replaced->name.isEmpty() ? name##Backend() : m_replaced->name;                    \
    }                                                                                              \
    void Environment::replace##Name(const QString &path)                                          \
    {                                                                                              \
        m_replaced->name = path;                                                                   \
    }                                                                                              \
    QString EnvironmentWrapper::name##Backend()                                                    \
    {                                                                                              \
        return m_base.name();                                                                      \
    }
AMPERVALE_FOLDERS(AMPERVALE_FOLDER)
#undef AMPERVALE_FOLDER

} // namespace platform

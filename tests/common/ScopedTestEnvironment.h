#pragma once
// The test environment: while an object of this class lives, every platform facility is a fake or
// an in-memory backend, so no test reads this computer's batteries, settings, folders, network,
// Bluetooth adapter or desktop. On destruction the environment that was current before is put
// back, and the bundle's test overrides (languages, resource root, Info dictionary) are cleared.
//
// At first:
//   registry            a tree registry holding only its root entry (no battery)
//   power sources       FakePowerSources (none), system facts FakeSystemFacts ("Test OS" 14.0)
//   network interfaces  read from the registry (so from the test's entries, never the host)
//   Bluetooth central   DumpBluetoothCentral, powered on, no peripherals; answers on deliverPending().
//                       One for the process, never destroyed (the shared LE monitor keeps the
//                       central it first saw, as it keeps the live one); a test that scripts
//                       peripherals puts its own in place with replace().
//   folders             "<folder()>/support" in a new temporary folder (not created), and
//                       "<folder()>/desktop" while it exists, else "" (as the live desktop folder)
//   session facilities  their recording fakes platform::FakeX, made from the list in
//                       platform/Facilities.h. Among them: clock FakeClock at 2023-11-14 22:13:20
//                       UTC, defaults FakeDefaults (in memory, nothing registered), sandbox
//                       FakeSandbox (not sandboxed, the account's home is the process's home),
//                       file notes FakeFileNotes (none)
//
// A test changes a fake through its accessor, or puts another object in place of a facility with
// replace(); both last until the end of the scope. A session facility added to the platform's list
// needs only its fake's include here; a machine facility, its test backend in Fakes (the build
// fails until it has one).

#include "platform/Environment.h"
#include "platform/core/PlistValue.h"
#include "platform/TreeRegistry.h"
#include "platform/dump/DumpBluetoothCentral.h"
#include "platform/fake/FakeAlerts.h"
#include "platform/fake/FakeApplicationIcon.h"
#include "platform/fake/FakeAttention.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDefaults.h"
#include "platform/fake/FakeFileNotes.h"
#include "platform/fake/FakePowerSources.h"
#include "platform/fake/FakeSandbox.h"
#include "platform/fake/FakeSavePanel.h"
#include "platform/fake/FakeSpeech.h"
#include "platform/fake/FakeSystemFacts.h"
#include "platform/fake/FakeUserNotifications.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/fake/FakeTray.h"

#include <QList>
#include <QTemporaryDir>

#include <memory>

class ScopedTestEnvironment
{
public:
    ScopedTestEnvironment();
    ~ScopedTestEnvironment();
    ScopedTestEnvironment(const ScopedTestEnvironment &) = delete;
    ScopedTestEnvironment &operator=(const ScopedTestEnvironment &) = delete;

    platform::Environment &environment();

    // Puts object in place of its facility until the end of the scope; answers it.
    template<class T>
    T &replace(std::unique_ptr<T> object)
    {
        T &kept = *object;
        environment().replace(std::move(object));
        return kept;
    }
    // Fixed folders in place of the temporary ones ("" gives those back).
    void setApplicationSupportFolder(const QString &path);
    void setDesktopFolder(const QString &path);

    // The temporary folder of this scope.
    const QTemporaryDir &temporaryFolder() const { return m_folder; }
    QString folder() const { return m_folder.path(); }

    // Replaces the registry by a tree registry holding these "AppleSmartBattery" entries (each a
    // dict of properties) under its root, in order; answers it. batteryHandles() names the entries.
    platform::TreeRegistry &installBatteries(const QList<platform::PlistValue::Dict> &batteries);
    // The tree registry installBatteries installed last (at first the empty one).
    platform::TreeRegistry &registry();
    const QList<platform::RegistryHandle> &batteryHandles() const { return m_batteryHandles; }

    platform::FakePowerSources &powerSources();
    platform::FakeSystemFacts &systemFacts();
    platform::DumpBluetoothCentral &bluetoothCentral();
#define AMPERVALE_FAKE_ACCESSOR(Type, name) platform::Fake##Type &name();
    AMPERVALE_SESSION_FACILITIES(AMPERVALE_FAKE_ACCESSOR)
#undef AMPERVALE_FAKE_ACCESSOR

private:
    class Fakes;
    QTemporaryDir m_folder;
    std::unique_ptr<Fakes> m_fakes;
    platform::Environment *m_previous = nullptr;
    platform::TreeRegistry *m_registry = nullptr;
    QList<platform::RegistryHandle> m_batteryHandles;
};

#pragma once
// What library code may ask of the running application without depending on the application's
// classes: its name (used for texts and file names) and whether it runs in a sandbox.
// The application's delegate implements it and registers itself while it lives.

#include <QString>

namespace platform {

class ApplicationIdentity
{
public:
    virtual ~ApplicationIdentity() = default;

    virtual QString applicationName() const = 0;
    virtual bool isRunningInSandbox() = 0;

    // The registered identity, or nullptr when none is registered.
    static ApplicationIdentity *current();
    // Registers identity (nullptr unregisters). The caller keeps ownership and unregisters before
    // the identity is destroyed.
    static void setCurrent(ApplicationIdentity *identity);
};

} // namespace platform

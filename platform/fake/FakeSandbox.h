#pragma once
// A sandbox for tests: answers the confinement and account home folder it was given (at first: not
// sandboxed, the account's home is the process's home).

#include "platform/Sandbox.h"

#include <QDir>

namespace platform {

class FakeSandbox : public Sandbox
{
public:
    FakeSandbox() : FakeSandbox(false, QDir::homePath()) {}
    FakeSandbox(bool sandboxed, std::optional<QString> home, AccountError error = AccountError::None)
        : m_sandboxed(sandboxed), m_home(std::move(home)), m_error(error) {}

    bool isRunningInSandbox() override { return m_sandboxed; }
    std::optional<QString> accountHomeFolder(AccountError *error = nullptr) override
    {
        if (error)
            *error = m_home ? AccountError::None : m_error;
        return m_home;
    }

private:
    bool m_sandboxed;
    std::optional<QString> m_home;
    AccountError m_error;
};

} // namespace platform

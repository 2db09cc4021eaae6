#include "platform/Sandbox.h"

namespace platform {

namespace {

class FixedSandbox : public Sandbox
{
public:
    FixedSandbox(bool sandboxed, std::optional<QString> home, AccountError error)
        : m_sandboxed(sandboxed), m_home(std::move(home)), m_error(error) {}

    bool isRunningInSandbox() override { return m_sandboxed; }
    std::optional<QString> accountHomeFolder(AccountError *error) override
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

std::unique_ptr<Sandbox> &sharedSandbox()
{
    static auto *sandbox = new std::unique_ptr<Sandbox>;   // never destroyed
    return *sandbox;
}

} // namespace

Sandbox &Sandbox::shared()
{
    std::unique_ptr<Sandbox> &sandbox = sharedSandbox();
    if (!sandbox)
        sandbox = createLiveSandbox();
    return *sandbox;
}

void Sandbox::setShared(std::unique_ptr<Sandbox> sandbox)
{
    sharedSandbox() = std::move(sandbox);
}

std::unique_ptr<Sandbox> Sandbox::fixed(bool sandboxed, std::optional<QString> accountHome, AccountError error)
{
    return std::make_unique<FixedSandbox>(sandboxed, std::move(accountHome), error);
}

} // namespace platform

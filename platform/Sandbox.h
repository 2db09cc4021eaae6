#pragma once
// The process's confinement and the real user's account.
//
// Live backend (LiveSandbox, Linux): the process runs in a sandbox when it runs inside a Flatpak (the file
// "/.flatpak-info" exists) or a Snap (the variable SNAP is set). The home folder of a process is
// not compared with the account's: a changed HOME (tests, scripts) does not make a sandbox.
// The account's home folder comes from the password database entry of the real user ID.
// FakeSandbox answers what it was given (tests).


#include <QString>

#include <memory>
#include <optional>

namespace platform {

class Sandbox
{
public:
    enum class AccountError {
        None,
        NoAccount,      // the real user ID has no account entry
        NoHomeFolder,   // the entry names no home folder
    };

    virtual ~Sandbox() = default;

    static Sandbox &shared();   // Environment::current().sandbox()
    static void setShared(std::unique_ptr<Sandbox> sandbox);   // replaces it there; nullptr restores the backend

    virtual bool isRunningInSandbox() = 0;
    // The home folder of the real user's account entry; nullopt with *error set (when error is given)
    // on failure.
    virtual std::optional<QString> accountHomeFolder(AccountError *error = nullptr) = 0;
};

} // namespace platform

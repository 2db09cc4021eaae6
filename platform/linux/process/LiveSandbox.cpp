/*
 * Answers the sandbox questions for a Linux process: whether it runs under Flatpak or Snap, judged
 * by a /.flatpak-info file or a set SNAP variable, and which home folder the password entry of its
 * real user id names.
 */
#include "platform/linux/process/LiveSandbox.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

class LiveSandbox : public Sandbox
{
public:
    bool isRunningInSandbox() override
    {
        return QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP");
    }

    std::optional<QString> accountHomeFolder(AccountError *error) override
    {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        // The system may give no suggested buffer size (-1); 16384 bytes are taken then.
        if (size <= 0)
            size = 16384;
        std::vector<char> buffer(static_cast<size_t>(size));
        struct passwd entry {};
        struct passwd *found = nullptr;
        int rc;
        // ERANGE means the entry did not fit: the buffer doubles until it reaches 1 MiB, after
        // which the last result stands.
        while ((rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE
               && buffer.size() < 1024 * 1024)
            buffer.resize(buffer.size() * 2);
        if (rc != 0 || !found) {
            if (error)
                *error = AccountError::NoAccount;
            return std::nullopt;
        }
        // An entry without a home folder, or with an empty one, counts as no home folder.
        if (!found->pw_dir || !*found->pw_dir) {
            if (error)
                *error = AccountError::NoHomeFolder;
            return std::nullopt;
        }
        if (error)
            *error = AccountError::None;
        return QFile::decodeName(found->pw_dir);
    }
};

} // namespace

std::unique_ptr<Sandbox> createLiveSandbox()
{
    return std::make_unique<LiveSandbox>();
}

} // namespace platform

/*
 * Implements the launch refusals. Each one first writes a critical log line. It then goes through
 * the shared refuse helper, which builds a critical alert with one localized OK button, runs it
 * modally and returns kExitStatus for the caller to hand back as the process's exit status.
 */
#include "app/LaunchRefusal.h"

#include "app/common/Logging.h"

#include "platform/Alerts.h"
#include "platform/core/Bundle.h"
#include "platform/core/Formatter.h"

namespace LaunchRefusal {

namespace {

// Blocks in runModal until the user dismisses the alert. Its answer is not read, because the only
// button is OK and the result is always kExitStatus.
int refuse(const QString &message, const QString &informative)
{
    platform::AlertSpec alert;
    alert.style = platform::AlertStyle::Critical;
    alert.messageText = message;
    alert.informativeText = informative;
    alert.buttons = {platform::Bundle::main().localizedString(QStringLiteral("OK"))};
    platform::Alerts::shared().runModal(alert);
    return kExitStatus;
}

} // namespace

int refuseWithoutHomeFolder()
{
    // Logged before the alert, so the reason is on record even while the modal alert waits.
    qCCritical(lcApp, "Ampervale cannot run: the user has no home folder for its files.");
    return refuse(platform::Bundle::main().localizedString(QStringLiteral("Ampervale cannot find your home folder.")),
                  platform::Bundle::main().localizedString(
                      QStringLiteral("HOME is not set and your account names no home folder, so Ampervale has no place "
                                     "for its files and settings.")));
}

int refuseWithoutInstanceLock(const QString &reason, platform::SingleInstance::Failure failure)
{
    qCCritical(lcApp, "Ampervale cannot run: %s; a second instance could overwrite the files of the first.",
               qUtf8Printable(reason));
    const QString headline = platform::Bundle::main().localizedString(QStringLiteral("Ampervale cannot make sure it runs only once."));
    // Only InTheWay advises removing or moving the lock. Any other failure, including the default
    // CannotCreate, gets the advice about permissions and free space. In both texts, the reason
    // fills the %@.
    if (failure == platform::SingleInstance::Failure::InTheWay) {
        return refuse(headline, platform::Format::fromTable(
                                    QStringLiteral("The lock could not be taken: %@. Ampervale leaves it alone. Remove "
                                                   "it or move it elsewhere, then start Ampervale again."),
                                    {reason}));
    }
    return refuse(headline,
                  platform::Format::fromTable(
                      QStringLiteral("The lock could not be taken: %@. Another copy of Ampervale could be running "
                                     "and writing the same files, so this one does not start. Check the folder's "
                                     "permissions and free space, then start Ampervale again."),
                      {reason}));
}

} // namespace LaunchRefusal

// Ampervale: one process per user. A second start asks the running one to come forward and ends.

#include "app/ApplicationDelegate.h"
#include "app/LaunchRefusal.h"
#include "app/common/WindowProbe.h"
#include "app/common/WindowSizeHints.h"
#include "platform/HomeFolder.h"
#include "platform/core/Bundle.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    // Before anything builds a path on it.
    const bool hasHome = !platform::HomeFolder::ensureHomeVariable().isEmpty();

    QApplication application(argc, argv);
    // Before the first window: none asks the window manager for an absurd size at 2x.
    WindowSizeHints::install(&application);
    QApplication::setApplicationName(ApplicationDelegate::kApplicationName);
    // The desktop entry's name (packaging/linux): the bundle identifier.
    QApplication::setDesktopFileName(platform::Bundle::main().bundleIdentifier());
    // The application keeps watching the battery with every window closed; it ends by its Quit
    // command, a termination signal or the end of the session.
    QApplication::setQuitOnLastWindowClosed(false);
    // A termination while a refusal's alert is open ends that alert and the process.
    platform::TerminationSignals::install();

    if (!hasHome)
        return LaunchRefusal::refuseWithoutHomeFolder();

    platform::SingleInstance instance(QStringLiteral("Ampervale"));
    switch (instance.start()) {
    case platform::SingleInstance::Role::Primary:
        break;
    case platform::SingleInstance::Role::Secondary:
        return 0;
    case platform::SingleInstance::Role::Failed:
        return LaunchRefusal::refuseWithoutInstanceLock(instance.failureReason(), instance.failure());
    }

    ApplicationDelegate delegate;
    QObject::connect(&instance, &platform::SingleInstance::reopenRequested, &delegate, [&delegate] {
        bool hasVisibleWindows = false;
        for (const QWidget *window : QApplication::topLevelWidgets())
            hasVisibleWindows = hasVisibleWindows || window->isVisible();
        delegate.applicationShouldHandleReopen(hasVisibleWindows);
    });
    // False: the start stopped (no battery), or a termination came while a start-up alert was open.
    if (!delegate.launch())
        return platform::TerminationSignals::hasFailedToSave() ? 1 : 0;
    // Only for the tests that drive the real program (AMPERVALE_WINDOW_PROBE=1).
    WindowProbe::installIfRequested(&delegate);
    // A lost display ends the process from inside the platform: the saves still run.
    platform::TerminationSignals::saveOnUnorderedExit();
    const int status = application.exec();
    return status == 0 && platform::TerminationSignals::hasFailedToSave() ? 1 : status;
}

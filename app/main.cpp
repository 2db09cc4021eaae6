// Ampervale: one process per user. A second start asks the running one to come forward and ends.

#include "app/ApplicationDelegate.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(ApplicationDelegate::kApplicationName);
    QApplication::setDesktopFileName(QStringLiteral("ampervale"));
    // The application keeps watching the battery with every window closed; it ends by its Quit
    // command, a termination signal or the end of the session.
    QApplication::setQuitOnLastWindowClosed(false);

    platform::SingleInstance instance(QStringLiteral("Ampervale"));
    if (instance.start() == platform::SingleInstance::Role::Secondary)
        return 0;

    ApplicationDelegate delegate;
    QObject::connect(&instance, &platform::SingleInstance::reopenRequested, &delegate, [&delegate] {
        bool hasVisibleWindows = false;
        for (const QWidget *window : QApplication::topLevelWidgets())
            hasVisibleWindows = hasVisibleWindows || window->isVisible();
        delegate.applicationShouldHandleReopen(hasVisibleWindows);
    });
    if (!delegate.launch())
        return 0;
    return application.exec();
}

// A small application for the termination tests: it switches the diagnostic logger on with a report
// on the Desktop folder given as its argument, runs the library's start-up sequence, says "ready" on
// standard output and runs its event loop until it is told to terminate. With "hang" as its second
// argument it hangs in its terminate path instead, after saying "hung".

#include "support/QVSApplicationDelegate.h"

#include "platform/Defaults.h"
#include "platform/Folders.h"
#include "platform/core/NotificationCenter.h"
#include "platform/fake/FakeDefaults.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("AMPERVALE_REGISTRY");
    QApplication app(argc, argv);
    const bool hang = argc == 3 && qstrcmp(argv[2], "hang") == 0;
    if (argc != 2 && !hang) {
        std::fprintf(stderr, "usage: termination_child <desktop folder> [hang]\n");
        return 2;
    }
    platform::Folders::setDesktopOverride(QFile::decodeName(argv[1]));
    platform::Defaults::setShared(std::make_unique<platform::FakeDefaults>());
    platform::Defaults::shared().setValue(QStringLiteral("SCSLEnable"),
        QVariantMap{{QStringLiteral("Subsystems"), QStringList{QStringLiteral("Application")}},
                    {QStringLiteral("Categories"), QStringList{QStringLiteral("info")}}});

    QVSApplicationDelegate delegate;
    delegate.setInternationalApplicationName(QStringLiteral("Child"), 1, 0x100, QStringLiteral("x"), QString());
    delegate.setupApplicationSupport();

    QObject observer;
    if (hang) {
        platform::NotificationCenter::defaultCenter().addObserver(
            &observer, platform::kApplicationWillTerminateNotification, nullptr, [](const platform::Notification &) {
                std::printf("hung\n");
                std::fflush(stdout);
                for (;;)
                    ::pause();
            });
    }

    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

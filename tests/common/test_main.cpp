#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests never inherit the user's registry dump: a test that wants one sets it up itself.
    qunsetenv("AMPERVALE_REGISTRY");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // Every test program carries the bundle's resources (linked in through ampervale_platform).
    for (const char *resource : {":/Info.plist", ":/strings/en/Localizable.plist"}) {
        if (!QFile::exists(QString::fromLatin1(resource))) {
            qCritical("The bundle resource %s is missing from this test program.", resource);
            return 1;
        }
    }
    return RUN_ALL_TESTS();
}

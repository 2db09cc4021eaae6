#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests never inherit the user's registry dump: a test that wants one sets it up itself.
    qunsetenv("AMPERVALE_REGISTRY");
    // Nor write into the user's own folders: what Qt and the libraries keep for the user (the file
    // dialog's state, caches) goes to this run's temporary folders. A test that needs other folders
    // sets them itself.
    QTemporaryDir userFolders(QDir::tempPath() + QStringLiteral("/ampervale-test-user-XXXXXX"));
    if (!userFolders.isValid()) {
        qCritical("No temporary folder for the user's folders: %s", qPrintable(userFolders.errorString()));
        return 1;
    }
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, QFile::encodeName(userFolders.filePath(QString::fromLatin1(name).toLower())));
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

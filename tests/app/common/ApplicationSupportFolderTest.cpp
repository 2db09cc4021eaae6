/*
 * Tests that ApplicationSupportFolder prepares its folder on demand, working in a fresh temporary
 * home. SetUp points the test environment's support folder at share/Ampervale inside that home, so
 * each test starts with neither the folder nor its parent on disk. Asking for the path must create
 * nothing. Preparing for a file name must create the folder with its parents, and succeed again
 * without logging. Blocked paths must fail with a distinct log message each, and an empty name
 * must fail without creating or logging anything.
 */
#include "common/ScopedTestEnvironment.h"
#include "app/common/ApplicationSupportFolder.h"

#include "platform/Folders.h"
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace Folders = platform::Folders;
using platform::LogCapture;

namespace {

class ApplicationSupportFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder path is built on the temporary directory, so SetUp stops here if it could not
        // be created.
        ASSERT_TRUE(m_home.isValid());
        // Neither "share" nor "Ampervale" exists yet, so the first use has to create two levels of
        // folders.
        m_folder = m_home.filePath("share/Ampervale");
        testEnvironment.setApplicationSupportFolder(m_folder);
    }

    // Members are destroyed in reverse order, so the environment outlives the temporary directory
    // it points into.
    ScopedTestEnvironment testEnvironment;
    QTemporaryDir m_home;
    QString m_folder;
};

TEST_F(ApplicationSupportFolderTest, FolderIsCreatedWithItsParentsOnFirstUse)
{
    EXPECT_EQ(ApplicationSupportFolder::pathOfApplicationSupportFolder(), m_folder);
    EXPECT_FALSE(QFileInfo::exists(m_folder));   // asking for the path creates nothing
    LogCapture log;
    // The first call creates the folder and the second meets it already there; the empty log shows
    // that neither call warned.
    EXPECT_TRUE(ApplicationSupportFolder::prepareFolderToUseFileWithName("BatteryHistory-X.qvsbth"));
    EXPECT_TRUE(QFileInfo(m_folder).isDir());
    EXPECT_TRUE(ApplicationSupportFolder::prepareFolderToUseFileWithName("BatteryHistory-X.qvsbth"));
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST_F(ApplicationSupportFolderTest, BlockedPathsAreRefusedWithTheirMessages)
{
    // A plain file where the folder should be.
    ASSERT_TRUE(QDir().mkpath(m_home.filePath("share")));
    {
        // Only "share" was made, so this creates a plain file under the folder's own name.
        QFile f(m_folder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    LogCapture log;
    EXPECT_FALSE(ApplicationSupportFolder::prepareFolderToUseFileWithName("A.bin"));
    EXPECT_TRUE(log.contains("Cannot work with persistent data: folder path blocked by user file."));

    // A folder where the file should be; a plain file there is fine.
    ASSERT_TRUE(QFile::remove(m_folder));
    // With the file gone, mkpath creates the support folder and a directory named A.bin inside it.
    ASSERT_TRUE(QDir().mkpath(m_folder + "/A.bin"));
    EXPECT_FALSE(ApplicationSupportFolder::prepareFolderToUseFileWithName("A.bin"));
    EXPECT_TRUE(log.contains("Cannot work with persistent data: destination path blocked by user folder."));
    {
        QFile f(m_folder + "/B.bin");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A plain file already at the destination is accepted.
    EXPECT_TRUE(ApplicationSupportFolder::prepareFolderToUseFileWithName("B.bin"));

    // A folder that cannot be created (its parent is a plain file).
    testEnvironment.setApplicationSupportFolder(m_folder + "/B.bin/Ampervale");
    // mkpath cannot descend through the plain file B.bin, so creating the folder fails; the same
    // capture still holds the earlier messages.
    EXPECT_FALSE(ApplicationSupportFolder::prepareFolderToUseFileWithName("A.bin"));
    EXPECT_TRUE(log.contains("Cannot work with persistent data: support folder could not be created."));
}

TEST_F(ApplicationSupportFolderTest, EmptyNameIsRefusedSilently)
{
    LogCapture log;
    // The folder must not be created for an empty name, so the name is checked before any disk
    // work.
    EXPECT_FALSE(ApplicationSupportFolder::prepareFolderToUseFileWithName(QString()));
    EXPECT_FALSE(QFileInfo::exists(m_folder));
    EXPECT_TRUE(log.messages().isEmpty());
}

} // namespace

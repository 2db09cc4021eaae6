/*
 * Checks ReportFile::createExclusive, which gives back a status (Created, NameTaken or Failed), a
 * file on success and an error text on failure. It only ever makes a new file: an existing file, a
 * symlink (dangling or not) or a folder under the name counts as NameTaken and is left untouched,
 * while other failures, such as a missing parent folder, are Failed.
 */
#include "platform/ReportFile.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace platform;

namespace {

using test_files::readFile;
using test_files::writeFile;

} // namespace

TEST(ReportFile, CreatesANewPrivateFileWhoseLinesReachTheDiskAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Report.txt"));
    ReportFile::CreateResult result = ReportFile::createExclusive(path);
    ASSERT_EQ(result.status, ReportFile::Status::Created);
    ASSERT_TRUE(result.file);
    // Qt shows the running user's bits next to the owner bits; masking those out leaves exactly
    // owner read and write, so group and others get nothing.
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(result.file->writeLine(QStringLiteral("first línea")));
    // Line-buffered: the line is in the file without a flush, as it would be after a crash.
    EXPECT_EQ(readFile(path), QByteArray("first l\xc3\xad" "nea\n"));
    EXPECT_TRUE(result.file->writeLine(QStringLiteral("second")));
    EXPECT_EQ(readFile(path), QByteArray("first l\xc3\xad" "nea\nsecond\n"));
}

TEST(ReportFile, NeverOpensOrFollowsWhatAlreadyHasTheName)
{
    QTemporaryDir dir;
    const QString precious = dir.filePath(QStringLiteral("precious"));
    writeFile(precious, "keep me");
    const QString existing = dir.filePath(QStringLiteral("existing.txt"));
    writeFile(existing, "old report");
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(precious, link));
    const QString dangling = dir.filePath(QStringLiteral("dangling.txt"));
    const QString danglingTarget = dir.filePath(QStringLiteral("would-be-created"));
    ASSERT_TRUE(QFile::link(danglingTarget, dangling));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.txt")));

    // A regular file, a link to one, a dangling link and a folder all count as taken names.
    for (const QString &path : {existing, link, dangling, dir.filePath(QStringLiteral("folder.txt"))}) {
        SCOPED_TRACE(path.toStdString());
        const ReportFile::CreateResult result = ReportFile::createExclusive(path);
        EXPECT_EQ(result.status, ReportFile::Status::NameTaken);
        EXPECT_FALSE(result.file);
        EXPECT_FALSE(result.error.isEmpty());
    }
    EXPECT_EQ(readFile(precious), QByteArray("keep me"));
    EXPECT_EQ(readFile(existing), QByteArray("old report"));
    // The dangling link was not followed, so its target was never created.
    EXPECT_FALSE(QFileInfo::exists(danglingTarget));
}

TEST(ReportFile, OtherFailuresAreNotTakenNames)
{
    QTemporaryDir dir;
    // The parent folder does not exist, so the failure is Failed, not NameTaken.
    const ReportFile::CreateResult result = ReportFile::createExclusive(dir.filePath(QStringLiteral("missing/Report.txt")));
    EXPECT_EQ(result.status, ReportFile::Status::Failed);
    EXPECT_FALSE(result.file);
    EXPECT_FALSE(result.error.isEmpty());
}

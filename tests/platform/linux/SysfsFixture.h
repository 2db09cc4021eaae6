/*
 * Copies a named fixture tree into a temporary directory that lives as long as the object, then
 * gives paths into the copy and edits a supply's uevent file. Tests build readers on root() and
 * change the copy with setAttribute, copySupplyFrom and removeSupply, so the fixture sources stay
 * as they are. Every edit rewrites the whole uevent file.
 */
#pragma once
// A writable copy of a fixture sysfs tree (tests/fixtures/sysfs/<name>) in a temporary folder,
// so that a test can change attributes, add and remove supplies.

#include "common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class SysfsFixture
{
public:
    static QString path(const QString &name) { return QStringLiteral(AMPERVALE_FIXTURES "/sysfs/") + name; }

    explicit SysfsFixture(const QString &name)
    {
        // A temporary directory that cannot be made fails the test, but construction still goes
        // on.
        EXPECT_TRUE(m_dir.isValid());
        copyTree(path(name), m_dir.path());
    }
    QString root() const { return m_dir.path(); }
    QString supplyDir(const QString &supply) const { return root() + "/class/power_supply/" + supply; }

    void writeUevent(const QString &supply, const QByteArray &text) const
    {
        test_files::writeFile(supplyDir(supply) + "/uevent", text);
    }
    QByteArray uevent(const QString &supply) const { return test_files::readFile(supplyDir(supply) + "/uevent"); }
    // Replaces one "POWER_SUPPLY_<KEY>=" line (appends it when missing).
    void setAttribute(const QString &supply, const QByteArray &key, const QByteArray &value) const
    {
        // Splitting on '\n' keeps a trailing empty piece, so the join restores a final newline.
        QList<QByteArray> lines = uevent(supply).split('\n');
        const QByteArray prefix = "POWER_SUPPLY_" + key + "=";
        bool replaced = false;
        for (QByteArray &l : lines) {
            // Every matching line is replaced, not only the first.
            if (l.startsWith(prefix)) {
                l = prefix + value;
                replaced = true;
            }
        }
        // A missing key goes on the first line: setting CAPACITY to 70 on a file without it puts
        // "POWER_SUPPLY_CAPACITY=70" at the top.
        if (!replaced)
            lines.insert(0, prefix + value);
        writeUevent(supply, lines.join('\n'));
    }
    void copySupplyFrom(const QString &fixture, const QString &supply) const
    {
        // Brings in a supply from another fixture under the same name. QFile::copy does not
        // overwrite, so files already in the target stay.
        copyTree(path(fixture) + "/class/power_supply/" + supply, supplyDir(supply));
    }
    void removeSupply(const QString &supply) const { QDir(supplyDir(supply)).removeRecursively(); }

private:
    // Creates the target, parents included, before copying, then recurses into each subdirectory.
    static void copyTree(const QString &from, const QString &to)
    {
        QDir().mkpath(to);
        QDir src(from);
        for (const QFileInfo &fi : src.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot)) {
            if (fi.isDir())
                copyTree(fi.filePath(), to + "/" + fi.fileName());
            else
                QFile::copy(fi.filePath(), to + "/" + fi.fileName());
        }
    }

    QTemporaryDir m_dir;
};

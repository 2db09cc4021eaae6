#pragma once
// A writable copy of a fixture sysfs tree (tests/fixtures/sysfs/<name>) in a temporary folder,
// so that a test can change attributes, add and remove supplies.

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
        EXPECT_TRUE(m_dir.isValid());
        copyTree(path(name), m_dir.path());
    }
    QString root() const { return m_dir.path(); }
    QString supplyDir(const QString &supply) const { return root() + "/class/power_supply/" + supply; }

    void writeUevent(const QString &supply, const QByteArray &text) const
    {
        QDir().mkpath(supplyDir(supply));
        QFile f(supplyDir(supply) + "/uevent");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray uevent(const QString &supply) const
    {
        QFile f(supplyDir(supply) + "/uevent");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces one "POWER_SUPPLY_<KEY>=" line (appends it when missing).
    void setAttribute(const QString &supply, const QByteArray &key, const QByteArray &value) const
    {
        QList<QByteArray> lines = uevent(supply).split('\n');
        const QByteArray prefix = "POWER_SUPPLY_" + key + "=";
        bool replaced = false;
        for (QByteArray &l : lines) {
            if (l.startsWith(prefix)) {
                l = prefix + value;
                replaced = true;
            }
        }
        if (!replaced)
            lines.insert(0, prefix + value);
        writeUevent(supply, lines.join('\n'));
    }
    void copySupplyFrom(const QString &fixture, const QString &supply) const
    {
        copyTree(path(fixture) + "/class/power_supply/" + supply, supplyDir(supply));
    }
    void removeSupply(const QString &supply) const { QDir(supplyDir(supply)).removeRecursively(); }

private:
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

#pragma once
// A temporary folder holding small shell scripts for child-process tests, and a wait helper.

#include "common/TestFiles.h"
#include "common/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

class ScriptDir
{
public:
    ScriptDir() { EXPECT_TRUE(m_dir.isValid()); }

    // The canonical path of a file in the folder (which need not exist).
    QString path(const QString &name) const { return QDir(QDir(m_dir.path()).canonicalPath()).filePath(name); }

    // Writes "#!/bin/sh" and body into name with the given mode; answers its path.
    QString script(const QString &name, const QByteArray &body,
                   QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                              | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                              | QFile::ExeOther) const
    {
        return file(name, "#!/bin/sh\n" + body + "\n", mode);
    }

    QString file(const QString &name, const QByteArray &contents,
                 QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                           | QFile::ReadOther) const
    {
        const QString p = path(name);
        test_files::writeFile(p, contents);
        EXPECT_TRUE(QFile::setPermissions(p, mode));
        return p;
    }

    QString folder(const QString &name) const
    {
        QDir(m_dir.path()).mkpath(name);
        return path(name);
    }

private:
    QTemporaryDir m_dir;
};

/*
 * SupportTest prepares each test: its members set TZ to UTC and create a temporary Desktop before
 * SetUp runs. SetUp then points the environment at that Desktop and installs a TestIdentity as the
 * current application identity. TearDown removes the identity and the shared logger again. Its
 * helpers switch the logger on through the defaults and read report files line by line.
 * UrlRecorder captures URLs handed to QDesktopServices for chosen schemes.
 */
#pragma once
// The scoped test environment with a temporary Desktop, in-memory defaults, a fake clock at
// 2023-11-14 22:13:20 UTC shown in UTC, and a registered application identity, for tests of the
// logger and the delegate.

#include "support/QVSSimpleCustomerSiteLogger.h"

#include "common/ScopedEnv.h"
#include "common/ScopedTestEnvironment.h"

#include "platform/ApplicationIdentity.h"
#include "platform/Defaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <memory>

class TestIdentity : public platform::ApplicationIdentity
{
public:
    QString applicationName() const override { return name; }
    bool isRunningInSandbox() override { return sandboxed; }
    // This matches the prefix of reportPath's default file name, "Tester-Report.txt".
    QString name = QStringLiteral("Tester");
    bool sandboxed = false;
};

class SupportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::tzset();
        ASSERT_TRUE(desktop.isValid());
        testEnvironment.setDesktopFolder(desktop.path());
        // The identity is a member, so TearDown must clear it before the fixture dies.
        platform::ApplicationIdentity::setCurrent(&identity);
    }

    void TearDown() override
    {
        // The identity is cleared only if it is still ours, so an identity installed by the test
        // itself is left alone.
        if (platform::ApplicationIdentity::current() == &identity)
            platform::ApplicationIdentity::setCurrent(nullptr);
        // This stops a logger shared by one test from carrying over into the next.
        QVSSimpleCustomerSiteLogger::setSharedLogger(nullptr);
    }

    // Switches the logger on through the user defaults.
    static void enableThroughDefaults(const QStringList &subsystems, const QStringList &categories,
                                      bool disableReportFile = false)
    {
        platform::Defaults::shared().setValue(QStringLiteral("SCSLEnable"),
            QVariantMap{{QStringLiteral("Subsystems"), subsystems}, {QStringLiteral("Categories"), categories},
                        {QStringLiteral("DisableReportFile"), disableReportFile}});
    }

    QString reportPath(const QString &fileName = QStringLiteral("Tester-Report.txt")) const
    {
        return QDir(desktop.path()).filePath(fileName);
    }

    static QStringList lines(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<no file>")};
        QStringList out = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        // A final newline would otherwise leave an empty last entry. A missing file gives a single
        // "<no file>" entry, so comparisons fail visibly.
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }

    // This is the fake clock's time in UTC, the prefix expected on report lines.
    static QString stamped(const QString &text) { return QStringLiteral("2023-11-14T22:13:20 ") + text; }

    ScopedTestEnvironment testEnvironment;
    ScopedEnv utc{"TZ", "UTC"};
    QTemporaryDir desktop;
    TestIdentity identity;
};

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

// Receives the URLs that would be opened for its schemes while it lives.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    explicit UrlRecorder(const QStringList &schemes) : m_schemes(schemes)
    {
        // Each URL with one of these schemes goes to the slot named "open".
        for (const QString &scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlRecorder() override
    {
        // Unsetting the handlers keeps QDesktopServices from calling a destroyed recorder.
        for (const QString &scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }

private:
    QStringList m_schemes;
};

#include "platform/SettingsApplication.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace platform;

namespace {

class SettingsApplicationLookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("applications")));
        ASSERT_TRUE(QDir(system.path()).mkpath(QStringLiteral("applications")));
    }

    static void entry(const QTemporaryDir &folder, const QString &name, const QByteArray &text)
    {
        QFile f(folder.filePath(QStringLiteral("applications/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    std::optional<QString> lookup(const QString &desktops, const QStringList &languages = {})
    {
        return SettingsApplication::localizedName(desktops.split(QLatin1Char(':'), Qt::SkipEmptyParts),
                                                  {home.path(), system.path()}, languages);
    }

    QTemporaryDir home;
    QTemporaryDir system;
};

const QByteArray kKdeEntry =
    "[Desktop Entry]\n"
    "# comment\n"
    "Name=System Settings\n"
    "Name[de]=Systemeinstellungen\n"
    "Name[de_CH]=Systemeinstellungen (CH)\n"
    "Name[sr@latin]=Sistemske\\spostavke\n"
    "Exec=systemsettings\n"
    "[Desktop Action Other]\n"
    "Name[fr]=Autre\n";

} // namespace

TEST_F(SettingsApplicationLookup, NameInTheFirstMatchingLanguage)
{
    entry(system, QStringLiteral("systemsettings.desktop"), kKdeEntry);
    const struct { QStringList languages; const char *name; } cases[] = {
        {{}, "System Settings"},
        {{QStringLiteral("C")}, "System Settings"},
        {{QStringLiteral("de_DE.UTF-8")}, "Systemeinstellungen"},
        {{QStringLiteral("de_CH.UTF-8@euro")}, "Systemeinstellungen (CH)"},
        {{QStringLiteral("sr_RS@latin")}, "Sistemske postavke"},
        {{QStringLiteral("fr_FR"), QStringLiteral("de")}, "Systemeinstellungen"},   // not the other group's
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lookup(QStringLiteral("KDE"), c.languages), std::optional<QString>(QString::fromUtf8(c.name)));
    }
}

TEST_F(SettingsApplicationLookup, TheCurrentDesktopChoosesTheEntry)
{
    entry(system, QStringLiteral("systemsettings.desktop"), kKdeEntry);
    entry(system, QStringLiteral("gnome-control-center.desktop"), "[Desktop Entry]\nName=Settings\n");
    EXPECT_EQ(lookup(QStringLiteral("ubuntu:GNOME")), std::optional<QString>(QStringLiteral("Settings")));
    EXPECT_EQ(lookup(QStringLiteral("KDE")), std::optional<QString>(QStringLiteral("System Settings")));
    EXPECT_EQ(lookup(QStringLiteral("XFCE")), std::nullopt);   // a known desktop without its entry
    // An unknown desktop tries every known entry, GNOME's first.
    EXPECT_EQ(lookup(QStringLiteral("Sway")), std::optional<QString>(QStringLiteral("Settings")));
}

TEST_F(SettingsApplicationLookup, TheUsersEntryComesFirstAndHiddenRemovesIt)
{
    entry(system, QStringLiteral("gnome-control-center.desktop"), "[Desktop Entry]\nName=Settings\n");
    entry(home, QStringLiteral("gnome-control-center.desktop"), "[Desktop Entry]\nName=My Settings\n");
    EXPECT_EQ(lookup(QStringLiteral("GNOME")), std::optional<QString>(QStringLiteral("My Settings")));
    entry(home, QStringLiteral("gnome-control-center.desktop"), "[Desktop Entry]\nName=My Settings\nHidden=true\n");
    EXPECT_EQ(lookup(QStringLiteral("GNOME")), std::nullopt);
    entry(system, QStringLiteral("org.gnome.Settings.desktop"), "[Desktop Entry]\nName=Einstellungen\n");
    EXPECT_EQ(lookup(QStringLiteral("GNOME")), std::optional<QString>(QStringLiteral("Einstellungen")));
}

TEST_F(SettingsApplicationLookup, NothingFoundGivesNothing)
{
    EXPECT_EQ(lookup(QStringLiteral("KDE")), std::nullopt);
    entry(system, QStringLiteral("systemsettings.desktop"), "[Other Group]\nName=Wrong\n");
    EXPECT_EQ(lookup(QStringLiteral("KDE")), std::nullopt);
}

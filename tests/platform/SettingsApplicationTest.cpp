/*
 * Tests two lookups over desktop entry files written into two temporary data folders: a settings
 * application's localized name, and a power-settings panel with its program and arguments. Each
 * fixture splits a colon-separated desktop list, skipping empty parts, and passes the home folder
 * before the system folder, so an entry in home shadows one of the same name in system. The power
 * fixture also fills a temporary folder with executable scripts and passes it as the only program
 * search path. The tests check which entry wins, how the language list picks a Name key, and when
 * nothing is found.
 */
#include "platform/SettingsApplication.h"

#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace platform;

namespace {

// Gives each test a fresh pair of data folders, removed with the fixture, and helpers to write
// entries and run the name lookup.
class SettingsApplicationLookup : public ::testing::Test
{
protected:
    // Entries live in an applications subfolder of each data folder, so a failed mkpath stops the
    // test before any write goes nowhere.
    void SetUp() override
    {
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("applications")));
        ASSERT_TRUE(QDir(system.path()).mkpath(QStringLiteral("applications")));
    }

    // The Hidden test writes the same name twice and expects the second text to be the one read.
    static void entry(const QTemporaryDir &folder, const QString &name, const QByteArray &text)
    {
        test_files::writeFile(folder.filePath(QStringLiteral("applications/") + name), text);
    }

    // For example, "ubuntu:GNOME" gives two desktop names and "" gives none. Listing home before
    // system is what lets a user's entry take precedence.
    std::optional<QString> lookup(const QString &desktops, const QStringList &languages = {})
    {
        return SettingsApplication::localizedName(desktops.split(QLatin1Char(':'), Qt::SkipEmptyParts),
                                                  {home.path(), system.path()}, languages);
    }

    // Searched first, in the place of the user's data folder.
    QTemporaryDir home;
    QTemporaryDir system;
};

// Has a plain Name, a language key, a language_country key and a modifier key whose value uses the
// \s escape for a space. It also has a second group whose Name[fr] must not count, because only
// the [Desktop Entry] group is read.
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
    // The expectations trace the fallbacks. An empty list and "C" give the plain Name. de_DE.UTF-8
    // has no exact key, so it falls back to Name[de]. de_CH.UTF-8@euro falls back to Name[de_CH].
    // sr_RS@latin matches Name[sr@latin] with \s read as a space. With fr_FR then de, fr only
    // exists in the other group, so the second language decides.
    const struct { QStringList languages; const char *name; } cases[] = {
        {{}, "System Settings"},
        {{QStringLiteral("C")}, "System Settings"},
        {{QStringLiteral("de_DE.UTF-8")}, "Systemeinstellungen"},
        {{QStringLiteral("de_CH.UTF-8@euro")}, "Systemeinstellungen (CH)"},
        {{QStringLiteral("sr_RS@latin")}, "Sistemske postavke"},
        {{QStringLiteral("fr_FR"), QStringLiteral("de")}, "Systemeinstellungen"},   // not the other group's
    };
    for (const auto &c : cases) {
        // Labels any failure with the expected name, since the cases share one loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lookup(QStringLiteral("KDE"), c.languages), std::optional<QString>(QString::fromUtf8(c.name)));
    }
}

TEST_F(SettingsApplicationLookup, TheCurrentDesktopChoosesTheEntry)
{
    entry(system, QStringLiteral("systemsettings.desktop"), kKdeEntry);
    entry(system, QStringLiteral("gnome-control-center.desktop"), "[Desktop Entry]\nName=Settings\n");
    // Only the GNOME part of the list is expected to choose an entry.
    EXPECT_EQ(lookup(QStringLiteral("ubuntu:GNOME")), std::optional<QString>(QStringLiteral("Settings")));
    EXPECT_EQ(lookup(QStringLiteral("KDE")), std::optional<QString>(QStringLiteral("System Settings")));
    // A known desktop whose own entry is missing gives nothing and does not fall back to another
    // desktop's entry.
    EXPECT_EQ(lookup(QStringLiteral("XFCE")), std::nullopt);   // a known desktop without its entry
    // An unknown desktop tries every known entry, GNOME's first.
    EXPECT_EQ(lookup(QStringLiteral("Sway")), std::optional<QString>(QStringLiteral("Settings")));
}

// Hidden=true in the user's entry hides the system entry of the same file name rather than letting
// the lookup fall through to it. A different file name for the same desktop is still found
// afterwards.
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

// Both a missing file and a file without a [Desktop Entry] group give nullopt.
TEST_F(SettingsApplicationLookup, NothingFoundGivesNothing)
{
    EXPECT_EQ(lookup(QStringLiteral("KDE")), std::nullopt);
    entry(system, QStringLiteral("systemsettings.desktop"), "[Other Group]\nName=Wrong\n");
    EXPECT_EQ(lookup(QStringLiteral("KDE")), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// The desktop's power settings

namespace {

// Adds a folder of fake installed programs, because a power panel counts only when its Exec
// program is found there.
class PowerSettingsLookup : public SettingsApplicationLookup
{
protected:
    void SetUp() override
    {
        SettingsApplicationLookup::SetUp();
        // Two installed programs; "absent-program" is not there.
        for (const char *name : {"gnome-control-center", "xfce4-power-manager-settings"}) {
            // Each script is just a shell header made owner-executable. absent-program is
            // deliberately left out so that MATE's entry cannot resolve.
            QFile program(bin.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(program.open(QIODevice::WriteOnly));
            program.write("#!/bin/sh\n");
            program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }

    // Passes bin as the only search path, so the expected program path is a file inside it.
    std::optional<SettingsApplication::PowerSettingsEntry> find(const QString &desktops,
                                                                const QStringList &languages = {})
    {
        return SettingsApplication::powerSettings(desktops.split(QLatin1Char(':'), Qt::SkipEmptyParts),
                                                  {home.path(), system.path()}, languages, {bin.path()});
    }

    QTemporaryDir bin;
};

} // namespace

// The GNOME entry checks three things: a field code such as %U is dropped, NoDisplay=true does not
// exclude a panel, and the program resolves to its full path in bin. The XFCE entry checks that a
// quoted argument stays one word and that %% becomes a single %.
TEST_F(PowerSettingsLookup, EachDesktopFindsItsOwnPanelWithItsProgramAndArguments)
{
    entry(system, QStringLiteral("gnome-power-panel.desktop"),
          "[Desktop Entry]\nName=Power\nName[de]=Energie\nExec=gnome-control-center power %U\nNoDisplay=true\n");
    entry(system, QStringLiteral("xfce4-power-manager-settings.desktop"),
          "[Desktop Entry]\nName=Power Manager & Co\nExec=xfce4-power-manager-settings \"--a b\" 100%%\n");
    entry(system, QStringLiteral("mate-power-preferences.desktop"),
          "[Desktop Entry]\nName=Power Management\nExec=absent-program\n");

    // The language list picks Name[de] here just as in the name lookup.
    const auto gnome = find(QStringLiteral("ubuntu:GNOME"), {QStringLiteral("de_DE.UTF-8")});
    ASSERT_TRUE(gnome.has_value());
    EXPECT_EQ(gnome->name, QStringLiteral("Energie"));
    EXPECT_EQ(gnome->program, bin.filePath(QStringLiteral("gnome-control-center")));
    EXPECT_EQ(gnome->arguments, QStringList{QStringLiteral("power")});   // the field code is dropped

    const auto xfce = find(QStringLiteral("XFCE"));
    ASSERT_TRUE(xfce.has_value());
    EXPECT_EQ(xfce->name, QStringLiteral("Power Manager & Co"));
    EXPECT_EQ(xfce->arguments, (QStringList{QStringLiteral("--a b"), QStringLiteral("100%")}));

    // MATE's program is not installed, KDE's entry is missing: nothing for them.
    EXPECT_FALSE(find(QStringLiteral("MATE")).has_value());
    EXPECT_FALSE(find(QStringLiteral("KDE")).has_value());
    // An unknown desktop tries every known panel in order.
    const auto any = find(QStringLiteral("Unknown"));
    ASSERT_TRUE(any.has_value());
    EXPECT_EQ(any->arguments, QStringList{QStringLiteral("power")});
}

// Hidden in home removes the system panel of the same name. An Exec line with an unterminated
// quote makes its entry not count either.
TEST_F(PowerSettingsLookup, HiddenOrMalformedEntriesDoNotCount)
{
    entry(home, QStringLiteral("gnome-power-panel.desktop"),
          "[Desktop Entry]\nName=Power\nExec=gnome-control-center power\nHidden=true\n");
    entry(system, QStringLiteral("gnome-power-panel.desktop"),
          "[Desktop Entry]\nName=Power\nExec=gnome-control-center power\n");
    EXPECT_FALSE(find(QStringLiteral("GNOME")).has_value());   // the user's entry removes it
    entry(system, QStringLiteral("xfce4-power-manager-settings.desktop"),
          "[Desktop Entry]\nName=Power\nExec=\"xfce4-power-manager-settings\n");   // unterminated quote
    EXPECT_FALSE(find(QStringLiteral("XFCE")).has_value());
}

// A program path that does not exist makes the start return false and fill the error text.
TEST_F(PowerSettingsLookup, StartingAProgramThatCannotRunFails)
{
    SettingsApplication::PowerSettingsEntry entry{QStringLiteral("Power"), bin.filePath(QStringLiteral("missing")), {}};
    QString error;
    EXPECT_FALSE(SettingsApplication::startPowerSettings(entry, &error));
    EXPECT_FALSE(error.isEmpty());
}

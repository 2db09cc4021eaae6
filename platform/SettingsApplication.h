#pragma once
// The desktop's settings application, as its desktop entry names it.
//
// The desktops named by XDG_CURRENT_DESKTOP (a colon-separated list, first preferred) choose the
// entries to look for; with no known desktop every known entry is tried in the order below:
//   GNOME, Unity, Budgie   org.gnome.Settings.desktop, gnome-control-center.desktop
//   KDE                    systemsettings.desktop, org.kde.systemsettings.desktop
//   XFCE                   xfce-settings-manager.desktop, xfce4-settings-manager.desktop
//   X-Cinnamon, Cinnamon   cinnamon-settings.desktop
//   MATE                   mate-control-center.desktop
//   LXQt                   lxqt-config.desktop
// Each entry is looked up in the "applications" folder of XDG_DATA_HOME (an absolute one, else
// ~/.local/share), then of each folder of XDG_DATA_DIRS (else /usr/local/share:/usr/share); the first
// readable one counts. An entry marked Hidden=true counts as removed. Its name is the "Name" key of
// the [Desktop Entry] group in the first matching language (lang_COUNTRY@MODIFIER, lang_COUNTRY,
// lang@MODIFIER, lang), else the plain "Name".

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

namespace SettingsApplication {

// The localized name for the current environment and the user's interface languages; nullopt when no
// settings application is found or its entry names none.
std::optional<QString> localizedName();

// The same lookup with every input given (tests): desktops as in XDG_CURRENT_DESKTOP, the data
// folders to search in order, and the languages in order of preference ("de_DE", "de", ...).
std::optional<QString> localizedName(const QStringList &desktops, const QStringList &dataFolders,
                                     const QStringList &languages);

// The desktop's power settings: the panel of its settings application for battery and power, as
// the panel's desktop entry names and starts it:
//   GNOME, Unity, Budgie   gnome-power-panel.desktop
//   KDE                    kcm_powerdevilprofilesconfig.desktop, powerdevilprofilesconfig.desktop
//   XFCE                   xfce4-power-manager-settings.desktop
//   MATE                   mate-power-preferences.desktop
// Entries are looked up as above (with no known desktop, all in this order). An entry counts when
// its Exec program is found (an absolute path, or a name on the search path); the field codes of
// Exec are dropped. Its name is the localized "Name" ("" when it has none).
struct PowerSettingsEntry
{
    QString name;
    QString program;   // absolute path
    QStringList arguments;
};
std::optional<PowerSettingsEntry> powerSettings();
// The same with every input given; searchPath empty: PATH.
std::optional<PowerSettingsEntry> powerSettings(const QStringList &desktops, const QStringList &dataFolders,
                                                const QStringList &languages, const QStringList &searchPath);
// Starts the entry's program with its arguments as a process of its own, without a shell. False
// (and *error when given) when it cannot be started.
bool startPowerSettings(const PowerSettingsEntry &entry, QString *error = nullptr);

} // namespace SettingsApplication
} // namespace platform

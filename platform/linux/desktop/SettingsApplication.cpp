/*
 * Finds the desktop's settings application and its power settings by reading freedesktop .desktop
 * files. Candidate file names come from tables keyed by the XDG_CURRENT_DESKTOP names, or from the
 * whole table when no name matches. Each candidate is looked for under applications/ in each data
 * folder in order, and the first readable file decides that candidate. The name is taken from the
 * most specific Name[locale] key for the user's languages, then from Name. For the power settings,
 * the Exec line is split into words and its program must be found on the search path. The
 * overloads without arguments gather these inputs from the environment on each call.
 */
#include "platform/SettingsApplication.h"

#include "platform/HomeFolder.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QSet>

namespace platform {

namespace {

// desktops is matched without regard to case against the parts of XDG_CURRENT_DESKTOP. entries are
// file names, tried in order.
struct DesktopEntries
{
    QStringList desktops;
    QStringList entries;
};

const QList<DesktopEntries> &knownEntries()
{
    static const QList<DesktopEntries> table = {
        {{QStringLiteral("GNOME"), QStringLiteral("Unity"), QStringLiteral("Budgie")},
         {QStringLiteral("org.gnome.Settings.desktop"), QStringLiteral("gnome-control-center.desktop")}},
        {{QStringLiteral("KDE")},
         {QStringLiteral("systemsettings.desktop"), QStringLiteral("org.kde.systemsettings.desktop")}},
        {{QStringLiteral("XFCE")},
         {QStringLiteral("xfce-settings-manager.desktop"), QStringLiteral("xfce4-settings-manager.desktop")}},
        {{QStringLiteral("X-Cinnamon"), QStringLiteral("Cinnamon")}, {QStringLiteral("cinnamon-settings.desktop")}},
        {{QStringLiteral("MATE")}, {QStringLiteral("mate-control-center.desktop")}},
        {{QStringLiteral("LXQt")}, {QStringLiteral("lxqt-config.desktop")}},
    };
    return table;
}

QStringList candidateEntries(const QStringList &desktops)
{
    // Ordered by desktop, then by table row, without duplicates. For example, "ubuntu:GNOME"
    // matches nothing for "ubuntu" and gives the two GNOME entries.
    QStringList out;
    for (const QString &desktop : desktops) {
        for (const DesktopEntries &known : knownEntries()) {
            if (known.desktops.contains(desktop, Qt::CaseInsensitive)) {
                for (const QString &e : known.entries)
                    if (!out.contains(e))
                        out.append(e);
            }
        }
    }
    // When no desktop is recognised, or the list is empty, every entry in the table is tried in
    // table order.
    if (out.isEmpty()) {
        for (const DesktopEntries &known : knownEntries())
            out += known.entries;
    }
    return out;
}

// The keys of the [Desktop Entry] group; nullopt when the file cannot be read.
std::optional<QHash<QString, QString>> readDesktopEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 256 KiB are read; keys beyond that are not seen.
    const QByteArray bytes = file.read(256 * 1024);
    QHash<QString, QString> keys;
    bool inGroup = false;
    for (const QByteArray &rawLine : bytes.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header stops collecting keys until [Desktop Entry] appears again.
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines with no '=' and lines whose key would be empty.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // The first value of a repeated key wins.
        if (!keys.contains(key))
            keys.insert(key, line.mid(eq + 1).trimmed());
    }
    return keys;
}

// lang_COUNTRY.ENCODING@MODIFIER -> the keys to try, most specific first.
QStringList localeKeys(const QString &language)
{
    // Worked example: "sr_RS.UTF-8@latin" gives the modifier "latin", drops ".UTF-8", splits off
    // the country "RS" and leaves "sr". The keys are sr_RS@latin, sr_RS, sr@latin, sr.
    QString lang = language;
    // "en-US" is handled like "en_US".
    lang.replace(QLatin1Char('-'), QLatin1Char('_'));
    QString modifier;
    if (const qsizetype at = lang.indexOf(QLatin1Char('@')); at >= 0) {
        modifier = lang.mid(at + 1);
        lang.truncate(at);
    }
    if (const qsizetype dot = lang.indexOf(QLatin1Char('.')); dot >= 0)
        lang.truncate(dot);
    QString country;
    if (const qsizetype us = lang.indexOf(QLatin1Char('_')); us >= 0) {
        country = lang.mid(us + 1);
        lang.truncate(us);
    }
    QStringList keys;
    // A value with no language part, such as "" or "_US", yields no keys.
    if (lang.isEmpty())
        return keys;
    if (!country.isEmpty() && !modifier.isEmpty())
        keys << lang + QLatin1Char('_') + country + QLatin1Char('@') + modifier;
    if (!country.isEmpty())
        keys << lang + QLatin1Char('_') + country;
    if (!modifier.isEmpty())
        keys << lang + QLatin1Char('@') + modifier;
    keys << lang;
    return keys;
}

QString unescape(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar n = value.at(++i);
        switch (n.unicode()) {
        case 's': out.append(QLatin1Char(' ')); break;
        case 'n': out.append(QLatin1Char('\n')); break;
        case 't': out.append(QLatin1Char('\t')); break;
        case 'r': out.append(QLatin1Char('\r')); break;
        // Any other escaped character stands for itself, so a doubled backslash becomes a single
        // one.
        default: out.append(n); break;
        }
    }
    return out;
}

QStringList splitPaths(const QByteArray &value)
{
    QStringList out;
    // Empty parts are dropped: "a::b:" gives a and b.
    for (const QString &p : QString::fromLocal8Bit(value).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        out.append(p);
    return out;
}

} // namespace

std::optional<QString> SettingsApplication::localizedName(const QStringList &desktops,
                                                          const QStringList &dataFolders,
                                                          const QStringList &languages)
{
    // Entries form the outer loop and folders the inner one, so for each entry the first folder
    // that holds a readable file decides. Earlier folders, the user's data home first, therefore
    // shadow later ones.
    for (const QString &entry : candidateEntries(desktops)) {
        for (const QString &folder : dataFolders) {
            const auto keys = readDesktopEntry(folder + QStringLiteral("/applications/") + entry);
            if (!keys)
                continue;
            // A hidden entry skips the remaining folders for that entry and moves on to the next
            // entry.
            if (keys->value(QStringLiteral("Hidden")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                break;   // removed by the user or the system: this entry does not count
            // Languages are tried in order, each from its most specific key to its least; the
            // first non-empty Name[...] value is returned.
            for (const QString &language : languages) {
                for (const QString &locale : localeKeys(language)) {
                    const QString localized = keys->value(QStringLiteral("Name[%1]").arg(locale));
                    if (!localized.isEmpty())
                        return unescape(localized);
                }
            }
            const QString name = keys->value(QStringLiteral("Name"));
            if (!name.isEmpty())
                return unescape(name);
            // A readable file without any name also moves on to the next entry, not to the next
            // folder.
            break;
        }
    }
    return std::nullopt;
}

namespace {

struct LookupInputs
{
    QStringList desktops, folders, languages;
};

// XDG_CURRENT_DESKTOP, the XDG data folders and the user's interface languages.
LookupInputs environmentInputs()
{
    const QStringList desktops = QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP"))
                                     .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QStringList folders;
    // The user's data home comes first so that its files shadow the system ones.
    if (const QString dataHome = HomeFolder::dataHome(); !dataHome.isEmpty())
        folders << dataHome;
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    // The two standard folders are used when XDG_DATA_DIRS is unset or empty.
    folders += dataDirs.isEmpty() ? QStringList{QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}
                                  : splitPaths(dataDirs);

    QStringList languages;
    // Only the first of LC_ALL, LC_MESSAGES and LANG that is set is used.
    for (const QByteArray &var : {QByteArrayLiteral("LC_ALL"), QByteArrayLiteral("LC_MESSAGES"), QByteArrayLiteral("LANG")}) {
        const QByteArray v = qgetenv(var.constData());
        if (!v.isEmpty()) {
            languages << QString::fromLocal8Bit(v);
            break;
        }
    }
    const QByteArray languageList = qgetenv("LANGUAGE");
    if (!languageList.isEmpty())
        languages = splitPaths(languageList) + languages;
    return {desktops, folders, languages};
}

} // namespace

std::optional<QString> SettingsApplication::localizedName()
{
    const LookupInputs in = environmentInputs();
    return localizedName(in.desktops, in.folders, in.languages);
}

// ---------------------------------------------------------------------------------------------
// The power settings

namespace {

const QList<DesktopEntries> &powerEntries()
{
    static const QList<DesktopEntries> table = {
        {{QStringLiteral("GNOME"), QStringLiteral("Unity"), QStringLiteral("Budgie")},
         {QStringLiteral("gnome-power-panel.desktop")}},
        {{QStringLiteral("KDE")},
         {QStringLiteral("kcm_powerdevilprofilesconfig.desktop"), QStringLiteral("powerdevilprofilesconfig.desktop")}},
        {{QStringLiteral("XFCE")}, {QStringLiteral("xfce4-power-manager-settings.desktop")}},
        {{QStringLiteral("MATE")}, {QStringLiteral("mate-power-preferences.desktop")}},
    };
    return table;
}

// The words of an Exec value (quoted words with their escapes, field codes dropped); empty when
// the value is malformed.
QStringList execWords(const QString &exec)
{
    QStringList words;
    QString word;
    // inWord records that a word has begun even if it is still empty, so a quoted "" yields an
    // empty word.
    bool inWord = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                word.append(exec.at(++i));
            } else {
                word.append(c);
            }
        } else if (c == QLatin1Char('"')) {
            quoted = inWord = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            const QChar code = exec.at(++i);
            if (code == QLatin1Char('%'))
                word.append(code);
            inWord = inWord || code == QLatin1Char('%');
        } else {
            word.append(c);
            inWord = true;
        }
    }
    // An unclosed quote gives no words, which leaves no program, so that entry is skipped.
    if (quoted)
        return {};
    if (inWord)
        words.append(word);
    return words;
}

} // namespace

std::optional<SettingsApplication::PowerSettingsEntry>
SettingsApplication::powerSettings(const QStringList &desktops, const QStringList &dataFolders,
                                   const QStringList &languages, const QStringList &searchPath)
{
    QStringList candidates, all;
    // Collects the entries of every row matching any desktop, plus all entries as the fallback
    // when none matches.
    for (const DesktopEntries &known : powerEntries()) {
        bool wanted = false;
        for (const QString &desktop : desktops)
            wanted = wanted || known.desktops.contains(desktop, Qt::CaseInsensitive);
        if (wanted)
            candidates += known.entries;
        all += known.entries;
    }
    if (candidates.isEmpty())
        candidates = all;
    for (const QString &entry : candidates) {
        for (const QString &folder : dataFolders) {
            const auto keys = readDesktopEntry(folder + QStringLiteral("/applications/") + entry);
            if (!keys)
                continue;
            if (keys->value(QStringLiteral("Hidden")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                break;
            // The Exec value is unescaped before it is split. An empty searchPath makes
            // findExecutable use the system PATH.
            QStringList words = execWords(unescape(keys->value(QStringLiteral("Exec"))));
            const QString program = words.isEmpty() ? QString() : QStandardPaths::findExecutable(words.takeFirst(), searchPath);
            // Moves on to the next entry, not the next folder.
            if (program.isEmpty())
                break;   // its program is not installed
            QString name;
            // The first non-empty localized name across all languages wins, then Name. If both are
            // missing the entry is still returned, with an empty name.
            for (const QString &language : languages) {
                for (const QString &locale : localeKeys(language)) {
                    if (name.isEmpty())
                        name = keys->value(QStringLiteral("Name[%1]").arg(locale));
                }
            }
            if (name.isEmpty())
                name = keys->value(QStringLiteral("Name"));
            // The words after the program become its arguments.
            return PowerSettingsEntry{unescape(name), program, words};
        }
    }
    return std::nullopt;
}

std::optional<SettingsApplication::PowerSettingsEntry> SettingsApplication::powerSettings()
{
    const LookupInputs in = environmentInputs();
    return powerSettings(in.desktops, in.folders, in.languages, {});
}

bool SettingsApplication::startPowerSettings(const PowerSettingsEntry &entry, QString *error)
{
    QProcess process;
    process.setProgram(entry.program);
    process.setArguments(entry.arguments);
    // Standard input comes from the null device, so the settings program does not read from this
    // process's input.
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    if (error)
        *error = process.errorString();
    return false;
}

} // namespace platform

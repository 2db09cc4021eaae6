#include "platform/linux/process/LiveDefaults.h"

#include "platform/HomeFolder.h"
#include "platform/core/Log.h"
#include "platform/core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

namespace {

bool isTextValue(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

// A key or dictionary member name that QSettings can keep as it stands (it splits at slashes).
bool isPlainKey(const QString &key)
{
    return !key.isEmpty() && !key.contains(QLatin1Char('/')) && !key.contains(QLatin1Char('\\'));
}

bool canWriteAsGroup(const QVariantMap &map)
{
    if (map.isEmpty())
        return false;   // an empty group would not exist in the file
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!isPlainKey(it.key()))
            return false;
        if (it.value().typeId() == QMetaType::QVariantMap && !it.value().toMap().isEmpty()
            && !canWriteAsGroup(it.value().toMap()))
            return false;
    }
    return true;
}

// The form a value takes in the file: lists of texts as QStringList ("a, b"), an empty list as "".
QVariant fileForm(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        bool allText = true;
        for (const QVariant &e : list)
            allText = allText && isTextValue(e);
        if (allText)
            return fileForm(QVariant(Defaults::stringListFrom(value)));
    }
    if (value.typeId() == QMetaType::QStringList && value.toStringList().isEmpty())
        return QString();   // QSettings would write an empty list as "no value"
    return value;
}

class LiveDefaults : public Defaults
{
public:
    // unusablePath names the file by its bytes when path is "" (its folder cannot be used).
    explicit LiveDefaults(const QString &path, const QByteArray &unusablePath = {}) : m_path(path)
    {
        if (path.isEmpty()) {
            // No file: nothing is read or written anywhere else, and the user is told.
            qCCritical(lcSettings).noquote()
                << QStringLiteral("Defaults: the settings file %1 cannot be used (its folder can be neither made "
                                  "nor opened); the settings of this run are kept in memory only.")
                       .arg(SafeFile::shownPathOfBytes(unusablePath));
            m_readOnly = true;
            SafeFile::noteFileByBytes(unusablePath, SafeFile::FileTrouble::CannotSave,
                                      QStringLiteral("its folder can be neither made nor opened"));
            return;
        }
        // Every state of the path first: a file or a folder on the way that may not be read is left
        // alone, and so is a file that could be read but not written.
        const SafeFile::PathCheck check = SafeFile::checkPath(path);
        switch (check.state) {
        case SafeFile::PathState::NoPermission:
            keepInMemoryOnly(check.reason, check.blockingFolder);
            return;
        case SafeFile::PathState::Loop:
        case SafeFile::PathState::Unusable:
        case SafeFile::PathState::Folder:
            keepInMemoryOnly(check.state == SafeFile::PathState::Folder ? QStringLiteral("it is a folder") : check.reason,
                             {});
            return;
        case SafeFile::PathState::Missing:
        case SafeFile::PathState::File:
            if (!check.canSave) {
                keepUnsaved(check.saveReason, check.state == SafeFile::PathState::File);
                return;
            }
            break;
        case SafeFile::PathState::Special:
            break;
        }
        const QFileInfo info(path);
        SafeFile::makeFoldersFor(path);
        SafeFile::removeLeftoverTemporaryFiles(info.absolutePath(),
                                               [name = info.fileName()](const QString &own) { return own == name; });
        removeLeftOverLock();
        // A named pipe would block the read for ever; a file with lines that cannot be parsed would
        // be written over with only what could be read from it; a file this process may not read
        // would be taken for an empty one and written over with the defaults.
        QString why;
        QVariantMap readable;   // what could be read of a file with lines that cannot be parsed
        if (SafeFile::isSpecialFile(path)) {
            why = QStringLiteral("it is not a regular file");
        } else {
            open();
            m_settings->allKeys();   // reads the file now, so that its status is known
            if (m_settings->status() == QSettings::AccessError) {
                // It could not be opened after all: left alone like a file without permission.
                m_settings.reset();
                keepInMemoryOnly(QStringLiteral("it cannot be opened"), {});
                return;
            }
            if (m_settings->status() != QSettings::NoError) {
                // QSettings reads every line it understands and only then reports the others (a
                // comment "# ...", a line without "=") as a format error.
                readable = readGroup();
                why = readable.isEmpty() ? QStringLiteral("it cannot be parsed")
                                         : QStringLiteral("some of its lines cannot be parsed");
            }
        }
        if (!why.isEmpty()) {
            m_settings.reset();
            // A link to a regular file (a dotfile kept elsewhere) stays: what it leads to is copied
            // aside and then emptied through the link, so the link keeps working.
            const bool isLink = !SafeFile::isSpecialFile(path) && QFileInfo(path).isSymLink();
            QString error;
            if (!SafeFile::moveUnreadableFileAside(path, why).isEmpty()
                && (!isLink || SafeFile::writeAtomically(path, QByteArray(), &error))) {
                open();
                if (readable.isEmpty()) {
                    qCCritical(lcSettings).noquote() << "Defaults: the settings start empty";
                } else {
                    writeGroup(readable);
                    synchronize();
                    qCWarning(lcSettings).noquote()
                        << "Defaults: the settings keep the" << m_settings->allKeys().size()
                        << "values that could be read";
                }
            } else {
                qCCritical(lcSettings).noquote()
                    << "Defaults: the settings file" << SafeFile::shownPath(path)
                    << "could not be read and could not be renamed aside"
                    << (error.isEmpty() ? QString() : QStringLiteral("or emptied (%1)").arg(error))
                    << "; changes are kept in memory only";
                m_readOnly = true;
                m_memory = readable;
                SafeFile::noteFile(path, SafeFile::FileTrouble::CannotSave,
                                   QStringLiteral("it cannot be read and cannot be set aside"));
            }
        }
    }

    void synchronize() override
    {
        if (m_readOnly)
            return;
        m_settings->sync();
        // The status stays once an error happened: one line, not one per later write.
        if (m_settings->status() != QSettings::NoError && !m_reportedWriteError) {
            m_reportedWriteError = true;
            qCCritical(lcSettings).noquote() << "Defaults: could not write the settings file" << SafeFile::shownPath(m_path);
            SafeFile::noteFile(m_path, SafeFile::FileTrouble::SaveFailed, SafeFile::checkPath(m_path).saveReason);
        }
    }

protected:
    QVariant storedValue(const QString &key) const override
    {
        if (m_readOnly)
            return m_memory.value(key);
        if (!isPlainKey(key))
            return {};
        if (m_settings->contains(key)) {
            const QVariant v = m_settings->value(key);
            if (v.isValid())
                return v;
        }
        if (m_settings->childGroups().contains(key)) {
            m_settings->beginGroup(key);
            const QVariantMap map = readGroup();
            m_settings->endGroup();
            return map;
        }
        return {};
    }

    bool hasStoredValue(const QString &key) const override
    {
        return storedValue(key).isValid();
    }

    void store(const QString &key, const QVariant &value) override
    {
        if (m_readOnly) {
            m_memory.insert(key, value);
            return;
        }
        if (!isPlainKey(key)) {
            qCWarning(lcSettings).noquote() << "Defaults: the key" << key << "cannot be stored in the settings file";
            return;
        }
        m_settings->remove(key);   // the key and any group of that name
        if (value.typeId() == QMetaType::QVariantMap && canWriteAsGroup(value.toMap())) {
            m_settings->beginGroup(key);
            writeGroup(value.toMap());
            m_settings->endGroup();
        } else {
            m_settings->setValue(key, fileForm(value));
        }
        if (!writesDeferred())
            synchronize();
    }

    void erase(const QString &key) override
    {
        if (m_readOnly) {
            m_memory.remove(key);
            return;
        }
        if (!isPlainKey(key))
            return;
        m_settings->remove(key);
        if (!writesDeferred())
            synchronize();
    }

private:
    // A settings file this process may not read is not damaged: it is neither renamed nor written
    // in this run (no QSettings is ever opened on it, so nothing can sync over it); the settings
    // of the run live in memory, and the user is told once.
    void keepInMemoryOnly(const QString &reason, const QString &blockingFolder)
    {
        qCCritical(lcSettings).noquote()
            << QStringLiteral("Defaults: the settings file %1 cannot be read (%2%3); it is left as it is and not "
                              "written in this run, and the settings of this run are kept in memory only.")
                   .arg(SafeFile::shownPath(m_path), reason,
                        blockingFolder.isEmpty() ? QString()
                                                 : QStringLiteral(": the folder %1 cannot be entered")
                                                       .arg(SafeFile::shownPath(blockingFolder)));
        m_readOnly = true;
        SafeFile::noteFileWithoutPermission(
            m_path, blockingFolder.isEmpty()
                        ? QString()
                        : QStringLiteral("the folder %1 cannot be entered").arg(SafeFile::shownPath(blockingFolder)));
    }

    // A settings file that can be read but not written (or a missing one that cannot be made) is
    // read and left exactly as it is; the settings of this run live in memory, and the user is told.
    void keepUnsaved(const QString &reason, bool exists)
    {
        if (exists) {
            open();
            m_memory = readGroup();
            m_settings.reset();
        }
        qCCritical(lcSettings).noquote()
            << QStringLiteral("Defaults: the settings file %1 cannot be saved (%2); it is left as it is, and the "
                              "settings of this run are kept in memory only.")
                   .arg(SafeFile::shownPath(m_path), reason);
        m_readOnly = true;
        SafeFile::noteFile(m_path, SafeFile::FileTrouble::CannotSave, reason);
    }

    void open()
    {
        m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    }

    // QSettings guards each write of the file with "<file>.lock" and waits for a lock that names no
    // live process to grow old (30 s), for ever while it names a live one. Only the process that
    // holds the single-instance lock opens the live store, so a lock found now was left by a run
    // that ended while writing (an empty or cut file, or one naming a process id used again).
    void removeLeftOverLock()
    {
        const QString lock = m_path + QStringLiteral(".lock");
        const QFileInfo info(lock);
        if (!info.exists() && !info.isSymLink())
            return;
        if (info.isDir() && !info.isSymLink()) {
            qCCritical(lcSettings).noquote() << "Defaults: a folder" << lock
                                             << "is in the way of the settings lock; changes cannot be written";
            return;
        }
        if (QFile::remove(lock))
            qCWarning(lcSettings).noquote() << "Defaults: removed the settings lock" << lock << "left by an earlier run";
        else
            qCCritical(lcSettings).noquote() << "Defaults: the settings lock" << lock << "left by an earlier run cannot be removed";
    }

    QVariantMap readGroup() const
    {
        QVariantMap map;
        for (const QString &k : m_settings->childKeys()) {
            const QVariant v = m_settings->value(k);
            if (v.isValid())
                map.insert(k, v);
        }
        for (const QString &g : m_settings->childGroups()) {
            if (map.contains(g))
                continue;   // a plain value wins over a group of the same name
            m_settings->beginGroup(g);
            map.insert(g, readGroup());
            m_settings->endGroup();
        }
        return map;
    }

    void writeGroup(const QVariantMap &map)
    {
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QVariant &v = it.value();
            if (v.typeId() == QMetaType::QVariantMap && !v.toMap().isEmpty()) {
                m_settings->beginGroup(it.key());
                writeGroup(v.toMap());
                m_settings->endGroup();
            } else {
                m_settings->setValue(it.key(), fileForm(v));
            }
        }
    }

    QString m_path;
    std::unique_ptr<QSettings> m_settings;   // beginGroup/endGroup pairs only, also in const reads
    bool m_readOnly = false;                 // the file is left alone: values live in m_memory
    bool m_reportedWriteError = false;
    QVariantMap m_memory;
};

} // namespace

std::unique_ptr<Defaults> createLiveDefaults(const QString &path)
{
    if (!path.isEmpty())
        return std::make_unique<LiveDefaults>(path);
    // Not QStandardPaths: Qt 6.4 takes a relative XDG_CONFIG_HOME as it stands and turns a HOME that
    // is not UTF-8 into another folder's name. A folder that can be neither made nor opened is not
    // swapped for another: the settings then live in memory.
    const QString configHome = HomeFolder::configHome();
    if (configHome.isEmpty())
        return std::make_unique<LiveDefaults>(QString(), HomeFolder::configHomeBytes() + "/Ampervale/Ampervale.conf");
    return std::make_unique<LiveDefaults>(configHome + QStringLiteral("/Ampervale/Ampervale.conf"));
}

} // namespace platform

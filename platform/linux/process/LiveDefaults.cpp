#include "platform/linux/process/LiveDefaults.h"

#include "platform/Clock.h"
#include "platform/FileNotes.h"
#include "platform/HomeFolder.h"
#include "platform/core/Log.h"
#include "platform/core/PathPolicy.h"
#include "platform/core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

namespace {

const QString kSettingsFile = QStringLiteral("Defaults: the settings file");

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
    explicit LiveDefaults(const QString &path, const QByteArray &unusablePath = {}, const QString &whyNot = {})
        : m_path(path)
    {
        if (path.isEmpty()) {
            // No file: nothing is read or written anywhere else, and the user is told.
            qCCritical(lcSettings).noquote()
                << QStringLiteral("Defaults: the settings file %1 cannot be used (its folder can be neither made "
                                  "nor opened: %2); the settings of this run are kept in memory only.")
                       .arg(SafeFile::shownPathOfBytes(unusablePath), whyNot);
            m_readOnly = true;
            FileNotes::shared().noteByBytes(unusablePath, SafeFile::FileTrouble::CannotUse, whyNot);
            return;
        }
        // What is done with the path, by its state: the one policy of every store. A path that is
        // not saved in this run is left exactly as it is, and the settings live in memory.
        const PathPolicy::Decision decision = PathPolicy::startUsing(FileNotes::shared(), path, kSettingsFile);
        if (!decision.save) {
            if (decision.read) {
                open();
                m_memory = readGroup();
                m_settings.reset();
            }
            m_readOnly = true;
            return;
        }
        const QFileInfo info(path);
        QString whyNotMade;
        if (!SafeFile::makeFoldersFor(path, &whyNotMade))
            qCWarning(lcSettings).noquote() << QStringLiteral("Defaults: the folder of %1 cannot be made: %2.")
                                                   .arg(SafeFile::shownPath(path), whyNotMade);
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
                qCCritical(lcSettings).noquote()
                    << QStringLiteral("Defaults: the settings file %1 cannot be opened; it is left as it is and not "
                                      "written in this run, and the settings of this run are kept in memory only.")
                           .arg(SafeFile::shownPath(m_path));
                m_readOnly = true;
                FileNotes::shared().noteWithoutPermission(m_path, QStringLiteral("it cannot be opened"));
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
            if (!SafeFile::moveUnreadableFileAside(path, why, Clock::shared().now()).isEmpty()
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
                FileNotes::shared().note(path, SafeFile::FileTrouble::CannotSave,
                                   QStringLiteral("it cannot be read and cannot be set aside"));
            }
        }
    }

    void synchronize() override
    {
        if (m_readOnly)
            return;
        // Checked before each write: a folder made in the file's place, a link turned to another
        // account's file, are failed saves; the changes wait in memory for a later save.
        if (!PathPolicy::maySave(FileNotes::shared(), m_path, kSettingsFile)) {
            holdBack();
            return;
        }
        if (!m_settings) {
            open();
            m_settings->clear();
            writeGroup(std::exchange(m_memory, {}));
        }
        errno = 0;
        m_settings->sync();
        const int systemError = errno;   // QSettings keeps the system's reason to itself
        if (m_settings->status() != QSettings::NoError) {
            QString reason = SafeFile::checkPath(m_path).saveReason;
            if (reason.isEmpty())
                reason = systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError))
                                          : QStringLiteral("the file could not be written");
            PathPolicy::saveFailed(FileNotes::shared(), m_path, kSettingsFile, reason);
            holdBack();
        } else {
            PathPolicy::saved(FileNotes::shared(), m_path);
        }
    }

protected:
    QVariant storedValue(const QString &key) const override
    {
        if (!m_settings)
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
        if (!m_settings) {   // held back after a failed save
            m_memory.insert(key, value);
            if (!writesDeferred())
                synchronize();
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
        if (m_settings)
            m_settings->remove(key);
        else
            m_memory.remove(key);
        if (!writesDeferred())
            synchronize();
    }

private:
    // After a failed save the values wait in memory, and the QSettings that holds them is set apart
    // for good: it would otherwise write them by itself (at its next update, or when destroyed),
    // through whatever is at the path by then.
    void holdBack()
    {
        if (!m_settings)
            return;
        m_memory = readGroup();
        QSettings *settings = m_settings.release();
        settings->moveToThread(nullptr);   // no more events: never written, never destroyed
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
    // m_settings is null while the file is left alone, or held back after a failed save: the values
    // then live in m_memory.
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
    QString whyNot;
    const QString configHome = HomeFolder::configHome(&whyNot);
    if (configHome.isEmpty())
        return std::make_unique<LiveDefaults>(QString(), HomeFolder::configHomeBytes() + "/Ampervale/Ampervale.conf",
                                              whyNot);
    return std::make_unique<LiveDefaults>(configHome + QStringLiteral("/Ampervale/Ampervale.conf"));
}

} // namespace platform

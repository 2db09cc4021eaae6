#include "app/common/WindowRestoration.h"

#include "app/common/Logging.h"

#include "platform/Defaults.h"
#include "platform/core/Log.h"

const QString WindowRestoration::kRestorationKey = QStringLiteral("NSWindowRestoration");

WindowRestoration &WindowRestoration::shared()
{
    static auto *restoration = new WindowRestoration;   // never destroyed
    return *restoration;
}

QString WindowRestoration::frameKey(const QString &identifier)
{
    return QStringLiteral("NSWindow Frame ") + identifier;
}

QString WindowRestoration::stateKey(const QString &identifier)
{
    return QStringLiteral("NSWindow State ") + identifier;
}

void WindowRestoration::registerRestorationClass(const QString &className, RestorationClass restore)
{
    m_classes.insert(className, std::move(restore));
}

void WindowRestoration::setRestorationClass(QWidget *window, const QString &identifier, const QString &className,
                                            StateEncoder encode, StateDecoder decode)
{
    if (!window || identifier.isEmpty())
        return;
    m_participants.insert(identifier, Participant{window, className, std::move(encode), std::move(decode)});
}

QString WindowRestoration::identifierOfWindow(const QWidget *window) const
{
    for (auto it = m_participants.cbegin(); it != m_participants.cend(); ++it)
        if (it->window == window)
            return it.key();
    return QString();
}

bool WindowRestoration::restoreFrame(QWidget *window, const QString &identifier) const
{
    const QVariant frame = platform::Defaults::shared().value(frameKey(identifier));
    if (!window || frame.typeId() != QMetaType::QByteArray)
        return false;
    return window->restoreGeometry(frame.toByteArray());
}

void WindowRestoration::saveWindows() const
{
    platform::Defaults &defaults = platform::Defaults::shared();
    QVariantMap open;
    for (auto it = m_participants.cbegin(); it != m_participants.cend(); ++it) {
        QWidget *window = it->window;
        if (!window)
            continue;
        defaults.setValue(frameKey(it.key()), window->saveGeometry());
        if (it->encode)
            defaults.setValue(stateKey(it.key()), it->encode());
        if (window->isVisible())
            open.insert(it.key(), it->className);
    }
    defaults.setValue(kRestorationKey, open);
}

QList<QWidget *> WindowRestoration::restoreWindows()
{
    platform::Defaults &defaults = platform::Defaults::shared();
    const QVariantMap saved = defaults.dictionaryValue(kRestorationKey);
    QList<QWidget *> shown;
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        const QString identifier = it.key();
        const QString className = platform::Defaults::stringFrom(it.value());
        const auto restore = m_classes.constFind(className);
        if (restore == m_classes.cend()) {
            qCWarning(lcApp, "WindowRestoration: no restoration class \"%s\" for the window \"%s\".",
                      qUtf8Printable(className), qUtf8Printable(identifier));
            continue;
        }
        const Answer answer = (*restore)(identifier);
        if (!answer.window) {
            qCWarning(lcApp, "WindowRestoration: cannot restore the window \"%s\" (%s %lld).",
                      qUtf8Printable(identifier),
                      qUtf8Printable(answer.error ? answer.error->domain : QStringLiteral("no error")),
                      answer.error ? answer.error->code : 0LL);
            continue;
        }
        restoreFrame(answer.window, identifier);
        const auto participant = m_participants.constFind(identifier);
        if (participant != m_participants.cend() && participant->decode)
            participant->decode(defaults.dictionaryValue(stateKey(identifier)));
        answer.window->show();
        shown.append(answer.window);
    }
    return shown;
}

void WindowRestoration::reset()
{
    m_classes.clear();
    m_participants.clear();
}

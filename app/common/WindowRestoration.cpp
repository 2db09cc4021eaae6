#include "app/common/WindowRestoration.h"

#include "app/common/Logging.h"

#include "platform/Defaults.h"
#include "platform/core/Log.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <climits>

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
    if (!window->restoreGeometry(frame.toByteArray()))
        return false;
    fitIntoScreen(window);
    return true;
}

void WindowRestoration::fitIntoScreen(QWidget *window)
{
    // A frame saved on a monitor that is gone, or a settings file's absurd numbers, would put the
    // window where nobody sees it, or make it larger than any screen.
    if (!window || window->isMaximized() || window->isFullScreen())
        return;
    // In 64 bits: the saved corners may be anywhere in the 32-bit range.
    const QRect frame = window->geometry();
    const qint64 left = frame.left(), top = frame.top();
    const qint64 frameWidth = qint64(frame.right()) - left + 1;
    const qint64 frameHeight = qint64(frame.bottom()) - top + 1;
    const auto toInt = [](qint64 v) { return int(std::clamp<qint64>(v, INT_MIN, INT_MAX)); };
    QScreen *screen = QGuiApplication::screenAt(QPoint(toInt(left + frameWidth / 2), toInt(top + frameHeight / 2)));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    const int width = int(qMax<qint64>(qMin<qint64>(frameWidth, available.width()), qMin(minimum.width(), available.width())));
    const int height = int(qMax<qint64>(qMin<qint64>(frameHeight, available.height()), qMin(minimum.height(), available.height())));
    const int x = int(std::clamp<qint64>(left, available.x(), qint64(available.x()) + available.width() - width));
    const int y = int(std::clamp<qint64>(top, available.y(), qint64(available.y()) + available.height() - height));
    if (QPoint(x, y) == frame.topLeft() && width == frameWidth && height == frameHeight)
        return;
    qCInfo(lcApp).noquote() << QStringLiteral("WindowRestoration: the saved frame %1,%2 %3x%4 is fitted into the "
                                              "screen as %5,%6 %7x%8.")
                                   .arg(left).arg(top).arg(frameWidth).arg(frameHeight)
                                   .arg(x).arg(y).arg(width).arg(height);
    // The frame's corner, not the content's: the title bar stays on the screen.
    window->resize(width, height);
    window->move(x, y);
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

#include "app/common/WindowRestoration.h"

#include "app/common/Logging.h"
#include "app/common/WindowSizeHints.h"

#include "platform/Defaults.h"
#include "platform/core/Log.h"

#include <QDataStream>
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
    return applyFrame(window, frame.toByteArray());
}

namespace {

// The window's own area as QWidget::saveGeometry wrote it, for a window that was neither maximized nor
// full screen; nullopt otherwise.
std::optional<QRect> savedWindowArea(const QByteArray &frame)
{
    QDataStream stream(frame);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0, minor = 0;
    QRect frameGeometry, normalGeometry, geometry;
    qint32 screen = 0, screenWidth = 0;
    quint8 maximized = 0, fullScreen = 0;
    stream >> magic >> major >> minor >> frameGeometry >> normalGeometry >> screen >> maximized >> fullScreen;
    if (major > 1 || minor >= 1)
        stream >> screenWidth;
    if (major >= 3)
        stream >> geometry;
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB || maximized || fullScreen)
        return std::nullopt;
    const QRect area = major >= 3 ? geometry : normalGeometry;
    return area.isValid() ? std::optional<QRect>(area) : std::nullopt;
}

} // namespace

bool WindowRestoration::applyFrame(QWidget *window, const QByteArray &frame)
{
    if (!window || !window->restoreGeometry(frame))
        return false;
    // Exactly where it was: restoreGeometry moves a window whose title bar it takes for off the
    // screen (near the top or left edge, all the more at a scale factor, where the title bar is
    // fewer of the program's pixels) down and to the right; fitIntoScreen below fits what must be.
    if (const std::optional<QRect> area = savedWindowArea(frame))
        window->setGeometry(*area);
    WindowSizeHints::keepRestoredPlace(window);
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

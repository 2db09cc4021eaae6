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

// What QWidget::saveGeometry wrote of a window that was neither maximized nor full screen.
struct SavedArea
{
    QRect area;                           // the window's own area
    std::optional<QMargins> decoration;   // its frame around that area, when it had one
};

SavedArea savedArea(const QRect &area, const QRect &frameGeometry)
{
    // The frame as the window manager had made it; none for a window not framed yet (its frame is
    // its area) or numbers no frame has.
    constexpr int kLargestMargin = 512;
    const QMargins margins(area.left() - frameGeometry.left(), area.top() - frameGeometry.top(),
                           frameGeometry.right() - area.right(), frameGeometry.bottom() - area.bottom());
    const bool plausible = !margins.isNull() && frameGeometry.contains(area)
                           && std::max({margins.left(), margins.top(), margins.right(), margins.bottom()}) <= kLargestMargin;
    return {area, plausible ? std::optional<QMargins>(margins) : std::nullopt};
}

std::optional<SavedArea> savedWindowArea(const QByteArray &frame)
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
    if (!area.isValid())
        return std::nullopt;
    return savedArea(area, frameGeometry);
}

} // namespace

bool WindowRestoration::applyFrame(QWidget *window, const QByteArray &frame)
{
    if (!window || !window->restoreGeometry(frame))
        return false;
    // Exactly where it was: restoreGeometry moves a window whose title bar it takes for off the
    // screen (near the top or left edge, all the more at a scale factor, where the title bar is
    // fewer of the program's pixels) down and to the right; fitIntoScreen below fits what must be.
    const std::optional<SavedArea> saved = savedWindowArea(frame);
    if (saved)
        window->setGeometry(saved->area);
    WindowSizeHints::keepRestoredPlace(window);
    fitIntoScreen(window, saved ? saved->decoration : std::nullopt);
    return true;
}

QRect WindowRestoration::fittedArea(const QRect &area, const QMargins &decoration, const QSize &minimum,
                                    const QRect &available)
{
    // In 64 bits: the saved corners may be anywhere in the 32-bit range. One direction at a time:
    // the contents' start and length in, the contents' start and length out.
    const auto fit = [](qint64 start, qint64 length, int before, int after, int least, int areaStart,
                        int areaLength) -> std::pair<int, int> {
        const qint64 room = std::max<qint64>(0, qint64(areaLength) - before - after);
        const qint64 size = std::max<qint64>({std::min(length, room), qint64(least), 1});
        const qint64 frame = size + before + after;
        const qint64 frameStart = start - before;
        const qint64 placed = frame <= areaLength
                                  ? std::clamp<qint64>(frameStart, areaStart, qint64(areaStart) + areaLength - frame)
                                  : qint64(areaStart);
        return {int(std::clamp<qint64>(placed + before, INT_MIN, INT_MAX)), int(std::min<qint64>(size, INT_MAX))};
    };
    const qint64 left = area.left(), top = area.top();
    const auto [x, width] = fit(left, qint64(area.right()) - left + 1, decoration.left(), decoration.right(),
                                minimum.width(), available.x(), available.width());
    const auto [y, height] = fit(top, qint64(area.bottom()) - top + 1, decoration.top(), decoration.bottom(),
                                 minimum.height(), available.y(), available.height());
    return QRect(x, y, width, height);
}

void WindowRestoration::fitIntoScreen(QWidget *window, const std::optional<QMargins> &decoration)
{
    // A frame saved on a monitor that is gone, or a settings file's absurd numbers, would put the
    // window where nobody sees it, or make it larger than any screen; a window larger than its
    // screen would have its title bar above it.
    if (!window || window->isMaximized() || window->isFullScreen())
        return;
    const QRect area = window->geometry();
    const qint64 left = area.left(), top = area.top();
    const qint64 areaWidth = qint64(area.right()) - left + 1;
    const qint64 areaHeight = qint64(area.bottom()) - top + 1;
    const auto toInt = [](qint64 v) { return int(std::clamp<qint64>(v, INT_MIN, INT_MAX)); };
    QScreen *screen = QGuiApplication::screenAt(QPoint(toInt(left + areaWidth / 2), toInt(top + areaHeight / 2)));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The least size its layouts allow, as it will be on the screen: a window made smaller here and
    // grown by its layout once shown is moved again by the window manager (icewm puts a window larger
    // than the screen that changes its size at the screen's corner, title bar above it).
    const QSize minimum = WindowSizeHints::leastSize(window);
    const QRect available = screen->availableGeometry();
    // A frame saved before the window system told the window's frame: its own area lying in the
    // available area is all that is known to fit, and there it stays.
    if (!decoration && fittedArea(area, QMargins(), minimum, available) == area)
        return;
    const QMargins frame = decoration.value_or(WindowSizeHints::expectedDecoration(window));
    const QRect fitted = fittedArea(area, frame, minimum, available);
    if (fitted.topLeft() == area.topLeft() && fitted.width() == areaWidth && fitted.height() == areaHeight)
        return;
    qCInfo(lcApp).noquote() << QStringLiteral("WindowRestoration: the saved frame %1,%2 %3x%4 is fitted into the "
                                              "screen as %5,%6 %7x%8.")
                                   .arg(left).arg(top).arg(areaWidth).arg(areaHeight)
                                   .arg(fitted.x()).arg(fitted.y()).arg(fitted.width()).arg(fitted.height());
    // Its contents exactly there: the window manager frames them as worked out.
    window->setGeometry(fitted);
    WindowSizeHints::keepRestoredPlace(window);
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

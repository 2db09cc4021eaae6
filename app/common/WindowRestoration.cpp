#include "app/common/WindowRestoration.h"

#include "app/common/Logging.h"
#include "app/common/WindowSizeHints.h"

#include "platform/Defaults.h"
#include "platform/core/Log.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <utility>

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

QList<std::pair<QString, QString>> WindowRestoration::participants() const
{
    QList<std::pair<QString, QString>> list;
    for (auto it = m_participants.cbegin(); it != m_participants.cend(); ++it)
        list.append({it.key(), it->className});
    std::sort(list.begin(), list.end());
    return list;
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

// The frame a window had around its contents when its frame was saved.
constexpr const char *kSavedDecorationProperty = "ampervaleSavedDecoration";
// Set on a window whose saved frame no longer fitted and was fitted into a screen.
constexpr const char *kFittedProperty = "ampervaleFittedIntoScreen";
// The frame the user left a window with that had to be fitted into a screen (QWidget::saveGeometry),
// and the geometry the program gave it then: while it stays there, the frame left is the one saved,
// so that it comes back where it was left once that screen is back (a second monitor plugged in).
constexpr const char *kLeftFrameProperty = "ampervaleLeftFrame";
constexpr const char *kPlacedProperty = "ampervalePlacedGeometry";

// A fitted window has its place now: the frame it was left with stays saved until it moves.
void notePlaced(QWidget *window)
{
    if (window && window->property(kLeftFrameProperty).isValid())
        window->setProperty(kPlacedProperty, window->geometry());
}

// saved (QWidget::saveGeometry of window) with the frame the window manager set on window where the
// window system does not report it (its frame geometry is its own area), so that it comes back
// with it at the next start.
QByteArray withToldFrame(const QWidget *window, QByteArray saved)
{
    const QMargins told = WindowSizeHints::toldDecoration(window);
    if (told.isNull() || window->frameGeometry() != window->geometry() || !savedWindowArea(saved))
        return saved;
    QBuffer buffer(&saved);
    if (!buffer.open(QIODevice::ReadWrite) || !buffer.seek(8))   // past the magic number and version
        return saved;
    QDataStream stream(&buffer);
    stream.setVersion(QDataStream::Qt_4_0);
    stream << window->geometry().marginsAdded(told);
    return saved;
}

// The frame to save for window: the one it was left with while it stays where it was fitted.
QByteArray frameToSave(QWidget *window)
{
    const QVariant left = window->property(kLeftFrameProperty);
    if (left.isValid()) {
        const QRect placed = window->property(kPlacedProperty).toRect(), now = window->geometry();
        const int allowance = WindowSizeHints::roundingAllowance(window);
        const auto near = [&](int a, int b) { return std::abs(a - b) <= allowance; };
        if (near(placed.left(), now.left()) && near(placed.top(), now.top()) && near(placed.right(), now.right())
            && near(placed.bottom(), now.bottom()))
            return left.toByteArray();
        // Moved or resized since: where it is now, from now on.
        window->setProperty(kLeftFrameProperty, QVariant());
        window->setProperty(kPlacedProperty, QVariant());
    }
    return withToldFrame(window, window->saveGeometry());
}

bool staysOnTop(const QWidget *window)
{
    return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// The strip at the top of a window's frame that must stay in reach: its title bar and, below it,
// its menu bar, as wide as the frame.
QRect barsOf(const QWidget *window, const QRect &frame, const QMargins &decoration)
{
    int height = decoration.top();
    for (const QMenuBar *bar : window->findChildren<QMenuBar *>()) {
        if (bar->window() != window || !bar->isVisibleTo(const_cast<QWidget *>(window)) || bar->isNativeMenuBar())
            continue;
        // Before it is shown, as its layout will make it at the window's width (a narrow window's
        // menu bar takes more than one line).
        const int barHeight = window->isVisible() ? bar->height()
                                                  : std::max(bar->sizeHint().height(), bar->heightForWidth(window->width()));
        height = std::max(height, decoration.top() + bar->y() + barHeight);
    }
    return QRect(frame.left(), frame.top(), frame.width(), std::max(1, height));
}

// Windows on top that, each moved the least, still cover one another's title bars (five history
// windows fitted into the same corner of a smaller screen): laid out as a cascade instead, each one
// a title bar lower and further right than the one before, the whole cascade moved the least to
// where it covers no bar of the windows below it.
template<typename Placed>
void cascadeWhereOnTopCoverEachOther(QList<Placed> &placed)
{
    QList<qsizetype> onTop;
    QList<QRect> below;
    for (qsizetype i = 0; i < placed.size(); ++i) {
        if (staysOnTop(placed.at(i).window))
            onTop.append(i);
        else
            below.append(barsOf(placed.at(i).window, placed.at(i).frame, placed.at(i).decoration));
    }
    bool covering = false;
    if (std::any_of(onTop.cbegin(), onTop.cend(),
                    [&](qsizetype i) { return !placed.at(i).window->property(kFittedProperty).toBool(); }))
        return;
    constexpr int kLeastStep = 24;
    int step = kLeastStep;
    QSize size;
    for (qsizetype a = 0; a < onTop.size(); ++a) {
        const auto &lower = placed.at(onTop.at(a));
        step = std::max(step, barsOf(lower.window, lower.frame, lower.decoration).height() + 1);
        size = size.expandedTo(lower.frame.size());
        for (qsizetype b = a + 1; b < onTop.size(); ++b)
            covering = covering || placed.at(onTop.at(b)).frame.intersects(barsOf(lower.window, lower.frame, lower.decoration));
    }
    if (!covering)
        return;
    const auto &first = placed.at(onTop.first());
    QScreen *screen = QGuiApplication::screenAt(first.frame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const int span = int(onTop.size() - 1) * step;
    const QRect cascade(first.frame.topLeft(), size + QSize(span, span));
    const QRect available = screen->availableGeometry();
    if (cascade.width() > available.width() || cascade.height() > available.height())
        return;
    QRect moved = WindowRestoration::fittedArea(cascade, QMargins(), cascade.size(), available);
    moved = WindowRestoration::clearedFrame(moved, available, below);
    if (std::any_of(below.cbegin(), below.cend(), [&](const QRect &bar) { return bar.intersects(moved); }))
        return;
    for (qsizetype k = 0; k < onTop.size(); ++k) {
        auto &window = placed[onTop.at(k)];
        window.frame.moveTopLeft(moved.topLeft() + QPoint(int(k) * step, int(k) * step));
        window.window->setGeometry(window.frame.marginsRemoved(window.decoration));
        if (!window.window->isVisible())
            WindowSizeHints::keepRestoredPlace(window.window);
    }
    qCInfo(lcApp).noquote() << QStringLiteral("WindowRestoration: the %1 windows on top are cascaded from %2,%3.")
                                   .arg(onTop.size()).arg(moved.x()).arg(moved.y());
}

} // namespace

QMargins WindowRestoration::decorationOf(const QWidget *window)
{
    if (!window)
        return QMargins();
    const QRect frame = window->frameGeometry(), area = window->geometry();
    const QMargins own(area.left() - frame.left(), area.top() - frame.top(), frame.right() - area.right(),
                       frame.bottom() - area.bottom());
    if (!own.isNull())
        return own;
    const QVariant saved = window->property(kSavedDecorationProperty);
    if (saved.canConvert<QMargins>() && !saved.value<QMargins>().isNull())
        return saved.value<QMargins>();
    return WindowSizeHints::expectedDecoration(window);
}

bool WindowRestoration::applyFrame(QWidget *window, const QByteArray &frame)
{
    if (!window)
        return false;
    // Exactly where it was: restoreGeometry moves a window whose title bar it takes for off the
    // screen (near the top or left edge, all the more at a scale factor, where the title bar is
    // fewer of the program's pixels) down and to the right, and refuses a frame saved on a screen
    // much wider or narrower than today's (1920 pixels then, 1280 now), which left the window
    // wherever it happened to be; fitIntoScreen below fits what must be.
    const std::optional<SavedArea> saved = savedWindowArea(frame);
    if (!window->restoreGeometry(frame) && !saved)
        return false;
    window->setProperty(kFittedProperty, QVariant());
    window->setProperty(kLeftFrameProperty, frame);
    if (saved)
        window->setGeometry(saved->area);
    window->setProperty(kSavedDecorationProperty, saved && saved->decoration ? QVariant::fromValue(*saved->decoration)
                                                                             : QVariant());
    WindowSizeHints::keepRestoredPlace(window);
    fitIntoScreen(window, saved ? saved->decoration : std::nullopt);
    if (!window->property(kFittedProperty).toBool())
        window->setProperty(kLeftFrameProperty, QVariant());
    notePlaced(window);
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

QRect WindowRestoration::clearedFrame(const QRect &frame, const QRect &available, const QList<QRect> &keepClear)
{
    const auto clear = [&](const QRect &r) {
        return std::none_of(keepClear.cbegin(), keepClear.cend(), [&](const QRect &k) { return k.intersects(r); });
    };
    if (clear(frame) || !frame.isValid() || frame.width() > available.width() || frame.height() > available.height())
        return frame;
    // The nearest place has each edge where it is, at an edge of the area or against an edge of a
    // rectangle to keep clear. In 64 bits: a settings file's numbers may be anywhere.
    const qint64 lowestX = available.left(), highestX = qint64(available.right()) + 1 - frame.width();
    const qint64 lowestY = available.top(), highestY = qint64(available.bottom()) + 1 - frame.height();
    QList<qint64> xs = {frame.left(), lowestX, highestX};
    QList<qint64> ys = {frame.top(), lowestY, highestY};
    for (const QRect &k : keepClear) {
        xs << qint64(k.right()) + 1 << qint64(k.left()) - frame.width();
        ys << qint64(k.bottom()) + 1 << qint64(k.top()) - frame.height();
    }
    std::optional<QPoint> best;
    qint64 bestDistance = 0;
    for (const qint64 x : std::as_const(xs)) {
        const qint64 cx = std::clamp(x, lowestX, highestX);
        for (const qint64 y : std::as_const(ys)) {
            const qint64 cy = std::clamp(y, lowestY, highestY);
            const QPoint place{int(cx), int(cy)};
            if (!clear(QRect(place, frame.size())))
                continue;
            const qint64 dx = cx - frame.left(), dy = cy - frame.top();
            const qint64 distance = dx * dx + dy * dy;
            const auto before = [&](const QPoint &other) {
                if (distance != bestDistance)
                    return distance < bestDistance;
                // As short: down before up, right before left.
                if (place.y() != other.y())
                    return place.y() > other.y();
                return place.x() > other.x();
            };
            if (!best || before(*best)) {
                best = place;
                bestDistance = distance;
            }
        }
    }
    return best ? QRect(*best, frame.size()) : frame;
}

void WindowRestoration::keepBarsInReach(const QList<QWidget *> &windows)
{
    struct Placed
    {
        QWidget *window;
        QMargins decoration;
        QRect frame;
    };
    QList<Placed> placed;
    for (QWidget *window : windows) {
        if (!window || !window->isWindow() || window->isMaximized() || window->isFullScreen())
            continue;
        const QMargins decoration = decorationOf(window);
        placed.append({window, decoration, window->geometry().marginsAdded(decoration)});
    }
    for (qsizetype i = 0; i < placed.size(); ++i) {
        Placed &onTop = placed[i];
        // One that comes back exactly where it was left stays there.
        if (!staysOnTop(onTop.window) || !onTop.window->property(kFittedProperty).toBool())
            continue;
        // The bars of the windows below for good, and of those on top shown before it.
        QList<QRect> below, onTopBefore;
        for (qsizetype j = 0; j < placed.size(); ++j) {
            const Placed &other = placed.at(j);
            if (j == i || (staysOnTop(other.window) && j > i))
                continue;
            // At a scale that is not whole, an edge may reach one pixel further than worked out.
            const int allowance = WindowSizeHints::roundingAllowance(other.window);
            (staysOnTop(other.window) ? onTopBefore : below)
                .append(barsOf(other.window, other.frame, other.decoration)
                            .marginsAdded(QMargins(allowance, allowance, allowance, allowance)));
        }
        const QRect frame = onTop.frame;
        QScreen *screen = QGuiApplication::screenAt(frame.center());
        if (!screen)
            screen = onTop.window->screen() ? onTop.window->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            continue;
        const QRect available = screen->availableGeometry();
        QRect cleared = clearedFrame(frame, available, below + onTopBefore);
        // Where the screen has no such place: clear of the bars of the windows below it for good at
        // least (one on top is brought up over another by a click on it).
        const auto covers = [](const QRect &r, const QList<QRect> &bars) {
            return std::any_of(bars.cbegin(), bars.cend(), [&](const QRect &bar) { return bar.intersects(r); });
        };
        if (covers(cleared, below + onTopBefore))
            cleared = clearedFrame(frame, available, below);
        if (cleared == frame)
            continue;
        qCInfo(lcApp).noquote() << QStringLiteral("WindowRestoration: the window \"%1\" stays on top; moved from "
                                                  "%2,%3 to %4,%5 off the title and menu bars of the others.")
                                       .arg(onTop.window->windowTitle())
                                       .arg(frame.x()).arg(frame.y()).arg(cleared.x()).arg(cleared.y());
        onTop.frame = cleared;
        onTop.window->setGeometry(cleared.marginsRemoved(onTop.decoration));
        if (!onTop.window->isVisible())
            WindowSizeHints::keepRestoredPlace(onTop.window);
    }
    cascadeWhereOnTopCoverEachOther(placed);
    for (const Placed &entry : std::as_const(placed))
        notePlaced(entry.window);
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
    // Its contents exactly there: the window manager frames them as worked out. The frame it was
    // left with stays saved while it stays there.
    if (!window->property(kLeftFrameProperty).isValid())
        window->setProperty(kLeftFrameProperty, window->saveGeometry());
    window->setProperty(kFittedProperty, true);
    window->setGeometry(fitted);
    WindowSizeHints::keepRestoredPlace(window);
    notePlaced(window);
}

void WindowRestoration::followScreenChanges()
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (m_followsScreens || !application)
        return;
    m_followsScreens = true;
    const auto follow = [this](QScreen *screen) {
        QObject::connect(screen, &QScreen::availableGeometryChanged, screen, [this] { fitAfterScreenChange(); });
    };
    for (QScreen *screen : QGuiApplication::screens())
        follow(screen);
    QObject::connect(application, &QGuiApplication::screenAdded, application, [this, follow](QScreen *screen) {
        follow(screen);
        fitAfterScreenChange();
    });
    QObject::connect(application, &QGuiApplication::screenRemoved, application, [this] { fitAfterScreenChange(); });
}

void WindowRestoration::fitAfterScreenChange()
{
    // Once the window system has told every change of the moment.
    if (std::exchange(m_fitPending, true))
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [this] {
        m_fitPending = false;
        QList<QWidget *> windows;
        for (const Participant &participant : std::as_const(m_participants)) {
            QWidget *window = participant.window;
            if (!window || !window->isVisible() || windows.contains(window))
                continue;
            fitIntoScreen(window, decorationOf(window));
            windows.append(window);
        }
        QList<QWidget *> order;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && !staysOnTop(window))
                order.append(window);
        }
        for (QWidget *window : std::as_const(windows)) {
            if (staysOnTop(window))
                order.append(window);
        }
        keepBarsInReach(order);
    });
}

void WindowRestoration::saveWindows() const
{
    platform::Defaults &defaults = platform::Defaults::shared();
    QVariantMap open;
    for (auto it = m_participants.cbegin(); it != m_participants.cend(); ++it) {
        QWidget *window = it->window;
        if (!window)
            continue;
        defaults.setValue(frameKey(it.key()), frameToSave(window));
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
    QList<QWidget *> toShow;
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
        if (!toShow.contains(answer.window))
            toShow.append(answer.window);
    }
    // Every window with its frame first: the ones that stay on top (shown last, so above the others
    // as they are) then leave the others' bars in reach.
    QList<QWidget *> order;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !toShow.contains(window))
            order.append(window);
    }
    std::stable_partition(toShow.begin(), toShow.end(), [](const QWidget *w) { return !staysOnTop(w); });
    // Those on top one over another as a cascade leaves them (each lower than the one before):
    // the higher top edge first, then the smaller left edge.
    const auto firstOnTop = std::find_if(toShow.begin(), toShow.end(), [](const QWidget *w) { return staysOnTop(w); });
    std::stable_sort(firstOnTop, toShow.end(), [](const QWidget *a, const QWidget *b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    order.append(toShow);
    keepBarsInReach(order);
    for (QWidget *window : std::as_const(toShow)) {
        window->show();
        shown.append(window);
    }
    return shown;
}

void WindowRestoration::reset()
{
    m_classes.clear();
    m_participants.clear();
}

#include "app/common/WindowSizeHints.h"

#include "platform/Workspace.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Room kept for a title bar and borders before the window manager has framed any window, where it
// does not tell the frame it will give.
constexpr QMargins kDecorationBeforeFirstFrame(10, 40, 10, 10);

// Set on a window shown with its frame's place worked out with kDecorationBeforeFirstFrame.
constexpr const char *kGuessedProperty = "ampervaleFrameGuessed";
// The frame (in the window system's pixels) the window manager has set on a shown window whose frame
// the window system does not report otherwise (fluxbox): see learnFrame().
constexpr const char *kToldFrameProperty = "ampervaleToldFrame";

// The frame the window manager gives the application's windows, as it set it on the first shown
// window, where it did not tell it before any window was shown; nullopt until then.
std::optional<QMargins> g_frameSetOnShownWindow;

// A frame in the window system's pixels, in the program's (taken up to the next whole one, and as a
// frame it has given at a scale that is not whole).
QMargins inProgramPixels(const QWidget *window, const QMargins &pixels, bool withAllowance = true)
{
    const qreal ratio = std::max<qreal>(1, window->devicePixelRatioF());
    const int allowance = withAllowance ? WindowSizeHints::roundingAllowance(window) : 0;
    const auto side = [&](int length) { return int(std::ceil(length / ratio)) + allowance; };
    return QMargins(side(pixels.left()), side(pixels.top()), side(pixels.right()), side(pixels.bottom()));
}

QMargins decorationOf(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect area = window->geometry();
    const QMargins margins(area.left() - frame.left(), area.top() - frame.top(), frame.right() - area.right(),
                           frame.bottom() - area.bottom());
    if (margins.isNull()) {
        const QVariant told = window->property(kToldFrameProperty);
        return told.canConvert<QMargins>() ? inProgramPixels(window, told.value<QMargins>()) : margins;
    }
    const int allowance = WindowSizeHints::roundingAllowance(window);
    return margins + QMargins(allowance, allowance, allowance, allowance);
}

bool isDecorated(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return window->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop
           && type != Qt::SplashScreen && !window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// The frame the window will have: its own once the window manager has framed it, else the
// largest another window of the application has, else the one the window manager tells.
QMargins decorationToExpect(const QWidget *window, bool *known = nullptr, bool *guessed = nullptr)
{
    if (guessed)
        *guessed = false;
    const QMargins own = decorationOf(window);
    if (!own.isNull()) {
        if (known)
            *known = true;
        return own;
    }
    if (known)
        *known = false;
    QList<QWidget *> others = QApplication::topLevelWidgets();
    others.removeIf([&](const QWidget *other) { return other == window || !other->isVisible(); });
    const QMargins decoration = WindowSizeHints::largestDecoration(others);
    if (!decoration.isNull())
        return decoration;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QMargins();
    // The frame the window manager tells it gives new windows, else the one it set on the first
    // window it showed.
    std::optional<QMargins> told = platform::Workspace::shared().newWindowFrame();
    if (!told)
        told = g_frameSetOnShownWindow;
    if (!told) {
        if (guessed)
            *guessed = true;
        return kDecorationBeforeFirstFrame;
    }
    return inProgramPixels(window, *told);
}

QRect availableAreaAround(const QWidget *window, const QRect &frame)
{
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen();
    return screen ? screen->availableGeometry() : QRect();
}

class BaseSizeFilter : public QObject
{
public:
    static constexpr const char *kName = "WindowSizeHints";
    // The geometry a window was given back from its saved frame, until its first show.
    static constexpr const char *kRestoredProperty = "ampervaleRestoredGeometry";

    explicit BaseSizeFilter(QObject *parent) : QObject(parent) { setObjectName(QLatin1String(kName)); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            // A widget's show event comes first (a dialog centres itself in its own), the show
            // event of its window right before the window system is asked to show it.
            if (watched->isWidgetType()) {
                fitFirstShow(static_cast<QWidget *>(watched));
            } else if (watched->isWindowType()) {
                if (QWidget *widget = widgetOf(static_cast<QWindow *>(watched))) {
                    keepShownSizeReachable(widget);
                    placeFrameInside(widget);
                    widget->setProperty(kLearningProperty, QVariant());   // its frame is read once it is shown
                }
            }
        }
        if (event->type() == QEvent::Expose && watched->isWindowType()
            && static_cast<QWindow *>(watched)->isExposed()) {
            if (QWidget *widget = widgetOf(static_cast<QWindow *>(watched)))
                startLearningFrame(widget);
        }
        if (event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                   == QPlatformSurfaceEvent::SurfaceCreated) {
            auto *window = qobject_cast<QWindow *>(watched);
            if (window && (window->baseSize().width() < 0 || window->baseSize().height() < 0))
                window->setBaseSize(window->baseSize().expandedTo(QSize(0, 0)));
        }
        return false;
    }

private:
    static constexpr const char *kFittedProperty = "ampervaleFirstShowFitted";

    static QWidget *widgetOf(const QWindow *window)
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() == window)
                return top;
        }
        return nullptr;
    }

    static void fitFirstShow(QWidget *widget)
    {
        if (!isDecorated(widget) || widget->property(kFittedProperty).toBool())
            return;
        widget->setProperty(kFittedProperty, true);
        if (widget->testAttribute(Qt::WA_Moved) || widget->isMaximized() || widget->isFullScreen())
            return;
        const QRect area = availableAreaAround(widget, widget->geometry());
        if (area.isEmpty())
            return;
        bool guessed = false;
        const QMargins decoration = decorationToExpect(widget, nullptr, &guessed);
        const QSize room = area.size().shrunkBy(decoration);
        const QSize least = WindowSizeHints::leastSize(widget);
        const QSize size = widget->size().boundedTo(room).expandedTo(least);
        if (size != widget->size())
            widget->resize(size);
        if (size.width() <= room.width() && size.height() <= room.height())
            return;
        // Too large even at its least size: its frame's corner goes where its title bar is in the
        // area (placeFrameInside puts the contents inside that frame).
        widget->move(frameCornerInside(area, size.grownBy(decoration)));
        widget->setProperty(kGuessedProperty, guessed);
    }

    // Where the corner of a frame of that size goes in area: at its edge in each direction in which
    // it is too large, centred in the other.
    static QPoint frameCornerInside(const QRect &area, const QSize &frame)
    {
        const auto start = [](int areaStart, int areaLength, int length) {
            return length > areaLength ? areaStart : areaStart + (areaLength - length) / 2;
        };
        return QPoint(start(area.x(), area.width(), frame.width()), start(area.y(), area.height(), frame.height()));
    }

    // A window manager that did not tell the frame it gives before any window was shown (fluxbox)
    // sets it on a window once it has mapped it. The window system reports it as the window's frame
    // sometimes (when the window is shown after the window manager framed it), else not at all. Once
    // the window is on the screen, the frame is taken from the window system, else read as the window
    // manager set it and kept as the window's own and as the one it gives every window of the run.
    // Either way, a window larger than the available area that was placed with the frame expected
    // before any was known is then moved once (placeGuessedOnce).
    static void learnFrame(QWidget *widget, int triesLeft)
    {
        if (!widget)
            return;
        if (!decorationOf(widget).isNull()) {
            widget->setProperty(kLearningProperty, QVariant());
            placeGuessedOnce(widget);
            return;
        }
        if (!widget->isVisible()) {
            widget->setProperty(kLearningProperty, QVariant());   // asked again at its next show
            return;
        }
        const std::optional<QMargins> told = platform::Workspace::shared().windowFrame(quint64(widget->winId()));
        if (!told || told->isNull()) {
            if (triesLeft > 0) {
                // Often within a few milliseconds; on a loaded machine up to seconds later.
                const int interval = triesLeft > kSlowTries ? kLearnInterval : kSlowLearnInterval;
                QPointer<QWidget> guarded(widget);
                QTimer::singleShot(interval, widget, [guarded, triesLeft] { learnFrame(guarded, triesLeft - 1); });
            }
            return;   // asked again at its next show, not at every exposure
        }
        widget->setProperty(kLearningProperty, QVariant());
        widget->setProperty(kToldFrameProperty, QVariant::fromValue(*told));
        if (!g_frameSetOnShownWindow)
            g_frameSetOnShownWindow = *told;
        placeGuessedOnce(widget);
    }

    // A window larger than the available area, placed with the frame expected before any was known,
    // moved once its frame is known to where that frame puts its title bar in the area.
    static void placeGuessedOnce(QWidget *widget)
    {
        if (!widget->property(kGuessedProperty).toBool())
            return;
        widget->setProperty(kGuessedProperty, QVariant());
        const QMargins decoration = decorationOf(widget);
        const QSize frame = widget->size().grownBy(decoration);
        const QRect area = availableAreaAround(widget, QRect(widget->geometry().topLeft(), frame));
        if (decoration.isNull() || area.isEmpty() || (frame.width() <= area.width() && frame.height() <= area.height()))
            return;
        const QPoint contents = frameCornerInside(area, frame) + QPoint(decoration.left(), decoration.top());
        if (contents != widget->geometry().topLeft())
            widget->setGeometry(QRect(contents, widget->size()));
    }

    static void startLearningFrame(QWidget *widget)
    {
        const bool known = !decorationOf(widget).isNull();
        if (!isDecorated(widget) || (known && !widget->property(kGuessedProperty).toBool())
            || widget->property(kToldFrameProperty).isValid() || widget->property(kLearningProperty).toBool()
            || QGuiApplication::platformName() != QLatin1String("xcb") || platform::Workspace::shared().newWindowFrame())
            return;
        widget->setProperty(kLearningProperty, true);
        learnFrame(widget, kLearnTries);
    }

    static constexpr const char *kLearningProperty = "ampervaleLearningFrame";
    static constexpr int kLearnInterval = 20;        // ms, for the first tries
    static constexpr int kSlowLearnInterval = 250;   // ms, for the last kSlowTries
    static constexpr int kSlowTries = 16;
    static constexpr int kLearnTries = 25 + kSlowTries;   // 4.5 s in all

    // Above 1x the window system is told a resize increment of one scaled pixel, rounded (2 x 2 at
    // 1.75x), over the base size. At a scale that is not whole, a size in the program's pixels is
    // then often no whole number of increments above a base of 0 x 0, and the window manager gives
    // the next smaller size: openbox made a sheet shown at its minimum size one pixel shorter than
    // that, and a row of its layout was squeezed. The size a window is shown at is made its base, so
    // that the window manager can give that very size (a restored window comes back at the size it
    // was left with); sizes the user picks later still come in whole increments.
    static void keepShownSizeReachable(QWidget *widget)
    {
        if (WindowSizeHints::roundingAllowance(widget) == 0)
            return;
        if (widget->baseSize() != widget->size())
            widget->setBaseSize(widget->size());
    }

    // A window the program has placed (its position is where its frame's corner goes) and the
    // window manager has not framed yet: the window system would put its contents at that corner and
    // the frame around them, or the frame there, depending on whether the window existed when it was
    // placed. Its contents are moved to where the frame, at that corner and inside the available
    // area, will have them.
    static void placeFrameInside(QWidget *widget)
    {
        // Given back the place it had: its contents go exactly where they were.
        const QVariant restored = widget->property(kRestoredProperty);
        if (restored.isValid()) {
            widget->setProperty(kRestoredProperty, QVariant());
            if (restored.toRect() == widget->geometry())
                return;
        }
        if (!isDecorated(widget) || widget->isMaximized() || widget->isFullScreen())
            return;
        // A dialog not placed by the program centres itself on its parent.
        if (!widget->testAttribute(Qt::WA_Moved) && !qobject_cast<QDialog *>(widget))
            return;   // the window manager places it
        bool known = false;
        const QMargins decoration = decorationToExpect(widget, &known);
        if (known || decoration.isNull())
            return;   // framed before: the window system keeps its frame where the program asks
        const QRect meant(widget->pos(), widget->size().grownBy(decoration));
        const QRect area = availableAreaAround(widget, meant);
        if (area.isEmpty())
            return;
        const int x = std::clamp(meant.x(), area.x(), std::max(area.x(), area.right() + 1 - meant.width()));
        const int y = std::clamp(meant.y(), area.y(), std::max(area.y(), area.bottom() + 1 - meant.height()));
        const QPoint contents(x + decoration.left(), y + decoration.top());
        if (contents == widget->geometry().topLeft())
            return;
        const bool moved = widget->testAttribute(Qt::WA_Moved);
        // The window exists: move() puts its contents that far from the point given as its frame
        // is known so far (not at all).
        widget->move(contents - (widget->geometry().topLeft() - widget->pos()));
        widget->setAttribute(Qt::WA_Moved, moved);   // a dialog still centres itself the next time
    }
};

} // namespace

namespace WindowSizeHints {

void install(QCoreApplication *application)
{
    if (!application
        || application->findChild<QObject *>(QLatin1String(BaseSizeFilter::kName), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new BaseSizeFilter(application));
}

void keepRestoredPlace(QWidget *window)
{
    if (window)
        window->setProperty(BaseSizeFilter::kRestoredProperty, window->geometry());
}

int roundingAllowance(const QWidget *window)
{
    const QWindow *handle = window->window()->windowHandle();
    const qreal ratio = handle ? handle->devicePixelRatio() : window->devicePixelRatioF();
    return ratio == std::floor(ratio) ? 0 : 1;
}

QSize leastSize(QWidget *window)
{
    if (!window)
        return QSize();
    window->ensurePolished();
    // Innermost first, each layout worked out again with what its children need now.
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (auto it = widgets.crbegin(); it != widgets.crend(); ++it) {
        if (QLayout *layout = (*it)->layout(); layout && !(*it)->isWindow())
            layout->activate();
    }
    if (QLayout *layout = window->layout())
        layout->activate();
    return window->minimumSize().expandedTo(window->minimumSizeHint());
}

QMargins expectedDecoration(const QWidget *window)
{
    return window && isDecorated(window) ? decorationToExpect(window) : QMargins();
}

QMargins toldDecoration(const QWidget *window)
{
    if (!window)
        return QMargins();
    const QVariant told = window->property(kToldFrameProperty);
    return told.canConvert<QMargins>() ? inProgramPixels(window, told.value<QMargins>(), false) : QMargins();
}

QMargins largestDecoration(const QList<QWidget *> &windows)
{
    QMargins decoration;
    for (const QWidget *window : windows) {
        const QMargins margins = decorationOf(window);
        if (margins.left() >= 0 && margins.right() >= 0 && margins.bottom() >= 0 && margins.top() > decoration.top())
            decoration = margins;
    }
    return decoration;
}

} // namespace WindowSizeHints

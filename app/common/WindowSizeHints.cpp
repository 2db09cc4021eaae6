#include "app/common/WindowSizeHints.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

class BaseSizeFilter : public QObject
{
public:
    static constexpr const char *kName = "WindowSizeHints";

    explicit BaseSizeFilter(QObject *parent) : QObject(parent) { setObjectName(QLatin1String(kName)); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            fitFirstShow(static_cast<QWidget *>(watched));
        if (event->type() == QEvent::Expose && watched->isWindowType())
            fitFrameOnceKnown(static_cast<QWindow *>(watched));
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
    static constexpr const char *kFrameToFitProperty = "ampervaleFrameToFit";

    // Once the window is on the screen with its frame: the frame inside the available area, the
    // window no smaller than its minimum.
    static void fitFrameOnceKnown(QWindow *window)
    {
        if (!window->isExposed())
            return;
        QWidget *widget = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() == window)
                widget = top;
        }
        if (!widget || !widget->property(kFrameToFitProperty).toBool())
            return;
        widget->setProperty(kFrameToFitProperty, false);
        const QScreen *screen = widget->screen();
        if (!screen || widget->isMaximized() || widget->isFullScreen())
            return;
        const QRect available = screen->availableGeometry();
        const QRect frame = widget->frameGeometry();
        if (available.contains(frame))
            return;
        const QSize least = widget->minimumSize().expandedTo(widget->minimumSizeHint());
        const QSize excess = (frame.size() - available.size()).expandedTo(QSize(0, 0));
        const QSize size = (widget->size() - excess).expandedTo(least);
        const int width = frame.width() - widget->width() + size.width();
        const int height = frame.height() - widget->height() + size.height();
        const int x = std::clamp(frame.x(), available.x(), std::max(available.x(), available.right() + 1 - width));
        const int y = std::clamp(frame.y(), available.y(), std::max(available.y(), available.bottom() + 1 - height));
        widget->resize(size);
        widget->move(x, y);   // the frame's corner
    }

    static void fitFirstShow(QWidget *widget)
    {
        if (!widget->isWindow() || widget->property(kFittedProperty).toBool())
            return;
        const Qt::WindowType type = widget->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop || type == Qt::SplashScreen)
            return;
        widget->setProperty(kFittedProperty, true);
        const QScreen *screen = widget->screen();
        if (!screen || widget->testAttribute(Qt::WA_Moved) || widget->isMaximized() || widget->isFullScreen())
            return;
        widget->setProperty(kFrameToFitProperty, true);
        // The frames of the application's windows, as far as the window system has told them.
        QList<QWidget *> others = QApplication::topLevelWidgets();
        others.removeIf([&](const QWidget *other) { return other == widget || !other->isVisible(); });
        const QMargins decoration = WindowSizeHints::largestDecoration(others);
        const QSize room = screen->availableGeometry().size().shrunkBy(decoration);
        const QSize least = widget->minimumSize().expandedTo(widget->minimumSizeHint());
        const QSize size = widget->size().boundedTo(room).expandedTo(least);
        if (size != widget->size())
            widget->resize(size);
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

QMargins largestDecoration(const QList<QWidget *> &windows)
{
    QMargins decoration;
    for (const QWidget *window : windows) {
        const QRect frame = window->frameGeometry();
        const QRect area = window->geometry();
        const QMargins margins(area.left() - frame.left(), area.top() - frame.top(), frame.right() - area.right(),
                               frame.bottom() - area.bottom());
        if (margins.left() >= 0 && margins.right() >= 0 && margins.bottom() >= 0 && margins.top() > decoration.top())
            decoration = margins;
    }
    return decoration;
}

} // namespace WindowSizeHints

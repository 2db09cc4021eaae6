#include "app/common/WindowFitting.h"

#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

class Fitter : public QObject
{
public:
    static constexpr const char *kName = "WindowFitting";

    explicit Fitter(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QLatin1String(kName));
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
            && !m_pending) {
            // After the layout has taken in the change.
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                if (m_window)
                    WindowFitting::fit(m_window);
            });
            if (event->type() == QEvent::Show)
                WindowFitting::fit(m_window);
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    bool m_pending = false;
};

} // namespace

namespace WindowFitting {

void keepTextsWhole(QWidget *window)
{
    if (!window || !window->layout() || window->findChild<QObject *>(QLatin1String(Fitter::kName), Qt::FindDirectChildrenOnly))
        return;
    // The window's minimum size is set here, from the heights the texts need; the layout's own
    // constraint would set it back to one line per label.
    window->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    window->setMinimumWidth(window->width());
    new Fitter(window);
}

void fit(QWidget *window)
{
    QLayout *layout = window ? window->layout() : nullptr;
    if (!layout)
        return;
    window->ensurePolished();
    layout->activate();
    const QSize least = layout->totalMinimumSize();
    const int width = std::max(window->minimumWidth(), least.width());
    int height = least.height();
    if (layout->hasHeightForWidth())
        height = std::max(height, layout->totalHeightForWidth(width));
    const QSize before = window->minimumSize();
    window->setMinimumSize(width, height);
    // A window on the screen that is smaller than a minimum that has not grown is one whose window
    // system is still telling sizes asked for earlier (before it was shown); resizing it then
    // would also send it back to where it was at that time. The window manager keeps it at least
    // at its minimum size.
    const bool grown = width > before.width() || height > before.height();
    if ((grown || !window->isVisible()) && (window->width() < width || window->height() < height))
        window->resize(std::max(window->width(), width), std::max(window->height(), height));
}

} // namespace WindowFitting

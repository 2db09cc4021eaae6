/*
 * Runs one history window: the constructor builds it from the generated interface, wires the span
 * choice, export button, event filters, restoration callbacks and two notification observers, then
 * applies the default span. A change of span updates the choice, redraws, and with synchronised
 * axes is posted; other controllers apply it under the interlock so it is not posted again.
 * Module-level lists keep the titled windows for cascading and restoration and the last opened
 * window for placement. The event filter saves the frame on each move or resize and lets heads-up
 * windows be dragged by their background.
 */
#include "app/history/HistoryWindowController.h"
#include "support/Logging.h"

#include "app/common/WindowSizeHints.h"
#include "app/history/HistoryGraphGeometry.h"
#include "app/history/HistoryGraphView.h"
#include "app/history/HistoryLegendView.h"
#include "app/preferences/Preferences.h"
#include "platform/Defaults.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "support/QVSTimeUtilities.h"

#include "ui_HistoryWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// The titled history windows, in the order they got their titles.
QList<QPointer<QWidget>> &configuredWindows()
{
    // QPointer entries become null when their window is destroyed; readers skip or prune those
    // entries.
    static auto *windows = new QList<QPointer<QWidget>>;   // never destroyed
    return *windows;
}

// The history window opened last, which the next one opened cascades from.
QPointer<QWidget> &lastOpenedWindow()
{
    // A QPointer, so a destroyed window reads as null and cannot serve as a cascade anchor.
    static QPointer<QWidget> window;
    return window;
}

QString frameKey(const QString &autosaveName)
{
    return QStringLiteral("NSWindow Frame ") + autosaveName;
}

// The heads-up look: dark, light text.
QPalette headUpPalette()
{
    QPalette palette = QApplication::palette();
    const QColor window(38, 38, 40);
    const QColor base(52, 52, 56);
    const QColor text(230, 230, 230);
    // Only the active and inactive groups get the dark colours; the disabled texts are set to grey
    // below.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, window);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, base);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Light, QColor(80, 80, 84));
        palette.setColor(group, QPalette::Midlight, QColor(66, 66, 70));
        palette.setColor(group, QPalette::Mid, QColor(48, 48, 52));
        palette.setColor(group, QPalette::Dark, QColor(24, 24, 26));
    }
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(130, 130, 130));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(130, 130, 130));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(130, 130, 130));
    return palette;
}

} // namespace

const QList<qint64> &HistoryWindowController::offeredTimeIntervals()
{
    // Eight ascending spans in seconds, attached as item data to the choice's entries in this
    // order.
    static const QList<qint64> intervals = {1800, 3600, 7200, 14400, 21600, 43200, 86400, 172800};
    return intervals;
}

HistoryWindowController::HistoryWindowController(const QString &identifier, QObject *parent)
    : QObject(parent), m_window(std::make_unique<QWidget>(nullptr, Qt::Window))
{
    // The ui object is local; the widgets it creates belong to m_window and are kept only through
    // the pointers below.
    Ui::HistoryWindow ui;
    ui.setupUi(m_window.get());
    m_window->setObjectName(identifier);
    // The title stays empty so that the first setTitle call is the one that titles and places the
    // window.
    m_window->setWindowTitle(QString());
    m_graphView = ui.graphView;
    m_legendView = ui.legendView;
    m_timeIntervalControl = ui.timeIntervalControl;
    m_exportButton = ui.exportButton;
    // Limited by both counts, so a list and an interface of different lengths never index out of
    // range.
    for (qsizetype i = 0; i < offeredTimeIntervals().size() && i < m_timeIntervalControl->count(); ++i)
        m_timeIntervalControl->setItemData(int(i), offeredTimeIntervals().at(i));

    // Both label colours are captured once; labelColor() picks one by the current style.
    m_standardLabelColor = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    m_headUpLabelColor = headUpPalette().color(QPalette::Active, QPalette::WindowText);
    m_graphView->setWindowController(this);
    m_legendView->setWindowController(this);
    // Applied through the setter, so the choice shows the span and, while axes are synchronised,
    // the span is posted.
    setSelectedTimeInterval(HistoryGraphGeometry::kDefaultTimeInterval);

    // activated fires only on user choice, not on setCurrentIndex; a span outside the accepted
    // range is ignored.
    connect(m_timeIntervalControl, &QComboBox::activated, this, [this](int index) {
        const qint64 seconds = m_timeIntervalControl->itemData(index).toLongLong();
        if (HistoryGraphGeometry::isAcceptableTimeInterval(seconds))
            setSelectedTimeInterval(seconds);
    });
    connect(m_exportButton, &QPushButton::clicked, this, [this] { exportReadings(m_exportButton); });
    // Filters on the window and the legend, for saving the frame and for dragging heads-up
    // windows.
    m_window->installEventFilter(this);
    m_legendView->installEventFilter(this);

    WindowRestoration::shared().setRestorationClass(
        m_window.get(), identifier, kRestorationClassName, [this] { return encodeRestorableState(); },
        [this](const QVariantMap &state) { decodeRestorableState(state); });

    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, kTimeIntervalDidChangeNotification, nullptr, [this](const platform::Notification &n) {
        timeIntervalDidChange(n.object, n.userInfo.value(kTimeIntervalKey).toLongLong());
    });
    center.addObserver(this, kGraphWasClickedNotification, nullptr,
                       [this](const platform::Notification &n) { historyGraphWasClicked(n.object); });
}

HistoryWindowController::~HistoryWindowController()
{
    // Stops observing first, so no notification reaches a controller being destroyed.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    QList<QPointer<QWidget>> &windows = configuredWindows();
    // Prunes dead entries as well as this window.
    windows.removeIf([this](const QPointer<QWidget> &w) { return !w || w == m_window.get(); });
    // Removed before the unique_ptr destroys the window.
    m_window->removeEventFilter(this);
}

QString HistoryWindowController::identifier() const
{
    return m_window->objectName();
}

bool HistoryWindowController::isWindowVisible() const
{
    return m_window->isVisible();
}

// ---------------------------------------------------------------------------------------------
// Title and place

void HistoryWindowController::setTitle(const QString &title)
{
    // Only the first non-empty title takes effect; a call with an empty title leaves the window
    // open to titling later.
    if (!m_window->windowTitle().isEmpty())
        return;
    // The position before any saved frame, to tell afterwards whether that frame moved the window.
    const QPoint remembered = m_window->pos();
    m_window->setWindowTitle(title);
    const QVariant saved = platform::Defaults::shared().value(frameKey(frameAutosaveName()));
    // A saved frame is applied only when it is stored as bytes.
    if (saved.typeId() == QMetaType::QByteArray)
        WindowRestoration::applyFrame(m_window.get(), saved.toByteArray());
    QList<QPointer<QWidget>> &windows = configuredWindows();
    windows.removeIf([](const QPointer<QWidget> &w) { return !w; });
    // Cascaded from a window with a place of its own; a window not placed yet (a fresh profile's)
    // has none, and the cascade is worked out when the windows open.
    const QWidget *previous = windows.isEmpty() ? nullptr : windows.last().data();
    // Cascades only when no saved frame moved the window and the previous window is shown or has
    // been placed.
    if (previous && m_window->pos() == remembered && (previous->isVisible() || previous->testAttribute(Qt::WA_Moved)))
        m_window->move(HistoryGraphGeometry::cascadedTopLeft(previous->pos()));
    // Appended after the cascade, so the next titled window cascades from this one.
    windows.append(m_window.get());
}

QString HistoryWindowController::title() const
{
    return m_window->windowTitle();
}

QString HistoryWindowController::frameAutosaveName() const
{
    // Empty before titling gives just the prefix; eventFilter saves no frame until there is a
    // title.
    return QStringLiteral("HistoryWindow-") + title();
}

QList<QRect> HistoryWindowController::visibleMenuBars(const QList<const QWidget *> &except, bool withTitleBars)
{
    QList<QRect> bars;
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (except.contains(window) || !window->isVisible())
            continue;
        for (const QMenuBar *bar : window->findChildren<QMenuBar *>()) {
            // Only bars that are shown and belong directly to this top-level window.
            if (!bar->isVisible() || bar->window() != window)
                continue;
            QRect r(bar->mapToGlobal(QPoint(0, 0)), bar->size());
            if (withTitleBars) {
                // The title bar is as wide as the frame, its borders included.
                const QRect frame = window->frameGeometry();
                // The bar is stretched to the frame's left, top and right edges but keeps its own
                // bottom: a frame from x 100 to 900 with top 50 and a bar at 108 … 892 gives 100 …
                // 900 from y 50.
                r.setCoords(std::min(r.left(), frame.left()), std::min(r.top(), frame.top()),
                            std::max(r.right(), frame.right()), r.bottom());
            }
            const int allowance = WindowSizeHints::roundingAllowance(window);
            // Each rect grows by the window's rounding allowance on every side.
            bars.append(r.marginsAdded(QMargins(allowance, allowance, allowance, allowance)));
        }
    }
    return bars;
}

QList<QWidget *> HistoryWindowController::configuredHistoryWindows()
{
    QList<QWidget *> result;
    for (const QPointer<QWidget> &w : std::as_const(configuredWindows())) {
        if (w)
            result.append(w);
    }
    return result;
}

WindowRestoration::Answer HistoryWindowController::restoreWindowWithIdentifier(const QString &identifier,
                                                                               const QVSError &unknownWindowError)
{
    WindowRestoration::Answer answer;
    // Only titled windows can be restored; the first with a matching object name wins.
    for (QWidget *window : configuredHistoryWindows()) {
        if (window->objectName() == identifier) {
            answer.window = window;
            return answer;
        }
    }
    answer.error = unknownWindowError;
    return answer;
}

QVariantMap HistoryWindowController::encodeRestorableState() const
{
    return {{kSelectedTimeIntervalKey, m_selectedTimeInterval}};
}

void HistoryWindowController::decodeRestorableState(const QVariantMap &state)
{
    const QVariant value = state.value(kSelectedTimeIntervalKey);
    // A state without the key keeps the current span.
    if (!value.isValid())
        return;
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    // A value that is not a number or is outside the accepted range is logged and ignored.
    if (!ok || !HistoryGraphGeometry::isAcceptableTimeInterval(seconds)) {
        qCWarning(lcHistory,
                  "HistoryWindowController: restored time interval \"%s\" of the window \"%s\" is not within %lld ... %lld s; "
                  "keeping %lld s.",
                  qUtf8Printable(value.toString()), qUtf8Printable(identifier()),
                  qint64(HistoryGraphGeometry::kShortestTimeInterval), qint64(HistoryGraphGeometry::kLongestTimeInterval),
                  m_selectedTimeInterval);
        return;
    }
    setSelectedTimeInterval(seconds);
}

// ---------------------------------------------------------------------------------------------
// Curves and state

void HistoryWindowController::addHistoryBuffer(std::shared_ptr<QVSCircularHistoryBuffer> buffer, const QColor &color,
                                               const QString &label)
{
    // Invalid input is dropped silently and nothing is appended, so the three lists stay the same
    // length.
    if (!buffer || !color.isValid() || label.isEmpty())
        return;
    m_historyBuffers.append(std::move(buffer));
    m_historyColors.append(color);
    m_historyLabels.append(label);
}

void HistoryWindowController::setSelectedTimeInterval(qint64 seconds)
{
    // The span is stored first, so the choice, the redraw and the posted value all use the new
    // span.
    m_selectedTimeInterval = seconds;
    showTimeIntervalInControl();
    refreshGraph();
    // Skipped while applying another window's span, so a synchronised change is posted only by the
    // window where it started.
    if (!m_notificationInterlock && isSynchingTimeAxes())
        platform::NotificationCenter::defaultCenter().post(kTimeIntervalDidChangeNotification, this,
                                                           {{kTimeIntervalKey, seconds}});
}

void HistoryWindowController::showTimeIntervalInControl()
{
    if (!m_timeIntervalControl)
        return;
    // Signals stay blocked while the choice is changed here.
    const QSignalBlocker blocker(m_timeIntervalControl);
    int index = m_timeIntervalControl->findData(m_selectedTimeInterval);
    // The span offered nowhere is added as a new entry at the end with its localised text and
    // stays for later selections.
    if (index < 0) {
        // A span restored from an earlier run that the choice does not offer.
        m_timeIntervalControl->addItem(
            QVSTimeUtilities::localizedTextRepresentationForTimeInterval(double(m_selectedTimeInterval)).trimmed(),
            m_selectedTimeInterval);
        index = m_timeIntervalControl->count() - 1;
    }
    m_timeIntervalControl->setCurrentIndex(index);
}

void HistoryWindowController::setMaxIndexOfVisibleCurve(quint64 index)
{
    // Only a change redraws the legend; the graph reports this on every paint.
    if (index == m_maxIndexOfVisibleCurve)
        return;
    m_maxIndexOfVisibleCurve = index;
    if (m_legendView)
        m_legendView->update();
}

bool HistoryWindowController::isSynchingTimeAxes()
{
    return platform::Defaults::shared().boolValue(Preferences::kAutoSyncHistoryAxes);
}

bool HistoryWindowController::shouldShowPercentage()
{
    return platform::Defaults::shared().boolValue(Preferences::kShowCapacityHistoryAsPercentage);
}

bool HistoryWindowController::usesStandardWindow()
{
    return platform::Defaults::shared().boolValue(Preferences::kUseStandardHistoryWindows);
}

QColor HistoryWindowController::labelColor() const
{
    // Chosen on each call, so a style switch takes effect at the next paint.
    return usesStandardWindow() ? m_standardLabelColor : m_headUpLabelColor;
}

void HistoryWindowController::refreshGraph()
{
    if (m_graphView)
        m_graphView->update();
    // Emitted even without a graph view.
    emit graphNeedsDisplay();
}

// ---------------------------------------------------------------------------------------------
// Notifications

void HistoryWindowController::timeIntervalDidChange(QObject *poster, qint64 seconds)
{
    // Ignores its own posts and checks the preference again on receipt.
    if (poster == this || !isSynchingTimeAxes())
        return;
    // Held only while applying the span, so this controller's own later changes post again.
    m_notificationInterlock = true;
    setSelectedTimeInterval(seconds);
    m_notificationInterlock = false;
}

void HistoryWindowController::historyGraphWasClicked(QObject *clickedView)
{
    auto *clicked = qobject_cast<HistoryGraphView *>(clickedView);
    // Ignores posts that are not graph views, its own view's clicks, and the case of having no
    // view.
    if (!clicked || clicked == m_graphView || !m_graphView)
        return;
    m_graphView->setMarkedBufferFraction(clicked->markedBufferFraction());
}

// ---------------------------------------------------------------------------------------------
// Commands

void HistoryWindowController::openHistoryWindow(QObject *sender)
{
    Q_UNUSED(sender);
    refreshGraph();
    // Cascades only at the first opening of a hidden window that has no place yet, either from a
    // saved frame or from a cascade made when it was titled.
    if (!m_window->isVisible() && !m_window->testAttribute(Qt::WA_Moved) && !m_hasBeenOpened)
        placeInCascade();
    m_hasBeenOpened = true;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // Becomes the anchor that the next window opened cascades from.
    lastOpenedWindow() = m_window.get();
}

void HistoryWindowController::placeInCascade()
{
    const QWidget *previous = lastOpenedWindow();
    // A hidden previous window, or this window itself, gives no anchor.
    if (previous && (previous == m_window.get() || !previous->isVisible()))
        previous = nullptr;
    // The first opens where the user works: on the screen of the active window (the overview, whose
    // menu opened it), as the window system places a new window; the later ones cascade from it.
    const QWidget *active = QApplication::activeWindow();
    if (active == m_window.get() || (active && !active->isVisible()))
        active = nullptr;
    // The screen is taken from the previous window, else from the active window, else the window's
    // own.
    const QScreen *screen = previous ? previous->screen() : active ? active->screen() : m_window->screen();
    if (!screen)
        return;
    QList<QWidget *> framed = QApplication::topLevelWidgets();
    framed.removeIf([](const QWidget *window) { return !window->isVisible(); });
    // The largest decoration of the visible windows stands in for the frame this window will get,
    // since its own frame size is not known until it is shown.
    const QMargins decoration = WindowSizeHints::largestDecoration(framed);
    const QSize frameSize = m_window->size().grownBy(decoration);
    const std::optional<QPoint> previousTopLeft =
        previous ? std::optional<QPoint>(previous->frameGeometry().topLeft()) : std::nullopt;
    // The step is at least the title-bar height, so each title bar stays visible below the
    // previous one.
    const int step = std::max(HistoryGraphGeometry::kCascadeStep, decoration.top());
    // A window's position is its frame's corner.
    m_window->move(HistoryGraphGeometry::cascadedFrameTopLeft(previousTopLeft, frameSize, screen->availableGeometry(),
                                                              visibleMenuBars({m_window.get()}), step));
}

void HistoryWindowController::updateWindowStyle(QObject *sender)
{
    Q_UNUSED(sender);
    const bool standard = usesStandardWindow();
    const Qt::WindowFlags flags = standard ? Qt::WindowFlags(Qt::Window)
                                           : Qt::WindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    // Palette and background are applied even when the flags turn out unchanged below.
    m_window->setPalette(standard ? QApplication::palette() : headUpPalette());
    m_window->setAutoFillBackground(true);
    refreshGraph();
    if (m_legendView)
        m_legendView->update();
    // Qt adds hints of its own to the flags given: only the kind of window and staying on top tell
    // the styles apart.
    const Qt::WindowFlags current = m_window->windowFlags();
    if ((current & Qt::WindowType_Mask) == (flags & Qt::WindowType_Mask)
        && current.testFlag(Qt::WindowStaysOnTopHint) == flags.testFlag(Qt::WindowStaysOnTopHint))
        return;
    // A change of flags takes the window off the screen: it comes back with its frame and title,
    // without taking the focus. A window never placed (no saved frame, never shown) keeps only its
    // size, so that the window manager places it with its title bar on the screen.
    const bool visible = m_window->isVisible();
    // A window counts as placed if it is visible or has been moved by a saved frame or a cascade.
    const bool placed = visible || m_window->testAttribute(Qt::WA_Moved);
    const QRect geometry = m_window->geometry();
    const QString title = m_window->windowTitle();
    // Blocks eventFilter from saving the intermediate frames that setWindowFlags causes.
    m_isRestyling = true;
    m_window->setWindowFlags(flags);
    // The title is set again after the change of flags.
    m_window->setWindowTitle(title);
    if (placed)
        m_window->setGeometry(geometry);
    else
        m_window->resize(geometry.size());
    if (visible) {
        // Shown without taking the focus, then the attribute is restored to its earlier value.
        const bool showsWithoutActivating = m_window->testAttribute(Qt::WA_ShowWithoutActivating);
        m_window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        m_window->show();
        m_window->setAttribute(Qt::WA_ShowWithoutActivating, showsWithoutActivating);
    }
    m_isRestyling = false;
}

void HistoryWindowController::exportReadings(QObject *sender)
{
    // Emits only; whoever connects to the signal does the export.
    emit exportReadingsRequested(sender);
}

// ---------------------------------------------------------------------------------------------
// Events: the frame is remembered under the autosave name as it changes; a heads-up window moves
// when dragged by its background.

bool HistoryWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.get() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // Saved only for a visible, titled window outside a restyle; returning false lets the move
        // or resize go on as usual.
        if (m_window->isVisible() && !m_isRestyling && !title().isEmpty())
            platform::Defaults::shared().setValue(frameKey(frameAutosaveName()), m_window->saveGeometry());
        return false;
    }
    // Only heads-up windows, and only presses on the window's or the legend's own background.
    if ((watched == m_window.get() || watched == m_legendView) && event->type() == QEvent::MouseButtonPress
        && !usesStandardWindow()) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && m_window->windowHandle()) {
            // When the platform takes over the move, the press is consumed; otherwise it goes on
            // as usual.
            if (m_window->windowHandle()->startSystemMove())
                return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

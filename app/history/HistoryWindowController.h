#pragma once
// The controller of one history window: the curves of one history target (their shared buffers,
// colours and labels), the target's display options, the span of time shown, and the window itself,
// loaded from the interface file "HistoryWindow" (the graph, its legend, the time-span choice and
// the export button). Made once per target by the history set-up and kept for the whole run.
//
// The window's object name is the target, which is also its restoration identifier; the restored
// state is the span shown ("SelectedTimeInterval", seconds; taken only within 60 ... 172,800 s).
//
// Keeping windows in step, through the default notification centre:
//   "HistoryTimeIntervalDidChange" (object: the controller, "TimeInterval": seconds) is posted when
//       the span changes while the preference "AutoSyncHistoryAxes" is on; every other controller
//       takes the span over without announcing it again (notificationInterlock).
//   "HistoryGraphWasClicked" (object: the clicked graph view): every other window takes over the
//       clicked graph's marker, whatever the preferences.
//
// Window styles ("UseStandardHistoryWindows"): a standard window, or a heads-up window: dark, a
// tool window that floats above the others and moves when dragged by its background. Switching
// keeps the frame and does not take the focus.
//
// The views draw only when marked: after a sample (refreshGraph, from the sampling tick), a change
// of span, marker, unit or style, or of their size.
//
// Main thread only.

#include "app/common/WindowRestoration.h"
#include "support/QVSCircularHistoryBuffer.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class HistoryGraphView;
class HistoryLegendView;
class QComboBox;
class QPushButton;
class QWidget;

class HistoryWindowController : public QObject
{
    Q_OBJECT
public:
    inline static const QString kTimeIntervalDidChangeNotification = QStringLiteral("HistoryTimeIntervalDidChange");
    inline static const QString kGraphWasClickedNotification = QStringLiteral("HistoryGraphWasClicked");
    inline static const QString kTimeIntervalKey = QStringLiteral("TimeInterval");
    inline static const QString kSelectedTimeIntervalKey = QStringLiteral("SelectedTimeInterval");
    inline static const QString kRestorationClassName = QStringLiteral("HistoryWindowController");
    // The spans offered by the window's time-span choice, in seconds.
    static const QList<qint64> &offeredTimeIntervals();

    // A controller whose window carries identifier (the history target) as its object name.
    explicit HistoryWindowController(const QString &identifier, QObject *parent = nullptr);
    ~HistoryWindowController() override;
    HistoryWindowController(const HistoryWindowController &) = delete;
    HistoryWindowController &operator=(const HistoryWindowController &) = delete;

    QWidget *historyWindow() const { return m_window.get(); }
    HistoryGraphView *graphView() const { return m_graphView; }
    HistoryLegendView *legendView() const { return m_legendView; }
    QComboBox *timeIntervalControl() const { return m_timeIntervalControl; }
    QPushButton *exportButton() const { return m_exportButton; }
    QString identifier() const;
    bool isWindowVisible() const;

    // The first call titles the window, applies the frame saved under "HistoryWindow-<title>" and,
    // without one, places the window cascaded from the last titled one; later calls change nothing.
    void setTitle(const QString &title);
    QString title() const;
    // The frame-autosave name of the window ("HistoryWindow-<title>").
    QString frameAutosaveName() const;

    // Appends one curve; does nothing without a buffer, with an invalid colour or an empty label.
    void addHistoryBuffer(std::shared_ptr<QVSCircularHistoryBuffer> buffer, const QColor &color, const QString &label);
    // Parallel lists, in the order the curves were added.
    const QList<std::shared_ptr<QVSCircularHistoryBuffer>> &historyBuffers() const { return m_historyBuffers; }
    const QList<QColor> &historyColors() const { return m_historyColors; }
    const QStringList &historyLabels() const { return m_historyLabels; }

    // Plain stores; nothing is redrawn.
    void setHistoryUnit(const QString &unit) { m_historyUnit = unit; }
    QString historyUnit() const { return m_historyUnit; }
    void setShortTitle(const QString &shortTitle) { m_shortTitle = shortTitle; }
    QString shortTitle() const { return m_shortTitle; }
    void setValuePrecision(quint8 precision) { m_valuePrecision = precision; }
    quint8 valuePrecision() const { return m_valuePrecision; }
    // The capacity drawn as 100 % in percentage mode (the battery's design capacity, mAh).
    void setMaximumFor100Percent(double maximum) { m_maximumFor100Percent = maximum; }
    double maximumFor100Percent() const { return m_maximumFor100Percent; }
    void setCanSupportPercentage(bool can) { m_canSupportPercentage = can; }
    bool canSupportPercentage() const { return m_canSupportPercentage; }
    void setIsForTemperature(bool is) { m_isForTemperature = is; }
    bool isForTemperature() const { return m_isForTemperature; }
    void setNotificationInterlock(bool on) { m_notificationInterlock = on; }
    bool notificationInterlock() const { return m_notificationInterlock; }

    // The span shown, ending at the newest sample (seconds; 3600 at first). Setting it redraws the
    // graph and, unless interlocked, announces it while the time axes are synchronised.
    qint64 selectedTimeInterval() const { return m_selectedTimeInterval; }
    void setSelectedTimeInterval(qint64 seconds);

    // The last curve the graph drew with a point; the legend lists the curves up to it. Setting a
    // new value redraws the legend.
    quint64 maxIndexOfVisibleCurve() const { return m_maxIndexOfVisibleCurve; }
    void setMaxIndexOfVisibleCurve(quint64 index);

    // The preferences, read each time.
    static bool isSynchingTimeAxes();
    static bool shouldShowPercentage();
    static bool usesStandardWindow();
    QColor standardLabelColor() const { return m_standardLabelColor; }
    QColor headUpLabelColor() const { return m_headUpLabelColor; }
    QColor labelColor() const;

    // Marks the graph for redrawing.
    void refreshGraph();

    // Window restoration: the titled window whose identifier is identifier, else unknownWindowError.
    static WindowRestoration::Answer restoreWindowWithIdentifier(const QString &identifier,
                                                                 const QVSError &unknownWindowError);
    // The titled windows, in the order they got their titles.
    static QList<QWidget *> configuredHistoryWindows();
    // The menu bars on the screen of the application's visible windows other than except: what
    // windows that stay on top must leave in reach. withTitleBars: each from the top of its window's
    // frame, with the title bar above it, as wide as the frame.
    static QList<QRect> visibleMenuBars(const QList<const QWidget *> &except, bool withTitleBars = false);

public slots:
    // refreshGraph, then shows the window, brings it to the front and makes it the key window. A
    // window opened the first time without a place of its own (no saved frame, not cascaded when
    // titled) is cascaded from the history window opened last, inside the available area of its
    // screen and clear of the menu bars of the application's windows; the first of a cascade opens
    // on the screen of the active window (where the user works), else on its own.
    void openHistoryWindow(QObject *sender = nullptr);
    // Applies the window-style preference (see above).
    void updateWindowStyle(QObject *sender = nullptr);
    // The window's export command: emits exportReadingsRequested with the same sender.
    void exportReadings(QObject *sender = nullptr);

signals:
    void graphNeedsDisplay();
    void exportReadingsRequested(QObject *sender);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void timeIntervalDidChange(QObject *poster, qint64 seconds);
    void historyGraphWasClicked(QObject *clickedView);
    void showTimeIntervalInControl();
    void placeInCascade();
    QVariantMap encodeRestorableState() const;
    void decodeRestorableState(const QVariantMap &state);

    std::unique_ptr<QWidget> m_window;
    // Children of the window, which lives as long as the controller.
    HistoryGraphView *m_graphView = nullptr;
    HistoryLegendView *m_legendView = nullptr;
    QComboBox *m_timeIntervalControl = nullptr;
    QPushButton *m_exportButton = nullptr;
    QList<std::shared_ptr<QVSCircularHistoryBuffer>> m_historyBuffers;
    QList<QColor> m_historyColors;
    QStringList m_historyLabels;
    QString m_historyUnit;
    QString m_shortTitle;
    QColor m_standardLabelColor;
    QColor m_headUpLabelColor;
    qint64 m_selectedTimeInterval = 0;
    quint64 m_maxIndexOfVisibleCurve = 0;
    double m_maximumFor100Percent = 0.0;
    quint8 m_valuePrecision = 0;
    bool m_canSupportPercentage = false;
    bool m_isForTemperature = false;
    bool m_notificationInterlock = false;
    bool m_isRestyling = false;
    bool m_hasBeenOpened = false;
};

#pragma once
// The controller of one history window: the curves of one history target (their shared buffers,
// colours and labels) and the target's display options. Made once per target by the history
// set-up and kept for the whole run.
//
// The window is a plain top-level widget without a graph; its object name is the target,
// which is also its restoration identifier. The setters store and redraw nothing, except
// refreshGraph(), which marks the graph for redrawing. exportReadings() hands the export of all
// history curves to whoever listens to exportReadingsRequested (the application).
//
// Main thread only.

#include "support/QVSCircularHistoryBuffer.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QWidget;

class HistoryWindowController : public QObject
{
    Q_OBJECT
public:
    // A controller whose window carries identifier (the history target) as its object name.
    explicit HistoryWindowController(const QString &identifier, QObject *parent = nullptr);
    ~HistoryWindowController() override;
    HistoryWindowController(const HistoryWindowController &) = delete;
    HistoryWindowController &operator=(const HistoryWindowController &) = delete;

    QWidget *historyWindow() const { return m_window.get(); }
    QString identifier() const;
    bool isWindowVisible() const;

    // The first call titles the window; later calls change nothing.
    void setTitle(const QString &title);
    QString title() const;

    // Appends one curve; does nothing without a buffer, with an invalid colour or an empty label.
    void addHistoryBuffer(std::shared_ptr<QVSCircularHistoryBuffer> buffer, const QColor &color, const QString &label);
    // Parallel lists, in the order the curves were added.
    const QList<std::shared_ptr<QVSCircularHistoryBuffer>> &historyBuffers() const { return m_historyBuffers; }
    const QList<QColor> &historyColors() const { return m_historyColors; }
    const QStringList &historyLabels() const { return m_historyLabels; }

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

    // Marks the graph for redrawing.
    void refreshGraph();

public slots:
    // refreshGraph, then shows the window, brings it to the front and makes it the key window.
    void openHistoryWindow(QObject *sender = nullptr);
    // The window's export command: emits exportReadingsRequested with the same sender.
    void exportReadings(QObject *sender = nullptr);

signals:
    void graphNeedsDisplay();
    void exportReadingsRequested(QObject *sender);

private:
    std::unique_ptr<QWidget> m_window;
    QList<std::shared_ptr<QVSCircularHistoryBuffer>> m_historyBuffers;
    QList<QColor> m_historyColors;
    QStringList m_historyLabels;
    QString m_historyUnit;
    QString m_shortTitle;
    quint8 m_valuePrecision = 0;
    double m_maximumFor100Percent = 0.0;
    bool m_canSupportPercentage = false;
    bool m_isForTemperature = false;
};

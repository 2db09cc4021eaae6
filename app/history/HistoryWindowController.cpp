#include "app/history/HistoryWindowController.h"

#include <QWidget>

HistoryWindowController::HistoryWindowController(const QString &identifier, QObject *parent)
    : QObject(parent), m_window(std::make_unique<QWidget>(nullptr, Qt::Window))
{
    m_window->setObjectName(identifier);
    m_window->resize(480, 260);
}

HistoryWindowController::~HistoryWindowController() = default;

QString HistoryWindowController::identifier() const
{
    return m_window->objectName();
}

bool HistoryWindowController::isWindowVisible() const
{
    return m_window->isVisible();
}

void HistoryWindowController::setTitle(const QString &title)
{
    if (!m_window->windowTitle().isEmpty())
        return;
    m_window->setWindowTitle(title);
}

QString HistoryWindowController::title() const
{
    return m_window->windowTitle();
}

void HistoryWindowController::addHistoryBuffer(std::shared_ptr<QVSCircularHistoryBuffer> buffer, const QColor &color,
                                               const QString &label)
{
    if (!buffer || !color.isValid() || label.isEmpty())
        return;
    m_historyBuffers.append(std::move(buffer));
    m_historyColors.append(color);
    m_historyLabels.append(label);
}

void HistoryWindowController::refreshGraph()
{
    m_window->update();
    emit graphNeedsDisplay();
}

void HistoryWindowController::openHistoryWindow(QObject *sender)
{
    Q_UNUSED(sender);
    refreshGraph();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void HistoryWindowController::exportReadings(QObject *sender)
{
    emit exportReadingsRequested(sender);
}

/*
 * Holds the merge candidates and the chosen position apart from the sheet, which is built only
 * when window() is first called. The setters always store their values and also push them into the
 * widgets once these exist. window() pushes the stored prompt and candidates into the widgets as
 * it builds them. The sheet ends through closeSheet, with the pressed button's tag as return code.
 */
#include "app/capacity_log/MergeLogSheetController.h"

#include "app/capacity_log/LogBatteryNode.h"
#include "app/common/WindowFitting.h"

#include "ui_MergeLogSheet.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

MergeLogSheetController::MergeLogSheetController(QObject *parent)
    : QObject(parent)
{
}

MergeLogSheetController::~MergeLogSheetController()
{
    // m_window is null when a parent window already took the dialog along, so only a dialog still
    // alive is deleted here.
    delete m_window.data();
}

QDialog *MergeLogSheetController::window(QWidget *parent)
{
    if (m_window)
        return m_window;
    m_window = new QDialog(parent, Qt::Sheet);
    Ui::MergeLogSheet ui;
    ui.setupUi(m_window);
    m_promptMessage = ui.promptMessage;
    m_candidatesPopUp = ui.candidatesPopUp;
    // Both buttons end the sheet; the return code tells which one was pressed.
    for (QPushButton *button : {ui.mergeCancelButton, ui.mergeMergeButton})
        connect(button, &QPushButton::clicked, this, [this, button] { closeSheet(button); });
    connect(m_candidatesPopUp, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 (no current item) leaves the stored selection as it was.
        if (index >= 0)
            m_indexOfSelectedCandidate = unsigned(index);
    });
    m_promptMessage->setText(m_prompt);
    fillCandidates();
    WindowFitting::keepTextsWhole(m_window);
    return m_window;
}

void MergeLogSheetController::setMergeCandidates(const QList<LogBatteryNode *> &candidates)
{
    m_mergeCandidates.clear();
    // Each log is held through a QPointer, so a log deleted later reads as null.
    for (LogBatteryNode *candidate : candidates)
        m_mergeCandidates.append(candidate);
    // Any new list starts with its first candidate selected.
    m_indexOfSelectedCandidate = 0;
    fillCandidates();
}

QList<LogBatteryNode *> MergeLogSheetController::mergeCandidates() const
{
    QList<LogBatteryNode *> out;
    for (const QPointer<LogBatteryNode> &candidate : m_mergeCandidates)
        out.append(candidate.data());
    return out;
}

void MergeLogSheetController::fillCandidates()
{
    if (!m_candidatesPopUp)
        return;
    m_candidatesPopUp->clear();
    // A combo box shows its items as plain text.
    for (const QPointer<LogBatteryNode> &candidate : m_mergeCandidates)
        m_candidatesPopUp->addItem(candidate ? candidate->batteryName() : QString());
    m_candidatesPopUp->setCurrentIndex(int(m_indexOfSelectedCandidate));
}

void MergeLogSheetController::setPrompt(const QString &text)
{
    m_prompt = text;
    if (m_promptMessage)
        m_promptMessage->setText(text);
}

QString MergeLogSheetController::prompt() const
{
    return m_prompt;
}

unsigned MergeLogSheetController::indexOfSelectedCandidate() const
{
    return m_indexOfSelectedCandidate;
}

void MergeLogSheetController::setIndexOfSelectedCandidate(unsigned index)
{
    m_indexOfSelectedCandidate = index;
    // An out-of-range position is still stored, and selectedCandidate then answers nullptr, but
    // the pop-up is not changed.
    if (m_candidatesPopUp && index < unsigned(m_candidatesPopUp->count()))
        m_candidatesPopUp->setCurrentIndex(int(index));
}

LogBatteryNode *MergeLogSheetController::selectedCandidate() const
{
    if (m_indexOfSelectedCandidate >= unsigned(m_mergeCandidates.size()))
        return nullptr;
    return m_mergeCandidates.at(m_indexOfSelectedCandidate).data();
}

void MergeLogSheetController::closeSheet(QObject *sender)
{
    // A sender without a "tag" property, or no sender at all, gives return code 0.
    if (m_window)
        m_window->done(sender ? sender->property("tag").toInt() : 0);
}

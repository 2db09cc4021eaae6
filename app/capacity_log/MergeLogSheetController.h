#pragma once
// The chooser among several merge candidates: a sheet (interface file "MergeLogSheet") with a
// prompt, the candidates' names and the buttons Merge (return code 1) and Cancel (0). The caller
// begins it on the log window and reads selectedCandidate() when it ends with 1.
//
// Candidates are held weakly: a log that goes away meanwhile (merged or deleted elsewhere) is no
// longer answered. Names are shown as plain text. Main thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class LogBatteryNode;
class QComboBox;
class QDialog;
class QLabel;
class QWidget;

class MergeLogSheetController : public QObject
{
    Q_OBJECT

public:
    static inline const QString kWindowNibName = QStringLiteral("MergeLogSheet");

    explicit MergeLogSheetController(QObject *parent = nullptr);
    ~MergeLogSheetController() override;

    // The sheet, loaded on first use (a child of parent when given then).
    QDialog *window(QWidget *parent = nullptr);
    static QString windowNibName() { return kWindowNibName; }

    void setMergeCandidates(const QList<LogBatteryNode *> &candidates);
    QList<LogBatteryNode *> mergeCandidates() const;
    void setPrompt(const QString &text);
    QString prompt() const;

    unsigned indexOfSelectedCandidate() const;
    void setIndexOfSelectedCandidate(unsigned index);
    // The candidate at the selected position; nullptr when it is out of range or gone.
    LogBatteryNode *selectedCandidate() const;

public slots:
    // Ends the sheet with the sender's "tag" as return code.
    void closeSheet(QObject *sender = nullptr);

private:
    void fillCandidates();

    // Owned here; a parent window that goes first takes it along.
    QPointer<QDialog> m_window;
    QLabel *m_promptMessage = nullptr;
    QComboBox *m_candidatesPopUp = nullptr;
    QList<QPointer<LogBatteryNode>> m_mergeCandidates;
    QString m_prompt;
    unsigned m_indexOfSelectedCandidate = 0;
};

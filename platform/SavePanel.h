#pragma once
// Save panels: the user picks a file to write. Run as a sheet on a parent window (window-modal) or,
// without one, application-modal; the answer arrives through a completion callback.
//
// Responses: kOKResponse with the chosen path, or kCancelResponse with "". A chosen name without an
// allowed extension gets the first allowed extension appended (".csv"). Allowed file types are
// extensions ("csv") and type identifiers ("public.comma-separated-values-text"); the panel uses
// the extensions (a type identifier has a "." in it and is only recorded).
//
// Backends: QFileDialog, and a recording fake for tests. Main thread only.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

namespace platform {

struct SavePanelSpec
{
    QString title;                  // the panel's window title; "" keeps the default
    QString prompt;                 // the text of the accepting button; "" keeps the default
    QStringList allowedFileTypes;   // extensions without a dot, and type identifiers
    QString nameFieldStringValue;   // the proposed file name; "" proposes none
};

class SavePanel
{
public:
    static constexpr int kCancelResponse = 0;
    static constexpr int kOKResponse = 1;
    using Completion = std::function<void(int response, const QString &path)>;

    virtual ~SavePanel() = default;

    static SavePanel &shared();                                  // QFileDialog unless replaced
    static void setShared(std::unique_ptr<SavePanel> panel);     // nullptr restores QFileDialog
    static std::unique_ptr<SavePanel> fileDialogs();

    // Shows the panel and returns at once; completion is called once the user has answered. It is
    // not called when parent is destroyed first.
    virtual void beginSheet(const SavePanelSpec &spec, QWidget *parent, Completion completion) = 0;

    // The QFileDialog backend's dialog for a spec, not yet shown (tests inspect it). The caller owns it.
    static QFileDialog *createFileDialog(const SavePanelSpec &spec, QWidget *parent);
    // The extensions among allowed file types.
    static QStringList extensions(const QStringList &allowedFileTypes);
    // path, with the first allowed extension appended unless it ends in one of them (any case).
    static QString pathWithAllowedExtension(const QString &path, const QStringList &allowedFileTypes);
};

// The test backend: records every panel; each waits until the test answers it.
class RecordingSavePanel : public SavePanel
{
public:
    struct Shown
    {
        SavePanelSpec spec;
        QPointer<QWidget> parent;
        bool hadParent = false;
    };

    void beginSheet(const SavePanelSpec &spec, QWidget *parent, Completion completion) override;

    const QList<Shown> &shown() const { return m_shown; }
    int pendingCount() const { return int(m_pending.size()); }
    // Answers the oldest pending panel; false when none is pending.
    bool answer(int response, const QString &path = QString());

private:
    struct Pending { QPointer<QWidget> parent; bool hadParent; Completion completion; };
    QList<Shown> m_shown;
    QList<Pending> m_pending;
};

} // namespace platform

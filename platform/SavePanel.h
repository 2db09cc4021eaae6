#pragma once
// Save panels: the user picks a file to write. Run as a sheet on a parent window (window-modal) or,
// without one, application-modal; the answer arrives through a completion callback.
//
// Responses: kOKResponse with the chosen path, or kCancelResponse with "". A chosen name without an
// allowed extension gets the first allowed extension appended (".csv"). Allowed file types are
// extensions ("csv") and type identifiers ("public.comma-separated-values-text"); the panel uses
// the extensions (a type identifier has a "." in it and is only recorded).
//
// Backends: LiveSavePanel (QFileDialog) and FakeSavePanel (tests: records every panel; each waits
// until the test answers it). Main thread only.


#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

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

    static SavePanel &shared();   // Environment::current().savePanel()
    static void setShared(std::unique_ptr<SavePanel> panel);   // replaces it there; nullptr restores the backend

    // Shows the panel and returns at once; completion is called once the user has answered. It is
    // not called when parent is destroyed first.
    virtual void beginSheet(const SavePanelSpec &spec, QWidget *parent, Completion completion) = 0;

    // The extensions among allowed file types.
    static QStringList extensions(const QStringList &allowedFileTypes);
    // path, with the first allowed extension appended unless it ends in one of them (any case).
    static QString pathWithAllowedExtension(const QString &path, const QStringList &allowedFileTypes);
};

} // namespace platform

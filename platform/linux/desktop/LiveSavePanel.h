#pragma once
// The live save panel: a QFileDialog in save mode, window-modal on the parent (application-modal
// without one). One application-modal panel at a time: a request while it is open brings it
// forward and is dropped (its completion is never called).

#include "platform/SavePanel.h"

#include <memory>

class QFileDialog;
class QWidget;

namespace platform {

class LiveSavePanel : public SavePanel
{
public:
    void beginSheet(const SavePanelSpec &spec, QWidget *parent, Completion completion) override;

    // The dialog for a spec, not yet shown (tests inspect it). The caller owns it.
    static QFileDialog *createFileDialog(const SavePanelSpec &spec, QWidget *parent);
};

// A new live backend. Never nullptr.
std::unique_ptr<SavePanel> createLiveSavePanel();

} // namespace platform

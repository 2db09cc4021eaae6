#pragma once
// The live alerts: QMessageBox, application-modal for runModal, window-modal on the parent for
// sheets; every text plain.

#include "platform/Alerts.h"

#include <memory>

class QAbstractButton;
class QMessageBox;
class QWidget;

namespace platform {

class LiveAlerts : public Alerts
{
public:
    int runModal(const AlertSpec &alert) override;
    void beginSheet(const AlertSpec &alert, QWidget *parent, std::function<void(int)> completion) override;
    void beep() override;

    // The dialog for a spec, not yet shown (tests inspect it). The caller owns it.
    static QMessageBox *createMessageBox(const AlertSpec &alert, QWidget *parent);
    // The number that a button of a dialog made by createMessageBox answers (the escape button's, or
    // the last button's, when clicked is nullptr).
    static int answerForButton(const QMessageBox &box, const QAbstractButton *clicked);
};

// A new live backend. Never nullptr.
std::unique_ptr<Alerts> createLiveAlerts();

} // namespace platform

#pragma once
// The controller of one of the two warning windows: the unused-battery warning (interface file
// "ChargeWarningWindow") and the calibration warning ("CalibrationWarningWindow"). Each window
// holds a headline, an explanation and an OK button that closes it; it is not modal.

#include <QString>

#include <memory>

class QDialog;

class WarningWindowController
{
public:
    enum class Kind { UnusedBattery, Calibration };

    // Loads the window of that kind from its interface file; the window stays hidden.
    explicit WarningWindowController(Kind kind);
    ~WarningWindowController();
    WarningWindowController(const WarningWindowController &) = delete;
    WarningWindowController &operator=(const WarningWindowController &) = delete;

    Kind kind() const { return m_kind; }
    QDialog *window() const { return m_window.get(); }

    // Centers the window on its screen and brings it in front of the other windows. Without
    // takingFocus it is shown without taking the keyboard focus (a window already shown keeps
    // whatever focus it has).
    void centerAndOrderFront(bool takingFocus);
    // Takes the window off the screen.
    void orderOut();

private:
    Kind m_kind;
    std::unique_ptr<QDialog> m_window;
};

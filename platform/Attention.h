#pragma once
// Asking for the user's attention and taking the keyboard focus for a window.
//
// A request marks a shown window as asking for the user's attention (the window's urgency hint:
// the taskbar or window list highlights it) until the user activates the window or the request is
// cancelled. Requests are numbered from 1 for the run.
//
// Backends: LiveAttention (QApplication::alert, QWidget::activateWindow) and FakeAttention (tests:
// records the requests, cancellations and activations). Main thread only.

#include <QtGlobal>

#include <memory>

class QWidget;

namespace platform {

class Attention
{
public:
    Attention() = default;
    virtual ~Attention() = default;
    Attention(const Attention &) = delete;
    Attention &operator=(const Attention &) = delete;

    static Attention &shared();   // Environment::current().attention()
    static void setShared(std::unique_ptr<Attention> attention);   // replaces it there; nullptr restores the backend

    // Asks for attention to window, which must be shown, until the user activates it or the request
    // is cancelled. Answers the request's number (1, 2, ...), or 0 when nothing was asked: window
    // is null or already the active window.
    virtual qint64 requestUserAttention(QWidget *window) = 0;
    // Ends the request with this number. Unknown, ended and 0 numbers are ignored. The live backend
    // cannot take the hint back from a window that stays on screen (the desktop clears it when the
    // window is activated); a cancelled request's window is expected to be hidden, where the hint
    // shows nowhere.
    virtual void cancelUserAttentionRequest(qint64 request) = 0;
    // Brings the application forward with window as its active window, taking the keyboard focus
    // from other applications (as far as the desktop allows). window must be shown.
    virtual void activateApplication(QWidget *window) = 0;
};

} // namespace platform

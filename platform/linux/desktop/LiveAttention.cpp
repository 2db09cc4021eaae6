#include "platform/linux/desktop/LiveAttention.h"

#include <QApplication>
#include <QWidget>

namespace platform {

namespace {

class LiveAttention : public Attention
{
public:
    qint64 requestUserAttention(QWidget *window) override
    {
        if (!window || window->isActiveWindow())
            return 0;
        QApplication::alert(window, 0);   // 0: until the window is activated
        return ++m_lastRequest;
    }

    // The hint cannot be taken back from a shown window through Qt; the desktop clears it when the
    // window is activated, and a hidden window shows it nowhere.
    void cancelUserAttentionRequest(qint64) override {}

    void activateApplication(QWidget *window) override
    {
        if (!window)
            return;
        window->raise();
        window->activateWindow();
    }

private:
    qint64 m_lastRequest = 0;
};

} // namespace

std::unique_ptr<Attention> createLiveAttention()
{
    return std::make_unique<LiveAttention>();
}

} // namespace platform

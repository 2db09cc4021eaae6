#include "platform/linux/LiveTray.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

namespace platform {

namespace {

class LiveTray : public Tray
{
public:
    LiveTray() = default;

    bool isSystemTrayAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

    void setVisible(bool visible) override
    {
        if (visible)
            icon().show();
        else if (m_icon)
            m_icon->hide();
    }

    bool isVisible() const override { return m_icon && m_icon->isVisible(); }

    void setImage(const QImage &image) override { icon().setIcon(QIcon(QPixmap::fromImage(image))); }

    // The tray hosts differ in whether they read markup in tooltips: the text is escaped, so it
    // shows as given everywhere that does, and markup-free text is unchanged elsewhere.
    void setToolTip(const QString &text) override { icon().setToolTip(text.toHtmlEscaped()); }

    void setMenu(QMenu *menu) override
    {
        if (menu || m_icon)
            icon().setContextMenu(menu);
    }

    bool showMessage(const QString &title, const QString &text) override
    {
        if (!isVisible() || !QSystemTrayIcon::supportsMessages())
            return false;
        m_icon->showMessage(title, text, QSystemTrayIcon::Information);
        return true;
    }

    QColor panelTextColor() const override { return QGuiApplication::palette().color(QPalette::WindowText); }

private:
    QSystemTrayIcon &icon()
    {
        if (!m_icon) {
            m_icon = std::make_unique<QSystemTrayIcon>();
            // A left click opens the menu too, as the menu is the item's only content.
            QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                             [this](QSystemTrayIcon::ActivationReason reason) {
                                 if (reason == QSystemTrayIcon::Trigger && m_icon->contextMenu())
                                     m_icon->contextMenu()->popup(QCursor::pos());
                             });
        }
        return *m_icon;
    }

    std::unique_ptr<QSystemTrayIcon> m_icon;
};

} // namespace

std::unique_ptr<Tray> createLiveTray()
{
    return std::make_unique<LiveTray>();
}

} // namespace platform

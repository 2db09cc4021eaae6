#pragma once
// The tray for tests: records the image, tooltip, menu and messages it was given. At first a system
// tray is available, the item is hidden and the panel text is black. removeByDesktop() plays the
// desktop taking the item away; setHostPresent() plays a tray host that ends or starts.

#include "platform/Tray.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QMenu>

namespace platform {

class FakeTray : public Tray
{
public:
    bool isSystemTrayAvailable() const override { return available; }
    void setVisible(bool visible) override { m_visible = visible; ++visibilityCalls; }
    bool isVisible() const override { return m_visible; }
    void setImage(const QImage &image, ImageRenderer render) override
    {
        m_image = image;
        m_render = std::move(render);
        ++imageCount;
    }
    void setToolTip(const QString &text) override { m_toolTip = text; }
    void setMenu(QMenu *menu) override { m_menu = menu; }
    bool showMessage(const QString &title, const QString &text) override
    {
        if (!m_visible)
            return false;
        messages.append({title, text});
        return true;
    }
    QColor panelTextColor() const override { return textColor; }

    void removeByDesktop()
    {
        m_visible = false;
        visibilityDidChange(false);
    }

    // The desktop tells another panel colour.
    void setPanelTextColor(const QColor &color)
    {
        textColor = color;
        panelDidChange();
    }

    void setHostPresent(bool present)
    {
        available = present;
        hostDidChange(present);
    }

    const QImage &image() const { return m_image; }
    // The picture at scale, as a host asking for that size gets it.
    QImage imageAt(qreal scale) const { return m_render ? m_render(scale) : QImage(); }
    const QString &toolTip() const { return m_toolTip; }
    QMenu *menu() const { return m_menu; }

    bool available = true;
    QColor textColor = Qt::black;
    int imageCount = 0;
    int visibilityCalls = 0;
    QList<QPair<QString, QString>> messages;

private:
    bool m_visible = false;
    QImage m_image;
    ImageRenderer m_render;
    QString m_toolTip;
    QPointer<QMenu> m_menu;
};

} // namespace platform

#include "platform/ApplicationIcon.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

namespace platform {

namespace {

class WindowIcon : public ApplicationIcon
{
public:
    void setIcon(const QImage &image) override
    {
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return;
        QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
    }
};

std::unique_ptr<ApplicationIcon> &sharedSlot()
{
    static std::unique_ptr<ApplicationIcon> slot;
    return slot;
}

} // namespace

ApplicationIcon &ApplicationIcon::shared()
{
    std::unique_ptr<ApplicationIcon> &slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<WindowIcon>();
    return *slot;
}

void ApplicationIcon::setShared(std::unique_ptr<ApplicationIcon> icon)
{
    sharedSlot() = std::move(icon);
}

} // namespace platform

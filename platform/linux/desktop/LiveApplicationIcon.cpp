/*
 * Sets the application's window icon from an image, and does nothing unless the running
 * application is a QGuiApplication.
 */
#include "platform/linux/desktop/LiveApplicationIcon.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

namespace platform {

namespace {

class LiveApplicationIcon : public ApplicationIcon
{
public:
    void setIcon(const QImage &image) override
    {
        // A plain QCoreApplication, or no application at all, has no window icon to set.
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return;
        QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
    }
};

} // namespace

std::unique_ptr<ApplicationIcon> createLiveApplicationIcon()
{
    return std::make_unique<LiveApplicationIcon>();
}

} // namespace platform

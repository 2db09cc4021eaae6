#pragma once
// The application's live icon (the Dock tile of other systems): the image the desktop shows for the
// application's windows and task-bar entry.
//
// Backends: the window icon of the application (QGuiApplication::setWindowIcon; X11 desktops show
// it, GNOME on Wayland takes the icon from the desktop file instead), and a recording fake for tests.
// Callers hand the icon only when it changes: each setIcon makes the desktop redraw.

#include <QImage>
#include <QList>

#include <memory>

namespace platform {

class ApplicationIcon
{
public:
    virtual ~ApplicationIcon() = default;

    static ApplicationIcon &shared();                              // the window-icon backend unless replaced
    static void setShared(std::unique_ptr<ApplicationIcon> icon);  // nullptr restores the window-icon one

    // Shows image as the application's icon (its device pixel ratio is kept).
    virtual void setIcon(const QImage &image) = 0;
};

// The test backend: records every image handed to it.
class RecordingApplicationIcon : public ApplicationIcon
{
public:
    void setIcon(const QImage &image) override { m_images.append(image); }

    const QList<QImage> &images() const { return m_images; }
    int setCount() const { return int(m_images.size()); }
    QImage current() const { return m_images.isEmpty() ? QImage() : m_images.last(); }
    void clear() { m_images.clear(); }

private:
    QList<QImage> m_images;
};

} // namespace platform

#pragma once
// The application's live icon (the Dock tile of other systems): the image the desktop shows for the
// application's windows and task-bar entry.
//
// Backends: LiveApplicationIcon, the window icon of the application (QGuiApplication::setWindowIcon;
// X11 desktops show it, GNOME on Wayland takes the icon from the desktop file instead), and
// FakeApplicationIcon (tests: records every image).
// Callers hand the icon only when it changes: each setIcon makes the desktop redraw.


#include <QImage>

#include <memory>

namespace platform {

class ApplicationIcon
{
public:
    virtual ~ApplicationIcon() = default;

    static ApplicationIcon &shared();   // Environment::current().applicationIcon()
    static void setShared(std::unique_ptr<ApplicationIcon> icon);   // replaces it there; nullptr restores the backend

    // Shows image as the application's icon (its device pixel ratio is kept).
    virtual void setIcon(const QImage &image) = 0;
};

} // namespace platform

#pragma once
// Where the application lives and how it starts other applications: what the desktop offers for
// distribution images, the applications folder, launching, and choosing a file or folder.
//
// Live backend (LiveWorkspace, Linux):
// - A distribution image is a read-only volume whose file system is an image format (iso9660, udf,
//   squashfs, or a FUSE image mount such as an AppImage's): local, and its owners are fixed by the image.
// - The applications folder is ~/Applications (where portable applications are kept).
// - Launching starts the executable detached, with no arguments and no shell.
// - The chooser is the desktop's file dialog (through the document portal inside a sandbox, which
//   grants the access); message is shown where the dialog has room for it.
// - The frame of new windows is asked of the X11 window manager for a window of its own that is never
//   shown (_NET_REQUEST_FRAME_EXTENTS, its answer in _NET_FRAME_EXTENTS), once per run; a window
//   manager that has not answered within 400 ms is taken to give no answer (fluxbox answers none).
// - The frame of a shown window is the one the window manager has set on it (_NET_FRAME_EXTENTS), which
//   it does once it has mapped the window, also where it did not answer the question above.

#include <QMargins>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

class Workspace
{
public:
    virtual ~Workspace() = default;

    static Workspace &shared();   // Environment::current().workspace()
    static void setShared(std::unique_ptr<Workspace> workspace);   // replaces it there; nullptr restores the backend

    // Whether the volume holding path is a read-only distribution image.
    virtual bool isDistributionImageVolume(const QString &path) = 0;
    // The folder applications are copied into; it may not exist yet.
    virtual QString applicationsFolder() = 0;
    // Starts the executable at path as a new process; answers false (with *error when given) on failure.
    virtual bool launchApplication(const QString &path, QString *error = nullptr) = 0;
    // Asks the user to choose an existing file (or folder when asFolder), starting at startPath;
    // nullopt when cancelled.
    virtual std::optional<QString> chooseExistingObject(const QString &title, const QString &prompt,
                                                        const QString &message, const QString &startPath,
                                                        bool asFolder) = 0;
    // The frame (left, top, right, bottom, in the window system's pixels) the window manager will put
    // around a new top-level window, asked of it before any window is shown; nullopt where there is
    // none to ask or it does not tell.
    virtual std::optional<QMargins> newWindowFrame() = 0;
    // The frame (left, top, right, bottom, in the window system's pixels) the window manager has put
    // around the shown top-level window of the application with the window system's identifier
    // window; nullopt where it has not told it (yet).
    virtual std::optional<QMargins> windowFrame(quint64 window) = 0;
};

} // namespace platform

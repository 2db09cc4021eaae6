/*
 * Answers workspace questions on a Linux desktop: whether a path is a read-only disk-image volume,
 * where the user's applications folder is, launching a program detached, picking a file or folder
 * in a dialog, and window frame sizes read over X11. newWindowFrame asks the window manager once,
 * through a temporary unmapped window, and caches the answer, including a missing one. windowFrame
 * reads an existing window's _NET_FRAME_EXTENTS on every call. frameFrom turns those four numbers
 * into margins for both.
 */
#include "platform/linux/desktop/LiveWorkspace.h"

#include "platform/linux/desktop/X11.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform {

namespace {

class LiveWorkspace : public Workspace
{
public:
    bool isDistributionImageVolume(const QString &path) override
    {
        const QStorageInfo volume(path);
        // Both must hold: a read-only mount of another filesystem type gives false, and so does a
        // writable mount of a listed type.
        if (!volume.isValid() || !volume.isReadOnly())
            return false;
        const QByteArray type = volume.fileSystemType();
        return type == "iso9660" || type == "udf" || type == "squashfs" || type.startsWith("fuse.appimage")
            || type.startsWith("fuse.squashfuse");
    }

    QString applicationsFolder() override
    {
        return QDir::homePath() + QStringLiteral("/Applications");
    }

    bool launchApplication(const QString &path, QString *error) override
    {
        QProcess process;
        process.setProgram(path);
        // startDetached lets the program outlive this process. Its working directory is the folder
        // that contains it. error is only written on failure.
        process.setWorkingDirectory(QFileInfo(path).absolutePath());
        if (process.startDetached())
            return true;
        if (error)
            *error = process.errorString();
        return false;
    }

    std::optional<QString> chooseExistingObject(const QString &title, const QString &prompt, const QString &message,
                                                const QString &startPath, bool asFolder) override
    {
        QFileDialog dialog(nullptr, title);
        dialog.setFileMode(asFolder ? QFileDialog::Directory : QFileDialog::ExistingFile);
        if (asFolder)
            dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setLabelText(QFileDialog::Accept, prompt);
        dialog.setLabelText(QFileDialog::LookIn, message);
        const QFileInfo start(startPath);
        // A file picker given a folder opens inside it. In every other case the dialog opens in
        // the parent folder and the start item is preselected. For example, a folder pick starting
        // at /home/u/Docs opens /home/u with Docs selected.
        dialog.setDirectory(start.isDir() && !asFolder ? startPath : start.absolutePath());
        dialog.selectFile(start.fileName());
        // Cancelling, or accepting with nothing selected, gives nullopt.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    }

    std::optional<QMargins> newWindowFrame() override
    {
        // The first answer is cached, including nullopt, so the wait of up to 400 ms in
        // askNewWindowFrame happens at most once per object.
        if (!m_frameAsked) {
            m_frameAsked = true;
            m_frame = askNewWindowFrame();
        }
        return m_frame;
    }

    std::optional<QMargins> windowFrame(quint64 window) override
    {
        const xcb_atom_t extents = x11::atom("_NET_FRAME_EXTENTS");
        // With no display connection, no window or an unknown atom, there is no frame to report.
        if (!x11::connection() || window == 0 || extents == XCB_NONE)
            return std::nullopt;
        return frameFrom(x11::cardinalProperty(xcb_window_t(window), extents, XCB_ATOM_CARDINAL));
    }

private:
    // The frame told in _NET_FRAME_EXTENTS (left, right, top, bottom); nullopt for none or numbers no
    // frame has.
    static std::optional<QMargins> frameFrom(const QList<quint32> &told)
    {
        constexpr quint32 kLargest = 512;
        // Exactly four values, each at most 512, are required. Values arrive as left, right, top,
        // bottom while QMargins takes left, top, right, bottom: {4, 4, 30, 4} gives left 4, top
        // 30, right 4, bottom 4.
        if (told.size() != 4 || !std::all_of(told.cbegin(), told.cend(), [](quint32 side) { return side <= kLargest; }))
            return std::nullopt;
        return QMargins(int(told.at(0)), int(told.at(2)), int(told.at(1)), int(told.at(3)));
    }

    // A window of its own, never mapped, for which the window manager is asked its frame.
    static std::optional<QMargins> askNewWindowFrame()
    {
        xcb_connection_t *c = x11::connection();
        const xcb_window_t root = x11::rootWindow();
        const xcb_atom_t request = x11::atom("_NET_REQUEST_FRAME_EXTENTS");
        const xcb_atom_t extents = x11::atom("_NET_FRAME_EXTENTS");
        if (!c || root == XCB_NONE || request == XCB_NONE || extents == XCB_NONE)
            return std::nullopt;
        // A 100×100 window marked as a normal window type, so the window manager estimates the
        // frame it would give an ordinary application window.
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t type = x11::atom("_NET_WM_WINDOW_TYPE"), normal = x11::atom("_NET_WM_WINDOW_TYPE_NORMAL");
        if (type != XCB_NONE && normal != XCB_NONE)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, type, XCB_ATOM_ATOM, 32, 1, &normal);
        // The request carries only the window and the message type; its data fields stay zero. It
        // goes to the root window with substructure masks so that the window manager receives it.
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = request;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(c);
        std::optional<QMargins> frame;
        using namespace std::chrono_literals;
        // Polls every 5 ms for up to 400 ms and stops early if the connection goes away. A
        // four-value answer ends the wait even when frameFrom rejects it.
        const auto until = std::chrono::steady_clock::now() + 400ms;
        for (;;) {
            const QList<quint32> told = x11::cardinalProperty(window, extents, XCB_ATOM_CARDINAL);
            if (told.size() == 4) {
                frame = frameFrom(told);   // numbers no frame has are no answer
                break;
            }
            if (std::chrono::steady_clock::now() >= until || !x11::connection())
                break;
            std::this_thread::sleep_for(5ms);
        }
        // The temporary window is destroyed only while the connection still exists.
        if (x11::connection()) {
            xcb_destroy_window(c, window);
            xcb_flush(c);
        }
        return frame;
    }

    bool m_frameAsked = false;
    std::optional<QMargins> m_frame;
};

} // namespace

std::unique_ptr<Workspace> createLiveWorkspace()
{
    return std::make_unique<LiveWorkspace>();
}

} // namespace platform

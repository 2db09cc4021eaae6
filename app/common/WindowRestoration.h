#pragma once
// Window restoration: which windows were open at quit, with their frames and their own state, so
// that the next start brings them back.
//
// A window takes part by being given a restoration class and an identifier
// (setRestorationClass). A restoration class is a named function that answers the window for an
// identifier, or the library's restoration error for an identifier it does not know. The class
// names are registered once at start (registerRestorationClass), before restoreWindows() runs.
//
// Saved in the preferences (saveWindows, at quit):
//   "NSWindowRestoration"              dictionary identifier -> restoration class name, one entry
//                                      per window that was visible
//   "NSWindow Frame <identifier>"      the window's geometry (QWidget::saveGeometry), for every
//                                      window that takes part, visible or not; for one that had
//                                      to be fitted into a screen (its monitor gone) and has not
//                                      moved since, the frame it was left with, so that it comes
//                                      back there once that monitor is back
//   "NSWindow State <identifier>"      dictionary of the window's own state, when it has an encoder
// restoreWindows() asks each saved window's class for the window, gives it its frame and state and,
// once every window has its frame, shows them (those that stay on top last, one over another in
// top-left order); a window that stays on top and had to be fitted is first moved off the title bars
// and menu bars of the others (keepBarsInReach). An unknown class or identifier is logged
// and skipped.
//
// One placement rule for every window, at every start: a window comes back exactly where it was
// left; only a frame that no longer fits is fitted into the available area of a screen that exists,
// moved the least (fittedArea); a window larger than its screen keeps its title bar inside it.

#include "device_data/QVSError.h"

#include <QHash>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class WindowRestoration
{
public:
    struct Answer
    {
        QWidget *window = nullptr;
        std::optional<QVSError> error;   // set when there is no window
    };
    using RestorationClass = std::function<Answer(const QString &identifier)>;
    using StateEncoder = std::function<QVariantMap()>;
    using StateDecoder = std::function<void(const QVariantMap &)>;

    static WindowRestoration &shared();

    void registerRestorationClass(const QString &className, RestorationClass restore);
    bool hasRestorationClass(const QString &className) const { return m_classes.contains(className); }

    // window takes part under identifier, restored by className. encode and decode carry its own
    // state ("GraphMode", "SelectedTimeInterval", ...); either may be empty.
    void setRestorationClass(QWidget *window, const QString &identifier, const QString &className,
                             StateEncoder encode = {}, StateDecoder decode = {});
    // Every window that takes part: its identifier and restoration class, by identifier.
    QList<std::pair<QString, QString>> participants() const;
    // The identifier window takes part under, or "".
    QString identifierOfWindow(const QWidget *window) const;

    // Applies the frame saved for identifier to window (applyFrame); false when none is saved.
    bool restoreFrame(QWidget *window, const QString &identifier) const;
    // Gives window the frame saved as frame (QWidget::saveGeometry): exactly where and as large as
    // it was, its contents where they were (see WindowSizeHints::keepRestoredPlace), unless it has to
    // be fitted into the screen (fitIntoScreen, with the window manager's frame as it was saved).
    // false when frame is not a saved frame.
    static bool applyFrame(QWidget *window, const QByteArray &frame);
    // Moves and sizes a window that is not maximized or full screen, framed by decoration, into the
    // available area of the screen under its centre (else the primary screen), as fittedArea
    // answers; its contents then go exactly there. Logged when it changes the frame. Without a
    // decoration (a frame saved before the window system told it) a window whose own area lies in
    // the available area stays; one that must be fitted is fitted with the frame it is expected to
    // get (WindowSizeHints::expectedDecoration).
    static void fitIntoScreen(QWidget *window, const std::optional<QMargins> &decoration = std::nullopt);
    // Where a window whose own area (its contents) is area, framed by decoration, goes in the
    // available area: unchanged while its frame lies in it. Else no larger than the area, frame
    // included, but never below minimum; its frame then moved the least into the area, and where
    // even its minimum size does not fit, its frame at the area's top (and left) edge, in each
    // direction in which it is too large: its title bar stays in the area. Any numbers (a settings
    // file's) are taken.
    static QRect fittedArea(const QRect &area, const QMargins &decoration, const QSize &minimum, const QRect &available);

    // Where a window that stays on top, framed as frame, goes so that it covers none of the
    // rectangles to keep clear (the title bars and menu bars of the windows below it, which it would
    // hide for good): where it is while it covers none; else moved the least (the shortest way, the
    // smaller move down or right first where two are as short) to a place in the available area,
    // its size kept, where it covers none; where it is when no such place exists.
    static QRect clearedFrame(const QRect &frame, const QRect &available, const QList<QRect> &keepClear);
    // The windows given (bottom to top, as they are shown) that stay on top and whose saved frames
    // had to be fitted into a screen are moved as clearedFrame answers, in the available area of the
    // screen under each one's centre: off the title bars and menu bars of every window given that
    // does not stay on top and of the ones before it that do; where the screen has no such place,
    // off those of the windows that do not stay on top (one on top comes up over another when
    // clicked). Where they still cover one another's title bars (fitted into one corner), they are
    // laid out as a cascade, moved the least clear of the others' bars. A window that comes back
    // exactly where it was left stays there. Windows not yet shown are taken with the frame they
    // will get.
    static void keepBarsInReach(const QList<QWidget *> &windows);

    // The frame the window has or will get around its contents (the window manager's, else the one
    // saved with its frame, else the one WindowSizeHints::expectedDecoration answers).
    static QMargins decorationOf(const QWidget *window);

    // From now on, after any change of the screens (one added or removed, an available area
    // changed), every visible window that takes part is fitted into a screen that exists as at a
    // start (fitIntoScreen, with its frame), and the ones that stay on top leave the others' bars in
    // reach (keepBarsInReach). Later calls do nothing.
    void followScreenChanges();

    // Saves what is described above.
    void saveWindows() const;
    // Brings back the windows saved by the last saveWindows(); answers the windows shown.
    QList<QWidget *> restoreWindows();

    // Tests: forget every class and window.
    void reset();

    static QString frameKey(const QString &identifier);
    static QString stateKey(const QString &identifier);
    static const QString kRestorationKey;

private:
    struct Participant
    {
        QPointer<QWidget> window;
        QString className;
        StateEncoder encode;
        StateDecoder decode;
    };

    void fitAfterScreenChange();

    QHash<QString, RestorationClass> m_classes;
    QHash<QString, Participant> m_participants;   // by identifier
    bool m_followsScreens = false;
    bool m_fitPending = false;
};

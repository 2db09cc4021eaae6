#pragma once
// The library's About window: the application's name, version and copyright (from the Info
// dictionary, a localized "InfoPlist" table first), the application icon with a fading mirror image
// below it, the maker's logo (bundle image "QVSLogo"), a slogan line linked to the web site
// ("URL_WEBSITE"), and the credits (bundle resource "Credits.html") between eight blank lines
// before and after, scrolling upwards by themselves between two fade bands.
//
// Scrolling runs only while the panel is the active window: a repeating timer every
// kAnimationIntervalMs moves the credits one pixel per step; a step that finds them where the last
// step left them (the end is reached, or the credits are no taller than their view) starts again
// from the top. The position survives closing and reopening.
//
// One panel per process (standardAboutPanel), created on first use and never destroyed. It takes
// part in window restoration under the identifier "AboutPanel" with the restoration class
// "QVSAboutPanel"; the application registers both (whenStandardPanelExists,
// restoreWindowWithIdentifier). Main thread only.

#include "device_data/QVSError.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QAbstractScrollArea;
class QTextBrowser;
class QTimer;
class QVSAlphaCurtainView;
class QVSLinkTextField;
class QVSSimpleColorView;
class QWidget;

class QVSAboutPanel : public QObject
{
    Q_OBJECT
public:
    inline static const QString kRestorationIdentifier = QStringLiteral("AboutPanel");
    inline static const QString kRestorationClassName = QStringLiteral("QVSAboutPanel");
    static constexpr int kAnimationIntervalMs = 30;
    static constexpr int kCreditsPaddingLines = 8;

    // The process-wide panel, created on first use.
    static QVSAboutPanel *standardAboutPanel();
    // Runs handler with the process-wide panel: now when it exists, else once it is created.
    static void whenStandardPanelExists(std::function<void(QVSAboutPanel &)> handler);

    struct Restoration
    {
        QWidget *window = nullptr;
        std::optional<QVSError> error;   // set when there is no window
    };
    // "AboutPanel": the process-wide panel's window; any other identifier: the library's
    // window-restoration error.
    static Restoration restoreWindowWithIdentifier(const QString &identifier);

    // A panel of its own (the process-wide one is standardAboutPanel): loads the interface file
    // "QVSAboutPanel" and fills it.
    explicit QVSAboutPanel(QObject *parent = nullptr);
    ~QVSAboutPanel() override;
    QVSAboutPanel(const QVSAboutPanel &) = delete;
    QVSAboutPanel &operator=(const QVSAboutPanel &) = delete;

    // Centres the panel on its screen, starts the scrolling and brings the panel forward.
    void openAboutPanel();
    void closeAboutPanel();

    // Starts the repeating timer unless it runs already.
    void startAnimation();
    void stopAnimation();
    // One scrolling step (see above).
    void stepAnimation();
    void setCreditsScrollOffset(double offset);
    double creditsScrollOffset() const;
    double lastOffset() const { return m_lastOffset; }
    // Replaces the credits (HTML, the resource's form) as shown, between the blank lines.
    void setCreditsString(const QString &html);

    // The panel became / stopped being the active window: the scrolling starts / stops.
    void windowDidBecomeKey();
    void windowDidResignKey();

    // Fills the fields from the bundle; a value that is missing leaves its field as it is.
    void updateContent();

    // The mirror image below the icon: icon (as shown above it) drawn upside down and centred into
    // an image of size (in the icon's device-independent units, at its pixel ratio), veiled by
    // lines of the background colour that grow more opaque away from the icon, so that it vanishes
    // after about half its height. A null image for a null icon or an empty size.
    static QImage mirrorImage(const QImage &icon, const QSize &size, const QColor &background);

    // The scrolling timer while it runs, else nullptr.
    const QTimer *animationTimer() const { return m_animationTimer; }

    // Outlets.
    QWidget *aboutPanel() const { return m_aboutPanel.get(); }
    QLabel *applicationIconView() const { return m_applicationIconView; }
    QLabel *applicationIconEffectView() const { return m_applicationIconEffectView; }
    QLabel *applicationNameField() const { return m_applicationNameField; }
    QLabel *versionField() const { return m_versionField; }
    QLabel *copyrightField() const { return m_copyrightField; }
    QLabel *logoView() const { return m_logoView; }
    QVSLinkTextField *sloganLinkField() const { return m_sloganLinkField; }
    QTextBrowser *creditsText() const { return m_creditsText; }
    QAbstractScrollArea *creditsScrollView() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void awakeFromNib();
    void layOutBackgroundViews();

    std::unique_ptr<QWidget> m_aboutPanel;
    QTimer *m_animationTimer = nullptr;
    double m_lastOffset = 0.0;
    QLabel *m_applicationIconView = nullptr;
    QLabel *m_applicationIconEffectView = nullptr;
    QLabel *m_applicationNameField = nullptr;
    QLabel *m_versionField = nullptr;
    QLabel *m_copyrightField = nullptr;
    QLabel *m_logoView = nullptr;
    QVSLinkTextField *m_sloganLinkField = nullptr;
    QTextBrowser *m_creditsText = nullptr;
    QVSSimpleColorView *m_backgroundView = nullptr;
    QVSAlphaCurtainView *m_curtainView = nullptr;
};

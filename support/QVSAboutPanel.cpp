/*
 * Builds and runs the application's About window: one panel created on first use, filled from the
 * main bundle's Info dictionary, localized strings and images, with credits scrolled by a timer.
 * standardAboutPanel creates the process-wide instance and runs the handlers
 * whenStandardPanelExists queued before it existed; window restoration goes through it too. The
 * constructor builds the widgets from the generated form, then awakeFromNib adds the background
 * and curtain views, installs event filters, fills the content and fixes the window size. The
 * event filter keeps those views sized and starts or stops the scrolling timer as the window gains
 * or loses activation or hides.
 */
#include "support/QVSAboutPanel.h"

#include "platform/core/Bundle.h"
#include "support/QVSAlphaCurtainView.h"
#include "support/QVSApplicationDelegate.h"
#include "support/QVSLinkTextField.h"
#include "support/QVSSimpleColorView.h"

#include "ui_QVSAboutPanel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>

#include <cmath>
#include <vector>

namespace {

// Created once by standardAboutPanel and not deleted in this file.
QVSAboutPanel *s_standardPanel = nullptr;

// A function-local static, so the list is built on first use.
std::vector<std::function<void(QVSAboutPanel &)>> &pendingHandlers()
{
    static std::vector<std::function<void(QVSAboutPanel &)>> handlers;
    return handlers;
}

const QString kInfoPlistTable = QStringLiteral("InfoPlist");

// An Info dictionary text, its localized form first; nullopt when neither is a text.
std::optional<QString> infoText(const QString &key)
{
    platform::Bundle &bundle = platform::Bundle::main();
    if (bundle.hasLocalizedString(key, kInfoPlistTable))
        return bundle.localizedString(key, QString(), kInfoPlistTable);
    const platform::PlistValue value = bundle.infoDictionary().value(key);
    if (const QString *text = value.string())
        return *text;
    return std::nullopt;
}

// The part of an image that is not fully transparent.
QImage opaquePart(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int top = argb.height(), bottom = -1, left = argb.width(), right = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    if (bottom < 0)
        return image;
    return argb.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
}

// A bundle image kept at twice the resolution, shown at half its pixel size.
QPixmap pointImage(const QImage &image)
{
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The process-wide panel and its restoration

QVSAboutPanel *QVSAboutPanel::standardAboutPanel()
{
    if (!s_standardPanel) {
        s_standardPanel = new QVSAboutPanel();
        // Taken out of the static list before any handler runs, so the list is not iterated while
        // handlers run and ends empty; clear() leaves the moved-from vector in a known state.
        auto handlers = std::move(pendingHandlers());
        pendingHandlers().clear();
        for (const auto &handler : handlers)
            handler(*s_standardPanel);
    }
    return s_standardPanel;
}

void QVSAboutPanel::whenStandardPanelExists(std::function<void(QVSAboutPanel &)> handler)
{
    // A null handler is dropped; others run at once or wait, in order, for the panel.
    if (!handler)
        return;
    if (s_standardPanel)
        handler(*s_standardPanel);
    else
        pendingHandlers().push_back(std::move(handler));
}

QVSAboutPanel::Restoration QVSAboutPanel::restoreWindowWithIdentifier(const QString &identifier)
{
    Restoration answer;
    // Only the known identifier yields a window; any other identifier, or a missing window, gets
    // the resume-failure error.
    if (identifier == kRestorationIdentifier)
        answer.window = standardAboutPanel()->aboutPanel();
    if (!answer.window)
        answer.error = QVSApplicationDelegate::errorForWindowResumeFailure();
    return answer;
}

// ---------------------------------------------------------------------------------------------
// Creation

QVSAboutPanel::QVSAboutPanel(QObject *parent) : QObject(parent)
{
    // A top-level window with no parent, owned through unique_ptr, offering only a title and a
    // close button.
    m_aboutPanel = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Ui::QVSAboutPanel ui;
    ui.setupUi(m_aboutPanel.get());
    m_applicationIconView = ui.applicationIconView;
    m_applicationIconEffectView = ui.applicationIconEffectView;
    m_applicationNameField = ui.applicationNameField;
    m_versionField = ui.versionField;
    m_copyrightField = ui.copyrightField;
    m_logoView = ui.logoView;
    m_sloganLinkField = ui.sloganLinkField;
    m_creditsText = ui.creditsText;
    awakeFromNib();
}

QVSAboutPanel::~QVSAboutPanel()
{
    // Stops and deletes the scrolling timer first.
    stopAnimation();
    if (m_aboutPanel)
        m_aboutPanel->removeEventFilter(this);
}

void QVSAboutPanel::awakeFromNib()
{
    QWidget *panel = m_aboutPanel.get();
    // Everything stands on the text background colour.
    m_backgroundView = new QVSSimpleColorView(panel);
    m_backgroundView->setColor(panel->palette().color(QPalette::Base));
    m_backgroundView->lower();
    QPalette creditsPalette = m_creditsText->palette();
    creditsPalette.setColor(QPalette::Base, panel->palette().color(QPalette::Base));
    m_creditsText->setPalette(creditsPalette);
    // With the viewport not filling its background, the panel's colour behind the credits shows
    // through.
    m_creditsText->viewport()->setAutoFillBackground(false);
    // A child of the credits view, raised above it and laid over its viewport by
    // layOutBackgroundViews.
    m_curtainView = new QVSAlphaCurtainView(m_creditsText);
    m_curtainView->raise();

    panel->installEventFilter(this);
    // The credits view is filtered too, so its resizes also re-lay the curtain.
    m_creditsText->installEventFilter(this);
    updateContent();
    // Fixed only after the content is filled, so the window fits the texts and cannot be resized.
    panel->adjustSize();
    panel->setFixedSize(panel->size());
    layOutBackgroundViews();
}

void QVSAboutPanel::layOutBackgroundViews()
{
    m_backgroundView->setGeometry(m_aboutPanel->rect());
    m_curtainView->setGeometry(m_creditsText->viewport()->geometry());
}

bool QVSAboutPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Resizes of either watched widget re-lay the views; activation events count only for the
    // panel; no event is consumed.
    switch (event->type()) {
    case QEvent::Resize:
        layOutBackgroundViews();
        break;
    case QEvent::WindowActivate:
        if (watched == m_aboutPanel.get())
            windowDidBecomeKey();
        break;
    case QEvent::WindowDeactivate:
    // Hiding stops the timer too, so a closed panel does not keep scrolling.
    case QEvent::Hide:
        if (watched == m_aboutPanel.get())
            windowDidResignKey();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Content

void QVSAboutPanel::updateContent()
{
    if (const auto name = infoText(QStringLiteral("CFBundleName"))) {
        m_applicationNameField->setText(*name);
        // The window title is the localized "About", a space and the name.
        m_aboutPanel->setWindowTitle(
            platform::Bundle::main().localizedString(QStringLiteral("About"), QString(), platform::kSupportTable)
            + u' ' + *name);
    }
    if (const auto version = QVSApplicationDelegate::presentedVersion())
        m_versionField->setText(*version);
    if (const auto copyright = infoText(QStringLiteral("NSHumanReadableCopyright")))
        m_copyrightField->setText(*copyright);

    platform::Bundle &bundle = platform::Bundle::main();
    // The window icon at 256 comes first; the bundle image is the fallback.
    QImage icon = QGuiApplication::windowIcon().pixmap(256).toImage();
    if (icon.isNull())
        icon = bundle.image(QStringLiteral("Bat8"));
    if (!icon.isNull()) {
        // The icon stands on its mirror image: transparent margins would keep them apart.
        QImage shown = opaquePart(icon).scaled(m_applicationIconView->minimumSize() * 2, Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation);
        shown.setDevicePixelRatio(2.0);
        m_applicationIconView->setPixmap(QPixmap::fromImage(shown));
        const QImage mirror = mirrorImage(shown, m_applicationIconEffectView->minimumSize(),
                                          m_aboutPanel->palette().color(QPalette::Base));
        if (!mirror.isNull())
            m_applicationIconEffectView->setPixmap(QPixmap::fromImage(mirror));
    }

    if (const QImage logo = bundle.image(QStringLiteral("QVSLogo")); !logo.isNull())
        m_logoView->setPixmap(pointImage(logo));

    m_sloganLinkField->setStringValue(bundle.localizedString(QStringLiteral("Battery facts, plainly told."),
                                                             QString(), platform::kSupportTable));
    const QString website = bundle.localizedString(QStringLiteral("URL_WEBSITE"), QStringLiteral(""));
    const QUrl url(website, QUrl::StrictMode);
    // Only a strictly parsed, valid, absolute URL becomes the link; anything else leaves the
    // slogan unlinked.
    m_sloganLinkField->setLinkedURL(url.isValid() && !url.isRelative() ? url : QUrl());

    const QString creditsPath = bundle.pathForResource(QStringLiteral("Credits"), QStringLiteral("html"));
    if (!creditsPath.isEmpty())
        setCreditsString(QString::fromUtf8(bundle.resourceData(creditsPath)));
}

void QVSAboutPanel::setCreditsString(const QString &html)
{
    QTextDocument *document = m_creditsText->document();
    document->setHtml(html);
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::Start);
    // Blank lines before and after the credits, so the text scrolls in from below and out at the
    // top.
    cursor.insertText(QString(kCreditsPaddingLines, u'\n'));
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString(kCreditsPaddingLines, u'\n'));
    // New credits start from the top.
    m_creditsText->moveCursor(QTextCursor::Start);
    setCreditsScrollOffset(0.0);
}

QImage QVSAboutPanel::mirrorImage(const QImage &icon, const QSize &size, const QColor &background)
{
    // A null icon or empty size gives a null image, which updateContent leaves unset.
    if (icon.isNull() || size.isEmpty())
        return QImage();
    // Drawn in the icon's units (points), at the icon's pixel density.
    const qreal ratio = icon.devicePixelRatio();
    // E.g. a 64×32 size at ratio 2 gives a 128×64-pixel image.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal w = size.width();
    const qreal h = size.height();
    const QSizeF iconSize = icon.deviceIndependentSize();
    // Upside down, at the icon's own size and centred: the icon's bottom edge meets the image's
    // top edge.
    painter.save();
    // Shifting down by the icon's height before flipping puts its bottom row at y = 0; x centres
    // it, e.g. w 64 and icon width 60 give 2.
    painter.translate((w - iconSize.width()) / 2.0, iconSize.height());
    painter.scale(1, -1);
    painter.drawImage(QPointF(0, 0), icon);
    painter.restore();
    // The veil: lines every half unit from the top edge, ever more opaque.
    const QColor rgb = background.toRgb();
    QPen pen;
    // Two units wide with lines half a unit apart, so each line overlaps the ones before it.
    pen.setWidthF(2.0);
    qreal alpha = 0.2;
    // Alpha starts at 0.2 and rises by step per line; with h = 32, step is 1/38.4, so it reaches 1
    // after about 31 lines, near y = 15.5.
    const qreal step = 1.0 / (1.2 * h);
    for (int i = 0; i * 0.5 < h; ++i) {
        const qreal y = i * 0.5;
        pen.setColor(QColor::fromRgbF(rgb.redF(), rgb.greenF(), rgb.blueF(), float(alpha)));
        painter.setPen(pen);
        painter.drawLine(QPointF(0, y), QPointF(w, y));
        if (alpha < 1.0)
            alpha = std::min<qreal>(1.0, alpha + step);
    }
    return image;
}

// ---------------------------------------------------------------------------------------------
// Opening and scrolling

void QVSAboutPanel::openAboutPanel()
{
    QWidget *panel = m_aboutPanel.get();
    // Centred on the panel's own screen, else on the primary screen.
    if (QScreen *screen = panel->screen() ? panel->screen() : QGuiApplication::primaryScreen())
        panel->move(screen->availableGeometry().center() - panel->rect().center());
    // Started before showing; the WindowActivate that follows calls startAnimation again, which
    // returns early while a timer runs.
    startAnimation();
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void QVSAboutPanel::closeAboutPanel()
{
    m_aboutPanel->close();
}

void QVSAboutPanel::startAnimation()
{
    if (m_animationTimer)
        return;
    m_animationTimer = new QTimer(this);
    m_animationTimer->setInterval(kAnimationIntervalMs);
    connect(m_animationTimer, &QTimer::timeout, this, &QVSAboutPanel::stepAnimation);
    m_animationTimer->start();
}

void QVSAboutPanel::stopAnimation()
{
    // Deleting the timer stops it; the null pointer lets startAnimation create a new one.
    delete m_animationTimer;
    m_animationTimer = nullptr;
}

void QVSAboutPanel::windowDidBecomeKey()
{
    startAnimation();
}

void QVSAboutPanel::windowDidResignKey()
{
    stopAnimation();
}

QAbstractScrollArea *QVSAboutPanel::creditsScrollView() const
{
    return m_creditsText;
}

double QVSAboutPanel::creditsScrollOffset() const
{
    return m_creditsText->verticalScrollBar()->value();
}

void QVSAboutPanel::setCreditsScrollOffset(double offset)
{
    // Rounded to the nearest int, halves away from zero, e.g. 2.5 gives 3.
    m_creditsText->verticalScrollBar()->setValue(int(std::lround(offset)));
}

void QVSAboutPanel::stepAnimation()
{
    double y = creditsScrollOffset();
    // Where the last step left it: the end is reached (or there is nothing to scroll): from the top.
    if (std::fabs(y - m_lastOffset) < 1e-8)
        y = 0.0;
    m_lastOffset = y;
    setCreditsScrollOffset(y + 1.0);
}

/*
 * Turns a battery state into the application icon. update picks a base image through
 * imageForState, draws the percentage or remaining-time text on it through imageWithText in modes
 * 1 and 2, and hands the result to platform::ApplicationIcon. Images are looked up by name in the
 * main bundle at scale 2 once setupDockIcons has run; before that every icon accessor answers a
 * null image. update remembers the base image's cache key, the text and the mode, and skips
 * drawing and handing over when all three match the previous call.
 */
#include "app/overview/DockTile.h"

#include "app/common/Logging.h"

#include "platform/ApplicationIcon.h"
#include "platform/core/Bundle.h"
#include "platform/core/Formatter.h"
#include "platform/core/Log.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QSet>

#include <cmath>

namespace {

constexpr double kIconScale = 2.0;          // 256-pixel images are 128-point icons
constexpr double kTextPointSize = 24.0;
// Remaining times of this many minutes or more show "-?-" instead of hours and minutes.
constexpr quint64 kMinutesPerDay = 1440;

} // namespace

void DockTile::setupDockIcons()
{
    // Only sets the flag; icon() loads each image on demand.
    m_iconsSetUp = true;
}

QImage DockTile::icon(const QString &name) const
{
    if (!m_iconsSetUp)
        return QImage();
    QImage image = platform::Bundle::main().image(name, kIconScale);
    if (image.isNull()) {
        // The set lives for the whole process, so a name that is missing on every tick is logged
        // only on its first lookup.
        static QSet<QString> reported;
        if (!reported.contains(name)) {
            reported.insert(name);
            qCCritical(lcApp, "DockTile: the bundle lacks the image \"%s\".", qUtf8Printable(name));
        }
        // One transparent stand-in for every missing image, so that the icon stays as it is.
        static const QImage blank = [] {
            // The size and ratio give 128 points, like the icon set, so imageWithText places its
            // text the same way on it.
            QImage transparent(256, 256, QImage::Format_ARGB32_Premultiplied);
            transparent.fill(Qt::transparent);
            transparent.setDevicePixelRatio(kIconScale);
            return transparent;
        }();
        // All missing names share this one image and so one cacheKey, so update sees no change
        // between two missing images.
        image = blank;
    }
    return image;
}

QImage DockTile::dischargeIcon(int level) const
{
    // Levels are clamped: 12 asks for "Bat8" and -1 for "Bat0".
    return icon(QStringLiteral("Bat%1").arg(qBound(0, level, 8)));
}

QImage DockTile::chargeIcon(int level) const
{
    return icon(QStringLiteral("Charge%1").arg(qBound(0, level, 8)));
}

QImage DockTile::noBatteryIcon() const
{
    return icon(QStringLiteral("NoBat"));
}

QImage DockTile::pluggedBatteryIcon() const
{
    return icon(QStringLiteral("Plugged"));
}

int DockTile::levelIndex(double p)
{
    // NaN is caught here. Worked cases: 18.75 gives (12.5 / 12.5) = 1, so level 1; 50 gives 3.5,
    // rounded up to 4; 100 gives 7.5, rounded up to 8.
    if (std::isnan(p) || p < 6.25)
        return 0;
    if (p > 100.0)
        return 8;
    return qBound(0, int(std::ceil((p - 6.25) / 12.5)), 8);
}

QImage DockTile::imageForState(const State &state) const
{
    // Order matters: an absent battery wins, and a connected adapter that is not charging shows
    // the plugged image whatever the level.
    if (!state.batteryPresent)
        return noBatteryIcon();
    if (state.adapterConnected && !state.charging)
        return pluggedBatteryIcon();
    const int n = levelIndex(state.presentedPercentage);
    return state.charging ? chargeIcon(n) : dischargeIcon(n);
}

QString DockTile::percentageText(double p)
{
    const double fraction = p / 100.0;
    // The negated test also rejects NaN, because every comparison with NaN is false. 57.4 gives a
    // fraction of 0.574.
    if (!(fraction >= 0.0 && fraction <= 1.0))
        return QString();
    return platform::Format::wholePercentage(fraction);   // halves to even
}

QString DockTile::remainingTimeText(const State &state)
{
    platform::Bundle &bundle = platform::Bundle::main();
    if (!state.batteryPresent || state.runningOnACPowerOnly)
        return bundle.localizedString(QStringLiteral("---"));
    // 135 minutes gives hours 2 and minutes 15; 1440 already answers "-?-".
    const quint64 m = state.estimatedRemainingMinutes;
    if (m >= kMinutesPerDay)
        return bundle.localizedString(QStringLiteral("-?-"));
    return platform::Format::localized(QStringLiteral("%@%2llu:%02llu h"),
                                       {state.adapterConnected ? QStringLiteral("-") : QString(),
                                        quint64(m / 60), quint64(m % 60)});
}

QImage DockTile::imageWithText(const QImage &image, const QString &text)
{
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    copy.setDevicePixelRatio(image.devicePixelRatio());
    // W and H are in points: a 256-pixel image at ratio 2 gives 128 by 128.
    const double W = copy.width() / copy.devicePixelRatio();
    const double H = copy.height() / copy.devicePixelRatio();

    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // On an image of ratio 2 the painter works in points, so 24 pixels here are 24 of the 128
    // points.
    font.setPixelSize(int(kTextPointSize));
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(text);

    QPainter painter(&copy);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    // (x, y) is the lower left of the text's line box, y measured up from the image's bottom.
    auto drawAt = [&](double x, double y, const QColor &colour) {
        painter.setPen(colour);
        // drawText takes the baseline, so the descent is subtracted to lift the bottom of the line
        // box to y.
        painter.drawText(QPointF(x, H - y - metrics.descent()), text);
    };
    // Black first, then white 2 points left and up, so the black shows as a shadow. A 40-point
    // text puts black at x 87 and white at x 85.
    drawAt(W - w - 1.0, 10.0, Qt::black);
    drawAt(W - w - 3.0, 12.0, Qt::white);
    painter.end();
    return copy;
}

bool DockTile::update(const State &state, qint8 mode)
{
    if (mode != IconOnly && mode != Percentage && mode != RemainingTime)
        return false;
    const QImage image = imageForState(state);
    QString text;
    if (mode == Percentage)
        text = percentageText(state.presentedPercentage);
    else if (mode == RemainingTime)
        text = remainingTimeText(state);

    // The null test makes the first valid call always draw. The same level image gives the same
    // cacheKey on every tick.
    if (!m_lastImage.isNull() && image.cacheKey() == m_lastBaseKey && mode == m_lastMode && text == m_lastText)
        return false;

    m_lastImage = mode == IconOnly ? image : imageWithText(image, text);
    m_lastBaseKey = image.cacheKey();
    m_lastText = text;
    m_lastMode = mode;
    platform::ApplicationIcon::shared().setIcon(m_lastImage);
    return true;
}

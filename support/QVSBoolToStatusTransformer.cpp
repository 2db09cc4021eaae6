/*
 * Maps booleans to status-light images: a light type chosen at construction picks the resource
 * name, and statusImageNamed loads it from the main bundle at the application's pixel ratio. The
 * availability transformer reuses that loader.
 */
#include "support/QVSBoolToStatusTransformer.h"

#include "platform/core/Bundle.h"

#include <QGuiApplication>
#include <QImage>

// The cast to quint8 sends negative types to the default as well: -1 becomes 255 and so gives
// "NSStatusNone".
QString QVSBoolToStatusTransformer::resourceNameForStatusLEDType(qint8 type)
{
    switch (quint8(type)) {
    case 0:
        return QStringLiteral("NSStatusAvailable");
    case 1:
        return QStringLiteral("NSStatusPartiallyAvailable");
    case 2:
        return QStringLiteral("NSStatusUnavailable");
    default:
        return QStringLiteral("NSStatusNone");
    }
}

QVariant QVSBoolToStatusTransformer::statusImageNamed(const QString &name)
{
    // Sharp on the sharpest screen: its 2x form where a screen has two device pixels per pixel.
    const auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // With no GUI application instance, as in a console process, the image is asked for at scale
    // 1.0.
    const QImage image = platform::Bundle::main().image(name, gui ? gui->devicePixelRatio() : 1.0);
    if (image.isNull())
        return {};
    return image;
}

QVariant QVSBoolToStatusTransformer::transformedValue(const QVariant &value) const
{
    const std::optional<bool> on = boolValue(value);
    if (!on)
        return {};
    // False always gives the no-status image, whatever light type was chosen.
    return statusImageNamed(*on ? resourceNameForStatusLEDType(m_statusLEDType)
                                : QStringLiteral("NSStatusNone"));
}

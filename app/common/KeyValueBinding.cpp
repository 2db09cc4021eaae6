/*
 * Binds one widget to a value found by a dotted key path, either on a source object's Qt
 * properties or, under the "values." prefix, in the shared defaults. A binding is a child of its
 * widget. It refreshes when the source emits valueChanged with the path's first key, or when the
 * defaults change its preference key. refresh() reads, transforms and compares with what it showed
 * last, and writes to the widget only on a change. Value bindings also write the user's edits
 * back, and m_updating keeps a write and the refresh it causes from looping. bindAll() builds
 * bindings from widgets' dynamic properties.
 */
#include "app/common/KeyValueBinding.h"

#include "app/common/Logging.h"

#include "platform/Defaults.h"
#include "platform/core/Bundle.h"
#include "platform/core/Formatter.h"
#include "platform/core/Log.h"
#include "support/QVSValueTransformer.h"
#include "support/QVSValueTransformerRegistry.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QSlider>
#include <QWidget>

#include <cmath>

namespace {

const QString kValuesPrefix = QStringLiteral("values.");

// Numbers of any kind (a qint8 property included), then the preferences' conversions of texts.
double numberOf(const QVariant &value)
{
    // A value that neither reading understands counts as 0.
    if (const std::optional<double> d = QVSValueTransformer::doubleValue(value))
        return *d;
    return platform::Defaults::doubleFrom(value, 0.0);
}

bool truthOf(const QVariant &value)
{
    if (const std::optional<bool> b = QVSValueTransformer::boolValue(value))
        return *b;
    // Likewise, an unreadable value counts as false.
    return platform::Defaults::boolFrom(value, false);
}

QString textOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    // Floating values keep six significant digits here, so one third gives "0.333333" instead of
    // the variant's full-precision text.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble());
    return value.toString();
}

// A label's text: numbers in the locale's digits (no grouping, as the transformers write them), so
// that a number shown without a transformer (the cycle count) looks like every other one.
QString labelTextOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        // Every signed width is widened to long long so that one format covers all of them; a
        // short -3 prints as "-3" in the locale's digits.
        return platform::Format::localized(QStringLiteral("%lld"), {static_cast<long long>(value.toLongLong())});
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return platform::Format::localized(QStringLiteral("%llu"),
                                           {static_cast<unsigned long long>(value.toULongLong())});
    case QMetaType::Double:
    case QMetaType::Float:
        // %g keeps six significant digits, so 87.1234567 shows as "87.1235".
        return platform::Format::localized(QStringLiteral("%g"), {value.toDouble()});
    default:
        return textOf(value);
    }
}

// Images are the same when they share their data; other values compare by value.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // The cache key matches only copies of the same image data, so an image rebuilt with equal
    // pixels still counts as a change and is drawn again.
    if (a.typeId() == QMetaType::QImage || b.typeId() == QMetaType::QImage)
        return a.typeId() == b.typeId() && a.value<QImage>().cacheKey() == b.value<QImage>().cacheKey();
    // Requiring the same type keeps int 1 and double 1.0 apart, so a change of type alone redraws
    // the widget.
    return a.typeId() == b.typeId() && a == b;
}

} // namespace

KeyValueBinding::KeyValueBinding(QWidget *target, QObject *source, const QString &keyPath,
                                 const QString &transformerName, Kind kind)
    : QObject(target)
    , m_target(target)
    , m_source(source)
    , m_keyPath(keyPath)
    , m_firstKey(keyPath.section(QLatin1Char('.'), 0, 0))
    , m_transformerName(transformerName)
    , m_kind(kind)
{
    if (!transformerName.isEmpty()) {
        m_transformer = QVSValueTransformerRegistry::valueTransformerForName(transformerName);
        // A missing transformer is logged, and the raw value is shown.
        if (!m_transformer)
            qCWarning(lcApp, "KeyValueBinding: no value transformer named \"%s\" (binding %s).",
                      qUtf8Printable(transformerName), qUtf8Printable(keyPath));
    }
    // A preference binding listens only to the defaults. A source without a valueChanged(QString)
    // signal is read here once and then only when refresh() is called again.
    if (isPreference()) {
        connect(&platform::Defaults::shared(), &platform::Defaults::valueChanged, this,
                [this](const QString &key) { if (key == preferenceKey()) refresh(); });
    } else if (source && source->metaObject()->indexOfSignal("valueChanged(QString)") >= 0) {
        // The string-based connect works with any source class that declares the signal, without
        // knowing the class.
        connect(source, SIGNAL(valueChanged(QString)), this, SLOT(sourceValueChanged(QString)));
    }
    // Only value bindings write edits back; visibility and enabling bindings only read.
    if (m_kind == Kind::Value)
        connectEditing();
    refresh();
}

QWidget *KeyValueBinding::target() const
{
    return m_target;
}

void KeyValueBinding::setScale(double scale)
{
    // A zero or negative scale falls back to 1. Clearing m_hasShown makes the refresh write the
    // widget even when the value is unchanged.
    m_scale = scale > 0.0 ? scale : 1.0;
    m_hasShown = false;
    refresh();
}

bool KeyValueBinding::isPreference() const
{
    return m_keyPath.startsWith(kValuesPrefix);
}

QString KeyValueBinding::preferenceKey() const
{
    return m_keyPath.mid(kValuesPrefix.size());
}

QVariant KeyValueBinding::valueForKeyPath(QObject *source, const QString &keyPath)
{
    // A preference path reads one key from the defaults with no further walking: "values.a.b" asks
    // for the key "a.b".
    if (keyPath.startsWith(kValuesPrefix))
        return platform::Defaults::shared().value(keyPath.mid(kValuesPrefix.size()));
    QObject *object = source;
    const QStringList keys = keyPath.split(QLatin1Char('.'));
    QVariant value;
    // Every key but the last has to yield a QObject. "battery.cycleCount" reads the source's
    // battery, then that object's cycleCount; a missing object on the way gives an invalid value.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (!object)
            return QVariant();
        value = object->property(keys.at(i).toUtf8().constData());
        if (i + 1 < keys.size())
            object = value.value<QObject *>();
    }
    return value;
}

void KeyValueBinding::setAvailabilityKeyPath(const QString &keyPath, const QString &notAvailableText)
{
    m_availabilityKeyPath = keyPath;
    m_availabilityFirstKey = keyPath.section(QLatin1Char('.'), 0, 0);
    m_notAvailableText = notAvailableText;
    m_hasShown = false;
    refresh();
}

void KeyValueBinding::sourceValueChanged(const QString &key)
{
    // Either the value's first key or the availability path's first key triggers a refresh; any
    // other key is ignored.
    if (key == m_firstKey || (!m_availabilityFirstKey.isEmpty() && key == m_availabilityFirstKey))
        refresh();
}

void KeyValueBinding::refresh()
{
    QWidget *widget = m_target;
    // m_updating stops a refresh caused by this binding's own write.
    if (!widget || m_updating)
        return;
    // m_refreshCount counts every refresh that gets this far; m_updateCount counts only those that
    // change the widget.
    ++m_refreshCount;
    // The availability check applies only to a value binding on a label. When the availability
    // path reads false, the label shows the not-available text; other widgets show the value
    // regardless.
    if (!m_availabilityKeyPath.isEmpty() && m_kind == Kind::Value
        && !truthOf(valueForKeyPath(m_source, m_availabilityKeyPath))) {
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            // The not-available text is already shown, so there is nothing to write.
            if (m_hasShown && m_shownNotAvailable)
                return;
            ++m_updateCount;
            m_hasShown = true;
            m_shownNotAvailable = true;
            m_shownValue = QVariant();
            label->setTextFormat(Qt::PlainText);
            if (label->text() != m_notAvailableText)
                label->setText(m_notAvailableText);
            return;
        }
    }
    const QVariant raw = valueForKeyPath(m_source, m_keyPath);
    const QVariant value = m_transformer ? m_transformer->transformedValue(raw) : raw;
    // A label coming back from the not-available text is always rewritten, even with the value it
    // showed before.
    if (m_hasShown && !m_shownNotAvailable && sameValue(value, m_shownValue))
        return;
    ++m_updateCount;
    m_hasShown = true;
    m_shownNotAvailable = false;
    m_shownValue = value;

    // Writing the widget emits its change signals; m_updating keeps writeBack() from sending them
    // back to the source.
    m_updating = true;
    switch (m_kind) {
    case Kind::Visible:
        widget->setVisible(truthOf(value));
        break;
    case Kind::Enabled:
        widget->setEnabled(truthOf(value));
        break;
    case Kind::Value:
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            // An image becomes the label's pixmap. An image transformer that yielded no image
            // clears the pixmap instead of falling back to text.
            if (value.typeId() == QMetaType::QImage) {
                const QImage image = value.value<QImage>();
                label->setPixmap(QPixmap::fromImage(image));
            } else if (m_transformer && m_transformer->transformedValueClass() == QVSValueTransformer::ValueClass::Image) {
                label->setPixmap(QPixmap());
            } else {
                label->setTextFormat(Qt::PlainText);
                const QString text = labelTextOf(value).trimmed();   // fixed-width formats pad on the left
                // Text is set only when it differs, or when a pixmap has to give way to it.
                if (label->text() != text || !label->pixmap().isNull())
                    label->setText(text);
            }
        } else if (auto *line = qobject_cast<QLineEdit *>(widget)) {
            if (line->text() != textOf(value))
                line->setText(textOf(value));
        } else if (auto *bar = qobject_cast<QProgressBar *>(widget)) {
            const double d = numberOf(value);
            // The value is clamped to the bar's range, so 120 on a 0–100 bar shows 100; NaN or
            // infinity shows the minimum.
            bar->setValue(std::isfinite(d) ? int(qBound(double(bar->minimum()), d, double(bar->maximum()))) : bar->minimum());
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            button->setChecked(truthOf(value));
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            const double index = numberOf(value);
            // A value outside 0 to count - 1 gives -1, which selects nothing; a fraction such as
            // 1.7 truncates to 1.
            combo->setCurrentIndex(index >= 0.0 && index < combo->count() ? int(index) : -1);
        } else if (auto *slider = qobject_cast<QSlider *>(widget)) {
            // The scale turns the value into slider positions: 0.25 at scale 100 rounds to 25, and
            // writeBack() divides it out again.
            const double d = numberOf(value) * m_scale;
            slider->setValue(std::isfinite(d) ? int(std::lround(d)) : slider->minimum());
        }
        break;
    }
    m_updating = false;
}

void KeyValueBinding::connectEditing()
{
    QWidget *widget = m_target;
    // Only a preference or a single-key source path is written back; a dotted source path such as
    // "battery.x" is display only.
    const bool writable = isPreference() || !m_keyPath.contains(QLatin1Char('.'));
    if (!writable)
        return;
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        if (button->isCheckable())
            connect(button, &QAbstractButton::toggled, this, [this](bool on) { writeBack(on); });
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        connect(combo, &QComboBox::currentIndexChanged, this, [this](int index) {
            // Index -1 (nothing selected) writes nothing.
            if (index >= 0)
                writeBack(qint64(index));
        });
    } else if (auto *slider = qobject_cast<QSlider *>(widget)) {
        connect(slider, &QSlider::valueChanged, this, [this](int position) { writeBack(position / m_scale); });
    }
}

void KeyValueBinding::writeBack(const QVariant &value)
{
    // Changes that refresh() itself makes to the widget are not written back.
    if (m_updating)
        return;
    // The widget shows what the user chose, not what the binding showed last.
    m_hasShown = false;
    // While m_updating is set, the change announced by this write is ignored. With m_hasShown
    // cleared, the next refresh rewrites the widget whatever it holds.
    m_updating = true;
    if (isPreference()) {
        platform::Defaults::shared().setValue(preferenceKey(), value);
    } else if (m_source) {
        // QObject::setProperty answers false when the name is not a declared property; the failure
        // is only logged.
        if (!m_source->setProperty(m_keyPath.toUtf8().constData(), value))
            qCWarning(lcApp, "KeyValueBinding: cannot set %s.", qUtf8Printable(m_keyPath));
    }
    m_updating = false;
}

QList<KeyValueBinding *> KeyValueBinding::bindAll(QWidget *root, QObject *source)
{
    QList<KeyValueBinding *> made;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // The root is bound too, ahead of its descendants.
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        const QString keyPath = widget->property("bindingKeyPath").toString();
        if (!keyPath.isEmpty()) {
            // One widget may carry a value, a visibility and an enabling binding at once; each is
            // its own child object of the widget.
            auto *binding = new KeyValueBinding(widget, source, keyPath,
                                                widget->property("bindingTransformer").toString());
            const QVariant scale = widget->property("bindingScale");
            // The scale and availability are applied after construction, and each setter refreshes
            // the widget again.
            if (scale.isValid())
                binding->setScale(scale.toDouble());
            const QString available = widget->property("bindingAvailableKeyPath").toString();
            const QString notAvailable = widget->property("bindingNotAvailableText").toString();
            // The not-available text is looked up in the localized strings, with the key "unknown"
            // when the widget names none.
            if (!available.isEmpty())
                binding->setAvailabilityKeyPath(
                    available, platform::Bundle::main().localizedString(
                                   notAvailable.isEmpty() ? QStringLiteral("unknown") : notAvailable));
            made.append(binding);
        }
        const QString visible = widget->property("bindingVisibleKeyPath").toString();
        if (!visible.isEmpty())
            made.append(new KeyValueBinding(widget, source, visible, QString(), Kind::Visible));
        const QString enabled = widget->property("bindingEnabledKeyPath").toString();
        if (!enabled.isEmpty())
            made.append(new KeyValueBinding(widget, source, enabled, QString(), Kind::Enabled));
    }
    // The bindings are owned by their widgets; the list only names them for the caller.
    return made;
}

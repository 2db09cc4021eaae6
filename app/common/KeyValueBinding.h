#pragma once
// Binds one widget to one value: a key path read from a source object with QObject::property
// ("batteryUnit.voltage" reads the source's "batteryUnit", then that object's "voltage"), or a
// preference ("values.<key>", read from platform::Defaults::shared()), shown through the display
// value transformer of the given name (none: the plain value).
//
// The widget re-reads the value when the source announces a change of the key path's first key
// (the source's signal valueChanged(QString)), or when the preference changes. The widget is
// touched only when what it shows differs from what the binding showed last (the transformed
// value, or the not-available text), so an announcement that changes nothing repaints nothing. Editable widgets
// (check boxes, combo boxes, sliders) write a single-key path or a preference back when the user
// changes them.
//
// What the widget shows, by kind:
//   Value:   QLabel (text, or the image of an image transformer), QLineEdit (text), QProgressBar
//            (value), QAbstractButton (checked), QComboBox (current index), QSlider (value times
//            the scale)
//   Visible: the widget is shown while the value is true
//   Enabled: the widget is enabled while the value is true
//
// A value binding may name an availability key path: while the value there is false, a label
// shows the not-available text (by default the string table's "unknown", else the string table's
// text of the key the widget names) in place of the value, so that a stand-in number (-1, 0
// degrees) never reaches the user.
//
// Interface files name bindings in dynamic properties of the widgets: "bindingKeyPath",
// "bindingTransformer", "bindingScale" (QSlider), "bindingAvailableKeyPath",
// "bindingNotAvailableText" (a string table key),
// "bindingVisibleKeyPath", "bindingEnabledKeyPath"; bindAll() creates them. Text from the hardware
// is shown as plain text.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class QVSValueTransformer;
class QWidget;

class KeyValueBinding : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Value, Visible, Enabled };

    // The binding is a child of target (it ends with the widget). Reads the value at once.
    KeyValueBinding(QWidget *target, QObject *source, const QString &keyPath,
                    const QString &transformerName = QString(), Kind kind = Kind::Value);

    // Creates the bindings that the dynamic properties of root and the widgets below it name.
    static QList<KeyValueBinding *> bindAll(QWidget *root, QObject *source);

    // The value at keyPath of source: each key read with QObject::property ("values." reads a
    // preference). Invalid when a key is missing or an object on the way is null.
    static QVariant valueForKeyPath(QObject *source, const QString &keyPath);

    QWidget *target() const;
    QString keyPath() const { return m_keyPath; }
    QString transformerName() const { return m_transformerName; }
    Kind kind() const { return m_kind; }
    // Slider positions per unit of the value (QSlider only); 1 by default.
    double scale() const { return m_scale; }
    void setScale(double scale);
    // While the value at keyPath is false, a label shows notAvailableText instead of the value.
    void setAvailabilityKeyPath(const QString &keyPath, const QString &notAvailableText);
    QString availabilityKeyPath() const { return m_availabilityKeyPath; }

    // Reads the value again and shows it when it differs from what the widget shows.
    void refresh();
    // How many times refresh() ran (tests, benchmarks).
    int refreshCount() const { return m_refreshCount; }
    // How many times refresh() changed the widget (tests, benchmarks).
    int updateCount() const { return m_updateCount; }

private slots:
    void sourceValueChanged(const QString &key);

private:
    void connectEditing();
    void writeBack(const QVariant &value);
    bool isPreference() const;
    QString preferenceKey() const;

    QPointer<QWidget> m_target;
    QPointer<QObject> m_source;
    QString m_keyPath;
    QString m_firstKey;
    QString m_transformerName;
    const QVSValueTransformer *m_transformer = nullptr;
    Kind m_kind;
    double m_scale = 1.0;
    QString m_availabilityKeyPath;
    QString m_availabilityFirstKey;
    QString m_notAvailableText;
    bool m_updating = false;
    int m_refreshCount = 0;
    int m_updateCount = 0;
    // What the widget shows now: the not-available text, or the transformed value.
    bool m_hasShown = false;
    bool m_shownNotAvailable = false;
    QVariant m_shownValue;
};

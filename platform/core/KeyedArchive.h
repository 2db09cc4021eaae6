#pragma once
// Keyed archives in the binary property-list layout of NSKeyedArchiver, restricted to what the
// history archive needs: a root dictionary that maps string keys to objects of named classes, each
// object holding its own fields by key.
//
// Layout written (and the only one read):
//   { "$archiver": "NSKeyedArchiver", "$version": 100000, "$top": { "root": UID },
//     "$objects": [ "$null", ... ] }
// The root object is a dictionary object ("$class" NSMutableDictionary or NSDictionary) with the
// parallel arrays "NS.keys" (UIDs of strings) and "NS.objects" (UIDs of objects). An object is a
// dict with "$class" (UID of a class description { "$classname": name, "$classes": [name, ...] })
// and its fields: integers, reals and data inline; strings and dates as UIDs of objects (a string
// in "$objects", an NSDate object { "$class": UID, "NS.time": seconds since 2001-01-01 }); the
// UID 0 ("$null") for a field encoded as nothing.
//
// An object encodes itself by adding fields to a KeyedArchive::Object, and decodes itself by
// reading them back; the archive itself never knows the classes of the layers above.
//
// The reader trusts nothing: every UID must name an object of the expected kind, every class name
// must be allowed (dictionary, string, date, or one of the caller's classes), every array length
// must match, and no reference may lead deeper than root dictionary -> object -> string or date.
// A fault in the archive's frame refuses the whole archive; a fault inside one entry of the root
// dictionary drops only that entry (logged at error level). Archives of the older sequential
// (non-keyed) form are recognised by their header and refused with a logged error.

#include "platform/core/PlistValue.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

class KeyedArchive
{
public:
    // One archived object: its class name and its fields by key (unordered, as in the archive).
    // This is the coder an object's encode/decode operations work on.
    class Object
    {
    public:
        Object() = default;
        explicit Object(const QString &className) : m_className(className) {}

        const QString &className() const { return m_className; }

        // Encoding. Encoding a key again replaces its value.
        void encodeInt64(const QString &key, qint64 value) { m_fields.insert(key, PlistValue(value)); }
        void encodeDouble(const QString &key, double value) { m_fields.insert(key, PlistValue(value)); }
        void encodeBytes(const QString &key, const QByteArray &bytes) { m_fields.insert(key, PlistValue(bytes)); }
        void encodeString(const QString &key, const QString &s) { m_fields.insert(key, PlistValue(s)); }
        // A date object (NSDate), seconds since 2001-01-01 00:00:00 UTC.
        void encodeDate(const QString &key, PlistValue::Date date) { m_fields.insert(key, PlistValue(date)); }

        // Decoding. Each answers nullopt / nullptr when the key is absent or holds another kind.
        bool containsValueForKey(const QString &key) const { return m_fields.contains(key); }
        std::optional<qint64> decodeInt64(const QString &key) const;
        // A real; an integer is taken as its double value.
        std::optional<double> decodeDouble(const QString &key) const;
        const QByteArray *decodeBytes(const QString &key) const;
        const QString *decodeString(const QString &key) const;
        std::optional<PlistValue::Date> decodeDate(const QString &key) const;

        // The fields: integers, reals, data and strings as such, date objects as Date values.
        const PlistValue::Dict &fields() const { return m_fields; }

        bool operator==(const Object &o) const = default;

    private:
        const PlistValue *find(const QString &key) const;

        QString m_className;
        PlistValue::Dict m_fields;
    };

    using RootDictionary = QMap<QString, Object>;

    struct ReadResult
    {
        RootDictionary root;
        QStringList droppedKeys;    // entries refused and left out (each logged); "" for an unnamed one
    };

    // Upper bounds applied to outside input.
    static constexpr qsizetype kMaxClassesPerDescription = 64;

    // Writes the root dictionary as a keyed archive in binary property-list form. Answers an empty
    // array and an English reason in error when an object cannot be archived (an empty class
    // name, or a class name reserved for the archive's own objects).
    static QByteArray write(const RootDictionary &root, QString *error = nullptr);

    // Reads a keyed archive (binary property-list form) whose root dictionary holds objects of the allowed classes only.
    // Answers nullopt and an English reason in error when the archive as a whole cannot be read
    // (not a property list, not a keyed archive, the legacy form, a root that is no dictionary);
    // entries with faults of their own are left out and listed in droppedKeys.
    static std::optional<ReadResult> read(const QByteArray &bytes, const QSet<QString> &allowedClasses,
                                          QString *error = nullptr);

    // True when the bytes begin with the header of the older sequential archive form.
    static bool isLegacyArchive(const QByteArray &bytes);
};

} // namespace platform

/*
 * Writes and reads keyed archives in the platform's keyed-archiver layout as binary property
 * lists. Each archive is a root dictionary from string keys to objects of the caller's classes,
 * whose fields hold integers, reals, data, strings or dates. Writer appends objects to one flat
 * table, with slot 0 holding "$null", and shares class descriptions and equal strings by UID. read
 * checks the top-level header, then a Reader resolves UIDs into that table, checks class
 * descriptions and rebuilds each entry. An entry whose key or object is refused is logged and
 * dropped; the rest of the archive is still read. Reader keeps references to the object table and
 * the allowed set, so both must outlive it.
 */
#include "platform/core/KeyedArchive.h"

#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"

#include <QHash>

namespace platform {

namespace {

// read compares the archiver name and the version exactly, so a file naming another archiver or
// any version but kArchiveVersion is refused as a whole.
const QString kArchiverKey = QStringLiteral("$archiver");
const QString kArchiverName = QStringLiteral("NSKeyedArchiver");
const QString kVersionKey = QStringLiteral("$version");
constexpr qint64 kArchiveVersion = 100000;
const QString kTopKey = QStringLiteral("$top");
const QString kRootKey = QStringLiteral("root");
const QString kObjectsKey = QStringLiteral("$objects");
const QString kNullObject = QStringLiteral("$null");
const QString kClassKey = QStringLiteral("$class");
const QString kClassNameKey = QStringLiteral("$classname");
const QString kClassesKey = QStringLiteral("$classes");
const QString kKeysKey = QStringLiteral("NS.keys");
const QString kValuesKey = QStringLiteral("NS.objects");
const QString kTimeKey = QStringLiteral("NS.time");
const QString kStringKey = QStringLiteral("NS.string");

const QString kDictionaryClass = QStringLiteral("NSDictionary");
const QString kMutableDictionaryClass = QStringLiteral("NSMutableDictionary");
const QString kStringClass = QStringLiteral("NSString");
const QString kMutableStringClass = QStringLiteral("NSMutableString");
const QString kDateClass = QStringLiteral("NSDate");
const QString kRootClass = QStringLiteral("NSObject");

// These are the names the writer itself uses for the root dictionary, strings and dates.
// writeObject refuses them as an object's class, and entry refuses them even when the caller lists
// them as allowed, so a caller's object can never pass for a built-in.
bool isBuiltInClass(const QString &name)
{
    return name == kDictionaryClass || name == kMutableDictionaryClass || name == kStringClass
        || name == kMutableStringClass || name == kDateClass || name == kRootClass;
}

// The headers of the older sequential archive form ("typedstream", in either byte order).
const QByteArray kLegacyHeaderLittle = QByteArray("\x04\x0bstreamtyped", 13);
const QByteArray kLegacyHeaderBig = QByteArray("\x04\x0btypedstream", 13);

// A member of a dict, by reference into the dict (PlistValue::value() answers a copy); a Null
// value when absent.
const PlistValue &member(const PlistValue::Dict &dict, const QString &key)
{
    // It is a function-local static so that a reference can be answered for a missing key. Callers
    // then treat this Null value like a value of the wrong kind.
    static const PlistValue kAbsent;
    const auto it = dict.constFind(key);
    return it == dict.constEnd() ? kAbsent : it.value();
}

// A property list cannot keep a zero character in a text (libplist ends texts there), so such
// texts are neither written nor read.
bool hasZeroCharacter(const QString &s)
{
    return s.contains(QChar(u'\0'));
}

// Keys and texts from an archive reach the log shortened.
QString forLog(const QString &text)
{
    // For example, a 200-character key is logged as its first 120 characters plus "...", 123
    // characters in all; a text of exactly 120 characters is logged unchanged.
    constexpr qsizetype kMax = 120;
    return text.size() <= kMax ? text : text.left(kMax) + QStringLiteral("...");
}

// ---------------------------------------------------------------------------------------------
// Writing

class Writer
{
public:
    // Only appends and in-place replacement of reserved slots ever touch the table, so an answered
    // index stays valid. On a fresh Writer the first call answers 1, because slot 0 already holds
    // "$null".
    PlistValue::Uid add(const PlistValue &object)
    {
        m_objects.append(object);
        return PlistValue::Uid{quint64(m_objects.size() - 1)};
    }

    // One class description per class name, shared by every object of that class.
    PlistValue::Uid classDescription(const QString &name, const QStringList &classes)
    {
        // The classes list is used only on the first call for a name. Later calls with the same
        // name answer that first description whatever list they pass.
        const auto it = m_classes.constFind(name);
        if (it != m_classes.constEnd())
            return it.value();
        PlistValue::Array list;
        for (const QString &c : classes)
            list.append(PlistValue(c));
        const PlistValue::Uid uid = add(PlistValue::Dict{{kClassNameKey, PlistValue(name)},
                                                         {kClassesKey, PlistValue(list)}});
        m_classes.insert(name, uid);
        return uid;
    }

    // Strings are shared like the platform archiver shares equal strings.
    PlistValue::Uid string(const QString &s)
    {
        // For example, a root key "abc" and two string fields "abc" all refer to one string object
        // with a single UID.
        const auto it = m_strings.constFind(s);
        if (it != m_strings.constEnd())
            return it.value();
        const PlistValue::Uid uid = add(PlistValue(s));
        m_strings.insert(s, uid);
        return uid;
    }

    // Mutable access, so that writeObject and write can fill the slots they reserved once the
    // referenced objects have been added.
    PlistValue::Array &objects() { return m_objects; }

private:
    // Slot 0 holds the "$null" string, so the UID 0 means nil. This matches Reader::isNilReference
    // and read's check of the table's first object.
    PlistValue::Array m_objects{PlistValue(kNullObject)};
    QHash<QString, PlistValue::Uid> m_classes;
    QHash<QString, PlistValue::Uid> m_strings;
};

// Adds one caller object with its strings, dates and class description, and answers its UID. On a
// refusal it answers false with why set. Objects added before the refusal stay in the writer, but
// write then returns without using it.
bool writeObject(Writer &w, const KeyedArchive::Object &object, PlistValue::Uid *uidOut, QString *why)
{
    if (object.className().isEmpty()) {
        *why = QStringLiteral("an object has no class name");
        return false;
    }
    if (hasZeroCharacter(object.className())) {
        *why = QStringLiteral("a class name holds a zero character");
        return false;
    }
    if (isBuiltInClass(object.className())) {
        *why = QStringLiteral("class name %1 is reserved").arg(object.className());
        return false;
    }
    // Reserve the object's own slot first, so that it precedes the objects it refers to.
    const PlistValue::Uid uid = w.add(PlistValue());
    PlistValue::Dict fields;
    for (auto it = object.fields().constBegin(); it != object.fields().constEnd(); ++it) {
        const QString &key = it.key();
        const PlistValue &value = it.value();
        // Keys beginning with '$' belong to the archive itself, as "$class" does. Refusing them
        // here keeps a field from overwriting the class reference, and entry refuses such keys
        // when reading.
        if (key.startsWith(QLatin1Char('$'))) {
            *why = QStringLiteral("field key %1 of class %2 begins with '$'").arg(key, object.className());
            return false;
        }
        // Both the key and a string value are checked. The reader refuses zero characters in the
        // same places, so what is written can be read back.
        if (hasZeroCharacter(key) || (value.isString() && hasZeroCharacter(*value.string()))) {
            *why = QStringLiteral("a field of class %1 holds a zero character").arg(object.className());
            return false;
        }
        // Strings become references to shared string objects. Each date becomes its own date
        // object: a reference to the shared date class description plus the seconds since 2001
        // under "NS.time". Other kinds are copied inline.
        switch (value.kind()) {
        case PlistValue::Kind::String:
            fields.insert(key, PlistValue(w.string(*value.string())));
            break;
        case PlistValue::Kind::Date: {
            const PlistValue::Uid dateClass = w.classDescription(kDateClass, {kDateClass, kRootClass});
            const PlistValue date(PlistValue::Dict{{kClassKey, PlistValue(dateClass)},
                                                   {kTimeKey, PlistValue(value.date()->secondsSince2001)}});
            fields.insert(key, PlistValue(w.add(date)));
            break;
        }
        default:    // integers, reals and data lie inline
            fields.insert(key, value);
            break;
        }
    }
    // The class reference is inserted after the loop; no field can replace it, since '$' keys were
    // refused. The first time a class is used, its description lands after the object's field
    // objects in the table.
    fields.insert(kClassKey, PlistValue(w.classDescription(object.className(), {object.className(), kRootClass})));
    // Replaces the empty placeholder reserved at the start, so the object keeps the lower index.
    w.objects()[qsizetype(uid.value)] = PlistValue(fields);
    *uidOut = uid;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

class Reader
{
public:
    // Only references are stored. In read, both the object table and the allowed set outlive the
    // reader's use.
    Reader(const PlistValue::Array &objects, const QSet<QString> &allowed) : m_objects(objects), m_allowed(allowed) {}

    // The object a reference names; nullptr (with the reason) for anything but a UID in range.
    // The UID 0 names "$null" and is answered like any other; callers decide whether nil is allowed.
    const PlistValue *resolve(const PlistValue &ref, QString *why) const
    {
        // A value of any kind but UID answers nullopt here and is refused.
        const std::optional<quint64> uid = ref.uid();
        if (!uid) {
            *why = QStringLiteral("a reference is not an object reference");
            return nullptr;
        }
        // With 5 objects, UIDs 0 through 4 resolve and 5 is refused, so no reference can index
        // past the table.
        if (*uid >= quint64(m_objects.size())) {
            *why = QStringLiteral("object reference %1 lies outside the %2 objects").arg(*uid).arg(m_objects.size());
            return nullptr;
        }
        return &m_objects[qsizetype(*uid)];
    }

    // A value that is not a UID gives nullopt, which differs from optional(0), so only a true UID
    // 0 counts as nil.
    static bool isNilReference(const PlistValue &ref) { return ref.uid() == std::optional<quint64>(0); }

    // The class name of an object dict, with its description checked.
    std::optional<QString> classOf(const PlistValue::Dict &object, QString *why) const
    {
        // The $class entry must be a non-nil reference to a dict whose "$classname" is a non-empty
        // string. Its "$classes" must be an array of 1 to kMaxClassesPerDescription strings that
        // includes that name. For example, {"$classname": "Foo", "$classes": ["Bar", "NSObject"]}
        // is refused.
        const auto it = object.constFind(kClassKey);
        if (it == object.constEnd()) {
            *why = QStringLiteral("an object has no class");
            return std::nullopt;
        }
        if (isNilReference(*it)) {
            *why = QStringLiteral("an object's class is nil");
            return std::nullopt;
        }
        const PlistValue *descriptionValue = resolve(*it, why);
        if (!descriptionValue)
            return std::nullopt;
        const PlistValue::Dict *description = descriptionValue->dict();
        const QString *name = description ? member(*description, kClassNameKey).string() : nullptr;
        const PlistValue::Array *classes = description ? member(*description, kClassesKey).array() : nullptr;
        if (!name || name->isEmpty() || !classes) {
            *why = QStringLiteral("a class description is malformed");
            return std::nullopt;
        }
        // The upper bound limits the work done for each description by the loop below.
        if (classes->isEmpty() || classes->size() > KeyedArchive::kMaxClassesPerDescription) {
            *why = QStringLiteral("class %1 lists %2 classes").arg(forLog(*name)).arg(classes->size());
            return std::nullopt;
        }
        bool listed = false;
        for (const PlistValue &c : *classes) {
            const QString *s = c.string();
            if (!s) {
                *why = QStringLiteral("class %1 lists a class that is not a string").arg(forLog(*name));
                return std::nullopt;
            }
            // The loop keeps going after a match, so that every listed entry is checked to be a
            // string.
            listed = listed || *s == *name;
        }
        if (!listed) {
            *why = QStringLiteral("class %1 is missing from its own class list").arg(forLog(*name));
            return std::nullopt;
        }
        return *name;
    }

    // A string object: a plain string (not "$null"), or an NSString / NSMutableString object.
    const QString *string(const PlistValue &ref, QString *why) const
    {
        // Nil is refused before resolving, because UID 0 resolves to the "$null" string and would
        // otherwise read as the text "$null".
        if (isNilReference(ref)) {
            *why = QStringLiteral("a string is nil");
            return nullptr;
        }
        const PlistValue *value = resolve(ref, why);
        if (!value)
            return nullptr;
        // A plain string object is taken first; only a dict is then tried as a string object.
        const QString *s = value->string();
        if (!s)
            s = stringObjectText(*value, why);
        // The zero-character check covers both the plain and the object form.
        if (s && hasZeroCharacter(*s)) {
            *why = QStringLiteral("a string holds a zero character");
            return nullptr;
        }
        return s;
    }

    // The text of an NSString / NSMutableString object.
    const QString *stringObjectText(const PlistValue &value, QString *why) const
    {
        if (const PlistValue::Dict *object = value.dict()) {
            const std::optional<QString> cls = classOf(*object, why);
            if (!cls)
                return nullptr;
            if (*cls == kStringClass || *cls == kMutableStringClass) {
                const auto it = object->constFind(kStringKey);
                // The text must lie inline under "NS.string"; a reference there, or a non-string
                // value, is refused.
                if (it != object->constEnd() && it->string())
                    return it->string();
                *why = QStringLiteral("a string object has no text");
                return nullptr;
            }
            *why = QStringLiteral("an object of class %1 stands where a string belongs").arg(forLog(*cls));
            return nullptr;
        }
        *why = QStringLiteral("a value stands where a string object belongs");
        return nullptr;
    }

    // One field of an object: inline integer, real or data; or a reference to a string or a
    // date object; or nil. Anything else refuses the object.
    bool field(const QString &key, const PlistValue &value, KeyedArchive::Object &out, QString *why) const
    {
        // Integers, reals and data are copied directly; only a UID goes on to be resolved.
        switch (value.kind()) {
        case PlistValue::Kind::Integer:
            out.encodeInt64(key, *value.integer());
            return true;
        case PlistValue::Kind::Real:
            out.encodeDouble(key, *value.real());
            return true;
        case PlistValue::Kind::Data:
            out.encodeBytes(key, *value.data());
            return true;
        case PlistValue::Kind::Uid:
            break;
        default:
            *why = QStringLiteral("field %1 holds an unsupported value").arg(forLog(key));
            return false;
        }
        // A nil field is left out of the object, so decoding it answers empty, just as for a
        // missing key.
        if (isNilReference(value))
            return true;    // encoded as nothing: the field stays absent
        const PlistValue *target = resolve(value, why);
        if (!target)
            return false;
        // string() resolves the same reference again and adds the nil and zero-character checks.
        if (target->isString()) {
            const QString *s = string(value, why);
            if (!s)
                return false;
            out.encodeString(key, *s);
            return true;
        }
        const PlistValue::Dict *object = target->dict();
        if (!object) {
            *why = QStringLiteral("field %1 refers to an unsupported value").arg(forLog(key));
            return false;
        }
        const std::optional<QString> cls = classOf(*object, why);
        if (!cls)
            return false;
        if (*cls == kDateClass) {
            // A missing "NS.time" gives the Null value, so a date without a time is refused.
            const std::optional<double> t = member(*object, kTimeKey).number();
            if (!t) {
                *why = QStringLiteral("date %1 has no time").arg(forLog(key));
                return false;
            }
            out.encodeDate(key, PlistValue::Date{*t});
            return true;
        }
        if (*cls == kStringClass || *cls == kMutableStringClass) {
            const QString *s = string(value, why);
            if (!s)
                return false;
            out.encodeString(key, *s);
            return true;
        }
        // Dictionaries and the caller's own classes are allowed only one level up.
        *why = QStringLiteral("field %1 refers to an object of class %2, which is not allowed there")
                   .arg(forLog(key), forLog(*cls));
        return false;
    }

    // An entry of the root dictionary: an object of one of the caller's classes.
    std::optional<KeyedArchive::Object> entry(const PlistValue &ref, QString *why) const
    {
        // A nil entry is refused, like a nil string, rather than read from the "$null" slot.
        if (isNilReference(ref)) {
            *why = QStringLiteral("the object is nil");
            return std::nullopt;
        }
        const PlistValue *value = resolve(ref, why);
        if (!value)
            return std::nullopt;
        const PlistValue::Dict *object = value->dict();
        if (!object) {
            *why = QStringLiteral("the value is not an archived object");
            return std::nullopt;
        }
        const std::optional<QString> cls = classOf(*object, why);
        if (!cls)
            return std::nullopt;
        // Built-in classes are refused even when they appear in allowedClasses.
        if (isBuiltInClass(*cls) || !m_allowed.contains(*cls)) {
            *why = QStringLiteral("class %1 is not allowed here").arg(forLog(*cls));
            return std::nullopt;
        }
        KeyedArchive::Object out(*cls);
        // Every member except $class becomes a field. One reserved key or one bad field refuses
        // the whole entry, not just that field.
        for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
            if (it.key() == kClassKey)
                continue;
            if (it.key().startsWith(QLatin1Char('$'))) {
                *why = QStringLiteral("the object has the reserved key %1").arg(forLog(it.key()));
                return std::nullopt;
            }
            if (!field(it.key(), it.value(), out, why))
                return std::nullopt;
        }
        return out;
    }

private:
    const PlistValue::Array &m_objects;
    const QSet<QString> &m_allowed;
};

} // namespace

// -------------------------------------------------------------------------------------------------
// KeyedArchive::Object

const PlistValue *KeyedArchive::Object::find(const QString &key) const
{
    const auto it = m_fields.constFind(key);
    return it == m_fields.constEnd() ? nullptr : &it.value();
}

// Each decoder answers empty both for a missing key and for a field of another kind. Callers
// cannot tell these two cases apart.
std::optional<qint64> KeyedArchive::Object::decodeInt64(const QString &key) const
{
    const PlistValue *v = find(key);
    return v ? v->integer() : std::nullopt;
}

std::optional<double> KeyedArchive::Object::decodeDouble(const QString &key) const
{
    const PlistValue *v = find(key);
    return v ? v->number() : std::nullopt;
}

const QByteArray *KeyedArchive::Object::decodeBytes(const QString &key) const
{
    const PlistValue *v = find(key);
    return v ? v->data() : nullptr;
}

const QString *KeyedArchive::Object::decodeString(const QString &key) const
{
    const PlistValue *v = find(key);
    return v ? v->string() : nullptr;
}

std::optional<PlistValue::Date> KeyedArchive::Object::decodeDate(const QString &key) const
{
    const PlistValue *v = find(key);
    return v ? v->date() : std::nullopt;
}

// -------------------------------------------------------------------------------------------------
// KeyedArchive

bool KeyedArchive::isLegacyArchive(const QByteArray &bytes)
{
    // Only the first 13 bytes are compared, so input shorter than a header never matches.
    return bytes.startsWith(kLegacyHeaderLittle) || bytes.startsWith(kLegacyHeaderBig);
}

// Slot 1 is reserved for the root dictionary, so $top.root always names UID 1. Keys and values are
// appended as parallel arrays in the root's iteration order. Any refusal answers empty bytes, with
// error set when it is given.
QByteArray KeyedArchive::write(const RootDictionary &root, QString *error)
{
    Writer w;
    const PlistValue::Uid rootUid = w.add(PlistValue());
    PlistValue::Array keys;
    PlistValue::Array values;
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        QString why;
        if (hasZeroCharacter(it.key())) {
            if (error)
                *error = QStringLiteral("a key holds a zero character");
            return {};
        }
        // The key's string is added before its object, so keys lie ahead of the objects they name
        // in the table.
        keys.append(PlistValue(w.string(it.key())));
        PlistValue::Uid uid;
        if (!writeObject(w, it.value(), &uid, &why)) {
            if (error)
                *error = why;
            return {};
        }
        values.append(PlistValue(uid));
    }
    // The root's class description is added last. read accepts either dictionary class for the
    // root.
    const PlistValue::Uid rootClass = w.classDescription(
        kMutableDictionaryClass, {kMutableDictionaryClass, kDictionaryClass, kRootClass});
    w.objects()[qsizetype(rootUid.value)] = PlistValue(PlistValue::Dict{
        {kClassKey, PlistValue(rootClass)}, {kKeysKey, PlistValue(keys)}, {kValuesKey, PlistValue(values)}});

    const PlistValue archive(PlistValue::Dict{
        {kArchiverKey, PlistValue(kArchiverName)},
        {kVersionKey, PlistValue(kArchiveVersion)},
        {kTopKey, PlistValue(PlistValue::Dict{{kRootKey, PlistValue(rootUid)}})},
        {kObjectsKey, PlistValue(w.objects())},
    });
    // Empty bytes signal failure; the error text is set only in that case.
    QByteArray bytes = PropertyList::write(archive, PropertyList::Format::Binary);
    if (bytes.isEmpty() && error)
        *error = QStringLiteral("the archive could not be written as a property list");
    return bytes;
}

// Answers nullopt only for faults of the whole archive. A refused entry is logged and listed in
// droppedKeys, and reading goes on with the next entry.
std::optional<KeyedArchive::ReadResult> KeyedArchive::read(const QByteArray &bytes,
                                                           const QSet<QString> &allowedClasses,
                                                           QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<ReadResult> {
        if (error)
            *error = why;
        return std::nullopt;
    };

    // The older form is checked before parsing, so it gets its own log line and message.
    if (isLegacyArchive(bytes)) {
        qCCritical(lcFiles).noquote()
            << QStringLiteral("KeyedArchive: refusing an archive of the older non-keyed form, which cannot be read.");
        return fail(QStringLiteral("the archive has the older non-keyed form, which cannot be read"));
    }

    QString parseError;
    const std::optional<PlistValue> parsed = PropertyList::read(bytes, &parseError);
    if (!parsed)
        return fail(QStringLiteral("not a keyed archive (%1)").arg(parseError));
    const PlistValue::Dict *top = parsed->dict();
    if (!top)
        return fail(QStringLiteral("not a keyed archive (no dictionary at the top)"));
    const QString *archiver = member(*top, kArchiverKey).string();
    if (!archiver || *archiver != kArchiverName)
        return fail(QStringLiteral("not a keyed archive (unknown archiver)"));
    // A missing or non-integer version gives nullopt, which never equals
    // optional(kArchiveVersion), so the file is refused.
    if (member(*top, kVersionKey).integer() != std::optional<qint64>(kArchiveVersion))
        return fail(QStringLiteral("not a keyed archive (unknown version)"));
    const PlistValue::Array *objects = member(*top, kObjectsKey).array();
    // The table must begin with the "$null" string. The writer puts it there, and the Reader
    // relies on UID 0 meaning nil.
    if (!objects || objects->isEmpty() || !objects->first().string() || *objects->first().string() != kNullObject)
        return fail(QStringLiteral("not a keyed archive (malformed object table)"));
    const PlistValue::Dict *topObjects = member(*top, kTopKey).dict();
    if (!topObjects)
        return fail(QStringLiteral("not a keyed archive (no top object)"));

    const Reader reader(*objects, allowedClasses);
    QString why;
    const PlistValue rootRef = member(*topObjects, kRootKey);
    // Nil is checked before resolving, since UID 0 would resolve to the "$null" string and be
    // reported as "not a dictionary".
    if (Reader::isNilReference(rootRef))
        return fail(QStringLiteral("the root object is nil"));
    const PlistValue *rootValue = reader.resolve(rootRef, &why);
    if (!rootValue)
        return fail(QStringLiteral("the root object is unreadable: %1").arg(why));
    const PlistValue::Dict *rootObject = rootValue->dict();
    if (!rootObject)
        return fail(QStringLiteral("the root object is not a dictionary"));
    const std::optional<QString> rootClass = reader.classOf(*rootObject, &why);
    if (!rootClass)
        return fail(QStringLiteral("the root object is unreadable: %1").arg(why));
    if (*rootClass != kDictionaryClass && *rootClass != kMutableDictionaryClass)
        return fail(QStringLiteral("the root object is not a dictionary but of class %1").arg(forLog(*rootClass)));
    const PlistValue::Array *keys = member(*rootObject, kKeysKey).array();
    const PlistValue::Array *values = member(*rootObject, kValuesKey).array();
    // Keys and values pair up by index, so a length mismatch refuses the whole archive rather than
    // guessing the pairs.
    if (!keys || !values || keys->size() != values->size())
        return fail(QStringLiteral("the root dictionary's keys and objects do not match"));

    ReadResult result;
    for (qsizetype i = 0; i < keys->size(); ++i) {
        // why is reused across entries; every refusal path sets it before answering.
        const QString *key = reader.string(keys->at(i), &why);
        if (!key) {
            qCCritical(lcFiles).noquote()
                << QStringLiteral("KeyedArchive: entry %1 of the root dictionary refused: %2.").arg(i).arg(why);
            // An unreadable key has no text, so an empty string stands in droppedKeys. droppedKeys
            // thus counts every refused entry.
            result.droppedKeys.append(QString());
            continue;
        }
        // The first entry with a given key wins; later ones with the same key are logged and
        // dropped.
        if (result.root.contains(*key)) {
            qCCritical(lcFiles).noquote()
                << QStringLiteral("KeyedArchive: entry '%1' refused: the key appears twice.").arg(forLog(*key));
            result.droppedKeys.append(*key);
            continue;
        }
        std::optional<Object> object = reader.entry(values->at(i), &why);
        if (!object) {
            qCCritical(lcFiles).noquote()
                << QStringLiteral("KeyedArchive: entry '%1' refused: %2.").arg(forLog(*key), why);
            result.droppedKeys.append(*key);
            continue;
        }
        result.root.insert(*key, std::move(*object));
    }
    return result;
}

} // namespace platform

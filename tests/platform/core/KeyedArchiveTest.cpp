/*
 * Tests KeyedArchive, which writes a root dictionary of named objects as a binary property list in
 * the keyed-archiver layout and reads it back for a caller's set of allowed entry classes. Most
 * tests write two sample widgets, parse the bytes into a PlistValue tree with PropertyList::read,
 * edit that tree through the helpers below, write it back as binary and hand it to
 * KeyedArchive::read. The helpers follow UID references into the "$objects" table and answer
 * references into the tree, so edits land in place. Faults in the archive's frame must refuse the
 * whole archive, while faults inside one entry must drop only that entry, log it once and report
 * its key in droppedKeys.
 */
#include "platform/core/KeyedArchive.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"

#include <gtest/gtest.h>

#include <functional>

using platform::KeyedArchive;
using platform::LogCapture;
using platform::PlistValue;
namespace PropertyList = platform::PropertyList;

namespace {

// The class name of every sample entry, and in most tests the only class passed to read as
// allowed.
const QString kWidget = QStringLiteral("Widget");

// Each sample object has one field of each kind the encoder offers, and only Count depends on n.
// Two widgets therefore share an equal Label and an equal class, which the layout test uses to
// check that such objects are stored once.
KeyedArchive::Object widget(qint64 n)
{
    KeyedArchive::Object o(kWidget);
    o.encodeInt64(QStringLiteral("Count"), n);
    o.encodeDouble(QStringLiteral("Step"), 0.25);
    // The length is passed explicitly because the literal holds a zero byte, where a length taken
    // from the char pointer would stop.
    o.encodeBytes(QStringLiteral("Bytes"), QByteArray("\x01\x00\xff", 3));
    o.encodeString(QStringLiteral("Label"), QStringLiteral("shared label"));
    o.encodeDate(QStringLiteral("When"), PlistValue::Date{818968095.925});
    return o;
}

// Entry "A" stays intact in the fault tests, while the edits go into entry "B", so a dropped entry
// can be told apart from a refused archive.
KeyedArchive::RootDictionary twoWidgets()
{
    return {{QStringLiteral("A"), widget(1)}, {QStringLiteral("B"), widget(2)}};
}

// A dict member by reference (PlistValue::value() answers a copy).
const PlistValue &get(const PlistValue &dict, const char *key)
{
    // A shared default value is answered when the value is not a dict or has no such key, so
    // callers always get a valid reference.
    static const PlistValue absent;
    if (!dict.dict())
        return absent;
    const auto it = dict.dict()->constFind(QString::fromLatin1(key));
    return it == dict.dict()->constEnd() ? absent : it.value();
}

// A failed parse records a non-fatal failure and answers a default PlistValue, so the rest of the
// test still runs and reports its own failures.
PlistValue parse(const QByteArray &bytes)
{
    const std::optional<PlistValue> v = PropertyList::read(bytes);
    EXPECT_TRUE(v.has_value());
    return v.value_or(PlistValue());
}

// Resolves a UID reference to its object in "$objects". The UID's number is the table index, and
// the reference must hold a UID.
const PlistValue &object(const PlistValue &archive, const PlistValue &ref)
{
    return get(archive, "$objects").array()->at(qsizetype(*ref.uid()));
}

// Follows the object's "$class" reference to its class description and reads "$classname". The
// answer is empty when that name is not a string.
QString classNameOf(const PlistValue &archive, const PlistValue &obj)
{
    const PlistValue &desc = object(archive, obj.value(QStringLiteral("$class")));
    return desc.value(QStringLiteral("$classname")).stringValue().value_or(QString());
}

// The objects table of an archive, for editing in place.
PlistValue::Array &objectsOf(PlistValue &archive)
{
    // The non-const access is needed because the edit lambdas change the table through this
    // reference.
    return *(*archive.dict())[QStringLiteral("$objects")].array();
}

// The object dict of the root entry named key.
PlistValue::Dict &entryOf(PlistValue &archive, const QString &key)
{
    // Resolves "$top" → "root" to the root dictionary, walks its "NS.keys" and "NS.objects" arrays
    // side by side and returns the object dict whose key string equals key.
    PlistValue::Array &objects = objectsOf(archive);
    const PlistValue &root = objects[qsizetype(*archive.value(QStringLiteral("$top")).value(QStringLiteral("root")).uid())];
    const PlistValue::Array &keys = *get(root, "NS.keys").array();
    const PlistValue::Array &values = *get(root, "NS.objects").array();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (*objects[qsizetype(*keys[i].uid())].string() == key)
            return *objects[qsizetype(*values[i].uid())].dict();
    }
    // When no key matches, the test is marked failed and a static dummy dict is answered, so the
    // caller's edit goes nowhere instead of into the archive.
    ADD_FAILURE() << "no entry " << key.toStdString();
    static PlistValue::Dict none;
    return none;
}

// The dictionary object that "$top" → "root" refers to; the key and value arrays are edited
// through it.
PlistValue::Dict &rootOf(PlistValue &archive)
{
    return *objectsOf(archive)[qsizetype(*archive.value(QStringLiteral("$top")).value(QStringLiteral("root")).uid())].dict();
}

// The new object's index is the table size after the append, minus one. With 14 objects, for
// example, the appended object becomes index 14 and can be referred to by UID 14.
quint64 appendObject(PlistValue &archive, const PlistValue &v)
{
    objectsOf(archive).append(v);
    return quint64(objectsOf(archive).size() - 1);
}

// A minimal class description whose "$classes" list holds only the class's own name.
PlistValue classDescription(const QString &name)
{
    return PlistValue::Dict{{QStringLiteral("$classname"), PlistValue(name)},
                            {QStringLiteral("$classes"), PlistValue(PlistValue::Array{PlistValue(name)})}};
}

} // namespace

TEST(KeyedArchiveTest, RoundTripKeepsEveryEntryAndField)
{
    QString error;
    const QByteArray bytes = KeyedArchive::write(twoWidgets(), &error);
    ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
    // "bplist00" is the header of a binary property list.
    EXPECT_TRUE(bytes.startsWith("bplist00"));

    const auto read = KeyedArchive::read(bytes, {kWidget}, &error);
    ASSERT_TRUE(read.has_value()) << error.toStdString();
    EXPECT_TRUE(read->droppedKeys.isEmpty());
    // Comparing whole root dictionaries checks every entry and field, their kinds included, not
    // only the values picked out below.
    EXPECT_EQ(read->root, twoWidgets());
    EXPECT_EQ(read->root.value(QStringLiteral("B")).decodeInt64(QStringLiteral("Count")), 2);
    EXPECT_EQ(read->root.value(QStringLiteral("B")).decodeDate(QStringLiteral("When"))->secondsSince2001, 818968095.925);
}

TEST(KeyedArchiveTest, WritesTheKeyedArchiverLayout)
{
    const PlistValue archive = parse(KeyedArchive::write(twoWidgets()));
    EXPECT_EQ(archive.value(QStringLiteral("$archiver")), PlistValue("NSKeyedArchiver"));
    // The version the writer emits; the frame tests show that 100001, or the same number as text,
    // is refused.
    EXPECT_EQ(archive.value(QStringLiteral("$version")), PlistValue(100000));
    const PlistValue::Array &objects = *get(archive, "$objects").array();
    // Index 0 holds "$null", so UID 0 is the nil reference that later tests use for nil keys,
    // values and fields.
    EXPECT_EQ(objects.first(), PlistValue("$null"));

    const PlistValue rootRef = archive.value(QStringLiteral("$top")).value(QStringLiteral("root"));
    ASSERT_TRUE(rootRef.isUid());
    const PlistValue &root = object(archive, rootRef);
    EXPECT_EQ(classNameOf(archive, root), QStringLiteral("NSMutableDictionary"));
    const PlistValue::Array &keys = *get(root, "NS.keys").array();
    const PlistValue::Array &values = *get(root, "NS.objects").array();
    ASSERT_EQ(keys.size(), 2);
    ASSERT_EQ(values.size(), 2);
    // Root keys are stored as string objects in the table and referred to by UID, not inline.
    EXPECT_EQ(object(archive, keys[0]), PlistValue("A"));

    const PlistValue &a = object(archive, values[0]);
    EXPECT_EQ(classNameOf(archive, a), kWidget);
    // Numbers and bytes are stored inline in the object dict, while the label and the date are
    // references to separate objects.
    EXPECT_EQ(a.value(QStringLiteral("Count")), PlistValue(1));
    EXPECT_EQ(a.value(QStringLiteral("Step")), PlistValue(0.25));
    EXPECT_EQ(a.value(QStringLiteral("Bytes")), PlistValue(QByteArray("\x01\x00\xff", 3)));
    EXPECT_EQ(object(archive, a.value(QStringLiteral("Label"))), PlistValue("shared label"));
    const PlistValue &when = object(archive, a.value(QStringLiteral("When")));
    EXPECT_EQ(classNameOf(archive, when), QStringLiteral("NSDate"));
    EXPECT_EQ(when.value(QStringLiteral("NS.time")), PlistValue(818968095.925));
    // Equal strings and class descriptions are stored once.
    const PlistValue &b = object(archive, values[1]);
    // Equal UIDs in both widgets show that the equal label string and the shared class description
    // each take one table slot.
    EXPECT_EQ(a.value(QStringLiteral("Label")), b.value(QStringLiteral("Label")));
    EXPECT_EQ(a.value(QStringLiteral("$class")), b.value(QStringLiteral("$class")));
}

TEST(KeyedArchiveTest, WriterRefusesObjectsItCannotArchive)
{
    // An empty class name, "NSDate" and "NSDictionary" as entry classes all make write answer
    // empty bytes and fill the error text.
    for (const QString &cls : {QString(), QStringLiteral("NSDate"), QStringLiteral("NSDictionary")}) {
        QString error;
        EXPECT_TRUE(KeyedArchive::write({{QStringLiteral("A"), KeyedArchive::Object(cls)}}, &error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
    KeyedArchive::Object dollar(kWidget);
    // A field key starting with "$" collides with the layout's own keys such as "$class", so write
    // refuses it; the error pointer can be left out.
    dollar.encodeInt64(QStringLiteral("$class"), 1);
    EXPECT_TRUE(KeyedArchive::write({{QStringLiteral("A"), dollar}}).isEmpty());
}

TEST(KeyedArchiveTest, EmptyRootDictionaryRoundTrips)
{
    // An empty root must still produce a readable archive with an empty root dictionary.
    const auto read = KeyedArchive::read(KeyedArchive::write({}), {kWidget});
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->root.isEmpty());
}

// Faults in the frame of the archive refuse the whole archive.
TEST(KeyedArchiveTest, RefusesArchivesWithABrokenFrame)
{
    struct Case { const char *name; std::function<void(PlistValue &)> edit; };
    // Each case edits a fresh parse of a valid archive, so no case sees another's changes.
    const Case cases[] = {
        {"other archiver", [](PlistValue &a) { (*a.dict())[QStringLiteral("$archiver")] = PlistValue("NSArchiver"); }},
        {"other version", [](PlistValue &a) { (*a.dict())[QStringLiteral("$version")] = PlistValue(100001); }},
        {"version as text", [](PlistValue &a) { (*a.dict())[QStringLiteral("$version")] = PlistValue("100000"); }},
        {"no objects", [](PlistValue &a) { a.dict()->remove(QStringLiteral("$objects")); }},
        {"first object not $null", [](PlistValue &a) { objectsOf(a)[0] = PlistValue("$nul"); }},
        {"no top", [](PlistValue &a) { a.dict()->remove(QStringLiteral("$top")); }},
        {"root is no reference", [](PlistValue &a) {
             (*a.dict())[QStringLiteral("$top")] = PlistValue::Dict{{QStringLiteral("root"), PlistValue(1)}}; }},
        {"root out of range", [](PlistValue &a) {
             (*a.dict())[QStringLiteral("$top")] =
                 PlistValue::Dict{{QStringLiteral("root"), PlistValue(PlistValue::Uid{100000})}}; }},
        {"root nil", [](PlistValue &a) {
             (*a.dict())[QStringLiteral("$top")] = PlistValue::Dict{{QStringLiteral("root"), PlistValue(PlistValue::Uid{0})}}; }},
        {"root is a string", [](PlistValue &a) {
             // The root points to a plain string object instead of a dictionary object.
             const quint64 s = appendObject(a, PlistValue("just text"));
             (*a.dict())[QStringLiteral("$top")] = PlistValue::Dict{{QStringLiteral("root"), PlistValue(PlistValue::Uid{s})}}; }},
        {"root of another class", [](PlistValue &a) {
             rootOf(a)[QStringLiteral("$class")] = PlistValue(PlistValue::Uid{appendObject(a, classDescription("NSArray"))}); }},
        {"root of an allowed entry class", [](PlistValue &a) {
             // A class allowed for entries is still refused as the root's class; only a dictionary
             // class is accepted at the root.
             rootOf(a)[QStringLiteral("$class")] = PlistValue(PlistValue::Uid{appendObject(a, classDescription("Widget"))}); }},
        {"root class not in its class list", [](PlistValue &a) {
             // The class name claims NSDictionary, but its "$classes" list lacks it, so the root
             // is refused: the check covers the class list as well as the name.
             rootOf(a)[QStringLiteral("$class")] = PlistValue(PlistValue::Uid{appendObject(a, PlistValue::Dict{
                 {QStringLiteral("$classname"), PlistValue("NSDictionary")},
                 {QStringLiteral("$classes"), PlistValue(PlistValue::Array{PlistValue("NSObject")})}})}); }},
        {"keys and objects differ in length", [](PlistValue &a) {
             // Dropping the last key leaves one key against two objects.
             rootOf(a)[QStringLiteral("NS.keys")].array()->removeLast(); }},
        {"keys missing", [](PlistValue &a) { rootOf(a).remove(QStringLiteral("NS.keys")); }},
        {"top is an array", [](PlistValue &a) { a = PlistValue(PlistValue::Array{PlistValue(1)}); }},
    };
    for (const Case &c : cases) {
        PlistValue archive = parse(KeyedArchive::write(twoWidgets()));
        c.edit(archive);
        // The edited tree is written back in binary because read takes bytes; the assert catches
        // an edit that cannot be serialised at all.
        const QByteArray bytes = PropertyList::write(archive, PropertyList::Format::Binary);
        ASSERT_FALSE(bytes.isEmpty()) << c.name;
        QString error;
        EXPECT_FALSE(KeyedArchive::read(bytes, {kWidget}, &error).has_value()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

TEST(KeyedArchiveTest, RefusesBytesThatAreNoKeyedArchive)
{
    // Empty bytes, a bare binary header, arbitrary bytes and a valid XML property list that holds
    // a string instead of an archive dict must all be refused with an error.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("bplist00"), QByteArray("garbage\0\xff", 9),
                                    QByteArray("<?xml version=\"1.0\"?><plist><string>x</string></plist>")}) {
        QString error;
        EXPECT_FALSE(KeyedArchive::read(bytes, {kWidget}, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(KeyedArchiveTest, RefusesTheLegacyFormWithALoggedError)
{
    // Each header is first recognised by isLegacyArchive. read must then refuse it with an error
    // mentioning the non-keyed form and log exactly one such message.
    for (const QByteArray &header : {QByteArray("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01\x40", 19),
                                     QByteArray("\x04\x0btypedstream\x81\x03\xe8", 16)}) {
        EXPECT_TRUE(KeyedArchive::isLegacyArchive(header));
        LogCapture log;
        QString error;
        EXPECT_FALSE(KeyedArchive::read(header, {kWidget}, &error).has_value());
        EXPECT_TRUE(error.contains(QStringLiteral("non-keyed")));
        EXPECT_EQ(log.count(QStringLiteral("older non-keyed form")), 1);
    }
    // An archive from the keyed writer is not taken for the legacy form.
    EXPECT_FALSE(KeyedArchive::isLegacyArchive(KeyedArchive::write(twoWidgets())));
}

// A fault inside one entry drops only that entry; the others are read.
TEST(KeyedArchiveTest, DropsOnlyTheEntryWithAFault)
{
    struct Case { const char *name; std::function<void(PlistValue &)> edit; };
    // Sets or replaces one field in entry B's object dict.
    const auto field = [](PlistValue &a, const char *key, const PlistValue &v) {
        entryOf(a, QStringLiteral("B"))[QString::fromLatin1(key)] = v;
    };
    // Wraps a number as a UID reference; 0 is the nil reference.
    const auto uid = [](quint64 n) { return PlistValue(PlistValue::Uid{n}); };
    const Case cases[] = {
        {"class not allowed", [&](PlistValue &a) { field(a, "$class", uid(appendObject(a, classDescription("NSArray")))); }},
        {"dictionary as entry", [&](PlistValue &a) {
             field(a, "$class", uid(appendObject(a, classDescription("NSDictionary")))); }},
        {"class reference out of range", [&](PlistValue &a) { field(a, "$class", uid(99999)); }},
        {"class reference nil", [&](PlistValue &a) { field(a, "$class", uid(0)); }},
        {"class is no reference", [&](PlistValue &a) { field(a, "$class", PlistValue("Widget")); }},
        {"class description without class list", [&](PlistValue &a) {
             field(a, "$class", uid(appendObject(a, PlistValue::Dict{{QStringLiteral("$classname"), PlistValue("Widget")}}))); }},
        {"class list with a number", [&](PlistValue &a) {
             field(a, "$class", uid(appendObject(a, PlistValue::Dict{
                 {QStringLiteral("$classname"), PlistValue("Widget")},
                 {QStringLiteral("$classes"), PlistValue(PlistValue::Array{PlistValue("Widget"), PlistValue(1)})}}))); }},
        {"class list too long", [&](PlistValue &a) {
             // A class list of 100 names makes read drop the entry, even though every name in it
             // is allowed.
             PlistValue::Array classes(100, PlistValue("Widget"));
             field(a, "$class", uid(appendObject(a, PlistValue::Dict{
                 {QStringLiteral("$classname"), PlistValue("Widget")}, {QStringLiteral("$classes"), PlistValue(classes)}}))); }},
        {"field reference out of range", [&](PlistValue &a) { field(a, "Label", uid(99999)); }},
        {"field is an inline array", [&](PlistValue &a) { field(a, "Count", PlistValue(PlistValue::Array{PlistValue(1)})); }},
        {"field is an inline bool", [&](PlistValue &a) { field(a, "Flag", PlistValue(true)); }},
        {"field refers to a dictionary", [&](PlistValue &a) {
             // Points the date field at the root dictionary object itself.
             field(a, "When", a.value(QStringLiteral("$top")).value(QStringLiteral("root"))); }},
        {"field refers to an entry-class object", [&](PlistValue &a) {
             // Reuses A's Widget class, so B's date field refers to an object of an allowed entry
             // class, which a field may not do.
             const quint64 cls = *entryOf(a, QStringLiteral("A")).value(QStringLiteral("$class")).uid();
             field(a, "When", uid(appendObject(a, PlistValue::Dict{{QStringLiteral("$class"), uid(cls)}}))); }},
        {"date without time", [&](PlistValue &a) {
             // An NSDate object without its "NS.time" value.
             field(a, "When", uid(appendObject(a, PlistValue::Dict{{QStringLiteral("$class"), uid(appendObject(a, classDescription("NSDate")))}}))); }},
        {"reserved key", [&](PlistValue &a) { field(a, "$version", PlistValue(1)); }},
        {"field refers to a number", [&](PlistValue &a) { field(a, "When", uid(appendObject(a, PlistValue(5)))); }},
    };
    for (const Case &c : cases) {
        PlistValue archive = parse(KeyedArchive::write(twoWidgets()));
        c.edit(archive);
        // The log capture starts after the edit and before the read, so it counts only the
        // messages of that read.
        LogCapture log;
        const auto read = KeyedArchive::read(PropertyList::write(archive, PropertyList::Format::Binary), {kWidget});
        ASSERT_TRUE(read.has_value()) << c.name;
        EXPECT_EQ(read->root.keys(), QStringList{QStringLiteral("A")}) << c.name;
        EXPECT_EQ(read->root.value(QStringLiteral("A")), widget(1)) << c.name;
        EXPECT_EQ(read->droppedKeys, QStringList{QStringLiteral("B")}) << c.name;
        // Each dropped entry is logged exactly once under its key.
        EXPECT_EQ(log.count(QStringLiteral("KeyedArchive: entry 'B' refused")), 1) << c.name;
    }
}

TEST(KeyedArchiveTest, DropsEntriesWithBadKeysOrValues)
{
    const auto uid = [](quint64 n) { return PlistValue(PlistValue::Uid{n}); };
    struct Case { const char *name; std::function<void(PlistValue &)> edit; int dropped; };
    // A bad key or value drops only its key-value pair, not the archive; each case expects one
    // dropped key and "A" kept.
    const Case cases[] = {
        {"key is nil", [&](PlistValue &a) { (*rootOf(a)[QStringLiteral("NS.keys")].array())[1] = uid(0); }, 1},
        {"key is a number", [&](PlistValue &a) {
             (*rootOf(a)[QStringLiteral("NS.keys")].array())[1] = uid(appendObject(a, PlistValue(7))); }, 1},
        {"key out of range", [&](PlistValue &a) { (*rootOf(a)[QStringLiteral("NS.keys")].array())[1] = uid(4242); }, 1},
        {"value is nil", [&](PlistValue &a) { (*rootOf(a)[QStringLiteral("NS.objects")].array())[1] = uid(0); }, 1},
        {"value is a string", [&](PlistValue &a) {
             (*rootOf(a)[QStringLiteral("NS.objects")].array())[1] = (*rootOf(a)[QStringLiteral("NS.keys")].array())[1]; }, 1},
        {"value is inline", [&](PlistValue &a) { (*rootOf(a)[QStringLiteral("NS.objects")].array())[1] = PlistValue(3); }, 1},
        {"key appears twice", [&](PlistValue &a) {
             (*rootOf(a)[QStringLiteral("NS.keys")].array())[1] = (*rootOf(a)[QStringLiteral("NS.keys")].array())[0]; }, 1},
    };
    for (const Case &c : cases) {
        PlistValue archive = parse(KeyedArchive::write(twoWidgets()));
        c.edit(archive);
        const auto read = KeyedArchive::read(PropertyList::write(archive, PropertyList::Format::Binary), {kWidget});
        ASSERT_TRUE(read.has_value()) << c.name;
        EXPECT_EQ(read->root.keys(), QStringList{QStringLiteral("A")}) << c.name;
        EXPECT_EQ(read->droppedKeys.size(), c.dropped) << c.name;
    }
}

TEST(KeyedArchiveTest, AcceptsStringObjectsAndNilFields)
{
    PlistValue archive = parse(KeyedArchive::write(twoWidgets()));
    const quint64 stringClass = appendObject(archive, classDescription("NSMutableString"));
    // A key given as an NSMutableString object holding "NS.string" is read as the text "C".
    const quint64 key = appendObject(archive, PlistValue::Dict{{QStringLiteral("$class"), PlistValue(PlistValue::Uid{stringClass})},
                                                               {QStringLiteral("NS.string"), PlistValue("C")}});
    // Root entry "C" keyed by a string object; B's date field set to nil.
    const quint64 c = *rootOf(archive).value(QStringLiteral("NS.objects")).arrayValue().value().at(0).uid();
    rootOf(archive)[QStringLiteral("NS.keys")].array()->append(PlistValue(PlistValue::Uid{key}));
    rootOf(archive)[QStringLiteral("NS.objects")].array()->append(PlistValue(PlistValue::Uid{c}));
    // UID 0 refers to "$null", so the field reads as absent instead of dropping entry B.
    entryOf(archive, QStringLiteral("B"))[QStringLiteral("When")] = PlistValue(PlistValue::Uid{0});

    const auto read = KeyedArchive::read(PropertyList::write(archive, PropertyList::Format::Binary), {kWidget});
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->root.keys(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(read->root.value(QStringLiteral("C")), widget(1));
    EXPECT_FALSE(read->root.value(QStringLiteral("B")).containsValueForKey(QStringLiteral("When")));
}

// libplist ends texts at a zero character, so a key holding one could not be written back as read.
TEST(KeyedArchiveTest, TextsWithAZeroCharacterAreNeitherWrittenNorRead)
{
    QString error;
    // A zero character in a root key or in a string field makes write answer empty bytes.
    EXPECT_TRUE(KeyedArchive::write({{QStringLiteral("A\u0000"), widget(1)}}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    KeyedArchive::Object zeroText = widget(1);
    zeroText.encodeString(QStringLiteral("Label"), QStringLiteral("x\u0000y"));
    EXPECT_TRUE(KeyedArchive::write({{QStringLiteral("A"), zeroText}}).isEmpty());

    // Root keys "\u00e9\0" (a UTF-16 text) and "B", both naming the same Widget object.
    const QByteArray bytes = QByteArray::fromHex(
        "62706c6973743030d401020304050622255924617263686976657258246f626a656374735424746f705824766572"
        "73696f6e5f100f4e534b657965644172636869766572a7070813191a1b1f55246e756c6cd3090a0b0c0d10562463"
        "6c617373574e532e6b6579735a4e532e6f626a656374738002a20e0f80038004a2111280058005d2141516175824"
        "636c61737365735a24636c6173736e616d65a217185c4e5344696374696f6e617279584e534f626a6563746200e9"
        "00005142d2091c1d1e55436f756e7480061001d214152021a2211856576964676574d1232454726f6f7480011200"
        "0186a008111b242932444c525960687375787a7c7f818388919c9facb5babcc1c7c9cbd0d3dadde2e40000000000"
        "0001010000000000000026000000000000000000000000000000e9");
    // Both root keys refer to one Widget object. Only the key holding a zero character is dropped,
    // and "B" is still read.
    const auto read = KeyedArchive::read(bytes, {kWidget});
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->root.keys(), QStringList{QStringLiteral("B")});
    EXPECT_EQ(read->droppedKeys.size(), 1);
}

TEST(KeyedArchiveTest, OnlyTheCallersClassesAreAllowedAsEntries)
{
    // With only "Gadget" allowed, both Widget entries are dropped while the archive itself is
    // still accepted.
    const auto read = KeyedArchive::read(KeyedArchive::write(twoWidgets()), {QStringLiteral("Gadget")});
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->root.isEmpty());
    EXPECT_EQ(read->droppedKeys.size(), 2);
}

TEST(KeyedArchiveTest, ObjectDecodersAnswerOnlyTheirOwnKind)
{
    const KeyedArchive::Object o = widget(5);
    EXPECT_EQ(o.decodeInt64(QStringLiteral("Count")), 5);
    EXPECT_EQ(o.decodeDouble(QStringLiteral("Count")), 5.0);    // an integer reads as a double
    EXPECT_FALSE(o.decodeInt64(QStringLiteral("Step")).has_value());
    // Decoders that answer pointers answer nullptr for a field of another kind, and those
    // answering optionals answer no value.
    EXPECT_EQ(o.decodeBytes(QStringLiteral("Label")), nullptr);
    EXPECT_EQ(o.decodeString(QStringLiteral("Bytes")), nullptr);
    EXPECT_FALSE(o.decodeDate(QStringLiteral("Step")).has_value());
    EXPECT_FALSE(o.decodeInt64(QStringLiteral("Missing")).has_value());

    KeyedArchive::Object again = o;
    again.encodeInt64(QStringLiteral("Count"), 6);     // replaced in place
    // An equal field count after encoding "Count" again shows that the existing field was
    // replaced, not added a second time.
    EXPECT_EQ(again.fields().size(), o.fields().size());
    EXPECT_EQ(again.decodeInt64(QStringLiteral("Count")), 6);
}

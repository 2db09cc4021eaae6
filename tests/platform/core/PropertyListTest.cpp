/*
 * Tests how PropertyList reads and writes property lists in XML and binary form. It covers round
 * trips of every value kind, signed 64-bit integers, dates kept exactly as seconds since 2001,
 * keys written in a given order, and refusal of bad input with a reason. The helpers build inputs
 * by hand: everyKind gives a dictionary holding each kind of value, xml wraps a body in the
 * property-list XML header, and nestedXml, nestedBinary and binaryFromObjects make deeply nested
 * or hand-assembled lists the writer would not produce. kMaxDepth and kMaxBytes come from
 * PropertyList, so cases sit exactly at and one past those limits.
 */
#include "platform/core/PropertyList.h"

#include <QTemporaryDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>

using namespace platform;

namespace {

// Puts empty string, data, array and dict beside full ones, both ends of qint64, and a string with
// non-ASCII and XML-special characters, so escaping and encoding are exercised in both formats.
PlistValue everyKind()
{
    PlistValue::Dict inner{{"flag", true}, {"off", false}};
    // Mixes integer, string, real and a nested dict; inner is also reused as a top-level entry.
    PlistValue::Array list{PlistValue(qint64(1)), PlistValue("two"), PlistValue(3.5), PlistValue(inner)};
    return PlistValue(PlistValue::Dict{
        {"string", PlistValue(QStringLiteral("Grüße <&> \"x\""))},
        {"empty string", PlistValue(QString(""))},
        {"data", PlistValue(QByteArray("\x00\x01\xfe\xff", 4))},
        {"empty data", PlistValue(QByteArray(""))},
        {"integer", PlistValue(qint64(4012))},
        {"negative", PlistValue(qint64(-1053))},
        {"min", PlistValue(std::numeric_limits<qint64>::min())},
        {"max", PlistValue(std::numeric_limits<qint64>::max())},
        {"real", PlistValue(0.125)},
        {"bool", PlistValue(true)},
        {"date", PlistValue(PlistValue::Date{599529600})},
        {"array", PlistValue(list)},
        {"empty array", PlistValue(PlistValue::Array{})},
        {"dict", PlistValue(inner)},
        {"empty dict", PlistValue(PlistValue::Dict{})},
    });
}

QByteArray xml(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// Nests levels arrays around one integer; for 2 levels the body is
// <array><array><integer>1</integer></array></array>, and the reserve of 16 per level covers the
// 15 characters each pair of tags adds.
QByteArray nestedXml(int levels)
{
    QByteArray body;
    body.reserve(levels * 16);
    for (int i = 0; i < levels; ++i)
        body += "<array>";
    body += "<integer>1</integer>";
    for (int i = 0; i < levels; ++i)
        body += "</array>";
    return xml(body);
}

// A binary property list of `levels` arrays, each holding the next; objects numbered from the top.
QByteArray nestedBinary(int levels)
{
    QByteArray out("bplist00");
    QList<quint32> offsets;
    // References must be wide enough for the object count levels + 1: 300 levels gives 301
    // objects, over 255, so 2 bytes; 100000 levels needs 4.
    const int refSize = levels + 1 > 0xFFFF ? 4 : (levels + 1 > 0xFF ? 2 : 1);
    for (int i = 0; i < levels; ++i) {
        // Each offset is taken before its object is appended, so table entry i locates object i.
        offsets.append(quint32(out.size()));
        out += char(0xA1);
        const quint32 ref = quint32(i + 1);
        // Each array's single reference names object i + 1, written most significant byte first in
        // refSize bytes.
        for (int b = refSize - 1; b >= 0; --b)
            out += char((ref >> (8 * b)) & 0xFF);
    }
    // The last object, after all arrays, is the innermost value.
    offsets.append(quint32(out.size()));
    out += char(0x10);
    out += char(0x01);
    const quint64 tableOffset = quint64(out.size());
    // Each offset-table entry takes four bytes, most significant first, matching the 4 stored at
    // trailer byte 6.
    for (quint32 o : offsets)
        for (int b = 3; b >= 0; --b)
            out += char((o >> (8 * b)) & 0xFF);
    // 32-byte trailer: byte 7 gives the reference width, bytes 8 to 15 the object count and 24 to
    // 31 the table's position, all big-endian; bytes 16 to 23 stay zero, so object 0, the
    // outermost array, is the top.
    QByteArray trailer(32, '\0');
    trailer[6] = 4;
    trailer[7] = char(refSize);
    const quint64 count = quint64(offsets.size());
    for (int b = 0; b < 8; ++b) {
        trailer[8 + b] = char((count >> (8 * (7 - b))) & 0xFF);
        trailer[24 + b] = char((tableOffset >> (8 * (7 - b))) & 0xFF);
    }
    return out + trailer;
}

// A binary property list from objects (each one marker and payload), one-byte offsets and references.
QByteArray binaryFromObjects(const QList<QByteArray> &objects)
{
    // Offsets, object count and table position are each written as one byte, so objects and table
    // must fit in the first 256 bytes and number fewer than 256.
    QByteArray out("bplist00");
    QList<int> offsets;
    for (const QByteArray &o : objects) {
        offsets.append(int(out.size()));
        out += o;
    }
    const int tableOffset = int(out.size());
    for (int o : offsets)
        out += char(o);
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    // Only the low byte of each big-endian trailer field is set; the rest stay zero.
    trailer[15] = char(objects.size());
    trailer[31] = char(tableOffset);
    return out + trailer;
}

} // namespace

TEST(PropertyList, RoundTripsEveryKindThroughXmlAndBinary)
{
    const PlistValue value = everyKind();
    for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        // Writing must succeed for every kind and reading back must give an equal value;
        // description shows any mismatch.
        const QByteArray bytes = PropertyList::write(value, format);
        ASSERT_FALSE(bytes.isEmpty());
        QString error;
        const auto back = PropertyList::read(bytes, &error);
        ASSERT_TRUE(back.has_value()) << error.toStdString();
        EXPECT_EQ(*back, value) << back->description().toStdString();
    }
}

TEST(PropertyList, KeepsUidsInBinary)
{
    const PlistValue value(PlistValue::Array{PlistValue(PlistValue::Uid{7})});
    const auto back = PropertyList::read(PropertyList::write(value, PropertyList::Format::Binary));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, value);
}

TEST(PropertyList, AStoredMomentStaysExactThroughEveryRoundTrip)
{
    // Binary files keep the moment's double; XML files keep whole seconds.
    const struct {
        double seconds;
        PropertyList::Format format;
    } moments[] = {
        {818968095.925, PropertyList::Format::Binary},       // a reading taken at 19:08:15.925
        {818968095.999999, PropertyList::Format::Binary},    // just below a whole second
        {0.999999, PropertyList::Format::Binary},
        {12.5, PropertyList::Format::Binary},
        {-0.5, PropertyList::Format::Binary},                // before 2001, less than a second
        {-0.000001, PropertyList::Format::Binary},
        {-99.999999, PropertyList::Format::Binary},
        {-992490139.75, PropertyList::Format::Binary},       // before 1970
        {818968095.92512345, PropertyList::Format::Binary},  // finer than a microsecond (another writer)
        {818968095, PropertyList::Format::Xml},
        {-100, PropertyList::Format::Xml},
        {-992490140, PropertyList::Format::Xml},
    };
    for (const auto &m : moments) {
        PlistValue value(PlistValue::Dict{{QStringLiteral("LogDate"), PlistValue(PlistValue::Date{m.seconds})}});
        // Each trip reads back what the last one wrote, so rounding that shifts the value even
        // slightly would build up over 50 trips and show.
        for (int trip = 0; trip < 50; ++trip) {
            const auto back = PropertyList::read(PropertyList::write(value, m.format));
            ASSERT_TRUE(back.has_value());
            value = *back;
        }
        const auto date = value.value(QStringLiteral("LogDate")).date();
        ASSERT_TRUE(date.has_value());
        // Exact double comparison; 17 significant digits print enough to show the smallest
        // difference.
        EXPECT_EQ(date->secondsSince2001, m.seconds) << std::setprecision(17) << m.seconds << " became "
                                                     << date->secondsSince2001;
    }
}

TEST(PropertyList, ReadsEveryIntegerAsSigned64Bit)
{
    // 18446744073709550563 is 2^64 − 1053 and 18446744073709551615 is 2^64 − 1: values past qint64
    // wrap as two's complement to −1053 and −1, while the qint64 maximum stays as is.
    const auto v = PropertyList::read(xml("<array><integer>18446744073709550563</integer>"
                                          "<integer>-1053</integer><integer>18446744073709551615</integer>"
                                          "<integer>9223372036854775807</integer></array>"));
    ASSERT_TRUE(v.has_value());
    const auto &a = *v->array();
    ASSERT_EQ(a.size(), 4);
    EXPECT_EQ(a[0].integer(), -1053);
    EXPECT_EQ(a[1].integer(), -1053);
    EXPECT_EQ(a[2].integer(), -1);
    EXPECT_EQ(a[3].integer(), std::numeric_limits<qint64>::max());
    // And the same through the binary form.
    const auto b = PropertyList::read(PropertyList::write(*v, PropertyList::Format::Binary));
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(*b, *v);
}

TEST(PropertyList, ReadsDatesAsSecondsSince2001)
{
    const auto v = PropertyList::read(xml("<date>2020-01-01T00:00:00Z</date>"));
    ASSERT_TRUE(v.has_value());
    ASSERT_TRUE(v->date().has_value());
    // The UTC instant in the XML converts to this whole number of seconds and back to the same UTC
    // QDateTime.
    EXPECT_EQ(v->date()->secondsSince2001, 599529600.0);
    EXPECT_EQ(v->toDateTime(), QDateTime(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc()));
}

// libplist keeps a date to 32-bit seconds; dates beyond that must come back as they are, never as
// the 32-bit limit.
TEST(PropertyList, ReadsDatesBeyondThe32BitRangeAsTheyAre)
{
    // Makes a one-object binary list whose payload is the double's bit pattern, most significant
    // byte first, after the marker byte.
    const auto binaryDate = [](double seconds) {
        quint64 bits = 0;
        std::memcpy(&bits, &seconds, sizeof bits);
        QByteArray object(1, char(0x33));
        for (int b = 7; b >= 0; --b)
            object += char((bits >> (8 * b)) & 0xFF);
        return binaryFromObjects({object});
    };
    const double year1900 = -3187296000.0;   // 1900-01-01 00:00:00 UTC
    const double year2200 = 6279811200.0;    // 2200-01-01 00:00:00 UTC
    const double limit = -2147483648.0;      // 1932-12-13 20:45:52 UTC, the lowest 32-bit value
    // XML cases carry whole seconds; binary ones add fractions, since only binary keeps them.
    const struct {
        QByteArray bytes;
        double seconds;
    } cases[] = {
        {xml("<date>1900-01-01T00:00:00Z</date>"), year1900},
        {xml("<date>2200-01-01T00:00:00Z</date>"), year2200},
        {xml("<date>1932-12-13T20:45:52Z</date>"), limit},
        {binaryDate(year1900 + 0.25), year1900 + 0.25},
        {binaryDate(year2200 + 0.5), year2200 + 0.5},
        {binaryDate(limit), limit},
    };
    for (const auto &c : cases) {
        QString error;
        const auto v = PropertyList::read(c.bytes, &error);
        ASSERT_TRUE(v.has_value()) << error.toStdString();
        ASSERT_TRUE(v->date().has_value());
        EXPECT_EQ(v->date()->secondsSince2001, c.seconds) << c.bytes.toStdString();
    }
}

TEST(PropertyList, WritingANullAnywhereAnswersNothing)
{
    // A null value, at the top or inside an array, makes write return empty bytes, which is how it
    // reports failure.
    EXPECT_TRUE(PropertyList::write(PlistValue(), PropertyList::Format::Xml).isEmpty());
    EXPECT_TRUE(PropertyList::write(PlistValue(PlistValue::Array{PlistValue(1), PlistValue()}),
                                    PropertyList::Format::Binary).isEmpty());
}

TEST(PropertyList, WritesADictsKeysInTheOrderGiven)
{
    const QList<std::pair<QString, PlistValue>> entries = {
        {"Zeta", PlistValue(1)}, {"Alpha", PlistValue("a")}, {"Mid", PlistValue(PlistValue::Dict{{"b", 2}, {"a", 1}})}};
    const QByteArray xml = PropertyList::writeOrderedDict(entries, PropertyList::Format::Xml);
    // Key positions in the XML text show that the order Zeta, Alpha, Mid was kept.
    const qsizetype zeta = xml.indexOf("<key>Zeta</key>");
    ASSERT_GE(zeta, 0);
    EXPECT_LT(zeta, xml.indexOf("<key>Alpha</key>"));
    EXPECT_LT(xml.indexOf("<key>Alpha</key>"), xml.indexOf("<key>Mid</key>"));
    const PlistValue expected(PlistValue::Dict{{"Zeta", 1}, {"Alpha", "a"}, {"Mid", PlistValue::Dict{{"b", 2}, {"a", 1}}}});
    // Reading either form gives the same value as a Dict built from these entries.
    EXPECT_EQ(PropertyList::read(xml), expected);
    EXPECT_EQ(PropertyList::read(PropertyList::writeOrderedDict(entries, PropertyList::Format::Binary)), expected);
    // One null value fails the whole ordered write, as it does for write.
    EXPECT_TRUE(PropertyList::writeOrderedDict({{"a", PlistValue(1)}, {"b", PlistValue()}}, PropertyList::Format::Xml)
                    .isEmpty());
}

TEST(PropertyList, AcceptsNestingUpToTheLimit)
{
    QString error;
    // Exactly kMaxDepth levels must still read in both forms.
    EXPECT_TRUE(PropertyList::read(nestedXml(PropertyList::kMaxDepth), &error).has_value()) << error.toStdString();
    EXPECT_TRUE(PropertyList::read(nestedBinary(PropertyList::kMaxDepth), &error).has_value()) << error.toStdString();
}

TEST(PropertyList, RefusesBadInputWithAReason)
{
    struct Case { const char *what; QByteArray bytes; const char *reason; };
    // A valid binary list, cut short below.
    QByteArray full = PropertyList::write(everyKind(), PropertyList::Format::Binary);
    // The header followed by 200 bytes that do not form a valid list.
    QByteArray garbage("bplist00");
    for (int i = 0; i < 200; ++i)
        garbage += char((i * 37 + 11) & 0xFF);
    // A binary list whose array refers to itself.
    QByteArray cyclic = nestedBinary(1);
    // nestedBinary(1) has two objects, so references take one byte: byte 8 is the array's marker
    // right after the 8-byte header and byte 9 is its reference.
    cyclic[9] = 0;   // the array's element is object 0: the array again
    // An empty reason matches any message, since contains("") is always true; those cases only
    // require some error.
    const Case cases[] = {
        {"empty", QByteArray(), "empty"},
        {"one level too deep (XML)", nestedXml(PropertyList::kMaxDepth + 1), "nested too deeply"},
        {"one level too deep (binary)", nestedBinary(PropertyList::kMaxDepth + 1), "nested too deeply"},
        {"100 000 levels (XML)", nestedXml(100000), "nested too deeply"},
        {"100 000 levels (binary)", nestedBinary(100000), "nested too deeply"},
        {"self reference", cyclic, "nested too deeply"},
        {"truncated XML", xml("<dict><key>a</key><integer>1</integer></dict>").left(60), ""},
        {"truncated binary", full.left(full.size() - 5), ""},
        {"binary garbage", garbage, ""},
        {"text", QByteArray("hello, world"), ""},
        {"too large", QByteArray(PropertyList::kMaxBytes + 1, ' '), "too large"},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(PropertyList::read(c.bytes, &error).has_value()) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << c.what << ": " << error.toStdString();
    }
}

TEST(PropertyList, ReadsDictionaryKeysWithAZeroCharacterWithASubstitute)
{
    // libplist 2.2 aborts on such keys, so they must never reach it; one bad key costs no more than
    // its zero characters, and the other keys read as they are.
    const auto binaryWithKey = [](const QByteArray &key) {
        // Object 0 is a two-entry dictionary whose references 1 to 4 name the key under test, the
        // key abc and the integers 1 and 2.
        return binaryFromObjects({QByteArray("\xD2\x01\x02\x03\x04", 5), key, QByteArray("\x53" "abc", 4),
                                  QByteArray("\x10\x01", 2), QByteArray("\x10\x02", 2)});
    };
    const QString fffd(QChar(0xFFFD));
    // A zero in a binary ASCII key becomes \x1A, while in UTF-16 or XML it becomes U+FFFD; a
    // character reference beyond 32 bits or beyond U+10FFFF becomes one U+FFFD for the whole
    // reference.
    const struct { const char *name; QByteArray bytes; QString key; } cases[] = {
        {"binary ASCII", binaryWithKey(QByteArray("\x53" "a\0b", 4)), QStringLiteral("a\x1A" "b")},
        {"binary UTF-16", binaryWithKey(QByteArray("\x62\x00\x61\x00\x00", 5)), QStringLiteral("a") + fffd},
        {"XML raw zero", xml(QByteArray("<dict><key>a\0b</key><integer>1</integer><key>abc</key><integer>2</integer></dict>", 81)),
         QStringLiteral("a") + fffd + QStringLiteral("b")},
        {"XML &#0;", xml("<dict><key>a&#0;b</key><integer>1</integer><key>abc</key><integer>2</integer></dict>"),
         QStringLiteral("a") + fffd + QStringLiteral("b")},
        {"XML &#x00;", xml("<dict><key>a&#x00;b</key><integer>1</integer><key>abc</key><integer>2</integer></dict>"),
         QStringLiteral("a") + fffd + QStringLiteral("b")},
        {"XML &#4294967296;", xml("<dict><key>&#4294967296;</key><integer>1</integer><key>abc</key><integer>2</integer></dict>"), fffd},
        {"XML &#x110000;", xml("<dict><key>&#x110000;</key><integer>1</integer><key>abc</key><integer>2</integer></dict>"), fffd},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // read sets this when any character was replaced.
        bool substitutions = false;
        QString error;
        const auto v = PropertyList::read(c.bytes, &error, &substitutions);
        ASSERT_TRUE(v.has_value()) << error.toStdString();
        EXPECT_TRUE(substitutions);
        ASSERT_EQ(v->dict()->size(), 2);
        // On failure, prints the first key to show what the substitute turned into.
        EXPECT_EQ(v->value(c.key).integer(), 1) << qPrintable(v->dict()->firstKey());
        EXPECT_EQ(v->value("abc").integer(), 2);
    }
    // Starts true so the check below shows read clears it when nothing was replaced; a null error
    // pointer is accepted.
    bool substitutions = true;
    const auto entities = PropertyList::read(xml("<dict><key>&#65;&#x42;&amp;</key><true/></dict>"), nullptr, &substitutions);
    ASSERT_TRUE(entities.has_value());
    // Ordinary character and named entities decode as usual and raise no substitution.
    EXPECT_TRUE(entities->dict()->contains("AB&"));
    EXPECT_FALSE(substitutions);
}

TEST(PropertyList, RefusesSharedObjectsThatExpandBeyondBounds)
{
    // Every array holds its successor twice: 60 levels would expand to 2^60 values.
    const int levels = 60;
    QByteArray out("bplist00");
    QList<quint32> offsets;
    // Array i holds two references to object i + 1; at 3 bytes each after the 8-byte header, the
    // last array ends at byte 187, the final value sits at 188 and the table starts at 189, all
    // within single-byte fields.
    for (int i = 0; i < levels; ++i) {
        offsets.append(quint32(out.size()));
        out += char(0xA2);
        out += char(i + 1);
        out += char(i + 1);
    }
    offsets.append(quint32(out.size()));
    out += char(0x09);
    const quint64 tableOffset = quint64(out.size());
    for (quint32 o : offsets)
        out += char(o);
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = char(offsets.size());
    trailer[31] = char(tableOffset);
    QString error;
    EXPECT_FALSE(PropertyList::read(out + trailer, &error).has_value());
    // The error must name the value count, so it is the expansion limit, not a parse failure, that
    // refused the list.
    EXPECT_TRUE(error.contains("too many values")) << error.toStdString();
}

TEST(PropertyList, ReadFileReportsMissingAndOversizedFiles)
{
    QString error;
    // A path that cannot be opened is reported as such.
    EXPECT_FALSE(PropertyList::readFile("/nonexistent/registry.plist", &error).has_value());
    EXPECT_TRUE(error.contains("cannot be opened"));

    QTemporaryDir dir;
    QFile big(dir.filePath("big.plist"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Only the size is set, so the file holds zero bytes throughout; the error must still name its
    // size.
    ASSERT_TRUE(big.resize(PropertyList::kMaxBytes + 1));
    big.close();
    EXPECT_FALSE(PropertyList::readFile(big.fileName(), &error).has_value());
    EXPECT_TRUE(error.contains("too large"));
}

#include "platform/core/PropertyList.h"

#include "platform/core/SafeFile.h"

#include <QFile>

#include <plist/plist.h>

#include <algorithm>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
namespace PropertyList {

namespace {

// Upper bound on the number of values a binary property list may expand to. Objects can be shared
// by reference, and libplist gives every reference its own copy, so a small file could otherwise
// expand to an enormous tree.
constexpr quint64 kMaxBinaryNodes = 1u << 20;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// ---- XML: nesting depth on the raw bytes ----------------------------------------------------
//
// Tags are read the way libplist's own reader delimits them: processing instructions end at "?>",
// comments at "-->", a DOCTYPE at '>' (or "]>" with an internal subset), CDATA at "]]>", and any
// other tag at the first '<' or '>' (quotes are not special). Every element that is opened and not
// closed right away counts one level. Anything the scan cannot account for is rejected.

bool startsWith(const char *p, const char *end, const char *lit)
{
    const size_t n = std::strlen(lit);
    return size_t(end - p) >= n && std::memcmp(p, lit, n) == 0;
}

const char *find(const char *p, const char *end, const char *lit)
{
    const size_t n = std::strlen(lit);
    while (size_t(end - p) >= n) {
        if (std::memcmp(p, lit, n) == 0)
            return p;
        ++p;
    }
    return nullptr;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// True when the text holds a numeric character reference to U+0000 or beyond U+10FFFF
// ("&#0;", "&#x00;", "&#4294967296;" ...), which libplist 2.2 may decode to a zero character.
bool hasBadCharacterReference(const char *p, const char *end)
{
    while (p < end) {
        const char *amp = static_cast<const char *>(std::memchr(p, '&', size_t(end - p)));
        if (!amp)
            return false;
        p = amp + 1;
        if (p >= end || *p != '#')
            continue;
        ++p;
        const bool hex = p < end && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;
        quint64 value = 0;
        bool digits = false;
        while (p < end && (hex ? std::isxdigit(uchar(*p)) : std::isdigit(uchar(*p)))) {
            const int d = std::isdigit(uchar(*p)) ? *p - '0' : (std::tolower(uchar(*p)) - 'a' + 10);
            value = std::min<quint64>(value * (hex ? 16 : 10) + quint64(d), 0x110000);
            digits = true;
            ++p;
        }
        if (digits && (value == 0 || value > 0x10FFFF))
            return true;
    }
    return false;
}

// The text with every zero byte and every character reference to U+0000 or beyond U+10FFFF put
// as U+FFFD; the text itself (and *changed false) when it has none.
QByteArray withSubstitutes(const QByteArray &text, bool *changed)
{
    *changed = false;
    const char *begin = text.constData();
    const char *end = begin + text.size();
    if (!std::memchr(begin, 0, size_t(end - begin)) && !hasBadCharacterReference(begin, end))
        return text;
    *changed = true;
    QByteArray out;
    out.reserve(text.size() + 16);
    for (const char *p = begin; p < end;) {
        if (*p == 0) {
            out += "\xEF\xBF\xBD";
            ++p;
            continue;
        }
        // A character reference: "&#" digits or "&#x" hex digits, and its ';'.
        const char *q = p + 1;
        if (*p == '&' && q < end && *q == '#') {
            ++q;
            const bool hex = q < end && (*q == 'x' || *q == 'X');
            if (hex)
                ++q;
            const char *digits = q;
            while (q < end && (hex ? std::isxdigit(uchar(*q)) : std::isdigit(uchar(*q))))
                ++q;
            if (q > digits && hasBadCharacterReference(p, q)) {
                out += "&#xFFFD;";
                p = q < end && *q == ';' ? q + 1 : q;
                continue;
            }
        }
        out += *p++;
    }
    return out;
}

bool checkXml(const char *begin, const char *end, QString *error)
{
    int containers = 0;                  // open dict and array elements
    std::vector<std::string_view> open;  // names of the open elements, innermost last
    open.reserve(64);

    // libplist 2.2 aborts on a dictionary key with a zero character; no property list has one.
    if (std::memchr(begin, 0, size_t(end - begin))) {
        setError(error, QStringLiteral("not a property list (zero byte)"));
        return false;
    }
    if (hasBadCharacterReference(begin, end)) {
        setError(error, QStringLiteral("not a property list (bad character reference)"));
        return false;
    }

    const char *p = begin;
    while (p < end) {
        const char *lt = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        if (!lt)
            break;
        p = lt + 1;
        if (p >= end) {
            setError(error, QStringLiteral("truncated XML"));
            return false;
        }
        if (*p == '?') {
            const char *q = find(p, end, "?>");
            if (!q) {
                setError(error, QStringLiteral("truncated XML"));
                return false;
            }
            p = q + 2;
            continue;
        }
        if (*p == '!') {
            if (startsWith(p, end, "!--")) {
                const char *q = find(p + 3, end, "-->");
                if (!q) {
                    setError(error, QStringLiteral("truncated XML comment"));
                    return false;
                }
                p = q + 3;
            } else if (startsWith(p, end, "![CDATA[")) {
                const char *q = find(p + 8, end, "]]>");
                if (!q) {
                    setError(error, QStringLiteral("truncated XML"));
                    return false;
                }
                p = q + 3;
            } else if (startsWith(p, end, "!DOCTYPE")) {
                const char *q = p + 8;
                while (q < end && *q != '>' && *q != '[')
                    ++q;
                if (q >= end) {
                    setError(error, QStringLiteral("truncated XML"));
                    return false;
                }
                if (*q == '[') {
                    q = find(q, end, "]>");
                    if (!q) {
                        setError(error, QStringLiteral("truncated XML"));
                        return false;
                    }
                    p = q + 2;
                } else {
                    p = q + 1;
                }
            } else {
                setError(error, QStringLiteral("not a property list"));
                return false;
            }
            continue;
        }
        // An element tag: name up to white space, '<' or '>'; the tag ends at the first '<' or '>'.
        const char *nameBegin = p;
        while (p < end && !isSpace(*p) && *p != '<' && *p != '>')
            ++p;
        const char *nameEnd = p;
        while (p < end && *p != '<' && *p != '>')
            ++p;
        if (p >= end || *p != '>') {
            setError(error, QStringLiteral("malformed XML tag"));
            return false;
        }
        const bool selfClosing = p[-1] == '/';
        if (selfClosing && nameEnd == p)
            --nameEnd;           // "<dict/>": the name ends before the slash
        ++p;
        const std::string_view name(nameBegin, size_t(nameEnd - nameBegin));
        if (!name.empty() && name.front() == '/') {
            // A closing tag must close the innermost open element.
            if (open.empty() || open.back() != name.substr(1)) {
                setError(error, QStringLiteral("malformed XML: mismatched closing tag"));
                return false;
            }
            if (open.back() == "dict" || open.back() == "array")
                --containers;
            open.pop_back();
            continue;
        }
        if (selfClosing)
            continue;
        if (name == "dict" || name == "array")
            ++containers;
        open.push_back(name);
        // The plist element and one leaf element may sit around the deepest container.
        if (containers > kMaxDepth || open.size() > size_t(kMaxDepth) + 2) {
            setError(error, QStringLiteral("nested too deeply"));
            return false;
        }
    }
    return true;
}

// ---- Binary: the object table, walked with an explicit stack --------------------------------

quint64 readBigEndian(const uchar *p, int size)
{
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

struct BinaryChecker
{
    const uchar *data = nullptr;
    quint64 size = 0;
    int offsetSize = 0;
    int refSize = 0;
    quint64 objectCount = 0;
    quint64 topObject = 0;
    quint64 tableOffset = 0;

    // Keys with a zero character (libplist 2.2 aborts on them): where their characters start, how
    // many, and whether they are UTF-16. read() puts a substitute in place of each zero.
    struct ZeroKey { quint64 pos; quint64 length; bool utf16; };
    mutable std::vector<ZeroKey> zeroKeys;

    struct Object {
        uchar type = 0;            // high nibble of the marker
        quint64 count = 0;         // elements of an array or dict
        quint64 refsAt = 0;        // where the references start
    };

    bool objectOffset(quint64 index, quint64 *offset) const
    {
        const quint64 at = tableOffset + index * quint64(offsetSize);
        const quint64 o = readBigEndian(data + at, offsetSize);
        if (o < 8 || o >= tableOffset)
            return false;
        *offset = o;
        return true;
    }

    // The length of an object whose marker's low nibble is info, at pos (just after the marker).
    bool length(uchar info, quint64 *pos, quint64 *len) const
    {
        if (info != 0x0F) {
            *len = info;
            return true;
        }
        if (*pos >= tableOffset)
            return false;
        const uchar marker = data[*pos];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
            return false;
        const int bytes = 1 << (marker & 0x0F);
        if (*pos + 1 + quint64(bytes) > tableOffset)
            return false;
        *len = readBigEndian(data + *pos + 1, bytes);
        *pos += 1 + quint64(bytes);
        return true;
    }

    bool fits(quint64 pos, quint64 len) const { return pos <= tableOffset && len <= tableOffset - pos; }

    bool validUtf16(quint64 pos, quint64 units) const
    {
        for (quint64 i = 0; i < units; ++i) {
            const quint16 u = quint16(readBigEndian(data + pos + 2 * i, 2));
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (i + 1 >= units)
                    return false;
                const quint16 next = quint16(readBigEndian(data + pos + 2 * (i + 1), 2));
                if (next < 0xDC00 || next > 0xDFFF)
                    return false;
                ++i;
            } else if (u >= 0xDC00 && u <= 0xDFFF) {
                return false;
            }
        }
        return true;
    }

    bool parseObject(quint64 index, bool mustBeString, Object *obj) const
    {
        quint64 offset = 0;
        if (!objectOffset(index, &offset))
            return false;
        const uchar marker = data[offset];
        const uchar type = marker >> 4;
        const uchar info = marker & 0x0F;
        quint64 pos = offset + 1;
        obj->type = type;
        if (mustBeString && type != 0x5 && type != 0x6)
            return false;
        quint64 len = 0;
        switch (type) {
        case 0x0:
            return marker == 0x08 || marker == 0x09;          // false, true
        case 0x1:
            return info <= 4 && fits(pos, quint64(1) << info);
        case 0x2:
            return (info == 2 || info == 3) && fits(pos, quint64(1) << info);
        case 0x3:
            return info == 3 && fits(pos, 8);
        case 0x4:
            return length(info, &pos, &len) && fits(pos, len);
        case 0x5:
            if (!length(info, &pos, &len) || !fits(pos, len))
                return false;
            if (mustBeString && std::memchr(data + pos, 0, size_t(len)))
                zeroKeys.push_back({pos, len, false});
            return true;
        case 0x6:
            if (!length(info, &pos, &len) || len > tableOffset / 2 || !fits(pos, len * 2))
                return false;
            if (mustBeString) {
                for (quint64 i = 0; i < len; ++i) {
                    if (data[pos + 2 * i] == 0 && data[pos + 2 * i + 1] == 0) {
                        zeroKeys.push_back({pos, len, true});
                        break;
                    }
                }
            }
            return validUtf16(pos, len);
        case 0x8:
            return (info == 0 || info == 1 || info == 3 || info == 7) && fits(pos, quint64(info) + 1);
        case 0xA:
        case 0xD: {
            if (!length(info, &pos, &len))
                return false;
            const quint64 refs = type == 0xD ? 2 : 1;
            if (len > tableOffset || !fits(pos, len * refs * quint64(refSize)))
                return false;
            obj->count = len;
            obj->refsAt = pos;
            return true;
        }
        default:
            return false;
        }
    }

    bool check(QString *error)
    {
        if (size < 8 + 32 || std::memcmp(data, "bplist00", 8) != 0) {
            setError(error, QStringLiteral("not a property list"));
            return false;
        }
        const uchar *trailer = data + size - 32;
        offsetSize = trailer[6];
        refSize = trailer[7];
        objectCount = readBigEndian(trailer + 8, 8);
        topObject = readBigEndian(trailer + 16, 8);
        tableOffset = readBigEndian(trailer + 24, 8);
        const quint64 tableEnd = size - 32;
        // Integer sizes libplist 2.2 decodes exactly: 1, 2, 3, 4 and 8 bytes.
        const auto supportedSize = [](int n) { return n == 1 || n == 2 || n == 3 || n == 4 || n == 8; };
        if (!supportedSize(offsetSize) || !supportedSize(refSize) || objectCount == 0
            || objectCount > size || topObject >= objectCount || tableOffset < 9 || tableOffset > tableEnd
            || objectCount * quint64(offsetSize) > tableEnd - tableOffset) {
            setError(error, QStringLiteral("damaged binary property list (trailer)"));
            return false;
        }

        struct Pending { quint64 index; int depth; bool isKey; };
        std::vector<Pending> stack;
        stack.push_back({topObject, 0, false});
        quint64 visited = 0;
        while (!stack.empty()) {
            const Pending item = stack.back();
            stack.pop_back();
            if (++visited + stack.size() > kMaxBinaryNodes) {
                setError(error, QStringLiteral("too many values"));
                return false;
            }
            Object obj;
            if (!parseObject(item.index, item.isKey, &obj)) {
                setError(error, QStringLiteral("damaged binary property list (object %1)").arg(item.index));
                return false;
            }
            if (obj.type != 0xA && obj.type != 0xD)
                continue;
            const int depth = item.depth + 1;
            if (depth > kMaxDepth) {
                setError(error, QStringLiteral("nested too deeply"));
                return false;
            }
            const quint64 refs = obj.type == 0xD ? obj.count * 2 : obj.count;
            if (visited + stack.size() + refs > kMaxBinaryNodes) {
                setError(error, QStringLiteral("too many values"));
                return false;
            }
            for (quint64 i = 0; i < refs; ++i) {
                const quint64 ref = readBigEndian(data + obj.refsAt + i * quint64(refSize), refSize);
                if (ref >= objectCount) {
                    setError(error, QStringLiteral("damaged binary property list (reference)"));
                    return false;
                }
                const bool isKey = obj.type == 0xD && i < obj.count;
                stack.push_back({ref, depth, isKey});
            }
        }
        return true;
    }
};

// ---- libplist <-> PlistValue ----------------------------------------------------------------

struct PlistFree { void operator()(void *p) const { if (p) plist_free(static_cast<plist_t>(p)); } };
using PlistPtr = std::unique_ptr<void, PlistFree>;

// ---- Dates: the exact moment ------------------------------------------------------------------
//
// libplist keeps a date as the one double its file holds, but hands it in and out only as whole
// seconds and microseconds: a date made from parts is double(seconds) + double(microseconds) / 1e6,
// and the parts it gives back are truncated towards zero (a moment at .925 comes back as .924999,
// and -0.5 as 0 and 500000, without its sign). A moment rebuilt from those parts would drift a
// little on every load and save. So a date is read and made as its exact double: through the parts
// when they give that double bit for bit (every moment this program stores), otherwise through a
// one-object binary property list, which carries the double as it stands.

constexpr double kFirstDateSecond = -2147483648.0, kLastDateSecond = 2147483647.0;

// The parts libplist makes `seconds` from, when its grid of whole microseconds holds it exactly.
std::optional<std::pair<int32_t, int32_t>> dateParts(double seconds)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    double whole = std::floor(seconds);
    double micro = std::round((seconds - whole) * 1e6);
    if (micro >= 1e6) {
        whole += 1;
        micro = 0;
    }
    if (whole < kFirstDateSecond || whole > kLastDateSecond)
        return std::nullopt;
    const auto sec = int32_t(whole), usec = int32_t(micro);
    if (double(sec) + double(usec) / 1000000 != seconds)
        return std::nullopt;
    return std::pair{sec, usec};
}

double exactDateSeconds(plist_t node)
{
    int32_t sec = 0, usec = 0;
    plist_get_date_val(node, &sec, &usec);
    // The exact moment lies less than a microsecond beyond the truncated parts, on the side of
    // zero the whole seconds show (either side when they are 0).
    for (const int sign : {1, -1}) {
        if ((sign > 0 && sec < 0) || (sign < 0 && sec > 0))
            continue;
        for (const int extra : {1, 0}) {
            const qint64 micros = qint64(sec) * 1000000 + sign * (qint64(usec) + extra);
            const qint64 whole = micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000);
            if (whole < qint64(kFirstDateSecond) || whole > qint64(kLastDateSecond))
                continue;
            const auto candidateSec = int32_t(whole), candidateUsec = int32_t(micros - whole * 1000000);
            PlistPtr candidate(plist_new_date(candidateSec, candidateUsec));
            if (plist_compare_node_value(node, candidate.get()))
                return double(candidateSec) + double(candidateUsec) / 1000000;
        }
    }
    // Off the microsecond grid (a file from elsewhere): the double of its binary form, which is
    // "bplist00", the date marker 0x33 and the big-endian double.
    double seconds = double(sec) + double(usec) / 1e6;
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    if (bytes && length >= 17 && uchar(bytes[8]) == 0x33) {
        const quint64 bits = readBigEndian(reinterpret_cast<const uchar *>(bytes) + 9, 8);
        std::memcpy(&seconds, &bits, sizeof seconds);
    }
    plist_to_bin_free(bytes);
    return seconds;
}

plist_t newExactDate(double seconds)
{
    if (!std::isfinite(seconds))
        seconds = 0;
    if (seconds < kFirstDateSecond)
        seconds = kFirstDateSecond;
    else if (seconds >= kLastDateSecond + 1)
        seconds = kLastDateSecond;
    if (const auto parts = dateParts(seconds))
        return plist_new_date(parts->first, parts->second);
    // A one-object binary property list: header, the date, its offset, and the trailer (one-byte
    // offsets and references, one object, the top object 0, the offset table at 17).
    uchar bytes[50] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x33};
    quint64 bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    for (int i = 0; i < 8; ++i)
        bytes[9 + i] = uchar(bits >> (56 - 8 * i));
    bytes[17] = 8;
    bytes[24] = 1;
    bytes[25] = 1;
    bytes[33] = 1;
    bytes[49] = 17;
    plist_t node = nullptr;
    plist_from_bin(reinterpret_cast<const char *>(bytes), sizeof bytes, &node);
    if (node && plist_get_node_type(node) == PLIST_DATE)
        return node;
    plist_free(node);
    return plist_new_date(int32_t(std::floor(seconds)), 0);
}

// The input has been checked to nest at most kMaxDepth levels, so recursion here is bounded.
PlistValue fromPlist(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return PlistValue(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return PlistValue(qint64(u));       // the same 64 bits, read as signed
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return PlistValue(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t len = 0;
        const char *s = plist_get_string_ptr(node, &len);
        return PlistValue(QString::fromUtf8(s ? s : "", s ? qsizetype(len) : 0));
    }
    case PLIST_DATA: {
        uint64_t len = 0;
        const char *d = plist_get_data_ptr(node, &len);
        return PlistValue(d ? QByteArray(d, qsizetype(len)) : QByteArray(""));
    }
    case PLIST_DATE: {
        return PlistValue(PlistValue::Date{exactDateSeconds(node)});
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return PlistValue(PlistValue::Uid{u});
    }
    case PLIST_ARRAY: {
        // Walked with the iterator: fetching item i walks the list from its start, which made
        // reading a large array quadratic.
        PlistValue::Array a;
        a.reserve(plist_array_get_size(node));
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        if (!it)
            return PlistValue(a);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, it, &item);
            if (!item)
                break;
            a.append(fromPlist(item));
        }
        std::free(it);
        return PlistValue(a);
    }
    case PLIST_DICT: {
        PlistValue::Dict d;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it)
            return PlistValue(d);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!value) {
                std::free(key);
                break;
            }
            d.insert(QString::fromUtf8(key ? key : ""), fromPlist(value));
            std::free(key);
        }
        std::free(it);
        return PlistValue(d);
    }
    default:
        return PlistValue();
    }
}

// Builds a libplist node; nullptr when the value holds a Null or nests too deeply.
plist_t toPlist(const PlistValue &v, int depth)
{
    switch (v.kind()) {
    case PlistValue::Kind::Null:
        return nullptr;
    case PlistValue::Kind::String:
        return plist_new_string(v.string()->toUtf8().constData());
    case PlistValue::Kind::Data: {
        const QByteArray &d = *v.data();
        return plist_new_data(d.constData(), uint64_t(d.size()));
    }
    case PlistValue::Kind::Integer:
        return plist_new_uint(uint64_t(*v.integer()));
    case PlistValue::Kind::Real:
        return plist_new_real(*v.real());
    case PlistValue::Kind::Bool:
        return plist_new_bool(*v.boolean() ? 1 : 0);
    case PlistValue::Kind::Date:
        return newExactDate(v.date()->secondsSince2001);
    case PlistValue::Kind::Uid:
        return plist_new_uid(*v.uid());
    case PlistValue::Kind::Array: {
        if (depth >= kMaxDepth)
            return nullptr;
        PlistPtr node(plist_new_array());
        for (const PlistValue &item : *v.array()) {
            plist_t child = toPlist(item, depth + 1);
            if (!child)
                return nullptr;
            plist_array_append_item(node.get(), child);
        }
        return node.release();
    }
    case PlistValue::Kind::Dict: {
        if (depth >= kMaxDepth)
            return nullptr;
        PlistPtr node(plist_new_dict());
        const auto &d = *v.dict();
        for (auto it = d.cbegin(); it != d.cend(); ++it) {
            plist_t child = toPlist(it.value(), depth + 1);
            if (!child)
                return nullptr;
            plist_dict_set_item(node.get(), it.key().toUtf8().constData(), child);
        }
        return node.release();
    }
    }
    return nullptr;
}

} // namespace

std::optional<PlistValue> read(const QByteArray &bytes, QString *error, bool *substitutions)
{
    if (bytes.isEmpty()) {
        setError(error, QStringLiteral("empty"));
        return std::nullopt;
    }
    if (bytes.size() > kMaxBytes) {
        setError(error, QStringLiteral("too large (%1 bytes, at most %2)").arg(bytes.size()).arg(kMaxBytes));
        return std::nullopt;
    }
    // A zero character reaches libplist in no key (it aborts on one): it is read as a substitute,
    // so that one bad name costs that name, not the whole list.
    bool substituted = false;
    QByteArray input = bytes;
    const bool binary = bytes.startsWith("bplist");
    if (binary) {
        BinaryChecker checker;
        checker.data = reinterpret_cast<const uchar *>(bytes.constData());
        checker.size = quint64(bytes.size());
        if (!checker.check(error))
            return std::nullopt;
        substituted = !checker.zeroKeys.empty();
        char *patched = substituted ? input.data() : nullptr;
        for (const BinaryChecker::ZeroKey &key : checker.zeroKeys) {
            for (quint64 i = 0; i < key.length; ++i) {
                if (!key.utf16 && patched[key.pos + i] == 0) {
                    patched[key.pos + i] = 0x1A;   // ASCII's substitute character
                } else if (key.utf16 && patched[key.pos + 2 * i] == 0 && patched[key.pos + 2 * i + 1] == 0) {
                    patched[key.pos + 2 * i] = char(0xFF);
                    patched[key.pos + 2 * i + 1] = char(0xFD);
                }
            }
        }
    } else {
        input = withSubstitutes(bytes, &substituted);
        if (!checkXml(input.constData(), input.constData() + input.size(), error))
            return std::nullopt;
    }
    if (substitutions)
        *substitutions = substituted;

    const char *begin = input.constData();
    plist_t root = nullptr;
    if (binary)
        plist_from_bin(begin, uint32_t(input.size()), &root);
    else
        plist_from_xml(begin, uint32_t(input.size()), &root);
    PlistPtr owner(root);
    if (!root) {
        setError(error, QStringLiteral("not a property list"));
        return std::nullopt;
    }
    return fromPlist(root);
}

std::optional<PlistValue> readFile(const QString &path, QString *error, bool *substitutions)
{
    QFile file;
    QString why;
    if (!SafeFile::openRegularFileForReading(file, path, &why)) {
        setError(error, QStringLiteral("cannot be opened: %1").arg(why));
        return std::nullopt;
    }
    if (file.size() > kMaxBytes) {
        setError(error, QStringLiteral("too large (%1 bytes, at most %2)").arg(file.size()).arg(kMaxBytes));
        return std::nullopt;
    }
    // Read one byte beyond the limit so that a file that grew meanwhile is still refused. The
    // buffer grows with what is read: asking for the whole limit at once would reserve it.
    QByteArray bytes;
    bytes.reserve(qsizetype(file.size()));
    char chunk[64 * 1024];
    while (bytes.size() <= kMaxBytes) {
        const qint64 n = file.read(chunk, qMin(qint64(sizeof chunk), qint64(kMaxBytes) + 1 - bytes.size()));
        if (n <= 0)
            break;
        bytes.append(chunk, qsizetype(n));
    }
    if (file.error() != QFileDevice::NoError) {
        setError(error, QStringLiteral("cannot be read: %1").arg(file.errorString()));
        return std::nullopt;
    }
    return read(bytes, error, substitutions);
}

namespace {

QByteArray serialise(plist_t root, Format format)
{
    char *out = nullptr;
    uint32_t length = 0;
    QByteArray bytes;
    if (format == Format::Xml) {
        plist_to_xml(root, &out, &length);
        if (out)
            bytes = QByteArray(out, qsizetype(length));
        plist_to_xml_free(out);
    } else {
        plist_to_bin(root, &out, &length);
        if (out)
            bytes = QByteArray(out, qsizetype(length));
        plist_to_bin_free(out);
    }
    return bytes;
}

} // namespace

QByteArray write(const PlistValue &value, Format format)
{
    PlistPtr root(toPlist(value, 0));
    if (!root)
        return QByteArray();
    return serialise(root.get(), format);
}

QByteArray writeOrderedDict(const QList<std::pair<QString, PlistValue>> &entries, Format format)
{
    PlistPtr root(plist_new_dict());
    for (const auto &[key, value] : entries) {
        plist_t child = toPlist(value, 1);
        if (!child)
            return QByteArray();
        plist_dict_set_item(root.get(), key.toUtf8().constData(), child);
    }
    return serialise(root.get(), format);
}

} // namespace PropertyList
} // namespace platform

// How a path's bytes are shown to the user: as a shell shows a name. UTF-8 text without quotes or
// control characters stands as it is; anything else is quoted, each byte that is no character (or
// belongs to a quote or a control character) shown as $'\ooo'.

#include "platform/core/SafeFile.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QChar>
#include <QString>

using namespace platform;

namespace {

// $'\ooo' for each byte.
QString octalBytes(const QByteArray &bytes)
{
    QString shown;
    for (const char byte : bytes)
        shown += QStringLiteral("$'\\%1'").arg(uint(uchar(byte)), 3, 8, QLatin1Char('0'));
    return shown;
}

// The UTF-8 bytes of a code point, also of one that UTF-8 does not allow (a surrogate).
QByteArray utf8Bytes(char32_t code)
{
    if (code < 0x80)
        return QByteArray(1, char(code));
    const int length = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    static const uchar leads[] = {0, 0, 0xc0, 0xe0, 0xf0};
    QByteArray bytes(length, '\0');
    for (int i = length - 1; i > 0; --i) {
        bytes[i] = char(0x80 | (code & 0x3f));
        code >>= 6;
    }
    bytes[0] = char(leads[length] | code);
    return bytes;
}

} // namespace

TEST(ShellFormTest, PathsAreShownAsAShellShowsThem)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
        QString shown;
    } rows[] = {
        {"empty", "", QString()},
        {"ASCII", "/home/me/x", QStringLiteral("/home/me/x")},
        {"UTF-8", "/home/b\xc3\xa9" "a/x", QStringLiteral("/home/b\u00e9a/x")},
        {"a space", "/home/me/My Files", QStringLiteral("/home/me/My Files")},
        {"a quote", "/home/o'brien", QStringLiteral("'/home/o'$'\\047''brien'")},
        {"a quote in UTF-8", "/home/zo\xc3\xab's/x", QStringLiteral("'/home/zo\u00eb'$'\\047''s/x'")},
        {"a quote and Latin-1", "it's caf\xe9", QStringLiteral("'it'$'\\047''s caf'$'\\351'")},
        {"Latin-1", "/tmp/cfg\xe9/Ampervale", QStringLiteral("'/tmp/cfg'$'\\351''/Ampervale'")},
        {"Latin-1 first and last", "\xe9t\xe9", QStringLiteral("$'\\351''t'$'\\351'")},
        {"a line feed", "a\nb", QStringLiteral("'a'$'\\012''b'")},
        {"a tab and DEL", "a\tb\x7f", QStringLiteral("'a'$'\\011''b'$'\\177'")},
        {"NUL", QByteArray("a\0b", 3), QStringLiteral("'a'$'\\000''b'")},
        {"a C1 control (U+0085)", "a\xc2\x85" "b", QStringLiteral("'a'$'\\302'$'\\205''b'")},
        {"truncated at the end", "caf\xc3", QStringLiteral("'caf'$'\\303'")},
        {"truncated inside", "a\xe2\x82" "b", QStringLiteral("'a'$'\\342'$'\\202''b'")},
        {"a stray continuation byte", "\x80", QStringLiteral("$'\\200'")},
        {"overlong in two bytes", "\xc0\xaf", QStringLiteral("$'\\300'$'\\257'")},
        {"overlong in three bytes", "\xe0\x80\xaf", QStringLiteral("$'\\340'$'\\200'$'\\257'")},
        {"overlong in four bytes", "\xf0\x80\x80\xaf", QStringLiteral("$'\\360'$'\\200'$'\\200'$'\\257'")},
        {"a high surrogate", "\xed\xa0\x80", QStringLiteral("$'\\355'$'\\240'$'\\200'")},
        {"a low surrogate", "\xed\xbf\xbf", QStringLiteral("$'\\355'$'\\277'$'\\277'")},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", QStringLiteral("$'\\364'$'\\220'$'\\200'$'\\200'")},
        {"a lead byte F5", "\xf5\x80\x80\x80", QStringLiteral("$'\\365'$'\\200'$'\\200'$'\\200'")},
        {"the non-character U+FFFE", "\xef\xbf\xbe", QStringLiteral("\ufffe")},
        {"the non-character U+FDD0", "\xef\xb7\x90", QStringLiteral("\ufdd0")},
        {"the non-character U+10FFFF", "\xf4\x8f\xbf\xbf", QString::fromUcs4(U"\U0010ffff")},
        {"four bytes", "/\xf0\x9f\x98\x80", QString::fromUcs4(U"/\U0001f600")},
        {"a byte order mark first", "\xef\xbb\xbf/x", QStringLiteral("$'\\357'$'\\273'$'\\277''/x'")},
        {"a byte order mark inside", "/a\xef\xbb\xbf", QStringLiteral("/a\ufeff")},
        {"a byte order mark after Latin-1", "\xe9\xef\xbb\xbf", QStringLiteral("$'\\351'$'\\357'$'\\273'$'\\277'")},
    };
    for (const auto &row : rows)
        EXPECT_EQ(SafeFile::shownPathOfBytes(row.bytes), row.shown) << row.what;
}

// Every code point after a letter: a character stands as it is, a quote or a control character is
// shown by its bytes, and so is a surrogate (no character in UTF-8).
TEST(ShellFormTest, EveryCodePointIsShownAsItselfOrByItsBytes)
{
    int wrong = 0;
    for (char32_t code = 0; code <= 0x10ffff; ++code) {
        const QByteArray bytes = "a" + utf8Bytes(code);
        const bool surrogate = code >= 0xd800 && code <= 0xdfff;
        const QString expected = surrogate || code == U'\'' || QChar::category(code) == QChar::Other_Control
            ? QStringLiteral("'a'") + octalBytes(utf8Bytes(code))
            : QStringLiteral("a") + QStringView(QChar::fromUcs4(code)).toString();
        const QString shown = SafeFile::shownPathOfBytes(bytes);
        if (shown != expected && ++wrong <= 10)
            ADD_FAILURE() << "U+" << std::hex << uint(code) << ": " << qPrintable(shown) << ", expected "
                          << qPrintable(expected);
    }
    EXPECT_EQ(wrong, 0);
}

// A byte that is not ASCII, alone, is no character.
TEST(ShellFormTest, EveryByteAboveASCIIAloneIsShownAsItsByte)
{
    for (int byte = 0x80; byte <= 0xff; ++byte) {
        const QByteArray bytes(1, char(byte));
        EXPECT_EQ(SafeFile::shownPathOfBytes("/" + bytes + "/"), "'/'" + octalBytes(bytes) + "'/'") << byte;
    }
}

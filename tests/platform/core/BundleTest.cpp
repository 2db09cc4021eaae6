/*
 * Tests Bundle: its info dictionary, language list, localized string lookup, property-list and
 * image loading, and resource paths. Bundle::main() is shared across tests, so every test that
 * sets a language or resource-root override clears it again at the end. The BundleLookup fixture
 * points the resource root at a temporary folder laid out as strings/<language>/<table>.plist,
 * data/ and images/. A string lookup tries the first preferred language that has a table, then
 * English, then the caller's default, then the key itself.
 */
#include "platform/core/Bundle.h"

#include "common/TestFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// The bundle compiled into every executable.
TEST(Bundle, InfoDictionaryCarriesIdentityAndVersions)
{
    Bundle &bundle = Bundle::main();
    EXPECT_EQ(bundle.bundleIdentifier(), QStringLiteral("com.quorvel.app.ampervale"));
    EXPECT_EQ(bundle.infoString(QStringLiteral("CFBundleName")), QStringLiteral("Ampervale"));
    // The short version must look like 1.2 or 1.2.3.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+(\\.\\d+)?$"))
                    .match(bundle.infoString(QStringLiteral("CFBundleShortVersionString"))).hasMatch());
    EXPECT_FALSE(bundle.infoString(QStringLiteral("CFBundleVersion")).isEmpty());
    EXPECT_TRUE(bundle.infoString(QStringLiteral("NSHumanReadableCopyright")).contains(QStringLiteral("Quorvel")));
    EXPECT_TRUE(bundle.infoString(QStringLiteral("NoSuchKey")).isEmpty());
    // Only strings answer infoString; a missing key is no entry of the dictionary.
    EXPECT_FALSE(bundle.infoDictionary().contains(QStringLiteral("NoSuchKey")));
}

TEST(Bundle, CompiledResourcesAreFound)
{
    Bundle &bundle = Bundle::main();
    // Pinning the language to English makes the reflector key's answer predictable.
    bundle.setLanguagesOverride({QStringLiteral("en")});
    EXPECT_EQ(bundle.localizedString(QStringLiteral("LANGUAGE_REFLECTOR")), QStringLiteral("en"));
    EXPECT_TRUE(bundle.localizedString(QStringLiteral("URL_WEBSITE")).startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(bundle.localizedString(QStringLiteral("URL_PDFMANUAL")).endsWith(QStringLiteral(".pdf")));
    // The reflector key exists only in the default table; the support table does not carry it.
    EXPECT_FALSE(bundle.hasLocalizedString(QStringLiteral("LANGUAGE_REFLECTOR"), kSupportTable));
    // Compiled resources resolve to Qt resource paths, with string tables under
    // strings/<language>/ and other files at the resource root.
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("Localizable"), QStringLiteral("plist")),
              QStringLiteral(":/strings/en/Localizable.plist"));
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("Credits"), QStringLiteral("html")),
              QStringLiteral(":/Credits.html"));

    const std::optional<PlistValue> lifetimes = bundle.propertyListResource(QStringLiteral("ChargeCycleLifetimes"));
    ASSERT_TRUE(lifetimes && lifetimes->dict());
    EXPECT_FALSE(lifetimes->dict()->isEmpty());
    // Every lifetime must be a positive integer; a non-integer becomes 0 through value_or and
    // fails the check.
    for (const PlistValue &cycles : *lifetimes->dict())
        EXPECT_GT(cycles.integer().value_or(0), 0);
    const std::optional<PlistValue> bias = bundle.propertyListResource(QStringLiteral("QVSMachineInfoDateBias"));
    EXPECT_TRUE(bias && bias->dict());
    const std::optional<PlistValue> history = bundle.propertyListResource(QStringLiteral("HistoryConfiguration"));
    EXPECT_TRUE(history && history->array());
    // Clearing the override restores the system languages for the tests that follow.
    bundle.setLanguagesOverride({});
}

TEST(Bundle, LanguagesAreCodesUpToEnglish)
{
    struct Case { QStringList preferred; QStringList expected; };
    // Each code is cut to its first subtag and lowercased, duplicates are dropped, and the list
    // stops at English, which is appended if it is absent. For example, fr-FR, de_AT, de-DE,
    // en-US, it gives fr, de, en: both German codes become de, and it comes after English so it is
    // dropped.
    const Case cases[] = {
        {{"de-DE"}, {"de", "en"}},
        {{"fr-FR", "de_AT", "de-DE", "en-US", "it"}, {"fr", "de", "en"}},
        {{"en-GB", "de"}, {"en"}},
        {{"zh-Hans-CN"}, {"zh", "en"}},
        {{"EN"}, {"en"}},
    };
    Bundle &bundle = Bundle::main();
    for (const Case &c : cases) {
        bundle.setLanguagesOverride(c.preferred);
        EXPECT_EQ(bundle.languages(), c.expected) << c.preferred.join(u',').toStdString();
    }
    bundle.setLanguagesOverride({});
    // Even with no override, the system-derived list ends with English.
    EXPECT_EQ(bundle.languages().last(), QStringLiteral("en"));
}

// A bundle in a temporary folder: English and German "Localizable", a German-only table and data.
class BundleLookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        writeTable(QStringLiteral("en"), QStringLiteral("Localizable"),
                   {{"Charging", "Charging"}, {"Full", "Full"}, {"OnlyEnglish", "English text"}});
        writeTable(QStringLiteral("de"), QStringLiteral("Localizable"),
                   {{"Charging", "Wird geladen"}, {"Full", ""}});
        writeTable(QStringLiteral("de"), QStringLiteral("Extra"), {{"Key", "Wert"}});
        // Broken is truncated XML, NotADict has an array as its root, and Mixed holds an integer
        // beside a string so that non-string values can be checked.
        writeFile(QStringLiteral("strings/en/Broken.plist"), "<plist><dict><key>a</key>");
        writeFile(QStringLiteral("strings/en/NotADict.plist"),
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array></plist>");
        writeFile(QStringLiteral("strings/en/Mixed.plist"),
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Number</key><integer>5</integer>"
                  "<key>Text</key><string>text</string></dict></plist>");
        writeFile(QStringLiteral("data/Table.plist"),
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>A</key><integer>1</integer></dict></plist>");
        writeFile(QStringLiteral("data/Garbage.plist"), "not a property list");
        // German is preferred, so de tables are tried before English.
        Bundle::main().setResourceRootOverride(m_dir.path());
        Bundle::main().setLanguagesOverride({QStringLiteral("de-DE")});
    }
    void TearDown() override
    {
        Bundle::main().setResourceRootOverride(QString());
        Bundle::main().setLanguagesOverride({});
    }
    void writeFile(const QString &relative, const QByteArray &contents)
    {
        test_files::writeFile(m_dir.filePath(relative), contents);
    }
    void writeTable(const QString &language, const QString &table,
                    const QList<std::pair<const char *, const char *>> &entries)
    {
        // Builds an XML property list whose dictionary holds one string entry per pair and writes
        // it to strings/<language>/<table>.plist.
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
        for (const auto &[key, value] : entries)
            xml += "<key>" + QByteArray(key) + "</key><string>" + QByteArray(value) + "</string>\n";
        xml += "</dict>\n</plist>\n";
        writeFile(QStringLiteral("strings/%1/%2.plist").arg(language, table), xml);
    }
    QString lookup(const char *key, const QString &defaultValue = QString(),
                   const QString &table = kLocalizableTable)
    {
        // Looks the key up through the shared bundle, so it sees the overrides set in SetUp.
        return Bundle::main().localizedString(QString::fromUtf8(key), defaultValue, table);
    }
    QTemporaryDir m_dir;
};

TEST_F(BundleLookup, AnswersTheLanguageEntryThenEnglishThenTheDefaultThenTheKey)
{
    // German answers first. When German lacks a key, English answers, then the default, and only
    // after that the key itself.
    EXPECT_EQ(lookup("Charging"), QStringLiteral("Wird geladen"));
    EXPECT_EQ(lookup("Full"), QString());                              // an empty translation is an entry
    EXPECT_EQ(lookup("OnlyEnglish"), QStringLiteral("English text"));
    EXPECT_EQ(lookup("Missing", QStringLiteral("Default")), QStringLiteral("Default"));
    // An empty but non-null default is returned as it is; only a null default falls through to the
    // key.
    EXPECT_EQ(lookup("Missing", QStringLiteral("")), QString(""));    // the empty default, not the key
    EXPECT_FALSE(lookup("Missing", QStringLiteral("")).isNull());
    EXPECT_EQ(lookup("Missing"), QStringLiteral("Missing"));
    // hasLocalizedString also counts entries found through the English fallback.
    EXPECT_TRUE(Bundle::main().hasLocalizedString(QStringLiteral("OnlyEnglish")));
    EXPECT_FALSE(Bundle::main().hasLocalizedString(QStringLiteral("Missing")));
}

TEST_F(BundleLookup, LanguageOverrideChoosesTheTables)
{
    // en-US reduces to en, which comes first in the list, so English wins even though German is
    // also listed.
    Bundle::main().setLanguagesOverride({QStringLiteral("en-US"), QStringLiteral("de")});
    EXPECT_EQ(lookup("Charging"), QStringLiteral("Charging"));
    // A language the bundle has no strings for is passed over.
    Bundle::main().setLanguagesOverride({QStringLiteral("fr"), QStringLiteral("de")});
    EXPECT_EQ(lookup("Charging"), QStringLiteral("Wird geladen"));
    Bundle::main().setLanguagesOverride({QStringLiteral("fr")});
    // With only fr, the languages become fr and en. French has no tables, so English answers, and
    // the German-only Extra table is not consulted, so the key comes back.
    EXPECT_EQ(lookup("Charging"), QStringLiteral("Charging"));
    EXPECT_EQ(lookup("Key", QString(), QStringLiteral("Extra")), QStringLiteral("Key"));
}

TEST_F(BundleLookup, MissingOrBadTablesAnswerTheDefaultOrKey)
{
    // Under the de-DE setting from SetUp, the German Extra table answers.
    EXPECT_EQ(lookup("Key", QString(), QStringLiteral("Extra")), QStringLiteral("Wert"));
    EXPECT_EQ(lookup("Key", QString(), QStringLiteral("NoSuchTable")), QStringLiteral("Key"));
    // A table that cannot be parsed acts like a missing one, so the default is returned.
    EXPECT_EQ(lookup("a", QStringLiteral("d"), QStringLiteral("Broken")), QStringLiteral("d"));
    EXPECT_EQ(lookup("a", QString(), QStringLiteral("NotADict")), QStringLiteral("a"));
    // A non-string value is not treated as an entry, so the key comes back, while the string next
    // to it is found.
    EXPECT_EQ(lookup("Number", QString(), QStringLiteral("Mixed")), QStringLiteral("Number"));
    EXPECT_EQ(lookup("Text", QString(), QStringLiteral("Mixed")), QStringLiteral("text"));
}

TEST_F(BundleLookup, DataImagesAndPaths)
{
    Bundle &bundle = Bundle::main();
    // propertyListResource reads from data/; a file that cannot be parsed and an absent file both
    // give no value.
    const std::optional<PlistValue> table = bundle.propertyListResource(QStringLiteral("Table"));
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->value(QStringLiteral("A")).integer(), 1);
    EXPECT_FALSE(bundle.propertyListResource(QStringLiteral("Garbage")).has_value());
    EXPECT_FALSE(bundle.propertyListResource(QStringLiteral("Missing")).has_value());

    // A 2x2 PNG saved under images/ shows that image() finds files by base name.
    QImage dot(2, 2, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    QDir(m_dir.path()).mkpath(QStringLiteral("images"));
    ASSERT_TRUE(dot.save(m_dir.filePath(QStringLiteral("images/Dot.png"))));
    EXPECT_EQ(bundle.image(QStringLiteral("Dot")).size(), QSize(2, 2));
    EXPECT_TRUE(bundle.image(QStringLiteral("NoImage")).isNull());

    // pathForResource searches data/, images/ and the string tables of the current language (de
    // here), and a wrong extension gives an empty string.
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("Table"), QStringLiteral("plist")),
              m_dir.filePath(QStringLiteral("data/Table.plist")));
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("Dot"), QStringLiteral("png")),
              m_dir.filePath(QStringLiteral("images/Dot.png")));
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("Extra"), QStringLiteral("plist")),
              m_dir.filePath(QStringLiteral("strings/de/Extra.plist")));
    EXPECT_TRUE(bundle.pathForResource(QStringLiteral("Table"), QStringLiteral("txt")).isEmpty());
    // resourceData returns a file's raw bytes by path without parsing them, and empty bytes for a
    // missing file.
    EXPECT_EQ(bundle.resourceData(m_dir.filePath(QStringLiteral("data/Garbage.plist"))),
              QByteArray("not a property list"));
    EXPECT_TRUE(bundle.resourceData(m_dir.filePath(QStringLiteral("nothing"))).isEmpty());
}

} // namespace

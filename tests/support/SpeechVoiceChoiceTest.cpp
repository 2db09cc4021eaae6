/*
 * Tests how QVSSpeechSynthesizerAdditions picks and describes speech voices, against the fake
 * speech engine of a scoped test environment. Each check first loads a voice list and a default
 * voice into the engine through use(), then asks for the best voice of a language code through
 * best(). The expected choice runs in this order: the default voice if it speaks the language,
 * then the most desirable ranked voice of the language, then the default voice, and nullopt when
 * there is no code or no voice. Voice folders built under a temporary directory decide, once that
 * directory is set as the resource root, which voices count as having their data.
 */
#include "common/ScopedTestEnvironment.h"
#include "common/TestFiles.h"
#include "support/QVSSpeechSynthesizerAdditions.h"

#include "platform/fake/FakeSpeech.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::SpeechVoice;

// The text after each id's last dot is the voice's second field in voice(), and the folder name
// the resource check looks for.
const QString kAlex = QStringLiteral("com.example.voice.Alex");       // en_US
const QString kAnna = QStringLiteral("com.example.voice.Anna");       // de_DE
const QString kMarkus = QStringLiteral("com.example.voice.Markus");   // de_DE
// Its last component is lower case and follows "premium", unlike the other ids.
const QString kPetra = QStringLiteral("com.example.voice.premium.petra");
const QString kYannick = QStringLiteral("com.example.voice.Yannick"); // de-CH

class SpeechVoiceChoiceTest : public ::testing::Test
{
protected:
    ScopedTestEnvironment testEnvironment;

    void SetUp() override
    {
        // Borrowed from testEnvironment, so the pointer is valid only while the fixture lives.
        m_speech = &testEnvironment.speech();
    }

    // Replaces the voices and the default on every call but leaves the resource root alone, so a
    // root set earlier in a test still applies.
    void use(const QList<SpeechVoice> &voices, const QString &defaultVoice)
    {
        m_speech->setVoices(voices);
        m_speech->setDefaultVoice(defaultVoice);
    }
    static std::optional<QString> best(const char *code)
    {
        return QVSSpeechSynthesizerAdditions::bestVoiceToSpeakLanguageWithCode(QString::fromLatin1(code));
    }
    // A voice data folder under root; with the speech data when withData.
    static void makeVoiceFolder(const QString &root, const QString &name, bool withData)
    {
        // The layout is root/<name>.SpeechVoice/Contents/Resources. Info.plist is always written
        // so the folder exists, and PCMWave.data only when withData is true.
        const QString resources = root + QLatin1Char('/') + name + QStringLiteral(".SpeechVoice/Contents/Resources");
        test_files::writeFile(resources + QStringLiteral("/Info.plist"), {});
        if (withData)
            test_files::writeFile(resources + QStringLiteral("/PCMWave.data"), {});
    }

    platform::FakeSpeech *m_speech = nullptr;
};

// For example, kAlex gives "Alex" as the second value, because section(-1) keeps the text after
// the last dot.
SpeechVoice voice(const QString &id, const char *locale, std::optional<qint64> desirability)
{
    return {id, id.section(QLatin1Char('.'), -1), QString::fromLatin1(locale), desirability};
}

TEST_F(SpeechVoiceChoiceTest, DefaultVoiceOfTheLanguageWinsWithoutLookingFurther)
{
    // Anna is both the default and German, so she wins over Markus even though his 500 is higher.
    use({voice(kMarkus, "de_DE", 500), voice(kAnna, "de_DE", 300), voice(kAlex, "en_US", 100)}, kAnna);
    EXPECT_EQ(best("de"), kAnna);
}

TEST_F(SpeechVoiceChoiceTest, MostDesirableVoiceOfTheLanguageWinsOverAForeignDefault)
{
    use({voice(kAlex, "en_US", 100), voice(kAnna, "de_DE", 300), voice(kMarkus, "de_DE", 500)}, kAlex);
    EXPECT_EQ(best("de"), kMarkus);
    // The same voices in another order give the same winner, so the choice rests on desirability
    // and not on position.
    use({voice(kAlex, "en_US", 100), voice(kMarkus, "de_DE", 500), voice(kAnna, "de_DE", 300)}, kAlex);
    EXPECT_EQ(best("de"), kMarkus);
    // A tie keeps the voice listed first.
    use({voice(kAlex, "en_US", 100), voice(kAnna, "de_DE", 400), voice(kMarkus, "de_DE", 400)}, kAlex);
    EXPECT_EQ(best("de"), kAnna);
    // Any language variant counts ("de-CH" speaks "de").
    use({voice(kAlex, "en_US", 100), voice(kYannick, "de-CH", 0)}, kAlex);
    // A desirability of 0 still counts as ranked.
    EXPECT_EQ(best("de"), kYannick);
    EXPECT_EQ(best("en"), kAlex);
}

TEST_F(SpeechVoiceChoiceTest, WithoutARankedVoiceOfTheLanguageTheDefaultVoiceSpeaks)
{
    // Voices without a desirability are never taken.
    use({voice(kAlex, "en_US", 100), voice(kAnna, "de_DE", std::nullopt), voice(kMarkus, "de_DE", std::nullopt)}, kAlex);
    EXPECT_EQ(best("de"), kAlex);
    // No voice of the language at all.
    use({voice(kAlex, "en_US", 100), voice(kAnna, "de_DE", 300)}, kAlex);
    // No French voice exists, so the English default speaks French.
    EXPECT_EQ(best("fr"), kAlex);
    // No code, or an engine without voices.
    EXPECT_EQ(best(""), std::nullopt);
    // With an empty list and an empty default, nothing can be returned.
    use({}, QString());
    EXPECT_EQ(best("de"), std::nullopt);
}

TEST_F(SpeechVoiceChoiceTest, VoicesWhoseDataAreMissingAreSkipped)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Alex gets no folder here.
    makeVoiceFolder(root.path(), QStringLiteral("Anna"), false);     // listed, data missing
    makeVoiceFolder(root.path(), QStringLiteral("Markus"), true);
    m_speech->setVoiceResourceRoot(root.path());

    use({voice(kAlex, "en_US", 100), voice(kAnna, "de_DE", 500), voice(kMarkus, "de_DE", 300)}, kAlex);
    // Anna's 500 loses because her folder has no PCMWave.data.
    EXPECT_EQ(best("de"), kMarkus);
    // A default voice without its data is not taken either.
    use({voice(kAnna, "de_DE", 500), voice(kMarkus, "de_DE", 300)}, kAnna);
    EXPECT_EQ(best("de"), kMarkus);
}

TEST_F(SpeechVoiceChoiceTest, ResourceTestLooksForSpeechDataInTheCapitalizedVoiceFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    makeVoiceFolder(root.path(), QStringLiteral("Anna"), false);
    makeVoiceFolder(root.path(), QStringLiteral("Markus"), true);
    makeVoiceFolder(root.path(), QStringLiteral("Petra"), false);
    // A PCMWave directory directly inside the voice folder also counts as speech data.
    ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/Flat.SpeechVoice/PCMWave")));   // flat layout
    ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/Empty.SpeechVoice")));

    const auto valid = [](const QString &id) { return QVSSpeechSynthesizerAdditions::hasValidResourcesToSpeakWithVoice(id); };
    // Without a root every voice is usable.
    EXPECT_TRUE(valid(kAnna));
    // A root that does not exist works the same as having no root.
    m_speech->setVoiceResourceRoot(root.path() + QStringLiteral("/absent"));
    EXPECT_TRUE(valid(kAnna));

    m_speech->setVoiceResourceRoot(root.path());
    // Once a real root is set, an empty id is rejected.
    EXPECT_FALSE(valid(QString()));
    EXPECT_FALSE(valid(kAnna));
    EXPECT_FALSE(valid(QStringLiteral("com.example.voice.anna")));   // capitalized: "Anna"
    EXPECT_FALSE(valid(QStringLiteral("ANNA")));
    EXPECT_TRUE(valid(kMarkus));
    EXPECT_FALSE(valid(kPetra));                                       // premium: the folder of "petra"
    // Its last component is "premium", so the check uses "Anna", the component before it, and that
    // folder has no data.
    EXPECT_FALSE(valid(QStringLiteral("premium.Anna.premium")));
    EXPECT_TRUE(valid(QStringLiteral("premium")));                     // nothing before it: "Premium"
    EXPECT_TRUE(valid(QStringLiteral("com.example.voice.Flat")));
    EXPECT_FALSE(valid(QStringLiteral("com.example.voice.Empty")));
    EXPECT_TRUE(valid(QStringLiteral("com.example.voice.")));         // empty last component
    EXPECT_TRUE(valid(QStringLiteral("com.example.voice.Unknown")));  // no folder: assumed usable
    EXPECT_TRUE(valid(QStringLiteral("x/../Anna")));                  // never leaves the root
}

TEST_F(SpeechVoiceChoiceTest, LanguageAndDesirabilityOfAVoice)
{
    // These include an empty locale and a locale with a script ("zh-Hans_CN").
    use({voice(kAlex, "en_US", 100), voice(kAnna, "de_DE", std::nullopt), voice(kYannick, "de-CH", 0),
         voice(QStringLiteral("x.NoLocale"), "", 5), voice(QStringLiteral("x.Mei"), "zh-Hans_CN", 7)},
        kAlex);
    const auto language = [](const QString &id) { return QVSSpeechSynthesizerAdditions::languageCodeOfVoice(id); };
    const auto desirability = [](const QString &id) { return QVSSpeechSynthesizerAdditions::relativeDesirabilityOfVoice(id); };
    EXPECT_EQ(language(kAlex), QStringLiteral("en"));
    EXPECT_EQ(language(kAnna), QStringLiteral("de"));
    EXPECT_EQ(language(kYannick), QStringLiteral("de"));
    // The language is the part before the first "-" or "_".
    EXPECT_EQ(language(QStringLiteral("x.Mei")), QStringLiteral("zh"));
    EXPECT_EQ(language(QStringLiteral("x.NoLocale")), std::nullopt);
    EXPECT_EQ(language(QStringLiteral("x.Unknown")), std::nullopt);
    EXPECT_EQ(language(QString()), std::nullopt);
    EXPECT_EQ(desirability(kAlex), 100);
    EXPECT_EQ(desirability(kYannick), 0);
    // A voice with no desirability reads as -1, the same as an unknown or empty id.
    EXPECT_EQ(desirability(kAnna), -1);
    EXPECT_EQ(desirability(QStringLiteral("x.Unknown")), -1);
    EXPECT_EQ(desirability(QString()), -1);
    // The codes are sorted with duplicates removed. The two German voices give a single "de", and
    // the voice with no locale adds nothing.
    EXPECT_EQ(QVSSpeechSynthesizerAdditions::availableLanguageCodes(),
              (QStringList{QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("zh")}));
}

} // namespace

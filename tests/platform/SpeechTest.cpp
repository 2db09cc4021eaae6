#include "platform/FakeSpeech.h"
#include "platform/QtSpeech.h"

#include <gtest/gtest.h>

namespace {

TEST(QtSpeechTest, WithoutAnEngineListsNothingAndSpeaksNothing)
{
    platform::QtSpeech speech(QStringLiteral("ampervale-no-such-engine"));
    EXPECT_TRUE(speech.availableVoices().isEmpty());
    EXPECT_TRUE(speech.defaultVoice().isEmpty());
    EXPECT_FALSE(speech.attributesForVoice(QStringLiteral("qt.en_US.Alex")));
    EXPECT_FALSE(speech.startSpeaking(QStringLiteral("Hello"), QString()));
    EXPECT_FALSE(speech.isSpeaking());
    speech.stopSpeaking();
}

TEST(QtSpeechTest, DefaultEngineAnswersWithoutBlocking)
{
    // Whatever the machine has installed (usually no engine at all): the voice list is consistent.
    platform::QtSpeech speech;
    const QList<platform::SpeechVoice> voices = speech.availableVoices();
    const QString defaultVoice = speech.defaultVoice();
    for (const platform::SpeechVoice &voice : voices) {
        EXPECT_FALSE(voice.identifier.isEmpty());
        EXPECT_EQ(voice.desirability, platform::QtSpeech::kDesirability);
        EXPECT_TRUE(speech.attributesForVoice(voice.identifier));
    }
    if (!defaultVoice.isEmpty()) {
        EXPECT_TRUE(speech.attributesForVoice(defaultVoice));
    }
    EXPECT_FALSE(speech.isSpeaking());
}

TEST(FakeSpeechTest, RecordsWhatItSpeaksAndRefusesUnknownVoices)
{
    platform::FakeSpeech speech({{QStringLiteral("v.Anna"), QStringLiteral("Anna"), QStringLiteral("de_DE"), 300}},
                                QStringLiteral("v.Anna"));
    EXPECT_EQ(speech.attributesForVoice(QStringLiteral("v.Anna"))->localeIdentifier, QStringLiteral("de_DE"));
    EXPECT_TRUE(speech.startSpeaking(QStringLiteral("Hallo"), QStringLiteral("v.Anna")));
    EXPECT_TRUE(speech.isSpeaking());
    EXPECT_FALSE(speech.startSpeaking(QStringLiteral("Hello"), QStringLiteral("v.Nobody")));
    speech.setCanSpeak(false);
    EXPECT_FALSE(speech.startSpeaking(QStringLiteral("Hello"), QString()));
    ASSERT_EQ(speech.spoken().size(), 1);
    EXPECT_EQ(speech.spoken().first().text, QStringLiteral("Hallo"));
    EXPECT_EQ(speech.spoken().first().voiceIdentifier, QStringLiteral("v.Anna"));
    speech.stopSpeaking();
    EXPECT_FALSE(speech.isSpeaking());
}

} // namespace

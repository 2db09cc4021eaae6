/*
 * Tests the live speech wrapper with an engine name that does not exist and with its default
 * engine, a fake that records what it is asked to say, and the queue that holds texts asked for
 * while one is playing. RecordingQueue gives the queue two callbacks. The start callback records
 * or refuses each text, and the drop callback records what a full queue discards. Calling
 * finished() stands in for the engine reporting that speaking ended, which starts the next waiting
 * text.
 */
#include "platform/fake/FakeSpeech.h"
#include "platform/core/Log.h"
#include "platform/linux/desktop/LiveSpeech.h"
#include "platform/core/SpeechQueue.h"

#include <gtest/gtest.h>

namespace {

// With no engine every query is empty or false, and stopSpeaking must still be callable while
// nothing plays.
TEST(LiveSpeechTest, WithoutAnEngineListsNothingAndSpeaksNothing)
{
    platform::LiveSpeech speech(QStringLiteral("ampervale-no-such-engine"));
    EXPECT_TRUE(speech.availableVoices().isEmpty());
    EXPECT_TRUE(speech.defaultVoice().isEmpty());
    EXPECT_FALSE(speech.attributesForVoice(QStringLiteral("qt.en_US.Alex")));
    EXPECT_FALSE(speech.startSpeaking(QStringLiteral("Hello"), QString()));
    EXPECT_FALSE(speech.isSpeaking());
    speech.stopSpeaking();
}

// The loop runs only over the voices this machine reports, so the test passes with none. Each
// reported voice needs an identifier, the wrapper's fixed desirability and attributes that
// resolve.
TEST(LiveSpeechTest, DefaultEngineAnswersWithoutBlocking)
{
    // Whatever the machine has installed (usually no engine at all): the voice list is consistent.
    platform::LiveSpeech speech;
    const QList<platform::SpeechVoice> voices = speech.availableVoices();
    const QString defaultVoice = speech.defaultVoice();
    for (const platform::SpeechVoice &voice : voices) {
        EXPECT_FALSE(voice.identifier.isEmpty());
        EXPECT_EQ(voice.desirability, platform::LiveSpeech::kDesirability);
        EXPECT_TRUE(speech.attributesForVoice(voice.identifier));
    }
    if (!defaultVoice.isEmpty()) {
        EXPECT_TRUE(speech.attributesForVoice(defaultVoice));
    }
    EXPECT_FALSE(speech.isSpeaking());
}

TEST(FakeSpeechTest, RecordsWhatItSpeaksAndRefusesUnknownVoices)
{
    // One voice given as identifier, name, locale and a number, with that voice as the default.
    platform::FakeSpeech speech({{QStringLiteral("v.Anna"), QStringLiteral("Anna"), QStringLiteral("de_DE"), 300}},
                                QStringLiteral("v.Anna"));
    EXPECT_EQ(speech.attributesForVoice(QStringLiteral("v.Anna"))->localeIdentifier, QStringLiteral("de_DE"));
    EXPECT_TRUE(speech.startSpeaking(QStringLiteral("Hallo"), QStringLiteral("v.Anna")));
    EXPECT_TRUE(speech.isSpeaking());
    // An unknown voice and, after setCanSpeak(false), even the default voice are refused and not
    // recorded, so spoken holds only "Hallo".
    EXPECT_FALSE(speech.startSpeaking(QStringLiteral("Hello"), QStringLiteral("v.Nobody")));
    speech.setCanSpeak(false);
    EXPECT_FALSE(speech.startSpeaking(QStringLiteral("Hello"), QString()));
    ASSERT_EQ(speech.spoken().size(), 1);
    EXPECT_EQ(speech.spoken().first().text, QStringLiteral("Hallo"));
    EXPECT_EQ(speech.spoken().first().voiceIdentifier, QStringLiteral("v.Anna"));
    speech.stopSpeaking();
    EXPECT_FALSE(speech.isSpeaking());
}

// A queue whose engine records the texts it starts and refuses those starting with "refused".
struct RecordingQueue
{
    // Entries look like "first/v.Anna"; an empty voice leaves a trailing slash, as in "w2/".
    QStringList started;   // "<text>/<voice>"
    QStringList dropped;
    platform::SpeechQueue queue{
        [this](const platform::SpeechQueue::Utterance &u) {
            // Refusal happens only when a text is started, so such a text can still be accepted
            // into the waiting line.
            if (u.text.startsWith(QStringLiteral("refused")))
                return false;
            started.append(u.text + QLatin1Char('/') + u.voiceIdentifier);
            return true;
        },
        [this](const platform::SpeechQueue::Utterance &u) { dropped.append(u.text); }};
};

// The second speak returns true but waits rather than interrupting the first. finished() then
// starts it with its own voice.
TEST(SpeechQueueTest, TextAskedForWhileSpeakingWaitsAndFollowsWithItsOwnVoice)
{
    RecordingQueue r;
    EXPECT_TRUE(r.queue.speak({QStringLiteral("first"), QStringLiteral("v.Anna")}));
    EXPECT_TRUE(r.queue.speak({QStringLiteral("second"), QStringLiteral("v.Petra")}));
    EXPECT_EQ(r.started, QStringList{QStringLiteral("first/v.Anna")});   // the first one is not cut off
    EXPECT_EQ(r.queue.waitingCount(), 1);
    r.queue.finished();
    EXPECT_EQ(r.started, (QStringList{QStringLiteral("first/v.Anna"), QStringLiteral("second/v.Petra")}));
    EXPECT_TRUE(r.queue.isSpeaking());
    r.queue.finished();
    EXPECT_FALSE(r.queue.isSpeaking());
    r.queue.finished();   // a late report while idle starts nothing
    EXPECT_EQ(r.started.size(), 2);
}

// This trace holds only when kMaxWaiting is 8. "refused later" waits, then w1 to w8 overflow the
// line, so the oldest, "refused later", is dropped. "refused too" then drops w1. The finished()
// calls start w2 through w8. Starting the last waiting text fails, so the queue logs it and goes
// idle.
TEST(SpeechQueueTest, FullLineDropsTheOldestWaitingTextAndRefusedTextsAreSkipped)
{
    RecordingQueue r;
    // A text refused with nothing playing makes speak return false and leaves the queue idle.
    EXPECT_FALSE(r.queue.speak({QStringLiteral("refused at once"), QString()}));
    EXPECT_FALSE(r.queue.isSpeaking());

    platform::LogCapture log;
    ASSERT_TRUE(r.queue.speak({QStringLiteral("speaking"), QString()}));
    ASSERT_TRUE(r.queue.speak({QStringLiteral("refused later"), QString()}));
    for (int i = 1; i <= platform::SpeechQueue::kMaxWaiting; ++i)
        EXPECT_TRUE(r.queue.speak({QStringLiteral("w%1").arg(i), QString()}));
    EXPECT_EQ(r.queue.waitingCount(), platform::SpeechQueue::kMaxWaiting);
    EXPECT_EQ(r.dropped, QStringList{QStringLiteral("refused later")});
    EXPECT_TRUE(log.contains(QStringLiteral("dropped the oldest, \"refused later\"")));

    ASSERT_TRUE(r.queue.speak({QStringLiteral("refused too"), QString()}));   // drops w1
    r.queue.finished();
    EXPECT_EQ(r.started.last(), QStringLiteral("w2/"));
    for (int i = 3; i <= platform::SpeechQueue::kMaxWaiting; ++i)
        r.queue.finished();
    EXPECT_EQ(r.started.last(), QStringLiteral("w8/"));
    r.queue.finished();   // the last waiting text is refused: skipped, with a log line, and idle
    EXPECT_FALSE(r.queue.isSpeaking());
    EXPECT_TRUE(log.contains(QStringLiteral("refused to speak \"refused too\"; skipped")));

    ASSERT_TRUE(r.queue.speak({QStringLiteral("again"), QString()}));
    ASSERT_TRUE(r.queue.speak({QStringLiteral("waiting"), QString()}));
    // clear() both ends the current text and empties the waiting line.
    r.queue.clear();
    EXPECT_FALSE(r.queue.isSpeaking());
    EXPECT_EQ(r.queue.waitingCount(), 0);
}

} // namespace

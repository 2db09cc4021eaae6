#pragma once
// Speech for tests: the voices, their order and desirabilities and the default voice are set by
// the test; every text it takes is recorded with the voice asked for and how far it got. Texts are
// spoken one after the other through a SpeechQueue, as the live engine speaks them: a text stays
// Speaking until the test calls finishSpeaking() (it was spoken in full) and the next waiting text
// then starts; stopSpeaking() cuts off the text being spoken and drops the waiting ones.

#include "platform/Speech.h"
#include "platform/core/SpeechQueue.h"

namespace platform {

class FakeSpeech : public Speech
{
public:
    enum class Progress { Waiting, Speaking, Finished, CutOff, Dropped };

    struct Utterance
    {
        QString text;
        QString voiceIdentifier;   // as asked ("" for the default voice)
        Progress progress = Progress::Waiting;
    };

    FakeSpeech() = default;
    FakeSpeech(QList<SpeechVoice> voices, QString defaultVoice)
        : m_voices(std::move(voices)), m_default(std::move(defaultVoice)) {}

    void setVoices(const QList<SpeechVoice> &voices) { m_voices = voices; }
    void setDefaultVoice(const QString &identifier) { m_default = identifier; }
    // While false, startSpeaking refuses (an engine that cannot speak).
    void setCanSpeak(bool canSpeak) { m_canSpeak = canSpeak; }

    QList<SpeechVoice> availableVoices() override { return m_voices; }
    QString defaultVoice() override { return m_default; }
    bool startSpeaking(const QString &text, const QString &voiceIdentifier) override;
    bool isSpeaking() override { return m_queue.isSpeaking(); }
    void stopSpeaking() override;

    // The text being spoken has been spoken in full; the next waiting one starts.
    void finishSpeaking();
    // Every text taken, in the order asked for (which is the order they are spoken in).
    const QList<Utterance> &spoken() const { return m_spoken; }

private:
    // The first recorded text with this progress; the queue starts and drops texts oldest first.
    Utterance *first(Progress progress);

    QList<SpeechVoice> m_voices;
    QString m_default;
    bool m_canSpeak = true;
    QList<Utterance> m_spoken;
    SpeechQueue m_queue{[this](const SpeechQueue::Utterance &) {
                            first(Progress::Waiting)->progress = Progress::Speaking;
                            return true;
                        },
                        [this](const SpeechQueue::Utterance &) { first(Progress::Waiting)->progress = Progress::Dropped; }};
};

} // namespace platform

#pragma once
// Speech for tests: the voices, their order and desirabilities and the default voice are set by
// the test; every text it is asked to speak is recorded with the voice asked for.

#include "platform/Speech.h"

namespace platform {

class FakeSpeech : public Speech
{
public:
    struct Utterance
    {
        QString text;
        QString voiceIdentifier;   // as asked ("" for the default voice)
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
    bool isSpeaking() override { return m_speaking; }
    void stopSpeaking() override { m_speaking = false; }

    const QList<Utterance> &spoken() const { return m_spoken; }

private:
    QList<SpeechVoice> m_voices;
    QString m_default;
    bool m_canSpeak = true;
    bool m_speaking = false;
    QList<Utterance> m_spoken;
};

} // namespace platform

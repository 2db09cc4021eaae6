#pragma once
// Speech over QtTextToSpeech (speech-dispatcher or flite plugin). The engine is created on first
// use. Voices are gathered once, locale by locale (the engine lists voices per locale); each gets
// the identifier "<engine>.<locale>.<name>" (dots in the name become "_", so the part after the
// last dot is the voice's name) and the same desirability, kDesirability, since the engine does
// not rank its voices. The default voice is the engine's voice right after its creation.
//
// Texts are spoken one after the other through a SpeechQueue: a text asked for while another is
// spoken waits; the next one starts when the engine reports that it went from speaking back to
// ready (or to its error state). Should the engine not start speaking a text within
// kStartTimeoutMs, the text is given up with a log line and the next one starts, so one lost text
// never holds up the rest.
//
// Without any engine (no plugin installed, or the named engine missing) the engine is in its error
// state: one warning is logged, no voices are listed and nothing is spoken. Nothing blocks.

#include "platform/Speech.h"
#include "platform/core/SpeechQueue.h"

#include <QHash>
#include <QLocale>
#include <QTimer>
#include <QVoice>

class QTextToSpeech;

namespace platform {

class LiveSpeech : public Speech
{
public:
    static constexpr qint64 kDesirability = 100;
    static constexpr int kStartTimeoutMs = 15000;

    // engine: a QtTextToSpeech engine name; "" takes the first available one.
    explicit LiveSpeech(const QString &engine = QString());
    ~LiveSpeech() override;

    QList<SpeechVoice> availableVoices() override;
    QString defaultVoice() override;
    bool startSpeaking(const QString &text, const QString &voiceIdentifier) override;
    bool isSpeaking() override;
    void stopSpeaking() override;

private:
    bool ensureEngine();              // false when no engine can speak
    QString identifierFor(const QVoice &voice, const QLocale &locale) const;
    bool begin(const SpeechQueue::Utterance &utterance);
    void engineStateChanged(int state);   // a QTextToSpeech::State
    void startTimedOut();
    void currentEnded();

    QString m_engineName;
    std::unique_ptr<QTextToSpeech> m_engine;
    bool m_tried = false;
    bool m_usable = false;
    QLocale m_defaultLocale;
    QVoice m_defaultVoice;
    QString m_defaultIdentifier;
    QList<SpeechVoice> m_voices;
    struct EngineVoice { QVoice voice; QLocale locale; };
    QHash<QString, EngineVoice> m_engineVoices;   // identifier -> the engine's voice and its locale
    SpeechQueue m_queue{[this](const SpeechQueue::Utterance &utterance) { return begin(utterance); }};
    bool m_startedSpeaking = false;   // the engine reported speaking the current text
    QTimer m_startTimer;              // runs from asking for a text until the engine speaks it
};

// A new live engine (the default QtTextToSpeech engine). Never nullptr.
std::unique_ptr<Speech> createLiveSpeech();

} // namespace platform

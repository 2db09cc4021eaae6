#pragma once
// Speech synthesis: the installed voices, the default voice and speaking a text.
//
// A voice is named by an identifier that stays the same for the run of the process. Its locale
// identifier ("de_DE", "en-US") may be empty when the engine does not say which language the voice
// speaks. The desirability ranks voices of one language (higher is better); a backend that has no
// ranking leaves it empty or gives every voice the same value.
//
// Voice resources: a voice may be listed while its speech data are missing. Voice data live in
// folders under voiceResourceRoot() ("<root>/<Name>.SpeechVoice"); an empty root means no such
// folders are known, and every listed voice is taken as usable.
//
// Backends: LiveSpeech (QtTextToSpeech; no engine installed = no voices, nothing spoken, no error
// beyond a log line) and FakeSpeech (tests: settable voices, records what it was asked to say and
// how far it got with each text).
// Main thread only.

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

struct SpeechVoice
{
    QString identifier;                    // never empty
    QString name;                          // the engine's name for the voice
    QString localeIdentifier;              // "" when unknown
    std::optional<qint64> desirability;    // empty when the engine gives none
};

class Speech
{
public:
    Speech() = default;
    virtual ~Speech() = default;
    Speech(const Speech &) = delete;
    Speech &operator=(const Speech &) = delete;

    // The process-wide engine: Environment::current().speech().
    static Speech &shared();
    // Replaces it there; nullptr restores the backend.
    static void setShared(std::unique_ptr<Speech> speech);

    // Every installed voice of every language, in the engine's order. Empty without an engine.
    virtual QList<SpeechVoice> availableVoices() = 0;
    // The identifier of the voice the engine speaks with when none is chosen; "" when none.
    virtual QString defaultVoice() = 0;
    // The voice with this identifier, nullopt when no such voice is installed.
    virtual std::optional<SpeechVoice> attributesForVoice(const QString &identifier);

    // Speaks text with the voice (the default voice when identifier is "") and returns at once.
    // Nothing is cut off: a text asked for while another is spoken waits, and the texts are spoken
    // in full, one after the other, in the order asked for (at most SpeechQueue::kMaxWaiting
    // wait; one more drops the oldest waiting text, with a log line). False when it cannot speak
    // (no engine, unknown voice); nothing is spoken then and nothing waits.
    virtual bool startSpeaking(const QString &text, const QString &voiceIdentifier) = 0;
    // True while a text is being spoken or waits.
    virtual bool isSpeaking() = 0;
    // Cuts off the text being spoken and drops the waiting ones.
    virtual void stopSpeaking() = 0;

    // Folder holding the voices' data folders; "" (the default) when none is known.
    QString voiceResourceRoot() const { return m_voiceResourceRoot; }
    void setVoiceResourceRoot(const QString &root) { m_voiceResourceRoot = root; }

private:
    QString m_voiceResourceRoot;
};

} // namespace platform

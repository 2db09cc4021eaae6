#pragma once
// Chooses the voice in which a spoken message is read: the best installed voice for a language.
// Class operations over the shared speech engine (platform::Speech::shared()); no state.
//
// A voice's language is the language component of its locale identifier ("de" of "de_DE").
// A voice has valid resources unless its data folder "<root>/<Name>.SpeechVoice" exists under the
// engine's voice-resource root and holds no "PCMWave" resource; <Name> is the identifier's last
// dot-separated component (the one before it when that is "premium"), capitalized.

#include <QString>
#include <QStringList>

#include <optional>

class QVSSpeechSynthesizerAdditions
{
public:
    // The default voice when it speaks code and has valid resources; else, of the voices that do,
    // the first with the highest desirability (a voice without one is never taken); else the default
    // voice even though it speaks another language. nullopt for an empty code or without any voice.
    static std::optional<QString> bestVoiceToSpeakLanguageWithCode(const QString &code);
    // nullopt for an empty or unknown identifier and for a voice without a locale.
    static std::optional<QString> languageCodeOfVoice(const QString &voice);
    // Higher is better; -1 for an empty or unknown identifier and for a voice without a value.
    static qint64 relativeDesirabilityOfVoice(const QString &voice);
    static bool hasValidResourcesToSpeakWithVoice(const QString &voice);
    // The languages of all available voices (voices without a language left out), sorted.
    static QStringList availableLanguageCodes();
};

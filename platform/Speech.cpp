#include "platform/Speech.h"

#include "platform/linux/QtSpeech.h"

namespace platform {

namespace {
std::unique_ptr<Speech> &sharedSpeech()
{
    static std::unique_ptr<Speech> *speech = new std::unique_ptr<Speech>();   // never destroyed
    return *speech;
}
} // namespace

Speech &Speech::shared()
{
    auto &speech = sharedSpeech();
    if (!speech)
        speech = std::make_unique<QtSpeech>();
    return *speech;
}

void Speech::setShared(std::unique_ptr<Speech> speech)
{
    sharedSpeech() = std::move(speech);
}

std::optional<SpeechVoice> Speech::attributesForVoice(const QString &identifier)
{
    if (identifier.isEmpty())
        return std::nullopt;
    const QList<SpeechVoice> voices = availableVoices();
    for (const SpeechVoice &voice : voices) {
        if (voice.identifier == identifier)
            return voice;
    }
    return std::nullopt;
}

} // namespace platform

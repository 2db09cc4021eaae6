#include "platform/Speech.h"

#include "platform/Environment.h"

namespace platform {

Speech &Speech::shared()
{
    return Environment::current().speech();
}

void Speech::setShared(std::unique_ptr<Speech> object)
{
    Environment::current().replace(std::move(object));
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

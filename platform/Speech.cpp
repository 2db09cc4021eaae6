/*
 * Looks up one voice by scanning availableVoices on each call; an empty identifier answers nullopt
 * without listing any voices.
 */
#include "platform/Speech.h"

namespace platform {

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

/*
 * Speech for tests: startSpeaking() refuses while speaking is switched off or when it is given an
 * unknown voice, and otherwise records the utterance and marks speech as going.
 */
#include "platform/FakeSpeech.h"

namespace platform {

bool FakeSpeech::startSpeaking(const QString &text, const QString &voiceIdentifier)
{
    // A refused call records nothing and leaves isSpeaking() as it was.
    if (!m_canSpeak)
        return false;
    // An empty identifier means the default voice and skips the check; a non-empty one must be
    // known to attributesForVoice().
    if (!voiceIdentifier.isEmpty() && !attributesForVoice(voiceIdentifier))
        return false;
    // The voice is recorded as asked, so "" stays "" rather than becoming the default voice's
    // identifier.
    m_spoken.append({text, voiceIdentifier});
    m_speaking = true;
    return true;
}

} // namespace platform

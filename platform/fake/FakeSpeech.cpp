/*
 * Keeps a record of each text next to the SpeechQueue that orders them. The queue's start and drop
 * callbacks mark the oldest Waiting record, so the records follow the queue oldest first.
 */
#include "platform/fake/FakeSpeech.h"

namespace platform {

bool FakeSpeech::startSpeaking(const QString &text, const QString &voiceIdentifier)
{
    if (!m_canSpeak)
        return false;
    // An empty identifier means the default voice; any other must be known to attributesForVoice,
    // or the text is refused and nothing is recorded.
    if (!voiceIdentifier.isEmpty() && !attributesForVoice(voiceIdentifier))
        return false;
    // The record has to exist before speak(), because the queue's callbacks mark the first Waiting
    // record.
    m_spoken.append({text, voiceIdentifier, Progress::Waiting});
    return m_queue.speak({text, voiceIdentifier});
}

void FakeSpeech::stopSpeaking()
{
    for (Utterance &utterance : m_spoken) {
        if (utterance.progress == Progress::Speaking)
            utterance.progress = Progress::CutOff;
        else if (utterance.progress == Progress::Waiting)
            utterance.progress = Progress::Dropped;
    }
    m_queue.clear();
}

void FakeSpeech::finishSpeaking()
{
    if (Utterance *current = first(Progress::Speaking))
        current->progress = Progress::Finished;
    m_queue.finished();
}

FakeSpeech::Utterance *FakeSpeech::first(Progress progress)
{
    for (Utterance &utterance : m_spoken) {
        if (utterance.progress == progress)
            return &utterance;
    }
    return nullptr;
}

} // namespace platform

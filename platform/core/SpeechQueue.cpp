/*
 * Keeps one text speaking at a time. speak() starts a text at once or queues it, and finished()
 * starts the next queued text the engine accepts.
 */
#include "platform/core/SpeechQueue.h"

#include "platform/core/Log.h"

namespace platform {

SpeechQueue::SpeechQueue(Begin begin, Dropped dropped) : m_begin(std::move(begin)), m_dropped(std::move(dropped)) {}

bool SpeechQueue::speak(const Utterance &utterance)
{
    if (!m_speaking) {
        m_speaking = m_begin(utterance);
        return m_speaking;
    }
    if (m_waiting.size() >= kMaxWaiting) {
        const Utterance oldest = m_waiting.takeFirst();
        qCWarning(lcSpeech, "Speech: %d texts already waiting; dropped the oldest, \"%s\".", int(kMaxWaiting),
                  qUtf8Printable(oldest.text));
        if (m_dropped)
            m_dropped(oldest);
    }
    m_waiting.append(utterance);
    return true;
}

void SpeechQueue::finished()
{
    if (!m_speaking)
        return;
    m_speaking = false;
    // Texts the engine refuses are skipped one after another; if every one is refused, the queue
    // ends idle and empty.
    while (!m_waiting.isEmpty()) {
        const Utterance next = m_waiting.takeFirst();
        if (m_begin(next)) {
            m_speaking = true;
            return;
        }
        qCWarning(lcSpeech, "Speech: the engine refused to speak \"%s\"; skipped.", qUtf8Printable(next.text));
    }
}

void SpeechQueue::clear()
{
    m_waiting.clear();
    m_speaking = false;
}

} // namespace platform

#pragma once
// The line of texts a speech engine speaks one after the other, so that no text cuts off another:
// a text asked for while one is spoken waits and is spoken, with its own voice, once every text
// before it has been spoken in full. At most kMaxWaiting texts wait; one more drops the oldest
// waiting text, with a log line. The backend starts each text through its begin function and
// reports the end of each started text with finished(). Main thread only.

#include <QList>
#include <QString>

#include <functional>

namespace platform {

class SpeechQueue
{
public:
    static constexpr qsizetype kMaxWaiting = 8;

    struct Utterance
    {
        QString text;
        QString voiceIdentifier;   // "" for the default voice
    };
    // Starts speaking the text; false when the engine refused it (it is then skipped).
    using Begin = std::function<bool(const Utterance &)>;
    // Told about a waiting text dropped because the line was full (after the log line).
    using Dropped = std::function<void(const Utterance &)>;

    explicit SpeechQueue(Begin begin, Dropped dropped = {});
    SpeechQueue(const SpeechQueue &) = delete;
    SpeechQueue &operator=(const SpeechQueue &) = delete;

    // Idle: starts the text at once and returns whether the engine took it. Speaking: the text
    // waits behind the others and the answer is true.
    bool speak(const Utterance &utterance);
    // The text being spoken has ended (spoken in full, or the engine gave up on it): starts the
    // next waiting text the engine takes. Nothing happens while idle.
    void finished();
    // Forgets every waiting text and becomes idle (the backend cuts off the text being spoken).
    void clear();

    bool isSpeaking() const { return m_speaking; }
    qsizetype waitingCount() const { return m_waiting.size(); }

private:
    Begin m_begin;
    Dropped m_dropped;
    bool m_speaking = false;
    QList<Utterance> m_waiting;
};

} // namespace platform

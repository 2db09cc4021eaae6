/*
 * Speaks texts through a QTextToSpeech engine, created the first time a voice list, default voice
 * or text is asked for. startSpeaking checks the voice and hands each text to m_queue; begin sets
 * one text's locale and voice, speaks it and starts a timer. The engine's state reports, received
 * queued, or that timer's timeout end the current text through currentEnded, which tells the queue
 * it is finished. stopSpeaking empties the queue and stops the engine.
 */
#include "platform/linux/desktop/LiveSpeech.h"

#include "platform/core/Log.h"

#include <QTextToSpeech>

namespace platform {

LiveSpeech::LiveSpeech(const QString &engine) : m_engineName(engine)
{
    m_startTimer.setSingleShot(true);
    m_startTimer.setInterval(kStartTimeoutMs);
    QObject::connect(&m_startTimer, &QTimer::timeout, &m_startTimer, [this] { startTimedOut(); });
}

LiveSpeech::~LiveSpeech() = default;

// Identifiers read engine, locale and voice name joined by dots; dots in the voice name become
// underscores. For example, voice "en.us" under locale en_US, with an engine that gives no name,
// becomes "qt.en_US.en_us".
QString LiveSpeech::identifierFor(const QVoice &voice, const QLocale &locale) const
{
    QString name = voice.name();
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString engine = m_engine->engine().isEmpty() ? QStringLiteral("qt") : m_engine->engine();
    return engine + QLatin1Char('.') + locale.name() + QLatin1Char('.') + name;
}

bool LiveSpeech::ensureEngine()
{
    // The engine is built only once: if it failed, every later call returns false without trying
    // again, and m_usable stays false.
    if (m_tried)
        return m_usable;
    m_tried = true;
    m_engine = std::make_unique<QTextToSpeech>(m_engineName);
    if (m_engine->state() == QTextToSpeech::Error) {
        qCWarning(lcSpeech, "Speech: no speech engine available (%s); nothing will be spoken.",
                  qUtf8Printable(m_engine->errorString()));
        return false;
    }
    m_usable = true;
    // Queued: a state the engine reports from within say() is handled once say() has returned.
    QObject::connect(
        m_engine.get(), &QTextToSpeech::stateChanged, m_engine.get(),
        [this](QTextToSpeech::State state) { engineStateChanged(state); }, Qt::QueuedConnection);
    m_defaultLocale = m_engine->locale();
    m_defaultVoice = m_engine->voice();

    // The engine lists the voices of its current locale only: walk every locale, then go back.
    const QList<QLocale> locales = m_engine->availableLocales();
    // A voice met under several locales is kept only once, under the first locale that gives its
    // identifier.
    for (const QLocale &locale : locales) {
        m_engine->setLocale(locale);
        const QList<QVoice> voices = m_engine->availableVoices();
        for (const QVoice &voice : voices) {
            const bool knowsLanguage = voice.locale().language() != QLocale::C
                                       && voice.locale().language() != QLocale::AnyLanguage;
            // A voice whose locale names no language is filed under the locale being walked.
            const QLocale voiceLocale = knowsLanguage ? voice.locale() : locale;
            const QString identifier = identifierFor(voice, voiceLocale);
            if (m_engineVoices.contains(identifier))
                continue;
            m_engineVoices.insert(identifier, {voice, voiceLocale});
            m_voices.append({identifier, voice.name(), voiceLocale.name(), kDesirability});
        }
    }
    m_engine->setLocale(m_defaultLocale);
    m_engine->setVoice(m_defaultVoice);

    // The first listed voice equal to the engine's default voice gives the default identifier.
    for (const SpeechVoice &listed : std::as_const(m_voices)) {
        if (m_engineVoices.value(listed.identifier).voice == m_defaultVoice) {
            m_defaultIdentifier = listed.identifier;
            break;
        }
    }
    if (m_defaultIdentifier.isEmpty() && !m_defaultVoice.name().isEmpty()) {
        // The engine speaks with a voice it does not list under any locale: list it too.
        const QString identifier = identifierFor(m_defaultVoice, m_defaultLocale);
        m_engineVoices.insert(identifier, {m_defaultVoice, m_defaultLocale});
        m_voices.append({identifier, m_defaultVoice.name(), m_defaultLocale.name(), kDesirability});
        m_defaultIdentifier = identifier;
    }
    return true;
}

QList<SpeechVoice> LiveSpeech::availableVoices()
{
    ensureEngine();
    return m_voices;
}

QString LiveSpeech::defaultVoice()
{
    ensureEngine();
    return m_defaultIdentifier;
}

bool LiveSpeech::startSpeaking(const QString &text, const QString &voiceIdentifier)
{
    if (!ensureEngine())
        return false;
    // An empty identifier means the engine's default voice; an unknown one is refused before
    // anything is queued.
    if (!voiceIdentifier.isEmpty() && !m_engineVoices.contains(voiceIdentifier)) {
        qCWarning(lcSpeech, "Speech: unknown voice '%s'.", qUtf8Printable(voiceIdentifier));
        return false;
    }
    return m_queue.speak({text, voiceIdentifier});
}

bool LiveSpeech::begin(const SpeechQueue::Utterance &utterance)
{
    QLocale locale = m_defaultLocale;
    QVoice voice = m_defaultVoice;
    if (!utterance.voiceIdentifier.isEmpty()) {
        // value() gives an empty voice for a missing key, but startSpeaking has refused unknown
        // identifiers.
        const EngineVoice chosen = m_engineVoices.value(utterance.voiceIdentifier);   // checked when asked
        voice = chosen.voice;
        locale = chosen.locale;
    }
    m_engine->setLocale(locale);
    m_engine->setVoice(voice);
    // Cleared before say(), so a Ready or Error left over from the previous text cannot end this
    // one.
    m_startedSpeaking = false;
    m_engine->say(utterance.text);
    if (m_engine->state() == QTextToSpeech::Error)
        return false;
    // If no Speaking report arrives within kStartTimeoutMs, startTimedOut drops this text.
    m_startTimer.start();
    return true;
}

void LiveSpeech::engineStateChanged(int state)
{
    // Reports that arrive while the queue is speaking nothing are ignored.
    if (!m_queue.isSpeaking())
        return;
    switch (state) {
    case QTextToSpeech::Speaking:
        m_startedSpeaking = true;
        m_startTimer.stop();
        break;
    case QTextToSpeech::Ready:
    case QTextToSpeech::Error:
        // Only once the current text has been spoken: a report left over from an earlier text
        // must not end the one just asked for.
        if (m_startedSpeaking) {
            if (state == QTextToSpeech::Error)
                qCWarning(lcSpeech, "Speech: the engine failed while speaking (%s).",
                          qUtf8Printable(m_engine->errorString()));
            currentEnded();
        }
        break;
    default:
        break;
    }
}

void LiveSpeech::startTimedOut()
{
    // A text that is over or has already started is no concern of the timer.
    if (!m_queue.isSpeaking() || m_startedSpeaking)
        return;
    if (m_engine->state() == QTextToSpeech::Speaking) {
        m_startedSpeaking = true;   // its report is still on its way
        return;
    }
    qCWarning(lcSpeech, "Speech: the engine did not start speaking within %d s; going on with the next text.",
              kStartTimeoutMs / 1000);
    currentEnded();
}

void LiveSpeech::currentEnded()
{
    // The timer and flag are reset before the queue hears of the end, so the next text starts from
    // a clean state.
    m_startTimer.stop();
    m_startedSpeaking = false;
    m_queue.finished();
}

bool LiveSpeech::isSpeaking()
{
    // An engine that could not be made never counts as speaking.
    return m_usable && m_queue.isSpeaking();
}

void LiveSpeech::stopSpeaking()
{
    m_queue.clear();
    m_startTimer.stop();
    m_startedSpeaking = false;
    // A failed or never-built engine has nothing to stop.
    if (m_engine && m_usable)
        m_engine->stop();
}

std::unique_ptr<Speech> createLiveSpeech()
{
    return std::make_unique<LiveSpeech>();
}

} // namespace platform

/*
 * Wraps a QTextToSpeech engine behind the Speech interface and creates it lazily, on the first
 * call that needs it. ensureEngine runs its setup once, records whether the engine works, and
 * fills two shared tables: m_voices, the list handed to callers, and m_engineVoices, which maps
 * each identifier to the engine voice and locale used when speaking. availableVoices, defaultVoice
 * and startSpeaking all go through ensureEngine; isSpeaking and stopSpeaking never create the
 * engine and do nothing until a usable one exists.
 */
#include "platform/QtSpeech.h"

#include "platform/Log.h"

#include <QTextToSpeech>

namespace platform {

QtSpeech::QtSpeech(const QString &engine) : m_engineName(engine) {}

QtSpeech::~QtSpeech() = default;

// Needs m_engine to exist. Dots in the voice name become underscores so the identifier keeps
// exactly three dot-separated parts (engine, locale, name): engine "flite", locale en_US and voice
// "Alan.v2" give "flite.en_US.Alan_v2". An engine with an empty name is written as "qt".
QString QtSpeech::identifierFor(const QVoice &voice, const QLocale &locale) const
{
    QString name = voice.name();
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString engine = m_engine->engine().isEmpty() ? QStringLiteral("qt") : m_engine->engine();
    return engine + QLatin1Char('.') + locale.name() + QLatin1Char('.') + name;
}

bool QtSpeech::ensureEngine()
{
    // Later calls answer the first outcome, so an engine that failed is never tried again.
    if (m_tried)
        return m_usable;
    m_tried = true;
    m_engine = std::make_unique<QTextToSpeech>(m_engineName);
    // On error m_usable stays false and the voice tables stay empty.
    if (m_engine->state() == QTextToSpeech::Error) {
        qCWarning(lcDefault, "Speech: no speech engine available (%s); nothing will be spoken.",
                  qUtf8Printable(m_engine->errorString()));
        return false;
    }
    m_usable = true;
    m_defaultLocale = m_engine->locale();
    m_defaultVoice = m_engine->voice();

    // The engine lists the voices of its current locale only: walk every locale, then go back.
    const QList<QLocale> locales = m_engine->availableLocales();
    for (const QLocale &locale : locales) {
        m_engine->setLocale(locale);
        const QList<QVoice> voices = m_engine->availableVoices();
        for (const QVoice &voice : voices) {
            // A voice whose locale names no language takes the locale being walked, so its
            // identifier and locale identifier do not read "C".
            const bool knowsLanguage = voice.locale().language() != QLocale::C
                                       && voice.locale().language() != QLocale::AnyLanguage;
            const QLocale voiceLocale = knowsLanguage ? voice.locale() : locale;
            const QString identifier = identifierFor(voice, voiceLocale);
            // The first listing of an identifier wins, so a voice offered under several locales
            // appears once.
            if (m_engineVoices.contains(identifier))
                continue;
            m_engineVoices.insert(identifier, {voice, voiceLocale});
            m_voices.append({identifier, voice.name(), voiceLocale.name(), kDesirability});
        }
    }
    // Restores the engine's own locale and voice, which the walk changed.
    m_engine->setLocale(m_defaultLocale);
    m_engine->setVoice(m_defaultVoice);

    for (const SpeechVoice &listed : std::as_const(m_voices)) {
        // Finds the listed identifier whose engine voice equals the default voice.
        if (m_engineVoices.value(listed.identifier).voice == m_defaultVoice) {
            m_defaultIdentifier = listed.identifier;
            break;
        }
    }
    // A default voice with an empty name gets no entry, and defaultVoice then answers "".
    if (m_defaultIdentifier.isEmpty() && !m_defaultVoice.name().isEmpty()) {
        // The engine speaks with a voice it does not list under any locale: list it too.
        const QString identifier = identifierFor(m_defaultVoice, m_defaultLocale);
        m_engineVoices.insert(identifier, {m_defaultVoice, m_defaultLocale});
        m_voices.append({identifier, m_defaultVoice.name(), m_defaultLocale.name(), kDesirability});
        m_defaultIdentifier = identifier;
    }
    return true;
}

QList<SpeechVoice> QtSpeech::availableVoices()
{
    // The result is not needed: without a usable engine m_voices is empty.
    ensureEngine();
    return m_voices;
}

QString QtSpeech::defaultVoice()
{
    ensureEngine();
    return m_defaultIdentifier;
}

bool QtSpeech::startSpeaking(const QString &text, const QString &voiceIdentifier)
{
    if (!ensureEngine())
        return false;
    QLocale locale = m_defaultLocale;
    QVoice voice = m_defaultVoice;
    if (!voiceIdentifier.isEmpty()) {
        const auto it = m_engineVoices.constFind(voiceIdentifier);
        // An unknown identifier fails before the engine's locale or voice is touched.
        if (it == m_engineVoices.cend()) {
            qCWarning(lcDefault, "Speech: unknown voice '%s'.", qUtf8Printable(voiceIdentifier));
            return false;
        }
        voice = it->voice;
        locale = it->locale;
    }
    // Stops the current utterance so the new locale and voice apply to the new text only.
    if (m_engine->state() == QTextToSpeech::Speaking)
        m_engine->stop();
    m_engine->setLocale(locale);
    m_engine->setVoice(voice);
    m_engine->say(text);
    // Reflects the engine state right after say; a later failure is not reported here.
    return m_engine->state() != QTextToSpeech::Error;
}

bool QtSpeech::isSpeaking()
{
    return m_engine && m_usable && m_engine->state() == QTextToSpeech::Speaking;
}

void QtSpeech::stopSpeaking()
{
    if (m_engine && m_usable)
        m_engine->stop();
}

} // namespace platform

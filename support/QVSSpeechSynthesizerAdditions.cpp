/*
 * Answers questions about the voices of the shared speech engine: the language a voice speaks, how
 * desirable it is, whether its data folder holds speech data, and which voice best speaks a
 * language. Every method asks platform::Speech::shared() afresh, and nothing is cached between
 * calls. bestVoiceToSpeakLanguageWithCode builds on the other three. It keeps the engine's voices
 * whose language matches and whose resources are valid, then ranks them by desirability.
 * availableLanguageCodes reuses languageCodeOfVoice to collect the distinct languages.
 */
#include "support/QVSSpeechSynthesizerAdditions.h"

#include "platform/Speech.h"

#include <QDir>
#include <QFileInfo>

#include <set>

namespace {

// The language component of a locale identifier: what precedes the first "_", "-" or "@".
QString languageOfLocaleIdentifier(const QString &localeIdentifier)
{
    // With no separator the whole identifier is the language ("en" stays "en"). A leading
    // separator gives an empty string, which languageCodeOfVoice turns into nullopt.
    qsizetype end = 0;
    while (end < localeIdentifier.size()) {
        const QChar c = localeIdentifier.at(end);
        if (c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('@'))
            break;
        ++end;
    }
    return localeIdentifier.left(end);
}

// The first letter of each word upper case, the other letters lower case ("anna" -> "Anna").
QString capitalized(const QString &text)
{
    QString result;
    result.reserve(text.size());
    // Any character that is neither a letter nor a digit starts a new word, so "anna-lena" gives
    // "Anna-Lena" and "a2b" gives "A2b".
    bool wordStart = true;
    for (const QChar c : text) {
        if (c.isLetterOrNumber()) {
            result += wordStart ? c.toUpper() : c.toLower();
            wordStart = false;
        } else {
            result += c;
            wordStart = true;
        }
    }
    return result;
}

bool holdsResourceNamed(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    // The resource counts whether it stands bare or with any extension ("PCMWave", "PCMWave.dat"),
    // as a file or as a folder. A folder that does not exist lists nothing, so it counts as
    // lacking the resource.
    const QStringList entries = dir.entryList({name, name + QStringLiteral(".*")},
                                              QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    return !entries.isEmpty();
}

} // namespace

std::optional<QString> QVSSpeechSynthesizerAdditions::languageCodeOfVoice(const QString &voice)
{
    if (voice.isEmpty())
        return std::nullopt;
    const std::optional<platform::SpeechVoice> attributes = platform::Speech::shared().attributesForVoice(voice);
    // An unknown identifier and a voice with an empty locale both give nullopt, so callers cannot
    // tell the two apart.
    if (!attributes || attributes->localeIdentifier.isEmpty())
        return std::nullopt;
    const QString language = languageOfLocaleIdentifier(attributes->localeIdentifier);
    if (language.isEmpty())
        return std::nullopt;
    return language;
}

qint64 QVSSpeechSynthesizerAdditions::relativeDesirabilityOfVoice(const QString &voice)
{
    if (voice.isEmpty())
        return -1;
    const std::optional<platform::SpeechVoice> attributes = platform::Speech::shared().attributesForVoice(voice);
    // A missing value maps to -1, the same start value bestVoiceToSpeakLanguageWithCode compares
    // against, so such a voice is never picked there.
    if (!attributes || !attributes->desirability)
        return -1;
    return *attributes->desirability;
}

bool QVSSpeechSynthesizerAdditions::hasValidResourcesToSpeakWithVoice(const QString &voice)
{
    if (voice.isEmpty())
        return false;
    // split always returns at least one element, so last() has a value. An identifier ending in
    // "." gives an empty last component, which counts as valid.
    const QStringList components = voice.split(QLatin1Char('.'));
    QString name = components.last();
    if (name.isEmpty())
        return true;
    // For "voice.anna.premium" the name becomes "anna", and the folder checked is
    // "<root>/Anna.SpeechVoice". A lone "premium" stays as it is.
    if (name == QLatin1String("premium") && components.size() >= 2)
        name = components.at(components.size() - 2);

    const QString root = platform::Speech::shared().voiceResourceRoot();
    // No known voice folders, or a name that cannot be a folder name: nothing says the data are
    // missing.
    if (root.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return true;
    const QString folder = QDir(root).filePath(capitalized(name) + QStringLiteral(".SpeechVoice"));
    // Only a folder that exists can show that data are missing; an absent folder is taken as
    // valid.
    if (!QFileInfo(folder).isDir())
        return true;
    const QString resource = QStringLiteral("PCMWave");
    // The bundle layout (Contents/Resources) is tried first, then the folder itself; finding the
    // resource in either one is enough.
    return holdsResourceNamed(folder + QStringLiteral("/Contents/Resources"), resource)
           || holdsResourceNamed(folder, resource);
}

std::optional<QString> QVSSpeechSynthesizerAdditions::bestVoiceToSpeakLanguageWithCode(const QString &code)
{
    if (code.isEmpty())
        return std::nullopt;
    platform::Speech &speech = platform::Speech::shared();
    const QString defaultVoice = speech.defaultVoice();
    // A qualifying default voice wins outright, even over a more desirable voice of the same
    // language.
    if (!defaultVoice.isEmpty() && languageCodeOfVoice(defaultVoice) == code
        && hasValidResourcesToSpeakWithVoice(defaultVoice))
        return defaultVoice;

    QString best;
    qint64 bestDesirability = -1;
    const QList<platform::SpeechVoice> voices = speech.availableVoices();
    for (const platform::SpeechVoice &voice : voices) {
        if (languageCodeOfVoice(voice.identifier) != code || !hasValidResourcesToSpeakWithVoice(voice.identifier))
            continue;
        const qint64 desirability = relativeDesirabilityOfVoice(voice.identifier);
        // Strictly greater keeps the first of equally desirable voices in the engine's order. With
        // desirabilities -1, 5, 5 the second voice wins and the third never replaces it.
        if (desirability > bestDesirability) {
            best = voice.identifier;
            bestDesirability = desirability;
        }
    }
    if (!best.isEmpty())
        return best;
    // Falls back to the default voice even when it speaks another language or lacks data; only an
    // empty default gives nullopt.
    if (defaultVoice.isEmpty())
        return std::nullopt;
    return defaultVoice;
}

QStringList QVSSpeechSynthesizerAdditions::availableLanguageCodes()
{
    // std::set drops duplicates and sorts by QString's operator<, which compares UTF-16 code
    // units, so upper-case codes come before lower-case ones.
    std::set<QString> languages;
    const QList<platform::SpeechVoice> voices = platform::Speech::shared().availableVoices();
    for (const platform::SpeechVoice &voice : voices) {
        if (const std::optional<QString> language = languageCodeOfVoice(voice.identifier))
            languages.insert(*language);
    }
    return QStringList(languages.begin(), languages.end());
}

#include "PasswordStrength.h"

#include "UmlautReplacements.h"
#include "WordDictionary.h"

#include <QMutex>
#include <QMutexLocker>

#include <zxcvbn.h>

#include <cmath>
#include <memory>

namespace {

// The installed list is published whole under a lock and never changed, so an estimate holds its own
// reference and runs without the lock.
QMutex installedDictionaryMutex;
std::shared_ptr<const WordDictionary> installedDictionaryPointer;

std::shared_ptr<const WordDictionary> installedDictionary()
{
    QMutexLocker lock(&installedDictionaryMutex);
    return installedDictionaryPointer;
}

} // namespace

qint64 loadGermanDictionary(const QString &base64Text)
{
    if (const auto installed = installedDictionary())
        return installed->distinctWordCount();
    // Built outside the lock, so that estimates running meanwhile are not held up by a long list.
    auto dictionary = std::make_shared<const WordDictionary>(WordDictionary::fromBase64List(base64Text));
    // A list without words leaves nothing installed, so that the next login fetches it again.
    if (dictionary->isEmpty())
        return 0;
    QMutexLocker lock(&installedDictionaryMutex);
    if (installedDictionaryPointer)
        return installedDictionaryPointer->distinctWordCount();
    installedDictionaryPointer = dictionary;
    return dictionary->wordCount();
}

bool isGermanDictionaryLoaded()
{
    return installedDictionary() != nullptr;
}

int estimatePasswordScore(const QString &password)
{
    const std::shared_ptr<const WordDictionary> dictionary = installedDictionary();
    return estimatePasswordScore(password, dictionary.get());
}

int estimatePasswordScore(const QString &password, const WordDictionary *dictionary)
{
    const QByteArray bytes = transliterateAccents(password).toUtf8();
    // The estimator keeps no state between calls, so estimates on several threads may run at once.
    const double entropyBits =
        ZxcvbnMatch(bytes.constData(), dictionary ? dictionary->estimatorWords() : nullptr, nullptr);
    return scoreForEntropyBits(entropyBits);
}

int scoreForEntropyBits(double entropyBits)
{
    static const double guessLimits[] = {1e3 + 5, 1e6 + 5, 1e8 + 5, 1e10 + 5};
    int score = 0;
    for (double limit : guessLimits) {
        if (entropyBits < std::log2(limit))
            return score;
        ++score;
    }
    return score;
}

/*
 * Turns a base64 word list into UTF-8 words, from which the constructor builds a rank lookup and a
 * pointer array.
 */
#include "WordDictionary.h"

#include "UmlautReplacements.h"

WordDictionary WordDictionary::fromBase64List(const QString &base64Text)
{
    const QByteArray decoded = QByteArray::fromBase64(base64Text.toUtf8());
    QList<QByteArray> words;
    for (const QByteArray &line : decoded.split('\n')) {
        // A line that begins with a space has an empty first section and is dropped like an empty
        // line, taking no rank.
        const QString firstWord = transliterateAccents(QString::fromUtf8(line)).section(QLatin1Char(' '), 0, 0);
        if (!firstWord.isEmpty())
            words.append(firstWord.toUtf8());
    }
    return WordDictionary(words);
}

WordDictionary::WordDictionary(const QList<QByteArray> &words) : m_words(words)
{
    m_wordPointers.reserve(m_words.size() + 1);
    for (qint64 position = 0; position < m_words.size(); ++position) {
        const QByteArray &word = m_words.at(position);
        if (!m_ranks.contains(word))
            m_ranks.insert(word, position + 1);
        // Points into the buffers held by m_words, which must therefore stay unchanged from here
        // on.
        m_wordPointers.push_back(word.constData());
    }
    m_wordPointers.push_back(nullptr);
}

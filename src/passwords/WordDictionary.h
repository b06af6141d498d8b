#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <vector>

// The words of the server's word list in the form the strength estimator takes for caller-supplied words:
// every word in list order, null-terminated. The estimator ranks a word by its position, so a repeated word
// stays in place and uses up a position, while it keeps the rank of its first occurrence. Immutable once
// built, so estimates on other threads may read it without a lock.
class WordDictionary
{
public:
    // Decodes the base64 text (characters outside the alphabet are skipped) and takes the first word of
    // each line. Lines end at a line feed only; a carriage return stays part of the line.
    static WordDictionary fromBase64List(const QString &base64Text);
    explicit WordDictionary(const QList<QByteArray> &words);

    WordDictionary(const WordDictionary &) = delete;
    WordDictionary &operator=(const WordDictionary &) = delete;
    WordDictionary(WordDictionary &&) = default;

    // The number of words taken from the list, repetitions included.
    qint64 wordCount() const { return m_words.size(); }
    qint64 distinctWordCount() const { return m_ranks.size(); }
    bool isEmpty() const { return m_words.isEmpty(); }
    // The rank (from 1) of the word's first occurrence; 0 for a word the list does not hold.
    qint64 rankOf(const QByteArray &word) const { return m_ranks.value(word, 0); }
    const QList<QByteArray> &words() const { return m_words; }
    // The words as the estimator's null-terminated array of C strings; valid while this object lives.
    const char **estimatorWords() const { return const_cast<const char **>(m_wordPointers.data()); }

private:
    QList<QByteArray> m_words;
    QHash<QByteArray, qint64> m_ranks;
    std::vector<const char *> m_wordPointers;
};

#pragma once

#include <QString>

class WordDictionary;

// The process-wide strength estimate and the server's word list it takes as an extra dictionary.
// The login installs the list once, on the main thread; estimates run on worker threads and see either
// no list or all of it.

// Installs the base64 word list and returns the number of words taken from it. Once a list with words is
// installed this changes nothing and returns the number of distinct words it holds.
qint64 loadGermanDictionary(const QString &base64Text);
// True once an installed list holds at least one word.
bool isGermanDictionaryLoaded();

// The score 0 (weakest) to 4 (strongest) of the password against the installed word list.
int estimatePasswordScore(const QString &password);
// The same against the given dictionary, or against none for null.
int estimatePasswordScore(const QString &password, const WordDictionary *dictionary);

// The score of an estimate of 2^entropyBits guesses: 0 below 10^3 + 5 guesses, 1 below 10^6 + 5,
// 2 below 10^8 + 5, 3 below 10^10 + 5, else 4.
int scoreForEntropyBits(double entropyBits);

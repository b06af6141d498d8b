#pragma once

class QString;

// The German word list of the password strength estimate, loaded once per process after a login.
class IGermanWordList
{
public:
    virtual ~IGermanWordList() = default;

    virtual bool isGermanDictionaryLoaded() = 0;
    // Decodes the Base64 list and adds its words; returns the number of words.
    virtual int loadGermanDictionary(const QString &base64) = 0;
};

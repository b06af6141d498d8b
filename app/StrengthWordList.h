#pragma once

#include "IGermanWordList.h"

// The login's view of the strength estimate's process-wide word list.
class StrengthWordList final : public IGermanWordList
{
public:
    bool isGermanDictionaryLoaded() override;
    int loadGermanDictionary(const QString &base64) override;
};

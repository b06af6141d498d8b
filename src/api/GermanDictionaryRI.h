#pragma once

#include "Callback.h"
#include "GenericRI.h"
#include "GermanDictionaryTO.h"

// Downloads the German word list of the password-strength estimator; it lies outside the API tree.
class GermanDictionaryRI : public GenericRI
{
    Q_OBJECT
public:
    GermanDictionaryRI(ISession *session, QObject *parent);

    // A German word list of a few million words stays well below this; anything larger is no word list.
    static constexpr qint64 maximumWordListSize = 32 * 1024 * 1024;

    QString basePath() override;
    void getGermanDictionary(Callback<GermanDictionaryTO> callback);
};

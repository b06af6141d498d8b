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

    QString basePath() override;
    void getGermanDictionary(Callback<GermanDictionaryTO> callback);
};

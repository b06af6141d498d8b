/*
 * Fetches the word list with a size-capped GET from a fixed path; the inherited path stays empty
 * because basePath() does not use it.
 */
#include "GermanDictionaryRI.h"

#include "Request.h"

GermanDictionaryRI::GermanDictionaryRI(ISession *session, QObject *parent) : GenericRI(QString(), session, parent) {}

QString GermanDictionaryRI::basePath()
{
    return QStringLiteral("/wordlist/v1/words.txt");
}

void GermanDictionaryRI::getGermanDictionary(Callback<GermanDictionaryTO> callback)
{
    Request *request = Request::get(basePath());
    // The cap of 32 * 1024 * 1024 = 33554432 bytes has to be in place before execute() starts the
    // request.
    request->setMaximumReplySize(maximumWordListSize);
    request->execute(session, callback);
}

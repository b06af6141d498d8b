/*
 * Keeps the session pointer without owning it; the destructor leaves the session alone.
 */
#include "GenericRI.h"

GenericRI::GenericRI(const QString &path, ISession *session, QObject *parent)
    : QObject(parent), session(session), path(path)
{
}

GenericRI::~GenericRI() = default;

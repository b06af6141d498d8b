#pragma once

#include <QObject>
#include <QString>

class ISession;

// Base of every server interface: the session its requests run on and its path below the API root.
// Operations build one Request each, hand it the caller's Callback and forget it.
class GenericRI : public QObject
{
    Q_OBJECT
public:
    GenericRI(const QString &path, ISession *session, QObject *parent);
    ~GenericRI() override;

    // The full path of the interface below the server address.
    virtual QString basePath() = 0;
    // The session whose abort and error signals concern this interface's requests.
    ISession *requestSession() const { return session; }

protected:
    ISession *const session;
    const QString path;
};

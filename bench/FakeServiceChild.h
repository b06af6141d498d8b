#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QStringList>
#include <QTextStream>

#include "LoopbackSession.h"

// Starts this program again with the arguments as the fake service's own process, so the figures stay
// the client's, and reads the line it prints once it listens: "READY <port> <CA file> [more fields]".
// Trusts that CA for the sessions created afterwards. Returns the fields after "READY" (at least the
// port and the CA file), or an empty list after printing why.
inline QStringList startFakeServiceChild(QProcess &server, const QStringList &arguments, const char *program,
                                         int fields)
{
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(), arguments);
    if (!server.waitForStarted() || !server.waitForReadyRead(60000)) {
        QTextStream(stderr) << program << ": fake service did not start" << Qt::endl;
        return {};
    }
    QStringList ready = QString::fromLatin1(server.readLine()).trimmed().split(QLatin1Char(' '));
    if (ready.size() != fields + 1 || ready.first() != QLatin1String("READY")) {
        QTextStream(stderr) << program << ": unexpected answer of the fake service" << Qt::endl;
        return {};
    }
    ready.removeFirst();
    QFile caFile(ready.at(1));
    caFile.open(QIODevice::ReadOnly);
    LoopbackSession::trustCaCertificate(QSslCertificate(caFile.readAll()));
    return ready;
}

#pragma once

#include <QObject>
#include <QString>
#include <memory>

class IExceptionHandler;
class QLocalSocket;

namespace halvorn::crash {

// The crash reporting of this process: dumps written in-process into the dump folder, or, once
// registered, written by the crash server on the pipe (in-process again when the server does not answer).
class Client : public QObject
{
    Q_OBJECT
public:
    Client(QString pipePath, QString dumpFolder, std::unique_ptr<IExceptionHandler> handler);
    ~Client() override;

    bool hasHandler() const;
    bool isRegisteredWithServer() const;

public slots:
    void startInProcess();
    void startOutOfProcess();

private:
    // Sends the registration and waits for the server to confirm it.
    static bool registerWith(QLocalSocket *connection);

    QString m_pipePath;
    QString m_dumpFolder;
    std::unique_ptr<IExceptionHandler> m_handler;
    QLocalSocket *m_serverConnection = nullptr;
};

} // namespace halvorn::crash

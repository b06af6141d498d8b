// Runs the fake service by hand: fake_service [--port N] [--certificates FOLDER]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include "FakeService.h"

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local fake of the online service (HTTPS on 127.0.0.1)."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on."),
                                        QStringLiteral("port"), QString::number(FakeService::defaultPort));
    const QCommandLineOption folderOption(QStringLiteral("certificates"),
                                          QStringLiteral("Folder for the generated CA and server certificate."),
                                          QStringLiteral("folder"), QDir::currentPath() + "/fake-service-certs");
    parser.addOption(portOption);
    parser.addOption(folderOption);
    parser.process(application);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        QTextStream(stderr) << "fake_service: invalid port " << parser.value(portOption) << Qt::endl;
        return 2;
    }
    FakeService service;
    if (!service.start(parser.value(folderOption), static_cast<quint16>(port))) {
        QTextStream(stderr) << service.errorString() << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "Listening on " << service.baseUrl() << "; CA certificate "
                        << service.certificates().caCertificatePath() << Qt::endl;
    return application.exec();
}

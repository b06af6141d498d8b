// Helper program for the credential-store tests: runs one operation in a process of its own,
// so a test can restart the process or change its D-Bus environment.
//   credential_store_tool store <server> <account> <password> <ssid> <key hex>
//   credential_store_tool load <server> <account> <ssid>      prints the password and the key hex
//   credential_store_tool probe <timeout ms>                  prints the main read's failure and time
//   credential_store_tool series <timeout ms>                 a read, a write, a delete and a read through one
//                                                            Secret Service link; prints each failure and time
// The device parameters come as hex in KELVARA_TEST_DEVICE_PARAMETERS, as the database would set them.
#include "DeviceInfo.h"
#include "TestClientConfig.h"
#include "UserCredUtil.h"
#include "platform/SecretServiceCredentialManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <exception>
#include <functional>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    if (args.value(0) == "probe") {
        SecretServiceCredentialManager manager(args.value(1).toInt());
        ICredentialManager::Credential credential;
        QElapsedTimer timer;
        timer.start();
        const ICredentialManager::Outcome outcome = manager.read(QStringLiteral("probe.uclist"), credential);
        out << int(outcome.failure) << ' ' << timer.elapsed() << '\n';
        return 0;
    }
    if (args.value(0) == "series") {
        SecretServiceCredentialManager manager(args.value(1).toInt());
        const QString target = QStringLiteral("series.uclist");
        ICredentialManager::Credential credential{"{}", {}};
        const QList<std::function<ICredentialManager::Outcome()>> calls = {
            [&] { return manager.read(target, credential); },
            [&] { return manager.write(target, credential); },
            [&] { return manager.remove(target); },
            [&] { return manager.read(target, credential); },
        };
        for (const auto &call : calls) {
            QElapsedTimer timer;
            timer.start();
            const ICredentialManager::Outcome outcome = call();
            out << int(outcome.failure) << ' ' << timer.elapsed() << '\n';
        }
        return 0;
    }
    createTestClientConfig();
    DeviceInfo::setCurrent(DeviceInfo("1", "device", "name", "2026-01-01",
                                      QByteArray::fromHex(qgetenv("KELVARA_TEST_DEVICE_PARAMETERS"))));
    try {
        UserCredUtil credentials;
        if (args.value(0) == "store" && args.size() == 6) {
            credentials.storePassword(args[1], args[2], args[3]);
            credentials.setEncryptionKey(args[4].toInt(), QByteArray::fromHex(args[5].toLatin1()));
            return 0;
        }
        if (args.value(0) == "load" && args.size() == 4) {
            out << credentials.retrievePassword(args[1], args[2]) << '\n'
                << credentials.getEncryptionKey(args[3].toInt()).toHex() << '\n';
            return 0;
        }
    } catch (const std::exception &error) {
        out << "error: " << error.what() << '\n';
        return 2;
    }
    return 1;
}

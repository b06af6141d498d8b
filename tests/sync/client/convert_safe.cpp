// A client process for the conversion crash tests: switches the local encryption of one stored sync
// setting the other way, through the real drive manager and daemon, as the settings view does, and ends.
// The test kills it somewhere in between.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdio>

#include "ClientConnection.h"
#include "DaemonCleanup.h"
#include "DaemonProcess.h"
#include "FileSystemDriverManager.h"
#include "LocalServer.h"
#include "MessageBoxDialog.h"
#include "PushButton.h"
#include "SafeConverter.h"
#include "SyncRunFixture.h"

namespace {
// Continues at the confirmation and closes every other box with Ok.
class ContinuingAnswerer : public IMessageBoxAnswerer
{
public:
    QString answer(const MessageBoxDialog &box) override
    {
        for (const auto button : {MessageBoxDialog::StandardButton::Continue, MessageBoxDialog::StandardButton::Ok}) {
            if (const QPointer<PushButton> found = box.button(button))
                return found->text();
        }
        return QString();
    }
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: sync_convert_safe <internal name> <setting id>\n");
        return 2;
    }
    SyncRunFixture::prepareProcess(arguments.at(1));
    DravoDatabase database;
    if (const int failed = SyncRunFixture::openAsClient(database))
        return failed;

    SyncSettingsDao settings(&database);
    DaemonCleanup cleanup;
    FileSystemDriverManager manager(
        &settings,
        [](const SyncSetting &setting, QObject *parent) -> IDaemonProcess * {
            return new DaemonProcess(setting, parent);
        },
        &cleanup, true, nullptr);
    LocalServer server(&manager, nullptr);
    QObject::connect(&server, &LocalServer::newClient, &manager, &FileSystemDriverManager::observeClient);
    server.start(QStringLiteral("\\\\.\\pipe\\") + arguments.at(1));
    manager.start();

    const SyncSetting setting = settings.getSetting(arguments.at(2).toInt());
    if (setting.isNew())
        return 5;
    // A decryption copies out of the drive: it must be mounted first.
    if (setting.isEncrypted() &&
        !QTest::qWaitFor([&]() { return manager.getDaemonStatus(setting) == halvorn::daemon::api::Running; }, 60000))
        return 6;

    ContinuingAnswerer answerer;
    MessageBoxDialog::setAnswerer(&answerer);
    QWidget window;
    const int result = SafeConverter::startConversion(&manager, &settings, setting, &window);
    MessageBoxDialog::setAnswerer(nullptr);
    manager.on_quit();
    const bool ended = QTest::qWaitFor([&]() { return manager.allProcessesStable(); }, 30000);
    std::printf("conversion of %d: %d\n", setting.id(), result);
    return result == setting.id() && ended ? 0 : 1;
}

// Draws the notices that refuse a sync run, as the program's presenter shows them, in both colour modes:
// syncnotice_screenshots <folder> [language].
#include "DatabaseTestSupport.h"
#include "MailInSyncUtil.h"
#include "ScreenshotRun.h"
#include "SyncNoticeBox.h"
#include "SyncherRig.h"
#include "TestApplication.h"

#include <QTimer>

namespace {

// Grabs the modal box once it is up; grabbing closes it, which ends the notice's call.
void shootNextBox(const ScreenshotRun &run, const QString &name, bool dark)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &run, name, dark]() {
        if (QWidget *box = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            run.shoot(box, name, dark);
        }
    });
    poll->start(50);
}

} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestApplication::loadBuiltInConfiguration();
    const ScreenshotRun run(argc, argv);
    DatabaseTestSupport::createClientConfig(QStringLiteral("kelvara-syncnotice-screenshots"));
    ISyncher::registerMetaTypes();
    SyncNoticeBox presenter([]() { return nullptr; });
    ISyncNotices::setPresenter(&presenter);

    SyncherRig rig(QStringLiteral("/Projects"), QStringLiteral("PRIVATE"));
    rig.fake().addFolder(rig.safeId, "/Projects");
    for (bool dark : {false, true}) {
        app.switchColorMode(dark);

        rig.writeLocal(".iv_list", "index");
        shootNextBox(run, QStringLiteral("syncnotice_ivlist"), dark);
        rig.analyze();
        // The notice comes once a streak of runs that find the file; a run without it ends the streak.
        QFile::remove(rig.local.filePath(".iv_list"));
        rig.analyze();

        shootNextBox(run, QStringLiteral("syncnotice_mailin"), dark);
        MailInSyncUtil::showProhibitedNotice();
    }
    ISyncNotices::setPresenter(nullptr);
    return 0;
}

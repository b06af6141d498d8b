// Draws the boxes of switching local encryption on and off (confirmation, progress, failure warning) and the
// notice of an interrupted switch in both colour modes: conversion_screenshots <folder> [language] [safe name].
#include "ConversionFixture.h"
#include "ConversionJournal.h"
#include "ConversionRecovery.h"
#include "CounterDialog.h"
#include "DatabaseTestSupport.h"
#include "MessageBoxDialog.h"
#include "NoDaemonDriverManager.h"
#include "PushButton.h"
#include "SafeConverter.h"
#include "ScreenshotRun.h"
#include "StorageUtil.h"
#include "StoreTestSupport.h"
#include "SyncSettingsDao.h"
#include "TestApplication.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace {
// Saves each box of a conversion as it comes up and presses on: Continue in the confirmation, Cancel in the
// progress box, Ok in the warning.
class BoxShooter : public QObject
{
public:
    BoxShooter(const QString &folder, const QString &language, const QString &prefix, bool dark)
        : m_folder(folder), m_language(language), m_prefix(prefix), m_dark(dark)
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxShooter::look);
        m_timer.start(20);
    }

private:
    void save(QWidget *widget, const QString &name)
    {
        ScreenshotRun::settle();
        const QString path =
            QStringLiteral("%1/%2_%3_%4_%5.png").arg(m_folder, m_prefix, name, m_dark ? "dark" : "light", m_language);
        if (widget->grab().save(path))
            std::printf("%s\n", qPrintable(path));
        else
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    }

    void look()
    {
        if (m_busy)
            return;
        m_busy = true;
        auto *box = qobject_cast<MessageBoxDialog *>(QApplication::activeModalWidget());
        CounterDialog *progress = CounterDialog::instance();
        if (box && box->isVisible() && box != m_lastBox) {
            m_lastBox = box;
            const bool confirmation = box->button(MessageBoxDialog::StandardButton::Continue);
            save(box, confirmation ? QStringLiteral("confirm") : QStringLiteral("warning"));
            box->button(confirmation ? MessageBoxDialog::StandardButton::Continue
                                     : MessageBoxDialog::StandardButton::Ok)
                ->click();
        } else if (!box && progress->isVisible() && !progress->isFinishing() && !m_progressShot &&
                   CounterDialog::lastShownPercentage() > 20) {
            m_progressShot = true;
            save(progress, QStringLiteral("progress"));
            progress->cancelButton()->click();
        }
        m_busy = false;
    }

    QString m_folder;
    QString m_language;
    QString m_prefix;
    bool m_dark;
    QTimer m_timer;
    QPointer<MessageBoxDialog> m_lastBox;
    bool m_progressShot = false;
    bool m_busy = false;
};

// Makes the mount point a daemon would mount, so that the copy has somewhere to go.
class FolderOnlyDriveManager : public NoDaemonDriverManager
{
public:
    void addSetting(SyncSetting setting, bool) override
    {
        QDir().mkpath(setting.localDir());
        QDir().mkpath(setting.encryptedLocalDir());
    }
};

// Files enough that the copy takes a while.
void fill(const QString &folder)
{
    QDir().mkpath(folder);
    for (int i = 0; i < 400; ++i) {
        QFile file(QStringLiteral("%1/file %2.bin").arg(folder).arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(20000, 'k'));
    }
}
} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestApplication::loadBuiltInConfiguration();
    const ScreenshotRun run(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const QString language = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("en");
    // A name with markup in it shows how the boxes take a name the service gives.
    const QString safeName = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("Projects");
    DatabaseTestSupport::createClientConfig(QStringLiteral("kelvara-conversion-screenshots"));
    auto database = DatabaseTestSupport::openFreshDatabase();
    StoreTestSupport::logIn(database.get(), "alice");
    SyncSettingsDao dao(database.get());
    ConversionFixture::addTeamSafe(database.get(), safeName);

    QTemporaryDir root;
    FolderOnlyDriveManager manager;
    QWidget window;
    for (bool dark : {false, true}) {
        app.switchColorMode(dark);
        for (bool encrypted : {false, true}) {
            const QString local = root.filePath(QStringLiteral("Projects %1 %2").arg(dark).arg(encrypted));
            fill(local);
            SyncSetting setting = ConversionFixture::plainSetting(safeName, local + "/");
            setting.setEncryption(encrypted ? 2 : 0);
            dao.add(setting);
            if (encrypted)
                QDir().mkpath(setting.encryptedLocalDir());
            StorageUtil::setSyncSettingSize(unsigned(setting.id()), 400 * 20000);
            BoxShooter shooter(folder, language, encrypted ? "decryption" : "encryption", dark);
            SafeConverter::startConversion(&manager, &dao, dao.getSetting(setting.id()), &window);
            ScreenshotRun::settle();
        }
        // The notice of the next start after a conversion was cut short with files in both folders.
        const QString local = root.filePath(QStringLiteral("Interrupted %1").arg(dark));
        fill(local);
        fill(local + QStringLiteral("_2"));
        SyncSetting setting = ConversionFixture::plainSetting(safeName, local + "/");
        dao.add(setting);
        ConversionJournal::write({setting.id(), ConversionJournal::Direction::Encryption, local + "/",
                                  local + QStringLiteral("_2/"), setting.encryptedLocalDir()});
        BoxShooter shooter(folder, language, QStringLiteral("interrupted"), dark);
        ConversionRecovery(&dao).resumeInterrupted();
        ConversionJournal::remove(setting.id());
        ScreenshotRun::settle();
    }
    return 0;
}

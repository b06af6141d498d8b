#pragma once

#include <QtTest>

#include "ClientConfig.h"
#include "ClientConnection.h"
#include "DaemonCleanup.h"
#include "DaemonProcess.h"
#include "DatabaseTestSupport.h"
#include "FileSafeDao.h"
#include "FileSystemDriverManager.h"
#include "LocalServer.h"
#include "DravoSession.h"
#include "User.h"
#include "UserDao.h"
#include "SyncSettingsDao.h"

#include "../daemon/MountInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

namespace DriveTestSupport {

using namespace halvorn::daemon;

// The real daemon program, found on PATH as the client looks for it.
inline void putDaemonOnPath()
{
    qputenv("PATH", QByteArray(KELVARA_DAEMON_DIR) + ':' + qgetenv("PATH"));
}

// Encrypted sync settings of local users, stored for real, each with its storage folder in a temporary
// folder, and a driver manager with its local server over them. Whatever a test leaves running is
// stopped, and nothing stays mounted.
class DriveFixture
{
public:
    explicit DriveFixture(DravoDatabase *database) : m_database(database)
    {
        m_dao = std::make_unique<SyncSettingsDao>(database);
    }
    ~DriveFixture()
    {
        if (m_manager) {
            m_manager->on_quit();
            m_manager->changeOnlineStatus(false);
            QTest::qWaitFor([this]() { return noDaemonRuns(); }, 15000);
        }
        for (const QString &folder : m_mountFolders) {
            if (isMounted(folder))
                ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
        }
        m_server.reset();
        m_manager.reset();
        // Process objects of stopped daemons go 3 s after their stop.
        QTest::qWait(100);
    }

    SyncSettingsDao *dao() { return m_dao.get(); }
    FileSystemDriverManager *manager() { return m_manager.get(); }

    // Adds an encrypted setting for the account, with its storage folder; the account becomes the session's
    // user on the way and is logged out again.
    SyncSetting addSetting(const QString &account, const QString &serverPrefix, const QString &name, int kind = 2)
    {
        bool created = false;
        DravoSession::instance()->setUser(UserDao(m_database).createOrUpdate(account, serverPrefix, created));
        FilesafeTO safe;
        safe.safeId = QStringLiteral("S-") + name;
        safe.safeName = name;
        safe.safeType = QStringLiteral("TEAMSAFE");
        safe.expiryDate = QStringLiteral("2099-06-30 00:00:00");
        FileSafeDao(m_database, nullptr).addFileSafe(safe);
        SyncSetting setting;
        setting.setSafeId(safe.safeId);
        setting.setSafeName(name);
        setting.setRemoteDir(QStringLiteral("/"));
        setting.setRootFolderId(QStringLiteral("R-") + name);
        setting.setLocalDir(m_root.filePath(name) + QLatin1Char('/'));
        setting.setEncryption(kind);
        if (!m_dao->add(setting))
            qWarning("DriveFixture::addSetting: add failed");
        QDir().mkpath(setting.encryptedLocalDir());
        m_mountFolders << QDir::cleanPath(setting.localDir());
        DravoSession::instance()->setUser(User());
        return setting;
    }

    // The manager with the product's daemon processes, and the local server the daemons connect to.
    void startManager(bool decryptWhenOffline, ISession *session = nullptr)
    {
        m_manager = std::make_unique<FileSystemDriverManager>(
            m_dao.get(),
            [](const SyncSetting &setting, QObject *parent) -> IDaemonProcess * {
                return new DaemonProcess(setting, parent);
            },
            &m_cleanup, decryptWhenOffline, nullptr);
        m_manager->setSession(session);
        m_server = std::make_unique<LocalServer>(m_manager.get(), nullptr);
        QObject::connect(m_server.get(), &LocalServer::newClient, m_manager.get(),
                         &FileSystemDriverManager::observeClient);
        m_server->start(QStringLiteral("\\\\.\\pipe\\") + ClientConfig::instance()->appNameInternal);
        m_manager->start();
    }

    IDaemonProcess *processOf(const SyncSetting &setting) const
    {
        for (IDaemonProcess *process : m_manager->processes()) {
            if (process->setting().id() == setting.id() && !process->isRemoved())
                return process;
        }
        return nullptr;
    }

    // The settings whose daemons run and are mounted, in the order given.
    QList<int> mountedIds(const QList<SyncSetting> &settings) const
    {
        QList<int> ids;
        for (const SyncSetting &setting : settings) {
            if (m_manager->getDaemonStatus(setting) == api::Running && isMounted(setting.localDir()))
                ids << setting.id();
        }
        return ids;
    }

    bool waitForStable(int timeoutMs = 30000)
    {
        return QTest::qWaitFor([this]() { return m_manager->allProcessesStable(); }, timeoutMs);
    }

    bool noDaemonRuns() const
    {
        for (IDaemonProcess *process : m_manager->processes()) {
            if (process->hasProcess() || process->daemonStatus() == api::Stopping)
                return false;
        }
        return true;
    }

private:
    DravoDatabase *m_database;
    QTemporaryDir m_root{QDir::tempPath() + QStringLiteral("/kelvara-drives-XXXXXX")};
    QStringList m_mountFolders;
    std::unique_ptr<SyncSettingsDao> m_dao;
    DaemonCleanup m_cleanup;
    std::unique_ptr<FileSystemDriverManager> m_manager;
    std::unique_ptr<LocalServer> m_server;
};

} // namespace DriveTestSupport

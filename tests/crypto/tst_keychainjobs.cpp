/*
 * Runs write, read and delete jobs against the credential service of the session and against a
 * settings file in a temporary directory, then checks codes, texts and stored content. The helpers
 * write(), read() and remove() each build one job, run it to its end and hand back its code. The
 * tests share the settings object and device parameters set up in initTestCase(), so a test that
 * changes the parameters or the user key must put them back.
 */
#include <QtTest>

#include "DeletePasswordJob.h"
#include "KeychainTestSupport.h"
#include "PlainTextStore.h"
#include "ReadPasswordJob.h"
#include "WritePasswordJob.h"
#include "platform/KeyFileDataProtection.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace QKeychain;

namespace {
const QString Service = QStringLiteral("kelvara-test");

// The flag picks the backend: true for the settings file, false for the credential service. The
// job is gone on return, so its text is copied out here.
int write(bool alternative, const QString &key, const KeychainData &data, QSettings *settings, QString *text = nullptr)
{
    WritePasswordJob job(Service, alternative);
    job.setKeychainData(data);
    runToEnd(job, key, settings);
    if (text)
        *text = job.errorString();
    return job.error();
}

int read(bool alternative, const QString &key, QSettings *settings, KeychainData *data = nullptr,
         QString *text = nullptr)
{
    ReadPasswordJob job(Service, alternative);
    runToEnd(job, key, settings);
    // Copied whatever the job's code is, so a failed read also replaces the caller's data;
    // missingEntry() relies on that.
    if (data)
        *data = job.keychainData();
    if (text)
        *text = job.errorString();
    return job.error();
}

int remove(bool alternative, const QString &key, QSettings *settings, QString *text = nullptr)
{
    DeletePasswordJob job(Service, alternative);
    runToEnd(job, key, settings);
    if (text)
        *text = job.errorString();
    return job.error();
}
} // namespace

// Both backends for real: the Secret Service of the test session and the protected settings file.
class TestKeychainJobs : public QObject
{
    Q_OBJECT
private:
    // Declared before the settings so that it is destroyed after them: QSettings may still write
    // to its file while it is being destroyed, and the directory has to exist until then.
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;

private slots:
    void initTestCase()
    {
        REQUIRE_PRIVATE_KEYRING();
        QVERIFY(m_dir.isValid());
        m_settings = std::make_unique<QSettings>(m_dir.filePath("alt.ini"), QSettings::IniFormat);
        // Without device parameters an alternative write ends with code 1, so they must be in
        // place before the first test.
        loadTestDeviceParameters();
    }

    void roundTrip_data()
    {
        QTest::addColumn<bool>("alternative");
        QTest::newRow("main") << false;
        QTest::newRow("alternative") << true;
    }
    void roundTrip()
    {
        QFETCH(bool, alternative);
        const QString key = QStringLiteral("roundtrip-%1.uclist").arg(alternative);
        KeychainData data{"{\"ts\":1}", {{"7", "seven"}, {"12", "twelve"}}};
        QCOMPARE(write(alternative, key, data, m_settings.get()), 0);
        KeychainData back;
        QCOMPARE(read(alternative, key, m_settings.get(), &back), 0);
        QCOMPARE(back.bytes, data.bytes);
        // Only the main backend is expected to return attributes; the alternative one keeps the
        // bytes alone.
        const QHash<QString, QByteArray> expectedAttributes =
            alternative ? QHash<QString, QByteArray>() : data.attributes;
        QCOMPARE(back.attributes, expectedAttributes);
        // Overwriting replaces the entry.
        QCOMPARE(write(alternative, key, KeychainData{"second", {}}, m_settings.get()), 0);
        QCOMPARE(read(alternative, key, m_settings.get(), &back), 0);
        QCOMPARE(back.bytes, QByteArray("second"));
        // The first write gave the main entry two attributes, so 0 here shows that an overwrite
        // drops the old ones instead of merging them.
        QCOMPARE(back.attributes.size(), 0);
        QCOMPARE(remove(alternative, key, m_settings.get()), 0);
    }

    void missingEntry_data()
    {
        QTest::addColumn<bool>("alternative");
        QTest::addColumn<QString>("readText");
        QTest::addColumn<int>("deleteCode");
        // The backends differ on purpose in this table: deleting a missing entry is error 8 in the
        // main one and success in the alternative one.
        QTest::newRow("main") << false << "Password entry not found" << 8;
        QTest::newRow("alternative") << true << "Entry not found" << 0;
    }
    void missingEntry()
    {
        QFETCH(bool, alternative);
        QFETCH(QString, readText);
        QFETCH(int, deleteCode);
        QString text;
        // Filled beforehand, so the check for empty bytes proves that a failed read hands out no
        // old content.
        KeychainData data{"stale", {}};
        QCOMPARE(read(alternative, "never-written", m_settings.get(), &data, &text), 8);
        QCOMPARE(text, readText);
        QVERIFY(data.bytes.isEmpty());
        QCOMPARE(remove(alternative, "never-written", m_settings.get()), deleteCode);
    }

    void oversizedMainWriteFails()
    {
        QString text;
        // One byte over the limit must fail and exactly 2560 bytes must pass; the key of 32768
        // characters is likewise one over its limit of 32767.
        QCOMPARE(write(false, "too-big", KeychainData{QByteArray(2561, 'x'), {}}, m_settings.get(), &text), 14);
        QCOMPARE(text, QStringLiteral("Credential size exceeds maximum size of 2560"));
        QCOMPARE(write(false, "just-fits", KeychainData{QByteArray(2560, 'x'), {}}, m_settings.get()), 0);
        QCOMPARE(write(false, QString(32768, 'k'), KeychainData{"x", {}}, m_settings.get(), &text), 14);
        QCOMPARE(text, QStringLiteral("Credential key exceeds maximum size of 32767"));
        remove(false, "just-fits", m_settings.get());
    }

    // The alternative copy is bound to the device parameters and to the per-user key.
    void alternativeCopyNeedsSameEntropyAndKey()
    {
        QCOMPARE(write(true, "bound", KeychainData{"secret document", {}}, m_settings.get()), 0);
        const QByteArray stored = m_settings->value("bound").toByteArray();
        QVERIFY(!stored.isEmpty());
        QVERIFY(!stored.contains("secret document"));

        const DeviceInfo original = DeviceInfo::current();
        // This second call has to yield other values than the first one did, otherwise the read
        // below would still succeed.
        loadTestDeviceParameters();
        QString text;
        QCOMPARE(read(true, "bound", m_settings.get(), nullptr, &text), 14);
        QCOMPARE(text, QStringLiteral("Could not decrypt data"));
        DeviceInfo::setCurrent(original);
        QCOMPARE(read(true, "bound", m_settings.get()), 0);

        const QString keyFile = KeyFileDataProtection::defaultKeyFilePath();
        QFile file(keyFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Kept so that the real key can be put back after the swap.
        const QByteArray userKey = file.readAll();
        file.close();
        QCOMPARE(userKey.size(), 32);
        // In QFile::Permissions the mask 0x0077 covers the read, write and execute flags of group
        // and others, so only the owner may have rights.
        QCOMPARE(int(QFile::permissions(keyFile) & 0x0077), 0);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The replacement has the same 32 bytes of length, so the read fails because of the key's
        // content and not its size. Closing the file flushes it before the job reads it.
        file.write(QByteArray(32, '\x5c'));
        file.close();
        // A key remembered from the earlier write would still decrypt here, so the file must be
        // consulted anew.
        QCOMPARE(read(true, "bound", m_settings.get()), 14);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(userKey);
        file.close();
        QCOMPARE(read(true, "bound", m_settings.get()), 0);
    }

    void alternativeWithoutDeviceParametersIsUnavailable()
    {
        const DeviceInfo original = DeviceInfo::current();
        DeviceInfo::setCurrent(DeviceInfo());
        QString text;
        QCOMPARE(write(true, "no-parameters", KeychainData{"x", {}}, m_settings.get(), &text), 1);
        QVERIFY(!m_settings->contains("no-parameters"));
        // Later tests need the parameters again: settingsFailuresAreReported() expects code 11,
        // not the 1 of a missing device.
        DeviceInfo::setCurrent(original);
    }

    // A settings store that cannot be written reports the failure, never success.
    void settingsFailuresAreReported()
    {
        // A plain file stands where the settings path needs a directory, so writing fails whatever
        // rights the test runs with.
        QFile blocker(m_dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QSettings broken(m_dir.filePath("blocker/alt.ini"), QSettings::IniFormat);
        QString text;
        QCOMPARE(write(true, "k", KeychainData{"x", {}}, &broken, &text), 11);
        QCOMPARE(text, QStringLiteral("Could not store data in settings: access error"));
        // Once failed, the store refuses further changes with the same report.
        PlainTextStore store(Service, &broken);
        store.write("other", "y");
        QCOMPARE(store.error(), 11);
        store.remove("other");
        QCOMPARE(store.error(), 11);
        QCOMPARE(store.errorString(), QStringLiteral("Could not delete data from settings: access error"));
        QCOMPARE(remove(true, "k", &broken), 11);
    }

    // The store's own settings file holds credentials: only its owner may read it, whatever the umask.
    void ownSettingsFileIsTheOwnersOnly()
    {
        // With this umask a file created in the usual way gets 0644, so finding 0600 shows that
        // the store sets the mode itself. The umask belongs to the whole process and is therefore
        // restored below.
        const mode_t previous = ::umask(022);
        QString fileName;
        {
            PlainTextStore store(Service, nullptr);
            store.write("mode", "z");
            QCOMPARE(store.error(), 0);
            // This QSettings object serves only to learn the path of the file that a store without
            // given settings uses.
            fileName = QSettings(Service).fileName();
        }
        ::umask(previous);
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(fileName).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 07777), 0600);
        PlainTextStore(Service, nullptr).remove("mode");
    }
};

QTEST_GUILESS_MAIN(TestKeychainJobs)
#include "tst_keychainjobs.moc"

// The next start after a conversion of a safe's local copy was cut short: the folders a conversion
// leaves at each of its steps, with the encryption kind the database holds, are finished, undone or held
// back, and the setting ends up pointing at the folder that holds the files.
#include "ConversionFixture.h"
#include "ConversionJournal.h"
#include "ConversionRecovery.h"
#include "ConversionTestSupport.h"
#include "DatabaseTestSupport.h"
#include "FileSafeDao.h"
#include "StoreTestSupport.h"
#include "SyncSettingsDao.h"

#include <QApplication>
#include <QtTest>

using namespace ConversionTestSupport;

namespace {
using Direction = ConversionJournal::Direction;

// What a folder holds before the start.
enum class Holds { Nothing, Empty, Files, Stored };

// Both fill and holdsUserFiles go by this map, so what is written and what is expected cannot
// drift apart. One file lies in a subfolder, so a recovery that moved only the top level would be
// noticed.
const QMap<QString, QByteArray> userFiles{{"a.txt", "alpha"}, {"sub/b.txt", "beta"}};

// Nothing leaves the folder missing while Empty creates it without content; the recovery meets
// both, for example a mount point not yet made and one that is.
void fill(const QString &folder, Holds holds)
{
    if (holds == Holds::Nothing)
        return;
    QDir().mkpath(folder);
    if (holds == Holds::Files) {
        for (auto it = userFiles.cbegin(); it != userFiles.cend(); ++it)
            writeFile(folder + "/" + it.key(), it.value(), QDateTime::currentDateTimeUtc());
    } else if (holds == Holds::Stored) {
        // Neither name is in userFiles, so holdsUserFiles is false for a folder filled this way.
        writeFile(folder + "/1", "ciphertext", QDateTime::currentDateTimeUtc());
        writeFile(folder + "/.iv_list", "index", QDateTime::currentDateTimeUtc());
    }
}

// True when each file of userFiles is there with the same bytes. Additional files in the folder go
// unnoticed, so this proves that nothing was lost, not that nothing was added.
bool holdsUserFiles(const QString &folder)
{
    for (auto it = userFiles.cbegin(); it != userFiles.cend(); ++it) {
        QFile file(folder + "/" + it.key());
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != it.value())
            return false;
    }
    return true;
}
} // namespace

// The test table carries both enums through QVariant, which needs them declared as meta types.
Q_DECLARE_METATYPE(Direction)
Q_DECLARE_METATYPE(Holds)

class TestConversionRecovery : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root{QDir::tempPath() + "/kelvara-recovery-XXXXXX"};
    std::unique_ptr<DravoDatabase> m_database;
    // Works on the raw pointer of m_database, so it has to be released before the database is.
    std::unique_ptr<SyncSettingsDao> m_dao;
    // Given by the database when init() adds the setting; the journal record is written and looked
    // up under it.
    int m_settingId = 0;

    QString local() const { return m_root.filePath("Safe"); }
    QString temporary() const { return m_root.filePath("Safe_2"); }
    QString storage() const { return m_root.filePath(".Safe-encrypted"); }
    // Asks the dao on each call, so a check made after the recovery does not look at a setting
    // fetched before it.
    SyncSetting stored() const { return m_dao->getSetting(m_settingId); }

    // The record a conversion of the test's setting would leave. The folder helpers have no slash
    // at the end, so it is added here; a comparison with local() must strip it again.
    ConversionJournal::Entry record(Direction direction) const
    {
        ConversionJournal::Entry entry;
        entry.settingId = m_settingId;
        entry.direction = direction;
        entry.localFolder = local() + "/";
        entry.temporaryFolder = temporary() + "/";
        entry.storageFolder = storage() + "/";
        return entry;
    }

private slots:
    void initTestCase()
    {
        DatabaseTestSupport::createClientConfig(QStringLiteral("kelvara-tst-conversionrecovery"));
        QVERIFY(m_root.isValid());
    }

    // Each test starts with one plain setting of one safe in a fresh database. The id is read from
    // the setting only after add(), which fills it in.
    void init()
    {
        m_database = DatabaseTestSupport::openFreshDatabase();
        QVERIFY(m_database);
        StoreTestSupport::logIn(m_database.get(), "alice");
        m_dao = std::make_unique<SyncSettingsDao>(m_database.get());
        ConversionFixture::addTeamSafe(m_database.get(), "Projects");
        SyncSetting setting = ConversionFixture::plainSetting("Projects", local() + "/");
        QVERIFY(m_dao->add(setting));
        m_settingId = setting.id();
        // resumeInterrupted() takes no id and works through what is pending, so a record left by a
        // run that was aborted would be resumed here too and spoil the expected lists.
        for (const int id : ConversionJournal::pendingSettingIds())
            ConversionJournal::remove(id);
    }

    // The dao goes before the database it points into, and the connection is dropped once neither
    // uses it.
    void cleanup()
    {
        ConversionJournal::remove(m_settingId);
        m_dao.reset();
        m_database.reset();
        DatabaseTestSupport::dropConnection();
        // m_root is created once for the whole class, so its folder is emptied by removing it and
        // is then made again under the same path for the next test.
        QDir(m_root.path()).removeRecursively();
        QDir().mkpath(m_root.path());
    }

    void theRecordIsReadBackAsWritten()
    {
        // The three folders of the record differ from each other, so two of them swapped in
        // writing or reading would show.
        const ConversionJournal::Entry entry = record(Direction::Decryption);
        QVERIFY(ConversionJournal::write(entry));
        QCOMPARE(ConversionJournal::pendingSettingIds(), QList<int>{m_settingId});
        const auto read = ConversionJournal::read(m_settingId);
        QVERIFY(read);
        QCOMPARE(read->direction, Direction::Decryption);
        QCOMPARE(read->localFolder, entry.localFolder);
        QCOMPARE(read->temporaryFolder, entry.temporaryFolder);
        QCOMPARE(read->storageFolder, entry.storageFolder);
        QVERIFY(ConversionJournal::remove(m_settingId));
        QVERIFY(!ConversionJournal::isPending(m_settingId));
        QCOMPARE(ConversionJournal::pendingSettingIds(), QList<int>());
    }

    // Each row is a state of the disk and the database at one step. The stored kind decides the
    // direction out of it: an encryption with kind 0 is undone and with kind 2 finished, a
    // decryption with kind 2 is undone and with kind 0 finished.
    void aConversionCutShortIsFinishedOrUndone_data()
    {
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<int>("storedKind");
        QTest::addColumn<Holds>("localHolds");
        QTest::addColumn<Holds>("temporaryHolds");
        QTest::addColumn<Holds>("storageHolds");
        QTest::addColumn<bool>("storedAtTemporary");
        // Outcome: held back, where the user's files are then, whether the storage folder stays.
        QTest::addColumn<bool>("heldBack");
        // "local" means the plain files end up in the local folder, an empty text that the storage
        // folder holds the data, and "both" belongs to the rows held back.
        QTest::addColumn<QString>("filesAt");
        QTest::addColumn<bool>("storageStays");

        // Short names keep a row on one line. Its values are direction, stored kind, the contents
        // of the local, temporary and storage folders, whether the setting points at the temporary
        // folder, and then the three outcomes.
        const auto E = Direction::Encryption;
        const auto D = Direction::Decryption;
        const auto N = Holds::Nothing;
        const auto M = Holds::Empty;
        const auto F = Holds::Files;
        const auto S = Holds::Stored;
        // Encryption, before the database took the new kind: undone.
        QTest::newRow("encryption before the move") << E << 0 << F << N << N << false << false << "local" << false;
        QTest::newRow("encryption moved aside") << E << 0 << N << F << N << false << false << "local" << false;
        QTest::newRow("encryption mount point made") << E << 0 << M << F << M << false << false << "local" << false;
        QTest::newRow("encryption copying") << E << 0 << M << F << S << false << false << "local" << false;
        // The setting points at Safe_2 here, so undoing takes two things: the files go back to
        // Safe and the stored folder has to follow them.
        QTest::newRow("encryption recovering, pointed at the copy")
            << E << 0 << M << F << S << true << false << "local" << false;
        // With files in both folders neither can be dropped without risking a loss, so the change
        // is not carried on.
        QTest::newRow("encryption moving aside by copy") << E << 0 << F << F << N << false << true << "both" << false;
        // Encryption, after it: finished.
        QTest::newRow("encryption removing the plain copy") << E << 2 << M << F << S << false << false << "" << true;
        QTest::newRow("encryption done") << E << 2 << M << N << S << false << false << "" << true;
        // Decryption, before the database took the plain kind: undone.
        QTest::newRow("decryption temporary folder made") << D << 2 << M << M << S << false << false << "" << true;
        // Safe_2 holds files, yet the kind is still 2: the plain copy may be incomplete, so it is
        // dropped and the storage folder stays.
        QTest::newRow("decryption copying") << D << 2 << M << F << S << false << false << "" << true;
        // Decryption, after it: finished.
        QTest::newRow("decryption stopping the daemon") << D << 0 << M << F << S << false << false << "local" << false;
        QTest::newRow("decryption storage removed") << D << 0 << N << F << N << false << false << "local" << false;
        QTest::newRow("decryption pointed at the copy") << D << 0 << M << F << S << true << false << "local" << false;
        QTest::newRow("decryption moved into place") << D << 0 << F << N << N << false << false << "local" << false;
        QTest::newRow("decryption both folders hold files")
            << D << 0 << F << F << N << false << true << "both" << false;
    }

    // Builds the state of the row, runs the recovery once and compares the database, the journal,
    // the boxes shown and the folders with the outcome.
    void aConversionCutShortIsFinishedOrUndone()
    {
        QFETCH(Direction, direction);
        QFETCH(int, storedKind);
        QFETCH(Holds, localHolds);
        QFETCH(Holds, temporaryHolds);
        QFETCH(Holds, storageHolds);
        QFETCH(bool, storedAtTemporary);
        QFETCH(bool, heldBack);
        QFETCH(QString, filesAt);
        QFETCH(bool, storageStays);

        SyncSetting setting = stored();
        setting.setEncryption(storedKind);
        QVERIFY(m_dao->updateLocalEncryption(setting));
        if (storedAtTemporary)
            QVERIFY(m_dao->updateLocalDir(stored(), temporary() + "/"));
        fill(local(), localHolds);
        fill(temporary(), temporaryHolds);
        fill(storage(), storageHolds);
        QVERIFY(ConversionJournal::write(record(direction)));

        // Has to exist before the recovery runs, because a box is shown during that call and is
        // counted afterwards.
        BoxPresser presser;
        const QList<int> left = ConversionRecovery(m_dao.get()).resumeInterrupted();
        // The returned ids are those of settings still held back; their records stay pending so
        // that the next start tries again.
        QCOMPARE(left, heldBack ? QList<int>{m_settingId} : QList<int>());
        QCOMPARE(ConversionJournal::isPending(m_settingId), heldBack);
        QCOMPARE(presser.shown.size(), heldBack ? 1 : 0);
        // The recovery brings the folders in line with the stored kind and leaves the kind itself
        // alone.
        QCOMPARE(stored().encryption(), storedKind);
        if (heldBack) {
            // Nothing was touched.
            QCOMPARE(presser.shown.first().header, QStringLiteral("The change of local encryption was interrupted"));
            QVERIFY(
                shownText(presser.shown.first().message, presser.shown.first().messageFormat).contains(temporary()));
            QVERIFY(holdsUserFiles(local()));
            QVERIFY(holdsUserFiles(temporary()));
            return;
        }
        if (filesAt == QLatin1String("local")) {
            QVERIFY(holdsUserFiles(local()));
            QVERIFY(!QFileInfo::exists(temporary()));
        } else {
            // The encrypted copy is the one in use; the plain one made for or by the conversion is gone.
            QVERIFY(!QFileInfo::exists(temporary()));
            QVERIFY(localHolds != Holds::Files || holdsUserFiles(local()));
        }
        QCOMPARE(QDir::cleanPath(stored().localDir()), local());
        // A storage folder that was missing before is not expected to appear, even in a row where
        // it may stay.
        QCOMPARE(QFileInfo::exists(storage()), storageStays && storageHolds != Holds::Nothing);
    }

    // The name comes from the service and the folders may be named after it: the notice shows them as they are
    // written, with no link of theirs to click.
    void theHeldBackNoticeShowsNamesAndFoldersAsWritten()
    {
        const QString name = QStringLiteral("Projects [Sign in again](https://x.example/) <b>now</b> %1 R&D");
        FilesafeTO safe = FileSafeDao(m_database.get(), nullptr).getFileSafe(QStringLiteral("S-1"));
        // The journal record holds folders but no name, so the name is put into the database
        // before the recovery runs.
        safe.safeName = name;
        QVERIFY(FileSafeDao(m_database.get(), nullptr).updateFileSafe(safe));
        ConversionJournal::Entry entry = record(Direction::Encryption);
        entry.localFolder = m_root.filePath(QStringLiteral("*Safe* [x](mailto:a@b.example) %2/"));
        entry.temporaryFolder = m_root.filePath(QStringLiteral("*Safe* [x](mailto:a@b.example) %2_2/"));
        QVERIFY(m_dao->updateLocalDir(stored(), entry.localFolder));
        fill(entry.localFolder, Holds::Files);
        fill(entry.temporaryFolder, Holds::Files);
        QVERIFY(ConversionJournal::write(entry));

        BoxPresser presser;
        QCOMPARE(ConversionRecovery(m_dao.get()).resumeInterrupted(), QList<int>{m_settingId});
        QCOMPARE(presser.shown.size(), 1);
        const QString shown =
            shownText(presser.shown.first().message, presser.shown.first().messageFormat).simplified();
        // The three values go in with a single arg() call, which replaces the markers in one pass.
        // Chained calls would also replace the %1 inside the name and the %2 inside the folders.
        // Both sides are simplified, so line breaks made by the layout do not count.
        QCOMPARE(shown, QStringLiteral("The change of local encryption of the safe %1 was interrupted and could not "
                                       "be completed. The safe is not synchronized until it has been. Its files are "
                                       "in the folders %2 and %3. Once only one of them holds files, the next start "
                                       "completes the change.")
                            .arg(name, entry.localFolder, entry.temporaryFolder)
                            .simplified());
        QVERIFY(!showsLink(presser.shown.first().message, presser.shown.first().messageFormat));
        QVERIFY(!presser.shown.first().opensLinks);
        QVERIFY(holdsUserFiles(entry.localFolder));
        QVERIFY(holdsUserFiles(entry.temporaryFolder));
    }

    void aDamagedRecordHoldsTheSettingBack()
    {
        QFile file(ConversionJournal::path(m_settingId));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text breaks off after the first key, like a file whose writing was cut short. It is
        // written directly because write() takes complete entries only.
        file.write("{\"setting_id\":");
        file.close();
        fill(local(), Holds::Files);
        BoxPresser presser;
        QCOMPARE(ConversionRecovery(m_dao.get()).resumeInterrupted(), QList<int>{m_settingId});
        QCOMPARE(presser.shown.size(), 1);
        QVERIFY(ConversionJournal::isPending(m_settingId));
        QVERIFY(holdsUserFiles(local()));
    }

    void aRecordOfARemovedSettingIsDropped()
    {
        ConversionJournal::Entry entry = record(Direction::Encryption);
        // The fresh database holds a single setting, so this id belongs to none.
        entry.settingId = m_settingId + 100;
        QVERIFY(ConversionJournal::write(entry));
        fill(temporary(), Holds::Files);
        BoxPresser presser;
        QCOMPARE(ConversionRecovery(m_dao.get()).resumeInterrupted(), QList<int>());
        QVERIFY(!ConversionJournal::isPending(entry.settingId));
        QCOMPARE(presser.shown.size(), 0);
        // Without a setting nothing tells whose files these are, so only the record goes and the
        // folder is left as it was.
        QVERIFY(holdsUserFiles(temporary()));
    }
};

// The recovery opens message boxes, so the tests need an application with widgets.
QTEST_MAIN(TestConversionRecovery)
#include "tst_conversionrecovery.moc"

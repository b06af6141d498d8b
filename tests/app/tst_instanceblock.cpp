/*
 * Several starting processes are imitated inside one test process: each Start object opens the
 * same block name and lock file, claims under the block's lock, and learns whether it is primary
 * and which index it got. State passes between the objects only through the shared block and the
 * lock file, so a test decides who "lives" by when it destroys an object or releases its lock. The
 * other tests pin how the block name is computed and how the checksum guards the block's data.
 */
#include <QSharedMemory>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <cstring>

#include "InstanceBlock.h"
#include "InstanceBlockName.h"
#include "PrimaryLock.h"

namespace {
// One starting process: its own view of the block and its own handle on the primary lock.
struct Start
{
    // The short limit matters only to the test with a damaged block; the others take the default.
    Start(const QString &name, const QString &lockPath, int limitMs = InstanceBlock::defaultInconsistencyLimitMs)
        : lock(lockPath), block(name, &lock, limitMs)
    {
    }
    bool claim(quint32 &index, qint64 pid = 4711)
    {
        // openLocked returns with the block locked, so claimLocked has to run between it and
        // unlock. Failure aborts the whole run, because the result of this function can only say
        // primary or not.
        QString failure;
        if (!block.openLocked(failure))
            qFatal("%s", qPrintable(failure));
        const bool primary = block.claimLocked(pid, QByteArrayLiteral("alice"), index);
        block.unlock("unlock");
        return primary;
    }
    // The lock is declared before the block because the block's constructor takes its address.
    // Members are destroyed in reverse order, so the lock also outlives the block that points to
    // it.
    PrimaryLock lock;
    InstanceBlock block;
};
} // namespace

class TestInstanceBlock : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_folder;
    // System V keys are derived from inode numbers, so a new name can meet a block that a killed process of
    // another test left behind; such a name is skipped, since these tests count from an empty block.
    static QString freshName()
    {
        for (;;) {
            const QString name = QUuid::createUuid().toString(QUuid::Id128);
            QSharedMemory probe(name);
            // A failed attach means that no block exists under this name yet. If it succeeds, the
            // probe detaches at the end of the pass and another name is tried.
            if (!probe.attach())
                return name;
        }
    }
    QString lockPath(const QString &name) const { return m_folder.filePath(name + QStringLiteral(".lock")); }

private slots:
    void blockNameDependsOnBuildAndUser_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("same");
        QTest::newRow("same build and user") << "2.25.1"
                                             << "/opt/Kelvara/Kelvara"
                                             << "alice" << true;
        // The path enters the name without regard to case, so this row must give the same name
        // although every letter group differs in case.
        QTest::newRow("path differs in case only") << "2.25.1"
                                                   << "/OPT/kelvara/KELVARA"
                                                   << "alice" << true;
        QTest::newRow("other user") << "2.25.1"
                                    << "/opt/Kelvara/Kelvara"
                                    << "bob" << false;
        QTest::newRow("other version") << "2.26.0"
                                       << "/opt/Kelvara/Kelvara"
                                       << "alice" << false;
        QTest::newRow("other installation") << "2.25.1"
                                            << "/home/alice/Kelvara"
                                            << "alice" << false;
    }
    void blockNameDependsOnBuildAndUser()
    {
        QFETCH(QString, version);
        QFETCH(QString, path);
        QFETCH(QString, user);
        QFETCH(bool, same);
        // The reference and the other inputs differ at most in version, path and user, so a
        // differing name can only come from one of these three.
        InstanceBlockName::Inputs reference{
            "kelvara", "Halvorn", "halvorn.example", {}, "2.25.1", "/opt/Kelvara/Kelvara", "alice"};
        InstanceBlockName::Inputs other = reference;
        other.applicationVersion = version;
        other.executablePath = path;
        other.userName = user;
        const QString name = InstanceBlockName::compute(reference);
        // A SHA-256 digest has 32 bytes, and Base64 turns each started group of 3 bytes into 4
        // characters: 11 groups give 44. Base64 may contain a slash, which compute replaces by an
        // underscore.
        QCOMPARE(name.size(), 44);
        QVERIFY(!name.contains(QLatin1Char('/')));
        QCOMPARE(InstanceBlockName::compute(other) == name, same);
    }

    void blockNameIsTheDigestOfItsInputs()
    {
        // Independent computation of the same digest with the hash written out by hand.
        InstanceBlockName::Inputs inputs{"a", "b", "c", {"x", "y"}, "1", "/P", "u"};
        // The fields are joined without separators after a fixed prefix, and the path "/P" goes in
        // as "/p". Changing the order, the prefix or the case rule changes the name, and then
        // builds with the old and the new rule no longer find the same block.
        const QByteArray digest =
            QCryptographicHash::hash(QByteArrayLiteral("SingleApplicationabcxy1/pu"), QCryptographicHash::Sha256);
        QCOMPARE(InstanceBlockName::compute(inputs),
                 QString::fromLatin1(digest.toBase64()).replace(QLatin1Char('/'), QLatin1Char('_')));
    }

    void checksumIsIso3309()
    {
        QCOMPARE(qChecksum(QByteArrayView("123456789"), Qt::ChecksumIso3309), quint16(0x906E));
        InstanceBlockData data;
        // Zeroing the whole structure first keeps stray stack bytes, padding included, out of the
        // checks that follow.
        std::memset(&data, 0, sizeof(data));
        data.initialise();
        QVERIFY(data.isConsistent());
        QCOMPARE(data.primaryPid, qint64(-1));
        // The field is changed without renewing the checksum, which must be enough to make the
        // block inconsistent. Code that writes to the block therefore has to renew the checksum
        // too.
        data.secondaryCount = 3;
        QVERIFY(!data.isConsistent());
    }

    void firstStartIsPrimaryAndLaterStartsCountUp()
    {
        const QString name = freshName();
        Start primary(name, lockPath(name));
        // The start value 99 can't be mistaken for a result, so the comparison with 0 shows that
        // the claim really wrote the index.
        quint32 index = 99;
        QVERIFY(primary.claim(index));
        QCOMPARE(index, 0u);
        QCOMPARE(primary.block.data().primaryPid, qint64(4711));
        QCOMPARE(QByteArray(primary.block.data().primaryUser), QByteArrayLiteral("alice"));
        // Each secondary is gone before the next one starts, yet the indexes run 1, 2, 3: the
        // count lives in the block, which the primary keeps alive, and the number of an ended
        // process is not given out again.
        for (quint32 expected = 1; expected <= 3; ++expected) {
            Start secondary(name, lockPath(name));
            QVERIFY(!secondary.claim(index));
            QCOMPARE(index, expected);
        }
    }

    void primaryThatEndedLeavesThePlaceAndTheCount()
    {
        const QString name = freshName();
        // Held by pointer so that the primary can end in the middle of the test while the holder
        // stays attached.
        auto primary = std::make_unique<Start>(name, lockPath(name));
        quint32 index = 0;
        QVERIFY(primary->claim(index));
        Start holder(name, lockPath(name)); // keeps the block alive
        QVERIFY(!holder.claim(index));
        QCOMPARE(index, 1u);
        // The place is given up in the block first, while the object is still attached; destroying
        // it then drops its lock. The next claim needs both to become primary without a warning.
        primary->block.releasePrimary();
        primary.reset();
        QCOMPARE(holder.block.data().primary, quint8(0));

        Start next(name, lockPath(name));
        QVERIFY(next.claim(index));
        Start later(name, lockPath(name));
        QVERIFY(!later.claim(index));
        // The holder had index 1 and the new primary used up no number, so this start gets 2. A
        // count restarted by the change of primary would give 1 again.
        QCOMPARE(index, 2u);
    }

    void primaryThatDiedIsReplaced()
    {
        const QString name = freshName();
        Start holder(name, lockPath(name));
        quint32 index = 0;
        QVERIFY(holder.claim(index, 1000));
        // What a killed process leaves: the block still names it, but the system dropped its lock.
        holder.lock.release();
        // The expected warning must be announced before the claim that causes it, and the test
        // fails if it doesn't come. It has to name the old pid, 1000, which the block still holds.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("pid 1000.*takes its place")));
        Start next(name, lockPath(name));
        QVERIFY(next.claim(index, 2000));
        QCOMPARE(index, 0u);
        QCOMPARE(next.block.data().primaryPid, qint64(2000));
    }

    void inconsistentBlockIsInitialisedAfterTheLimit()
    {
        const QString name = freshName();
        Start holder(name, lockPath(name));
        quint32 index = 0;
        QVERIFY(holder.claim(index));
        // The write is made under the block's lock like a real one, and the cast is needed because
        // data() gives only a read-only view.
        QVERIFY(holder.block.lock());
        auto *data = const_cast<InstanceBlockData *>(&holder.block.data());
        data->secondaryCount = 7; // checksum no longer matches
        holder.block.unlock("unlock");
        // With the primary lock free, only the bad checksum stands between the next start and the
        // primary's place.
        holder.lock.release();

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("inconsistent state")));
        Start next(name, lockPath(name), 50);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(next.claim(index));
        // At least 50 ms must pass, which shows that the next start waited out its limit before it
        // initialised the block. The planted count of 7 is then back at 0.
        QVERIFY(timer.elapsed() >= 50);
        QCOMPARE(next.block.data().secondaryCount, 0u);
        QVERIFY(next.block.data().isConsistent());
    }
};

QTEST_GUILESS_MAIN(TestInstanceBlock)
#include "tst_instanceblock.moc"

#pragma once

#include "SyncRunFixture.h"

// A workload that needs every kind of request, with what must hold once the runs after a fault
// are through: the trees agree, no file's latest content is lost on either side, conflict copies
// stay and the server holds no duplicate.
namespace SyncFaultWork {

const QString conflictCopy = QStringLiteral("k(PC7's conflicted copy 2026-12-17).txt");

// The content every synchronised file must have once the runs after a fault are through.
inline QMap<QString, QByteArray> expectedFiles()
{
    return {
        {"e.txt", "e, edited locally"},
        {"m2.txt", "m, renamed locally"},
        {"k.txt", "k, the server's edit"},
        {"r.txt", "r, edited on the server"},
        {"rm2.txt", "rm, moved on the server"},
        {"up1.txt", "new local 1"},
        {"up2.txt", "new local 2, a little longer"},
        {"up3.bin", QByteArray(300000, 'u')},
        {"dn1.txt", "new remote 1"},
        {"dn2.txt", "new remote 2, a little longer"},
        {"dn3.bin", QByteArray(300000, 'd')},
        {"nf/f.txt", "in a new local folder"},
        {"rf/g.txt", "in a new remote folder"},
    };
}

} // namespace SyncFaultWork

class SyncFaultWorkload
{
public:
    explicit SyncFaultWorkload(SyncRunFixture &fixture) : m_fixture(fixture) {}

    QString remoteId(const SyncRunFixture::Pair &pair, const QString &relative)
    {
        const auto found = m_fixture.fake().objectAt(pair.safeId, pair.remotePath(relative));
        return found ? found->id : QString();
    }

    // Both settings synchronised once, then changed on both sides, so that every kind of request is due.
    void prepare()
    {
        for (const auto &pair : m_fixture.pairs) {
            SyncRunFixture::write(pair.localPath("e.txt"), "e");
            SyncRunFixture::write(pair.localPath("gone.txt"), "gone");
            SyncRunFixture::write(pair.localPath("m.txt"), "m, renamed locally");
            SyncRunFixture::write(pair.localPath("k.txt"), "k");
            m_fixture.fake().addFile(pair.safeId, pair.remotePath("r.txt"), "r");
            m_fixture.fake().addFile(pair.safeId, pair.remotePath("rgone.txt"), "rgone");
            m_fixture.fake().addFile(pair.safeId, pair.remotePath("rm.txt"), "rm, moved on the server");
        }
        const auto first = m_fixture.runSeries();
        QVERIFY(!first.stopped);
        QVERIFY2(m_fixture.disagreement().isEmpty(), qPrintable(m_fixture.disagreement()));
        for (const auto &pair : m_fixture.pairs) {
            SyncRunFixture::write(pair.localPath("e.txt"), "e, edited locally");
            QVERIFY(QFile::remove(pair.localPath("gone.txt")));
            QVERIFY(QFile::rename(pair.localPath("m.txt"), pair.localPath("m2.txt")));
            SyncRunFixture::write(pair.localPath("k.txt"), "k, the user's edit");
            m_fixture.fake().replaceContent(remoteId(pair, "k.txt"), "k, the server's edit");
            m_fixture.fake().replaceContent(remoteId(pair, "r.txt"), "r, edited on the server");
            m_fixture.fake().removeObject(remoteId(pair, "rgone.txt"));
            m_fixture.fake().moveObject(remoteId(pair, "rm.txt"), pair.remotePath("rm2.txt"));
            const auto expected = SyncFaultWork::expectedFiles();
            for (const char *name : {"up1.txt", "up2.txt", "up3.bin", "nf/f.txt"})
                SyncRunFixture::write(pair.localPath(name), expected.value(name));
            for (const char *name : {"dn1.txt", "dn2.txt", "dn3.bin"})
                m_fixture.fake().addFile(pair.safeId, pair.remotePath(name), expected.value(name));
            m_fixture.fake().addFolder(pair.safeId, pair.remotePath("rf"));
            m_fixture.fake().addFile(pair.safeId, pair.remotePath("rf/g.txt"), expected.value("rf/g.txt"));
        }
    }

    // Series until one completes without a failed action; false when none does within a few.
    bool recover()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto series = m_fixture.runSeries();
            bool clean = !series.stopped;
            for (const auto &run : series.runs)
                clean = clean && run.analyzedOk && run.executedAll == 1 && run.nFailed == 0;
            if (clean)
                return true;
        }
        return false;
    }

    // crashLeftovers: temporary downloads of a killed client may remain under their passing names, and
    // what it had done but not recorded is stored without a checksum.
    void checkNothingLost(bool crashLeftovers = false)
    {
        const auto expected = SyncFaultWork::expectedFiles();
        for (const auto &pair : m_fixture.pairs) {
            const QString disagreement = m_fixture.disagreement(pair, crashLeftovers);
            QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
            QStringList files;
            const SyncRunFixture::Tree local = m_fixture.localTree(pair);
            for (auto it = local.cbegin(); it != local.cend(); ++it) {
                if (it->type == QLatin1String("f"))
                    files << it.key();
            }
            QCOMPARE(files, expected.keys());
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                QCOMPARE(SyncRunFixture::read(pair.localPath(it.key())), it.value());
                QCOMPARE(m_fixture.fake().content(remoteId(pair, it.key())), it.value());
            }
            // The user's version of the conflicting file stays beside it, and only locally.
            QCOMPARE(SyncRunFixture::read(pair.localPath(SyncFaultWork::conflictCopy)), QByteArray("k, the user's edit"));
            for (const FakeObject &object : m_fixture.fake().objects(pair.safeId))
                QVERIFY2(!object.path.contains(QLatin1String("conflicted copy")), qPrintable(object.path));
            // Nothing is left half-way under a passing name either. A client killed after it made the
            // conflict copy but before the server's version took the name makes the copy again next time.
            static const QRegularExpression furtherCopy(
                QStringLiteral("^k\\(PC7's conflicted copy 2026-12-17 [0-9]+\\)\\.txt$"));
            for (const QString &entry : SyncRunFixture::allLocalEntries(pair)) {
                const bool repeatedCopy = crashLeftovers && furtherCopy.match(entry).hasMatch() &&
                                          SyncRunFixture::read(pair.localPath(entry)) == "k, the user's edit";
                QVERIFY2(entry == SyncFaultWork::conflictCopy || SyncRunFixture::isSynchronisedPath(entry) ||
                             repeatedCopy ||
                             (crashLeftovers && QFileInfo(entry).fileName().startsWith(QLatin1String("~$"))),
                         qPrintable(entry));
            }
        }
    }


private:
    SyncRunFixture &m_fixture;
};

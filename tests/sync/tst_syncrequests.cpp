#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utime.h>

#include "../GoldenText.h"
#include "MultiSyncher.h"
#include "NoDaemonDriverManager.h"
#include "SyncRunFixture.h"
#include "SyncherFactory.h"

// What the client sends for a fixed series of runs of one setting through the scheduler, against the fake:
// the first upload of a small tree, a run without changes, a local edit, a rename and a move, a local
// deletion of a file and a folder, a change on the server that is downloaded, and a last run without
// changes. Each request is written as text that holds nothing that differs from one run of the program to
// the next, and the whole text must equal tests/sync/data/sync_requests.golden, written by an older client
// (scripts/make-request-golden.sh): work that only makes the client faster must leave it as it was.
//
// With KELVARA_SYNC_REQUESTS_OUT naming a file, the text is written there and not compared.

namespace {

// 2026-01-05 10:00 UTC, the modification time of the first tree; later edits are some minutes on.
constexpr time_t firstTime = 1767607200;

// The same bytes for the same seed on every run (xorshift32).
QByteArray fixedBytes(quint32 seed, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = seed * 2654435761u + 0x9e3779b9u;
    if (state == 0)
        state = 1;
    for (qint64 i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

bool setModificationTime(const QString &path, time_t when)
{
    const utimbuf times{when, when};
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Headers whose value differs from run to run, shown by what stands for them. The session cookie and the
// XSRF token are the login's, the IV is drawn for each upload, the port is the fake's.
QByteArray stableHeaderValue(const QByteArray &name, const QByteArray &value)
{
    const QByteArray lower = name.toLower();
    if (lower == "cookie") {
        // The names of the cookies sent, each with a placeholder for its value.
        QList<QByteArray> names;
        for (const QByteArray &cookie : value.split(';'))
            names << cookie.trimmed().split('=').first() + "=<value>";
        return names.join("; ");
    }
    if (lower == "x-xsrf-token")
        return "<token>";
    if (lower == "x-transport-iv") {
        static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]*$"));
        return hex.match(QString::fromLatin1(value)).hasMatch()
                   ? "<" + QByteArray::number(value.size()) + " hex digits>"
                   : "<not hex: " + QByteArray::number(value.size()) + " characters>";
    }
    if (lower == "host")
        return value.split(':').first() + ":<port>";
    // Qt's HTTP layer takes them from the system's settings.
    if (lower == "accept-language")
        return "<the system's languages>";
    if (lower == "user-agent") {
        // The form as the client makes it, without what the machine, the libraries and the release put in.
        static const QRegularExpression form(
            QStringLiteral("^kelvara/(\\S*) \\(.+; \\S+\\) qt/\\S+ openssl/\\S+ (\\S+)/(\\S*)$"));
        const QRegularExpressionMatch match = form.match(QString::fromLatin1(value));
        if (!match.hasMatch())
            return value;
        const auto version = [&match](int group) {
            return match.captured(group).isEmpty() ? QByteArray() : QByteArray("<version>");
        };
        return "kelvara/" + version(1) + " (<system>; <architecture>) qt/<version> openssl/<version> " +
               match.captured(2).toLatin1() + '/' + version(3);
    }
    return value;
}

// The text of the fake's record of requests, without what differs from one run of the program to the next:
// ids become the paths they stood for, and the transport's random values placeholders.
class RequestDescription
{
public:
    explicit RequestDescription(FakeFileSafes &fake) : m_fake(fake) {}

    void nameSafe(const QString &safeId, const QString &label)
    {
        m_safeNames.insert(safeId, QStringLiteral("{safe %1}").arg(label));
        nameId(m_fake.rootFolderId(safeId), QStringLiteral("/"));
    }

    // Gives every object of the safe that has no name yet the path it has now. An object met later at a path
    // that another one had is numbered.
    void nameObjects(const QString &safeId)
    {
        for (const FakeObject &object : m_fake.objects(safeId))
            nameId(object.id, object.path);
    }

    // The lines of one request. uploadSafe: the safe whose state after the run shows what an upload stored.
    QStringList describe(const ReceivedRequest &request, const QString &uploadSafe)
    {
        QStringList lines;
        QString line = QString::fromLatin1(request.method) + QLatin1Char(' ') + stablePath(request.rawPath);
        const QString query = request.query.toString(QUrl::FullyEncoded);
        if (!query.isEmpty())
            line += QLatin1Char('?') + query;
        lines << line;

        const bool upload = FakeFileSafes::requestKind(request) == FakeRequestKind::Upload;
        QJsonParseError error{};
        const QJsonDocument json = upload || request.bodySize == 0 || request.body.size() != request.bodySize
                                       ? QJsonDocument()
                                       : QJsonDocument::fromJson(request.body, &error);
        const bool isJson = !json.isNull() && error.error == QJsonParseError::NoError;

        // Header order carries no meaning; dates are left out.
        QList<QPair<QByteArray, QByteArray>> headers = request.headers;
        std::stable_sort(headers.begin(), headers.end(),
                         [](const auto &a, const auto &b) { return a.first.toLower() < b.first.toLower(); });
        for (const auto &[name, value] : std::as_const(headers)) {
            if (name.compare("Date", Qt::CaseInsensitive) == 0)
                continue;
            QString shown = QString::fromUtf8(stableHeaderValue(name, value));
            // The destination folder is named by its id.
            if (name.compare("X-Destination", Qt::CaseInsensitive) == 0)
                shown = nameOf(QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
            // The length of a JSON body follows the ids in it, which are the fake's; the body is compared by its
            // canonical form.
            if (isJson && name.compare("Content-Length", Qt::CaseInsensitive) == 0 &&
                value.toLongLong() == request.bodySize)
                shown = QStringLiteral("<the JSON's length>");
            lines << QStringLiteral("  %1: %2").arg(QString::fromLatin1(name), shown);
        }

        if (upload)
            lines << QStringLiteral("  upload: %1").arg(uploaded(request, uploadSafe));
        else if (isJson)
            lines << QStringLiteral("  json: ") +
                         canonical(json.isObject() ? QJsonValue(json.object()) : QJsonValue(json.array()));
        else if (request.bodySize > 0)
            lines << QStringLiteral("  body: %1 bytes, sha256 %2").arg(request.bodySize).arg(sha256Hex(request.body));
        return lines;
    }

private:
    void nameId(const QString &id, const QString &path)
    {
        if (id.isEmpty() || m_names.contains(id))
            return;
        QString name = QStringLiteral("{%1}").arg(path);
        for (int n = 2; m_taken.contains(name); ++n)
            name = QStringLiteral("{%1 #%2}").arg(path).arg(n);
        m_taken.insert(name);
        m_names.insert(id, name);
    }

    // The name of an id; one the fake never showed is numbered in the order it turns up.
    QString nameOf(const QString &id)
    {
        if (m_safeNames.contains(id))
            return m_safeNames.value(id);
        if (!m_names.contains(id)) {
            m_names.insert(id, QStringLiteral("{unknown id %1}").arg(++m_unknown));
            qWarning("RequestDescription: the request names an id the fake never showed: %s", qPrintable(id));
        }
        return m_names.value(id);
    }

    // The path with each segment after the API's prefix that is an id replaced by its name; as sent otherwise.
    QString stablePath(const QByteArray &rawPath)
    {
        const QByteArray prefix = LocalService::syncApiPath(QString()).toUtf8();
        if (!rawPath.startsWith(prefix + '/'))
            return QString::fromUtf8(rawPath);
        QStringList segments = QString::fromUtf8(rawPath.mid(prefix.size())).split(QLatin1Char('/'));
        // "", the part of the API and the kind of object come first ("/files/info/<id>"); then ids.
        for (int i = 3; i < segments.size(); ++i)
            segments[i] = nameOf(QString::fromUtf8(QByteArray::fromPercentEncoding(segments.at(i).toUtf8())));
        return QString::fromUtf8(prefix) + segments.join(QLatin1Char('/'));
    }

    // Keys sorted at every level, numbers in their shortest exact form; the strings of members named "id", "...Id"
    // or "..._id" are ids and named.
    QString canonical(const QJsonValue &value, bool isId = false)
    {
        switch (value.type()) {
        case QJsonValue::Object: {
            const QJsonObject object = value.toObject();
            QStringList keys = object.keys();
            keys.sort();
            QStringList members;
            for (const QString &key : std::as_const(keys))
                members << quoted(key) + QLatin1Char(':') +
                               canonical(object.value(key), key == QLatin1String("id") ||
                                                                key.endsWith(QLatin1String("Id")) ||
                                                                key.endsWith(QLatin1String("_id")));
            return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
        }
        case QJsonValue::Array: {
            QStringList items;
            for (const QJsonValue &item : value.toArray())
                items << canonical(item);
            return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
        }
        case QJsonValue::String:
            return isId ? nameOf(value.toString()) : quoted(value.toString());
        case QJsonValue::Double:
            return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Undefined:
            break;
        }
        return QStringLiteral("undefined");
    }

    static QString quoted(const QString &text)
    {
        // QJsonDocument's own escaping of one string.
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    }

    // What an upload stored, as the fake decrypted it: the content of the object it went to after the run (a
    // new version names the object, a new file its folder and name).
    QString uploaded(const ReceivedRequest &request, const QString &safeId)
    {
        const QStringList segments = request.segmentsAfter(LocalService::syncApiPath(QStringLiteral("/files")));
        std::optional<FakeObject> target;
        if (segments.size() == 3) {
            target = m_fake.object(segments.at(2));
        } else {
            const QString folderId =
                QString::fromUtf8(QByteArray::fromPercentEncoding(request.header("X-Destination")));
            const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(request.header("X-Filename")));
            QString folder;
            if (folderId == m_fake.rootFolderId(safeId))
                folder = QStringLiteral("/");
            else if (const auto found = m_fake.object(folderId))
                folder = found->path;
            if (!folder.isEmpty())
                target = m_fake.objectAt(safeId, folder == QLatin1String("/") ? QLatin1Char('/') + name
                                                                              : folder + QLatin1Char('/') + name);
        }
        if (!target || target->type != QLatin1String("f"))
            return QStringLiteral("nothing stored");
        const QByteArray content = m_fake.content(target->id);
        return QStringLiteral("%1 bytes, sha256 %2").arg(content.size()).arg(sha256Hex(content));
    }

    FakeFileSafes &m_fake;
    QHash<QString, QString> m_names;
    QSet<QString> m_taken;
    QHash<QString, QString> m_safeNames;
    int m_unknown = 0;
};

} // namespace

class TestSyncRequests : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SyncRunFixture> fixture;
    NoDaemonDriverManager drives;
    std::unique_ptr<SyncherFactory> factory;
    std::unique_ptr<MultiSyncher> scheduler;
    std::unique_ptr<RequestDescription> description;
    QStringList text;

    SyncRunFixture::Pair &pair() { return fixture->pairs.first(); }

    QString remoteId(const QString &relative)
    {
        const auto found = fixture->fake().objectAt(pair().safeId, pair().remotePath(relative));
        return found ? found->id : QString();
    }

    // Writes the file with its content and modification time.
    void put(const QString &relative, const QByteArray &content, time_t when)
    {
        const QString path = pair().localPath(relative);
        SyncRunFixture::write(path, content);
        QVERIFY2(setModificationTime(path, when), qPrintable(path));
    }

    // Gives every folder of the local tree the same time, which writing into them changed.
    void settleFolderTimes()
    {
        QDirIterator it(pair().local->path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            QVERIFY2(setModificationTime(it.next(), firstTime), qPrintable(it.filePath()));
    }

    // One series through the scheduler; its requests go into the text under the title. After it the three trees
    // agree and no action failed.
    void sync(const QString &title, bool expectTransfers)
    {
        description->nameObjects(pair().safeId);
        fixture->service().clearReceivedRequests();
        bool finished = false;
        int failed = -1;
        QString failure;
        const QMetaObject::Connection finishedConnection =
            connect(scheduler.get(), &MultiSyncher::syncFinished, this, [&](int, int nFailed, QList<SyncAction>) {
                finished = true;
                failed = nFailed;
            });
        const QMetaObject::Connection failedConnection =
            connect(scheduler.get(), &MultiSyncher::syncFailed, this, [&](ErrorCode code, bool, int) {
                finished = true;
                failure = QStringLiteral("the series failed with code %1").arg(int(code));
            });
        const QMetaObject::Connection notStartedConnection =
            connect(scheduler.get(), &MultiSyncher::syncCouldNotStart, this, [&]() {
                finished = true;
                failure = QStringLiteral("the series could not start");
            });
        scheduler->startSync(pair().settingId);
        const bool ended = QTest::qWaitFor([&]() { return finished && !scheduler->isSyncing(); }, 60000);
        disconnect(finishedConnection);
        disconnect(failedConnection);
        disconnect(notStartedConnection);
        QVERIFY2(ended, qPrintable(title));
        QVERIFY2(failure.isEmpty(), qPrintable(title + QStringLiteral(": ") + failure));
        QVERIFY2(failed == 0, qPrintable(QStringLiteral("%1: %2 actions failed").arg(title).arg(failed)));
        // An empty file is never uploaded: it stays on the local side alone.
        SyncRunFixture::Tree local = fixture->localTree(pair());
        local.removeIf(
            [](const auto &entry) { return entry.value().type == QLatin1String("f") && entry.value().size == 0; });
        const SyncRunFixture::Tree remote = fixture->remoteTree(pair());
        const SyncRunFixture::Tree stored = fixture->storedTree(pair());
        QVERIFY2(local == remote && remote == stored,
                 qPrintable(QStringLiteral("%1\n-- local:\n%2\n-- remote:\n%3\n-- stored:\n%4")
                                .arg(title, SyncRunFixture::describe(local), SyncRunFixture::describe(remote),
                                     SyncRunFixture::describe(stored))));

        const QList<ReceivedRequest> received = fixture->service().receivedRequests();
        int transfers = 0;
        for (const ReceivedRequest &request : received) {
            const FakeRequestKind kind = FakeFileSafes::requestKind(request);
            transfers += kind == FakeRequestKind::Upload || kind == FakeRequestKind::Download ? 1 : 0;
        }
        QVERIFY2((transfers > 0) == expectTransfers,
                 qPrintable(QStringLiteral("%1: %2 transfers").arg(title).arg(transfers)));
        // What an upload stored is read from the fake, so the objects it made get their names first.
        description->nameObjects(pair().safeId);
        text << QStringLiteral("== %1: %2 requests").arg(title).arg(received.size());
        // The client sends one request at a time and waits for its answer, so the order received is the
        // order sent.
        for (const ReceivedRequest &request : received)
            text << description->describe(request, pair().safeId);
    }

private slots:
    void initTestCase() { SyncRunFixture::prepareProcess(QStringLiteral("kelvara-tst-syncrequests")); }

    void init()
    {
        fixture = std::make_unique<SyncRunFixture>();
        QVERIFY(fixture->loggedIn);
        fixture->addPair(QStringLiteral("/"));
        factory = std::make_unique<SyncherFactory>(&drives);
        scheduler =
            std::make_unique<MultiSyncher>(factory.get(), fixture->objects.get(), fixture->histories.get(), &drives,
                                           fixture->safes.get(), fixture->files.get(), fixture->settings.get());
        description = std::make_unique<RequestDescription>(fixture->fake());
        description->nameSafe(pair().safeId, QStringLiteral("1"));
        text.clear();
    }

    void cleanup()
    {
        scheduler.reset();
        factory.reset();
        description.reset();
        fixture.reset();
    }

    void requestsOfAFixedSeriesAreAsBefore()
    {
        struct Step
        {
            QString title;
            std::function<void()> change;
            bool transfers;
        };
        const QByteArray serverLarge = fixedBytes(4, 1280 * 1024 + 3);
        const QList<Step> steps{
            // Nested folders; an empty file, small ones, some of a few hundred KiB and one above the size that
            // goes on a connection of its own (1 MiB).
            {QStringLiteral("first upload"),
             [&]() {
                 put(QStringLiteral("readme.txt"), "A tree of fixed files for the record of requests.\n", firstTime);
                 put(QStringLiteral("empty.dat"), QByteArray(), firstTime);
                 put(QStringLiteral("docs/notes.txt"), "First notes.\n", firstTime);
                 put(QStringLiteral("docs/report.bin"), fixedBytes(1, 300 * 1024 + 7), firstTime);
                 put(QStringLiteral("docs/deep/inner/leaf.txt"), "A leaf three folders down.\n", firstTime);
                 put(QStringLiteral("media/clip.bin"), fixedBytes(2, 200 * 1024), firstTime);
                 put(QStringLiteral("media/large.bin"), fixedBytes(3, 1536 * 1024 + 5), firstTime);
                 put(QStringLiteral("old/stale.txt"), "To be deleted with its folder.\n", firstTime);
                 put(QStringLiteral("old/sub/stale2.txt"), "Deleted with it.\n", firstTime);
             },
             true},
            {QStringLiteral("no change"), []() {}, false},
            {QStringLiteral("local edit"),
             [&]() {
                 put(QStringLiteral("docs/notes.txt"), "First notes.\nAnd a second line, edited locally.\n",
                     firstTime + 600);
             },
             true},
            {QStringLiteral("local rename and move"),
             [&]() {
                 QVERIFY(QFile::rename(pair().localPath(QStringLiteral("docs/report.bin")),
                                       pair().localPath(QStringLiteral("docs/report-final.bin"))));
                 QVERIFY(QFile::rename(pair().localPath(QStringLiteral("docs/deep/inner/leaf.txt")),
                                       pair().localPath(QStringLiteral("media/leaf.txt"))));
             },
             false},
            {QStringLiteral("local deletion of a file and a folder"),
             [&]() {
                 QVERIFY(QFile::remove(pair().localPath(QStringLiteral("readme.txt"))));
                 QVERIFY(QDir(pair().localPath(QStringLiteral("old"))).removeRecursively());
             },
             false},
            // A new small file and the large one changed, both downloaded; the large one on a connection of its own.
            {QStringLiteral("server change"),
             [&]() {
                 fixture->fake().addFile(pair().safeId, QStringLiteral("/docs/from-server.txt"),
                                         "Written on the server.\n");
                 const QString largeId = remoteId(QStringLiteral("media/large.bin"));
                 QVERIFY(!largeId.isEmpty());
                 fixture->fake().replaceContent(largeId, serverLarge);
             },
             true},
            {QStringLiteral("no change at the end"), []() {}, false},
        };
        for (const Step &step : steps) {
            step.change();
            settleFolderTimes();
            if (QTest::currentTestFailed())
                return;
            sync(step.title, step.transfers);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(SyncRunFixture::read(pair().localPath(QStringLiteral("media/large.bin"))), serverLarge);
        QCOMPARE(SyncRunFixture::read(pair().localPath(QStringLiteral("docs/from-server.txt"))),
                 QByteArray("Written on the server.\n"));

        if (GoldenText::writeWhereAsked("KELVARA_SYNC_REQUESTS_OUT", text))
            return;
        const QStringList expected =
            GoldenText::comparedLines(QStringLiteral(KELVARA_TEST_DATA_DIR "/sync_requests.golden"));
        QVERIFY2(!expected.isEmpty(), "the golden record cannot be read");
        const QStringList actual = GoldenText::comparedLines(text);
        if (expected != actual) {
            GoldenText::logDifference(expected, actual);
            QFAIL("The requests differ from the golden record (lines above: '-' golden, '+' present). If the "
                  "change on the wire is meant, remake it with scripts/make-request-golden.sh.");
        }
    }
};

QTEST_MAIN(TestSyncRequests)
#include "tst_syncrequests.moc"

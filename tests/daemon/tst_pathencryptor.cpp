// Stored names: every component becomes a number whose clear name the index ".iv_list" keeps,
// checked by an independent reader of the index.
#include "AesEncryptorFactory.h"
#include "DaemonConfig.h"
#include "Driver.h"
#include "NameBytes.h"
#include "NameIndexBytes.h"
#include "PathEncryptor.h"
#include "platform/WindowsSysCall.h"

#include <QtTest>

using namespace halvorn::daemon;
using NameIndexBytes::Damage;

namespace {
// Thirty-two hex digits make 16 bytes. The name cipher needs 32, so this key is used twice over;
// the longer key below gives its 32 bytes directly.
const char *const key128 = "00112233445566778899aabbccddeeff";
const char *const key256 = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// One record as the Python reader reports it. The reader judges the checksum itself, and the iv is
// kept as text because the tests compare it only with other ivs.
struct IndexRecord
{
    quint32 number;
    QString name;
    bool checksumOk;
    QString iv;
};

// What one run of the reader gave: the records in file order, or the error text it printed.
struct IndexReading
{
    QList<IndexRecord> records;
    // Bytes left over behind the last record. It stays -1 until a result was read, so a reading
    // that failed cannot pass for an index with a clean end, which gives 0.
    int trailing = -1;
    QString error;
};

// Runs the Python reader on the index in a process of its own and turns its JSON answer into
// records. The encryptor takes no part, so a mistake it makes both in writing and in reading still
// shows here.
IndexReading readIndex(const QString &path, const QString &key)
{
    QProcess python;
    // The source folder is joined to the script's name at compile time, so the build has to define
    // it as a string literal.
    python.start("/usr/bin/python3", {QStringLiteral(KELVARA_DAEMON_TEST_SOURCE_DIR "/read_iv_list.py"), path, key});
    IndexReading reading;
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        reading.error = QString::fromUtf8(python.readAllStandardError());
        return reading;
    }
    const QJsonObject result = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    for (const QJsonValue &value : result["records"].toArray()) {
        const QJsonObject record = value.toObject();
        // The number is read as a 64-bit integer first, because toInt would give 0 for one above
        // 2147483647, while record numbers use all 32 bits.
        reading.records.append({quint32(record["number"].toInteger()), record["name"].toString(),
                                record["checksum_ok"].toBool(), record["iv"].toString()});
    }
    reading.trailing = result["trailing"].toInt();
    return reading;
}

// A storage folder of its own for one test, with the configuration that points at it. The folder
// is deleted with this object, so it has to outlive the encryptors and drivers that work on it.
struct Storage
{
    QTemporaryDir folder;
    DaemonConfig config;

    explicit Storage(const char *key = key128, EncryptionMode mode = EncryptionMode::AesCtr128)
    {
        // The closing slash matters: path() just appends to it, and stored() cuts off exactly this
        // many characters.
        config.storage = QFile::encodeName(folder.path()).toStdString() + "/";
        config.key = key;
        config.mode = mode;
    }
    std::string path(const std::string &relative) const { return config.storage + relative; }
    QString indexPath() const { return folder.filePath(".iv_list"); }
    // Encodes a path below the storage folder and returns the result without the folder. A name
    // not met before gets a record and the next number, so the order of these calls decides which
    // numbers a test expects.
    std::string stored(PathEncryptor &encryptor, const std::string &relative) const
    {
        const std::string result = encryptor.encodePath(path(relative));
        return result.substr(config.storage.size());
    }
};
} // namespace

class TestPathEncryptor : public QObject
{
    Q_OBJECT

private slots:
    void namesBecomeNumbersAndSurviveReload()
    {
        Storage storage;
        {
            PathEncryptor encryptor(storage.config);
            encryptor.initialise();
            QVERIFY(QFile::exists(storage.indexPath()));
            // Three new names take the numbers in the order they stand in the path: Reports 1,
            // 2026 2, plan.txt 3. In the next path only Archive is new, so it alone takes a
            // number, 4.
            QCOMPARE(storage.stored(encryptor, "Reports/2026/plan.txt"), std::string("1/2/3"));
            // One name has one number wherever it stands.
            QCOMPARE(storage.stored(encryptor, "Archive/2026/plan.txt"), std::string("4/2/3"));
            QCOMPARE(storage.stored(encryptor, "Reports"), std::string("1"));
        }
        // A second encryptor knows nothing but what the index holds. It decodes the old numbers,
        // and having loaded four names it gives the next new one 5.
        PathEncryptor reloaded(storage.config);
        QCOMPARE(reloaded.decodePath(storage.path("4/2/3")), storage.path("Archive/2026/plan.txt"));
        QCOMPARE(storage.stored(reloaded, "Reports/new"), std::string("1/5"));
    }

    void independentReaderAgrees_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("mode");
        QTest::newRow("128-bit key used twice") << QString(key128) << int(EncryptionMode::AesCtr128);
        QTest::newRow("256-bit key") << QString(key256) << int(EncryptionMode::AesCtr256);
    }

    void independentReaderAgrees()
    {
        QFETCH(QString, key);
        QFETCH(int, mode);
        // Holds the bytes that constData() points to; those of a temporary would be gone before
        // the storage is made.
        const QByteArray keyText = key.toLatin1();
        Storage storage(keyText.constData(), EncryptionMode(mode));
        // Names that are hard to keep: several bytes to a character, characters that Windows
        // forbids, one character beyond the basic plane, and one of 300 bytes, more than the 255
        // that Linux file systems commonly allow. On disk each is a short number, so the length
        // matters to the index alone.
        const QStringList names = {"plan.txt", "Größe ä ß", "a*b", "back\\slash", "日本語", "emoji 😀 face",
                                   QString(300, 'n'), "x"};
        std::string path;
        for (const QString &name : names)
            path += "/" + name.toStdString();
        {
            PathEncryptor encryptor(storage.config);
            encryptor.initialise();
            QCOMPARE(storage.stored(encryptor, path.substr(1)), std::string("1/2/3/4/5/6/7/8"));
        }
        // Loaded afresh, every name decodes in turn with the one name cipher.
        PathEncryptor reloaded(storage.config);
        // All eight names are decoded in one call. A cipher that carried something over from one
        // name to the next would spoil the later ones.
        QCOMPARE(QString::fromStdString(reloaded.decodePath(storage.path("1/2/3/4/5/6/7/8"))),
                 QString::fromStdString(storage.path(path.substr(1))));
        const IndexReading reading = readIndex(storage.indexPath(), key);
        QVERIFY2(reading.error.isEmpty(), qPrintable(reading.error));
        QCOMPARE(reading.trailing, 0);
        QCOMPARE(reading.records.size(), names.size());
        // Collects the ivs to show that no two records share one: a repeated iv would leave the
        // set smaller than the list of names.
        QSet<QString> ivs;
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(reading.records[i].number, quint32(i + 1));
            QCOMPARE(reading.records[i].name, names[i]);
            QVERIFY(reading.records[i].checksumOk);
            ivs.insert(reading.records[i].iv);
        }
        QCOMPARE(ivs.size(), names.size());
    }

    void cesu8SplitsCharactersBeyondTheBasicPlane()
    {
        // U+1F600 takes four bytes in UTF-8. CESU-8 writes its two UTF-16 halves, D83D and DE00,
        // as three bytes each: ed a0 bd and ed b8 80. Characters within the basic plane, as in the
        // third check, are the same in both.
        QCOMPARE(QByteArray::fromStdString(NameBytes::cesu8FromUtf8("\xf0\x9f\x98\x80")),
                 QByteArray::fromHex("eda0bdedb880"));
        QCOMPARE(NameBytes::utf8FromCesu8("\xed\xa0\xbd\xed\xb8\x80"), std::string("\xf0\x9f\x98\x80"));
        QCOMPARE(NameBytes::cesu8FromUtf8("Größe"), std::string("Größe"));
        // In turn: a byte that UTF-8 never uses, a slash written in two bytes instead of one, half
        // of a surrogate pair, and a three-byte character cut after its second byte.
        for (const char *bad : {"\xff", "\xc0\xaf", "\xed\xa0\xbd", "a\xe2\x82"})
            QVERIFY_THROWS_EXCEPTION(std::range_error, NameBytes::cesu8FromUtf8(bad));
    }

    void invalidUtf8FailsWithEinval()
    {
        Storage storage;
        PathEncryptor encryptor(storage.config);
        try {
            encryptor.encodePath(storage.path("ok/bad\xff"));
            QFAIL("invalid UTF-8 was encoded");
        } catch (const WindowsSysCall &error) {
            QCOMPARE(error.code, EINVAL);
        }
        // The valid component "ok" stands before the bad one, yet no index was made: the whole
        // path is checked before the first record is written.
        QVERIFY(!QFile::exists(storage.indexPath()));
    }

    void separatorsAndRoot()
    {
        Storage storage;
        PathEncryptor encryptor(storage.config);
        QCOMPARE(encryptor.encodePath(storage.config.storage), storage.config.storage);
        const std::string plain = encryptor.encodePath(storage.path("a/b"));
        // Empty components, from a leading, doubled or closing slash, are dropped, so this is the
        // same stored path as a/b and takes no new number.
        QCOMPARE(encryptor.encodePath(storage.path("/a//b/")), plain);
        // A path that does not begin with the storage folder is encoded as well, and comes back
        // relative, without its leading slash. The names are the same, so they keep the numbers 1
        // and 2.
        QCOMPARE(encryptor.encodePath("/a/b"), std::string("1/2"));
        QCOMPARE(encryptor.decodePath(storage.config.storage), storage.config.storage);
    }

    void specialComponentsStayInClear()
    {
        Storage storage;
        PathEncryptor encryptor(storage.config);
        // The dot components and the index's own name pass unchanged and use up no number, so b,
        // the next name after a, gets 2.
        QCOMPARE(storage.stored(encryptor, "a/./../.iv_list/b"), std::string("1/./../.iv_list/2"));
        QCOMPARE(encryptor.decodePath(storage.path("1/./../.iv_list/2")), storage.path("a/./../.iv_list/b"));
        // A marked component stays in clear wherever it stands; the others are encrypted alike on
        // every path.
        QCOMPARE(storage.stored(encryptor, "a/~$$report.docx"), std::string("1/~$$report.docx"));
        QCOMPARE(storage.stored(encryptor, "a/x.kelvaratest/b"), std::string("1/x.kelvaratest/2"));
        QCOMPARE(storage.stored(encryptor, "qt_temp.Xy/a"), std::string("qt_temp.Xy/1"));
        QCOMPARE(encryptor.decodePath(storage.path("qt_temp.Xy/1/~$$w")), storage.path("qt_temp.Xy/a/~$$w"));
        // An asterisk alone does not mark a component. The number is 3 because a and b are still
        // the only names numbered; none of the clear components above took one.
        QCOMPARE(storage.stored(encryptor, "star*"), std::string("3"));
    }

    // The number is taken from the start of the component in the manner of strtoul: blanks, a sign
    // and leading zeros are accepted, and text behind the digits is ignored. Where that gives no
    // number, or one without a record, the component comes back as it is stored.
    void storedComponentsDecodeLikeNumbers_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("clear");
        QTest::newRow("plain") << "2" << "second";
        QTest::newRow("leading zeros") << "0002" << "second";
        QTest::newRow("ten digits") << "0000000002" << "second";
        QTest::newRow("more than ten digits") << "00000000002" << "second";
        QTest::newRow("digits then text") << "2abc" << "second";
        QTest::newRow("blank and sign") << " +1" << "first";
        QTest::newRow("not a number") << "abc" << "abc";
        QTest::newRow("unknown number") << "999" << "999";
        // This is 2 to the power of 32, one more than a record number can hold. Cut to 32 bits it
        // would become 0, so the range has to be checked before the number is looked up.
        QTest::newRow("out of range") << "4294967296" << "4294967296";
        QTest::newRow("minus wraps to an unknown number") << "-1" << "-1";
    }

    void storedComponentsDecodeLikeNumbers()
    {
        QFETCH(QString, component);
        QFETCH(QString, clear);
        Storage storage;
        PathEncryptor encryptor(storage.config);
        // Gives first the number 1 and second the number 2, which the rows rely on.
        encryptor.encodePath(storage.path("first/second"));
        QCOMPARE(QString::fromStdString(encryptor.decodePath(storage.path("1/" + component.toStdString()))),
                 QString::fromStdString(storage.path("first/" + clear.toStdString())));
        // A listing decodes the entry name alone, to the same clear name.
        QCOMPARE(QString::fromStdString(encryptor.decodeName(component.toStdString())), clear);
    }

    void laterRecordWinsForItsChecksum()
    {
        Storage storage;
        {
            PathEncryptor encryptor(storage.config);
            encryptor.encodePath(storage.path("same"));
        }
        QFile file(storage.indexPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Reading to the end leaves the position there, so the write below appends a copy. Byte 0
        // is the lowest byte of the number, which makes the copy say that 7, too, is "same".
        QByteArray record = file.readAll();
        record[0] = 7;
        file.write(record);
        file.close();
        PathEncryptor reloaded(storage.config);
        // Encoding takes the number of the later record, while both numbers still decode to the
        // name, so entries stored under the old one stay readable. The next new name gets 8, one
        // above the highest number and not one above the count of names.
        QCOMPARE(storage.stored(reloaded, "same"), std::string("7"));
        QCOMPARE(reloaded.decodePath(storage.path("1/7")), storage.path("same/same"));
        QCOMPARE(storage.stored(reloaded, "other"), std::string("8"));
    }

    // Numbers far beyond the count of records (a foreign or damaged index) decode as well as the
    // ones given out in order, each time they are asked for.
    void numbersFarApartDecode()
    {
        Storage storage;
        {
            PathEncryptor encryptor(storage.config);
            encryptor.encodePath(storage.path("far"));
        }
        QFile file(storage.indexPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray record = file.readAll();
        // Fits an unsigned 32-bit number but not a signed one. The loop below writes it lowest
        // byte first, as the index stores it.
        const quint32 far = 4000000000u;
        for (int byte = 0; byte < 4; ++byte)
            record[byte] = char((far >> (8 * byte)) & 0xff);
        // Back to the start, so that the record is replaced and not followed by a second one.
        // Number 1 then has no record and decodes to itself.
        QVERIFY(file.seek(0));
        file.write(record);
        file.close();
        PathEncryptor reloaded(storage.config);
        // The second pass asks again for what was just answered, found or not, so an answer that
        // was remembered has to be as right as the first.
        for (int pass = 0; pass < 2; ++pass) {
            QCOMPARE(reloaded.decodeName("4000000000"), std::string("far"));
            QCOMPARE(reloaded.decodeName("1"), std::string("1"));
        }
        QCOMPARE(storage.stored(reloaded, "next"), std::string("4000000001"));
        QCOMPARE(storage.stored(reloaded, "far"), std::string("4000000000"));
        for (int pass = 0; pass < 2; ++pass) {
            QCOMPARE(reloaded.decodeName("4000000001"), std::string("next"));
            QCOMPARE(reloaded.decodeName("4000000000"), std::string("far"));
        }
    }

    void recordCutShortEndsTheLoad()
    {
        Storage storage;
        {
            PathEncryptor encryptor(storage.config);
            encryptor.encodePath(storage.path("kept/lost name"));
        }
        QFile file(storage.indexPath());
        const qint64 full = file.size();
        // Both cuts are measured from the full length, so the second takes 50 bytes more. The
        // record of "kept" stays whole in either case, and 2 is left without a name.
        for (const qint64 cut : {qint64(10), qint64(60)}) { // inside the name; inside the header
            QVERIFY(file.resize(full - cut));
            PathEncryptor reloaded(storage.config);
            QCOMPARE(reloaded.decodePath(storage.path("1/2")), storage.path("kept/2"));
        }
        // The damaged tail goes before the next record, so every record stays readable.
        PathEncryptor reloaded(storage.config);
        // The lost record no longer holds its number and no entry of the storage folder bears it,
        // so 2 is given out again.
        QCOMPARE(storage.stored(reloaded, "fresh"), std::string("2"));
        const IndexReading reading = readIndex(storage.indexPath(), key128);
        QVERIFY2(reading.error.isEmpty(), qPrintable(reading.error));
        QCOMPARE(reading.trailing, 0);
        QCOMPARE(reading.records.size(), 2);
        QCOMPARE(reading.records[0].name, QString("kept"));
        QCOMPARE(reading.records[1].name, QString("fresh"));
        QCOMPARE(reading.records[1].number, quint32(2));
        PathEncryptor again(storage.config);
        QCOMPARE(again.decodePath(storage.path("1/2")), storage.path("kept/fresh"));
    }

    // One damaged record of three: the records after it still decode, a new name takes a number none of
    // them has, and the index only grows.
    void aDamagedRecordCostsNoOtherRecord_data()
    {
        QTest::addColumn<int>("damage");
        QTest::addColumn<QString>("middle");
        QTest::newRow("length far past the end") << int(Damage::LengthFarTooLarge) << "second";
        QTest::newRow("length one short") << int(Damage::LengthOneShort) << "second";
        // The name decodes with one wrong letter and is used all the same, although its checksum
        // no longer fits. The entry stays reachable under that name, which is better than losing
        // it.
        QTest::newRow("a name byte") << int(Damage::NameByte) << "Recond";
        QTest::newRow("a checksum byte") << int(Damage::ChecksumByte) << "second";
        // Here the record itself cannot be recovered, so the entry shows its stored name, 2.
        QTest::newRow("bytes missing") << int(Damage::BytesMissing) << "2";
    }

    void aDamagedRecordCostsNoOtherRecord()
    {
        QFETCH(int, damage);
        QFETCH(QString, middle);
        Storage storage;
        {
            PathEncryptor encryptor(storage.config);
            QCOMPARE(storage.stored(encryptor, "first/second/third"), std::string("1/2/3"));
        }
        QFile file(storage.indexPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray intact = file.readAll();
        file.close();
        // Damages the second of the three records, so that there is a whole one on either side of
        // it.
        const QByteArray broken =
            NameIndexBytes::damaged(intact, NameIndexBytes::recordOffsets(intact).at(1), Damage(damage));
        // The file is emptied first, because the damaged content can be shorter than the intact
        // one and would otherwise leave old bytes at the end.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(broken) == broken.size());
        file.close();

        const std::string clear = "first/" + middle.toStdString() + "/third";
        {
            PathEncryptor reloaded(storage.config);
            QCOMPARE(reloaded.decodePath(storage.path("1/2/3")), storage.path(clear));
            // The third record still holds 3, so the new name gets 4 even where the record of 2
            // was lost.
            QCOMPARE(storage.stored(reloaded, "fourth"), std::string("4"));
        }
        const QByteArray grown = NameIndexBytes::contentOf(storage.indexPath());
        // The damaged bytes stay where they are and the new record goes behind them. This differs
        // from a record cut short at the end of the file, whose remains are removed before the
        // next one is written.
        QVERIFY(grown.startsWith(broken));
        PathEncryptor again(storage.config);
        QCOMPARE(again.decodePath(storage.path("1/2/3/4")), storage.path(clear + "/fourth"));
    }

    // The numbers of the storage folder are taken, whether the index still names them or not.
    void storedNumbersAreNeverGivenOut_data()
    {
        QTest::addColumn<bool>("indexKept");
        QTest::newRow("index missing") << false;
        QTest::newRow("index without those numbers") << true;
    }

    void storedNumbersAreNeverGivenOut()
    {
        QFETCH(bool, indexKept);
        Storage storage;
        {
            PathEncryptor encryptor(storage.config);
            QCOMPARE(storage.stored(encryptor, "kept"), std::string("1"));
        }
        if (!indexKept)
            QVERIFY(QFile::remove(storage.indexPath()));
        const QDir folder(storage.folder.path());
        // The highest number, 41, lies two folders deep, so looking at the top of the storage
        // folder alone would not find it. The next name has to get 42, whatever the index says.
        QVERIFY(folder.mkpath("1/9/41") && folder.mkpath("2") && folder.mkpath("7.tmp"));
        QVERIFY(NameIndexBytes::append(storage.folder.filePath("1/9/12"), "content"));
        PathEncryptor reloaded(storage.config);
        QCOMPARE(storage.stored(reloaded, "new"), std::string("42"));
        QCOMPARE(storage.stored(reloaded, "newer"), std::string("43"));
    }

    // A record whose name is no single component: the entry keeps its stored name, as an entry without
    // a record does, and the other names still decode.
    void decodedNamesThatAreNoComponentStayStored_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("a separator") << QByteArray("a/b");
        QTest::newRow("only a separator") << QByteArray("/");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("dot") << QByteArray(".");
        QTest::newRow("dot dot") << QByteArray("..");
        // The length is given because the constructor would otherwise stop at the NUL and leave
        // just "a".
        QTest::newRow("NUL") << QByteArray("a\0b", 3);
        QTest::newRow("not UTF-8") << QByteArray("a\xff");
        QTest::newRow("a lone surrogate") << QByteArray("a\xed\xa0\x80");
    }

    void decodedNamesThatAreNoComponentStayStored()
    {
        QFETCH(QByteArray, name);
        Storage storage;
        {
            PathEncryptor encryptor(storage.config);
            QCOMPARE(storage.stored(encryptor, "good/bad"), std::string("1/2"));
        }
        // The new record has the number that "bad" already has and comes later, so it decides what
        // 2 decodes to. The result is the stored name and not the earlier, valid "bad".
        QVERIFY(NameIndexBytes::append(storage.indexPath(), NameIndexBytes::record(2, name, key128)));
        PathEncryptor reloaded(storage.config);
        QCOMPARE(reloaded.decodeName("2"), std::string("2"));
        QCOMPARE(reloaded.decodePath(storage.path("1/2")), storage.path("good/2"));
        QCOMPARE(reloaded.decodeName("1"), std::string("good"));
    }

    void failedAppendGivesNoNumber()
    {
        Storage storage;
        // A folder in the place of the index cannot be opened for writing, not even by root, so
        // the record cannot be appended.
        QVERIFY(QDir(storage.folder.path()).mkdir(".iv_list"));
        PathEncryptor encryptor(storage.config);
        try {
            encryptor.encodePath(storage.path("name"));
            QFAIL("a name was stored without its record");
        } catch (const WindowsSysCall &error) {
            QCOMPARE(error.code, EIO);
        }
        QVERIFY(QDir(storage.indexPath()).removeRecursively());
        // The same encryptor goes on once the way is free. The failed attempt used up no number
        // and left no name behind, so the name gets 1 and exactly one record.
        QCOMPARE(storage.stored(encryptor, "name"), std::string("1"));
        QCOMPARE(readIndex(storage.indexPath(), key128).records.size(), 1);
    }

    void replacedIndexTakesTheNextRecords()
    {
        Storage storage;
        AesEncryptorFactory factory(decodeContentKey(key128), EncryptionMode::AesCtr128);
        Driver driver(storage.config, factory);
        driver.mounted();
        QCOMPARE(driver.getRealPath(storage.path("first")), storage.path("1"));
        // The client's clean-up writes the index anew and puts it in place of the old one.
        const QString copy = storage.folder.filePath("index.new");
        QVERIFY(QFile::copy(storage.indexPath(), copy));
        // The rename system call replaces the existing index in one step; QFile::rename would
        // refuse because the target exists.
        QCOMPARE(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(storage.indexPath()).constData()), 0);
        QCOMPARE(driver.getRealPath(storage.path("second")), storage.path("2"));
        // The index is read by its path. A record written to the old file, had the driver kept it
        // open, would be missing here.
        const IndexReading reading = readIndex(storage.indexPath(), key128);
        QVERIFY2(reading.error.isEmpty(), qPrintable(reading.error));
        QCOMPARE(reading.records.size(), 2);
        QCOMPARE(reading.records[1].name, QString("second"));
    }

    // Only what is made gets a record: a path that is looked at is found or not, and the index
    // stays as it was.
    void findingAPathMakesNoRecord()
    {
        Storage storage;
        PathEncryptor encryptor(storage.config);
        encryptor.initialise();
        QCOMPARE(storage.stored(encryptor, "Reports/2026/plan.txt"), std::string("1/2/3"));
        const QByteArray index = NameIndexBytes::contentOf(storage.indexPath());

        // Each component is looked up by itself, so the answer is 2/1 although no such path was
        // ever encoded. It says which stored path the names lead to, not that an entry exists
        // there.
        QCOMPARE(encryptor.findPath(storage.path("2026/Reports")), std::optional(storage.path("2/1")));
        QCOMPARE(encryptor.findPath(storage.path("")), std::optional(storage.path("")));
        QCOMPARE(encryptor.findPath(storage.path("Reports/~$$plan.txt")), std::optional(storage.path("1/~$$plan.txt")));
        QCOMPARE(encryptor.findPath(storage.path("Reports/unknown.txt")), std::nullopt);
        QCOMPARE(encryptor.findPath(storage.path("unknown/plan.txt")), std::nullopt);
        // Nothing is found because "relative" has no number, not because the storage folder is
        // missing in front: the next check finds a path without it.
        QCOMPARE(encryptor.findPath("relative/plan.txt"), std::nullopt);
        QCOMPARE(encryptor.findPath("Reports/plan.txt"), std::optional(std::string("1/3")));
        // A name that is not valid UTF-8 is an error and not merely a name that was not found.
        QVERIFY_THROWS_EXCEPTION(WindowsSysCall, encryptor.findPath(storage.path("bad\xff")));
        QCOMPARE(NameIndexBytes::contentOf(storage.indexPath()), index);

        // The names looked for are still new when they are made.
        QCOMPARE(storage.stored(encryptor, "Reports/unknown.txt"), std::string("1/4"));
        QCOMPARE(encryptor.findPath(storage.path("Reports/unknown.txt")), std::optional(storage.path("1/4")));
        QCOMPARE(readIndex(storage.indexPath(), key128).records.size(), 4);
    }

    // A path translated before is looked for anew in an index the client's clean-up put in place:
    // a name the new index lacks is not there, one it has is found under its number.
    void aReplacedIndexIsSearchedAnew()
    {
        Storage storage;
        AesEncryptorFactory factory(decodeContentKey(key128), EncryptionMode::AesCtr128);
        Driver driver(storage.config, factory);
        driver.mounted();
        QCOMPARE(driver.getRealPath(storage.path("first")), storage.path("1"));
        // Finds the path once before the index is replaced, so that a remembered translation would
        // show in the search below.
        QCOMPARE(driver.findRealPath(storage.path("first")), std::optional(storage.path("1")));
        const QString replacement = storage.folder.filePath("index.new");
        // The new index holds one record, which gives "other" the number 7; "first" is not in it.
        QVERIFY(NameIndexBytes::append(replacement, NameIndexBytes::record(7, "other", key128)));
        QVERIFY(QFile::remove(storage.indexPath()) && QFile::rename(replacement, storage.indexPath()));
        QCOMPARE(driver.findRealPath(storage.path("first")), std::nullopt);
        QCOMPARE(driver.findRealPath(storage.path("other")), std::optional(storage.path("7")));
        QCOMPARE(readIndex(storage.indexPath(), key128).records.size(), 1);
    }

    void keyMustGiveThirtyTwoBytes()
    {
        // Forty-eight hex digits make 24 bytes, which give 32 neither once nor twice. The second
        // key has the right length, but z is no hex digit. Both are refused on construction,
        // before a name could be written with them.
        Storage storage("00112233445566778899aabbccddeeff0011223344556677");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, PathEncryptor{storage.config});
        Storage bad("zz112233445566778899aabbccddeeff");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, PathEncryptor{bad.config});
    }
};

QTEST_GUILESS_MAIN(TestPathEncryptor)
#include "tst_pathencryptor.moc"

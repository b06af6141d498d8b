// The daemon's start: its environment, key decoding, log level and exit status.
#include "AesEncryptorFactory.h"
#include "DaemonConfig.h"
#include "DaemonProcess.h"
#include "DaemonStatus.h"

#include <QtTest>

#include <cstdlib>
#include <cstring>

using namespace halvorn::daemon;

// Test data cells are stored by metatype, so this declaration lets a whole QProcessEnvironment be
// one column of a table and come back through QFETCH.
Q_DECLARE_METATYPE(QProcessEnvironment)

class TestDaemonConfig : public QObject
{
    Q_OBJECT

    static void setAll(const QProcessEnvironment &environment)
    {
        // The tests that call DaemonConfig::load() do so inside this process, so they need its
        // real environment changed. Clearing these names first keeps a value set by an earlier
        // test from filling a gap the current one left on purpose, such as the missing
        // KELVARA_MOUNT in keyIsWipedWhenAnEarlierCheckFails().
        for (const char *name : {"KELVARA_STORAGE", "KELVARA_MOUNT", "KELVARA_METHOD", "KELVARA_KEY",
                                 "KELVARA_VOLUME_ICON", "KELVARA_BRAND", "KELVARA_NAME_INT", "KELVARA_QUOTA"})
            ::unsetenv(name);
        // setenv copies both strings, so the temporary byte arrays may go at the end of the
        // statement. The last argument makes it overwrite a value that is already there.
        for (const QString &name : environment.keys())
            ::setenv(name.toUtf8().constData(), environment.value(name).toUtf8().constData(), 1);
    }

    // Takes the environment by value and returns the changed copy, so one valid environment can
    // serve every row of a table unchanged.
    static QProcessEnvironment without(QProcessEnvironment environment, const QString &name)
    {
        environment.remove(name);
        return environment;
    }

    // Like without(), works on a copy. Calls can be nested to change two variables, and a name
    // that is already present gets the new value.
    static QProcessEnvironment with(QProcessEnvironment environment, const QString &name, const QString &value)
    {
        environment.insert(name, value);
        return environment;
    }

private slots:
    void badEnvironmentEndsWithExceptionStatus_data()
    {
        QTest::addColumn<QProcessEnvironment>("environment");
        QTest::addColumn<QString>("message");
        // The rows below start from this environment and mostly spoil one variable, so that the
        // start gets as far as the check that row is about.
        const QProcessEnvironment valid = DaemonRun::validEnvironment();
        QTest::newRow("nothing set") << QProcessEnvironment()
            << "main. Error Driver storage location not specified, use KELVARA_STORAGE environment variable to set.";
        // Two variables are bad here but the message is the one for the storage: an empty value
        // counts as a missing one, and the storage is reported before the mount.
        QTest::newRow("storage and mount empty")
            << with(with(valid, "KELVARA_STORAGE", ""), "KELVARA_MOUNT", "")
            << "main. Error Driver storage location not specified, use KELVARA_STORAGE environment variable to set.";
        QTest::newRow("no mount") << without(valid, "KELVARA_MOUNT")
            << "main. Error Mount point not specified, use KELVARA_MOUNT environment variable to set.";
        // The method name is compared with regard to case, and the message repeats the value as it
        // was given. A missing method, in the next row, has a message of its own.
        QTest::newRow("method in lower case") << with(valid, "KELVARA_METHOD", "aes_ctr_128")
            << "main. Error Encryption mode 'aes_ctr_128', use KELVARA_METHOD environment variable to set. "
               "Possible values are AES_CTR_128, AES_CTR_256";
        QTest::newRow("no method") << without(valid, "KELVARA_METHOD")
            << "main. Error buildEncryptorFactory: No encryption mode set";
        QTest::newRow("no key") << without(valid, "KELVARA_KEY")
            << "main. Error Encryption key not specified, use KELVARA_KEY environment variable to set.";
        // 31 digits make 15 whole pairs and a lone last digit that is dropped, so the complaint is
        // about 15 bytes and not about a bad digit.
        QTest::newRow("31 digits") << with(valid, "KELVARA_KEY", "00112233445566778899aabbccddeef")
            << "main. Error Invalid key size, expected 16 bytes got 15!";
        // The valid key has 32 digits, which is 16 bytes: enough for AES_CTR_128 but half of what
        // AES_CTR_256 needs.
        QTest::newRow("16 bytes for 256") << with(valid, "KELVARA_METHOD", "AES_CTR_256")
            << "main. Error Invalid key size, expected 32 bytes got 16!";
        QTest::newRow("g in key") << with(valid, "KELVARA_KEY", "g0112233445566778899aabbccddeeff")
            << "main. Error Encryption key contains non-hexadecimal character";
        QTest::newRow("quota letters") << with(valid, "KELVARA_QUOTA", "abc") << "main. Error invalid stoll argument";
        // An unset quota ends like one made of letters: the number conversion finds no digits in
        // either. There is no default.
        QTest::newRow("no quota") << without(valid, "KELVARA_QUOTA") << "main. Error invalid stoll argument";
        // Twenty nines exceed the largest 64-bit signed value, 9223372036854775807, and that has a
        // different message from text without a number.
        QTest::newRow("quota too large") << with(valid, "KELVARA_QUOTA", "99999999999999999999")
            << "main. Error stoll argument out of range";
        // The unchanged environment passes every check and fails only when connecting. This is
        // what lets the log tests use it and still see the daemon end by itself.
        QTest::newRow("nobody listens") << valid << "main. Error Unable to connect to pipe '\\\\.\\pipe\\kelvara-test-nobody': 2";
    }

    void badEnvironmentEndsWithExceptionStatus()
    {
        QFETCH(QProcessEnvironment, environment);
        QFETCH(QString, message);
        const DaemonRun run = DaemonRun::start(environment);
        QCOMPARE(run.exitCode, int(halvorn::daemon::api::Exception));
        // The message is searched for within the output because log records surround it. On
        // failure the whole output is printed.
        QVERIFY2(run.output.contains(message), qPrintable(run.output));
    }

    void logLevelFromEnvironment_data()
    {
        QTest::addColumn<QString>("level");
        // Tells a variable that is not set from one set to empty text. Both rows have an empty
        // level, but the daemon answers them with different notes.
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("debugShown");
        QTest::newRow("unset") << "" << false
            << "Log level not specified, logging to level INFO. Use environment variable KELVARA_LOG_LEVEL to "
               "specify the severity" << false;
        QTest::newRow("debug") << "debug" << true << "" << true;
        QTest::newRow("v") << "v" << true << "" << true;
        QTest::newRow("x") << "x" << true << "Invalid log level value, logging to level INFO. " << false;
        QTest::newRow("empty") << "" << true << "Invalid log level value, logging to level INFO. " << false;
        QTest::newRow("warning") << "Warning" << true << "" << false;
    }

    void logLevelFromEnvironment()
    {
        QFETCH(QString, level);
        QFETCH(bool, set);
        QFETCH(QString, note);
        QFETCH(bool, debugShown);
        QProcessEnvironment environment = DaemonRun::validEnvironment();
        // Inserting an empty level would already count as setting it, so the "unset" row must skip
        // the insertion.
        if (set)
            environment.insert("KELVARA_LOG_LEVEL", level);
        const DaemonRun run = DaemonRun::start(environment);
        QCOMPARE(run.exitCode, int(halvorn::daemon::api::Exception));
        if (!note.isEmpty())
            QVERIFY2(run.output.contains(note), qPrintable(run.output));
        // The mount point record is written at debug level, which makes it the probe: it has to
        // appear for "debug" and "v" and stay away for the others, including the invalid values
        // that fall back to INFO.
        QCOMPARE(run.output.contains("main: mountpoint: '/tmp/kelvara-mount'"), debugShown);
        // The failure is an error and shows at every level but fatal.
        QVERIFY2(run.output.contains("main. Error"), qPrintable(run.output));
    }

    void logFileGetsRecordsWithFunctionAndLine()
    {
        QTemporaryDir folder;
        const QString logFile = folder.filePath("daemon.log");
        QProcessEnvironment environment = DaemonRun::validEnvironment();
        environment.insert("KELVARA_LOG_FILE", logFile);
        const DaemonRun run = DaemonRun::start(environment);
        QCOMPARE(run.exitCode, int(halvorn::daemon::api::Exception));
        // Choosing a log file is still announced on the normal output, with the full path.
        QVERIFY(run.output.contains("Logging to file " + logFile));
        QFile file(logFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The record has to hold date, time with milliseconds, level, a number in brackets, then
        // function and line. The line is matched as any digits so that edits to main() do not
        // break the test.
        QVERIFY2(text.contains(QRegularExpression(
                     R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ERROR \[\d+\] \[main@\d+\] main\. Error Unable to connect)")),
                 qPrintable(text));
        // Two blanks follow INFO because level names are padded to the five characters of ERROR.
        QVERIFY2(text.contains("INFO  [") && text.contains("main: App starting"), qPrintable(text));
    }

    void quotaTakesLeadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("quota");
        QTest::newRow("trailing letters") << "12abc" << qint64(12);
        QTest::newRow("leading blank") << " 7" << qint64(7);
        QTest::newRow("negative") << "-5" << qint64(-5);
        // This is the upper end of the 64-bit range. It must come through without the out-of-range
        // error of the "quota too large" row.
        QTest::newRow("largest") << "9223372036854775807" << qint64(9223372036854775807LL);
    }

    void quotaTakesLeadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(qint64, quota);
        // The environment is set up again for each row, which also puts back the key that the
        // load() of the row before removed.
        setAll(with(DaemonRun::validEnvironment(), "KELVARA_QUOTA", text));
        QCOMPARE(qint64(DaemonConfig::load().quota), quota);
    }

    void loadReadsEveryVariable()
    {
        QProcessEnvironment environment = DaemonRun::validEnvironment();
        environment.insert("KELVARA_METHOD", "AES_CTR_256");
        environment.insert("KELVARA_BRAND", "Safe Drive");
        environment.insert("KELVARA_VOLUME_ICON", "/icons/drive.ico");
        setAll(environment);
        const DaemonConfig config = DaemonConfig::load();
        QCOMPARE(config.mode, EncryptionMode::AesCtr256);
        QCOMPARE(config.storage, std::string("/tmp/kelvara-storage/"));
        QCOMPARE(config.mount, std::string("/tmp/kelvara-mount"));
        // The key has 16 bytes although the mode is AES_CTR_256, and load() returns it all the
        // same: it hands the text on undecoded, and the size is checked later in the start.
        QCOMPARE(config.key, std::string("00112233445566778899aabbccddeeff"));
        QCOMPARE(config.brand, std::string("Safe Drive"));
        QCOMPARE(config.volumeIcon, std::string("/icons/drive.ico"));
        QCOMPARE(config.nameInt, std::string("kelvara-test-nobody"));
        QCOMPARE(config.quota, std::int64_t(1000000));
    }

    void keyIsWipedFromEnvironment()
    {
        setAll(DaemonRun::validEnvironment());
        // The pointer leads into the environment itself and is taken before load(), because
        // afterwards the name can no longer be looked up.
        const char *value = std::getenv("KELVARA_KEY");
        QVERIFY(value);
        // Measured before the wipe: once the bytes are zero, strlen() would give 0 and the loop
        // below would check nothing.
        const std::size_t length = std::strlen(value);
        const DaemonConfig config = DaemonConfig::load();
        QCOMPARE(config.key, std::string("00112233445566778899aabbccddeeff"));
        QVERIFY(!std::getenv("KELVARA_KEY"));
        // setenv's copy stays allocated; its bytes must be gone.
        for (std::size_t i = 0; i < length; ++i)
            QCOMPARE(int(value[i]), 0);
    }

    void keyIsWipedWhenAnEarlierCheckFails()
    {
        // With the mount missing, load() throws. The key must be gone even so, which means it has
        // to be taken out of the environment before any check can throw.
        setAll(without(DaemonRun::validEnvironment(), "KELVARA_MOUNT"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, DaemonConfig::load());
        QVERIFY(!std::getenv("KELVARA_KEY"));
    }

    void overlongValueReadsAsEmpty()
    {
        // 10000 characters are one too many: the value reads as empty and load() throws as for a
        // missing storage. The 9999 characters below are the longest value that is kept.
        setAll(with(DaemonRun::validEnvironment(), "KELVARA_STORAGE", QString(10000, 'a')));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, DaemonConfig::load());
        setAll(with(DaemonRun::validEnvironment(), "KELVARA_STORAGE", QString(9999, 'a')));
        QCOMPARE(DaemonConfig::load().storage.size(), std::size_t(9999));
    }

    void contentKeyDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("0a equals 00") << "0a00" << QByteArray::fromHex("0000");
        // In this decoding the letters count from 0, so A is 0 and F is 5 in either case: "ff1f"
        // gives 55 15, and "AFBE" gives 05 14.
        QTest::newRow("f is 5") << "ff1f" << QByteArray::fromHex("5515");
        QTest::newRow("A to F count from 0") << "AFBE" << QByteArray::fromHex("0514");
        // G continues the count with 6, so the pair is 6 * 16 + 0 = 96, or 60 in hexadecimal. The
        // lower-case g is refused, as nameKeyDigits() checks.
        QTest::newRow("G0 is 96") << "G0" << QByteArray::fromHex("60");
        // The backquote has character code 96, which is 31 past A. 31 * 16 is 1f0, and one byte
        // keeps f0.
        QTest::newRow("backquote is 31") << "`0" << QByteArray::fromHex("f0");
        QTest::newRow("white space skipped") << " 1 2\t34\n" << QByteArray::fromHex("1234");
        QTest::newRow("odd digit ignored") << "123" << QByteArray::fromHex("12");
        // The two digits are added and not merged bit by bit: 31 * 16 + 25 = 521, which is 209 in
        // hexadecimal, and the low byte is 09.
        QTest::newRow("low bits kept") << "`Z" << QByteArray::fromHex("09");
    }

    void contentKeyDigits()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const std::vector<unsigned char> key = decodeContentKey(text.toStdString());
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(key.data()), int(key.size())), bytes);
    }

    void nameKeyDigits()
    {
        // The name key is read as ordinary hexadecimal, so "0a" is 0a here where
        // decodeContentKey() gives 00. The two decoders must not be swapped, and G0 is an error
        // only in this one.
        const std::vector<unsigned char> key = decodeNameKey("0a Ff 10");
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(key.data()), int(key.size())), QByteArray::fromHex("0aff10"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, decodeNameKey("G0"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, decodeContentKey("g0"));
    }
};

QTEST_GUILESS_MAIN(TestDaemonConfig)
#include "tst_daemonconfig.moc"

/*
 * Checks what PasswordController puts on the clipboard and when it removes it, as seen by another
 * process, since xclip reads the selection and can also take it over. One logged-in fixture, a
 * stored password and a one-second time-out are set up once and shared by the tests. The tests
 * copy a value directly or have it fetched from the fake service, then compare the text and the
 * offered formats. cleanup() empties the clipboard of the program's own password and ends the
 * xclip that played the other program, so the next test starts without them.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

#include "ClientConfig.h"
#include "ControllerFixture.h"
#include "IAppConfig.h"
#include "TestApplication.h"

namespace {
// Windows clipboard monitors look for this format, and KDE's clipboard manager for the next one.
// Under X both show up as targets that xclip can list and read.
const QString excludeFormat = QStringLiteral("ExcludeClipboardContentFromMonitorProcessing");
const QString hintFormat = QStringLiteral("x-kde-passwordManagerHint");
const QPoint button(20, 20);

// Runs xclip against the clipboard while the event loop keeps running, so this program can answer
// xclip's requests for the data it owns.
QByteArray xclipOutput(const QStringList &arguments, bool *succeeded = nullptr)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), QStringList{"-selection", "clipboard"} + arguments);
    // waitForFinished() would stop the event loop here: xclip would wait for this program's data
    // and this program for xclip's end, until the time-out.
    const bool ended = xclip.waitForStarted(5000) &&
                       QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000);
    if (succeeded)
        *succeeded = ended && xclip.exitStatus() == QProcess::NormalExit && xclip.exitCode() == 0;
    return xclip.readAllStandardOutput();
}

QString clipboardText()
{
    bool ok = false;
    const QByteArray text = xclipOutput({"-o"}, &ok);
    // xclip fails when nobody offers text, so a cleared clipboard comes back as a null string,
    // which compares equal to an empty one.
    return ok ? QString::fromUtf8(text) : QString();
}

QStringList clipboardTargets()
{
    // TARGETS is the X selection target that lists the formats the owner offers, one on each line.
    return QString::fromLatin1(xclipOutput({"-t", "TARGETS", "-o"})).split('\n', Qt::SkipEmptyParts);
}
} // namespace

// The clipboard under a real X server, with xclip as the other program.
class TestPasswordClipboard : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ControllerFixture> f;
    std::unique_ptr<QProcess> otherProgram;
    int privateId = 0;

    PasswordController &controller() { return f->controller; }

    // xclip takes the clipboard with its own text and serves it until it is replaced.
    void otherProgramCopies(const QByteArray &text)
    {
        otherProgram = std::make_unique<QProcess>();
        // -quiet keeps xclip in the foreground. Otherwise it would move to the background, and
        // killing this process would not end the one that serves the text.
        otherProgram->start(QStringLiteral("xclip"), {"-quiet", "-selection", "clipboard", "-i"});
        QVERIFY(otherProgram->waitForStarted(5000));
        otherProgram->write(text);
        // xclip reads its input to the end before it takes the clipboard, so the channel has to be
        // closed. The change of owner comes some time later, hence the polling below.
        otherProgram->closeWriteChannel();
        QVERIFY(QTest::qWaitFor([&] { return clipboardText() == QString::fromUtf8(text); }, 10000));
    }

private slots:
    void initTestCase()
    {
        // On another platform plugin the clipboard would not be the X selection that xclip reads.
        // Skipping here skips all tests, so f is not used while it is null.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server (the test runs under xvfb-run)");
        f = std::make_unique<ControllerFixture>();
        QVERIFY2(f->service.loggedIn, qPrintable(f->service.loginError));
        controller().setView(&f->view);
        // One second keeps the tests short; their waits of up to 3 seconds for the password to go
        // depend on it.
        ClientConfig::instance()->appConfig()->setValue("password/timeoutSeconds", 1, false);
        FakePasswordEntry entry;
        entry.title = "Mail login";
        entry.username = "alice";
        entry.password = "from-the-service";
        privateId = f->service.store().addPassword(f->service.store().privateSafe(), entry);
    }

    void cleanup()
    {
        controller().clipboardCleanup();
        if (otherProgram) {
            otherProgram->kill();
            // Waits for the end of the process, because destroying a QProcess that still runs
            // gives a warning and kills it there.
            otherProgram->waitForFinished(5000);
            otherProgram.reset();
        }
    }

    void aCopiedPasswordCarriesBothMarksAndIsClearedAfterTheTimeOut()
    {
        controller().monitorPasswordInClipboard("pw-one", button);
        QCOMPARE(clipboardText(), QString("pw-one"));
        const QStringList targets = clipboardTargets();
        QVERIFY2(targets.contains(excludeFormat), qPrintable(targets.join(',')));
        QVERIFY(targets.contains(hintFormat));
        QCOMPARE(xclipOutput({"-t", excludeFormat, "-o"}), QByteArray("1"));
        QCOMPARE(xclipOutput({"-t", hintFormat, "-o"}), QByteArray("secret"));
        // Still within the one-second time-out, of which the xclip calls above have used a part,
        // so the password must not be gone yet.
        QTest::qWait(300);
        QVERIFY(controller().isPasswordInClipboard());
        QVERIFY(QTest::qWaitFor([&] { return !controller().isPasswordInClipboard(); }, 3000));
        QCOMPARE(clipboardText(), QString());
    }

    void quittingClearsTheProgramsPassword()
    {
        controller().monitorPasswordInClipboard("pw-two", button);
        QCOMPARE(clipboardText(), QString("pw-two"));
        // Called long before the time-out, so the clearing has to come from this call and not from
        // the timer.
        controller().clipboardCleanup();
        QCOMPARE(clipboardText(), QString());
    }

    void anotherProgramsTextSurvivesTheTimeOutAndTheQuit()
    {
        controller().monitorPasswordInClipboard("pw-three", button);
        QCOMPARE(clipboardText(), QString("pw-three"));
        otherProgramCopies("the other program's text");
        QVERIFY(QTest::qWaitFor([&] { return !controller().isPasswordInClipboard(); }, 3000));
        // Longer than the time-out, so a clearing that comes late would show. The controller may
        // clear only what it put there itself, both when the time is up and when it quits.
        QTest::qWait(1500);
        QCOMPARE(clipboardText(), QString("the other program's text"));
        controller().clipboardCleanup();
        QCOMPARE(clipboardText(), QString("the other program's text"));
    }

    void aCopiedUserNameCarriesNeitherMark()
    {
        controller().copyUsernameToClipboard(button, "8", 0, "alice@example.org");
        QCOMPARE(clipboardText(), QString("alice@example.org"));
        const QStringList targets = clipboardTargets();
        QVERIFY(!targets.contains(excludeFormat));
        QVERIFY(!targets.contains(hintFormat));
        // Copying also tells the view which entry was used: the id "8" and the 0 passed in above
        // come back as the remembered pair.
        QCOMPARE(f->view.remembered, (QPair<QString, int>("8", 0)));
        QCOMPARE(f->view.selectedRow, 4);
    }

    void copiesThePasswordFetchedFromTheService_data()
    {
        QTest::addColumn<bool>("gatewayPrivate");
        QTest::newRow("sync API") << false;
        QTest::newRow("gateway") << true;
    }
    void copiesThePasswordFetchedFromTheService()
    {
        QFETCH(bool, gatewayPrivate);
        // Selects the route for the fetch. The same stored password has to arrive through the sync
        // API and through the gateway.
        controller().getPasswordData()->privateSafeUsesTarvekFlag = gatewayPrivate;
        FileSafes safes;
        // Gives the controller the private safe's gateway id, so it has to be handed over before
        // the password is loaded.
        safes.fileSafes = {ControllerFixture::fileSafe("PRIVATE", "Private", ControllerFixture::privateGatewayId, -1)};
        controller().on_getFileSafes(safes);
        // The asterisks stand in for the password on the way in; the clipboard must end up with
        // the fetched text instead.
        controller().loadPasswordForClipboard(button, QString::number(privateId), 0, "******");
        QVERIFY(QTest::qWaitFor([&] { return controller().isPasswordInClipboard(); }, 10000));
        QCOMPARE(clipboardText(), QString("from-the-service"));
    }

    void aFailedFetchLeavesTheClipboardAlone_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("unknown password") << QString();
        QTest::newRow("secret that does not decrypt") << FakePasswords::syncApiRoot();
    }
    void aFailedFetchLeavesTheClipboardAlone()
    {
        QFETCH(QString, path);
        // The fixture is shared, and the gateway row of the test before leaves this flag set. The
        // scripted reply below lies on the sync API path, so the flag has to be off.
        controller().getPasswordData()->privateSafeUsesTarvekFlag = false;
        otherProgramCopies("kept text");
        // An empty path picks the first case, an id that the store does not have; the other case
        // uses the existing entry with a scripted reply.
        const int id = path.isEmpty() ? 999999 : privateId;
        f->service.resetRequests();
        // The envelope reports success for the right id, so the fetch itself goes through and the
        // failure has to come from the secret inside.
        if (!path.isEmpty())
            f->service.fake().scriptOnce(path + "/" + QString::number(id),
                                         FakeReply::success(QJsonObject{{"id", QString::number(id)},
                                                                        {"password", "0011"},
                                                                        {"transportIv", QString(32, '0')}}));
        controller().loadPasswordForClipboard(button, QString::number(id), 0, "******");
        QVERIFY(QTest::qWaitFor([&] { return f->service.requests().size() == 1; }, 10000));
        // The request has been seen by now, but its reply may still be on the way. This leaves the
        // controller time to handle it before the clipboard is checked.
        QTest::qWait(300);
        QVERIFY(!controller().isPasswordInClipboard());
        QCOMPARE(clipboardText(), QString("kept text"));
    }
};

KELVARA_UI_TEST_MAIN(TestPasswordClipboard)
#include "tst_passwordclipboard.moc"

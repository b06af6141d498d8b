// The password copied in the entry dialog, as another program reads the desktop's clipboard: under an X server,
// xclip finds the password after the copy and nothing once the clipboard's time-out has passed.
#include <QCheckBox>
#include <QProcess>
#include <QtTest>

#include "EntryDialogDriver.h"
#include "PasswordsPageFixture.h"
#include "TestApplication.h"

namespace {
// What another program reads from the clipboard; the event loop runs meanwhile, so this program can answer.
QString readByAnotherProgram()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!xclip.waitForStarted(10000))
        return QStringLiteral("<xclip did not start>");
    if (!QTest::qWaitFor([&xclip] { return xclip.state() == QProcess::NotRunning; }, 20000))
        return QStringLiteral("<xclip did not end>");
    // An empty clipboard has no text to give: xclip then ends with an error and prints nothing.
    return QString::fromUtf8(xclip.readAllStandardOutput());
}
} // namespace

class TestPasswordEntryClipboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<PasswordsPageFixture> f;

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        f = std::make_unique<PasswordsPageFixture>();
        QVERIFY2(f->window->isReady(), qPrintable(f->window->errorString()));
        QVERIFY(f->openPage(2));
    }

    void cleanupTestCase() { f.reset(); }

    void aPasswordCopiedInViewModeIsClearedAfterTheTimeOut()
    {
        const QString secret = QString::fromLatin1(PasswordsPageFixture::secret);
        int row = -1;
        for (int each = 0; each < f->model()->rowCount(); ++each)
            if (f->model()->item(each, 0)->text() == QStringLiteral("Mail login"))
                row = each;
        QVERIFY(row >= 0);
        QString copied;
        QVERIFY(EntryDialogDriver(f->page()).run([&] { f->page()->prepareForEdit(row, true); },
                                                 [&](CreateViewEditPasswordDialog *dialog) {
                                                     dialog->findChild<QCheckBox *>("showPwdCheckBox")->click();
                                                     QTest::mouseClick(EntryDialogDriver::button(dialog, "pwdCopyBtn"),
                                                                       Qt::LeftButton);
                                                     copied = readByAnotherProgram();
                                                     dialog->reject();
                                                 }));
        QCOMPARE(copied, secret);
        QTRY_COMPARE_WITH_TIMEOUT(readByAnotherProgram(), QString(), 20000);
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestPasswordEntryClipboard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_passwordentryclipboard.moc"

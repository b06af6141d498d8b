// The share link on the desktop's clipboard, as another program reads it: under an X server, each "Copy link"
// leaves exactly the link with its action, and leaving without a copy leaves what was there.
#include <QClipboard>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "DeepLinkCopyFrame.h"
#include "DeepLinkDialog.h"
#include "DeepLinkResultTO.h"
#include "DravoSession.h"
#include "ServerEntry.h"
#include "TestApplication.h"
#include "WhenDeepLinkDialogOpens.h"

namespace {

// Copies links in this process and reads them back through a separate xclip process, so the real X
// selection is tested and not Qt's own view of it. The program that owns an X selection has to
// answer each request itself, which is why the reader keeps the event loop turning. Each case arms
// its click first and then enters the modal dialog.
ServerEntry server(QStringLiteral("p"), QStringLiteral("g"), QStringLiteral("Service"),
                   QStringLiteral("https://api.example.test"), QStringLiteral("https://app.example.test:9443"), true);

// What another program reads from the clipboard; the event loop runs meanwhile, so this program can answer.
QString readByAnotherProgram()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                          QStringLiteral("clipboard")});
    // Failures come back as marker texts, so the caller's QCOMPARE prints them as the actual
    // value.
    if (!xclip.waitForStarted(10000))
        return QStringLiteral("<xclip did not start>");
    // A blocking waitForFinished would stop this process from answering xclip's request, and both
    // would wait for each other until the timeout.
    if (!QTest::qWaitFor([&xclip]() { return xclip.state() == QProcess::NotRunning; }, 20000))
        return QStringLiteral("<xclip did not end>");
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

} // namespace

class TestDeepLinkClipboard : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QString m_file;
    QMainWindow m_window;
    // Stays below m_window: members are destroyed in reverse order, so the notice goes before its
    // parent could delete it too.
    std::unique_ptr<QWidget> m_notice;

private slots:
    void initTestCase()
    {
        // On another platform plugin, such as offscreen, xclip could not see this program's
        // clipboard.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(m_folder.isValid());
        m_file = m_folder.filePath(QStringLiteral("plan.txt"));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        DravoSession::instance()->setServer(&server);
        m_window.resize(900, 600);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void copyLeavesExactlyTheLink_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        // The row counts the dialog's copy frames from 0. The link is the web address with its
        // port, the fixed path, the id Zk4 and the action.
        QTest::newRow("open") << 0 << "https://app.example.test:9443/r/#/deep-link/Zk4?action=open";
        QTest::newRow("preview") << 1 << "https://app.example.test:9443/r/#/deep-link/Zk4?action=preview";
        QTest::newRow("download") << 2 << "https://app.example.test:9443/r/#/deep-link/Zk4?action=download";
    }
    void copyLeavesExactlyTheLink()
    {
        QFETCH(int, row);
        QFETCH(QString, expected);
        whenDeepLinkDialogOpens([row](QDialog *dialog) {
            QTest::mouseClick(dialog->findChildren<DeepLinkCopyFrame *>().at(row)->copyLinkButton(), Qt::LeftButton);
        });
        DeepLinkDialog::showDeepLinkDialog(&m_window, m_notice, m_file, DeepLinkResultTO(QStringLiteral("Zk4")));
        QCOMPARE(readByAnotherProgram(), expected);
    }

    void cancelLeavesTheClipboard()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        // Proves that xclip sees the text before the dialog opens, so the last comparison has
        // meaning.
        QCOMPARE(readByAnotherProgram(), QStringLiteral("kept"));
        whenDeepLinkDialogOpens([](QDialog *dialog) {
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        });
        DeepLinkDialog::showDeepLinkDialog(&m_window, m_notice, m_file, DeepLinkResultTO(QStringLiteral("Zk4")));
        QCOMPARE(readByAnotherProgram(), QStringLiteral("kept"));
    }
};

KELVARA_UI_TEST_MAIN(TestDeepLinkClipboard)
#include "tst_deeplinkclipboard.moc"

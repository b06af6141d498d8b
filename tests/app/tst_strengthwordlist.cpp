#include <QtTest>

#include "FakeAccountEndpoints.h"
#include "LoginControllerHarness.h"
#include "PasswordStrength.h"
#include "StrengthWordList.h"

namespace {
// Strong by itself, weakest once it is a word of the installed list.
const QByteArray ListedWord = QByteArrayLiteral("quorvendalithsk");
} // namespace

// The application's word list behind whole logins against the fake: the first login of the process
// installs the service's list, a later one does not fetch it again.
class TestStrengthWordList : public QObject
{
    Q_OBJECT
private:
    StrengthWordList m_words;

    // Logs in a fresh controller over its own fake and returns how often that fake handed out the list.
    int wordListRequestsOfALogin()
    {
        LoginControllerHarness h(false, &m_words);
        if (!h.fixture.service.isReady()) {
            qWarning("fake service: %s", qPrintable(h.fixture.service.errorString()));
            return -1;
        }
        h.fixture.fake().account().setWordList(ListedWord + "\nalpha\n");
        h.start();
        QSignalSpy loggedIn(h.controller.get(), &LoginController::loggedIn);
        h.typeCredentials();
        h.controller->loginButtonClicked();
        if (!loggedIn.wait(60000) && loggedIn.isEmpty())
            return -1;
        return h.requestsTo(FakeAccountEndpoints::wordListPath());
    }

private slots:
    void initTestCase() { DatabaseTestSupport::createClientConfig(QStringLiteral("kelvara-strengthwordlist")); }

    void firstLoginInstallsTheServiceListAndALaterOneKeepsIt()
    {
        QVERIFY(!m_words.isGermanDictionaryLoaded());
        QVERIFY(estimatePasswordScore(QString::fromLatin1(ListedWord)) >= 3);

        QCOMPARE(wordListRequestsOfALogin(), 1);
        QVERIFY(m_words.isGermanDictionaryLoaded());
        QCOMPARE(estimatePasswordScore(QString::fromLatin1(ListedWord)), 0);

        QCOMPARE(wordListRequestsOfALogin(), 0);
        QVERIFY(m_words.isGermanDictionaryLoaded());
        QCOMPARE(estimatePasswordScore(QString::fromLatin1(ListedWord)), 0);
    }
};

QTEST_MAIN(TestStrengthWordList)
#include "tst_strengthwordlist.moc"

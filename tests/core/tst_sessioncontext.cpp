/*
 * Checks that the static SessionContext functions give empty answers without an installed session
 * and otherwise forward to it. The installed pointer is shared state, so each case installs what
 * it needs first.
 */
#include <QtTest>

#include "SessionContext.h"

class FixedContext : public ISessionContext
{
public:
    QString serverPrefix() const override { return QStringLiteral("PROD"); }
    QString userServerId() const override { return QStringLiteral("42"); }
    // The object's own address serves as a recognisable pointer; the test compares it and never
    // reads through it.
    const ServerEntry *server() const override { return reinterpret_cast<const ServerEntry *>(this); }
};

class TestSessionContext : public QObject
{
    Q_OBJECT
private slots:
    void answersEmptyWithoutSession()
    {
        SessionContext::install(nullptr);
        QVERIFY(SessionContext::serverPrefix().isEmpty());
        QVERIFY(SessionContext::userServerId().isEmpty());
        QVERIFY(SessionContext::server() == nullptr);
    }

    void forwardsToInstalledSession()
    {
        FixedContext context;
        SessionContext::install(&context);
        QCOMPARE(SessionContext::serverPrefix(), QStringLiteral("PROD"));
        QCOMPARE(SessionContext::userServerId(), QStringLiteral("42"));
        QVERIFY(SessionContext::server() == reinterpret_cast<const ServerEntry *>(&context));
        // The context lives on the stack, so it is uninstalled before it goes away.
        SessionContext::install(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestSessionContext)
#include "tst_sessioncontext.moc"

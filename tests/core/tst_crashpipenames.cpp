#include <QtTest>

#include "CrashPipeNames.h"

class TestCrashPipeNames : public QObject
{
    Q_OBJECT
private slots:
    // The escaped literals are easy to get wrong; compare with the raw form.
    void serverPipeJoinsPrefixAndName()
    {
        QCOMPARE(CrashPipeNames::pipePrefix, QStringLiteral(R"(\\.\pipe\)"));
        QCOMPARE(CrashPipeNames::serverPipe, QStringLiteral(R"(\\.\pipe\kvra-breakpad)"));
    }
};

QTEST_GUILESS_MAIN(TestCrashPipeNames)
#include "tst_crashpipenames.moc"

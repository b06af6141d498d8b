/*
 * Qt Test cases that pin down how Result, Callback, Nothing and the ErrorCode helpers behave
 * towards their callers. Callbacks are bound to methods of a recording QObject, invoked, and then
 * checked through the two lists that object fills. The checks follow the invocation directly with
 * no event loop in between, so delivery has to be synchronous. Test objects are local to their
 * slot, so the cases share no recorded state and do not depend on one another's order.
 */
#include <QtTest>

#include <QVariant>

#include "Callback.h"
#include "ErrorCode.h"
#include "Nothing.h"
#include "Result.h"

namespace {

struct Record {
    QString name;
    // The initializer keeps size defined when a Record is default-initialized.
    int size = 0;
};

// Has no Q_OBJECT macro, so its handlers are bound as plain member function pointers rather than
// as slots.
class Receiver : public QObject
{
public:
    void onResult(const Result<int> &result) { results.append(result); }
    void onResultWithExtras(const Result<int> &result, bool flag, int number, const QString &text)
    {
        results.append(result);
        // The bound extras are stored as one list per call, so a test can check both their order
        // and the number of calls.
        extras.append(QVariantList{flag, number, text});
    }
    void onRecord(const Result<Record> &result, const Record &record)
    {
        // Reduces the Record result to its size so that it fits the shared int list; the bound
        // record goes to extras, keeping the delivered and the bound values apart.
        results.append(Result<int>(result.value().size));
        extras.append(QVariantList{record.name, record.size});
    }
    // Records nothing itself; it forwards the value plus one, which shows that the result passed
    // through here.
    void onNested(const Result<int> &result, const Callback<int> &next) { next.invoke(Result<int>(result.value() + 1)); }

    QList<Result<int>> results;
    QList<QVariantList> extras;
};

} // namespace

class TestResults : public QObject
{
    Q_OBJECT
private slots:
    void defaultResultIsSuccess()
    {
        const Result<int> result;
        QVERIFY(result.isSuccess());
        QCOMPARE(result.errorCode(), ERR_NONE);
        QVERIFY(result.message().isEmpty());
        QCOMPARE(result.value(), 0);
    }

    // Qt Test runs this first and then calls the function of the same name without _data once per
    // row. The codes are stored as int to match the column type that QFETCH reads.
    void errorResultCarriesDefaultValue_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("aborted") << int(ERR_ABORTED);
        QTest::newRow("internal") << int(ERR_INTERNAL_ERROR);
        QTest::newRow("local data") << int(ERR_LOCAL_DATA);
    }

    void errorResultCarriesDefaultValue()
    {
        QFETCH(int, code);
        const Result<QString> result(static_cast<ErrorCode>(code), QStringLiteral("failed"));
        QVERIFY(!result.isSuccess());
        QCOMPARE(int(result.errorCode()), code);
        QCOMPARE(result.message(), QStringLiteral("failed"));
        // isNull() is stricter than isEmpty(): the value must be a default-constructed QString,
        // not merely an empty one.
        QVERIFY(result.value().isNull());
    }

    void valueResultIsSuccess()
    {
        const Result<QString> result(QStringLiteral("value"));
        QVERIFY(result.isSuccess());
        QCOMPARE(result.value(), QStringLiteral("value"));
    }

    void emptyCallbackDoesNothing()
    {
        const Callback<int> callback;
        QVERIFY(!callback.isSet());
        // There is nothing to assert after these three calls; the test passes if invoking an
        // unbound callback returns normally.
        callback.invoke(Result<int>(1));
        callback.invokeValue(2);
        callback.invokeError(ERR_TIMEOUT, QStringLiteral("Timeout"));
    }

    void callbackCallsReceiver()
    {
        Receiver receiver;
        const Callback<int> callback(&receiver, &Receiver::onResult);
        QVERIFY(callback.isSet());
        callback.invokeValue(7);
        callback.invokeError(ERR_TIMEOUT, QStringLiteral("Timeout"));
        QCOMPARE(receiver.results.size(), 2);
        QVERIFY(receiver.results[0].isSuccess());
        QCOMPARE(receiver.results[0].value(), 7);
        QCOMPARE(receiver.results[1].errorCode(), ERR_TIMEOUT);
        QCOMPARE(receiver.results[1].message(), QStringLiteral("Timeout"));
        // An error still delivers a readable value, the default 0 for int, so handlers can call
        // value() without checking first.
        QCOMPARE(receiver.results[1].value(), 0);
    }

    void callbackPassesExtrasInOrder()
    {
        Receiver receiver;
        const Callback<int> callback(&receiver, &Receiver::onResultWithExtras, true, 42, QStringLiteral("x"));
        callback.invokeValue(1);
        QCOMPARE(receiver.extras.size(), 1);
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into several macro arguments.
        QCOMPARE(receiver.extras[0], (QVariantList{true, 42, QStringLiteral("x")}));
    }

    void callbackCopiesBoundRecord()
    {
        Receiver receiver;
        Record record{QStringLiteral("before"), 3};
        const Callback<Record> callback(&receiver, &Receiver::onRecord, record);
        // Changing the original after binding must not reach the callback: the handler still sees
        // "before" and 3, while the 9 arrives separately as the result.
        record.name = QStringLiteral("after");
        callback.invokeValue(Record{QString(), 9});
        QCOMPARE(receiver.extras[0], (QVariantList{QStringLiteral("before"), 3}));
        QCOMPARE(receiver.results[0].value(), 9);
    }

    void callbackCanCarryAnotherCallback()
    {
        Receiver receiver;
        const Callback<int> inner(&receiver, &Receiver::onResult);
        const Callback<int> outer(&receiver, &Receiver::onNested, inner);
        // The outer call hands 1 and the inner callback to onNested, which invokes inner with 2;
        // onResult then appends that, giving exactly one entry.
        outer.invokeValue(1);
        QCOMPARE(receiver.results.size(), 1);
        QCOMPARE(receiver.results[0].value(), 2);
    }

    void callbackSkipsDestroyedReceiver()
    {
        // Allocated on the heap so that it can be destroyed while the callback and its copy still
        // exist.
        auto *receiver = new Receiver;
        const Callback<int> callback(receiver, &Receiver::onResult);
        const Callback<int> copy = callback;
        delete receiver;
        callback.invokeValue(1);
        copy.invokeError(ERR_ABORTED, QString());
        // isSet() reports that a receiver was bound, not that it is still alive, so it stays true
        // after the deletion.
        QVERIFY(callback.isSet());
    }

    void nothingAcceptsEveryObject()
    {
        Nothing nothing;
        QVERIFY(nothing.loadFromJsonObject(QJsonObject()));
        // Even an object with unrelated keys, including a status of 500, must load and leave the
        // error string empty.
        QVERIFY(nothing.loadFromJsonObject(QJsonObject{{"status", 500}, {"anything", "x"}}));
        QVERIFY(nothing.errorString().isEmpty());
        const EmptyResult result;
        QVERIFY(result.isSuccess());
    }

    // Fixes the numeric values of selected codes, so inserting or reordering enumerators in a way
    // that shifts them fails here.
    void errorCodeValues_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("value");
        QTest::newRow("none") << int(ERR_NONE) << 0;
        QTest::newRow("not found") << int(ERR_NOT_FOUND) << 31;
        QTest::newRow("encryption failed") << int(ERR_ENCRYPTION_FAILED) << 33;
        QTest::newRow("critical status") << int(ERR_CRITICAL_STATUS) << 35;
        QTest::newRow("local data") << int(ERR_LOCAL_DATA) << 37;
    }

    void errorCodeValues()
    {
        QFETCH(int, code);
        QFETCH(int, value);
        QCOMPARE(code, value);
    }

    void errorCodeTexts()
    {
        QCOMPARE(ErrorCodes::text(ERR_TIMEOUT), QStringLiteral("request timed out"));
        QCOMPARE(ErrorCodes::text(ERR_CRITICAL_STATUS), QStringLiteral("critical HTTP status"));
        // 32 has no text of its own, so the fallback with the number in it is expected.
        QCOMPARE(ErrorCodes::text(static_cast<ErrorCode>(32)), QStringLiteral("unknown error code 32"));
    }

    void errorCodeTravelsInQVariant()
    {
        // Must come before the lookup by name, which finds only types whose name has been
        // registered.
        ErrorCodes::registerMetaType();
        QCOMPARE(QMetaType::fromName("ErrorCode"), QMetaType::fromType<ErrorCode>());
        const QVariant variant = QVariant::fromValue(ERR_SSL);
        QCOMPARE(variant.value<ErrorCode>(), ERR_SSL);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include that follows is
// required because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestResults)
#include "tst_results.moc"

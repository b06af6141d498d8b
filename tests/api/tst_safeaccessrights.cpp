/*
 * Checks the numeric role values, the permission rules, the role names and the meta-object data of
 * SafeAccessRights. Apart from the meta-object check, each test is driven by a _data method that
 * QTest runs first and whose rows it then feeds in one by one through QFETCH. Where a value is
 * refused, a LogCapture created just before the call shows that the refusal is also logged. No
 * state is kept between rows.
 */
#include <QtTest>

#include "LogCapture.h"
#include "SafeAccessRights.h"

using Role = SafeAccessRights::UserRole;
using Op = SafeAccessRights::Operations;

// Needed for the Role columns below: QTest stores each cell by its meta type.
Q_DECLARE_METATYPE(Role)
Q_DECLARE_METATYPE(Op)

class TestSafeAccessRights : public QObject
{
    Q_OBJECT
private slots:
    void validRoles_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("below range") << -2 << false;
        QTest::newRow("private or mail-in") << -1 << true;
        // Zero lies between the valid values -1 and 1, so a plain range check from -1 to 6 would
        // wrongly accept it.
        QTest::newRow("undefined") << 0 << false;
        QTest::newRow("administrator") << 1 << true;
        QTest::newRow("updater") << 6 << true;
        QTest::newRow("invalid") << 7 << false;
        QTest::newRow("far above") << 99 << false;
    }

    void validRoles()
    {
        QFETCH(int, value);
        QFETCH(bool, valid);
        QCOMPARE(SafeAccessRights::isValidRole(value), valid);
        // Created after the isValidRole call, so that only messages from toUserRole can count.
        LogCapture log;
        const Role role = SafeAccessRights::toUserRole(value);
        const QString complaint =
            QStringLiteral("SafeAccessRights::toUserRole: invalid as user role is bogus: %1").arg(value);
        if (valid) {
            QCOMPARE(int(role), value);
            QVERIFY(!log.contains(complaint));
        } else {
            QCOMPARE(role, Role::Invalid);
            // Exactly one message: neither silence nor a repeated complaint passes.
            QCOMPARE(log.count(complaint), 1);
        }
    }

    // The whole permission table, one row per role, operations in their numeric order.
    void permissionTable_data()
    {
        QTest::addColumn<Role>("role");
        // QTest turns a string literal streamed into a row into a QString, so the column has to be
        // of that type.
        QTest::addColumn<QString>("allowed");
        QTest::newRow("private") << Role::PrivateOrMailInUser << "YYYYYYYYYYYYYY";
        QTest::newRow("administrator") << Role::Administrator << "YYYYYYYYYYYYYY";
        QTest::newRow("editor") << Role::Editor << "YYYYYYYYYYYYYY";
        // The n-th letter stands for the n-th operation counted from OPERATION_MIN. This row
        // differs from the viewer's only in the third letter, which is refused here. A new
        // operation within the range lengthens the built string, so every row then needs another
        // letter.
        QTest::newRow("restricted viewer") << Role::RestrictedViewer << "YY--Y----Y---Y";
        QTest::newRow("viewer") << Role::Viewer << "YYY-Y----Y---Y";
        QTest::newRow("archiver") << Role::Archiver << "YYYYYY--YYYYYY";
        QTest::newRow("updater") << Role::Updater << "YYYYYYYYYYYYYY";
    }

    void permissionTable()
    {
        QFETCH(Role, role);
        QFETCH(QString, allowed);
        QString actual;
        for (int op = int(Op::OPERATION_MIN); op <= int(Op::OPERATION_MAX); ++op)
            actual += SafeAccessRights::isOperationAllowed(Op(op), role) ? QLatin1Char('Y') : QLatin1Char('-');
        QCOMPARE(actual, allowed);
        // UNDEFINED is refused even to roles whose row is all Y.
        QVERIFY(!SafeAccessRights::isOperationAllowed(Op::UNDEFINED, role));
    }

    void bogusRolesAreRefusedAndLogged_data()
    {
        QTest::addColumn<Role>("role");
        QTest::newRow("invalid") << Role::Invalid;
        QTest::newRow("undefined") << Role::Undefined;
        // A number that no row of validRoles accepts, forced in by a cast; the log must then end
        // in "bogus: 42".
        QTest::newRow("out of range") << Role(42);
    }

    void bogusRolesAreRefusedAndLogged()
    {
        QFETCH(Role, role);
        for (int op = int(Op::OPERATION_MIN); op <= int(Op::OPERATION_MAX); ++op) {
            // A fresh capture for each operation keeps the expected count at 1; one spanning the
            // loop would gather a message per operation.
            LogCapture log;
            QVERIFY(!SafeAccessRights::isOperationAllowed(Op(op), role));
            QCOMPARE(log.count(QStringLiteral("SafeAccessRights::isOperationAllowed: not allowed as user role is "
                                              "bogus: %1")
                                   .arg(int(role))),
                     1);
        }
    }

    void roleNames_data()
    {
        QTest::addColumn<Role>("role");
        QTest::addColumn<QString>("name");
        QTest::newRow("private") << Role::PrivateOrMailInUser << "";
        QTest::newRow("undefined") << Role::Undefined << "";
        QTest::newRow("administrator") << Role::Administrator << "Administrator";
        QTest::newRow("editor") << Role::Editor << "Editor";
        QTest::newRow("restricted viewer") << Role::RestrictedViewer << "Restricted Viewer";
        QTest::newRow("viewer") << Role::Viewer << "Viewer";
        // The shown name differs from the enumerator Archiver, so it can't be derived from the
        // enumeration's key.
        QTest::newRow("archiver") << Role::Archiver << "Archivist";
        QTest::newRow("updater") << Role::Updater << "Updater";
        QTest::newRow("invalid") << Role::Invalid << "";
    }

    void roleNames()
    {
        QFETCH(Role, role);
        QFETCH(QString, name);
        QCOMPARE(SafeAccessRights::roleName(role), name);
    }

    void metaObjectNamesTheEnumerations()
    {
        const QMetaObject &meta = SafeAccessRights::staticMetaObject;
        QCOMPARE(QString::fromLatin1(meta.className()), QStringLiteral("SafeAccessRights"));
        const QMetaEnum roles = meta.enumerator(meta.indexOfEnumerator("UserRole"));
        // An unknown enumeration name gives index -1 and an invalid QMetaEnum, which is ruled out
        // before its keys are used.
        QVERIFY(roles.isValid());
        QVERIFY(roles.isScoped());
        QCOMPARE(roles.keyToValue("Archiver"), 5);
        const QMetaEnum operations = meta.enumerator(meta.indexOfEnumerator("Operations"));
        // keyToValue gives -1 for an unknown key or an invalid enumeration, so this one comparison
        // covers both.
        QCOMPARE(operations.keyToValue("OPEN_URL"), 13);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSafeAccessRights)
#include "tst_safeaccessrights.moc"

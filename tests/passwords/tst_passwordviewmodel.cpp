/*
 * Checks a password view model as a plain value object: how it compares, what its bulk setter
 * resets or keeps, and how it passes through QVariant. Two free functions that turn safe types
 * into text and back into a yes or no are tested by table, each with a _data slot that fills the
 * rows before the matching test reads them. The other tests build their models through one helper,
 * so objects made with the same safe id and category start out equal. Log lines are checked too,
 * so their wording is part of what is fixed here.
 */
#include <QtTest>

#include "LogCapture.h"
#include "PasswordViewModel.h"

namespace {
PasswordViewModel entry(int safeId, const QString &category = QStringLiteral("Mail"))
{
    return PasswordViewModel("Title", "secret", "https://example.org", "alice", "note", category, "Safe",
                             PasswordViewModel::TEAM, safeId, PasswordViewModel::EDIT);
}
} // namespace

class TestPasswordViewModel : public QObject
{
    Q_OBJECT
private slots:
    void safeTypeText_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("private") << 0 << "PRIVATE";
        QTest::newRow("team") << 1 << "TEAM";
        // Numbers outside the two known types give an empty string, both above the range and below
        // it.
        QTest::newRow("two") << 2 << "";
        QTest::newRow("minus one") << -1 << "";
    }
    void safeTypeText()
    {
        QFETCH(int, type);
        QTEST(safeTypeToString(type), "text");
    }

    void teamSafeTypeIsExact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("team");
        QTest::newRow("TEAM") << "TEAM" << true;
        QTest::newRow("Team") << "Team" << false;
        QTest::newRow("team") << "team" << false;
        QTest::newRow("PRIVATE") << "PRIVATE" << false;
        // The match is exact: neither letter case nor surrounding blanks are evened out first.
        QTest::newRow("padded") << " TEAM" << false;
    }
    void teamSafeTypeIsExact()
    {
        QFETCH(QString, text);
        QTEST(isTeamSafeType(text), "team");
    }

    void equalityIgnoresIdsButNeedsASafe()
    {
        PasswordViewModel first = entry(5);
        PasswordViewModel second = entry(5);
        // Password id, version and row all differ here and the two still compare equal; the
        // changed comment alone then makes them unequal.
        first.setPasswordId("1");
        second.setPasswordId("2");
        second.setVersion(9);
        second.setRow(3);
        QVERIFY(first == second);
        second.setComment("other");
        QVERIFY(first != second);

        // A safe id of -1 makes an entry unequal to everything, even to itself, so a search by ==
        // can't find such an entry.
        const PasswordViewModel noSafe = entry(-1);
        QVERIFY(!(noSafe == entry(-1)));
        QVERIFY(!(noSafe == noSafe));
        QVERIFY(!(entry(5) == entry(6)));
    }

    void setAllResetsCategoryTracking()
    {
        // Every tracked field gets a non-default value first, so a reset by setAll would show up
        // below.
        PasswordViewModel model = entry(5, "Old");
        model.setPasswordId("77");
        model.setVersion(4);
        model.setSavedCategory("12");
        model.setRow(8);
        model.setCategoryChanged(true);
        model.setAll("T", "p", "u", "n", "c", "Bank", "S", PasswordViewModel::PRIVATE, 3, PasswordViewModel::VIEW);
        QCOMPARE(model.getCategory(), QString("Bank"));
        QCOMPARE(model.getInitialCategory(), QString("Bank"));
        QVERIFY(!model.isCategoryChanged());
        QVERIFY(model.isPrivate());
        QCOMPARE(model.getSafeId(), 3);
        // What setAll leaves alone.
        QCOMPARE(model.getPasswordId(), QString("77"));
        QCOMPARE(model.getVersion(), 4);
        QCOMPARE(model.getSavedCategory(), QString("12"));
        QCOMPARE(model.getRow(), 8);

        LogCapture log;
        // setCategory moves only the current category. The initial one stays "Bank" and the
        // changed flag stays false until setCategoryChanged is called separately.
        model.setCategory("Travel");
        QCOMPARE(model.getCategory(), QString("Travel"));
        QCOMPARE(model.getInitialCategory(), QString("Bank"));
        QVERIFY(!model.isCategoryChanged());
        QVERIFY(log.contains("PasswordViewModel::setCategory: Updated category"));
        model.setCategoryChanged(false);
        QVERIFY(log.contains("PasswordViewModel::setCategoryChanged: Category unchanged"));
        model.setCategoryChanged(true);
        QVERIFY(log.contains("PasswordViewModel::setCategoryChanged: Category changed"));
        QVERIFY(model.isCategoryChanged());
    }

    void constructorStartsEmpty()
    {
        const PasswordViewModel model = entry(5);
        QVERIFY(model.getPasswordId().isEmpty());
        QVERIFY(model.getSavedCategory().isEmpty());
        QCOMPARE(model.getRow(), 0);
        QCOMPARE(model.getVersion(), 0);
        QCOMPARE(model.getViewMode(), int(PasswordViewModel::EDIT));
        QVERIFY(!model.isPrivate());
        QCOMPARE(model.getPassword(), QString("secret"));
    }

    void travelsInVariants()
    {
        // The lookup by type name below finds only registered types, so registration has to come
        // first.
        registerPasswordViewModelMetaTypes();
        PasswordViewModel model = entry(5);
        model.setPasswordId("42");
        const QVariant held = QVariant::fromValue(model);
        QCOMPARE(held.value<PasswordViewModel>().getPasswordId(), QString("42"));
        QVERIFY(held.value<PasswordViewModel>() == model);
        QCOMPARE(QMetaType::fromName("PasswordViewModel"), QMetaType::fromType<PasswordViewModel>());
        const QVariant type = QVariant::fromValue(PasswordViewModel::TEAM);
        QCOMPARE(type.toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPasswordViewModel)
#include "tst_passwordviewmodel.moc"

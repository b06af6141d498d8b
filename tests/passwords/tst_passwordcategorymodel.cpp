/*
 * Drives PasswordCategoryModel, which keeps the categories of each safe with their ids and sizes,
 * and checks its return values together with the log lines of the odd cases. init() builds a new
 * model with a private and a team safe and no categories, so the tests do not depend on each
 * other. They fill it by setting, increasing or creating categories and read it back through the
 * lookups. The private safe's display name lives outside the model and is changed by adding a
 * private safe, which is why initTestCase checks it before init() has run.
 */
#include <QtTest>

#include "LogCapture.h"
#include "PasswordCategoryModel.h"

namespace {
constexpr int privateSafe = 0;
constexpr int teamSafe = 12;
} // namespace

class TestPasswordCategoryModel : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<PasswordCategoryModel> model;

private slots:
    void initTestCase()
    {
        // Before init: no private safe has been registered in this process yet.
        QCOMPARE(privateDisplayName, QString("Private Safe"));
        PasswordCategoryModel other;
        other.addSafe("Team", "Team", teamSafe, false, 1);
        QCOMPARE(privateDisplayName, QString("Private Safe"));
        // Adding the private safe replaces the shared display name with the first argument, not
        // the second; adding the team safe above left it alone.
        other.addSafe("Mein Safe", "Privat", privateSafe, true, 1);
        QCOMPARE(privateDisplayName, QString("Mein Safe"));
    }

    void init()
    {
        model = std::make_unique<PasswordCategoryModel>();
        model->addSafe("private", "My private safe", privateSafe, true, 1);
        model->addSafe("Team", "", teamSafe, false, 3);
    }

    void safesAreSortedByName()
    {
        model->addSafe("Alpha", "A", 20, false, 2);
        QCOMPARE(model->safeCount(), 3);
        QCOMPARE(model->getSafeName(20), QString("Alpha"));
        QCOMPARE(model->getSafeRole(teamSafe), SafeAccessRights::UserRole(3));
        // An unknown safe id is no error here: the role is Undefined and the name is empty.
        QCOMPARE(model->getSafeRole(99), SafeAccessRights::UserRole::Undefined);
        QVERIFY(model->getSafeName(99).isEmpty());
        model->increaseCategorySize(20, "Mail", 1);
        model->increaseCategorySize(teamSafe, "Mail", 2);
        model->increaseCategorySize(privateSafe, "Mail", 3);
        // The safes were added as private, Team, Alpha, with rising ids 0, 12 and 20. The expected
        // order is the exact reverse, so neither insertion nor id order could pass by chance.
        QStringList order;
        for (const PasswordSafeEntry &safe : model->getSafesWithCategory("Mail"))
            order.append(safe.name);
        // Upper case sorts before lower case.
        QCOMPARE(order, QStringList({"Alpha", "Team", "private"}));
    }

    void categoryNameRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<PasswordCategoryModel::CategoryNameError>("error");
        using E = PasswordCategoryModel::CategoryNameError;
        QTest::newRow("128 characters") << QString(128, 'a') << E::NONE;
        QTest::newRow("129 characters") << QString(129, 'a') << E::LENGTH;
        // This name breaks two rules, 129 characters and a colon. LENGTH is expected, so the
        // length is checked before the characters.
        QTest::newRow("129 with a colon") << QString(128, 'a') + ":" << E::LENGTH;
        QTest::newRow("colon") << "a:b" << E::SPECIAL;
        // Gives nine rows, one for each character, each placed after a harmless "x".
        const QString forbidden = QStringLiteral("\\/:?<>|*\"");
        for (QChar c : forbidden)
            QTest::newRow(qPrintable(QStringLiteral("forbidden %1").arg(c))) << QString("x") + c << E::SPECIAL;
        QTest::newRow("same except case") << "mAIL" << E::NAME;
        QTest::newRow("new") << "Travel" << E::NONE;
    }
    void categoryNameRules()
    {
        // Id 5 with size 0: a category without entries still blocks its name, and "mAIL" clashes
        // with "Mail" because case is ignored.
        model->setCategorySize(teamSafe, "Mail", 5, 0);
        QFETCH(QString, name);
        QTEST(model->validateCategoryName(name, teamSafe), "error");
        // The name is compared only with those of the given safe, so "mail" is free in safe 99,
        // which the model does not know.
        QCOMPARE(model->validateCategoryName("mail", 99), PasswordCategoryModel::CategoryNameError::NONE);
    }

    // One increase creates the category with size 1, so one decrease empties it and returns true.
    // In the private safe the category then disappears, while the team safe keeps it with its id
    // 8.
    void emptyingAPrivateCategoryRemovesIt()
    {
        model->increaseCategorySize(privateSafe, "Mail", 7);
        model->increaseCategorySize(teamSafe, "Mail", 8);
        QVERIFY(model->decreaseCategorySize(privateSafe, "Mail"));
        QVERIFY(model->isNewCategory(privateSafe, "Mail"));
        QVERIFY(model->decreaseCategorySize(teamSafe, "Mail"));
        QVERIFY(!model->isNewCategory(teamSafe, "Mail"));
        QCOMPARE(model->getIdForCategoryName(teamSafe, "Mail"), 8);
    }

    // The return value says whether the category is now empty. Mail goes from 0 to -1, is set back
    // to 0 and gives true; Bank goes from 2 to 1 and gives false. An unknown name or safe gives
    // false as well, and only the log tells these cases apart.
    void decreasingBelowZero()
    {
        model->setCategorySize(teamSafe, "Mail", 8, 0);
        LogCapture log;
        QVERIFY(model->decreaseCategorySize(teamSafe, "Mail"));
        QVERIFY(log.contains("PasswordCategoryModel::decreaseCategorySize - size of category name 'Mail' "
                             "(passwordSafeId: 12) below zero after decrease, setting to 0"));
        QVERIFY(log.contains("PasswordCategoryModel::decreaseCategorySize: Decreased category size for category name "
                             "'Mail' (passwordSafeId: 12) to 0"));
        model->setCategorySize(teamSafe, "Bank", 9, 2);
        QVERIFY(!model->decreaseCategorySize(teamSafe, "Bank"));
        QVERIFY(!model->decreaseCategorySize(teamSafe, "Unknown"));
        QVERIFY(log.contains("category name doesn't exist in this safe: 'Unknown' (passwordSafeId: 12)"));
        QVERIFY(!model->decreaseCategorySize(99, "Mail"));
        QVERIFY(log.contains("PasswordCategoryModel::decreaseCategorySize: category name doesn't exist: 'Mail' "
                             "(passwordSafeId: 99)"));
    }

    void lookups()
    {
        LogCapture log;
        // Has to come before the first setCategorySize(): with no names stored the model logs a
        // different message than for a name missing among others. Both return 0, which therefore
        // means "not found".
        QCOMPARE(model->getIdForCategoryName(teamSafe, "Mail"), 0);
        QVERIFY(log.contains("PasswordCategoryModel::getIdForCategoryName: There are no category names in the lookup "
                             "table _categoryNameIdLookup"));
        model->setCategorySize(teamSafe, "Mail", 5, 1);
        QCOMPARE(model->getIdForCategoryName(teamSafe, "Bank"), 0);
        QVERIFY(log.contains("PasswordCategoryModel::getIdForCategoryName: No entry for category 'Bank'"));
        QCOMPARE(model->getIdForCategoryName(99, "Mail"), 0);
        QCOMPARE(model->getCategoryNameForId(teamSafe, 5), QString("Mail"));
        QVERIFY(model->getCategoryNameForId(teamSafe, 6).isEmpty());
        QVERIFY(model->getCategoryNameForId(99, 5).isEmpty());
        QVERIFY(model->containsCategory(teamSafe, "Mail", false));
        QVERIFY(!model->containsCategory(privateSafe, "Mail", false));
        // With true as the last argument the other safes are searched too, so Mail is found from
        // the private safe although only the team safe has it.
        QVERIFY(model->containsCategory(privateSafe, "Mail", true));
        QVERIFY(!model->containsCategory(privateSafe, "Bank", true));
        model->setCategorySize(privateSafe, "Bank", 3, 1);
        QStringList all = model->getAllCategoryNames();
        // Sorted here because the test does not count on the order in which the model returns the
        // names.
        all.sort();
        QCOMPARE(all, QStringList({"Bank", "Mail"}));
        QVERIFY(model->getCategoryNames(99).isEmpty());
        QVERIFY(log.contains("PasswordCategoryModel::getCategoryNames: Unknown safe: 99"));
    }

    void createReplacesTheIdOfAnExistingName()
    {
        QVERIFY(model->createCategoryIfDoesNotExist(teamSafe, "Mail", 5));
        // False only says that the name was there already; the call still has an effect, as the
        // stored id changes from 5 to 6.
        QVERIFY(!model->createCategoryIfDoesNotExist(teamSafe, "Mail", 6));
        QCOMPARE(model->getIdForCategoryName(teamSafe, "Mail"), 6);
        LogCapture log;
        // A negative id and an unknown safe are both logged but not refused: the call returns true
        // and the id can be read back afterwards.
        QVERIFY(model->createCategoryIfDoesNotExist(44, "Mail", -2));
        QVERIFY(log.contains("PasswordCategoryModel::createCategoryIfDoesNotExist: Negative category id on insert: -2 "
                             "for category name: 'Mail'"));
        QVERIFY(log.contains("PasswordCategoryModel::createCategoryIfDoesNotExist: unknown passwordSafeId: 44"));
        QCOMPARE(model->getIdForCategoryName(44, "Mail"), -2);
    }

    void clearKeepsTheSafes()
    {
        model->setCategorySize(teamSafe, "Mail", 5, 3);
        model->clear();
        LogCapture log;
        QVERIFY(model->getCategoryNames(teamSafe).isEmpty());
        // An unknown safe also gives an empty list, so the missing log line is what proves that
        // clear() kept the safe registered.
        QVERIFY(!log.contains("Unknown safe"));
        QCOMPARE(model->safeCount(), 2);
        QVERIFY(model->getSafesWithCategory("Mail").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPasswordCategoryModel)
#include "tst_passwordcategorymodel.moc"

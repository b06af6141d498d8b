/*
 * Tests the safe and category selectors of CategoryView by handing a filled model to update() and
 * comparing entries, current texts, enabled states and signals. init() gives each test a full
 * model and a new view, and makeView() turns the view's signals into lines of text in one list, so
 * that their order and number are compared too. Most tests take their cases from a _data function
 * whose columns they fetch by name. Choices are made with key presses, because disabled entries
 * and the closing of the list are part of what is tested. The passwords page is set up once and
 * serves the access checks.
 */
#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMetaEnum>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "CategoryView.h"
#include "PasswordCategoryModel.h"
#include "PasswordViewModel.h"
#include "PasswordViewRoles.h"
#include "PasswordsPageFixture.h"
#include "SafeAccessRights.h"
#include "TestApplication.h"

namespace {

using Type = CategoryView::ComboItemType;
using Role = SafeAccessRights::UserRole;

// Kept as int, since the mode travels through int columns of the data tables and into an int
// parameter of update().
constexpr int View = PasswordViewModel::VIEW;
constexpr int Edit = PasswordViewModel::EDIT;
constexpr int Create = PasswordViewModel::CREATE;

// What the category model may look like after a reload.
enum class Variant { Full, PrivateOnly, TeamOnly, NoSafes, WithoutZeta, WithNewSafe };

// The safes and categories the tests choose from, as the controller fills the model: entries without a
// category count under the empty name. Safes are ordered by name, which is not the order of their display names,
// and the private safe is listed under its name, the team safes under their display names.
//   Archive (703, "Old archive", archivist): Ops
//   Engineering (701, "Engineering team", editor): Ops, ci, uncategorised
//   Private (0): Mail, Zeta, bank, uncategorised
//   Readers (702, "Handbooks", restricted viewer): no entries
//   Support (704, "Support desk", updater): uncategorised only
void fillModel(PasswordCategoryModel &model, Variant variant = Variant::Full, Role privateRole = Role::PrivateOrMailInUser)
{
    // Each early return leaves out all that follows, so the order of the blocks decides what a
    // variant holds: NoSafes nothing, PrivateOnly just the private safe, TeamOnly just Engineering
    // and Archive. The other variants run to the end.
    if (variant == Variant::NoSafes)
        return;
    if (variant != Variant::TeamOnly) {
        model.addSafe(QStringLiteral("Private"), QStringLiteral("My private safe"), 0, true, int(privateRole));
        // Added as Mail, bank, Zeta, while the lists are expected as Mail, Zeta, bank: by code
        // units "Z" (0x5A) comes before "b" (0x62). A list in the order of insertion, or one
        // sorted without regard to case, would fail.
        model.setCategorySize(0, QStringLiteral("Mail"), 11, 2);
        model.setCategorySize(0, QStringLiteral("bank"), 12, 1);
        if (variant != Variant::WithoutZeta)
            model.setCategorySize(0, QStringLiteral("Zeta"), 13, 1);
        model.setCategorySize(0, QString(), 0, 1);
    }
    if (variant == Variant::PrivateOnly)
        return;
    // Engineering is added before Archive although the expected lists have Archive's entry first,
    // so a selector that kept the order of insertion would fail.
    model.addSafe(QStringLiteral("Engineering"), QStringLiteral("Engineering team"), 701, false, int(Role::Editor));
    model.addSafe(QStringLiteral("Archive"), QStringLiteral("Old archive"), 703, false, int(Role::Archiver));
    model.setCategorySize(701, QStringLiteral("Ops"), 21, 1);
    model.setCategorySize(701, QStringLiteral("ci"), 22, 1);
    model.setCategorySize(701, QString(), 0, 2);
    model.setCategorySize(703, QStringLiteral("Ops"), 31, 1);
    if (variant == Variant::TeamOnly)
        return;
    model.addSafe(QStringLiteral("Readers"), QStringLiteral("Handbooks"), 702, false, int(Role::RestrictedViewer));
    model.addSafe(QStringLiteral("Support"), QStringLiteral("Support desk"), 704, false, int(Role::Updater));
    model.setCategorySize(704, QString(), 0, 3);
    if (variant == Variant::WithNewSafe)
        model.addSafe(QStringLiteral("Backend"), QStringLiteral("Backend"), 705, false, int(Role::Editor));
}

// Names and ids go together by row. The entry All safes has the id -2 and exists in view mode
// only, so the lists for edit and create mode are the same ones without their first element.
const QStringList allSafesView{"All safes", "Private", "Old archive", "Engineering team", "Handbooks", "Support desk"};
const QList<int> allSafeIdsView{-2, 0, 703, 701, 702, 704};
const QStringList allSafesEdit{"Private", "Old archive", "Engineering team", "Handbooks", "Support desk"};
const QList<int> allSafeIdsEdit{0, 703, 701, 702, 704};

QString deniedTip(const QString &operation, const QString &role)
{
    // Compared with the view's tooltip character by character, line break included. Both places
    // are filled in one call, so a percent sign in the operation's name would not be taken for the
    // second place.
    return QStringLiteral("The \"%1\" function is not available to you\nfor this entry due to your role <%2>.")
        .arg(operation, role);
}

} // namespace

// Lets Variant be stored in a QVariant, which addColumn() and QFETCH() need. The macro specialises
// a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Variant)

// The safe and category selectors on their own, offscreen, in the three modes, over a category model filled as the
// controller fills it; the access checks of the edit and create mode come from the real passwords page.
class TestCategoryView : public QObject
{
    Q_OBJECT

    std::unique_ptr<PasswordsPageFixture> f;
    // Owns the view through Qt's parent-child tree. The view below is a QPointer for that reason:
    // it turns null when the host is reset.
    std::unique_ptr<QWidget> host;
    QPointer<CategoryView> view;
    std::unique_ptr<PasswordCategoryModel> model;
    // Every signal of the view, in order.
    QStringList emitted;

    // The selectors are looked up by object name on each call and not kept, because a test may
    // replace the view through makeView() halfway.
    QComboBox *safes() const { return view->findChild<QComboBox *>(QStringLiteral("safesComboBox")); }
    QComboBox *categories() const { return view->findChild<QComboBox *>(QStringLiteral("categoriesComboBox")); }
    QLabel *label(const char *name) const { return view->findChild<QLabel *>(QLatin1String(name)); }

    // A new view in a shown window; passwordsView null gives a view without access checks.
    void makeView(PasswordsView *passwordsView)
    {
        // The assignment destroys an earlier host together with its view, so a test may call this
        // a second time, as safesTheRoleForbidsAreDisabled() does to get a view without a page.
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        view = new CategoryView(passwordsView, host.get());
        layout->addWidget(view);
        // Away from the screen's edges: the list opens over the selector with its current entry there, and the
        // screen's edge would cut it short.
        host->setGeometry(50, 200, 700, 120);
        host->show();
        // A failure here leaves only this function, without the connections below, and marks the
        // running test as failed.
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        // Drops lines recorded from an earlier view; the connections of that view ended with it.
        emitted.clear();
        CategoryView *v = view;
        // Each signal becomes one line such as safeSelected(Engineering team,701). The data tables
        // hold the same text, so a change of the format has to be made in both places. All lambdas
        // write to one list, which makes the order across different signals comparable.
        connect(v, &CategoryView::safeSelected, this,
                [this](const QString &name, int id) { emitted << QStringLiteral("safeSelected(%1,%2)").arg(name).arg(id); });
        connect(v, &CategoryView::safeCategorySelected, this, [this](int id, const QString &name) {
            emitted << QStringLiteral("safeCategorySelected(%1,%2)").arg(id).arg(name);
        });
        connect(v, &CategoryView::categorySelected, this,
                [this](const QString &name) { emitted << QStringLiteral("categorySelected(%1)").arg(name); });
        connect(v, &CategoryView::allCategoriesSelected, this,
                [this](int id) { emitted << QStringLiteral("allCategoriesSelected(%1)").arg(id); });
        connect(v, &CategoryView::allSafesCategoriesSelected, this,
                [this] { emitted << QStringLiteral("allSafesCategoriesSelected()"); });
        connect(v, &CategoryView::newCategorySelected, this,
                [this](int id) { emitted << QStringLiteral("newCategorySelected(%1)").arg(id); });
        connect(v, &CategoryView::categoryDeselected, this,
                [this](int id) { emitted << QStringLiteral("categoryDeselected(%1)").arg(id); });
        connect(v, &CategoryView::allSafesCategoryDeselected, this,
                [this] { emitted << QStringLiteral("allSafesCategoryDeselected()"); });
    }

    void refill(Variant variant = Variant::Full, Role privateRole = Role::PrivateOrMailInUser)
    {
        // Plays a reload: the model is replaced as a whole and the view is not told. Tests pass
        // the new model to update() themselves, so they can look at the view before and after.
        model = std::make_unique<PasswordCategoryModel>();
        fillModel(*model, variant, privateRole);
    }

    static QStringList texts(const QComboBox *combo)
    {
        QStringList result;
        for (int row = 0; row < combo->count(); ++row)
            result << combo->itemText(row);
        return result;
    }
    static QList<int> safeIds(const QComboBox *combo)
    {
        // An entry without an id would read as 0 here, which is also the id of the private safe.
        // Where the absence of an id matters, the category test asks the QVariant itself.
        QList<int> result;
        for (int row = 0; row < combo->count(); ++row)
            result << combo->itemData(row, PasswordViewRoles::comboSafeId).toInt();
        return result;
    }
    static QStringList typeNames(const QComboBox *combo)
    {
        // Gives the names of the enum keys, so that a failed comparison shows NONE against REGULAR
        // and not two numbers. The stored value goes through the view's own itemType(), and the
        // test therefore sees the kind as the view reads it.
        const QMetaEnum meta = QMetaEnum::fromType<Type>();
        QStringList result;
        for (int row = 0; row < combo->count(); ++row)
            result << QString::fromLatin1(meta.valueToKey(int(CategoryView::itemType(
                          combo->itemData(row, PasswordViewRoles::comboItemType)))));
        return result;
    }
    static QStandardItem *item(const QComboBox *combo, int row)
    {
        // Needs the selector's model to be a QStandardItemModel; the cast gives null for another
        // class. Tests use the item to read the enabled state and the tooltip.
        return qobject_cast<QStandardItemModel *>(combo->model())->item(row);
    }

    enum class Pick { Chosen, Refused, Missed };
    // Opens the drop-down list with its key, walks to the entry with the arrow keys and takes it with Return, as a
    // user chooses: Chosen when the list closed, Refused when it stayed open, Missed when the walk did not reach the
    // entry (the arrow keys pass over disabled entries).
    static Pick pickEntry(QComboBox *combo, int row)
    {
        // F4 opens the list of a QComboBox. A list that does not show within two seconds counts as
        // Missed, like an entry that cannot be reached.
        QTest::keyClick(combo, Qt::Key_F4);
        QAbstractItemView *list = combo->view();
        if (!QTest::qWaitFor([list] { return list->isVisible(); }, 2000))
            return Pick::Missed;
        // Every press moves towards the wanted row, and there are at most count() presses. The
        // limit matters for a disabled row: with row 3 disabled and wanted, Down goes from 2 to 4,
        // Up goes back to 2, and the walk would swing between them for ever.
        for (int step = 0; step < combo->count() && list->currentIndex().row() != row; ++step)
            QTest::keyClick(list, list->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
        if (list->currentIndex().row() != row) {
            combo->hidePopup();
            return Pick::Missed;
        }
        QTest::keyClick(list, Qt::Key_Return);
        // Return closes the list when the entry was taken. A list still open after 300 ms is read
        // as a refusal.
        const bool closed = QTest::qWaitFor([list] { return !list->isVisible(); }, 300);
        // After a refusal the list is still open and would get in the way of the next key press,
        // so it is closed in both cases.
        combo->hidePopup();
        return closed ? Pick::Chosen : Pick::Refused;
    }
    static bool choose(QComboBox *combo, const QString &text)
    {
        // findText() gives -1 for a text that is not listed, which makes this return false before
        // any key is pressed.
        const int row = combo->findText(text, Qt::MatchExactly);
        return row >= 0 && pickEntry(combo, row) == Pick::Chosen;
    }

    static void expectWarnings(const QStringList &warnings)
    {
        // Has to run before the call that logs. QtTest also fails a test whose announced message
        // never arrives, so the warnings column demands these warnings as well as allowing them.
        for (const QString &warning : warnings)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    }

private slots:
    void initTestCase()
    {
        // Done once for the whole class, as every view can share one page. When this function
        // fails, QtTest runs none of the tests, so they use f->page() without checking it.
        f = std::make_unique<PasswordsPageFixture>();
        QVERIFY2(f->window->isReady(), qPrintable(f->window->errorString()));
        QVERIFY(f->openPage(1));
    }

    void cleanupTestCase()
    {
        // The view was given the page of the fixture, so the host and its view go first.
        host.reset();
        f.reset();
    }

    void init()
    {
        // QtTest calls init() and cleanup() around each data row, not just around each function,
        // so no row sees entries or signals of the row before. A test that needs another model
        // calls refill() again.
        refill();
        makeView(f->page());
    }

    void cleanup() { host.reset(); }

    void theSafeSelectorListsTheSafesOfTheMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("category");
        QTest::addColumn<Type>("type");
        QTest::addColumn<int>("safeId");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("warnings");

        // In the rows below an empty category name has two meanings, told apart by the type: ALL
        // stands for no restriction, NONE for the entries without a category.
        QTest::newRow("view, all categories: every safe") << View << "" << Type::ALL << -2 << allSafesView
                                                          << allSafeIdsView << "All safes" << QStringList();
        // Only Archive and Engineering hold a category Ops, so the private safe, Readers and
        // Support drop out. All safes heads the list however far it is narrowed.
        QTest::newRow("view, a team category: the safes holding it")
            << View << "Ops" << Type::REGULAR << 701 << QStringList{"All safes", "Old archive", "Engineering team"}
            << QList<int>{-2, 703, 701} << "Engineering team" << QStringList();
        QTest::newRow("view, a private category") << View << "Mail" << Type::REGULAR << 0
                                                  << QStringList{"All safes", "Private"} << QList<int>{-2, 0}
                                                  << "Private" << QStringList();
        // Archive and Readers have no uncategorised entries in fillModel() and are left out;
        // Private has one, Engineering two and Support three.
        QTest::newRow("view, no category: the safes with uncategorised entries")
            << View << "" << Type::NONE << 704 << QStringList{"All safes", "Private", "Engineering team", "Support desk"}
            << QList<int>{-2, 0, 701, 704} << "Support desk" << QStringList();
        // Both -1 and -2 end at All safes, but only -1 is reported with a warning.
        QTest::newRow("view, safe id -1 means all safes")
            << View << "" << Type::ALL << -1 << allSafesView << allSafeIdsView << "All safes"
            << QStringList{"CategoryView::update: invalid safe id, will use all safes"};
        // An unknown id is looked up in three places, and each lookup logs its own warning: the
        // name of the safe, its entry in the selector and its categories. The result is the same
        // as for All safes.
        QTest::newRow("view, a safe the model lacks")
            << View << "" << Type::ALL << 999 << allSafesView << allSafeIdsView << "All safes"
            << QStringList{"CategoryView::update: safe name not found for id: 999, will use all safes",
                           "CategoryView:setCurrentSafe: safe not found",
                           "PasswordCategoryModel::getCategoryNames: Unknown safe: 999"};
        QTest::newRow("edit, every safe, the private one first")
            << Edit << "" << Type::ALL << 701 << allSafesEdit << allSafeIdsEdit << "Engineering team" << QStringList();
        QTest::newRow("edit, a category does not narrow the safes")
            << Edit << "Ops" << Type::REGULAR << 703 << allSafesEdit << allSafeIdsEdit << "Old archive" << QStringList();
        QTest::newRow("create, every safe") << Create << "Mail" << Type::REGULAR << 0 << allSafesEdit
                                            << allSafeIdsEdit << "Private" << QStringList();
        // Create mode has no entry with the id -2, so the search for it fails with a warning and
        // row 0 of the new fill, Private, stays current.
        QTest::newRow("create, all safes is no entry: the first stays current")
            << Create << "" << Type::ALL << -2 << allSafesEdit << allSafeIdsEdit << "Private"
            << QStringList{"CategoryView:setCurrentSafe: safe not found"};
    }
    void theSafeSelectorListsTheSafesOfTheMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, category);
        QFETCH(Type, type);
        QFETCH(int, safeId);
        QFETCH(QStringList, expected);
        QFETCH(QList<int>, ids);
        QFETCH(QString, current);
        QFETCH(QStringList, warnings);
        // Announced right before the update, which is the call expected to log them.
        expectWarnings(warnings);
        view->update(*model, category, type, safeId, mode, false);
        QCOMPARE(texts(safes()), expected);
        QCOMPARE(safeIds(safes()), ids);
        QCOMPARE(safes()->currentText(), current);
        QVERIFY(safes()->isVisible());
        // Each safe is REGULAR, and only view mode has the entry of kind ALL in front. Writing to
        // types[0] needs at least one expected entry, which every row has.
        QStringList types(expected.size(), QStringLiteral("REGULAR"));
        if (mode == View)
            types[0] = QStringLiteral("ALL");
        QCOMPARE(typeNames(safes()), types);
        // The last argument of update() was false, so filling the selectors and moving their
        // current entries must not be reported.
        QVERIFY(emitted.isEmpty());
    }

    void theCategorySelectorListsTheNamesOfTheSafe_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("safeId");
        QTest::addColumn<QString>("category");
        QTest::addColumn<Type>("type");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("warnings");

        // Both lists hold the same names; only the first entry differs. View mode can show all
        // categories, while edit and create mode offer to make a new one in its place.
        const QStringList privateView{"All categories", "No category", "Mail", "Zeta", "bank"};
        const QStringList privateEdit{"New category...", "No category", "Mail", "Zeta", "bank"};
        const QStringList engineeringEdit{"New category...", "No category", "Ops", "ci"};
        QTest::newRow("view, sorted by code units, no empty name")
            << View << 0 << "" << Type::ALL << privateView << "All categories" << QStringList();
        // Ops exists in Engineering and in Archive but is listed once, and the names of all safes
        // are sorted together: Mail, Ops, Zeta, bank, ci.
        QTest::newRow("view, all safes: every name once")
            << View << -2 << "" << Type::ALL
            << QStringList{"All categories", "No category", "Mail", "Ops", "Zeta", "bank", "ci"} << "All categories"
            << QStringList();
        QTest::newRow("view, a team category")
            << View << 701 << "Ops" << Type::REGULAR << QStringList{"All categories", "No category", "Ops", "ci"}
            << "Ops" << QStringList();
        QTest::newRow("view, no category") << View << 701 << "" << Type::NONE
                                           << QStringList{"All categories", "No category", "Ops", "ci"}
                                           << "No category" << QStringList();
        QTest::newRow("view, a safe without entries") << View << 702 << "" << Type::ALL
                                                      << QStringList{"All categories"} << "All categories"
                                                      << QStringList();
        // No category is listed only beside named categories. Support has three uncategorised
        // entries and no name, so All categories stands alone, just as in Readers, which has no
        // entries at all.
        QTest::newRow("view, a safe with uncategorised entries only")
            << View << 704 << "" << Type::ALL << QStringList{"All categories"} << "All categories" << QStringList();
        // A name the safe no longer has falls back to No category. The next row does the same in
        // Readers, where that entry is not listed either, and ends at the first entry, All
        // categories.
        QTest::newRow("view, a category that is gone")
            << View << 0 << "Gone" << Type::REGULAR << privateView << "No category"
            << QStringList{"CategoryView::update: safe list is empty"};
        QTest::newRow("view, a category that is gone, without No category")
            << View << 702 << "Gone" << Type::REGULAR << QStringList{"All categories"} << "All categories"
            << QStringList{"CategoryView::update: safe list is empty"};
        // The same arguments give All categories in view mode. Edit mode has no such entry, so an
        // empty name selects No category even though the type is ALL.
        QTest::newRow("edit, an empty name selects No category")
            << Edit << 0 << "" << Type::ALL << privateEdit << "No category" << QStringList();
        QTest::newRow("edit, a safe without entries: New category... only")
            << Edit << 702 << "" << Type::ALL << QStringList{"New category..."} << "New category..." << QStringList();
        QTest::newRow("create, a safe with uncategorised entries only")
            << Create << 704 << "" << Type::NONE << QStringList{"New category..."} << "New category..."
            << QStringList();
        QTest::newRow("create, a team category")
            << Create << 701 << "ci" << Type::REGULAR << engineeringEdit << "ci" << QStringList();
        // Mail belongs to the private safe. Engineering does not list it, and the selection falls
        // back to No category without a warning.
        QTest::newRow("create, a category of another safe")
            << Create << 701 << "Mail" << Type::REGULAR << engineeringEdit << "No category" << QStringList();
        // The categories follow the requested id -2 and come from every safe, although the safe
        // selector finds no entry for it and logs that.
        QTest::newRow("create, all safes")
            << Create << -2 << "" << Type::ALL
            << QStringList{"New category...", "No category", "Mail", "Ops", "Zeta", "bank", "ci"} << "No category"
            << QStringList{"CategoryView:setCurrentSafe: safe not found"};
    }
    void theCategorySelectorListsTheNamesOfTheSafe()
    {
        QFETCH(int, mode);
        QFETCH(int, safeId);
        QFETCH(QString, category);
        QFETCH(Type, type);
        QFETCH(QStringList, expected);
        QFETCH(QString, current);
        QFETCH(QStringList, warnings);
        expectWarnings(warnings);
        view->update(*model, category, type, safeId, mode, false);
        QCOMPARE(texts(categories()), expected);
        QCOMPARE(categories()->currentText(), current);
        // The expected kinds are worked out from the texts, which saves a column. This works as
        // long as no category of the model bears one of the three fixed texts.
        QStringList types;
        for (const QString &text : expected) {
            if (text == "All categories")
                types << "ALL";
            else if (text == "No category")
                types << "NONE";
            else if (text == "New category...")
                types << "NEW";
            else
                types << "REGULAR";
        }
        QCOMPARE(typeNames(categories()), types);
        // A category entry must carry no safe id at all. isValid() is asked because toInt() would
        // turn a missing id into 0, the id of the private safe.
        for (int row = 0; row < categories()->count(); ++row)
            QVERIFY(!categories()->itemData(row, PasswordViewRoles::comboSafeId).isValid());
        QVERIFY(emitted.isEmpty());
    }

    // The user activates an entry of the category selector: one signal, by the kinds of safe and category.
    void aChosenCategoryIsReportedByKind_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("safeId");
        QTest::addColumn<QString>("category");
        QTest::addColumn<Type>("type");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("signal");

        // Two things decide the signal: whether one safe or all safes are current, and the kind of
        // the category entry. Ops gives safeCategorySelected(701,Ops) for Engineering and
        // categorySelected(Ops) for all safes; No category gives categoryDeselected(701) and
        // allSafesCategoryDeselected() in the same way.
        QTest::newRow("view, a category of one safe")
            << View << 701 << "" << Type::ALL << "Ops" << "safeCategorySelected(701,Ops)";
        QTest::newRow("view, all categories of one safe")
            << View << 701 << "Ops" << Type::REGULAR << "All categories" << "allCategoriesSelected(701)";
        QTest::newRow("view, no category of one safe")
            << View << 701 << "Ops" << Type::REGULAR << "No category" << "categoryDeselected(701)";
        QTest::newRow("view, a category of the private safe")
            << View << 0 << "" << Type::ALL << "bank" << "safeCategorySelected(0,bank)";
        QTest::newRow("view, a category of all safes")
            << View << -2 << "" << Type::ALL << "Ops" << "categorySelected(Ops)";
        QTest::newRow("view, all categories of all safes")
            << View << -2 << "Ops" << Type::REGULAR << "All categories" << "allSafesCategoriesSelected()";
        QTest::newRow("view, no category of all safes")
            << View << -2 << "" << Type::ALL << "No category" << "allSafesCategoryDeselected()";
        // Nothing changes in the selector here, yet the choice has to be reported.
        QTest::newRow("view, the current entry again")
            << View << 701 << "Ops" << Type::REGULAR << "Ops" << "safeCategorySelected(701,Ops)";
        QTest::newRow("edit, a category") << Edit << 701 << "" << Type::ALL << "ci" << "safeCategorySelected(701,ci)";
        QTest::newRow("edit, New category...")
            << Edit << 701 << "Ops" << Type::REGULAR << "New category..." << "newCategorySelected(701)";
        QTest::newRow("create, no category of the private safe")
            << Create << 0 << "Mail" << Type::REGULAR << "No category" << "categoryDeselected(0)";
        // In a safe without categories New category... is the only entry and so already current.
        // If only a change of the entry were reported, a user could not create the first category
        // there.
        QTest::newRow("create, New category... while it is current")
            << Create << 702 << "" << Type::ALL << "New category..." << "newCategorySelected(702)";
    }
    void aChosenCategoryIsReportedByKind()
    {
        QFETCH(int, mode);
        QFETCH(int, safeId);
        QFETCH(QString, category);
        QFETCH(Type, type);
        QFETCH(QString, chosen);
        QFETCH(QString, signal);
        view->update(*model, category, type, safeId, mode, false);
        QVERIFY(emitted.isEmpty());
        QVERIFY(choose(categories(), chosen));
        QCOMPARE(categories()->currentText(), chosen);
        // Compares the whole list, so a second signal for the same choice fails as well as a wrong
        // one.
        QCOMPARE(emitted, QStringList{signal});
        // Activating the entry that is now current reports it once more.
        QVERIFY(choose(categories(), chosen));
        QCOMPARE(emitted, QStringList({signal, signal}));
    }

    // The user picks another safe with the keyboard: the safe, then the category entry that is still current.
    void aChosenSafeIsReportedWithTheCurrentCategory_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("safeId");
        QTest::addColumn<QString>("category");
        QTest::addColumn<Type>("type");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("reports");

        // One step down from All safes reaches Private. All categories is still current in the
        // other selector, so the second report is allCategoriesSelected, now with the new safe's
        // id 0.
        QTest::newRow("view, from all safes to the private safe")
            << View << -2 << "" << Type::ALL << int(Qt::Key_Down)
            << QStringList{"safeSelected(Private,0)", "allCategoriesSelected(0)"};
        QTest::newRow("view, back to all safes")
            << View << 701 << "Ops" << Type::REGULAR << int(Qt::Key_Home)
            << QStringList{"safeSelected(All safes,-2)", "categorySelected(Ops)"};
        // The type NONE has narrowed the list to All safes, Private, Engineering team and Support
        // desk, so the step down from Engineering team leads to Support desk and not to Handbooks.
        QTest::newRow("view, no category to another safe")
            << View << 701 << "" << Type::NONE << int(Qt::Key_Down)
            << QStringList{"safeSelected(Support desk,704)", "categoryDeselected(704)"};
        // Handbooks lies between the two safes but is disabled for editing, so one key press goes
        // from Engineering team to Support desk. The category ci is reported with 704 although
        // Support has no such category, because the selector still shows the old fill.
        QTest::newRow("edit, past a disabled safe; the category entry stays as it was")
            << Edit << 701 << "ci" << Type::REGULAR << int(Qt::Key_Down)
            << QStringList{"safeSelected(Support desk,704)", "safeCategorySelected(704,ci)"};
        // update() can make Handbooks current although its role forbids adding there. New
        // category... is an action and not a category, so moving to another safe must not set it
        // off again.
        QTest::newRow("create, while New category... is current, the safe only")
            << Create << 702 << "" << Type::ALL << int(Qt::Key_Down) << QStringList{"safeSelected(Support desk,704)"};
        QTest::newRow("create, no category")
            << Create << 0 << "" << Type::ALL << int(Qt::Key_Down)
            << QStringList{"safeSelected(Old archive,703)", "categoryDeselected(703)"};
    }
    void aChosenSafeIsReportedWithTheCurrentCategory()
    {
        QFETCH(int, mode);
        QFETCH(int, safeId);
        QFETCH(QString, category);
        QFETCH(Type, type);
        QFETCH(int, key);
        QFETCH(QStringList, reports);
        view->update(*model, category, type, safeId, mode, false);
        const QString categoryBefore = categories()->currentText();
        // The key goes to the closed selector, which changes its entry at once without opening the
        // list.
        QTest::keyClick(safes(), Qt::Key(key));
        QCOMPARE(emitted, reports);
        // The view does not refill the categories by itself after a choice of safe; that takes an
        // update() from its owner.
        QCOMPARE(categories()->currentText(), categoryBefore);
    }

    // A model whose only safe is the private one hides the safe selector; choices then take the all-safes forms.
    void theOnlyPrivateSafeHidesTheSafeSelector_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("categoryLabel");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QStringList>("reports");

        // These are the signals of the all-safes case, so Mail comes as categorySelected(Mail) and
        // not as safeCategorySelected(0,Mail). Only New category... carries an id, and it is 0.
        QTest::newRow("view") << View << ""
                              << QStringList{"Mail", "All categories", "No category"}
                              << QStringList{"categorySelected(Mail)", "allSafesCategoriesSelected()",
                                             "allSafesCategoryDeselected()"};
        QTest::newRow("edit") << Edit << "Category"
                              << QStringList{"Zeta", "No category", "New category..."}
                              << QStringList{"categorySelected(Zeta)", "allSafesCategoryDeselected()",
                                             "newCategorySelected(0)"};
        QTest::newRow("create") << Create << "Add category" << QStringList{"New category...", "bank"}
                                << QStringList{"newCategorySelected(0)", "categorySelected(bank)"};
    }
    void theOnlyPrivateSafeHidesTheSafeSelector()
    {
        QFETCH(int, mode);
        QFETCH(QString, categoryLabel);
        QFETCH(QStringList, choices);
        QFETCH(QStringList, reports);
        refill(Variant::PrivateOnly);
        // Notification is on, and still nothing is reported: the reports come from safe entries
        // becoming current, and the hidden selector gets none, as the count of 0 below confirms.
        view->update(*model, QString(), Type::ALL, 0, mode, true);
        QVERIFY(emitted.isEmpty());
        QVERIFY(safes()->isHidden());
        QCOMPARE(safes()->count(), 0);
        QVERIFY(label("safesDescription")->isHidden());
        // An empty text in the data row means that the label must not be shown in that mode.
        QCOMPARE(label("categoriesDescription")->isVisible(), !categoryLabel.isEmpty());
        if (!categoryLabel.isEmpty())
            QCOMPARE(label("categoriesDescription")->text(), categoryLabel);
        // The choices are made one after the other on the same view, and each has to add exactly
        // one line, in the order of the expected reports.
        for (const QString &choice : std::as_const(choices))
            QVERIFY2(choose(categories(), choice), qPrintable(choice));
        QCOMPARE(emitted, reports);
    }

    // A hidden safe selector keeps the entries of its last fill; New category... reports its current safe.
    void aHiddenSafeSelectorKeepsItsEntries()
    {
        // Leaves Engineering team current in a selector with five safes. The next update hides the
        // selector without clearing it.
        view->update(*model, QStringLiteral("Ops"), Type::REGULAR, 701, Create, false);
        refill(Variant::PrivateOnly);
        view->update(*model, QString(), Type::ALL, 0, Create, false);
        QVERIFY(safes()->isHidden());
        QCOMPARE(texts(safes()), allSafesEdit);
        QCOMPARE(safes()->currentText(), QString("Engineering team"));
        QCOMPARE(texts(categories()), QStringList({"New category...", "No category", "Mail", "Zeta", "bank"}));
        QVERIFY(choose(categories(), QStringLiteral("New category...")));
        QVERIFY(choose(categories(), QStringLiteral("Mail")));
        // The two choices treat the hidden selector differently: New category... still takes the
        // id 701 from its current entry, while Mail is reported without any safe id.
        QCOMPARE(emitted, QStringList({"newCategorySelected(701)", "categorySelected(Mail)"}));
        // A model with team safes again shows it.
        refill();
        view->update(*model, QString(), Type::ALL, 703, Create, false);
        QVERIFY(!safes()->isHidden());
        QVERIFY(label("safesDescription")->isVisible());
        QCOMPARE(safes()->currentText(), QString("Old archive"));
    }

    void aModelWithoutSafesHidesTheSafeSelector_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("signal");
        QTest::newRow("view") << View << QStringList{"All categories"} << "All categories"
                              << "allSafesCategoriesSelected()";
        // Without an entry in the safe selector there is no id to read, and 0 is reported.
        QTest::newRow("edit") << Edit << QStringList{"New category..."} << "New category..."
                              << "newCategorySelected(0)";
        QTest::newRow("create") << Create << QStringList{"New category..."} << "New category..."
                                << "newCategorySelected(0)";
    }
    void aModelWithoutSafesHidesTheSafeSelector()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, expected);
        QFETCH(QString, chosen);
        QFETCH(QString, signal);
        refill(Variant::NoSafes);
        // A view that never had safes.
        QTest::ignoreMessage(QtWarningMsg, "CategoryView::update: safe list is empty");
        // Notification is on here as well; with no safe entry to become current, the only line
        // recorded later is the one for the choice.
        view->update(*model, QString(), Type::ALL, -2, mode, true);
        QVERIFY(safes()->isHidden());
        QCOMPARE(safes()->count(), 0);
        QCOMPARE(texts(categories()), expected);
        QVERIFY(choose(categories(), chosen));
        QCOMPARE(emitted, QStringList{signal});

        // A view that had them keeps its old entries.
        refill();
        view->update(*model, QString(), Type::ALL, 701, mode, false);
        // Remembered to show that the update without safes only hides the selector. No choice
        // follows in this half, as the entries are all it compares.
        const QStringList before = texts(safes());
        refill(Variant::NoSafes);
        // Announced a second time because each ignoreMessage() covers a single message.
        QTest::ignoreMessage(QtWarningMsg, "CategoryView::update: safe list is empty");
        view->update(*model, QString(), Type::ALL, -2, mode, false);
        QVERIFY(safes()->isHidden());
        QCOMPARE(texts(safes()), before);
        QCOMPARE(texts(categories()), expected);
    }

    // Without notification an update reports nothing, although the current safe changes; choices report again
    // afterwards.
    void anUpdateWithoutNotificationIsSilent_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("reports");
        // The three lines come from two actions. Choosing ci gives the first; Home then moves to
        // the first safe, which is All safes here and Private in the other modes, and reports that
        // safe together with ci, which is still current.
        QTest::newRow("view") << View
                              << QStringList{"safeCategorySelected(701,ci)", "safeSelected(All safes,-2)",
                                             "categorySelected(ci)"};
        QTest::newRow("edit") << Edit
                              << QStringList{"safeCategorySelected(701,ci)", "safeSelected(Private,0)",
                                             "safeCategorySelected(0,ci)"};
        QTest::newRow("create") << Create
                                << QStringList{"safeCategorySelected(701,ci)", "safeSelected(Private,0)",
                                               "safeCategorySelected(0,ci)"};
    }
    void anUpdateWithoutNotificationIsSilent()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, reports);
        view->update(*model, QString(), Type::ALL, 0, mode, false);
        QCOMPARE(safes()->currentText(), QString("Private"));
        // Moves the current safe from Private to Engineering team, a change that the same update
        // would report if its last argument were true.
        view->update(*model, QStringLiteral("Ops"), Type::REGULAR, 701, mode, false);
        QCOMPARE(safes()->currentText(), QString("Engineering team"));
        QVERIFY(emitted.isEmpty());
        QVERIFY(choose(categories(), QStringLiteral("ci")));
        // Shows that the silence ended with the update: a view that kept its signals blocked would
        // record nothing from here on.
        QTest::keyClick(safes(), Qt::Key_Home);
        QCOMPARE(emitted, reports);
    }

    // With notification, every entry the refill makes current is reported with its own safe id and kind, then the
    // category entry that is current at that moment (the category selector is refilled afterwards).
    void anUpdateWithNotificationReportsTheSafesItPasses_data()
    {
        QTest::addColumn<Variant>("variant");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("fromSafe");
        QTest::addColumn<QString>("fromCategory");
        QTest::addColumn<int>("toSafe");
        QTest::addColumn<QStringList>("reports");

        // The fill makes row 0, All safes, current, which is also the target, so there is one pair
        // of lines. Ops is the category from the earlier update.
        QTest::newRow("view, to all safes")
            << Variant::Full << View << 701 << "Ops" << -2
            << QStringList{"safeSelected(All safes,-2)", "categorySelected(Ops)"};
        // Two pairs of lines: the fill first makes row 0, All safes, current, then the selection
        // moves to Engineering team. Each pair ends with All categories, first in the form for all
        // safes, then in the form for 701.
        QTest::newRow("view, to one safe")
            << Variant::Full << View << -2 << "" << 701
            << QStringList{"safeSelected(All safes,-2)", "allSafesCategoriesSelected()",
                           "safeSelected(Engineering team,701)", "allCategoriesSelected(701)"};
        QTest::newRow("edit, to the private safe")
            << Variant::Full << Edit << 701 << "ci" << 0
            << QStringList{"safeSelected(Private,0)", "safeCategorySelected(0,ci)"};
        // Old archive is row 0 without a private safe and is the target at the same time, so it is
        // reported once. The empty name means No category in edit mode, hence categoryDeselected.
        QTest::newRow("edit, a team safe first")
            << Variant::TeamOnly << Edit << 703 << "" << 703
            << QStringList{"safeSelected(Old archive,703)", "categoryDeselected(703)"};
        // Old archive becomes current by being first in the list and is reported before the wanted
        // safe, although nobody asked for it.
        QTest::newRow("create, a team safe after the first")
            << Variant::TeamOnly << Create << 701 << "" << 701
            << QStringList{"safeSelected(Old archive,703)", "categoryDeselected(703)",
                           "safeSelected(Engineering team,701)", "categoryDeselected(701)"};
    }
    void anUpdateWithNotificationReportsTheSafesItPasses()
    {
        QFETCH(Variant, variant);
        QFETCH(int, mode);
        QFETCH(int, fromSafe);
        QFETCH(QString, fromCategory);
        QFETCH(int, toSafe);
        QFETCH(QStringList, reports);
        refill(variant);
        // Puts the view into its starting state silently, so that the list below holds nothing but
        // the reports of the second update.
        view->update(*model, fromCategory, fromCategory.isEmpty() ? Type::ALL : Type::REGULAR, fromSafe, mode, false);
        QVERIFY(emitted.isEmpty());
        view->update(*model, QString(), Type::ALL, toSafe, mode, true);
        QCOMPARE(emitted, reports);
    }

    // An owner that answers each choice with an update without notification, as the passwords page does, while
    // an update with notification is still filling the selectors.
    void anOwnerMayAnswerWithAnUpdateWhileTheViewFills_data()
    {
        QTest::addColumn<int>("fromSafe");
        QTest::addColumn<int>("toSafe");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("currentSafe");
        QTest::addColumn<QStringList>("expectedCategories");
        QTest::addColumn<QString>("currentCategory");

        QTest::newRow("to one safe") << -2 << 701 << "" << "Engineering team"
                                     << QStringList{"All categories", "No category", "Ops", "ci"} << "All categories";
        QTest::newRow("to all safes") << 701 << -2 << "" << "All safes"
                                      << QStringList{"All categories", "No category", "Mail", "Ops", "Zeta", "bank",
                                                     "ci"}
                                      << "All categories";
        QTest::newRow("to a category of one safe")
            << -2 << 703 << "Ops" << "Old archive" << QStringList{"All categories", "No category", "Ops"} << "Ops";
    }
    void anOwnerMayAnswerWithAnUpdateWhileTheViewFills()
    {
        QFETCH(int, fromSafe);
        QFETCH(int, toSafe);
        QFETCH(QString, category);
        QFETCH(QString, currentSafe);
        QFETCH(QStringList, expectedCategories);
        QFETCH(QString, currentCategory);
        // The owner is not connected yet, so this first fill runs without answers.
        view->update(*model, QString(), Type::ALL, fromSafe, View, false);
        // Reads the view and the model when it is called, and runs inside the outer update() that
        // emitted the signal. It passes false, so the answer sets off no further signals and
        // cannot call itself again.
        const auto answer = [this](const QString &name, Type type, int safeId) {
            view->update(*model, name, type, safeId, View, false);
        };
        CategoryView *v = view;
        // Connected after the recorder in makeView(). Slots run in the order of their connection,
        // so each signal is written down before the owner answers it.
        connect(v, &CategoryView::safeCategorySelected, this,
                [answer](int id, const QString &name) { answer(name, Type::REGULAR, id); });
        connect(v, &CategoryView::categorySelected, this,
                [answer](const QString &name) { answer(name, Type::REGULAR, -2); });
        connect(v, &CategoryView::allCategoriesSelected, this, [answer](int id) { answer(QString(), Type::ALL, id); });
        connect(v, &CategoryView::allSafesCategoriesSelected, this, [answer] { answer(QString(), Type::ALL, -2); });
        connect(v, &CategoryView::categoryDeselected, this, [answer](int id) { answer(QString(), Type::NONE, id); });
        connect(v, &CategoryView::allSafesCategoryDeselected, this, [answer] { answer(QString(), Type::NONE, -2); });

        view->update(*model, category, category.isEmpty() ? Type::ALL : Type::REGULAR, toSafe, View, true);
        // Without a signal there would be no nested update, and the checks below would pass
        // without testing anything.
        QVERIFY(!emitted.isEmpty());
        const QStringList listed = texts(safes());
        // A nested fill in the middle of the outer one could leave safes listed twice. The set
        // drops duplicates, so the sizes are equal only when every text is unique.
        QCOMPARE(QSet<QString>(listed.cbegin(), listed.cend()).size(), listed.size());
        QCOMPARE(safes()->currentText(), currentSafe);
        QVERIFY(!safes()->isHidden());
        QCOMPARE(texts(categories()), expectedCategories);
        QCOMPARE(categories()->currentText(), currentCategory);
    }

    // In edit and create mode each safe entry gets the page's access check for the operation of the mode.
    void safesTheRoleForbidsAreDisabled_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<Role>("privateRole");
        QTest::addColumn<bool>("withPage");
        QTest::addColumn<QStringList>("tooltips");

        const QString addDenied = deniedTip("Add password", "Restricted Viewer");
        // There is one tooltip for each row of the selector: Private, Old archive, Engineering
        // team, Handbooks, Support desk. An empty one stands for an enabled entry. Only the
        // restricted viewer of Handbooks may not add.
        QTest::newRow("create: adding") << Create << Role::PrivateOrMailInUser << true
                                        << QStringList{"", "", "", addDenied, ""};
        // Editing is refused to one role more than adding: Old archive is disabled here, while the
        // row above leaves it open.
        QTest::newRow("edit: editing") << Edit << Role::PrivateOrMailInUser << true
                                       << QStringList{"", deniedTip("Edit password", "Archivist"), "",
                                                      deniedTip("Edit password", "Restricted Viewer"), ""};
        QTest::newRow("create: the private safe's role") << Create << Role::RestrictedViewer << true
                                                         << QStringList{addDenied, "", "", addDenied, ""};
        // Six tooltips, as view mode has All safes in front. The private safe has a role that is
        // denied adding in the row above, and stays enabled here.
        QTest::newRow("view: no check") << View << Role::RestrictedViewer << true
                                        << QStringList{"", "", "", "", "", ""};
        // The same role as two rows above, but the view was made without a page that it could ask,
        // so all safes stay enabled.
        QTest::newRow("create without the passwords page: no check")
            << Create << Role::RestrictedViewer << false << QStringList{"", "", "", "", ""};
    }
    void safesTheRoleForbidsAreDisabled()
    {
        QFETCH(int, mode);
        QFETCH(Role, privateRole);
        QFETCH(bool, withPage);
        QFETCH(QStringList, tooltips);
        if (!withPage)
            makeView(nullptr);
        refill(Variant::Full, privateRole);
        view->update(*model, QString(), Type::ALL, 701, mode, false);
        // Compared first because the loops below use the row as an index into the tooltips.
        QCOMPARE(safes()->count(), tooltips.size());
        for (int row = 0; row < safes()->count(); ++row) {
            const QStandardItem *entry = item(safes(), row);
            QCOMPARE(entry->isEnabled(), tooltips[row].isEmpty());
            QCOMPARE(entry->toolTip(), tooltips[row]);
        }
        // A disabled entry cannot be chosen.
        for (int row = 0; row < safes()->count(); ++row) {
            if (!tooltips[row].isEmpty()) {
                // Either other result will do: the arrow keys may pass over the entry, which gives
                // Missed, or Return may be turned down, which gives Refused.
                QVERIFY(pickEntry(safes(), row) != Pick::Chosen);
                QCOMPARE(safes()->currentText(), QString("Engineering team"));
            }
        }
        QVERIFY(emitted.isEmpty());
        // The keyboard passes over it.
        QTest::keyClick(safes(), Qt::Key_End);
        // The last empty tooltip marks the last enabled row. For the list "", "", "", denied, ""
        // that is row 4, Support desk, and End has to land there.
        const int last = tooltips.lastIndexOf(QString());
        QCOMPARE(safes()->currentIndex(), last);
        // If Engineering team were the last enabled entry, End would change nothing and there
        // would be no report to compare. value(0) gives an empty text for an empty list, so a
        // missing signal fails the comparison and does not read past the end.
        if (last != safes()->findText("Engineering team"))
            QCOMPARE(emitted.value(0), QStringLiteral("safeSelected(%1,%2)").arg(safes()->itemText(last)).arg(
                                           safes()->itemData(last, PasswordViewRoles::comboSafeId).toInt()));
    }

    void aNewCategoryIsListedBeforeTheModelKnowsIt_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("safeId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("signal");

        QTest::newRow("edit, among the others")
            << Edit << 701 << "Backups" << QStringList{"New category...", "No category", "Backups", "Ops", "ci"}
            << "Backups" << "safeCategorySelected(701,Backups)";
        // Readers has no categories and would list New category... alone. The new name brings No
        // category with it, just as a stored name does.
        QTest::newRow("create, the first of its safe")
            << Create << 702 << "First" << QStringList{"New category...", "No category", "First"} << "First"
            << "safeCategorySelected(702,First)";
        // "a" (0x61) comes after "Z" (0x5A) and before "b" (0x62), so alpha is placed between Zeta
        // and bank and not at the front.
        QTest::newRow("create, sorted by code units")
            << Create << 0 << "alpha" << QStringList{"New category...", "No category", "Mail", "Zeta", "alpha", "bank"}
            << "alpha" << "safeCategorySelected(0,alpha)";
        // An empty name adds no entry and selects No category.
        QTest::newRow("create, an empty name is not listed")
            << Create << 0 << "" << QStringList{"New category...", "No category", "Mail", "Zeta", "bank"}
            << "No category" << "categoryDeselected(0)";
    }
    void aNewCategoryIsListedBeforeTheModelKnowsIt()
    {
        QFETCH(int, mode);
        QFETCH(int, safeId);
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        QFETCH(QString, current);
        QFETCH(QString, signal);
        // Filled in view mode: the safe selector keeps that fill, the category selector takes the new mode.
        view->update(*model, QString(), Type::ALL, safeId, View, false);
        const QStringList safesBefore = texts(safes());
        const QString currentSafe = safes()->currentText();
        // Takes the mode as an argument of its own and refills just the category selector, so the
        // safe selector still has the entries of view mode afterwards.
        view->addNewCategory(*model, name, safeId, mode);
        QCOMPARE(texts(categories()), expected);
        QCOMPARE(categories()->currentText(), current);
        QCOMPARE(texts(safes()), safesBefore);
        QCOMPARE(safes()->currentText(), currentSafe);
        // The name is shown while the model does not hold it, so it is the view that adds it to
        // the list. An update() from the same model would not know the name.
        if (!name.isEmpty())
            QVERIFY(!model->getCategoryNames(safeId).contains(name));
        QVERIFY(emitted.isEmpty());
        // The added entry has to act like a stored one: it can be chosen and is reported with the
        // safe's id.
        QVERIFY(choose(categories(), current));
        QCOMPARE(emitted, QStringList{signal});
    }

    // The update that keeps the selection reads the current entries and fills again in view mode.
    void anUpdateKeepsTheSelection_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("safeId");
        QTest::addColumn<QString>("category");
        QTest::addColumn<Type>("type");
        QTest::addColumn<Variant>("reloaded");
        QTest::addColumn<QStringList>("expectedSafes");
        QTest::addColumn<QString>("currentSafe");
        QTest::addColumn<QStringList>("expectedCategories");
        QTest::addColumn<QString>("currentCategory");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<bool>("safesShown");

        // The categories of Engineering as view mode shows them; rows that start in edit mode
        // expect this list too.
        const QStringList engineering{"All categories", "No category", "Ops", "ci"};
        QTest::newRow("a category")
            << View << 701 << "Ops" << Type::REGULAR << Variant::Full
            << QStringList{"All safes", "Old archive", "Engineering team"} << "Engineering team" << engineering
            << "Ops" << QStringList() << true;
        QTest::newRow("All categories is no name: every safe")
            << View << 701 << "" << Type::ALL << Variant::Full << allSafesView << "Engineering team" << engineering
            << "All categories" << QStringList() << true;
        QTest::newRow("No category is no name: the safes with uncategorised entries")
            << View << 701 << "" << Type::NONE << Variant::Full
            << QStringList{"All safes", "Private", "Engineering team", "Support desk"} << "Engineering team"
            << engineering << "No category" << QStringList() << true;
        // The result has All safes in front again, and the list is narrowed to Engineering team,
        // the only safe with a category ci. Edit mode had listed every safe.
        QTest::newRow("edit mode returns to view mode")
            << Edit << 701 << "ci" << Type::REGULAR << Variant::Full << QStringList{"All safes", "Engineering team"}
            << "Engineering team" << engineering << "ci" << QStringList() << true;
        // Backend is placed before Engineering and moves Engineering team from row 3 to row 4. A
        // selection kept by its row would end at Backend.
        QTest::newRow("the safe is found again by its id")
            << View << 701 << "" << Type::ALL << Variant::WithNewSafe
            << QStringList{"All safes", "Private", "Old archive", "Backend", "Engineering team", "Handbooks",
                           "Support desk"}
            << "Engineering team" << engineering << "All categories" << QStringList() << true;
        // No safe holds Zeta any more, so the list of safes comes out empty. The selector is
        // hidden and keeps the entries of its last fill, All safes and Private, while the
        // categories are filled anew and fall back to No category.
        QTest::newRow("a category that is gone falls back to No category")
            << View << 0 << "Zeta" << Type::REGULAR << Variant::WithoutZeta << QStringList{"All safes", "Private"}
            << "Private" << QStringList{"All categories", "No category", "Mail", "bank"} << "No category"
            << QStringList{"CategoryView::update: safe list is empty"} << false;
    }
    void anUpdateKeepsTheSelection()
    {
        QFETCH(int, mode);
        QFETCH(int, safeId);
        QFETCH(QString, category);
        QFETCH(Type, type);
        QFETCH(Variant, reloaded);
        QFETCH(QStringList, expectedSafes);
        QFETCH(QString, currentSafe);
        QFETCH(QStringList, expectedCategories);
        QFETCH(QString, currentCategory);
        QFETCH(QStringList, warnings);
        QFETCH(bool, safesShown);
        view->update(*model, category, type, safeId, mode, false);
        refill(reloaded);
        // Announced after the first update, as these warnings belong to the second one.
        expectWarnings(warnings);
        // This overload is given no selection and reads it from the selectors, which is why the
        // first update has to set it up.
        view->update(*model, false);
        QCOMPARE(texts(safes()), expectedSafes);
        QCOMPARE(safes()->currentText(), currentSafe);
        QCOMPARE(texts(categories()), expectedCategories);
        QCOMPARE(categories()->currentText(), currentCategory);
        QCOMPARE(!safes()->isHidden(), safesShown);
        QVERIFY(emitted.isEmpty());
    }

    void theModesPlaceTheLabels_data()
    {
        QTest::addColumn<QList<int>>("modes");
        QTest::addColumn<Variant>("variant");
        QTest::addColumn<QString>("safeLabel");
        QTest::addColumn<QString>("categoryLabel");
        QTest::addColumn<bool>("stacked");

        // The modes are a list because one view can be taken through several of them: the labels
        // then depend on the mode before as well as on the last one. An empty label text stands
        // for a hidden label.
        QTest::newRow("view: side by side, no labels") << QList<int>{View} << Variant::Full << "" << "" << false;
        QTest::newRow("edit") << QList<int>{Edit} << Variant::Full << "Safe" << "Category" << true;
        QTest::newRow("create") << QList<int>{Create} << Variant::Full << "Store in safe" << "Add category" << true;
        QTest::newRow("create, the private safe only: no safe label")
            << QList<int>{Create} << Variant::PrivateOnly << "" << "Add category" << true;
        QTest::newRow("view after create keeps the stacked labels, with the texts of view mode")
            << QList<int>{Create, View} << Variant::Full << "Safe" << "Category" << true;
        QTest::newRow("edit after create") << QList<int>{Create, Edit} << Variant::Full << "Safe" << "Category"
                                           << true;
    }
    void theModesPlaceTheLabels()
    {
        QFETCH(QList<int>, modes);
        QFETCH(Variant, variant);
        QFETCH(QString, safeLabel);
        QFETCH(QString, categoryLabel);
        QFETCH(bool, stacked);
        refill(variant);
        // Each mode is applied to the same view in turn; only the state after the last one is
        // checked.
        for (int mode : std::as_const(modes))
            view->update(*model, QString(), Type::ALL, 0, mode, false);
        QLabel *safesLabel = label("safesDescription");
        QLabel *categoriesLabel = label("categoriesDescription");
        QCOMPARE(safesLabel->isVisible(), !safeLabel.isEmpty());
        QCOMPARE(categoriesLabel->isVisible(), !categoryLabel.isEmpty());
        if (!safeLabel.isEmpty())
            QCOMPARE(safesLabel->text(), safeLabel);
        if (!categoryLabel.isEmpty())
            QCOMPARE(categoriesLabel->text(), categoryLabel);
        auto *grid = view->findChild<QGridLayout *>(QStringLiteral("gridLayout"));
        QVERIFY(grid);
        const auto cell = [grid](QWidget *widget) {
            // For a widget that is not in the grid these starting values stay, and they match none
            // of the expected cells.
            int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(grid->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
            return QList<int>{row, column, rowSpan, columnSpan};
        };
        QCOMPARE(cell(safesLabel), QList<int>({0, 0, 1, 1}));
        QCOMPARE(cell(safes()), QList<int>({1, 0, 1, 1}));
        // Stacked, everything is in column 0: safe label, safe selector, category label and
        // category selector in rows 0 to 3. Side by side, the category pair takes column 1 of rows
        // 0 and 1.
        QCOMPARE(cell(categoriesLabel), stacked ? QList<int>({2, 0, 1, 1}) : QList<int>({0, 1, 1, 1}));
        QCOMPARE(cell(categories()), stacked ? QList<int>({3, 0, 1, 1}) : QList<int>({1, 1, 1, 1}));
        // Applies the pending layout now, since the geometry compared below would otherwise still
        // be the old one. A hidden selector takes no place in the layout, so its position is not
        // compared in the stacked case.
        view->layout()->activate();
        if (!stacked)
            QVERIFY(safes()->geometry().right() < categories()->geometry().left());
        else
            QVERIFY(safes()->geometry().bottom() < categories()->geometry().top() || safes()->isHidden());
    }

    // The kind stored in an entry decides the signal: a missing or unreadable kind reads as a real one, a number
    // outside the kinds is refused.
    void theStoredKindDecidesTheSignal_data()
    {
        QTest::addColumn<QVariant>("categoryKind");
        QTest::addColumn<QVariant>("safeKind");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<bool>("refused");

        // An entry without a stored kind is treated like a real category, and the same holds for a
        // text that is no number.
        QTest::newRow("missing") << QVariant() << QVariant::fromValue(Type::REGULAR)
                                 << "safeCategorySelected(701,Ops)" << false;
        QTest::newRow("not a number") << QVariant(QStringLiteral("x")) << QVariant::fromValue(Type::REGULAR)
                                      << "safeCategorySelected(701,Ops)" << false;
        // The kind may be stored as a plain int as well as the enum: 2 is read as NONE and gives
        // categoryDeselected.
        QTest::newRow("a plain number") << QVariant(2) << QVariant::fromValue(Type::REGULAR)
                                        << "categoryDeselected(701)" << false;
        // A number that belongs to no kind leads to a warning and no signal, even though the list
        // closes and the entry counts as chosen.
        QTest::newRow("outside the kinds") << QVariant(7) << QVariant::fromValue(Type::REGULAR) << "" << true;
        // An unknown kind in the safe entry has another effect: the choice is still reported, but
        // in the form without a safe id. A safe with no kind at all counts as a real one, as the
        // next row shows.
        QTest::newRow("a safe of no safe kind") << QVariant::fromValue(Type::REGULAR) << QVariant(9)
                                                << "categorySelected(Ops)" << false;
        QTest::newRow("a safe without a kind") << QVariant::fromValue(Type::REGULAR) << QVariant()
                                               << "safeCategorySelected(701,Ops)" << false;
    }
    void theStoredKindDecidesTheSignal()
    {
        QFETCH(QVariant, categoryKind);
        QFETCH(QVariant, safeKind);
        QFETCH(QString, signal);
        QFETCH(bool, refused);
        view->update(*model, QStringLiteral("Ops"), Type::REGULAR, 701, View, false);
        // Overwrites the current entries after the update, since a later fill would write the
        // proper kinds again.
        categories()->setItemData(categories()->currentIndex(), categoryKind, PasswordViewRoles::comboItemType);
        {
            // Rewriting the entry is no choice of a safe.
            const QSignalBlocker blocker(safes());
            safes()->setItemData(safes()->currentIndex(), safeKind, PasswordViewRoles::comboItemType);
        }
        if (refused)
            QTest::ignoreMessage(QtWarningMsg, "CategoryView::processCategorySelectionInternal: unexpected enum value");
        QVERIFY(choose(categories(), QStringLiteral("Ops")));
        // A refused kind must leave the list empty, not just lack the expected signal.
        QCOMPARE(emitted, refused ? QStringList() : QStringList{signal});
    }

    // What the owners call besides update: the dialog's width and disabled safe selector, the page's lock.
    void theOwnersControls()
    {
        view->update(*model, QString(), Type::ALL, 701, Edit, false);
        // A disabled selector takes no keys, so Home must neither move the entry nor be reported.
        view->setSafeSelectionEnabled(false);
        QTest::keyClick(safes(), Qt::Key_Home);
        QCOMPARE(safes()->currentText(), QString("Engineering team"));
        QVERIFY(emitted.isEmpty());
        view->setSafeSelectionEnabled(true);
        QTest::keyClick(safes(), Qt::Key_Home);
        // One pair of lines for one press: the press on the disabled selector was not made up for
        // afterwards. No category is current because edit mode selects it for an empty name.
        QCOMPARE(emitted, QStringList({"safeSelected(Private,0)", "categoryDeselected(0)"}));

        view->setMaximumSelectorWidth(285);
        QCOMPARE(view->maximumWidth(), 285);
        QCOMPARE(safes()->maximumWidth(), 285);
        QCOMPARE(categories()->maximumWidth(), 285);
        // The new limit reaches the actual width only when the layout has run, so this waits for
        // it.
        QTRY_VERIFY(view->width() <= 285);

        // Each list is opened in turn, as hidePopups() has to close whichever of the two is open.
        // The check right after the call does not wait, so the list must be gone when the call
        // returns.
        for (QComboBox *combo : {safes(), categories()}) {
            combo->showPopup();
            QTRY_VERIFY(combo->view()->isVisible());
            view->hidePopups();
            QVERIFY(!combo->view()->isVisible());
        }

        // The label has to follow the selector both ways. Edit mode, set at the start, is needed
        // for this, as view mode shows no labels.
        view->setSafeSelectionVisible(false);
        QVERIFY(safes()->isHidden());
        QVERIFY(label("safesDescription")->isHidden());
        view->setSafeSelectionVisible(true);
        QVERIFY(safes()->isVisible());
        QVERIFY(label("safesDescription")->isVisible());
    }
};

int main(int argc, char **argv)
{
    // Declared first and so destroyed last: the widgets of the tests are made and released inside
    // qExec(), by initTestCase(), init() and their clean-up functions, while the application
    // exists.
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestCategoryView test;
    // The number of failed tests becomes the exit code, so 0 means that all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_categoryview.moc"

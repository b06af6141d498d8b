#pragma once

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

class CategoryViewState;
class PasswordCategoryModel;
class PasswordsView;

namespace Ui {
class CategoryView;
}

// The safe and category selectors, above the passwords table and in the entry dialog. The owner fills them
// from the category model with update(); every choice of the user comes back as one of the signals.
class CategoryView : public QWidget
{
    Q_OBJECT

public:
    enum class ComboItemType { REGULAR = 0, ALL = 1, NONE = 2, NEW = 3 };
    Q_ENUM(ComboItemType)

    // The texts of the special entries and labels, translated once by the first view.
    struct Texts
    {
        QString allSafes;
        QString allCategories;
        QString newCategory;
        QString noCategory;
        QString storeInSafe;
        QString safe;
        QString category;
        QString addCategory;
    };
    static const Texts &texts();

    CategoryView(PasswordsView *passwordsView, QWidget *parent);
    ~CategoryView() override;

    void update(const PasswordCategoryModel &model, const QString &categoryName, ComboItemType categoryType, int safeId,
                int mode, bool notifySelection);
    void update(const PasswordCategoryModel &model, bool notifySelection);
    void addNewCategory(const PasswordCategoryModel &model, const QString &categoryName, int safeId, int mode);
    void setCurrentSafe(int safeId);
    void setSafeSelectionVisible(bool visible);
    void setSafeSelectionEnabled(bool enabled);
    void setMaximumSelectorWidth(int width);
    void hidePopups();

    // The type stored in an entry; REGULAR for a missing or unreadable one.
    static ComboItemType itemType(const QVariant &value);

signals:
    void safeSelected(QString safeName, int safeId);
    void safeCategorySelected(int safeId, QString categoryName);
    void categorySelected(QString categoryName);
    void allCategoriesSelected(int safeId);
    void allSafesCategoriesSelected();
    void newCategorySelected(int safeId);
    void categoryDeselected(int safeId);
    void allSafesCategoryDeselected();

private slots:
    void processCategorySelection();
    void processSafeSelection();

private:
    void processCategorySelectionInternal(bool fromSafeSelection);
    void refillSafes(const PasswordCategoryModel &model, const QString &categoryName, ComboItemType categoryType,
                     int safeId);
    void refillCategories(const QString &categoryName, ComboItemType categoryType, int safeId,
                          const PasswordCategoryModel &model, const QString &extraName);
    void switchMode(int mode);

    Ui::CategoryView *_ui;
    QString _currentSafeName;
    QPointer<PasswordsView> _passwordsView;
    QMap<int, QPointer<CategoryViewState>> _states;
    QPointer<CategoryViewState> _currentState;
    bool _notifySelection = true;
};

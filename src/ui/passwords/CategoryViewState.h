#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "CategoryView.h"
#include "PasswordCategoryModel.h"

class PasswordsView;

namespace Ui {
class CategoryView;
}

// What differs between the category view's three modes: the entries each adds, the safes it lists, the labels
// and the access check of a safe entry.
class CategoryViewState : public QObject
{
    Q_OBJECT

public:
    using ComboItemType = CategoryView::ComboItemType;

    explicit CategoryViewState(Ui::CategoryView *ui) : _ui(ui) {}

    // Appends an entry that carries its kind, and its safe id when given, from the moment it joins the selector.
    static void appendEntry(QComboBox *comboBox, const QString &text, ComboItemType type,
                            const QVariant &safeId = QVariant());

    virtual void adjustLayout(bool safeSelectionVisible) = 0;
    virtual void addSpecialCategoryItems(const QStringList &names);
    virtual QString defaultCategoryText(ComboItemType type) const;
    virtual QList<PasswordSafeEntry> safesToShow(const QString &categoryName, ComboItemType type,
                                                 const PasswordCategoryModel &model) const = 0;
    virtual void addAllSafesItem() {}
    virtual void applySafeAccessRights(const PasswordSafeEntry &safe, const QPointer<PasswordsView> &passwordsView);
    virtual void addSafeItems(const QList<PasswordSafeEntry> &shown, const QList<PasswordSafeEntry> &all,
                              const QPointer<PasswordsView> &passwordsView);

protected:
    void addSafes(const QList<PasswordSafeEntry> &safes, const QPointer<PasswordsView> &passwordsView);
    // The safe selector's entry of the safe; null when it has none.
    QStandardItem *safeItem(const PasswordSafeEntry &safe) const;
    void checkSafeEntry(const PasswordSafeEntry &safe, const QPointer<PasswordsView> &passwordsView, int operation);
    void stackLayout(bool safeSelectionVisible, const QString &safeLabel, const QString &categoryLabel);

    Ui::CategoryView *_ui;
};

// The passwords page, and the entry dialog while it only shows an entry.
class CategoryViewViewMode : public CategoryViewState
{
    Q_OBJECT

public:
    using CategoryViewState::CategoryViewState;

    void adjustLayout(bool safeSelectionVisible) override;
    void addSpecialCategoryItems(const QStringList &names) override;
    QString defaultCategoryText(ComboItemType type) const override;
    QList<PasswordSafeEntry> safesToShow(const QString &categoryName, ComboItemType type,
                                         const PasswordCategoryModel &model) const override;
    void addAllSafesItem() override;
    void addSafeItems(const QList<PasswordSafeEntry> &shown, const QList<PasswordSafeEntry> &all,
                      const QPointer<PasswordsView> &passwordsView) override;
};

// The entry dialog while it creates an entry.
class CategoryViewCreateMode : public CategoryViewState
{
    Q_OBJECT

public:
    using CategoryViewState::CategoryViewState;

    void adjustLayout(bool safeSelectionVisible) override;
    QList<PasswordSafeEntry> safesToShow(const QString &categoryName, ComboItemType type,
                                         const PasswordCategoryModel &model) const override;
    void applySafeAccessRights(const PasswordSafeEntry &safe, const QPointer<PasswordsView> &passwordsView) override;
};

// The entry dialog while it edits an entry.
class CategoryViewEditMode : public CategoryViewState
{
    Q_OBJECT

public:
    using CategoryViewState::CategoryViewState;

    void adjustLayout(bool safeSelectionVisible) override;
    QList<PasswordSafeEntry> safesToShow(const QString &categoryName, ComboItemType type,
                                         const PasswordCategoryModel &model) const override;
    void applySafeAccessRights(const PasswordSafeEntry &safe, const QPointer<PasswordsView> &passwordsView) override;
};

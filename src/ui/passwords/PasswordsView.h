#pragma once

#include <QMap>
#include <QModelIndex>
#include <QPointer>

#include <memory>

#include "IPasswordsView.h"
#include "Nothing.h"
#include "PasswordViewModel.h"
#include "PasswordsViewState.h"
#include "Result.h"

class BiometricConfig;
class CategoryView;
class CreateViewEditPasswordDialog;
class CustomSortFilterProxyModel;
class LockedOverlay;
class MainView;
class PasswordCategoryModel;
class PasswordController;
class PasswordsViewEventFilter;
class QAction;
class QItemSelection;
class QItemSelectionModel;
class QMovie;
class QStandardItem;
class QTimer;
class Storage;

namespace Ui {
class PasswordsView;
}

// The passwords page: the entries of every safe in one table, searched and narrowed by safe and category,
// with hover buttons to edit, copy and open them, the quota line, and the lock that covers the page after a
// while without password operations. The controller owns and fills the table model.
class PasswordsView : public IPasswordsView
{
    Q_OBJECT

public:
    // The table's columns.
    enum Column {
        TitleColumn = 0,
        UsernameColumn,
        PasswordColumn,
        UrlColumn,
        CategoryColumn,
        SafeColumn,
        CommentColumn
    };

    PasswordsView(PasswordController *controller, Storage *storage, BiometricConfig *biometricConfig, QWidget *parent);
    ~PasswordsView() override;

    // The controller's side.
    void on_getSinglePassword(PasswordViewModel model, bool success) override;
    QIcon restrictedViewerIcon() override;
    void showQuotaExceeded() override;
    void showAddPasswordDialog(int safeId) override;
    bool isEditInProgress() override { return _editInProgress; }
    void restoreLockState() override;
    void rememberSelection(const QString &pwdId, int safeId) override;
    int findRow(const QString &pwdId, int safeId) override;
    void selectRow(int sourceRow) override;
    void setTableUpdatesEnabled(bool enabled) override;
    void on_getPasswords() override;

    // The cell delegates' and the category view's side.
    int operationForColumn(int column) const;
    bool applyAccessRights(QWidget *widget, int role, int operation);
    bool applyAccessRights(QStandardItem *item, int role, int operation);
    QString operationName(int operation) const { return _operationNames.value(operation); }

    // The remembered selection and filter, for tests and the entry dialog.
    const PasswordsViewState &state() const { return *_state; }
    CategoryView *categoryView() const { return _categoryView; }
    LockedOverlay *lockedOverlay() const;
    CustomSortFilterProxyModel *proxyModel() const { return _proxyModel; }
    bool isLockTimerActive() const;
    int lockTimerInterval() const;

    // The lock timer's longest interval: a later deadline arms it with this and checks again at its end.
    static constexpr qint64 longestLockInterval = 2147483647;

    bool event(QEvent *e) override;

    // Whether a user is logged in: the main window still has its main view.
    static bool isUserLoggedIn();
    // The entry dialog while it is open, for tests.
    QPointer<CreateViewEditPasswordDialog> entryDialog() const { return _entryDialog; }
    void prepareForEdit(int sourceRow, bool viewOnly);
    void openEditor(PasswordViewModel model);
    void dataChangedFromDialog(const PasswordViewModel &changed, const PasswordViewModel &previous);
    void on_deletePassword(const Result<Nothing> &result);

public slots:
    void requestPasswords() override;
    void preload() override;
    void restartLockWatcher();
    void stopLockWatcher();
    void lockImmediate() override;
    void performFiltering(const QString &text);
    void on_doubleClickRow(const QModelIndex &index);
    void on_clickRow(const QModelIndex &index);
    void deletePasswordSelected();
    void askUserToDeleteSelectedPassword();
    void initiateFiltering();
    void on_refresh();
    void lockAnimated();
    void unlock();
    void setLocked(bool locked);
    void clearSearchText();
    void onUpgradeLinkClicked();
    void on_SelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void safeCategorySelected(int safeId, const QString &categoryName);
    void categorySelected(const QString &categoryName);
    void allCategoriesSelected(int safeId);
    void allSafesCategoriesSelected();
    void categoryDeselected(int safeId);
    void allSafesCategoryDeselected();
    void on_categoryModelChanged();
    void on_titleEditButtonClicked(const QPoint &origin, const QString &pwdId, int safeId);
    void on_styleUpdate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setupTable();
    void placeCategoryView();
    void createShortcuts();
    void lock(bool animated);
    void applyCategorySelection(const QString &name, int kind, int safeId);
    void emulateCategorySearch(int safeId, const QString &category);
    void filterNoCategory(int safeId);
    void updateSelection(const QModelIndex &proxyIndex, bool byUser);
    void updateDeleteButton(const QModelIndex &index);
    void restoreRowSelection();
    void updatePasswordRestrictions();

    // The entry the delete question names, taken when it opens.
    struct PendingDeletion
    {
        QString pwdId;
        int safeId = -1;
        QString category;
        QString safeName;
        QString username;
    };

    Ui::PasswordsView *ui;
    QTimer *_lockTimer;
    CustomSortFilterProxyModel *_proxyModel = nullptr;
    QItemSelectionModel *_selectionModel = nullptr;
    PasswordCategoryModel *_categoryModel = nullptr;
    PasswordController *_controller;
    QList<int> _searchColumns;
    QMovie *_searchSpinner = nullptr;
    QMovie *_loadingSpinner = nullptr;
    std::unique_ptr<PasswordsViewState> _state;
    Storage *_storage;
    QString _selectedPwdId;
    QString _selectedCategory;
    QString _selectedSafeName;
    QString _selectedUsername;
    int _selectedSafeId = -1;
    CategoryView *_categoryView = nullptr;
    bool _editInProgress = false;
    QPointer<MainView> _mainView;
    QPointer<LockedOverlay> _lockedOverlay;
    BiometricConfig *_biometricConfig;
    bool _windowActive = false;
    QMap<int, QString> _operationNames;
    QMap<int, int> _columnOperations;
    std::unique_ptr<PasswordsViewEventFilter> _eventFilter;
    PendingDeletion _pendingDeletion;
    // How many loads of the entries have begun, to tell whether one ran while the entry dialog was open.
    int _loadsStarted = 0;
    QPointer<CreateViewEditPasswordDialog> _entryDialog;
    // The keys that work on the entries; off while the page is locked.
    QList<QAction *> _contentActions;
};

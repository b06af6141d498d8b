#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

#include "PasswordViewModel.h"

class CategoryView;
class PasswordCategoryModel;
class PasswordController;
class PasswordDialogResults;
class PasswordsView;
class QFrame;
class QWidget;

namespace Ui {
class CreateViewEditPasswordDialog;
}

// The modal dialog that shows one password entry (view mode), edits it or adds a new one. The caller runs
// exec() and reads the outcome from the model it gave: accepted after a successful save, rejected by Cancel,
// Escape, the close button or a logout (then the model holds the typed values).
class CreateViewEditPasswordDialog : public QDialog
{
    Q_OBJECT

public:
    // As the application object's state: 1 started or logged out, 2 logged in.
    using AppState = qint32;

    static constexpr int maxTitleLength = 256;
    static constexpr int maxUsernameLength = 256;
    static constexpr int maxPasswordLength = 256;
    static constexpr int maxUrlLength = 1024;
    static constexpr int maxCommentLength = 4096;

    CreateViewEditPasswordDialog(PasswordController *controller, PasswordViewModel *model,
                                 PasswordsView *passwordsView, PasswordCategoryModel *categoryModel);
    ~CreateViewEditPasswordDialog() override;

    bool isAddAnotherRequested() const { return _addAnother; }
    CategoryView *categoryView() const { return _categoryView; }
    // The controller's answers, through the child object that stands for the dialog.
    void on_saveNewPasswordResult(bool ok, PasswordViewModel saved);
    void on_saveEditPasswordResult(bool ok, PasswordViewModel saved);
    // The shortened form of a password shown in view mode.
    QString truncateForDisplay(const QString &text) const;

public slots:
    void applicationStateChanged(AppState state);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void on_showPwdToggled(bool checked);
    void on_suggestPasswordClicked();
    void save();
    void cancel();
    void edit();
    void copyPassword();
    void openUrl();
    void copyUsername();
    void on_pwdTextChanged(const QString &text);
    void on_titleTextChanged();
    void on_usernameTextChanged(const QString &text);
    void on_urlTextChanged(const QString &text);
    void on_commentChanged();
    void safeCategorySelected(int safeId, const QString &categoryName);
    void categorySelected(const QString &categoryName);
    void newCategorySelected(int safeId);
    void safeCategoryDeselected(int safeId);
    void safeSelected(const QString &safeName, int safeId);
    void categoryDeselected();

private:
    void switchViewMode();
    bool validateTitle();
    bool validateFieldLength(const QString &text, const QString &fieldName, int maximum, QWidget *widget);
    bool validateInput();
    void updateSaveButtons();
    void markFieldError(QWidget *widget, const QString &text);
    void clearFieldError(QWidget *widget);
    void showError(const QString &text);
    void setPasswordText(const QString &text);
    void updateStrengthIndicator(const QString &text);
    void setFieldsReadOnly(bool readOnly);
    void setDividersVisible(bool visible);
    void initUsernameCompletion();
    void recordUsernameUsage();
    void applyAccessRights();
    void takeFieldsIntoModel();
    void setSafe(int safeId);
    void updateCategoryView(const QString &category, int safeId);
    void restoreCategory(const QString &category, int safeId);
    QString errorColor() const;
    QPoint toolTipPosition(const QWidget *button) const;

    Ui::CreateViewEditPasswordDialog *_ui;
    PasswordViewModel *_pwdViewModel;
    PasswordController *_pwdController;
    QPointer<PasswordsView> _passwordsView;
    PasswordCategoryModel *_categoryModel;
    CategoryView *_categoryView = nullptr;
    QList<QFrame *> _dividers;
    bool _addAnother = false;
    QString _password;
    // The controller's side of this dialog; goes with it, so that a late answer is dropped.
    PasswordDialogResults *_results;
};

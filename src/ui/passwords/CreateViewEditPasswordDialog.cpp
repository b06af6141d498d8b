/*
 * Shows, creates or edits one password entry; the mode in the view model decides which, and
 * switchViewMode() applies it to the widgets. Each text change runs a check that marks or clears
 * an "error" property on its field, and the save buttons return only when no field is marked.
 * _password holds the full password, because the field itself may show a shortened one. save()
 * copies the fields into the view model and passes it to the controller, whose answer comes back
 * through PasswordDialogResults. Choices of safe and category go into the view model at once, and
 * the selectors are then refilled from it.
 */
#include "CreateViewEditPasswordDialog.h"
#include "ui_CreateViewEditPasswordDialog.h"

#include <QClipboard>
#include <QDebug>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLayout>
#include <QMap>
#include <QPushButton>
#include <QStyle>
#include <cmath>

#include "CategoryView.h"
#include "DarkModeHandler.h"
#include "IDravoApplication.h"
#include "IPasswordDialog.h"
#include "MessageBoxDialog.h"
#include "PasswordCategoryModel.h"
#include "PasswordController.h"
#include "PasswordsView.h"
#include "SafeAccessRights.h"
#include "StringUtil.h"
#include "SuggestPasswordDialog.h"
#include "WindowGeometry.h"

// The controller's side of the dialog: a QDialog cannot also be the QObject the controller expects, so this
// child stands for it and hands both results on.
class PasswordDialogResults : public IPasswordDialog
{
public:
    // As a child of the dialog this object is destroyed with it, so the plain pointer never has to
    // be cleared.
    explicit PasswordDialogResults(CreateViewEditPasswordDialog *dialog) : IPasswordDialog(dialog), _dialog(dialog) {}

    void on_saveNewPasswordResult(bool success, PasswordViewModel viewModel) override
    {
        _dialog->on_saveNewPasswordResult(success, viewModel);
    }
    void on_saveEditPasswordResult(bool success, PasswordViewModel viewModel) override
    {
        _dialog->on_saveEditPasswordResult(success, viewModel);
    }

private:
    CreateViewEditPasswordDialog *_dialog;
};

namespace {
// Shared by the selectors and the category label of view mode, so that both forms take the same
// width.
constexpr int categorySelectorWidth = 285;
} // namespace

CreateViewEditPasswordDialog::CreateViewEditPasswordDialog(PasswordController *controller, PasswordViewModel *model,
                                                           PasswordsView *passwordsView,
                                                           PasswordCategoryModel *categoryModel)
    : QDialog(passwordsView), _ui(new Ui::CreateViewEditPasswordDialog), _pwdViewModel(model),
      _pwdController(controller), _passwordsView(passwordsView), _categoryModel(categoryModel),
      _results(new PasswordDialogResults(this))
{
    _ui->setupUi(this);
    initUsernameCompletion();
    // CustomizeWindowHint turns off the default title bar hints, which leaves the title and the
    // close button named here.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    _dividers = {_ui->divider1, _ui->divider2, _ui->divider3, _ui->divider4, _ui->divider5};
    _ui->errorLabel->hide();
    _ui->savingProgressBar->hide();
    // Names from the service are shown as written, never as markup.
    _ui->safeName->setTextFormat(Qt::PlainText);
    _ui->categoryName->setTextFormat(Qt::PlainText);
    _ui->errorLabel->setTextFormat(Qt::PlainText);

    _ui->pwdEdit->setEchoMode(QLineEdit::Password);
    // The field itself enforces the title's length, so validateTitle() looks only for a blank one.
    // The other fields accept text that is too long and report it through validateFieldLength().
    _ui->titleEdit->setMaxLength(maxTitleLength);

    // The fields are filled before their change signals are connected further down, so loading an
    // entry does not run the change handlers.
    _ui->titleEdit->setText(model->getTitle());
    _ui->userEdit->setText(model->getUsername());
    // The font has to be in place before switchViewMode(), because truncateForDisplay() measures
    // the password with the field's font.
    QFont monospace = _ui->pwdEdit->font();
    monospace.setFamily(QStringLiteral("DejaVu Sans Mono"));
    monospace.setItalic(false);
    _ui->pwdEdit->setFont(monospace);
    _ui->pwdEdit->setText(model->getPassword());
    // Called by hand since the change signal is not connected yet. This puts the full password
    // into _password, which switchViewMode() reads at the end of construction.
    on_pwdTextChanged(model->getPassword());
    _ui->urlEdit->setText(model->getUrl());
    _ui->commentEdit->setPlainText(model->getComment());
    _ui->titleEdit->setFocus();

    _ui->errorLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(errorColor()));
    // A new entry starts without a title, and checking it here would open the dialog with an error
    // already showing.
    if (model->getViewMode() != PasswordViewModel::CREATE)
        validateInput();

    _categoryView = new CategoryView(passwordsView, this);
    _categoryView->setObjectName(QStringLiteral("dialogCategoryView"));
    // replaceWidget() returns the old layout item, which the caller has to delete. The placeholder
    // widget is not part of that item and is deleted separately.
    delete _ui->categoryContainer->replaceWidget(_ui->dummyCategoryViewLabel, _categoryView,
                                                 Qt::FindChildrenRecursively);
    delete _ui->dummyCategoryViewLabel;
    _ui->dummyCategoryViewLabel = nullptr;
    _categoryView->setMaximumSelectorWidth(categorySelectorWidth);
    // Runs before the connections below: selections reported during this first fill do not reach
    // the slots here, so the view model keeps its safe and category.
    _categoryView->update(*_categoryModel, model->getCategory(),
                          model->getCategory().isEmpty() ? CategoryView::ComboItemType::ALL
                                                         : CategoryView::ComboItemType::REGULAR,
                          model->getSafeId(), model->getViewMode(), true);

    connect(_categoryView, &CategoryView::safeSelected, this, &CreateViewEditPasswordDialog::safeSelected);
    connect(_categoryView, &CategoryView::safeCategorySelected, this,
            &CreateViewEditPasswordDialog::safeCategorySelected);
    connect(_categoryView, &CategoryView::categorySelected, this, &CreateViewEditPasswordDialog::categorySelected);
    connect(_categoryView, &CategoryView::newCategorySelected, this,
            &CreateViewEditPasswordDialog::newCategorySelected);
    connect(_categoryView, &CategoryView::categoryDeselected, this,
            &CreateViewEditPasswordDialog::safeCategoryDeselected);
    connect(_categoryView, &CategoryView::allSafesCategoryDeselected, this,
            &CreateViewEditPasswordDialog::categoryDeselected);
    updateStrengthIndicator(model->getPassword());
    connect(_ui->showPwdCheckBox, &QCheckBox::toggled, this, &CreateViewEditPasswordDialog::on_showPwdToggled);
    connect(_ui->suggestBtn, &QPushButton::clicked, this, &CreateViewEditPasswordDialog::on_suggestPasswordClicked);
    connect(_ui->saveButton, &QPushButton::clicked, this, &CreateViewEditPasswordDialog::save);
    // The flag is set before save(), because a blank title found there resets it.
    connect(_ui->anotherButton, &QPushButton::clicked, this, [this] {
        _addAnother = true;
        save();
    });
    connect(_ui->cancelButton, &QPushButton::clicked, this, &CreateViewEditPasswordDialog::cancel);
    connect(_ui->editButton, &QPushButton::clicked, this, &CreateViewEditPasswordDialog::edit);
    connect(_ui->pwdCopyBtn, &QPushButton::clicked, this, &CreateViewEditPasswordDialog::copyPassword);
    connect(_ui->urlOpenBtn, &QPushButton::clicked, this, &CreateViewEditPasswordDialog::openUrl);
    connect(_ui->userCopyBtn, &QPushButton::clicked, this, &CreateViewEditPasswordDialog::copyUsername);
    connect(_ui->pwdEdit, &QLineEdit::textChanged, this, &CreateViewEditPasswordDialog::on_pwdTextChanged);
    connect(_ui->titleEdit, &QLineEdit::textChanged, this, &CreateViewEditPasswordDialog::on_titleTextChanged);
    connect(_ui->userEdit, &QLineEdit::textChanged, this, &CreateViewEditPasswordDialog::on_usernameTextChanged);
    connect(_ui->commentEdit, &QPlainTextEdit::textChanged, this, &CreateViewEditPasswordDialog::on_commentChanged);
    connect(_ui->urlEdit, &QLineEdit::textChanged, this, &CreateViewEditPasswordDialog::on_urlTextChanged);
    // The slot is named by its signature as text, so the compiler does not notice when
    // applicationStateChanged() is renamed or its parameter changes. Both places have to be
    // changed together.
    IDravoApplication::connectAppStateChanged(this, "applicationStateChanged(AppState)");

    applyAccessRights();
    switchViewMode();
    _pwdController->updateLastOperationTimestamp();
    // The meter comes and goes with the password; the fields below it keep their places.
    QSizePolicy meterPolicy = _ui->pwdStrengthIndicator->sizePolicy();
    meterPolicy.setRetainSizeWhenHidden(true);
    _ui->pwdStrengthIndicator->setSizePolicy(meterPolicy);
    // Qt centres a dialog on its parent: one as tall as this covered the main window's title bar.
    WindowGeometry::placeOverWindow(this, passwordsView ? passwordsView->window() : nullptr);
}

CreateViewEditPasswordDialog::~CreateViewEditPasswordDialog()
{
    // The controller and the lock watcher are touched only while the user is still logged in; this
    // dialog can also be closing because of a logout.
    if (PasswordsView::isUserLoggedIn()) {
        _pwdController->updateLastOperationTimestamp();
        if (_passwordsView)
            _passwordsView->restartLockWatcher();
        // Overwrites the field with as many blanks as it has characters. It must come before _ui
        // is deleted, since the field is reached through it.
        setPasswordText(QString(_ui->pwdEdit->text().size(), QLatin1Char(' ')));
    }
    // Frees only the structure of pointers; the widgets are children of the dialog and go with it.
    delete _ui;
}

QString CreateViewEditPasswordDialog::errorColor() const
{
    const QString color = DarkModeHandler::color(QStringLiteral("STATUS_ERROR"));
    // The result is pasted into style sheets, where an empty colour would leave an incomplete
    // rule.
    return color.isEmpty() ? QStringLiteral("red") : color;
}

// ---- Modes ----

void CreateViewEditPasswordDialog::switchViewMode()
{
    // Runs at the end of construction and again from edit(), so every widget that depends on the
    // mode is set in both directions here. A widget that is only ever shown would stay visible
    // after a switch.
    const int mode = _pwdViewModel->getViewMode();
    const bool view = mode == PasswordViewModel::VIEW;
    const bool create = mode == PasswordViewModel::CREATE;
    if (view)
        qInfo("CreateViewEditPasswordDialog::switchViewMode: Switch to view mode - truncated pwd");
    else if (create)
        qInfo("CreateViewEditPasswordDialog::switchViewMode: Switch to create mode - always full password");
    else
        qInfo("CreateViewEditPasswordDialog::switchViewMode: Switch to edit mode - always full password");

    // setPasswordText() sends no change signal, so the shortened text does not reach _password. On
    // the way from view to edit mode the full password is back before the field becomes writable.
    setPasswordText(view ? truncateForDisplay(_password) : _password);
    setWindowTitle(view ? tr("Password Entry") : create ? tr("Add password") : tr("Edit password"));
    setDividersVisible(view);
    _ui->userCopyBtn->setVisible(view);
    _ui->pwdCopyBtn->setVisible(view);
    _ui->urlOpenBtn->setVisible(view);
    _ui->editButton->setVisible(view);
    // These states follow from the fields alone. applyAccessRights() runs further down, so that
    // the role's check comes after them and is not overwritten.
    if (view) {
        _ui->userCopyBtn->setEnabled(!_ui->userEdit->text().isEmpty());
        _ui->pwdCopyBtn->setEnabled(!_ui->pwdEdit->text().isEmpty());
        _ui->urlOpenBtn->setEnabled(!_ui->urlEdit->text().isEmpty());
    }
    _ui->saveButton->setVisible(!view);
    _ui->suggestBtn->setVisible(!view);
    _ui->anotherButton->setVisible(create);
    // Only a new entry is tested here; for an existing one validateInput() has already set the
    // buttons during construction.
    if (create) {
        const bool titled = !_ui->titleEdit->text().trimmed().isEmpty();
        _ui->saveButton->setEnabled(titled);
        _ui->anotherButton->setEnabled(titled);
    }
    // A spacer does not tell its layout about a new size, hence the invalidate() below. View mode
    // sets both gaps to 0, edit mode sets 10 and 0, and create mode sets 10 and 10, matching the
    // buttons that are visible.
    _ui->cancelSaveSpacer->changeSize(view ? 0 : 10, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    _ui->saveAnotherSpacer->changeSize(create ? 10 : 0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    _ui->buttonLayout->invalidate();
    setFieldsReadOnly(view);

    _ui->safeLabel->setVisible(view);
    _ui->safeName->setVisible(view);
    _ui->categoryLabel->setVisible(view);
    _ui->categoryName->setVisible(view);
    _categoryView->setVisible(!view);
    if (view) {
        _ui->safeName->setText(_categoryModel->getSafeName(_pwdViewModel->getSafeId()));
        _ui->categoryName->setFixedLabelWidth(categorySelectorWidth);
        _ui->categoryName->setElidedText(_pwdViewModel->getCategory());
    } else if (mode == PasswordViewModel::EDIT) {
        // The selectors may have been filled for view mode, which offers other entries, so they
        // are filled again for editing. The last argument asks for no notification, as the choice
        // is already in the view model.
        _categoryView->update(*_categoryModel, _pwdViewModel->getCategory(), CategoryView::ComboItemType::REGULAR,
                              _pwdViewModel->getSafeId(), PasswordViewModel::EDIT, false);
        // While editing, the user can choose another category but not another safe.
        _categoryView->setSafeSelectionEnabled(false);
    } else {
        _categoryView->setSafeSelectionEnabled(true);
    }
    applyAccessRights();
    if (view) {
        // The label takes no keyboard focus of its own: the field given it at construction gives it up.
        _ui->titleEdit->clearFocus();
        _ui->titleLabel->setFocus();
    } else if (mode == PasswordViewModel::EDIT) {
        _ui->titleEdit->setFocus();
        _ui->titleEdit->selectAll();
    }
    _ui->userEdit->enableCompleter(!view);
}

void CreateViewEditPasswordDialog::edit()
{
    // The mode has to change first, because switchViewMode() reads it from the view model.
    _pwdViewModel->setViewMode(PasswordViewModel::EDIT);
    switchViewMode();
}

void CreateViewEditPasswordDialog::setFieldsReadOnly(bool readOnly)
{
    const QList<QWidget *> fields{_ui->titleEdit, _ui->userEdit, _ui->pwdEdit, _ui->urlEdit, _ui->commentEdit};
    _ui->titleEdit->setReadOnly(readOnly);
    _ui->userEdit->setReadOnly(readOnly);
    _ui->pwdEdit->setReadOnly(readOnly);
    _ui->urlEdit->setReadOnly(readOnly);
    _ui->commentEdit->setReadOnly(readOnly);
    // A style does not evaluate rules that depend on a property again by itself. Taking the style
    // off each field and applying it again makes it follow the new read-only state.
    for (QWidget *field : fields) {
        field->style()->unpolish(field);
        field->style()->polish(field);
    }
    _ui->commentEdit->setFrameShape(readOnly ? QFrame::NoFrame : QFrame::Box);
    _ui->commentEdit->repaint();
}

void CreateViewEditPasswordDialog::setDividersVisible(bool visible)
{
    for (QFrame *divider : std::as_const(_dividers))
        divider->setVisible(visible);
}

// ---- Password field ----

void CreateViewEditPasswordDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The fields have their final widths only now: view mode shortens the password for the width shown.
    if (_pwdViewModel->getViewMode() == PasswordViewModel::VIEW)
        setPasswordText(truncateForDisplay(_password));
}

void CreateViewEditPasswordDialog::on_pwdTextChanged(const QString &text)
{
    updateStrengthIndicator(text);
    // Taken over even when the text is too long: the check below blocks saving, and _password must
    // go on matching what the user typed.
    _password = text;
    if (validateFieldLength(text, tr("Password"), maxPasswordLength, _ui->pwdEdit))
        updateSaveButtons();
}

void CreateViewEditPasswordDialog::setPasswordText(const QString &text)
{
    // Without the blocker, on_pwdTextChanged() would store the blanks or the shortened text as the
    // password, and a later save would write that.
    const QSignalBlocker blocker(_ui->pwdEdit);
    // Blanks first, so that the previous text does not stay behind in the field's buffer.
    _ui->pwdEdit->setText(QString(_ui->pwdEdit->text().size(), QLatin1Char(' ')));
    _ui->pwdEdit->setText(text);
}

QString CreateViewEditPasswordDialog::truncateForDisplay(const QString &text) const
{
    const QFontMetricsF metrics(_ui->pwdEdit->font());
    // The text may fill nine tenths of the field. A width of 205 gives 184.5, rounded down to 184;
    // at 8 pixels a character, 22 characters take 176 and are shown whole, while 23 take exactly
    // 184 and are shortened. The characters themselves are measured, even while the field shows
    // dots.
    const qreal limit = std::floor(0.9f * float(_ui->pwdEdit->width()));
    if (metrics.horizontalAdvance(text) < limit)
        return text;
    const QString suffix = QStringLiteral("... (") + tr("truncated") + QStringLiteral(")");
    const qreal suffixWidth = metrics.horizontalAdvance(suffix);
    // Drops one character at a time until the rest and the suffix fit. With the numbers above, the
    // untranslated suffix has 15 characters and takes 120 pixels; 8 characters make 184, which is
    // not below the limit, so 7 remain. At n = 0 the loop stops and the suffix stands alone,
    // however narrow the field is.
    qsizetype n = text.size();
    while (n > 0 && metrics.horizontalAdvance(text.left(n)) + suffixWidth >= limit)
        --n;
    return text.left(n) + suffix;
}

void CreateViewEditPasswordDialog::on_showPwdToggled(bool checked)
{
    const bool view = _pwdViewModel->getViewMode() == PasswordViewModel::VIEW;
    qInfo("on_showPwdToggled(%s), viewmode: %s", checked ? "true" : "false", view ? "viewmode" : "other");
    // Hiding changes only how the field draws its text; the text stays as it is and is set again
    // on the next showing.
    if (!checked) {
        _ui->pwdEdit->setEchoMode(QLineEdit::Password);
        return;
    }
    _ui->pwdEdit->setEchoMode(QLineEdit::Normal);
    if (view) {
        qInfo("Truncated if needed");
        // Shortened afresh from _password, since the field's width may have changed since the last
        // time.
        setPasswordText(truncateForDisplay(_password));
    } else {
        qInfo("Always full");
        setPasswordText(_password);
    }
}

void CreateViewEditPasswordDialog::updateStrengthIndicator(const QString &text)
{
    // Driven by the user's changes and by construction, not by setPasswordText(), so the meter
    // rates the full password and never the shortened one.
    _ui->pwdStrengthIndicator->setVisible(!text.isEmpty());
    _ui->pwdStrengthIndicator->setPassword(text);
}

void CreateViewEditPasswordDialog::on_suggestPasswordClicked()
{
    SuggestPasswordDialog generator(this);
    // Uses setText() directly and not setPasswordText(): the change signal is wanted here, as it
    // updates _password, the meter and the length check. A cancelled suggestion leaves the field
    // alone.
    if (generator.exec() == QDialog::Accepted)
        _ui->pwdEdit->setText(generator.password());
}

// ---- Field checks ----

bool CreateViewEditPasswordDialog::validateFieldLength(const QString &text, const QString &fieldName, int maximum,
                                                       QWidget *widget)
{
    // A text of exactly the maximum length passes. size() counts UTF-16 code units, so a character
    // outside the basic plane, such as an emoji, counts as two.
    if (text.size() <= maximum) {
        clearFieldError(widget);
        return true;
    }
    // The count is added after the sentence: 11 characters with a maximum of 10 end in "(11/10)".
    const QString message = tr("The maximum number of characters for %1 field is %2.").arg(fieldName).arg(maximum) +
                            QStringLiteral("  (%1/%2)").arg(text.size()).arg(maximum);
    markFieldError(widget, message);
    return false;
}

bool CreateViewEditPasswordDialog::validateTitle()
{
    if (_ui->titleEdit->text().trimmed().isEmpty()) {
        markFieldError(_ui->titleEdit, tr("Please at least set the title."));
        // A blank title stops the save that anotherButton started. Without the reset, a later
        // click on saveButton would still carry the flag.
        _addAnother = false;
        return false;
    }
    clearFieldError(_ui->titleEdit);
    return true;
}

void CreateViewEditPasswordDialog::clearFieldError(QWidget *widget)
{
    // Border and property are cleared together: the border is what the user sees, the property is
    // what updateSaveButtons() reads.
    widget->setStyleSheet(QString());
    widget->setProperty("error", false);
}

void CreateViewEditPasswordDialog::markFieldError(QWidget *widget, const QString &text)
{
    widget->setStyleSheet(QStringLiteral("border: 1px solid ") + errorColor());
    // The property outlasts the message. The dialog has one error label, so a second error
    // replaces the first text, but both fields stay marked until each is corrected.
    widget->setProperty("error", true);
    showError(text);
    _ui->saveButton->setEnabled(false);
    _ui->anotherButton->setEnabled(false);
}

void CreateViewEditPasswordDialog::showError(const QString &text)
{
    _ui->errorLabel->setText(text);
    _ui->errorLabel->show();
}

void CreateViewEditPasswordDialog::updateSaveButtons()
{
    const QList<QWidget *> fields{_ui->titleEdit, _ui->userEdit, _ui->pwdEdit, _ui->urlEdit, _ui->commentEdit};
    // One marked field is enough to keep saving off. If the username is too long and the title
    // blank, correcting the title clears only its own mark, and this loop returns at the username.
    for (QWidget *field : fields)
        if (field->property("error").toBool())
            return;
    _ui->errorLabel->clear();
    _ui->errorLabel->hide();
    // Tested separately because a new entry has a blank title without an error mark until the
    // title is first edited. Typing only a password must not enable the buttons.
    if (!_ui->titleEdit->text().trimmed().isEmpty()) {
        _ui->saveButton->setEnabled(true);
        _ui->anotherButton->setEnabled(true);
        // Enabling the buttons above ignores the role, so the access check has to follow it each
        // time.
        applyAccessRights();
    }
}

void CreateViewEditPasswordDialog::on_titleTextChanged()
{
    if (validateTitle())
        updateSaveButtons();
}

void CreateViewEditPasswordDialog::on_usernameTextChanged(const QString &text)
{
    if (validateFieldLength(text, tr("Username"), maxUsernameLength, _ui->userEdit))
        updateSaveButtons();
}

void CreateViewEditPasswordDialog::on_urlTextChanged(const QString &text)
{
    if (validateFieldLength(text, tr("Web Address"), maxUrlLength, _ui->urlEdit))
        updateSaveButtons();
}

void CreateViewEditPasswordDialog::on_commentChanged()
{
    // This signal carries no text, unlike those of the single-line fields, so the comment is read
    // from the widget.
    if (validateFieldLength(_ui->commentEdit->toPlainText(), tr("Comment"), maxCommentLength, _ui->commentEdit))
        updateSaveButtons();
}

bool CreateViewEditPasswordDialog::validateInput()
{
    // The chain stops at the first failure, so the message belongs to the first bad field in this
    // order and the later fields keep the marks they had. The password can be read from its field
    // here: construction checks it before it is shortened, and saving happens outside view mode.
    const bool valid =
        validateTitle() &&
        validateFieldLength(_ui->userEdit->text(), tr("Username"), maxUsernameLength, _ui->userEdit) &&
        validateFieldLength(_ui->pwdEdit->text(), tr("Password"), maxPasswordLength, _ui->pwdEdit) &&
        validateFieldLength(_ui->urlEdit->text(), tr("Web Address"), maxUrlLength, _ui->urlEdit) &&
        validateFieldLength(_ui->commentEdit->toPlainText(), tr("Comment"), maxCommentLength, _ui->commentEdit);
    if (valid)
        updateSaveButtons();
    return valid;
}

// ---- Access rights ----

void CreateViewEditPasswordDialog::applyAccessRights()
{
    if (!_passwordsView)
        return;
    using Operations = SafeAccessRights::Operations;
    // The role belongs to the safe now in the view model. After a change of safe the rights are
    // only right again once this has run with the new id.
    const int role = int(_categoryModel->getSafeRole(_pwdViewModel->getSafeId()));
    const QList<QPair<QWidget *, Operations>> pairs{{_ui->userCopyBtn, Operations::COPY_LOGIN_TO_CLIPBOARD},
                                                    {_ui->pwdCopyBtn, Operations::COPY_PASSWORD_TO_CLIPBOARD},
                                                    {_ui->editButton, Operations::EDIT_PASSWORD},
                                                    {_ui->suggestBtn, Operations::GENERATE_NEW_PASSWORD},
                                                    {_ui->showPwdCheckBox, Operations::DISPLAY_PASSWORD},
                                                    {_ui->saveButton, Operations::ADD_PASSWORD},
                                                    {_ui->anotherButton, Operations::ADD_PASSWORD}};
    for (const auto &[widget, operation] : pairs)
        _passwordsView->applyAccessRights(widget, role, int(operation));
}

// ---- Copy and open ----

QPoint CreateViewEditPasswordDialog::toolTipPosition(const QWidget *button) const
{
    // Maps the button's top left corner to the screen and goes 50 pixels up: a corner at (300,
    // 400) gives (300, 350).
    return button->mapToGlobal(QPoint(0, 0)) + QPoint(0, -50);
}

void CreateViewEditPasswordDialog::copyPassword()
{
    // Read from the view model, because in view mode the field may hold the shortened text. The
    // copy buttons show only in that mode, before anything has been edited.
    _pwdController->monitorPasswordInClipboard(_pwdViewModel->getPassword(), toolTipPosition(_ui->pwdCopyBtn));
}

void CreateViewEditPasswordDialog::copyUsername()
{
    QGuiApplication::clipboard()->setText(_pwdViewModel->getUsername());
    _pwdController->showToolTip(toolTipPosition(_ui->userCopyBtn), tr("Copied to clipboard"), 0);
}

void CreateViewEditPasswordDialog::openUrl()
{
    _pwdController->showToolTip(toolTipPosition(_ui->urlOpenBtn), tr("Opening Web Address in browser"), 0);
    _pwdController->openUrl(_pwdViewModel->getUrl());
}

// ---- Username completion ----

void CreateViewEditPasswordDialog::initUsernameCompletion()
{
    // Most used first; within one count by the names' UTF-16 code units, as QString's operator< orders them.
    QMap<int, QStringList> byCount;
    // Turns the table of names and counts round into lists of names by count. With admin 3, root 5
    // and mail 3, byCount holds 3: admin, mail and 5: root, and the finished list is root, admin,
    // mail.
    const QHash<QString, int> *usage = _pwdController->getUsernameUsage();
    for (auto it = usage->cbegin(); it != usage->cend(); ++it)
        byCount[it.value()].append(it.key());
    QStringList names;
    // Walks the map from its highest count down. The iterator starts behind the last element, so
    // it is moved before it is read, and an empty map skips the loop.
    for (auto it = byCount.end(); it != byCount.begin();) {
        --it;
        QStringList group = it.value();
        // A hash has no fixed order, so without sorting, names with equal counts could change
        // places from one run to the next.
        std::sort(group.begin(), group.end());
        names += group;
    }
    _ui->userEdit->initCompleter(tr("Most used usernames:"), 5, SuggestCompletion::FilterType::PREFIX_FILTER, 1, names);
}

void CreateViewEditPasswordDialog::recordUsernameUsage()
{
    using Op = PasswordController::Username_Update_Op;
    const QString typed = _ui->userEdit->text();
    // A changed name is reported as a removal of the old one and an addition of the new one; an
    // unchanged name is reported only as an addition.
    if (_pwdViewModel->getUsername() != typed)
        _pwdController->updateUsernameUsage(_pwdViewModel->getUsername(), Op::USERNAME_REMOVED);
    _ui->userEdit->addSuggestion(typed);
    _pwdController->updateUsernameUsage(typed, Op::USERNAME_ADDED);
}

// ---- Saving ----

void CreateViewEditPasswordDialog::takeFieldsIntoModel()
{
    _pwdViewModel->setComment(_ui->commentEdit->toPlainText());
    // Taken from _password and not from the field: a logout can call this in view mode, when the
    // field may hold the shortened text.
    _pwdViewModel->setPassword(_password);
    _pwdViewModel->setTitle(_ui->titleEdit->text());
    _pwdViewModel->setUrl(_ui->urlEdit->text());
    _pwdViewModel->setUsername(_ui->userEdit->text());
}

void CreateViewEditPasswordDialog::save()
{
    qInfo("CreateViewEditPasswordDialog::save: Saving dialog contents");
    // Must come before takeFieldsIntoModel(): it compares the typed name with the one in the view
    // model, and afterwards the two would be equal.
    recordUsernameUsage();
    takeFieldsIntoModel();
    // Compared with the category the entry started with, so choosing another one and returning to
    // the first counts as no change.
    const bool changed = _pwdViewModel->getInitialCategory() != _pwdViewModel->getCategory();
    qInfo() << "CreateViewEditPasswordDialog::save: is category changed? = " << (changed ? "yes" : "no");
    _pwdViewModel->setCategoryChanged(changed);
    qInfo() << "CreateViewEditPasswordDialog::save: safeId=" << _pwdViewModel->getSafeId();
    // Removes the message of an earlier failed save before validateInput() can put up a new one.
    _ui->errorLabel->hide();
    // The dialog stays open with the faulty field marked. The view model already has the typed
    // values at this point, but nothing has gone to the controller.
    if (!validateInput())
        return;
    _ui->savingProgressBar->show();
    _ui->errorLabel->hide();
    // Every mode other than EDIT is saved as a new entry. The outcome arrives in
    // on_saveEditPasswordResult() or on_saveNewPasswordResult(), and the progress bar stays until
    // then.
    if (_pwdViewModel->getViewMode() == PasswordViewModel::EDIT)
        _pwdController->doEditPassword(*_pwdViewModel, _results);
    else
        _pwdController->doSaveNewPassword(*_pwdViewModel, _results);
}

void CreateViewEditPasswordDialog::cancel()
{
    // Closes the dialog from edit mode too, without going back to view mode. Typed text enters the
    // view model through takeFieldsIntoModel(), so text not yet taken over is dropped.
    reject();
}

void CreateViewEditPasswordDialog::on_saveNewPasswordResult(bool ok, PasswordViewModel saved)
{
    // The saved entry replaces the view model's content before accept(), so code that reacts to
    // the closing reads the final values.
    if (ok) {
        *_pwdViewModel = saved;
        accept();
        // When the category model still counts the entry's category as new, the passwords are
        // requested again. This needs the values taken over above.
        if (_categoryModel->isNewCategory(_pwdViewModel->getSafeId(), _pwdViewModel->getCategory()) && _passwordsView)
            _passwordsView->requestPasswords();
        return;
    }
    // After a failure the dialog stays open with the typed text, so the user can try again.
    _ui->savingProgressBar->hide();
    showError(tr("Password could not be saved"));
    if (saved.isCategoryChanged())
        _categoryView->update(_pwdController->getPasswordData()->categoryModel, saved.getInitialCategory(),
                              CategoryView::ComboItemType::REGULAR, saved.getSafeId(), saved.getViewMode(), false);
}

void CreateViewEditPasswordDialog::on_saveEditPasswordResult(bool ok, PasswordViewModel saved)
{
    // As with a new entry, the result is taken over before the dialog closes; a failure only hides
    // the progress bar and shows the message.
    if (ok) {
        *_pwdViewModel = saved;
        accept();
        return;
    }
    _ui->savingProgressBar->hide();
    showError(tr("Password could not be edited"));
}

// ---- Safe and category ----

void CreateViewEditPasswordDialog::setSafe(int safeId)
{
    // Id and type are set together so that they cannot disagree: id 0 is the private safe, every
    // other id a team safe.
    _pwdViewModel->setSafeId(safeId);
    _pwdViewModel->setSafeType(safeId == 0 ? PasswordViewModel::PRIVATE : PasswordViewModel::TEAM);
}

void CreateViewEditPasswordDialog::updateCategoryView(const QString &category, int safeId)
{
    // The view model already holds the choice when this runs. Passing false for notifySelection
    // asks the view not to report the refill, which would lead back into the slots that call this.
    _categoryView->update(*_categoryModel, category, CategoryView::ComboItemType::REGULAR, safeId,
                          _pwdViewModel->getViewMode(), false);
}

void CreateViewEditPasswordDialog::safeSelected(const QString &safeName, int safeId)
{
    qInfo() << "CreateViewEditPasswordDialog::safeSelected: safeName:" << safeName << "safeId:" << safeId;
    setSafe(safeId);
    // The category belonged to the previous safe, so a newly chosen safe starts without one. The
    // access check follows because it reads the safe id just set.
    _pwdViewModel->setCategory(QString());
    applyAccessRights();
    updateCategoryView(QString(), _pwdViewModel->getSafeId());
}

void CreateViewEditPasswordDialog::safeCategorySelected(int safeId, const QString &categoryName)
{
    // Choosing the pair that is already stored changes nothing, so the selectors are not refilled.
    if (safeId == _pwdViewModel->getSafeId() && categoryName == _pwdViewModel->getCategory()) {
        qInfo() << "CreateViewEditPasswordDialog::safeCategorySelected: [NO UPDATE] safeId:" << safeId
                << ", categoryName:" << categoryName;
        return;
    }
    qInfo() << "CreateViewEditPasswordDialog::safeCategorySelected: safeId:" << safeId
            << ", categoryName:" << categoryName;
    setSafe(safeId);
    _pwdViewModel->setCategory(categoryName);
    updateCategoryView(_pwdViewModel->getCategory(), _pwdViewModel->getSafeId());
}

void CreateViewEditPasswordDialog::categorySelected(const QString &categoryName)
{
    if (categoryName == _pwdViewModel->getCategory()) {
        qInfo() << "CreateViewEditPasswordDialog::categorySelected: [NO UPDATE] categoryName:" << categoryName
                << "_pwdViewModel.getCategory():" << _pwdViewModel->getCategory();
        return;
    }
    qInfo() << "CreateViewEditPasswordDialog::categorySelected: categoryName:" << categoryName
            << "_pwdViewModel.getCategory():" << _pwdViewModel->getCategory();
    // This signal carries no safe id, so the category is stored under id 0, which setSafe()
    // records as private.
    setSafe(0);
    _pwdViewModel->setCategory(categoryName);
    updateCategoryView(_pwdViewModel->getCategory(), _pwdViewModel->getSafeId());
}

void CreateViewEditPasswordDialog::safeCategoryDeselected(int safeId)
{
    qDebug() << "CreateViewEditPasswordDialog::safeCategoryDeselected: category being deselected:"
             << _pwdViewModel->getCategory() << "from safeId:" << safeId;
    // Only the category is emptied; the entry stays in the safe the signal names.
    setSafe(safeId);
    _pwdViewModel->setCategory(QString());
    qDebug() << "CreateViewEditPasswordDialog::safeCategoryDeselected: category selected (must be empty string):"
             << _pwdViewModel->getCategory();
    updateCategoryView(QString(), safeId);
}

void CreateViewEditPasswordDialog::categoryDeselected()
{
    qDebug() << "CreateViewEditPasswordDialog::categoryDeselected: category being deselected:"
             << _pwdViewModel->getCategory();
    // This signal names no safe, so the one in the view model is kept and used for the refill.
    _pwdViewModel->setCategory(QString());
    qDebug() << "CreateViewEditPasswordDialog::categoryDeselected: category selected (must be empty string):"
             << _pwdViewModel->getCategory();
    updateCategoryView(QString(), _pwdViewModel->getSafeId());
}

void CreateViewEditPasswordDialog::restoreCategory(const QString &category, int safeId)
{
    // Choosing the entry for a new category leaves the selector on that entry. Refilling with the
    // remembered name puts the selector and the view model back in step; the id serves only the
    // refill.
    _pwdViewModel->setCategory(category);
    updateCategoryView(category, safeId);
}

void CreateViewEditPasswordDialog::newCategorySelected(int safeId)
{
    // Remembered before the input opens, so that both a refused name and a cancelled input can
    // return to it.
    const QString restoreValue = _pwdViewModel->getCategory();
    qInfo() << "CreateViewEditPasswordDialog::newCategorySelected: restore value to:" << restoreValue;

    // The input is shown without waiting for it: this method returns at once and the lambdas below
    // finish the work. They therefore hold copies of the values, and a QPointer that becomes null
    // when the input is destroyed.
    QPointer<QInputDialog> input = new QInputDialog(this, Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    input->setObjectName(QStringLiteral("newCategoryInput"));
    input->setWindowTitle(tr("New category"));
    input->setLabelText(tr("Please enter the new category name:"));
    input->setInputMode(QInputDialog::TextInput);
    input->setTextEchoMode(QLineEdit::Normal);
    input->setInputMethodHints(Qt::ImhNone);
    input->setTextValue(tr("New category"));
    const QString okText = tr("OK");
    input->setOkButtonText(okText);
    input->setCancelButtonText(tr("Cancel"));
    if (input->layout())
        input->layout()->setSizeConstraint(QLayout::SetFixedSize);
    input->setMinimumWidth(250);
    input->setMaximumWidth(250);

    connect(input, &QInputDialog::textValueChanged, input, [input, okText](const QString &text) {
        if (!input)
            return;
        const bool blank = text.trimmed().isEmpty();
        // Text of blanks only is reset to empty. That calls this handler again with an empty text,
        // where the second condition fails and the repetition ends.
        if (blank && !text.isEmpty())
            input->setTextValue(QString());
        // QInputDialog offers no access to its OK button, so it is found by the text given to it
        // above. Both have to use the same okText.
        const QList<QPushButton *> buttons = input->findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            if (button->text() == okText) {
                button->setEnabled(!blank);
                break;
            }
        }
    });
    connect(input, &QInputDialog::accepted, this, [this, input, safeId, restoreValue] {
        if (!input)
            return;
        // Trimmed before the check, so blanks around the name count neither towards its length nor
        // as part of the name that is stored.
        const QString name = input->textValue().trimmed();
        using Error = PasswordCategoryModel::CategoryNameError;
        const Error result = _categoryModel->validateCategoryName(name, safeId);
        if (result == Error::NONE) {
            qDebug() << "CreateViewEditPasswordDialog::newCategorySelected: adding new category:" << name << "in safeId"
                     << safeId;
            // An accepted name goes into the selector and the view model together. save() then
            // sees that it differs from the initial category and marks the category as changed.
            _categoryView->addNewCategory(*_categoryModel, name, safeId, _pwdViewModel->getViewMode());
            _pwdViewModel->setCategory(name);
            return;
        }
        QString title = tr("Invalid name");
        QString line;
        const int maximum = PasswordCategoryModel::maxCategoryNameLength;
        if (result == Error::SPECIAL) {
            title = tr("Invalid Category Name");
            // The box reads Markdown: the listed characters are escaped to show as written.
            line = StringUtil::escapeMarkdown(tr("The special characters (\\ / : ? < > | * \") are not permitted."));
        } else if (result == Error::NAME) {
            line = tr("A category with this name already exists.");
        } else {
            // Every remaining result is reported as a name that is too long. arg() fills the
            // lowest numbered marker it finds, so a text with only %2 works with one argument.
            line = tr("The maximum number of characters is %2.").arg(maximum) +
                   QStringLiteral("  (%1/%2)").arg(name.size()).arg(maximum);
        }
        // The earlier category is back in place before the message appears, so the selector does
        // not stay on the entry for a new category.
        restoreCategory(restoreValue, safeId);
        QPointer<MessageBoxDialog> box =
            MessageBoxDialog::createCritical(this, title, QString(), {line}, IMessageBoxDialog::StandardButton::Ok);
        if (box)
            box->showModal();
    });
    connect(input, &QInputDialog::rejected, this,
            [this, safeId, restoreValue] { restoreCategory(restoreValue, safeId); });
    // Modality has to be set before the window is shown; setting it on a visible window has no
    // effect.
    input->setModal(true);
    input->show();
}

// ---- Logout ----

void CreateViewEditPasswordDialog::applicationStateChanged(AppState state)
{
    if (state != 1)
        return;
    // The typed values are taken over before the dialog closes as rejected, so they remain in the
    // view model for whoever holds it. No field check runs here, so they may be incomplete or too
    // long.
    takeFieldsIntoModel();
    done(QDialog::Rejected);
}

/*
 * Draws a password from the generator whenever the kind or a setting changes or a new one is asked
 * for, then shows and rates it. All these controls end in generateNewPassword, which reads the
 * widgets afresh each time, so the form itself holds the settings. The text field is the only
 * place where the dialog keeps the password.
 */
#include "SuggestPasswordDialog.h"

#include "IDravoApplication.h"
#include "ui_SuggestPasswordDialog.h"

namespace {
// Must match the position of the memorizable entry in the addItems call of the constructor.
const int memorizableIndex = 0;
const SuggestPasswordDialog::AppState loggedOutState = 1;
} // namespace

SuggestPasswordDialog::SuggestPasswordDialog(QWidget *parent)
    : QDialog(parent, Qt::Sheet), m_ui(new Ui::SuggestPasswordDialog)
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // "&" doubled: a single one would mark the next character as the check box's shortcut and not show.
    QString specialCharacters = m_generator.specialCharacters();
    specialCharacters.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // Both texts go into one arg call, which replaces in a single pass, so a "%" followed by a
    // digit in the characters is not taken for a place marker.
    m_ui->specialCharsCheckBox->setText(
        QStringLiteral("%1:  %2").arg(m_ui->specialCharsCheckBox->text(), specialCharacters));

    // Connected before the combo box is filled, because the first password depends on the index
    // change that filling it causes.
    connect(m_ui->typeComboBox, &QComboBox::currentIndexChanged, this, &SuggestPasswordDialog::on_pwdTypeIndexChanged);
    connect(m_ui->refreshBtn, &QPushButton::clicked, this, &SuggestPasswordDialog::generateNewPassword);
    connect(m_ui->lowercaseCheckBox, &QCheckBox::toggled, this, &SuggestPasswordDialog::generateNewPassword);
    connect(m_ui->specialCharsCheckBox, &QCheckBox::toggled, this, &SuggestPasswordDialog::generateNewPassword);
    connect(m_ui->numbersCheckBox, &QCheckBox::toggled, this, &SuggestPasswordDialog::generateNewPassword);
    connect(m_ui->pwdLengthSlider, &QSlider::valueChanged, this, &SuggestPasswordDialog::generateNewPassword);
    connect(m_ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The slot is named as text, so renaming it or its parameter type needs a change here too; the
    // compiler does not notice a mismatch.
    IDravoApplication::connectAppStateChanged(this, "applicationStateChanged(AppState)");

    // Adding the first item selects it, which draws, shows and rates the first memorizable password.
    m_ui->typeComboBox->addItems({tr("Memorizable Password"), tr("Random Password")});
    adjustSize();
}

SuggestPasswordDialog::~SuggestPasswordDialog()
{
    // Blanks of the same length, so the password does not stay readable in the field's memory.
    m_ui->pwdLineEdit->setText(QString(m_ui->pwdLineEdit->text().size(), QLatin1Char(' ')));
    // This frees only the struct of pointers. The widgets are children of the dialog and go with
    // it, which is why the field could still be written above.
    delete m_ui;
}

// Read it before the dialog is destroyed, and check the dialog's result first: the field still
// holds a password after Cancel.
QString SuggestPasswordDialog::password() const
{
    return m_ui->pwdLineEdit->text();
}

void SuggestPasswordDialog::applicationStateChanged(AppState newStatus)
{
    // 0 is QDialog::Rejected, so to the caller a logout looks the same as Cancel.
    if (newStatus == loggedOutState)
        done(0);
}

void SuggestPasswordDialog::generateNewPassword()
{
    const int length = m_ui->pwdLengthSlider->value();
    // Length and check boxes count for the random kind only. The lowercase box goes in negated:
    // ticked passes false, unticked passes true.
    const QString password = m_ui->typeComboBox->currentIndex() == memorizableIndex
                                 ? m_generator.generateMemorizablePassword()
                                 : m_generator.generateRandomPassword(length, !m_ui->lowercaseCheckBox->isChecked(),
                                                                      m_ui->specialCharsCheckBox->isChecked(),
                                                                      m_ui->numbersCheckBox->isChecked());
    m_ui->pwdLineEdit->setText(password);
    m_ui->pwdStrengthIndicator->setPassword(password);
    m_ui->pwdLengthLabel->setText(QString::number(length));
}

void SuggestPasswordDialog::on_pwdTypeIndexChanged(int index)
{
    // The memorizable kind takes no settings, so their container is hidden and the window then
    // fits itself to what is left.
    m_ui->settingsContainerWidget->setVisible(index != memorizableIndex);
    adjustSize();
    generateNewPassword();
}

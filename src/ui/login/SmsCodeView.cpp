/*
 * Shows the SMS reference with an input for the code, and draws its icon again whenever the
 * application's style changes.
 */
#include "SmsCodeView.h"

#include "ui_SmsCodeView.h"

#include "FileUtil.h"
#include "IDravoApplication.h"

namespace {
const QString smsIconPath = QStringLiteral(":/res/loginview/da2008.encrypted.svg");
}

SmsCodeView::SmsCodeView(QWidget *parent) : ITwoFAView(kCodeLength, parent), m_ui(new Ui::SmsCodeView)
{
    m_ui->setupUi(this);
    setFocusPolicy(Qt::StrongFocus);
    // The reference is the server's text, shown unchanged: markup in it must not render.
    m_ui->smsRefText->setTextFormat(Qt::PlainText);
    // Draws the first icon directly, as the connection below serves later changes.
    on_styleUpdate();
    // The slot is given by name as text, so renaming it means changing this string too.
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
    // With a code length of 4 the pattern becomes [A-Za-z0-9]{4,4}: exactly four characters, with
    // small letters accepted as well.
    setCodeValidator(QStringLiteral("[A-Za-z0-9]{%1,%2}").arg(getCodeLength()).arg(getCodeLength()), m_ui->smsCodeInput,
                     this);
}

SmsCodeView::~SmsCodeView()
{
    delete m_ui;
}

QString SmsCodeView::getCode()
{
    return m_ui->smsCodeInput->text();
}

bool SmsCodeView::isCodeValid()
{
    return isAcceptable(m_ui->smsCodeInput);
}

QString SmsCodeView::getReference()
{
    return m_ui->smsRefText->text();
}

QLineEdit *SmsCodeView::codeInput()
{
    return m_ui->smsCodeInput;
}

void SmsCodeView::on_styleUpdate()
{
    // Rendered for the label's size and the screen's pixel ratio.
    m_ui->smsIcon->setPixmap(FileUtil::svgToPixmap(smsIconPath, m_ui->smsIcon->rect(), devicePixelRatioF()));
}

void SmsCodeView::on2FACodeInputSetFocus()
{
    m_ui->smsCodeInput->setFocus();
}

void SmsCodeView::onSet2FACode(QString code)
{
    m_ui->smsCodeInput->setText(code);
}

void SmsCodeView::onSet2FAReference(QString reference)
{
    m_ui->smsRefText->setText(reference);
}

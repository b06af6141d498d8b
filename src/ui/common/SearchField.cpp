/*
 * Wraps a line edit and a reset button from a form and passes their signals on as its own, so
 * owners need not know the inner widgets. The text is kept in the line edit, and the accessors
 * forward to it. The icons and the placeholder colour are set once during construction and again
 * on each style update.
 */
#include "SearchField.h"

#include "AppConfig.h"
#include "ClientConfig.h"
#include "FileUtil.h"
#include "IDravoApplication.h"
#include "StyleUtil.h"
#include "ui_SearchField.h"

SearchField::SearchField(QWidget *parent) : QGroupBox(parent), m_ui(new Ui::SearchField)
{
    m_ui->setupUi(this);
    // Turns off the focus ring that macOS draws around a line edit; other platforms ignore the
    // attribute.
    m_ui->searchEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // textChanged also fires when setText or clear changes the text from code, so owners hear of
    // those changes too.
    connect(m_ui->searchEdit, &QLineEdit::textChanged, this, &SearchField::searchTextChanged);
    connect(m_ui->searchReset, &QPushButton::clicked, this, &SearchField::clearButtonClicked);
    // The first mode comes from the stored setting; the live mode arrives with the next style update.
    bool dark = false;
    // Dark counts as the last mode when the setting has not been stored yet.
    if (ClientConfig *config = ClientConfig::instance())
        dark = config->appConfig()->value(QStringLiteral("app/dark_mode_last"), true).toBool();
    on_styleUpdate(dark);
    // The slot is named by a string, so it must be changed here too if the slot's name or
    // parameter changes; the compiler does not check it.
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate(bool)");
}

SearchField::~SearchField()
{
    delete m_ui;
}

void SearchField::clear()
{
    m_ui->searchEdit->clear();
}

QString SearchField::text() const
{
    return m_ui->searchEdit->text();
}

void SearchField::setFocus()
{
    m_ui->searchEdit->setFocus();
}

void SearchField::setText(const QString &text)
{
    m_ui->searchEdit->setText(text);
}

void SearchField::setPlaceholderText(const QString &text)
{
    m_ui->searchEdit->setPlaceholderText(text);
}

void SearchField::setNormalEchoMode()
{
    m_ui->searchEdit->setEchoMode(QLineEdit::Normal);
}

QString SearchField::placeholderText() const
{
    return m_ui->searchEdit->placeholderText();
}

QColor SearchField::placeholderColor() const
{
    return m_ui->searchEdit->palette().color(QPalette::PlaceholderText);
}

void SearchField::on_styleUpdate(bool isDark)
{
    const qreal ratio = devicePixelRatioF();
    m_ui->searchIcon->setPixmap(
        FileUtil::svgToPixmap(QStringLiteral(":/res/tabs/da5009.search.svg"), m_ui->searchIcon->rect(), ratio));
    m_ui->searchReset->setIcon(QIcon(
        FileUtil::svgToPixmap(QStringLiteral(":/res/filters/da5004.cancel.svg"), m_ui->searchReset->rect(), ratio)));
    StyleUtil::setPlaceholderColor(m_ui->searchEdit, m_ui->searchEdit->style(), isDark);
}

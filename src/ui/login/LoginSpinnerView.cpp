/*
 * Puts an animated SVG in the place the form reserves for a spinner, starts with it hidden and
 * reloads the picture whenever it goes from hidden to shown.
 */
#include "LoginSpinnerView.h"

#include "ui_LoginSpinnerView.h"

#include <QSvgWidget>

namespace {
const QString spinnerPicture = QStringLiteral(":/res/loginview/da2004.login_screen_spinner_animation.svg");
} // namespace

LoginSpinnerView::LoginSpinnerView(QWidget *parent)
    : ILoginSpinnerView(parent), m_ui(new Ui::LoginSpinnerView), m_spinnerWidget(nullptr)
{
    m_ui->setupUi(this);
    m_spinnerWidget = new QSvgWidget(spinnerPicture, this);
    m_spinnerWidget->setObjectName(QStringLiteral("spinnerWidget"));
    m_spinnerWidget->setGeometry(m_ui->loginSpinner->geometry());
    m_spinnerWidget->setFixedSize(m_ui->loginSpinner->minimumSize());
    // replaceWidget() hands back the old layout item, which the caller must delete. The
    // placeholder widget itself is separate and goes next.
    delete layout()->replaceWidget(m_ui->loginSpinner, m_spinnerWidget, Qt::FindChildrenRecursively);
    delete m_ui->loginSpinner;
    m_ui->loginSpinner = nullptr;
    m_spinnerWidget->hide();
}

LoginSpinnerView::~LoginSpinnerView()
{
    delete m_ui;
}

void LoginSpinnerView::onShowSpinner()
{
    // isHidden() looks at the spinner's own flag, so a spinner already shown inside a hidden
    // parent is not loaded again.
    if (!m_spinnerWidget->isHidden())
        return;
    // The picture of the colour mode in use now: the mode may have changed since the spinner last showed.
    m_spinnerWidget->load(spinnerPicture);
    m_spinnerWidget->show();
}

void LoginSpinnerView::onHideSpinner()
{
    m_spinnerWidget->hide();
}

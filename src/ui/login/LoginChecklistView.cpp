/*
 * Shows the login's progress as a column of lights, each an SVG drawn into a label. Two maps drive
 * it, one from step to label and one from status to image, and both must be filled before a status
 * is set. Reporting one step repaints the whole column, so a caller names only the current step.
 * The second-factor row is taken out of the layout itself, and m_secondFactorRow keeps hold of it
 * while it is out.
 */
#include "LoginChecklistView.h"

#include "ui_LoginChecklist.h"

#include "FileUtil.h"

#include <QDebug>

LoginChecklistView::LoginChecklistView(QWidget *parent) : ILoginChecklistView(parent), m_ui(new Ui::LoginChecklist)
{
    m_ui->setupUi(this);
    m_statusIcons = {{NONE, QStringLiteral(":/res/loginview/da5038.semaphore_inactive.svg")},
                     {STARTED, QStringLiteral(":/res/loginview/da5037.semaphore_in_progress.svg")},
                     {DONE, QStringLiteral(":/res/loginview/da5039.semaphore_success.svg")},
                     {FAILED, QStringLiteral(":/res/loginview/da5036.semaphore_error.svg")}};
    m_stepIndicators = {{INITIALISATION, m_ui->loginCheckList_Sem_1},
                        {CONNECTION, m_ui->loginCheckList_Sem_2},
                        {CREDENTIALS, m_ui->loginCheckList_Sem_3},
                        {TANDREL, m_ui->loginCheckList_Sem_4},
                        {FINISH, m_ui->loginCheckList_Sem_5}};
    onInitAllCheckStates();
}

LoginChecklistView::~LoginChecklistView()
{
    // Taken out of the list, the row belongs to nobody else.
    if (m_secondFactorRow && !m_secondFactorRow->parent())
        delete m_secondFactorRow.data();
    delete m_ui;
}

void LoginChecklistView::setCheckStatus(CHECK_STEP step, CHECK_STATUS status)
{
    // value() gives a null pointer for a step without an entry, and the QPointer is also null once
    // its label is gone; both cases end in the warning.
    QLabel *light = m_stepIndicators.value(step);
    if (!light) {
        qWarning() << "LoginChecklistView::setCheckStatus: indicator for step" << step << "is not available";
        return;
    }
    if (!m_statusIcons.contains(status)) {
        qWarning() << "LoginChecklistView::setCheckStatus: image for status" << status << "is not available";
        return;
    }
    light->setPixmap(
        FileUtil::svgToPixmap(m_statusIcons.value(status), QRect(0, 0, kLightSize, kLightSize), devicePixelRatioF()));
}

void LoginChecklistView::onSetCheckStatus(ILoginChecklistView::CHECK_STEP step,
                                          ILoginChecklistView::CHECK_STATUS checkStatus)
{
    qDebug() << "LoginChecklistView::onSetCheckStatus" << step << checkStatus;
    // Lower steps turn DONE and higher ones NONE, which relies on the enum values rising in the
    // order of the login. In that order, CREDENTIALS with FAILED leaves INITIALISATION and
    // CONNECTION done, and TANDREL and FINISH inactive.
    for (auto it = m_stepIndicators.cbegin(); it != m_stepIndicators.cend(); ++it) {
        const CHECK_STEP s = it.key();
        setCheckStatus(s, s == step ? checkStatus : (s < step ? DONE : NONE));
    }
}

void LoginChecklistView::onInitAllCheckStates()
{
    for (auto it = m_stepIndicators.cbegin(); it != m_stepIndicators.cend(); ++it)
        setCheckStatus(it.key(), NONE);
}

void LoginChecklistView::set2FALightVisible(bool visible)
{
    qDebug() << "LoginChecklistView::set2FALightVisible:" << (visible ? "visible" : "invisible");
    if (!m_secondFactorRow)
        m_secondFactorRow = m_ui->loginCkecklist_Item_4;
    QVBoxLayout *list = m_ui->loginChecklist;
    if (!visible) {
        m_ui->loginCheckList_Step_4->hide();
        m_ui->loginCheckList_Sem_4->hide();
        m_ui->line_6->hide();
        // A repeated call with false finds the row without a parent and leaves it alone.
        if (m_secondFactorRow && m_secondFactorRow->parent() == list) {
            list->removeItem(m_secondFactorRow);
            // A layout can be added again only without a parent.
            m_secondFactorRow->setParent(nullptr);
        }
        list->removeWidget(m_ui->line_6);
        return;
    }
    // line_6 doubles as the flag for the row: while it is not hidden the row counts as present and
    // is not added a second time.
    if (!m_ui->line_6->isHidden() || !m_secondFactorRow)
        return;
    // addLayout() and addWidget() append at the end, so the last row and its line come out first
    // and go back after the second-factor row. The list then ends with that row, line_6,
    // loginCkecklist_Item_5 and line.
    list->removeItem(m_ui->loginCkecklist_Item_5);
    m_ui->loginCkecklist_Item_5->setParent(nullptr);
    list->removeWidget(m_ui->line);
    list->addLayout(m_secondFactorRow);
    list->addWidget(m_ui->line_6);
    list->addLayout(m_ui->loginCkecklist_Item_5);
    list->addWidget(m_ui->line);
    m_ui->line_6->show();
    m_ui->loginCheckList_Step_4->show();
    m_ui->loginCheckList_Sem_4->show();
}

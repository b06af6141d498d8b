/*
 * Rates a password in the background and paints the result as coloured steps with a word. New text
 * goes from setPassword through the passwordChanged signal to on_passwordChanged, which stores it
 * and has computeScore start a worker thread. The score returns through on_getScore, which paints
 * it and starts again if the stored text has moved on. m_workerThread and m_currentPassword
 * together decide whether another estimate is due.
 */
#include "PasswordStrengthIndicator.h"

#include "ZxcvbnWorker.h"
#include "ui_PasswordStrengthIndicator.h"

#include <QDebug>
#include <QThread>

PasswordStrengthIndicator::PasswordStrengthIndicator(QWidget *parent, const QString &password)
    : QFrame(parent), m_ui(new Ui::PasswordStrengthIndicator)
{
    m_ui->setupUi(this);
    m_stepTexts = {tr("weak"), tr("low"), tr("medium"), tr("good"), tr("very good")};
    // The same colours in light and dark mode.
    m_stepColors = {QStringLiteral("#CF7262"), QStringLiteral("#F5A533"), QStringLiteral("#F8C162"),
                    QStringLiteral("#B7D88D"), QStringLiteral("#92AB70")};
    m_emptyColor = QStringLiteral("#9EA1AA");
    m_steps = {m_ui->step1, m_ui->step2, m_ui->step3, m_ui->step4, m_ui->step5};
    connect(this, &PasswordStrengthIndicator::passwordChanged, this, &PasswordStrengthIndicator::on_passwordChanged,
            Qt::DirectConnection);
    // Comes after the connect above, since the signal is what starts the estimate. An empty
    // password equals the still empty m_currentPassword, so no estimate runs for it.
    setPassword(password);
}

PasswordStrengthIndicator::~PasswordStrengthIndicator()
{
    // The running estimate ends and cleans up after itself; its late result no longer reaches us.
    if (m_workerThread)
        qWarning("PasswordStrengthIndicator: Worker thread is running");
    delete m_ui;
}

void PasswordStrengthIndicator::setPassword(const QString &password)
{
    emit passwordChanged(password);
}

void PasswordStrengthIndicator::on_passwordChanged(QString password)
{
    if (password == m_currentPassword)
        return;
    qDebug("PasswordStrengthIndicator::on_passwordChanged: Password changed");
    m_currentPassword = password;
    computeScore(password);
}

void PasswordStrengthIndicator::computeScore(const QString &password)
{
    if (m_workerThread) {
        // The text is already the current one: it is rated when the running estimate delivers.
        qInfo("PasswordStrengthIndicator::computeScore: Computation already running!");
        return;
    }
    qDebug("PasswordStrengthIndicator::computeScore: Computing score");
    // The thread gets no parent, because Qt aborts the program when a QThread object is destroyed
    // while it still runs, and the widget may go first.
    auto *thread = new QThread();
    auto *worker = new ZxcvbnWorker(password);
    m_workerThread = thread;
    worker->moveToThread(thread);
    connect(worker, &ZxcvbnWorker::computedScore, this, &PasswordStrengthIndicator::on_getScore);
    connect(worker, &ZxcvbnWorker::computedScore, thread, &QThread::quit);
    connect(worker, &ZxcvbnWorker::computedScore, worker, &QObject::deleteLater);
    // The worker already belongs to the new thread, so process runs there and not on the thread
    // that called computeScore.
    connect(thread, &QThread::started, worker, &ZxcvbnWorker::process);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void PasswordStrengthIndicator::on_getScore(int score, QString password)
{
    qInfo() << "PasswordStrengthIndicator::on_getScore: Computation finished, score:" << score;
    // Cleared first, or computeScore below would take the finished estimate for a running one and
    // return.
    m_workerThread = nullptr;
    setScore(score);
    // Going from "a" to "ab" and back to "a" during the estimate makes the texts match again, so
    // no second one starts.
    if (password != m_currentPassword) {
        qInfo("PasswordStrengthIndicator::on_getScore: Password changed in the meantime, triggering new score "
              "computation.");
        computeScore(m_currentPassword);
    }
}

// The score must be 0 to 4, as it indexes the five texts and colours. A score of 2 shows "medium":
// all steps get the empty colour, then steps 0, 1 and 2 get the third colour, #F8C162.
void PasswordStrengthIndicator::setScore(int score)
{
    m_ui->strengthValueLabel->setText(m_stepTexts.at(score));
    const QString style = QStringLiteral("background-color: %1");
    for (QWidget *step : m_steps)
        step->setStyleSheet(style.arg(m_emptyColor));
    for (int index = 0; index <= score; ++index)
        m_steps.at(index)->setStyleSheet(style.arg(m_stepColors.at(score)));
}

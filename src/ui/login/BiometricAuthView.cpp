/*
 * Drives the form of the biometric login page. setTouchIdPage switches between the plain prompt,
 * an error line and an error with a countdown, while setUserName fills the message. The
 * countdown's timeout and the click on the password button are passed on as signals, so the owner
 * decides what follows.
 */
#include "BiometricAuthView.h"

#include "ui_BiometricAuthView.h"

#include "CountdownLabel.h"
#include "FileUtil.h"
#include "IDravoApplication.h"
#include "PushButton.h"
#include "SystemClock.h"

namespace {
const QString fingerprintPath = QStringLiteral(":/res/biometric/da5034.fingerprint.svg");
}

BiometricAuthView::BiometricAuthView(QWidget *parent) : BiometricAuthView(SystemClock::instance(), parent) {}

BiometricAuthView::BiometricAuthView(IClock *clock, QWidget *parent)
    : QWidget(parent), m_ui(new Ui::BiometricAuthView), m_clock(clock)
{
    m_ui->setupUi(this);
    // Has to come before the texts and the timeout connection below: useClock deletes the form's
    // label, and anything set on it would be lost.
    if (clock != SystemClock::instance())
        useClock(clock);
    m_errorText = tr("Sorry, this didn't work.");
    m_retryText = tr("Sorry, this didn't work. Please try again.");
    on_styleUpdate();
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
    m_ui->label_4->setTexts(tr("Please wait "), tr(" or login with your password."));
    connect(m_ui->label_4, &CountdownLabel::timeout, this, &BiometricAuthView::timeout);
    setUserName(QString());
    connect(m_ui->pushButton_2, &QPushButton::clicked, this, &BiometricAuthView::unlockWithPasswordButtonClicked);
    m_ui->pushButton_2->setProperty("type", int(PushButton::ButtonType::Other));
}

BiometricAuthView::~BiometricAuthView()
{
    delete m_ui;
}

// The form's countdown runs on the system clock; this one takes its place with the same look.
void BiometricAuthView::useClock(IClock *clock)
{
    auto *countdown = new CountdownLabel(clock, this);
    countdown->setObjectName(m_ui->label_4->objectName());
    countdown->setMinimumSize(m_ui->label_4->minimumSize());
    countdown->setMaximumSize(m_ui->label_4->maximumSize());
    countdown->setWordWrap(true);
    // replaceWidget hands back the old layout item, which the caller must delete; the old label is
    // not deleted with it and goes separately.
    delete m_ui->verticalLayout->replaceWidget(m_ui->label_4, countdown);
    delete m_ui->label_4;
    // The rest of the class reaches the countdown through this pointer.
    m_ui->label_4 = countdown;
}

void BiometricAuthView::setUserName(const QString &name)
{
    // Both values are filled in by one arg call, so a "%1" inside the user name is not replaced in
    // turn.
    const QString method = QObject::tr("BIOMETRIC_LOGIN_NAME");
    // The name goes into rich text: escaped, it shows as typed.
    // The key login is a key in the keyring, no device of its own.
    m_ui->label_1->setText(tr("<b>Log in with %1</b><br/><br/>Username:<br/>%2<br/><br/>Please use your %1 to log "
                              "in to ${SERVICE_NAME}.")
                               .arg(method, name.toHtmlEscaped()));
}

void BiometricAuthView::setTouchIdPage(bool error, int countdownSeconds)
{
    qInfo("BiometricAuthView::setTouchIdPage, error=%s, countdown=%d", error ? "yes" : "no", countdownSeconds);
    m_ui->label_6->setVisible(error);
    // 0 still counts as a countdown. With 30 the label expires 30 seconds from now and the
    // password button appears; with -1 both are hidden and the text asks for another try.
    const bool counting = countdownSeconds >= 0;
    m_ui->label_6->setText(counting ? m_errorText : m_retryText);
    if (counting)
        m_ui->label_4->update_expiration(m_clock->now().addSecs(countdownSeconds));
    m_ui->label_4->setVisible(counting);
    m_ui->pushButton_2->setVisible(counting);
}

void BiometricAuthView::cancel()
{
    m_ui->label_4->cancel();
}

void BiometricAuthView::on_styleUpdate()
{
    m_ui->label_3->setPixmap(FileUtil::svgToPixmap(fingerprintPath, m_ui->label_3->rect(), devicePixelRatioF()));
}

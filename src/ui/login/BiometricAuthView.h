#pragma once

#include <QString>
#include <QWidget>

class CountdownLabel;
class IClock;
namespace Ui {
class BiometricAuthView;
}

// The biometric login page: the fingerprint, a message naming the method and the user, and after a failed
// attempt an error line, a countdown to the next attempt and a button to log in with the password.
class BiometricAuthView : public QWidget
{
    Q_OBJECT
public:
    explicit BiometricAuthView(QWidget *parent = nullptr);
    // The countdown reads the given clock (not owned).
    BiometricAuthView(IClock *clock, QWidget *parent);
    ~BiometricAuthView() override;

    // A countdown below 0 shows none.
    void setTouchIdPage(bool error, int countdownSeconds);
    void setUserName(const QString &name);

signals:
    void timeout();
    void unlockWithPasswordButtonClicked();

public slots:
    void cancel();
    void on_styleUpdate();

private:
    void useClock(IClock *clock);

    Ui::BiometricAuthView *m_ui;
    IClock *m_clock;
    QString m_errorText;
    QString m_retryText;
};

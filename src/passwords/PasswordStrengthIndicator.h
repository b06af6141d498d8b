#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

class QThread;

namespace Ui {
class PasswordStrengthIndicator;
}

// A bar of five steps with the rating in words. The estimate runs on a thread of its own, one at a time:
// text that arrives meanwhile is rated once the running estimate has delivered, so fast typing costs at
// most one further estimate, for the latest text.
class PasswordStrengthIndicator : public QFrame
{
    Q_OBJECT

public:
    explicit PasswordStrengthIndicator(QWidget *parent = nullptr, const QString &password = QString());
    ~PasswordStrengthIndicator() override;

    void setPassword(const QString &password);

signals:
    void passwordChanged(QString password);

public slots:
    void on_getScore(int score, QString password);
    void on_passwordChanged(QString password);

private:
    void computeScore(const QString &password);
    void setScore(int score);

    QStringList m_stepTexts;
    QStringList m_stepColors;
    QString m_emptyColor;
    QList<QWidget *> m_steps;
    Ui::PasswordStrengthIndicator *m_ui;
    // The thread of the estimate in progress; null while none is.
    QThread *m_workerThread = nullptr;
    QString m_currentPassword;
};

#pragma once

#include <QDateTime>
#include <QLabel>

class IClock;
class QTimer;

// Counts down to an expiry once a second, showing the remaining time between a text before and a text after
// it; emits timeout() whenever it finds the expiry passed.
class CountdownLabel : public QLabel
{
    Q_OBJECT

public:
    static constexpr int kTickMs = 1000;

    explicit CountdownLabel(QWidget *parent = nullptr);
    // The current time comes from the given clock (not owned).
    CountdownLabel(IClock *clock, QWidget *parent = nullptr);

    void update_expiration(const QDateTime &expiry);
    void setTexts(const QString &before, const QString &after);
    QString buildLabel();
    bool isCounting() const;

signals:
    void timeout();

public slots:
    void cancel();
    void on_timer();

private:
    IClock *m_clock;
    QTimer *m_timer;
    QString m_textBefore;
    QString m_textAfter;
    QDateTime m_expiry;
};

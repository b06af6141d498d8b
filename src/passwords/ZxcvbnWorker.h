#pragma once

#include <QObject>
#include <QString>

// Rates one password on the strength indicator's worker thread and deletes itself after delivering.
class ZxcvbnWorker : public QObject
{
    Q_OBJECT

public:
    explicit ZxcvbnWorker(const QString &password, QObject *parent = nullptr);

signals:
    void computedScore(int score, QString password);

public slots:
    void process();

private:
    QString m_password;
};

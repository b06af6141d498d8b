#pragma once

#include "IInstanceChannel.h"

#include <QApplication>
#include <QStringList>

class SingleApplicationPrivate;

// A QApplication of which one process per user and installed build is the primary instance; further
// starts run as secondaries that pass byte messages to the primary over a local socket.
class SingleApplication : public QApplication, public IInstanceChannel
{
    Q_OBJECT
public:
    enum Option {
        User = 1,
        SecondaryNotification = 4,
        ExcludeAppVersion = 8,
        ExcludeAppPath = 16,
    };

    // Decides primary or secondary before it returns. The time-out bounds only introductions made here.
    SingleApplication(int &argc, char **argv, bool allowSecondary, int options, int timeoutMs,
                      const QString &userData = QString());
    ~SingleApplication() override;

    bool isPrimaryInstance() const;
    bool isSecondaryInstance() const override;
    quint32 instanceIndex() const;
    // False at once in the primary.
    bool sendToPrimary(const QByteArray &message, int timeoutMs) override;

    qint64 primaryPid() const;
    QString primaryUser() const;
    QString currentUser() const;
    QStringList userData() const;
    QString blockName() const;

signals:
    void instanceStarted();
    void receivedMessage(quint32 instanceId, QByteArray message);

private:
    [[noreturn]] void abortStart(const QString &text);
    void becomePrimary();

    SingleApplicationPrivate *d;
};

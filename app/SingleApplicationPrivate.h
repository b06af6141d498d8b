#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class InstanceBlock;
class InstanceMessageSender;
class InstanceMessageServer;
class PrimaryLock;

// The parts of the single-instance guard: the shared block, the primary lock, the primary's server
// and a secondary's sender.
class SingleApplicationPrivate : public QObject
{
    Q_OBJECT
public:
    explicit SingleApplicationPrivate(QObject *parent = nullptr);
    ~SingleApplicationPrivate() override;

    QString blockName;
    QString socketPath;
    int options = 0;
    QStringList userData;
    quint32 instanceIndex = 0;
    bool primary = false;
    std::unique_ptr<PrimaryLock> primaryLock;
    std::unique_ptr<InstanceBlock> block;
    InstanceMessageServer *server = nullptr;
    std::unique_ptr<InstanceMessageSender> sender;
};

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include "FakeReply.h"

struct ReceivedRequest;

// The small account services of the fake: the private-space lock, statistics, data inheritance,
// the word list and the feature flags of the password gateway.
class FakeAccountEndpoints
{
public:
    void setPrivateSpaceLocked(bool locked) { m_privateSpaceLocked = locked; }
    // A cancel turns a TRIGGERED inheritance into READY and leaves any other state as it is.
    void setInheritance(const QString &activationStatus, const QString &executionTime = QString());
    QString inheritanceStatus() const { return m_inheritanceStatus; }
    void setWordList(const QByteArray &words) { m_wordList = words; }
    void setPrivateSafeUsesTarvek(bool on) { m_privateSafeUsesTarvek = on; }
    // The statistics texts received, in order.
    const QStringList &statistics() const { return m_statistics; }

    std::optional<FakeReply> replyFor(const ReceivedRequest &request);

    static QString featuresPath();
    static QString wordListPath();

private:
    FakeReply receiveStatistics(const ReceivedRequest &request);
    FakeReply inheritanceInfo() const;

    bool m_privateSpaceLocked = false;
    QString m_inheritanceStatus = QStringLiteral("READY");
    QString m_executionTime;
    QByteArray m_wordList = QByteArrayLiteral("alpha\nbeta\n");
    bool m_privateSafeUsesTarvek = false;
    QStringList m_statistics;
};

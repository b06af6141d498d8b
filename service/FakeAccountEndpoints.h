#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

#include "FakeCaller.h"
#include "FakeReply.h"

struct ReceivedRequest;

// The small account services of the fake: the private-space lock, statistics, data inheritance,
// the word list and the feature flags of the password gateway. The lock, the statistics and the
// inheritance answer only a logged-in session, the inheritance with the state of its own account.
class FakeAccountEndpoints
{
public:
    // Of the statistics records received, this many of the last are kept.
    static constexpr qsizetype keptStatistics = 100;

    void setPrivateSpaceLocked(bool locked) { m_privateSpaceLocked = locked; }
    // Sets the account's inheritance; without an account, that of every account (each one's own
    // state is dropped). A cancel turns a TRIGGERED inheritance into READY and leaves any other state
    // as it is.
    void setInheritance(const QString &activationStatus, const QString &executionTime = QString(),
                        const QString &account = QString());
    // The account's inheritance state.
    QString inheritanceStatus(const QString &account) const { return inheritanceOf(account).status; }
    void setWordList(const QByteArray &words) { m_wordList = words; }
    void setPrivateSafeUsesTarvek(bool on) { m_privateSafeUsesTarvek = on; }
    // The last statistics texts received, in order.
    const QStringList &statistics() const { return m_statistics; }

    std::optional<FakeReply> replyFor(const ReceivedRequest &request, const FakeCaller &caller);
    // True for a request whose body is small by its nature (a statistics record).
    static bool takesSmallBody(const ReceivedRequest &head);

    static QString featuresPath();
    static QString wordListPath();

private:
    struct Inheritance
    {
        QString status = QStringLiteral("READY");
        QString executionTime;
    };

    Inheritance inheritanceOf(const QString &account) const { return m_inheritance.value(account, m_everyAccount); }
    FakeReply receiveStatistics(const ReceivedRequest &request);
    static FakeReply inheritanceInfo(const Inheritance &inheritance);

    bool m_privateSpaceLocked = false;
    Inheritance m_everyAccount;
    QHash<QString, Inheritance> m_inheritance;
    QByteArray m_wordList = QByteArrayLiteral("alpha\nbeta\n");
    bool m_privateSafeUsesTarvek = false;
    QStringList m_statistics;
};

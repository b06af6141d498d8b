#pragma once

#include "IDeepLinkRI.h"

#include <QList>
#include <QStringList>

// The share-link client as the main window reaches it: writes down each requested path and answers at once,
// with success or with the given error, or holds the answers until answerHeld().
class RecordingDeepLinkRI : public IDeepLinkRI
{
public:
    void postDeepLinkRequestForDeepLink(const QString &fullPathName, Callback<DeepLinkResultTO> callback) override
    {
        requestedPaths.append(fullPathName);
        if (holdAnswers)
            m_held.append(callback);
        else
            answer(callback);
    }

    // Answers the held requests in their order.
    void answerHeld()
    {
        const QList<Callback<DeepLinkResultTO>> held = m_held;
        m_held.clear();
        for (const Callback<DeepLinkResultTO> &callback : held)
            answer(callback);
    }
    qsizetype heldCount() const { return m_held.size(); }

    QStringList requestedPaths;
    ErrorCode answerCode = ERR_NONE;
    bool holdAnswers = false;

private:
    void answer(const Callback<DeepLinkResultTO> &callback) const
    {
        if (answerCode == ERR_NONE)
            callback.invokeValue(DeepLinkResultTO());
        else
            callback.invokeError(answerCode, QStringLiteral("refused"));
    }

    QList<Callback<DeepLinkResultTO>> m_held;
};

#pragma once

#include "MessageBoxDialog.h"

#include <QStringList>

// Answers the modal message boxes of a test in turn with the given button texts; a box asked after the
// last answer is closed unanswered. Installed for its own lifetime.
class MessageBoxAnswers : public IMessageBoxAnswerer
{
public:
    explicit MessageBoxAnswers(QStringList answers) : m_answers(std::move(answers))
    {
        MessageBoxDialog::setAnswerer(this);
    }
    ~MessageBoxAnswers() override { MessageBoxDialog::setAnswerer(nullptr); }

    QString answer(const MessageBoxDialog &box) override
    {
        m_askedTitles.append(box.windowTitle());
        return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
    }

    // The window titles of the boxes asked so far.
    QStringList askedTitles() const { return m_askedTitles; }

private:
    QStringList m_answers;
    QStringList m_askedTitles;
};

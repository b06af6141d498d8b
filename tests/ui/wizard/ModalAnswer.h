#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the next modal dialog a test opens with exec(): once it is the active modal widget, the action runs
// on it (clicks, keys). Polls, since the dialog exists only inside the call that runs it.
class ModalAnswer : public QObject
{
public:
    explicit ModalAnswer(std::function<void(QWidget *)> action) : m_action(std::move(action))
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            m_timer.stop();
            m_answered = modal;
            m_action(modal);
        });
        m_timer.start();
    }

    // The dialog that was answered; null while none was.
    QWidget *answered() const { return m_answered; }

private:
    std::function<void(QWidget *)> m_action;
    QTimer m_timer;
    QPointer<QWidget> m_answered;
};

#pragma once

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "CreateViewEditPasswordDialog.h"
#include "PasswordsView.h"

// The entry dialog runs its own modal loop inside the page's slot, so a test cannot wait for it from
// outside: the driver polls for the open dialog and runs the test's steps inside that loop. Steps that fail
// leave the dialog open; the driver then rejects it so that the test goes on to report the failure.
class EntryDialogDriver
{
public:
    using Steps = std::function<void(CreateViewEditPasswordDialog *)>;

    explicit EntryDialogDriver(PasswordsView *page) : m_page(page)
    {
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { step(); });
    }

    // Runs the steps once the page's dialog is visible; the trigger may block in the dialog's loop.
    bool run(const std::function<void()> &trigger, const Steps &steps, int timeoutMs = 20000)
    {
        m_steps = steps;
        m_ran = false;
        m_poll.start();
        trigger();
        const bool opened = QTest::qWaitFor([this] { return m_ran; }, timeoutMs);
        m_poll.stop();
        return opened && QTest::qWaitFor(
                             [this] {
                                 return !m_page || !m_page->entryDialog() || !m_page->entryDialog()->isVisible() ||
                                        m_page->entryDialog() == m_ignored;
                             },
                             timeoutMs);
    }

    // A dialog still open while the one to drive opens from its end.
    void ignore(QDialog *dialog) { m_ignored = dialog; }

    static QLineEdit *line(QWidget *dialog, const char *name) { return dialog->findChild<QLineEdit *>(name); }
    static QPushButton *button(QWidget *dialog, const char *name) { return dialog->findChild<QPushButton *>(name); }
    static QPlainTextEdit *comment(QWidget *dialog) { return dialog->findChild<QPlainTextEdit *>("commentEdit"); }

private:
    void step()
    {
        if (m_ran || !m_page)
            return;
        const QPointer<CreateViewEditPasswordDialog> dialog = m_page->entryDialog();
        if (!dialog || !dialog->isVisible() || dialog == m_ignored)
            return;
        m_ran = true;
        m_poll.stop();
        m_steps(dialog);
        if (dialog && dialog->isVisible() && QTest::currentTestFailed())
            dialog->reject();
    }

    QPointer<PasswordsView> m_page;
    QPointer<QDialog> m_ignored;
    QTimer m_poll;
    Steps m_steps;
    bool m_ran = false;
};

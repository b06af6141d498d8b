#pragma once

#include <QDialog>
#include <QTimer>

class ProgressIndicator;
class PushButton;

namespace Ui {
class CounterDialog;
}

// The single modal progress box of long operations on the main thread. Callers drive it through the three
// static operations and never hold it; each change of the box processes pending events once, so a plain
// loop on the main thread still repaints the box and lets the user click Cancel.
class CounterDialog : public QDialog
{
    Q_OBJECT

public:
    static CounterDialog *instance();
    static void showCounter(const QString &text, const QString &header, bool showCancel, bool showPercentage);
    // False once Cancel has been clicked, until the next showCounter.
    static bool updateCounter(qint64 count, qint64 total);
    // Shows 100 % and hides the box after the delay; meanwhile the box ignores every other call.
    static void finishCounter(int delayMs);

    // What the box shows, for its owner's checks.
    static float lastShownPercentage();
    bool isFinishing() const;
    bool isCancelled() const;
    QString headerText() const;
    QString bodyText() const;
    ProgressIndicator *indicator() const;
    PushButton *cancelButton() const;

public slots:
    void on_hide();

private:
    CounterDialog();
    ~CounterDialog() override;

    Ui::CounterDialog *m_ui;
    // One timer, so that a box hidden early leaves no finish pending for the next operation.
    QTimer m_finishTimer;
    bool m_finishing = false;
    bool m_cancelled = false;
    static float s_lastShownPercentage;
};

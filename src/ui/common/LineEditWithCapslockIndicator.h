#pragma once

#include <QWidget>

class QLineEdit;
class QTimer;

namespace Ui {
class LineEditWithCapslockIndicator;
}

// A line edit with a small Caps Lock icon at its right end, shown while Caps Lock is on. The keyboard is
// polled while the widget is shown, since no key event tells of a change made in another window.
class LineEditWithCapslockIndicator : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPollIntervalMs = 200;

    explicit LineEditWithCapslockIndicator(QWidget *parent = nullptr);
    ~LineEditWithCapslockIndicator() override;

    QLineEdit *lineEdit() const;
    bool isCapsLockIconShown() const;
    bool isPolling() const;

public slots:
    void updateCapsLockState();
    void on_styleUpdate();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Ui::LineEditWithCapslockIndicator *m_ui;
    QTimer *m_pollTimer;
};

#pragma once

#include <QFrame>

class QLabel;
class QSvgWidget;

namespace Ui {
class ProgressIndicator;
}

// A 160 x 160 panel with a turning spinner and a large percentage text over it.
class ProgressIndicator : public QFrame
{
    Q_OBJECT

public:
    explicit ProgressIndicator(QWidget *parent = nullptr);
    ~ProgressIndicator() override;

    // Shows the value rounded to a whole number and makes the percentage visible.
    void setProgress(float percent);
    void showPercentage();
    void hidePercentage();
    void start();
    void stop();

    QString percentageText() const;
    bool isPercentageVisible() const;
    bool isSpinning() const;

private:
    Ui::ProgressIndicator *m_ui;
    QSvgWidget *m_spinner;
    QLabel *m_percentage;
};

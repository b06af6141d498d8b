#pragma once

#include <QFrame>

namespace Ui {
class ActivityStatusView;
}

// The status cell of one history row: the short status text, coloured by its band, and an info button that
// opens the status's help page or shows its explanation at the pointer.
class ActivityStatusView : public QFrame
{
    Q_OBJECT

public:
    ActivityStatusView(QWidget *parent, int status);
    ~ActivityStatusView() override;

    int status() const { return m_status; }
    QSize sizeHint() const override;

public slots:
    void on_infoButton_clicked();
    void on_styleUpdate();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setStatus(int status);
    void fitText();

    Ui::ActivityStatusView *m_ui;
    int m_status = -1;
    QString m_text;
};

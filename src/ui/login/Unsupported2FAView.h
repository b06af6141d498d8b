#pragma once

#include <QPixmap>
#include <QWidget>

namespace Ui {
class Unsupported2FAView;
}

// Tells the user that the account's second factor needs a newer client, and what to do about it.
class Unsupported2FAView : public QWidget
{
    Q_OBJECT
public:
    explicit Unsupported2FAView(QWidget *parent = nullptr);
    ~Unsupported2FAView() override;

public slots:
    void initIcons();

private:
    Ui::Unsupported2FAView *m_ui;
    QPixmap m_icon;
};

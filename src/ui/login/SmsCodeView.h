#pragma once

#include "ITwoFAView.h"

namespace Ui {
class SmsCodeView;
}

// The SMS code page: the server's reference and an input for a code of four letters or digits.
class SmsCodeView : public ITwoFAView
{
    Q_OBJECT
public:
    static constexpr int kCodeLength = 4;

    explicit SmsCodeView(QWidget *parent = nullptr);
    ~SmsCodeView() override;

    QString getCode() override;
    bool isCodeValid() override;
    QString getReference() override;
    QLineEdit *codeInput() override;

public slots:
    void on_styleUpdate();
    void on2FACodeInputSetFocus() override;
    void onSet2FACode(QString code) override;
    // Shown as plain text: the reference comes from the server.
    void onSet2FAReference(QString reference) override;

private:
    Ui::SmsCodeView *m_ui;
};

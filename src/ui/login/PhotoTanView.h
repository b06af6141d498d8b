#pragma once

#include "ITwoFAView.h"

namespace Ui {
class PhotoTanView;
}

// The photoTAN page: the challenge graphic, decoded from the server's Base64 text and cut to 175 x 175 from
// its centre, and an input for the seven-digit TAN.
class PhotoTanView : public ITwoFAView
{
    Q_OBJECT
public:
    static constexpr int kCodeLength = 7;

    explicit PhotoTanView(QWidget *parent = nullptr);
    ~PhotoTanView() override;

    QString getCode() override;
    bool isCodeValid() override;
    QString getReference() override;
    QLineEdit *codeInput() override;
    void showPhotoTan(const QString &data);

public slots:
    void on2FACodeInputSetFocus() override;
    void onSet2FACode(QString code) override;
    void onSet2FAReference(QString reference) override;

private:
    Ui::PhotoTanView *m_ui;
};

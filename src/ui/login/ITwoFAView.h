#pragma once

#include <QFrame>
#include <QString>

class QLineEdit;
class QWidget;

// A second-factor code page: shows the server's challenge and takes a code of a fixed length.
class ITwoFAView : public QFrame
{
    Q_OBJECT
public:
    ITwoFAView(int codeLength, QWidget *parent) : QFrame(parent), m_codeLength(codeLength) {}

    virtual QString getCode() = 0;
    virtual bool isCodeValid() = 0;
    virtual QString getReference() = 0;
    // The host connects its signals and may replace its validator.
    virtual QLineEdit *codeInput() = 0;

    int getCodeLength() const { return m_codeLength; }

public slots:
    virtual void on2FACodeInputSetFocus() = 0;
    virtual void onSet2FACode(QString code) = 0;
    virtual void onSet2FAReference(QString reference) = 0;

protected:
    // Installs a validator of the whole text, owned by parent.
    static void setCodeValidator(const QString &pattern, QLineEdit *input, QObject *parent);
    // The input's text is complete under its validator (any text without one).
    static bool isAcceptable(const QLineEdit *input);

private:
    const int m_codeLength;
};

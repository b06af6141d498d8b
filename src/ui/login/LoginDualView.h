#pragma once

#include <QFrame>
#include <QString>

// PLACEHOLDER until the two-column login frame is built: keeps what the main window tells it and shows
// nothing.
class LoginDualView : public QFrame
{
    Q_OBJECT

public:
    explicit LoginDualView(QWidget *parent = nullptr);

    void setError(const QString &text) { m_error = text; }
    void setLoginButtonEnabled(bool enabled) { m_loginButtonEnabled = enabled; }
    void setInputEnabled(bool enabled) { m_inputEnabled = enabled; }

private:
    QString m_error;
    bool m_loginButtonEnabled = true;
    bool m_inputEnabled = true;
};

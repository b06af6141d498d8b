#pragma once

#include <QPushButton>

// The program's push button; its "type" property lets the style sheets colour it by purpose.
class PushButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(ButtonType type READ type WRITE setType DESIGNABLE true SCRIPTABLE true STORED true)

public:
    enum class ButtonType { Login = 0, Sync, SyncAll, SyncCancel, UnlockWithPassword, LoginTouchId, Other, Primary };
    Q_ENUM(ButtonType)

    explicit PushButton(QWidget *parent = nullptr, ButtonType type = ButtonType::Other);
    PushButton(const QString &text, QWidget *parent = nullptr, ButtonType type = ButtonType::Other);

    ButtonType type() const;
    // Stores the value only; callers that change it on a shown button restyle it themselves.
    void setType(ButtonType type);

private:
    ButtonType m_type = ButtonType::Other;
};

#include "PushButton.h"

PushButton::PushButton(QWidget *parent, ButtonType type) : PushButton(QString(), parent, type) {}

PushButton::PushButton(const QString &text, QWidget *parent, ButtonType type) : QPushButton(text, parent)
{
    // Through the property system, so the style sheets see the type from the first polish on.
    setProperty("type", QVariant::fromValue(type));
}

PushButton::ButtonType PushButton::type() const
{
    return m_type;
}

void PushButton::setType(ButtonType type)
{
    m_type = type;
}

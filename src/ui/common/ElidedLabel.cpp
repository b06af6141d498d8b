#include "ElidedLabel.h"

#include "StringUtil.h"

ElidedLabel::ElidedLabel(QWidget *parent, Qt::WindowFlags flags) : QLabel(parent, flags) {}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
}

Qt::TextElideMode ElidedLabel::elideMode() const
{
    return m_elideMode;
}

void ElidedLabel::setFixedLabelWidth(int width)
{
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Fixed);
    setSizePolicy(policy);
    setFixedWidth(width);
}

void ElidedLabel::setElidedText(const QString &text)
{
    if (this->text() == text || m_fullText == text)
        return;
    m_fullText = text;
    m_elidedText = fontMetrics().elidedText(text, m_elideMode, width(), 0);
    setText(m_elidedText);
    setToolTip(StringUtil::insertHtmlLineBreaks(text, 40));
    setToolTipDuration(5000);
}

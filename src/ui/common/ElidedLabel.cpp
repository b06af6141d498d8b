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

QString ElidedLabel::toolTipFor(const QString &text)
{
    // The text is shown as written: each line of 40 characters is escaped before the breaks join them, so
    // that neither the text's own markup nor a break inside an entity reaches the tool tip.
    constexpr int lineLength = 40;
    QStringList lines;
    if (text.size() < lineLength)
        lines << text.toHtmlEscaped();
    else
        for (qsizetype at = 0; at < text.size(); at += lineLength)
            lines << text.mid(at, lineLength).toHtmlEscaped();
    const QString joined = lines.join(QStringLiteral("<br />"));
    // A single escaped line has no tag of its own that marks it as rich text.
    if (lines.size() == 1 && joined != text)
        return QStringLiteral("<html>%1</html>").arg(joined);
    return joined;
}

void ElidedLabel::setElidedText(const QString &text)
{
    if (this->text() == text || m_fullText == text)
        return;
    m_fullText = text;
    // The style sheet's font and padding first: a padding narrows the room for the text.
    ensurePolished();
    m_elidedText = fontMetrics().elidedText(text, m_elideMode, contentsRect().width(), 0);
    setText(m_elidedText);
    setToolTip(toolTipFor(text));
    setToolTipDuration(5000);
}

#pragma once

#include <QLabel>

// A label that shows a long text cut to its width with an ellipsis and offers the whole text as tool tip.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const;
    void setFixedLabelWidth(int width);
    // Cut once, at the width of this moment; the same text again changes nothing.
    void setElidedText(const QString &text);
    // The tool tip of a text: escaped, with a break every 40 characters.
    static QString toolTipFor(const QString &text);

private:
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
    QString m_elidedText;
    QString m_fullText;
};

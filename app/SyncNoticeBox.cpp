/*
 * Turns a notice into a critical message box, filling the link colour into its lines just before
 * showing.
 */
#include "SyncNoticeBox.h"

#include "DarkModeHandler.h"
#include "MessageBoxDialog.h"

SyncNoticeBox::SyncNoticeBox(ParentSource parentSource) : m_parentSource(std::move(parentSource)) {}

void SyncNoticeBox::showCritical(const Notice &notice)
{
    // Calling an empty std::function would throw, so a missing source gives a box without a
    // parent.
    QWidget *parent = m_parentSource ? m_parentSource() : nullptr;
    MessageBoxDialog::critical(parent, notice.title, notice.header, displayLines(notice.lines),
                               IMessageBoxDialog::StandardButton::Close, notice.breakLines, kBreakLength);
}

QStringList SyncNoticeBox::displayLines(const QStringList &lines)
{
    // Read at each showing, so a box opened after a change of mode takes the new colour.
    const QString linkColor = DarkModeHandler::color(QStringLiteral("HYPERLINK"));
    // Works on copies because the notice is const; lines without the placeholder come through
    // unchanged, in the same order.
    QStringList filled;
    filled.reserve(lines.size());
    for (const QString &line : lines)
        filled.append(QString(line).replace(QLatin1String("${HYPERLINK_COLOR}"), linkColor));
    return filled;
}

/*
 * Builds the warning that a reset was refused and runs it modally; create() only prepares the box,
 * and show() also deletes it afterwards.
 */
#include "ResetRefusedNotice.h"

#include "MessageBoxDialog.h"

namespace {
// Long lines of the notice break after this many characters.
constexpr int lineBreakLength = 50;
} // namespace

QPointer<MessageBoxDialog> ResetRefusedNotice::create(QWidget *parent)
{
    const QPointer<MessageBoxDialog> notice = MessageBoxDialog::createWarning(
        parent, tr("Settings not reset"), tr("The settings were not reset"),
        {tr("A locally encrypted safe may hold files that are not in your online safe, and its local encryption "
            "could not be deactivated to keep them."),
         tr("Nothing was deleted, and your files are still synchronized.")},
        MessageBoxDialog::StandardButton::Ok, true, lineBreakLength);
    // The pointer is tested before use here and again in show(), so a null box is simply not
    // shown.
    if (notice)
        notice->setObjectName(QStringLiteral("resetRefusedNotice"));
    return notice;
}

void ResetRefusedNotice::show(QWidget *parent)
{
    qInfo("ResetRefusedNotice::show: the reset removed nothing");
    const QPointer<MessageBoxDialog> notice = create(parent);
    if (notice)
        notice->exec();
    // Deletes the box after it closes; if it was destroyed while open, the QPointer is null and
    // this does nothing.
    delete notice;
}

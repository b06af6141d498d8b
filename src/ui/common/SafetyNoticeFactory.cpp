/*
 * Builds the notice with a Yes and a No button and returns it without evaluating the answer, which
 * is left to the caller.
 */
#include "SafetyNoticeFactory.h"

#include "MessageBoxDialog.h"

#include <QCoreApplication>

QDialog *SafetyNoticeFactory::createNotice(QWidget *parent)
{
    // Translated in the log's context, where the texts belong.
    const QString title = QCoreApplication::translate("ApplicationLog", "Warning");
    const QString header = QCoreApplication::translate("ApplicationLog", "Safety Notice");
    // The whole literal, with its line breaks and the placeholder, is the lookup key for the
    // translation; after any edit the old translations no longer match.
    const QString message = QCoreApplication::translate(
        "ApplicationLog",
        "You are currently using ${APP_NAME} in extended analysis mode.<br />This allows us to respond faster to "
        "your support requests.<br />Please note that in extended analysis mode, file or folder names may be<br "
        "/>visible in the log file.<br /><br />Do you want to exit the extended analysis mode?");
    return MessageBoxDialog::createWarning(parent, title, header, {message},
                                           IMessageBoxDialog::StandardButton::Yes |
                                               IMessageBoxDialog::StandardButton::No)
        .data();
}

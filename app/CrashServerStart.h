#pragma once

#include <QtGlobal>

class QMessageLogContext;
class QString;

// The process started with "-oop": serves the crash pipe until its first client exits. Returns the
// event loop's result, or 201 when the server cannot start.
int out_of_process_crash_handler_main(int argc, char **argv);
// Writes "<Type>:<text>" lines to "breakpad.log"; aborts after a fatal message.
void crashServerMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text);

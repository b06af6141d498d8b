#include "CrashServerStart.h"
#include "CrashStart.h"
#include "DesktopStart.h"
#include "platform/FreedBuffers.h"

#include <QApplication>

// One program, two roles: "-oop" alone runs the crash server, anything else the desktop client.
// The exit status is the chosen role's: 0 for a normal end, non-zero when the start failed.
int main(int argc, char *argv[])
{
    FreedBuffers::keepForReuse();
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // Qt's refusal to run with set-uid privileges stays on: nothing here needs them.
    if (isCrashServerInvocation(argc, argv))
        return out_of_process_crash_handler_main(argc, argv);
    return single_desktop_app_main(argc, argv);
}

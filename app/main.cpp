#include <QApplication>
#include <QLabel>

#include "BuildInfo.h"

// The program entry grows with the application shell; until then it shows that the build runs.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Kelvara %1").arg(QString::fromLatin1(BuildInfo::appRevision).left(12)));
    label.setMinimumSize(320, 120);
    label.setAlignment(Qt::AlignCenter);
    label.show();
    return app.exec();
}

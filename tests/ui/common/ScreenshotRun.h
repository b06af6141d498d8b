#pragma once

#include "BuildInfo.h"
#include "ConfigManager.h"
#include "TestApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QThread>
#include <QWidget>

#include <cstdio>

// What the screenshot programs share: their arguments "<folder> [language]", the translators of that
// language and the saving of a shown widget as "<folder>/<name>_<mode>_<language>.png".
class ScreenshotRun
{
public:
    ScreenshotRun(int argc, char **argv)
        : m_folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath()),
          m_language(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("en"))
    {
        QDir().mkpath(m_folder);
        // The revision the about box shows, written as the program's start writes it.
        TestApplication::loadBuiltInConfiguration()->writeString(QStringLiteral("brand/appRev"),
                                                                 QString::fromLatin1(BuildInfo::appRevision));
        TestApplication::useLanguage(m_language);
    }

    // Shows the widget, lets it settle, grabs it and closes it again.
    void shoot(QWidget *widget, const QString &name, bool dark) const
    {
        widget->show();
        widget->activateWindow();
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        const QString path =
            QStringLiteral("%1/%2_%3_%4.png")
                .arg(m_folder, name, dark ? QStringLiteral("dark") : QStringLiteral("light"), m_language);
        if (!widget->grab().save(path))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        else
            std::printf("%s\n", qPrintable(path));
        widget->close();
    }

    const QString &language() const { return m_language; }

private:
    QString m_folder;
    QString m_language;
};

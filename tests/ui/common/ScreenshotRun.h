#pragma once

#include "BuildInfo.h"
#include "ConfigManager.h"
#include "TestApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <cstdio>

// What the screenshot programs share: their arguments "<folder> [language]", the translators of that
// language, letting widgets settle, and the saving of a shown widget or the screen around a window as
// "<folder>/<name>_<mode>_<language>.png".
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

    // Lets queued events, layouts and paints run for about that long.
    static void settle(int milliseconds = 200)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
    }

    // Shows the widget, lets it settle, grabs it and closes it again.
    void shoot(QWidget *widget, const QString &name, bool dark) const
    {
        widget->show();
        widget->activateWindow();
        settle();
        save(widget->grab(), name, dark);
        widget->close();
    }

    // Grabs the screen around the shown window, so that pop-ups above it (windows of their own) are in the
    // picture too; extraHeight takes in those that open below it. The window stays open.
    void shootScreen(QWidget *window, const QString &name, bool dark, int extraHeight = 0) const
    {
        settle();
        const QRect area = window->frameGeometry().adjusted(0, 0, 0, extraHeight);
        save(window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()), name, dark);
    }

    // Writes the picture as "<folder>/<name>_<mode>_<language>.png" and prints its path.
    void save(const QPixmap &picture, const QString &name, bool dark) const
    {
        const QString path =
            QStringLiteral("%1/%2_%3_%4.png")
                .arg(m_folder, name, dark ? QStringLiteral("dark") : QStringLiteral("light"), m_language);
        if (!picture.save(path))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        else
            std::printf("%s\n", qPrintable(path));
    }

    const QString &folder() const { return m_folder; }
    const QString &language() const { return m_language; }

private:
    QString m_folder;
    QString m_language;
};

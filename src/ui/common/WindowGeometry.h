#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QSize>

class QWidget;

// Keeps the main window where the user left it across runs and brings it back onto a visible screen when
// its stored place lies on no screen or when screens come and go.
class WindowGeometry
{
public:
    static constexpr int kFallbackX = 50;
    static constexpr int kFallbackY = 50;

    // tag is the caller's reason, such as "MOVE:" or "QUIT:".
    static void persistGeometry(QWidget *widget, QPointer<QScreen> currentScreen, const QString &tag);
    static void restoreGeometry(QWidget *widget);
    // Applies the fall-back placement when the window's screen is gone.
    static void tryRestoreMainWindow(QWidget *widget, QPointer<QScreen> screen);
    // A size of 0 x 0 stands for the widget's minimum size.
    static void restoreMainWindow(QWidget *widget, int x, int y, const QSize &size);
    static void onScreenRemoved(QWidget *widget, QPointer<QScreen> removedScreen, QPointer<QScreen> currentScreen);
    static void onScreenAdded(QWidget *widget, QPointer<QScreen> addedScreen, QPointer<QScreen> currentScreen);
    // Places a dialog that is about to open over the window: centred on the window's content, never higher than
    // the content's top, so that the window's title bar stays in view, and inside the screen's free area.
    static void placeOverWindow(QWidget *dialog, const QWidget *window);
    // The dialog frame's top left corner for that placement, from the dialog frame's size, the window's
    // content rectangle and the screen's free area.
    static QPoint positionOverWindow(const QSize &dialogFrame, const QRect &windowContent, const QRect &available);
    static void logWindowGeometry(QWidget *widget, QPointer<QScreen> primaryScreen, QPointer<QScreen> currentScreen,
                                  const QString &from);

private:
    static QPointer<QScreen> screenAtWidget(const QWidget *widget);
    static QString screenName(const QPointer<QScreen> &screen);
    static void showOnTop(QWidget *widget);
};

/*
 * Stores a window's size and position through AppConfig, applies them again later and checks the
 * result against the screens present. restoreGeometry goes through tryRestoreMainWindow to
 * restoreMainWindow when no screen holds the window's top left corner, and onScreenRemoved ends in
 * the same fall-back. The methods share no state except the two settings keys and the widget
 * itself. placeOverWindow stands apart: it moves a dialog over a window, with the arithmetic kept
 * in positionOverWindow.
 */
#include "WindowGeometry.h"

#include "AppConfig.h"
#include "ClientConfig.h"

#include <QGuiApplication>
#include <QWidget>

namespace {
const QString kSizeKey = QStringLiteral("ui/main_window_size");
const QString kPositionKey = QStringLiteral("ui/main_window_position");

// A result of true means the caller must return at once; operation puts the caller's name into the
// warning.
bool isNull(const QWidget *widget, const char *operation)
{
    if (widget)
        return false;
    qWarning("%s: widget is nullptr", operation);
    return true;
}
} // namespace

void WindowGeometry::persistGeometry(QWidget *widget, QPointer<QScreen> currentScreen, const QString &tag)
{
    if (isNull(widget, "WindowGeometry::persistGeometry"))
        return;
    AppConfig *settings = ClientConfig::instance()->appConfig();
    // size() leaves the window frame out while pos() includes it. resize() and move() in
    // restoreGeometry count the same way, so a save followed by a restore neither grows nor shifts
    // the window.
    settings->setValue(kSizeKey, widget->size(), true);
    settings->setValue(kPositionKey, widget->pos(), true);
    qInfo("WindowGeometry::persistGeometry: %s currentScreen: %s saved currentPos(x,y): x: %d y: %d saved "
          "currentSize WxH: %d X %d Size+Position saved",
          qPrintable(tag), qPrintable(screenName(currentScreen)), widget->x(), widget->y(), widget->width(),
          widget->height());
}

void WindowGeometry::restoreGeometry(QWidget *widget)
{
    if (isNull(widget, "WindowGeometry::restoreGeometry"))
        return;
    AppConfig *settings = ClientConfig::instance()->appConfig();
    // A value that does not convert gives an invalid QSize here and the point (0, 0) below.
    const QSize size = settings->value(kSizeKey, true).toSize();
    const QPoint position = settings->value(kPositionKey, true).toPoint();
    widget->resize(size);
    widget->move(position);
    qInfo("WindowGeometry::restoreGeometry: pos restored: x: %d y: %d size restored WxH: %d X %d", widget->x(),
          widget->y(), widget->width(), widget->height());
    logWindowGeometry(widget, QGuiApplication::primaryScreen(), screenAtWidget(widget),
                      QStringLiteral("WindowGeometry::restoreGeometry:"));
    // The screen is looked up after the move, since only the new position tells whether the stored
    // place still lies on a screen.
    tryRestoreMainWindow(widget, screenAtWidget(widget));
}

void WindowGeometry::tryRestoreMainWindow(QWidget *widget, QPointer<QScreen> screen)
{
    if (isNull(widget, "WindowGeometry::tryRestoreMainWindow"))
        return;
    // A null pointer is the sign that no screen holds the window; with any screen the restored
    // place is kept.
    if (screen)
        return;
    restoreMainWindow(widget, kFallbackX, kFallbackY, QSize(0, 0));
    logWindowGeometry(widget, QGuiApplication::primaryScreen(), screenAtWidget(widget),
                      QStringLiteral("WindowGeometry::tryRestoreMainWindow:"));
}

void WindowGeometry::restoreMainWindow(QWidget *widget, int x, int y, const QSize &size)
{
    if (isNull(widget, "WindowGeometry::restoreMainWindow"))
        return;
    // Only 0 x 0 selects the minimum size; a request for 0 x 300 is applied as given.
    const QSize applied = (size.width() != 0 || size.height() != 0) ? size : widget->minimumSize();
    // The window is moved and resized while hidden and shown afterwards, so a window that was
    // hidden before becomes visible too.
    widget->hide();
    widget->move(x, y);
    widget->resize(applied);
    showOnTop(widget);
    logWindowGeometry(widget, QGuiApplication::primaryScreen(), screenAtWidget(widget),
                      QStringLiteral("WindowGeometry::restoreMainWindow:"));
}

void WindowGeometry::onScreenRemoved(QWidget *widget, QPointer<QScreen> removedScreen, QPointer<QScreen> currentScreen)
{
    if (isNull(widget, "WindowGeometry::onScreenRemoved"))
        return;
    // A QPointer turns null once its screen object is deleted, so the name below may be read only
    // after this check.
    if (!removedScreen) {
        qWarning("WindowGeometry::onScreenRemoved: screenRemoved is nullptr");
        return;
    }
    qInfo("WindowGeometry::onScreenRemoved: removed screen name: %s currentScreen name: %s currentPos(x,y): %d %d",
          qPrintable(removedScreen->name()), qPrintable(screenName(currentScreen)), widget->x(), widget->y());
    // Negative coordinates belong to a screen left of or above the primary one, which may be the one removed.
    if (!currentScreen || widget->x() < 0 || widget->y() < 0)
        restoreMainWindow(widget, kFallbackX, kFallbackY, QSize(0, 0));
    // A hidden window that needed no new place stays hidden.
    if (!widget->isHidden())
        showOnTop(widget);
}

void WindowGeometry::onScreenAdded(QWidget *widget, QPointer<QScreen> addedScreen, QPointer<QScreen> currentScreen)
{
    if (isNull(widget, "WindowGeometry::onScreenAdded"))
        return;
    if (!addedScreen) {
        qWarning("WindowGeometry::onScreenAdded: screenAdded is nullptr");
        return;
    }
    // Read before hide(), after which isHidden() would be true in any case.
    const bool wasHidden = widget->isHidden();
    qInfo("WindowGeometry::onScreenAdded: added screen name: %s currentScreen name: %s currentPos(x,y): %d %d",
          qPrintable(addedScreen->name()), qPrintable(screenName(currentScreen)), widget->x(), widget->y());
    widget->hide();
    if (!wasHidden)
        showOnTop(widget);
}

void WindowGeometry::logWindowGeometry(QWidget *widget, QPointer<QScreen> primaryScreen,
                                       QPointer<QScreen> currentScreen, const QString &from)
{
    if (isNull(widget, "WindowGeometry::logWindowGeometry"))
        return;
    const QByteArray prefix = QStringLiteral("WindowGeometry::logWindowGeometry from %1").arg(from).toUtf8();
    if (currentScreen)
        qInfo("%s currentScreen: %s currentScreen->size(): %d X %d", prefix.constData(),
              qPrintable(currentScreen->name()), currentScreen->size().width(), currentScreen->size().height());
    else
        qInfo("%s currentScreen: nullptr", prefix.constData());
    if (primaryScreen)
        qInfo("%s primaryScreen: %s primaryScreen->size(): %d X %d", prefix.constData(),
              qPrintable(primaryScreen->name()), primaryScreen->size().width(), primaryScreen->size().height());
    else
        qInfo("%s primaryScreen: nullptr", prefix.constData());
    qInfo("%s WinCurrenPos(x,y): x: %d y: %d - WinCurrentSize WxH: %d X %d", prefix.constData(), widget->x(),
          widget->y(), widget->width(), widget->height());
}

// Only the top left corner, frame included, is looked up. A window whose corner lies off every
// screen therefore gives null, even if the rest of it is visible.
QPointer<QScreen> WindowGeometry::screenAtWidget(const QWidget *widget)
{
    return QGuiApplication::screenAt(widget->pos());
}

QString WindowGeometry::screenName(const QPointer<QScreen> &screen)
{
    return screen ? screen->name() : QStringLiteral("nullptr");
}

QPoint WindowGeometry::positionOverWindow(const QSize &dialogFrame, const QRect &windowContent, const QRect &available)
{
    // For a 400 x 300 dialog over content at (100, 100) sized 800 x 600, center() is (499, 399)
    // and the corner becomes (299, 249). A dialog 800 high would get y = -1, which the content's
    // top raises to 100.
    QPoint topLeft(windowContent.center().x() - dialogFrame.width() / 2,
                   qMax(windowContent.top(), windowContent.center().y() - dialogFrame.height() / 2));
    if (available.isValid()) {
        // QRect::right() is left + width - 1, hence the + 1. The inner qMax keeps the upper limit
        // from falling below the lower one when the dialog is wider than the area; the left edges
        // then meet.
        topLeft.setX(
            qBound(available.left(), topLeft.x(), qMax(available.left(), available.right() + 1 - dialogFrame.width())));
        // The outer qMax lets the area's top win when the dialog is taller than the area. With an
        // area from 0 to 849 and a dialog 800 high, y = 100 becomes 50.
        topLeft.setY(qMax(available.top(), qMin(topLeft.y(), available.bottom() + 1 - dialogFrame.height())));
    }
    return topLeft;
}

void WindowGeometry::placeOverWindow(QWidget *dialog, const QWidget *window)
{
    if (!dialog || !window)
        return;
    // The dialog's decoration is not known before it is shown; the window's own stands for it.
    const QSize decoration = window->frameGeometry().size() - window->geometry().size();
    const QScreen *screen = window->screen();
    // Without a screen the invalid QRect makes positionOverWindow skip the limits. Its result is
    // the frame's corner, which is also what move() expects.
    const QPoint topLeft = positionOverWindow(dialog->size() + decoration, window->geometry(),
                                              screen ? screen->availableGeometry() : QRect());
    dialog->move(topLeft);
}

void WindowGeometry::showOnTop(QWidget *widget)
{
    widget->show();
    widget->activateWindow();
    widget->raise();
}

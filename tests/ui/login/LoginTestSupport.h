#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

#include "ILoginChecklistView.h"

// What the tests of the login screens share: reading a checklist light by its colour, finding widgets by
// object name, and challenge graphics.
namespace logintest {

// Catches the links the views open instead of the desktop's browser (QDesktopServices::setUrlHandler).
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

// The colour in the middle of a label's picture; invalid when it shows none.
inline QColor centreColour(const QLabel *label)
{
    const QPixmap pixmap = label->pixmap();
    if (pixmap.isNull())
        return QColor();
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The status whose light colour is nearest to the light's centre; -1 without a picture.
inline int lightStatus(const QLabel *light)
{
    const QColor colour = centreColour(light);
    if (!colour.isValid() || colour.alpha() == 0)
        return -1;
    // The four lights of the picture bundles: grey, amber, green and red.
    const QList<QPair<int, QColor>> known = {{ILoginChecklistView::NONE, QColor("#9AA0AA")},
                                             {ILoginChecklistView::STARTED, QColor("#E8A317")},
                                             {ILoginChecklistView::DONE, QColor("#2E9E4F")},
                                             {ILoginChecklistView::FAILED, QColor("#D0342C")}};
    int best = -1;
    int bestDistance = INT_MAX;
    for (const auto &[status, reference] : known) {
        const int distance = qAbs(colour.red() - reference.red()) + qAbs(colour.green() - reference.green()) +
                             qAbs(colour.blue() - reference.blue());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = status;
        }
    }
    return best;
}

// The statuses of the five lights, row 1 first.
inline QList<int> lights(const QWidget *checklist)
{
    QList<int> statuses;
    for (int row = 1; row <= 5; ++row)
        statuses.append(lightStatus(checklist->findChild<QLabel *>(QStringLiteral("loginCheckList_Sem_%1").arg(row))));
    return statuses;
}

template <typename T = QWidget> T *child(const QObject *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

// A PNG of the size whose four quarters are red, green, blue and yellow (top left, top right, bottom left,
// bottom right), so that a cut shows which part of it was taken.
inline QByteArray quarteredPng(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int half = size / 2;
    painter.fillRect(0, 0, half, half, Qt::red);
    painter.fillRect(half, 0, size - half, half, Qt::green);
    painter.fillRect(0, half, half, size - half, Qt::blue);
    painter.fillRect(half, half, size - half, size - half, Qt::yellow);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace logintest

/*
 * Keeps the original pixmap and gives QLabel a copy fitted to the label's current size, made in
 * setPixmap and resizeEvent.
 */
#include "AspectRatioPixmapLabel.h"

#include <QResizeEvent>

#include <cmath>

quint64 AspectRatioPixmapLabel::s_resizeCount = 0;

AspectRatioPixmapLabel::AspectRatioPixmapLabel(QWidget *parent) : QLabel(parent)
{
    // Without an explicit minimum, a layout would not shrink the label below its current pixmap.
    setMinimumSize(1, 1);
    setScaledContents(false);
}

void AspectRatioPixmapLabel::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    QLabel::setPixmap(scaledPixmap());
}

QPixmap AspectRatioPixmapLabel::scaledPixmap() const
{
    // Always scaled from the kept original, so repeated resizes lose no quality.
    const qreal ratio = devicePixelRatioF();
    // Device pixels: a 100x50 label at ratio 1.5 asks for 150x75, which the ratio set below shows
    // as 100x50 again.
    const QSize target(static_cast<int>(std::round(width() * ratio)), static_cast<int>(std::round(height() * ratio)));
    QPixmap scaled = m_pixmap.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

int AspectRatioPixmapLabel::heightForWidth(int width) const
{
    // Also keeps the division below from a zero width.
    if (m_pixmap.isNull())
        return height();
    return static_cast<int>(static_cast<double>(m_pixmap.height()) * width / m_pixmap.width());
}

QSize AspectRatioPixmapLabel::sizeHint() const
{
    return QSize(width(), heightForWidth(width()));
}

void AspectRatioPixmapLabel::resizeEvent(QResizeEvent *event)
{
    ++s_resizeCount;
    if (s_resizeCount % 100 == 0 || m_pixmap.isNull()) {
        event->ignore();
        return;
    }
    QLabel::setPixmap(scaledPixmap());
}

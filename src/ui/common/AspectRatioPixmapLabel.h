#pragma once

#include <QLabel>
#include <QPixmap>

// A label that shows its picture scaled to its size without distorting it.
class AspectRatioPixmapLabel : public QLabel
{
    Q_OBJECT

public:
    explicit AspectRatioPixmapLabel(QWidget *parent = nullptr);

    QPixmap scaledPixmap() const;
    // The picture as it was handed over, before any scaling.
    const QPixmap &originalPixmap() const { return m_pixmap; }
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

public slots:
    void setPixmap(const QPixmap &pixmap);
    void resizeEvent(QResizeEvent *event) override;

private:
    // Counted over all instances: every hundredth resize of any of them leaves its picture as it is.
    static quint64 s_resizeCount;
    QPixmap m_pixmap;
};

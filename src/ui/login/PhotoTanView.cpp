/*
 * Shows a photoTAN graphic and takes the TAN typed for it. The reference of this page is the
 * graphic itself, as Base64 text.
 */
#include "PhotoTanView.h"

#include "ui_PhotoTanView.h"

#include <QImage>
#include <QPixmap>

PhotoTanView::PhotoTanView(QWidget *parent) : ITwoFAView(kCodeLength, parent), m_ui(new Ui::PhotoTanView)
{
    m_ui->setupUi(this);
    setFocusPolicy(Qt::StrongFocus);
    // With a code length of 7 the pattern becomes \d{7}: exactly seven digits.
    setCodeValidator(QStringLiteral("\\d{") + QString::number(getCodeLength()) + QStringLiteral("}"),
                     m_ui->tanInputLine, this);
}

PhotoTanView::~PhotoTanView()
{
    delete m_ui;
}

QString PhotoTanView::getCode()
{
    return m_ui->tanInputLine->text();
}

bool PhotoTanView::isCodeValid()
{
    return isAcceptable(m_ui->tanInputLine);
}

QString PhotoTanView::getReference()
{
    return m_ui->phototanImage->text();
}

QLineEdit *PhotoTanView::codeInput()
{
    return m_ui->tanInputLine;
}

void PhotoTanView::showPhotoTan(const QString &data)
{
    // Empty or undecodable data is only logged, and whatever the label showed before stays.
    if (data.isEmpty()) {
        qCritical("Received empty photoTAN");
        return;
    }
    const QImage image = QImage::fromData(QByteArray::fromBase64(data.toLocal8Bit()));
    if (image.isNull()) {
        qCritical("Unable to decode photoTAN");
        return;
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    const QRect label = m_ui->phototanImage->geometry();
    // Half of the surplus is cut on each side: a picture 225 wide in a label 175 wide starts at
    // 25. For a smaller picture the difference is negative and the cut starts at 0.
    const int x = qMax(0, (pixmap.width() - label.width()) / 2);
    const int y = qMax(0, (pixmap.height() - label.height()) / 2);
    m_ui->phototanImage->setPixmap(pixmap.copy(x, y, label.width(), label.height()));
}

void PhotoTanView::on2FACodeInputSetFocus()
{
    m_ui->tanInputLine->setFocus();
}

void PhotoTanView::onSet2FACode(QString code)
{
    m_ui->tanInputLine->setText(code);
}

void PhotoTanView::onSet2FAReference(QString reference)
{
    showPhotoTan(reference);
}

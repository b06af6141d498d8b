#pragma once

#include <QDialog>
#include <QPointer>

namespace Ui {
class AboutDialog;
}

// The single about box with version, build and provider. Closing hides it; the next request shows it again.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    static AboutDialog *instance();
    static void raiseIfVisible();
    ~AboutDialog() override;

    QString infoText() const;
    const QPixmap logoPixmap() const;

public slots:
    void on_closeButton_clicked();
    void on_styleUpdate();

private:
    AboutDialog();
    void drawLogo();

    Ui::AboutDialog *m_ui;
    static QPointer<AboutDialog> s_instance;
};

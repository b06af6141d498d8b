#pragma once

#include <QDialog>

namespace Ui {
class CrashReportDialog;
}

// After a crash of the previous run: asks the user to send the crash dump and opens the folder that holds it.
// The button labelled "Close" is showButton and the one labelled "Yes" is closeButton.
class CrashReportDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CrashReportDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CrashReportDialog() override;

    void setDumpPath(const QString &path);
    QString dumpPath() const;
    QString infoText() const;

public slots:
    void on_showButton_clicked();
    void on_closeButton_clicked();

private:
    Ui::CrashReportDialog *m_ui;
    QString m_dumpPath;
};

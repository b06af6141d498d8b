#pragma once

#include <QFrame>

class QProgressBar;

namespace Ui {
class ActivityProgressBarView;
}

// The thin progress bar in the status cell of the running transfer's row; the activity view sets its range
// and value.
class ActivityProgressBarView : public QFrame
{
    Q_OBJECT

public:
    explicit ActivityProgressBarView(QWidget *parent = nullptr);
    ~ActivityProgressBarView() override;

    QProgressBar *progressBar() const;
    // Shows done of total bytes. The bar counts in int: counts of 2 GiB and more are shifted right by the
    // same number of bits until the total fits.
    void setBytes(qint64 done, qint64 total);

private:
    Ui::ActivityProgressBarView *m_ui;
};

#pragma once

#include <QStackedWidget>

namespace Ui {
class DataInheritanceView;
}

// The two pages of the data-inheritance question: the time left with the choice between stopping and
// continuing, then the confirmation of that choice.
class DataInheritanceView : public QStackedWidget
{
    Q_OBJECT
public:
    enum PAGE_INDEX { INHERITANCE_QUESTION = 0, INHERITANCE_CONFIRMATION = 1 };
    Q_ENUM(PAGE_INDEX)

    explicit DataInheritanceView(QWidget *parent = nullptr);
    ~DataInheritanceView() override;

    // Seconds since the epoch; the time left is shown once and does not count down.
    void setExecutionTime(quint32 executionTime);
    void switchToPageIndex(int pageIndex);

signals:
    void inheritanceConfirmed(bool inheritanceStopped);

public slots:
    void stopDataInheritance();
    void continueDataInheritance();
    void stopDataInheritanceConfirmed();
    void continueDataInheritanceConfirmed();

private:
    Ui::DataInheritanceView *m_ui;
};

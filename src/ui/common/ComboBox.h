#pragma once

#include <QComboBox>

// A combo box whose rows can be hidden in the popup and whose closed face elides a long current text.
class ComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ComboBox(QWidget *parent = nullptr);

    bool isItemVisible(int row) const;
    void setItemVisible(int row, bool visible);

protected:
    void paintEvent(QPaintEvent *event) override;
};

#pragma once

#include "SettingsSlider.h"

// A two-position slider used as a switch: any press flips it between 0 and 1.
class OnOffSlider : public SettingsSlider
{
    Q_OBJECT

public:
    explicit OnOffSlider(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

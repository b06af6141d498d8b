#include "OnOffSlider.h"

OnOffSlider::OnOffSlider(QWidget *parent) : SettingsSlider(parent) {}

void OnOffSlider::mousePressEvent(QMouseEvent *)
{
    // The slider's own press handling is skipped, so the handle cannot be dragged.
    setValue(value() == 0 ? 1 : 0);
}

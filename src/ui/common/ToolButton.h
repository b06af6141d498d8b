#pragma once

#include <QToolButton>

// A tool button that the style sheets address by its class name.
class ToolButton : public QToolButton
{
    Q_OBJECT

public:
    explicit ToolButton(QWidget *parent = nullptr);
};

#pragma once

class QString;
class QStyle;
class QWidget;

// Switches the names in a widget's "class" property, which style sheets select with [class~="name"].
class StyleUtil
{
public:
    static void addClass(QWidget *widget, const QString &name);
    static void removeClass(QWidget *widget, const QString &name);
    // Placeholder text in the PLACEHOLDER_TEXT colour of the given mode; style is the widget's style.
    static void setPlaceholderColor(QWidget *widget, QStyle *style, bool isDark);
};

#include "StyleUtil.h"

#include "ClientConfig.h"
#include "ConfigManager.h"

#include <QColor>
#include <QPalette>
#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace {
const char kClassProperty[] = "class";

// Selectors on dynamic properties are only evaluated while polishing.
void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}
} // namespace

void StyleUtil::addClass(QWidget *widget, const QString &name)
{
    QStringList classes = widget->property(kClassProperty).toStringList();
    if (classes.contains(name))
        return;
    classes.append(name);
    widget->setProperty(kClassProperty, classes);
    repolish(widget);
}

void StyleUtil::removeClass(QWidget *widget, const QString &name)
{
    QStringList classes = widget->property(kClassProperty).toStringList();
    if (!classes.contains(name))
        return;
    classes.removeOne(name);
    widget->setProperty(kClassProperty, classes);
    repolish(widget);
}

void StyleUtil::setPlaceholderColor(QWidget *widget, QStyle *style, bool isDark)
{
    const QString value = ClientConfig::instance()
                              ->config->subConfig(QStringLiteral("colors"))
                              .subConfig(isDark ? QStringLiteral("dark") : QStringLiteral("light"))
                              .readString(QStringLiteral("PLACEHOLDER_TEXT"));
    const QColor colour = QColor::fromString(value);
    auto withPlaceholder = [&colour](QPalette palette) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::PlaceholderText, colour);
        return palette;
    };
    style->unpolish(widget);
    widget->setPalette(withPlaceholder(widget->palette()));
    style->polish(widget);
    // Under an application style sheet, polishing derives the placeholder from the text colour again;
    // the colour is set once more on the polished palette, which keeps the sheet's other colours.
    if (widget->palette().color(QPalette::PlaceholderText) != colour)
        widget->setPalette(withPlaceholder(widget->palette()));
}

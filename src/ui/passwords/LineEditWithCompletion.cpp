/*
 * Ties a line edit to a suggestion completer: list calls are passed on to it, and mouse, key and
 * focus events ask it for the short list by emitting showShortList. The completer exists only once
 * initCompleter has run, so the methods that use it check for it first and change nothing without
 * it.
 */
#include "LineEditWithCompletion.h"

#include <QDebug>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

LineEditWithCompletion::LineEditWithCompletion(QWidget *parent) : QLineEdit(parent) {}

LineEditWithCompletion::~LineEditWithCompletion()
{
    // The completer was given a pointer to this edit, so it is destroyed here, while the edit is
    // still whole.
    completer.reset();
}

bool LineEditWithCompletion::hasCompleter(const char *operation) const
{
    if (completer)
        return true;
    qWarning().noquote() << QStringLiteral("LineEditWithCompletion::%1: completer for LineEditWithCompletion not "
                                           "created (forgot to run initCompleter())")
                                .arg(QLatin1String(operation));
    return false;
}

void LineEditWithCompletion::initCompleter(const QString &title, int shortListSize,
                                           SuggestCompletion::FilterType filterType, int minChars,
                                           const QStringList &suggestions)
{
    // StrongFocus takes focus by Tab as well as by click; focusInEvent depends on the Tab case.
    setFocusPolicy(Qt::StrongFocus);
    // A second call replaces the completer: the old one is deleted along with its suggestions, and
    // its connections end with it.
    completer = std::make_unique<SuggestCompletion>(title, shortListSize, filterType, minChars, suggestions, this);
    connect(this, &QLineEdit::returnPressed, completer.get(), &SuggestCompletion::preventSuggest);
    connect(this, &LineEditWithCompletion::showShortList, completer.get(), &SuggestCompletion::showShortList);
}

bool LineEditWithCompletion::setSuggestions(const QStringList &suggestions)
{
    if (!hasCompleter("setSuggestions"))
        return false;
    completer->setSuggestions(suggestions);
    return true;
}

bool LineEditWithCompletion::addSuggestion(const QString &suggestion)
{
    if (!hasCompleter("addSuggestion"))
        return false;
    completer->addSuggestion(suggestion);
    return true;
}

void LineEditWithCompletion::forgetSuggestions()
{
    if (hasCompleter("forgetSuggestions"))
        completer->forgetSuggestions();
}

QStringList LineEditWithCompletion::suggestions() const
{
    if (!hasCompleter("suggestions"))
        return {};
    return completer->suggestions();
}

void LineEditWithCompletion::enableCompleter(bool enabled)
{
    // Returns without the warning that hasCompleter would log.
    if (!completer)
        return;
    qDebug() << "LineEditWithCompletion::enableCompleter eabled:" << enabled;
    completer->setEnabled(enabled);
}

void LineEditWithCompletion::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class handles the event first, so the text tested below is the text after it.
    QLineEdit::mouseReleaseEvent(event);
    if (!hasCompleter("mouseReleaseEvent") || !isCompleterEnabled())
        return;
    if (event->type() == QEvent::MouseButtonRelease && text().isEmpty())
        emit showShortList();
}

void LineEditWithCompletion::keyReleaseEvent(QKeyEvent *event)
{
    QLineEdit::keyReleaseEvent(event);
    if (!hasCompleter("keyReleaseEvent") || !isCompleterEnabled())
        return;
    // The character goes when the key is pressed, so on release the text is already empty if that
    // was the last one. Backspace in a field that was empty before also gets here.
    if (event->key() == Qt::Key_Backspace && text().isEmpty())
        emit showShortList();
}

void LineEditWithCompletion::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (!hasCompleter("focusInEvent") || !isCompleterEnabled())
        return;
    // Only forward Tab counts: Shift+Tab has its own reason, and a click is answered on mouse
    // release. The text may be non-empty here.
    if (event->reason() == Qt::TabFocusReason)
        emit showShortList();
}

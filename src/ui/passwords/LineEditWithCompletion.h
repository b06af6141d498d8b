#pragma once

#include <QLineEdit>

#include <memory>

#include "SuggestCompletion.h"

// A line edit that offers values from a list in a popup under it; the list, the filter and the popup belong
// to its completer. Until initCompleter has run it is a plain line edit.
class LineEditWithCompletion : public QLineEdit
{
    Q_OBJECT

public:
    explicit LineEditWithCompletion(QWidget *parent = nullptr);
    ~LineEditWithCompletion() override;

    void initCompleter(const QString &title, int shortListSize, SuggestCompletion::FilterType filterType, int minChars,
                       const QStringList &suggestions);
    bool setSuggestions(const QStringList &suggestions);
    bool addSuggestion(const QString &suggestion);
    void forgetSuggestions();
    QStringList suggestions() const;
    void enableCompleter(bool enabled);
    SuggestCompletion *completion() const { return completer.get(); }

signals:
    void showShortList();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    // False, with the warning for the operation, when there is no completer yet.
    bool hasCompleter(const char *operation) const;
    bool isCompleterEnabled() const { return completer && completer->isEnabled(); }

    std::unique_ptr<SuggestCompletion> completer;
};

#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

class MouseSelectTableWidget;
class QLineEdit;

// Keeps a line edit's suggestions and shows the matching ones in a popup table under it, a moment after the
// user edits the field or asks for the short list. A picked entry is written into the field, followed by the
// field's returnPressed as if the user had pressed Return.
class SuggestCompletion : public QObject
{
    Q_OBJECT

public:
    // FULL_FILTER: an entry contains the typed text; PREFIX_FILTER: it starts with it. Both ignore case.
    enum class FilterType { FULL_FILTER = 0, PREFIX_FILTER = 1 };
    Q_ENUM(FilterType)

    SuggestCompletion(const QString &title, int shortListSize, FilterType filterType, int minChars,
                      const QStringList &suggestions, QLineEdit *lineEdit);
    ~SuggestCompletion() override;

    void setSuggestions(const QStringList &list);
    // Appends the text unless the list holds it already (case-sensitive).
    void addSuggestion(const QString &text);
    void forgetSuggestions();
    QStringList suggestions() const { return suggestionList; }
    void setEnabled(bool enabled);
    bool isEnabled() const;
    MouseSelectTableWidget *popupWidget() const { return popup; }
    // Lists the popup's rows in the log, for diagnosis.
    void logUserNamesSuggestions() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void preventSuggest();
    void showShortList();

private slots:
    void doneCompletion();
    void autoSuggest();
    void onMouseMoveEvent(int row);

private:
    void buildPopup();
    void showMatching(const QString &text);
    void showEntries(const QStringList &entries, bool withHeader);
    void highlightRow(int row);
    void closePopup();

    static constexpr int rowHeight = 39;
    int headerHeight = 30;
    int maxVisibleRows = 9;
    QLineEdit *lineEdit;
    MouseSelectTableWidget *popup = nullptr;
    QTimer timer;
    QString title;
    QStringList suggestionList;
    int shortListSize;
    FilterType filterType;
    int minChars;
    int selectedRow = -1;
};

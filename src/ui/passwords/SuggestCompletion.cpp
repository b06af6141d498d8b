/*
 * Suggests entries for a line edit from a list held in memory. A user edit or showShortList starts
 * a 20 ms timer; when it fires, autoSuggest picks matches or the short list by the text's length,
 * and showEntries rebuilds, sizes and places the popup. While the popup is open its keys arrive in
 * eventFilter, which moves the highlight, accepts the entry or passes typing on to the field.
 * Mouse and arrow keys share selectedRow, where -1 means no highlight.
 */
#include "SuggestCompletion.h"

#include <QDebug>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

#include "MouseSelectTableWidget.h"

SuggestCompletion::SuggestCompletion(const QString &title, int shortListSize, FilterType filterType, int minChars,
                                     const QStringList &suggestions, QLineEdit *lineEdit)
    : QObject(lineEdit), lineEdit(lineEdit), title(title), suggestionList(suggestions), shortListSize(shortListSize),
      filterType(filterType), minChars(minChars)
{
    buildPopup();
}

SuggestCompletion::~SuggestCompletion()
{
    // The popup is a child of the line edit, which may outlive this completer when it gets a new one.
    delete popup;
}

void SuggestCompletion::buildPopup()
{
    popup = new MouseSelectTableWidget(lineEdit);
    popup->setWindowFlags(Qt::Popup);
    popup->setFocusPolicy(Qt::NoFocus);
    popup->setFocusProxy(lineEdit);
    popup->setMouseTracking(true);

    popup->setSortingEnabled(false);
    popup->setShowGrid(false);
    popup->setEditTriggers(QAbstractItemView::NoEditTriggers);
    popup->setSelectionBehavior(QAbstractItemView::SelectRows);
    popup->setSelectionMode(QAbstractItemView::SingleSelection);
    popup->setFrameStyle(31);
    popup->setLineWidth(0);
    popup->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    popup->setColumnCount(1);

    popup->verticalHeader()->hide();
    QHeaderView *header = popup->horizontalHeader();
    header->show();
    header->setFixedHeight(headerHeight);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    popup->resizeColumnsToContents();
    if (title.isEmpty()) {
        header->hide();
    } else {
        popup->setHorizontalHeaderLabels({title});
        header->show();
    }

    popup->installEventFilter(this);
    connect(popup, &QTableWidget::itemClicked, this, &SuggestCompletion::doneCompletion);
    timer.setSingleShot(true);
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, &SuggestCompletion::autoSuggest);
    // textEdited reports typing but not setText, so writing a picked entry does not open the popup
    // again. Each edit restarts the timer, so a fast burst gives one lookup.
    connect(lineEdit, &QLineEdit::textEdited, &timer, qOverload<>(&QTimer::start));
    connect(popup, &MouseSelectTableWidget::mouseMovedEvent, this, &SuggestCompletion::onMouseMoveEvent);
}

// An open popup keeps its rows until the next lookup. Duplicates in the list stay; only
// addSuggestion filters them.
void SuggestCompletion::setSuggestions(const QStringList &list)
{
    suggestionList.clear();
    suggestionList = list;
}

void SuggestCompletion::addSuggestion(const QString &text)
{
    if (!suggestionList.contains(text, Qt::CaseSensitive))
        suggestionList.append(text);
}

void SuggestCompletion::forgetSuggestions()
{
    suggestionList.clear();
}

void SuggestCompletion::setEnabled(bool enabled)
{
    popup->setEnabled(enabled);
}

bool SuggestCompletion::isEnabled() const
{
    return popup->isEnabled();
}

void SuggestCompletion::preventSuggest()
{
    timer.stop();
}

// Takes the same delayed path as typing, so a field that already holds text gets its matches, if
// long enough, instead of the short list.
void SuggestCompletion::showShortList()
{
    timer.start();
}

void SuggestCompletion::autoSuggest()
{
    const QString text = lineEdit->text();
    // With minChars 2, "ab" is matched, "a" shows nothing and an empty field gets the first
    // shortListSize entries. With minChars 0 an empty field matches every entry, without the
    // header.
    if (text.length() >= minChars)
        showMatching(text);
    else if (text.isEmpty())
        showEntries(suggestionList.mid(0, qMin<qsizetype>(suggestionList.size(), shortListSize)), true);
}

void SuggestCompletion::showMatching(const QString &text)
{
    QStringList matching;
    for (const QString &entry : std::as_const(suggestionList)) {
        const bool matches = filterType == FilterType::PREFIX_FILTER ? entry.startsWith(text, Qt::CaseInsensitive)
                                                                     : entry.contains(text, Qt::CaseInsensitive);
        if (matches)
            matching.append(entry);
    }
    showEntries(matching, false);
}

void SuggestCompletion::showEntries(const QStringList &entries, bool withHeader)
{
    if (entries.isEmpty())
        return;
    popup->horizontalHeader()->setVisible(withHeader);
    popup->setUpdatesEnabled(false);
    popup->clear();
    const int count = int(entries.size());
    popup->setRowCount(count);
    // clear() dropped the header label along with the items, so it is set again.
    popup->setHorizontalHeaderLabels({title});
    for (int row = 0; row < count; ++row) {
        auto *item = new QTableWidgetItem(entries.at(row));
        item->setSizeHint(QSize(popup->width(), rowHeight - 1));
        popup->setItem(row, 0, item);
    }
    // Three entries under the header need 3 * 39 + 30 = 147 pixels; a single one without it gets
    // 39 + 2 = 41. Ten entries would need 390 and are capped at 9 * 39 = 351, the rest being
    // reached by scrolling.
    int height = count * rowHeight + (count == 1 ? 2 : 0) + (withHeader ? headerHeight : 0);
    height = qMin(height, maxVisibleRows * rowHeight);
    popup->setFixedSize(popup->sizeHint().width(), height);
    popup->resizeRowsToContents();
    popup->resizeColumnsToContents();
    popup->setUpdatesEnabled(true);

    popup->move(lineEdit->mapToGlobal(QPoint(0, lineEdit->height())));
    popup->update();
    // The focus proxy hands this to the line edit.
    popup->setFocus();
    if (selectedRow >= 0) {
        popup->clearSelection();
        selectedRow = -1;
    }
    popup->show();
}

void SuggestCompletion::highlightRow(int row)
{
    popup->clearSelection();
    selectedRow = row;
    if (row >= 0)
        popup->selectRow(row);
}

void SuggestCompletion::onMouseMoveEvent(int row)
{
    highlightRow(row);
}

void SuggestCompletion::closePopup()
{
    popup->hide();
    highlightRow(-1);
    lineEdit->setFocus();
}

void SuggestCompletion::doneCompletion()
{
    timer.stop();
    // The current item, read before closing clears the highlight.
    QTableWidgetItem *item = popup->currentItem();
    closePopup();
    if (!item)
        return;
    lineEdit->setText(item->text());
    QMetaObject::invokeMethod(lineEdit, "returnPressed");
}

bool SuggestCompletion::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != popup)
        return false;
    // Clicks on entries go to the table's viewport and end in doneCompletion; a press the popup
    // itself receives, such as one outside it, closes it without a pick.
    if (event->type() == QEvent::MouseButtonPress) {
        closePopup();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        lineEdit->setFocus();
        popup->hide();
        highlightRow(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        doneCompletion();
        return true;
    case Qt::Key_Up:
        if (selectedRow >= 1)
            highlightRow(selectedRow - 1);
        return true;
    // From no highlight, -1, the first press lands on row 0; the last row is the end, with no wrap
    // to the top.
    case Qt::Key_Down:
        if (selectedRow < popup->rowCount() - 1)
            highlightRow(selectedRow + 1);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return false;
    default:
        // Typing goes on in the field: it gets the key first, and if that edits the text, the
        // timer brings the popup back with new matches.
        lineEdit->setFocus();
        QCoreApplication::sendEvent(lineEdit, event);
        popup->hide();
        highlightRow(-1);
        return false;
    }
}

void SuggestCompletion::logUserNamesSuggestions() const
{
    for (int row = 0; row < popup->rowCount(); ++row)
        qInfo() << "SuggestCompletion::logUserNamesSuggestions: row" << row
                << (popup->item(row, 0) ? popup->item(row, 0)->text() : QString());
}

#pragma once

// What a journey test needs on the client side: the widgets of the running program found by their object
// names, the activity view's rows as the user reads them, and the real folder dialog answered as a person
// would, by typing the folder's path into it.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace journey {

// The visible widget of that class and name below the root; null while there is none.
template <typename T> T *visibleChild(const QObject *root, const char *name)
{
    if (!root)
        return nullptr;
    for (T *widget : root->findChildren<T *>(QLatin1String(name))) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The visible top-level window of that object name (a sheet such as the add-setting view is one).
inline QWidget *visibleWindow(const char *name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == QLatin1String(name))
            return widget;
    }
    return nullptr;
}

// Every row of a table model as its cells' texts joined with " | ".
inline QStringList rowTexts(const QAbstractItemModel *model)
{
    QStringList rows;
    if (!model)
        return rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

// The number of rows whose cells contain every one of the texts.
inline int rowsWith(const QStringList &rows, const QStringList &texts)
{
    int count = 0;
    for (const QString &row : rows) {
        bool all = true;
        for (const QString &text : texts)
            all = all && row.contains(text);
        count += all ? 1 : 0;
    }
    return count;
}

// Answers the next folder dialog the program runs modally: puts the path into its name field and clicks its
// accept button, as a person who knows the folder does. Polls, since the dialog exists only inside the call that runs it.
class FolderDialogAnswer : public QObject
{
public:
    explicit FolderDialogAnswer(QString path) : m_path(std::move(path))
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!name || !name->isVisible())
                return;
            // Set whole rather than typed key by key: typing opens the completer's list, which takes the
            // Return of a slow run for itself.
            name->setText(m_path);
            auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QPushButton *choose = nullptr;
            for (QAbstractButton *button : buttons ? buttons->buttons() : QList<QAbstractButton *>()) {
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    choose = qobject_cast<QPushButton *>(button);
            }
            if (!choose || !choose->isEnabled())
                return;
            m_timer.stop();
            m_caption = dialog->windowTitle();
            QTest::mouseClick(choose, Qt::LeftButton);
            m_answered = true;
        });
        m_timer.start();
    }

    bool answered() const { return m_answered; }
    const QString &caption() const { return m_caption; }

private:
    QString m_path;
    QTimer m_timer;
    QString m_caption;
    bool m_answered = false;
};

} // namespace journey

#pragma once

#include <QGroupBox>

namespace Ui {
class SearchField;
}

// The search box of the activity and password views: a magnifier, a frameless line edit and a clear button.
// It filters nothing itself; its owner listens to the text and clears it on the clear button's signal.
class SearchField : public QGroupBox
{
    Q_OBJECT

public:
    explicit SearchField(QWidget *parent = nullptr);
    ~SearchField() override;

    void clear();
    QString text() const;
    void setFocus();
    void setText(const QString &text);
    void setPlaceholderText(const QString &text);
    void setNormalEchoMode();
    QString placeholderText() const;
    QColor placeholderColor() const;

signals:
    void searchTextChanged(QString text);
    void clearButtonClicked(bool checked = false);

public slots:
    void on_styleUpdate(bool isDark);

private:
    Ui::SearchField *m_ui;
};

#pragma once

#include <QWidget>

namespace Ui {
class DirectoryPathView;
}

// A collapsible directory path: an arrow button and a clickable label that reads "Show directory path" while
// collapsed and shows the path, wrapped to three lines, while expanded.
class DirectoryPathView : public QWidget
{
    Q_OBJECT

public:
    explicit DirectoryPathView(QWidget *parent = nullptr);
    ~DirectoryPathView() override;

    // Takes effect at the next collapse or expansion.
    void setPath(const QString &path);
    void clearPath();
    void collapse();
    void setPathHidden(bool hidden, bool notify);
    bool isPathHidden() const;
    QString shownText() const;
    QString currentArrowPicture() const;

signals:
    void toggled(bool isHidden);

public slots:
    void on_arrowButtonClicked();
    void on_styleUpdate();

private:
    Ui::DirectoryPathView *m_ui;
    QString m_path;
    QString m_arrowPicture;
};

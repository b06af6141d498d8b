#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace Ui {
class MainTab;
}

// One entry of the main view's tab list: the icon of its kind, its name and, while its page reports
// problems, a warning icon whose tool tip explains them. Reports a press on it while unselected; the main
// view selects the page and marks the tabs.
class MainTab : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected STORED false DESIGNABLE false)
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(int tabId READ tabId WRITE setTabId)
    Q_PROPERTY(bool showTableIcon MEMBER m_showTableIcon)

public:
    explicit MainTab(QWidget *parent = nullptr);
    ~MainTab() override;

    void setSelected(bool value);
    bool isSelected() const { return m_selected; }
    void setText(const QString &text);
    QString text() const;
    void setTabId(int tabId) { m_tabId = tabId; }
    int tabId() const { return m_tabId; }
    // Shown at the next warning update.
    void setWarningText(const QString &text) { m_warningText = text; }
    // The type icon of the tab id follows only with the next warning update.
    void updateIcons();

signals:
    void tabClicked(int tabId);

public slots:
    void setWarningCount(int errorCount);

private slots:
    void on_styleUpdate();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateWarning();

    Ui::MainTab *m_ui;
    int m_tabId = 0;
    bool m_selected = false;
    int m_warningCount = 0;
    QPixmap m_typePixmap;
    QPixmap m_warningPixmap;
    QString m_warningText;
    bool m_showTableIcon = true;
};

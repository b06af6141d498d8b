#pragma once

#include <QFrame>
#include <QList>
#include <QScopedPointer>

class AdvancedStorageLocationView;
class DirUtil;
class FileSafeDao;
class QKeyEvent;
class SyncSettingsDao;

namespace Ui {
class WizardView;
}

// The setup wizard that a user's first login on this device leads through: up to seven pages that introduce
// the program, let the user choose which safes are synchronised where, and end with the choice to start the
// program at login. Finish applies the choices and emits wizardFinished().
class WizardView : public QFrame
{
    Q_OBJECT

public:
    WizardView(DirUtil *dirUtil, FileSafeDao *fileSafeDao, SyncSettingsDao *syncSettingsDao, QWidget *parent);
    ~WizardView() override;

    // The page numbers 1 to 7; page 3 is the local-encryption page, 4 the choice of folders, 7 the last.
    static QList<int> defaultSequence();

    // Drops the pages the configuration disables and shows the first of those left. A sequence left empty
    // has nothing to show: it is logged and the wizard finishes at once.
    void setSequence(QList<int> sequence);
    QList<int> sequence() const { return m_sequence; }
    void setPageId(int position);
    int currentPosition() const { return m_position; }
    // Shows or hides the "%1 of %2" counter.
    void setPageNumberVisible(bool visible);
    bool isPageNumberVisible() const { return m_pageNumberVisible; }
    bool isFirstPage() const;
    bool isLastPage() const;

    // Empties a page from its first empty picture or blank label on: a picture that did not load, or a text
    // translated as blank, takes what follows it on its page with it.
    static void removeEmptyWidgets(QWidget *stackPage);

signals:
    void wizardFinished();

public slots:
    void next();
    void back();
    void finish();
    void on_styleUpdate();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The arrow keys typed on the button that holds the focus: a push button would move the focus with them.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Left goes back, Right goes on; false for any other key.
    bool navigateByKey(const QKeyEvent *event);
    void loadPictures();
    bool hasPage(int page) const;

    QScopedPointer<Ui::WizardView> m_ui;
    FileSafeDao *m_fileSafeDao;
    SyncSettingsDao *m_syncSettingsDao;
    AdvancedStorageLocationView *m_storageLocation = nullptr;
    QList<int> m_sequence;
    int m_position = 0;
    bool m_pageNumberVisible = false;
    // The colour mode the pictures were loaded for, told by its background colour.
    QString m_picturesMode;
};

#pragma once

#include <QFrame>
#include <QList>

class DirUtil;
class FileSafeDao;
class SyncSettingsDao;

// PLACEHOLDER until the setup wizard is built: an empty page that keeps the sequence it is given; nothing in
// it emits wizardFinished() yet.
class WizardView : public QFrame
{
    Q_OBJECT

public:
    WizardView(DirUtil *dirUtil, FileSafeDao *fileSafeDao, SyncSettingsDao *syncSettingsDao, QWidget *parent);

    // The page numbers 1 to 7; page 3 is the local-encryption page.
    static QList<int> defaultSequence();
    void setSequence(QList<int> sequence) { m_sequence = sequence; }
    QList<int> sequence() const { return m_sequence; }
    // Shows or hides the "%1 of %2" counter.
    void setPageNumberVisible(bool visible) { m_pageNumberVisible = visible; }
    bool isPageNumberVisible() const { return m_pageNumberVisible; }

signals:
    void wizardFinished();

private:
    QList<int> m_sequence;
    bool m_pageNumberVisible = false;
};

#pragma once

#include <QFrame>
#include <QPixmap>
#include <QString>

class FeaturesUtil;
class ProgressInfo;
class SyncHistoryDao;

namespace Ui {
class StatusBarView;
}

// The strip at the bottom of the main window: product and version, the logged-in user, the state of the
// running synchronisation, a message of the application and the feedback link. Five Alt-clicks within two
// seconds on it emit on_hiddenFeatureTriggered().
class StatusBarView : public QFrame
{
    Q_OBJECT

public:
    StatusBarView(SyncHistoryDao *history, QWidget *parent = nullptr);
    ~StatusBarView() override;

    void setStatusMessage(const QString &text);
    FeaturesUtil *clickCounter() const { return m_clickCounter; }

signals:
    void on_hiddenFeatureTriggered();

public slots:
    // The record is read during the call only: connect it directly.
    void on_syncProgress(bool ok, const ProgressInfo &pi);
    void on_syncCanceled();
    void on_syncStarted();
    void on_syncFinished(int nDone, int nFailed);
    void showAll();
    void hideAll();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private slots:
    void on_feedbackLinkClicked();
    void updateIcons();

private:
    static QString phaseText(const ProgressInfo &pi);
    static QString detailText(const ProgressInfo &pi);
    static QString shortName(const QString &name);
    static QString transferSize(qint64 bytesDone, qint64 bytesTotal);
    bool showsPixmap() const;
    void updateFeedbackLink();
    // "Last synchronisation: " and the end of the newest finished run; empty when none has finished.
    QString lastSynchronisationText() const;

    Ui::StatusBarView *m_ui;
    SyncHistoryDao *m_history;
    FeaturesUtil *m_clickCounter;
    QString m_phaseText;
    QString m_detailText;
    QString m_feedbackUrl;
    QPixmap m_shieldPixmap;
    QPixmap m_personPixmap;
    QPixmap m_warningPixmap;
    QPixmap m_syncPixmap;
    bool m_inRun = false;
    // The run reported an error phase: its end is told as a failure, also when it ends as cancelled.
    bool m_runFailed = false;
    // statusLabel still tells a phase of the run ("Syncing ...").
    bool m_showsPhase = false;
};

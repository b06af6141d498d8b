#pragma once

#include <QElapsedTimer>
#include <QObject>

class IClock;
class QInputEvent;

// Turns a quick series of clicks made with given keyboard modifiers held into one signal: the status bar's
// five Alt-clicks within two seconds.
class FeaturesUtil : public QObject
{
    Q_OBJECT

public:
    // No modifiers: a click counts whatever is held.
    FeaturesUtil(int clicks, int intervalMs, Qt::KeyboardModifiers modifiers, QObject *parent = nullptr);

    // Times are read from the clock from now on; without one from a monotonic timer.
    void setClock(const IClock *clock);

    void registerClick(QInputEvent *event);

signals:
    void triggered();

private:
    qint64 nowMs() const;
    void restartSeries();

    int m_count = 0;
    QElapsedTimer m_monotonic;
    qint64 m_seriesStartMs = 0;
    int m_clicks;
    qint64 m_intervalMs;
    Qt::KeyboardModifiers m_modifiers;
    const IClock *m_clock = nullptr;
};

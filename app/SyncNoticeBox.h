#pragma once

#include "ISyncNotices.h"

#include <functional>

class QWidget;

// Shows the notices that refuse a sync run as the program's critical message box with a Close button,
// over the window the parent source names at the moment of showing.
class SyncNoticeBox : public ISyncNotices
{
public:
    static constexpr int kBreakLength = 40;

    // The window the box is shown over, asked anew each time; it may be null.
    using ParentSource = std::function<QWidget *()>;

    explicit SyncNoticeBox(ParentSource parentSource);

    void showCritical(const Notice &notice) override;

    // The notice's lines as the box shows them: the link colour placeholder filled in for the current mode.
    static QStringList displayLines(const QStringList &lines);

private:
    ParentSource m_parentSource;
};

#pragma once

#include <QFrame>

class QLabel;

// The "File Safe" cell of the storage-location table: the icon of the safe's type and its display name.
class SyncFileSafeView : public QFrame
{
    Q_OBJECT

public:
    explicit SyncFileSafeView(QWidget *parent = nullptr);

    // Shown as typed.
    void setSpaceName(const QString &name);
    void setSpaceType(const QString &safeType);

private:
    QLabel *m_spaceIcon;
    QLabel *m_spaceName;
};

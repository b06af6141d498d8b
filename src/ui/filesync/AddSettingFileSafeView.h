#pragma once

#include <QFrame>

class QLabel;

// One row of the add-setting view's safe table: the icon of the safe's type and its name, marked when the
// safe has expired.
class AddSettingFileSafeView : public QFrame
{
    Q_OBJECT

public:
    explicit AddSettingFileSafeView(QWidget *parent = nullptr);

    // The name is shown as typed; an expired safe gets " (expired)" in the error colour.
    void setFileSafeName(const QString &name, bool expired);
    void setSpaceType(const QString &spaceType);

public slots:
    void on_styleUpdate();

private:
    QLabel *m_iconLabel;
    QLabel *m_padlockIconLabel;
    QLabel *m_fileSafeName;
    QString m_spaceType;
};

#pragma once

#include <QFrame>
#include <QString>

namespace Ui {
class UninstallerTableElement;
}

// One row of the uninstaller's tables and of the reset's safe list: a picture (a tick, a bullet, a person or the
// picture of a safe type), a padlock for a locally encrypted safe, and a name that may be marked expired.
class UninstallerTableElement : public QFrame
{
    Q_OBJECT

public:
    enum class IconType { TICK = 0, BULLET = 1, PRIVATE = 2 };
    Q_ENUM(IconType)

    explicit UninstallerTableElement(QWidget *parent = nullptr);
    ~UninstallerTableElement() override;

    // Names come from the service and the user: they show as written, never as markup.
    void setText(const QString &text, bool expired);
    void setIconType(IconType type);
    void setSafeType(const QString &type);
    void showEncryptionIcon();

    QString text() const;
    QString iconPath() const { return m_iconPath; }
    bool isPadlockShown() const;

public slots:
    void on_styleUpdate();

private:
    // Which picture the row shows: the one of its safe type, or the fixed one at m_iconPath.
    enum class IconSource { SafeType = 0, Path = 1 };

    Ui::UninstallerTableElement *m_ui;
    QString m_iconPath;
    QString m_safeType;
    IconSource m_iconSource = IconSource::Path;
};

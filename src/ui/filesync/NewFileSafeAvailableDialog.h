#pragma once

#include "FilesafeTO.h"

#include <QDialog>
#include <QList>

class DirUtil;
class QLabel;
class SyncSettingsDao;

// PLACEHOLDER until the notice of new file safes is built: names the new safes in a plain dialog; it offers
// no way yet to synchronise them.
class NewFileSafeAvailableDialog : public QDialog
{
    Q_OBJECT

public:
    NewFileSafeAvailableDialog(DirUtil *dirUtil, SyncSettingsDao *syncSettingsDao, QWidget *parent,
                               Qt::WindowFlags flags);

public slots:
    void showForSafes(QList<FilesafeTO> safes);

private:
    QLabel *m_names;
};

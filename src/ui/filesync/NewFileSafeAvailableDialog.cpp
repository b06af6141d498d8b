#include "NewFileSafeAvailableDialog.h"

#include <QLabel>
#include <QVBoxLayout>

// PLACEHOLDER: the notice of new file safes replaces this file.
NewFileSafeAvailableDialog::NewFileSafeAvailableDialog(DirUtil *, SyncSettingsDao *, QWidget *parent,
                                                       Qt::WindowFlags flags)
    : QDialog(parent, flags), m_names(new QLabel(this))
{
    setObjectName(QStringLiteral("NewFileSafeAvailableDialog"));
    setWindowTitle(tr("New file safe"));
    m_names->setObjectName(QStringLiteral("safeNamesLabel"));
    // Safe names come from the service.
    m_names->setTextFormat(Qt::PlainText);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("New team safe available"), this));
    layout->addWidget(m_names);
}

void NewFileSafeAvailableDialog::showForSafes(QList<FilesafeTO> safes)
{
    QStringList names;
    for (const FilesafeTO &safe : safes)
        names << safe.safeName;
    m_names->setText(names.join(QLatin1Char('\n')));
    adjustSize();
    show();
}

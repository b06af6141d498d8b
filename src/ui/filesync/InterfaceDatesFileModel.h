#pragma once

#include <QIdentityProxyModel>

// Qt's folder chooser over its file model, with the modification dates written in the language of the texts:
// the file model writes them in the system locale's, English in a German program on a desktop without a language.
class InterfaceDatesFileModel : public QIdentityProxyModel
{
    Q_OBJECT

public:
    explicit InterfaceDatesFileModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

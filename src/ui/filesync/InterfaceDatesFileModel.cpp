/*
 * Formats the date column's display text with the program's default QLocale and passes other roles
 * and columns through unchanged.
 */
#include "InterfaceDatesFileModel.h"

#include <QFileSystemModel>
#include <QLocale>

namespace {
// The file model's column of the modification dates.
constexpr int dateModifiedColumn = 3;
} // namespace

InterfaceDatesFileModel::InterfaceDatesFileModel(QObject *parent) : QIdentityProxyModel(parent) {}

QVariant InterfaceDatesFileModel::data(const QModelIndex &index, int role) const
{
    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (files && role == Qt::DisplayRole && index.column() == dateModifiedColumn) {
        // The file model understands its own indexes, not the proxy's, so the index is mapped
        // first; an invalid date falls through to the base text.
        const QDateTime modified = files->lastModified(mapToSource(index));
        if (modified.isValid())
            return QLocale().toString(modified, QLocale::ShortFormat);
    }
    return QIdentityProxyModel::data(index, role);
}

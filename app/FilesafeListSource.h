#pragma once

#include "IFileSafeListSource.h"
#include "Result.h"

#include <QObject>

class FilesafeRI;
class FilesafeTO;
class FilesafesTO;

// Hands the file-safe store the server's safe list, each safe in the form the store keeps.
class FilesafeListSource : public QObject, public IFileSafeListSource
{
    Q_OBJECT
public:
    FilesafeListSource(FilesafeRI *filesafes, QObject *parent = nullptr);

    void getFilesafes(Callback<QList<FileSafeRecord>> callback) override;

    static FileSafeRecord toRecord(const FilesafeTO &safe);

private:
    void on_filesafes(const Result<FilesafesTO> &result, Callback<QList<FileSafeRecord>> callback);

    FilesafeRI *m_filesafes;
};

/*
 * Builds encrypted name records, reads an index back through a separate Python script, and takes
 * snapshots of folder trees for comparison. Going through the script means that an error shared by
 * the product's own writer and reader cannot hide itself. The functions share no state, and keys
 * are used just as the caller passes them.
 */
#pragma once

#include "AESGCMCalculator.h"
#include "Cesu8.h"
#include "NameIndexFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>

// Reading and writing name indexes in tests, apart from the code under test where it matters.
namespace NameIndexTestSupport {

// Kind 1 repeats its key, so 16 bytes become 32; other kinds use the key unchanged.
inline QByteArray nameKey(int kind, const QByteArray &key)
{
    return kind == 1 ? key + key : key;
}

// A record for the clear name, as the daemon would write it.
inline NameRecord makeRecord(quint32 number, const QString &name, const QByteArray &key)
{
    NameRecord record;
    record.number = number;
    const QByteArray bytes = Cesu8::fromText(name);
    // The checksum covers the clear CESU-8 bytes, so it can be checked only after decryption. A
    // character outside the Basic Multilingual Plane takes six bytes there, not four as in UTF-8.
    record.checksum = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    record.iv.resize(NameIndexFile::ivSize);
    // A fresh IV for each record, as GCM must not use one twice with the same key; the same name
    // therefore encrypts differently each time.
    for (char &byte : record.iv)
        byte = char(QRandomGenerator::global()->bounded(256));
    AESGCMCalculator(key).encrypt(bytes, record.ciphertext, record.iv);
    return record;
}

struct IndexEntry
{
    quint32 number;
    QString name;
    bool checksumOk;
};

// The index as the daemon tests' own reader, written apart from both programs, sees it.
inline QList<IndexEntry> readWithPython(const QString &index, const QByteArray &key, int *trailing = nullptr)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(KELVARA_IV_LIST_READER), index, QString::fromLatin1(key.toHex())});
    QList<IndexEntry> entries;
    // A failed run returns an empty list, just like an index without records, and leaves trailing
    // untouched; the warning tells the two apart.
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        qWarning() << "read_iv_list.py failed:" << python.readAllStandardError();
        return entries;
    }
    const QJsonObject result = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    for (const QJsonValue &value : result[QStringLiteral("records")].toArray()) {
        const QJsonObject record = value.toObject();
        // Read as a 64-bit integer because toInt() would give 0 for a number beyond the int range,
        // such as 3000000000.
        entries.append({quint32(record[QStringLiteral("number")].toInteger()), record[QStringLiteral("name")].toString(),
                        record[QStringLiteral("checksum_ok")].toBool()});
    }
    if (trailing)
        *trailing = result[QStringLiteral("trailing")].toInt();
    return entries;
}

// Every entry below the folder as relative path -> content ("<dir>" for folders).
inline QMap<QString, QByteArray> treeOf(const QString &folder)
{
    QMap<QString, QByteArray> tree;
    // Hidden has to be asked for, or names starting with a dot would be missing from the tree.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir root(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray content = QByteArrayLiteral("<dir>");
        if (!info.isDir()) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            content = file.readAll();
        }
        // Relative paths let trees under different roots be compared directly.
        tree.insert(root.relativeFilePath(path), content);
    }
    return tree;
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}
} // namespace NameIndexTestSupport

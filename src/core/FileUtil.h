#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QRect>
#include <QString>

// Stateless helpers over files and folders: checksums as "name:hex" texts, numbered copies, moving and
// deleting, and drawing SVG files into pixmaps.
class FileUtil
{
public:
    enum HashAlgorithm { UnknownHash = 0, Md5 = 1, Sha1 = 2, Sha256 = 3, Sha512 = 4 };

    // The checksum text of the whole file; empty for an unknown code or a file that cannot be read.
    static QString calculateCheckSum(int algorithm, const QString &path);
    static QString calculateCheckSumLike(const QString &algorithmName, const QString &path);
    // The same of a file already open for reading, from where it stands; the file is left open.
    static QString calculateCheckSumLike(const QString &algorithmName, QFile &file);
    // 1 to 4 for exactly "md5", "sha1", "sha256" and "sha512"; 0 for any other name.
    static int hashAlgorithm(const QString &algorithmName);
    // The name before the leading "word:" prefix; empty without one.
    static QString checksumAlgorithm(const QString &checksum);
    static bool isChecksumEmpty(const QString &checksum);
    static bool sameChecksumAlgorithm(const QString &a, const QString &b);

    // Shifts the file to copy 1 and every copy k to k+1; copy n is dropped. Copies of "x.log" are "x.<k>.log".
    static void rotateFile(const QString &path, int copies);
    // Deletes base.1<suffix>, base.2<suffix>, ... up to the first gap.
    static bool deleteRotatedFiles(const QString &base, const QString &suffix);

    static bool removeFile(const QString &path);
    // Moves a file over an existing target in one step: a failed move leaves both files as they were.
    static bool moveFile(const QString &source, const QString &target);
    // Renames a file only while nothing is at the target: an entry that appeared there meanwhile is never
    // replaced.
    static bool renameNoReplace(const QString &source, const QString &target);
    // Gives the file a second name (a hard link) only while nothing is at the target.
    static bool linkNoReplace(const QString &source, const QString &target);
    // Swaps the two entries in one step; false where the file system cannot, both then as they were.
    static bool exchange(const QString &first, const QString &second);
    // Deletes everything in the folder and then the folder. Symbolic links are removed, never followed.
    static bool deleteDirContents(const QString &folder);
    static bool renameFolder(QDir folder, const QString &oldName, const QString &newName);
    // Sets the file's last-access and last-modification times (to the millisecond; an invalid time is left as
    // it is). Returns 0, or the errno of the failure; the callers treat any other value than 0 as a failure.
    static int setFileTimes(const QString &path, const QDateTime &lastAccess, const QDateTime &lastModification);

    // Draws the SVG at the rectangle's size times ratio; a file that cannot be read gives a transparent pixmap.
    static QPixmap svgToPixmap(const QString &path, const QRect &rect, double ratio);

    // Removes a folder and everything below it, unlinking symbolic links instead of entering them (a link given
    // as the folder is unlinked itself). Goes on past what cannot be removed; true when nothing is left.
    static bool removeTree(const QString &path);
    // Removes everything inside the open folder, as removeTree does below its top; the folder itself stays.
    static bool removeContentsOf(int folderFd);

private:
    static QString rotatedName(const QString &base, int number, const QString &suffix);
    static bool copyOverAndRemove(const QString &source, const QString &target);
};

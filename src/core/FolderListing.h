#pragma once

#include <dirent.h>

// The entries of an open folder, read through a copy of its descriptor so that the caller's stays open beside
// it. Both share one reading position, so the listing rewinds to the first entry when it opens.
class FolderListing
{
public:
    explicit FolderListing(int folderFd);
    ~FolderListing();
    FolderListing(const FolderListing &) = delete;
    FolderListing &operator=(const FolderListing &) = delete;

    // False when the folder could not be listed; errno then tells why.
    bool isOpen() const { return m_listing != nullptr; }
    // The next entry other than "." and "..", or nullptr at the end of the folder or when reading failed.
    const dirent *next();
    // The errno of a failed read that ended the listing; 0 while none failed.
    int error() const { return m_error; }

private:
    DIR *m_listing = nullptr;
    int m_error = 0;
};

/*
 * Reads a folder through a duplicated descriptor, which the directory stream owns and closes with
 * itself.
 */
#include "FolderListing.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

FolderListing::FolderListing(int folderFd)
{
    const int listingFd = ::dup(folderFd);
    m_listing = listingFd < 0 ? nullptr : ::fdopendir(listingFd);
    if (!m_listing) {
        const int failure = errno;
        if (listingFd >= 0)
            ::close(listingFd);
        // close may overwrite errno, which has to keep the reason for the failed opening.
        errno = failure;
        return;
    }
    ::rewinddir(m_listing);
}

FolderListing::~FolderListing()
{
    if (m_listing)
        ::closedir(m_listing);
}

const dirent *FolderListing::next()
{
    for (;;) {
        // readdir returns null both at the end and on failure, and only an errno cleared
        // beforehand tells them apart.
        errno = 0;
        const dirent *entry = ::readdir(m_listing);
        if (!entry) {
            m_error = errno;
            return nullptr;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            return entry;
    }
}

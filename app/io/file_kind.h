// Names of the kinds of file that are not plain files, for messages.
#ifndef KOV_APP_IO_FILE_KIND_H
#define KOV_APP_IO_FILE_KIND_H

#include <sys/stat.h>

namespace kov::io {

// "a folder", "a pipe", ... for the st_mode of something that is not a regular file.
inline const char* FileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a plain file";
}

}  // namespace kov::io

#endif

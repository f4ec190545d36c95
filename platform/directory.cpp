// Directories over POSIX getcwd, opendir/readdir, stat and rename.
#include "platform/directory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

bool Plat_GetCurrentDirectory(char* out, size_t size)
{
    if (size == 0)
        return false;
    // getcwd fails when the path and its terminator need more than size bytes; the buffer's
    // contents are then undefined, so it is made an empty string.
    if (!getcwd(out, size)) {
        out[0] = 0;
        return false;
    }
    return true;
}

std::vector<PlatDirEntry> Plat_ListDirectory(const char* folder)
{
    std::vector<PlatDirEntry> entries;
    DIR* dir = opendir(folder);
    if (!dir)
        return entries;
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        std::string full = std::string(folder) + "/" + entry->d_name;
        struct stat info {};
        // stat follows links, so a link to a folder counts as a folder; a dangling link fails here
        // and is still listed, as no directory.
        const bool is_dir = stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        entries.push_back({entry->d_name, is_dir});
    }
    closedir(dir);
    // readdir promises no order. Names compare byte by byte, so "B" comes before "a".
    std::sort(entries.begin(), entries.end(),
              [](const PlatDirEntry& a, const PlatDirEntry& b) { return a.name < b.name; });
    return entries;
}

bool Plat_RenameFile(const char* source, const char* destination)
{
    return rename(source, destination) == 0;
}

bool Plat_RemoveFile(const char* path)
{
    return unlink(path) == 0;
}

// Directories: stands in for the current-directory query, FindFirstFile/FindNextFile folder
// listings and MoveFileEx-style replacing renames.
// On Linux: getcwd, opendir/readdir and rename(2), which replaces the destination in one
// step on the same file system.
// Cannot do here: wildcards are not matched by the system; callers filter the listed names.
// A rename across file systems fails instead of copying.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The current directory into out (size bytes, terminated); false when it cannot be read or
// does not fit.
bool Plat_GetCurrentDirectory(char* out, size_t size);

struct PlatDirEntry {
    std::string name;
    bool is_directory;
};
// Every entry of a folder except "." and "..", sorted by name; empty when it cannot be read.
std::vector<PlatDirEntry> Plat_ListDirectory(const char* folder);

// Replaces destination with source in one step; false on failure (both files untouched).
bool Plat_RenameFile(const char* source, const char* destination);
// Removes a file; false when it could not be removed.
bool Plat_RemoveFile(const char* path);

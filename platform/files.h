// Files: names on disk, folders and folder listings.
// Stands in for the Windows file-name rules the engine's content relies on: a name matches a
// file whatever its case, and '\' separates folders as well as '/'. On Linux a name is tried
// exactly first, then each path component is matched against its folder's entries without
// regard to case. Folders are created one at a time, and a folder's entries are listed by
// suffix, sorted by name.
// Cannot do here: 8.3 short names and drive letters do not exist; when two entries of one
// folder differ only in case, the first in sorted order is taken.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Finds the regular file a name stands for under the rules above and writes its real path
// (at most out_size - 1 characters) to out. Returns false when no such file exists or when
// the real path does not fit in out (nothing is ever cut short).
bool Files_ResolveName(const char* name, char* out, size_t out_size);

// Whether a regular file of that name exists (under the same rules).
bool Files_Exists(const char* name);

// Creates one folder (permissions 0777 less the umask); an existing folder is no failure.
// Returns true when the folder exists afterwards.
bool Files_MakeDir(const char* path);

// The names of the regular files in a folder whose names end in the suffix (compared without
// regard to case, as a Windows wildcard "*.pak" does), sorted by name. An empty list when the
// folder cannot be read.
std::vector<std::string> Files_ListSuffix(const char* folder, const char* suffix);

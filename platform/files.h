// Files: names on disk, folders and folder listings.
// Stands in for the Windows file-name rules the engine's content relies on: a name matches a
// file whatever its case, and '\' separates folders as well as '/'. On Linux a name is tried
// exactly first, then each path component is matched against its folder's entries without
// regard to case. Folders are created one at a time, and a folder's entries are listed by
// suffix, sorted by name.
// Cannot do here: 8.3 short names and drive letters do not exist; when two entries of one
// folder differ only in case, the first in sorted order is taken.
// Kept listings answer the same rules from memory, for lookups of many names that mostly do
// not exist (the external-image search): each folder a lookup walks is listed once and kept
// while the system reports no change in it (inotify). An entry made, removed or renamed in any
// kept folder, or next to a folder looked up below, drops every kept listing; the next lookup
// lists again. A folder that cannot be read counts as empty until such a change. Where the
// system cannot report changes, nothing is kept and every lookup asks the disk.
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

// The regular file "folder/name" under the rules of Files_ResolveName, answered from kept
// listings: once the folders it walks are kept, a lookup makes no system call. The real path
// goes to out (at most out_size - 1 characters, never cut). The folder itself is looked at
// once: whether it exists as written, and which folder it names under the rules.
bool Files_ResolveKept(const char* folder, const char* name, char* out, size_t out_size);
// Reads the system's reports of changes (without waiting) and drops every kept listing when
// any came. The kept answers are only as recent as the last call.
void Files_RefreshKept();
// Drops every kept listing.
void Files_ForgetKept();
// How many folder listings have been read for kept lookups since the start.
int Files_KeptListingsRead();

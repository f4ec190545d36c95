// Wildcard file search: stands in for the FindFirstFile/FindNextFile pattern search the
// file listings use.
// On Linux the folder is listed (platform/directory.h) and every entry name is matched here
// under the Windows rules: case is ignored, '*' matches any run of characters, '?' exactly
// one, and a '.' at the end of a name that holds no '.' matches as if the name ended in one,
// so "*." finds the names without an extension and "*.*" finds every name.
// Cannot do here: 8.3 short names do not exist, so "*.bsp" does not also find names whose
// extension merely starts with "bsp".
#pragma once

#include <string>
#include <vector>

// Whether a name matches a pattern under the rules above.
bool Plat_WildcardMatch(const char* pattern, const char* name);

// The entries (files and folders) of a search text: a folder, '/', then a pattern; a text
// without '/' searches the current directory. Sorted by name; empty when the folder cannot be
// read.
std::vector<std::string> Plat_FindFiles(const char* search);

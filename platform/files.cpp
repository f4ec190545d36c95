// Files: names on disk, folders and folder listings (see files.h for the rules and limits).
#include "platform/files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entry of folder whose name equals component without regard to case; the sorted first
// when several do. Empty when none.
std::string FindEntryNoCase(const std::string& folder, const std::string& component)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return std::string();
    std::string found;
    while (struct dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, component.c_str()) != 0)
            continue;
        if (found.empty() || strcmp(entry->d_name, found.c_str()) < 0)
            found = entry->d_name;
    }
    closedir(dir);
    return found;
}

// Walks the name component by component, taking each one exactly when it exists and else
// the entry that matches it without regard to case.
std::string ResolveNoCase(const std::string& name)
{
    std::string resolved;
    size_t pos = 0;
    if (!name.empty() && name[0] == '/') {
        resolved = "/";
        pos = 1;
    }
    while (pos <= name.size()) {
        size_t slash = name.find('/', pos);
        if (slash == std::string::npos)
            slash = name.size();
        std::string component = name.substr(pos, slash - pos);
        pos = slash + 1;
        if (component.empty() || component == ".") {
            if (slash == name.size())
                break;
            continue;
        }
        std::string folder = resolved;
        std::string exact = folder.empty() ? component
                            : (folder.back() == '/' ? folder + component : folder + "/" + component);
        struct stat info;
        if (component != ".." && lstat(exact.c_str(), &info) != 0) {
            std::string match = FindEntryNoCase(folder, component);
            if (match.empty())
                return std::string();
            exact = folder.empty() ? match : (folder.back() == '/' ? folder + match : folder + "/" + match);
        }
        resolved = exact;
    }
    return resolved;
}

} // namespace

bool Files_ResolveName(const char* name, char* out, size_t out_size)
{
    if (!name || !*name || out_size == 0)
        return false;
    std::string path;
    if (IsRegularFile(name)) {
        path = name;
    } else {
        std::string slashed = name;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        path = ResolveNoCase(slashed);
        if (path.empty() || !IsRegularFile(path))
            return false;
    }
    if (path.size() >= out_size)
        return false;
    memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

bool Files_Exists(const char* name)
{
    char real[4096];
    return Files_ResolveName(name, real, sizeof real);
}

bool Files_MakeDir(const char* path)
{
    if (mkdir(path, 0777) == 0)
        return true;
    return errno == EEXIST && IsDirectory(path);
}

std::vector<std::string> Files_ListSuffix(const char* folder, const char* suffix)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder);
    if (!dir)
        return names;
    size_t suffix_length = strlen(suffix);
    while (struct dirent* entry = readdir(dir)) {
        size_t length = strlen(entry->d_name);
        if (length < suffix_length)
            continue;
        if (strcasecmp(entry->d_name + length - suffix_length, suffix) != 0)
            continue;
        if (!IsRegularFile(std::string(folder) + "/" + entry->d_name))
            continue;
        names.push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Files: names on disk, folders and folder listings (see files.h for the rules and limits).
#include "platform/files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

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

std::string Join(const std::string& folder, const std::string& component)
{
    if (folder.empty())
        return component;
    return folder.back() == '/' ? folder + component : folder + "/" + component;
}

// Walks name[pos..] component by component from the folder `resolved`, taking each one
// exactly when the view has it and else the entry that matches it without regard to case.
// Empty when a component matches nothing. The view answers from the disk or from kept
// listings; the rules are these alone.
template <class View>
std::string WalkNoCase(View& view, std::string resolved, const std::string& name, size_t pos)
{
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
        const std::string folder = resolved;
        std::string exact = Join(folder, component);
        if (component != ".." && !view.Exists(folder, component, exact)) {
            const std::string match = view.FindNoCase(folder, component);
            if (match.empty())
                return std::string();
            exact = Join(folder, match);
        }
        resolved = exact;
    }
    return resolved;
}

// The disk itself.
struct LiveView {
    bool Exists(const std::string&, const std::string&, const std::string& exact)
    {
        struct stat info;
        return lstat(exact.c_str(), &info) == 0;
    }
    std::string FindNoCase(const std::string& folder, const std::string& component)
    {
        return FindEntryNoCase(folder, component);
    }
};

// The whole (slashed) name, walked from the root or the current folder.
std::string ResolveNoCase(const std::string& name)
{
    LiveView live;
    if (!name.empty() && name[0] == '/')
        return WalkNoCase(live, "/", name, 1);
    return WalkNoCase(live, std::string(), name, 0);
}

bool StorePath(const std::string& path, char* out, size_t out_size)
{
    if (path.size() >= out_size)
        return false;
    memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

// --- Kept listings ---------------------------------------------------------------------------

struct KeptEntry {
    bool folder;   // a folder, or a link to one
    bool regular;  // a regular file, or a link to one
};

struct KeptFolder {
    std::unordered_map<std::string, KeptEntry> exact;
    // Each name folded to lower case, with the entry the rules take for it: the first in
    // sorted order.
    std::unordered_map<std::string, std::string> folded;
};

// A folder names are joined to: whether it exists as written, and the folder it names.
struct KeptBase {
    std::string exact;     // the folder as written when it exists so, else empty
    std::string resolved;  // the folder it names under the rules, empty when none
};

constexpr uint32_t KEPT_CHANGES = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_DELETE_SELF | IN_MOVE_SELF;

std::unordered_map<std::string, KeptFolder> kept_folders;
std::unordered_map<std::string, KeptBase> kept_bases;
int kept_notify = -1;          // the inotify descriptor, -1 when none is open
bool kept_unavailable = false; // the system cannot report changes: nothing is kept
int kept_listings_read = 0;

std::string Folded(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return folded;
}

// Asks the system to report changes in a folder. False (and nothing is kept any more) when it
// cannot; a folder that does not exist is no failure: its parent reports its making.
bool WatchFolder(const std::string& folder)
{
    if (kept_unavailable)
        return false;
    if (kept_notify < 0) {
        kept_notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (kept_notify < 0) {
            kept_unavailable = true;
            return false;
        }
    }
    if (inotify_add_watch(kept_notify, folder.empty() ? "." : folder.c_str(), KEPT_CHANGES | IN_ONLYDIR) >= 0)
        return true;
    if (errno == ENOENT || errno == ENOTDIR || errno == EACCES)
        return true;
    Files_ForgetKept();
    kept_unavailable = true;
    return false;
}

// The kept listing of a folder, listed (and watched, before it is read) the first time.
// Null when the system cannot report changes.
const KeptFolder* KeptListing(const std::string& folder)
{
    auto found = kept_folders.find(folder);
    if (found != kept_folders.end())
        return &found->second;
    if (!WatchFolder(folder))
        return nullptr;
    KeptFolder listing;
    std::vector<std::string> names;
    kept_listings_read++;
    if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
        while (struct dirent* entry = readdir(dir)) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
                continue;
            KeptEntry kind = {entry->d_type == DT_DIR, entry->d_type == DT_REG};
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat info;
                const bool known = stat(Join(folder, entry->d_name).c_str(), &info) == 0;
                kind = {known && S_ISDIR(info.st_mode), known && S_ISREG(info.st_mode)};
            }
            listing.exact.emplace(entry->d_name, kind);
            names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        listing.folded.emplace(Folded(name), name);  // the first in sorted order stays
    return &kept_folders.emplace(folder, std::move(listing)).first->second;
}

// Kept listings in place of the disk; `failed` tells that one could not be had.
struct KeptView {
    bool failed = false;
    bool Exists(const std::string& folder, const std::string& component, const std::string&)
    {
        const KeptFolder* listing = KeptListing(folder);
        failed |= !listing;
        return listing && listing->exact.count(component);
    }
    std::string FindNoCase(const std::string& folder, const std::string& component)
    {
        const KeptFolder* listing = KeptListing(folder);
        failed |= !listing;
        if (!listing)
            return std::string();
        auto found = listing->folded.find(Folded(component));
        return found == listing->folded.end() ? std::string() : found->second;
    }
};

// What a folder names are joined to stands for, looked at once. Its nearest existing parent
// is watched first, so that making, removing or renaming it is reported.
const KeptBase* KeptFolderBase(const std::string& folder)
{
    auto found = kept_bases.find(folder);
    if (found != kept_bases.end())
        return &found->second;
    std::string slashed = folder;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::string parent = slashed;
    for (;;) {
        const size_t slash = parent.find_last_of('/');
        parent = slash == std::string::npos ? std::string() : parent.substr(0, slash == 0 ? 1 : slash);
        if (!WatchFolder(parent))
            return nullptr;
        if (parent.empty() || parent == "/" || IsDirectory(parent))
            break;
    }
    KeptBase base;
    if (IsDirectory(folder))
        base.exact = folder;
    base.resolved = ResolveNoCase(slashed);
    if (!base.resolved.empty() && !IsDirectory(base.resolved))
        base.resolved.clear();
    return &kept_bases.emplace(folder, std::move(base)).first->second;
}

// The exact half of the rules from kept listings: "folder/name" as written, each component
// present exactly and a folder, the last one a regular file. -1 when a listing could not be
// had, else 1 or 0.
int KeptExact(const KeptBase& base, const std::string& name)
{
    if (base.exact.empty() || name.empty() || name.back() == '/')
        return 0;
    std::string path = base.exact;
    size_t pos = 0;
    for (;;) {
        size_t slash = name.find('/', pos);
        const bool last = slash == std::string::npos;
        if (last)
            slash = name.size();
        const std::string component = name.substr(pos, slash - pos);
        pos = slash + 1;
        if (!component.empty() && component != ".") {
            const KeptFolder* listing = KeptListing(path);
            if (!listing)
                return -1;
            auto entry = listing->exact.find(component);
            if (entry == listing->exact.end())
                return 0;
            if (last)
                return entry->second.regular ? 1 : 0;
            if (!entry->second.folder)
                return 0;
            path = Join(path, component);
        } else if (last) {
            return 0;
        }
    }
}

// Whether a component of the (slashed) name is "..".
bool ClimbsOut(const std::string& name)
{
    for (size_t pos = 0; pos <= name.size();) {
        size_t slash = name.find('/', pos);
        if (slash == std::string::npos)
            slash = name.size();
        if (name.compare(pos, slash - pos, "..") == 0)
            return true;
        pos = slash + 1;
    }
    return false;
}

// Whether the walk's result is a regular file, by its folder's kept listing; -1 when that
// listing could not be had.
int KeptRegular(const std::string& base, const std::string& path)
{
    if (path == base)
        return 0;
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    const KeptFolder* listing = KeptListing(folder);
    if (!listing)
        return -1;
    auto entry = listing->exact.find(path.substr(slash == std::string::npos ? 0 : slash + 1));
    return entry != listing->exact.end() && entry->second.regular ? 1 : 0;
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
    return StorePath(path, out, out_size);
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

bool Files_ResolveKept(const char* folder, const char* name, char* out, size_t out_size)
{
    if (!folder || !name || out_size == 0)
        return false;
    const std::string joined = std::string(folder) + "/" + name;
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    // A name that climbs out of a folder is rare enough to be asked of the disk.
    if (kept_unavailable || !*folder || !*name || ClimbsOut(slashed))
        return Files_ResolveName(joined.c_str(), out, out_size);
    const KeptBase* base = KeptFolderBase(folder);
    if (!base)
        return Files_ResolveName(joined.c_str(), out, out_size);
    const int exact = KeptExact(*base, name);
    if (exact < 0)
        return Files_ResolveName(joined.c_str(), out, out_size);
    if (exact)
        return StorePath(joined, out, out_size);
    if (base->resolved.empty())
        return false;
    KeptView view;
    const std::string path = WalkNoCase(view, base->resolved, slashed, 0);
    if (view.failed)
        return Files_ResolveName(joined.c_str(), out, out_size);
    if (path.empty())
        return false;
    const int regular = KeptRegular(base->resolved, path);
    if (regular < 0)
        return Files_ResolveName(joined.c_str(), out, out_size);
    return regular && StorePath(path, out, out_size);
}

void Files_RefreshKept()
{
    if (kept_notify < 0)
        return;
    alignas(struct inotify_event) char events[4096];
    if (read(kept_notify, events, sizeof events) > 0)
        Files_ForgetKept();
}

void Files_ForgetKept()
{
    if (kept_notify >= 0)
        close(kept_notify);  // every watch goes with it
    kept_notify = -1;
    kept_unavailable = false;
    kept_folders.clear();
    kept_bases.clear();
}

int Files_KeptListingsRead() { return kept_listings_read; }

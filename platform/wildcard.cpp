// Wildcard file search over the folder listing of platform/directory.h.
#include "platform/wildcard.h"

#include <cctype>
#include <cstring>

#include "platform/directory.h"

namespace {

// Only stars are left: they match the empty rest of a name.
bool OnlyStars(const char* pattern)
{
    while (*pattern == '*')
        pattern++;
    return *pattern == 0;
}

// Recursive: pattern and name are the parts still unmatched, so name_has_dot has to carry the
// answer for the whole name; a later suffix may have lost its dot.
bool MatchFrom(const char* pattern, const char* name, bool name_has_dot)
{
    while (*pattern) {
        if (*pattern == '*') {
            while (*pattern == '*')
                pattern++;
            if (!*pattern)
                return true;
            // Tries each suffix, the empty one included: for "*." on "readme" only the empty rest
            // reaches the implied dot below.
            for (const char* rest = name;; rest++) {
                if (MatchFrom(pattern, rest, name_has_dot))
                    return true;
                if (!*rest)
                    return false;
            }
        }
        if (!*name) {
            // A name without an extension ends in an implied '.'.
            return *pattern == '.' && !name_has_dot && OnlyStars(pattern + 1);
        }
        // The casts matter because tolower is undefined for negative char values, such as bytes of
        // UTF-8 names.
        if (*pattern != '?' &&
            tolower(static_cast<unsigned char>(*pattern)) != tolower(static_cast<unsigned char>(*name)))
            return false;
        pattern++;
        name++;
    }
    return *name == 0;
}

}  // namespace

bool Plat_WildcardMatch(const char* pattern, const char* name)
{
    if (!pattern || !name)
        return false;
    return MatchFrom(pattern, name, strchr(name, '.') != nullptr);
}

std::vector<std::string> Plat_FindFiles(const char* search)
{
    std::vector<std::string> names;
    if (!search)
        return names;
    // Only the text after the last '/' is a pattern; stars before it are taken literally as part
    // of the folder.
    const char* slash = strrchr(search, '/');
    const std::string folder = slash ? std::string(search, size_t(slash - search)) : std::string(".");
    const char* pattern = slash ? slash + 1 : search;
    for (const PlatDirEntry& entry : Plat_ListDirectory(folder.empty() ? "/" : folder.c_str()))
        if (Plat_WildcardMatch(pattern, entry.name.c_str()))
            names.push_back(entry.name);
    return names;
}

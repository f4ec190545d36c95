// File system: the search path, pak archives and whole-file loading (see filesys.h).
#include "foundation/filesys.h"

#include "foundation/bytereader.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/hooks.h"
#include "foundation/host.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "platform/directory.h"
#include "platform/files.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Turns relative names into open files by walking a linked list of directories and pak archives
// from its head. Start-up fills the list through COM_AddSearchDir, COM_OpenPack and PushEntry.
// COM_FindFile walks it with plain scans, while COM_FindFileIndexed takes the same walk through
// hashed member names and kept folder listings. Both begin in BeginLookup and end in
// OpenPackMember or OpenLooseFile, which leave the length in com_filesize, and COM_LoadFile then
// picks the memory and reads the data. The results live in globals, so a caller must use
// com_filesize before the next lookup overwrites it.
SearchPath* com_searchpaths;
char com_game_path[MAX_OSPATH];
char com_cache_path[MAX_OSPATH];
char com_game_name[MAX_OSPATH];
int com_proghack;
int com_filesize = -1;
CacheHandle* com_load_cache;
uint8_t* com_load_buffer;
int com_load_buffer_size;
// Registered by COM_Startup before the search path is built, so every role (the dedicated
// server too) holds the chosen path from the start.
ConsoleVar gamedir = {"gamedir", ""};

namespace {

// Bytes copied per step by COM_CopyToCache.
constexpr int CACHE_COPY_CHUNK = 4096;

// Formats into a path buffer. Returns false (and leaves an empty text) when the path would
// not fit: a cut path names a different file.
bool FormatPath(char* out, int size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// vsnprintf returns the length the whole text needs without its zero, so a result equal to size is
// already one byte too many. With size 512, a text of 511 characters fits and one of 512 is
// refused.
bool FormatPath(char* out, int size, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int needed = vsnprintf(out, size_t(size), fmt, args);
    va_end(args);
    if (needed < 0 || needed >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}

// Copies a directory path, or refuses the start-up: the local user chose it, and a cut path
// would quietly read and write somewhere else.
void CopyStartupPath(char* out, const char* path)
{
    // The destination must hold MAX_OSPATH bytes, since no size is passed in.
    if (!FormatPath(out, MAX_OSPATH, "%s", path))
        SysWin_FatalError("Path too long (at most %i characters): %s", MAX_OSPATH - 1, path);
}

// Puts a new entry at the head, which makes it the first one searched. The caller then fills in
// either pack or filename.
SearchPath* PushEntry()
{
    SearchPath* entry = static_cast<SearchPath*>(Hunk_AllocName(sizeof(SearchPath), "searchpath"));
    entry->next = com_searchpaths;
    com_searchpaths = entry;
    return entry;
}

// Adds the archives of one suffix found in a directory; an archive that cannot be opened
// ends the listing.
void AddPacksOfDir(const char* dir, const char* suffix)
{
    // Each archive goes in front of the one before it, so a listing of a.pak, b.pak is searched as
    // b.pak, a.pak.
    for (const std::string& name : Files_ListSuffix(dir, suffix)) {
        if (name[0] == '.')
            continue;
        char path[MAX_OSPATH];
        if (!FormatPath(path, sizeof path, "%s/%s", dir, name.c_str())) {
            Console_Printf("Path too long, archive skipped: %s/%s\n", dir, name.c_str());
            break;
        }
        PackFile* pack = COM_OpenPack(path);
        if (!pack)
            break;
        SearchPath* entry = PushEntry();
        entry->pack = pack;
    }
}

// Walks the list to see whether an open archive owns this handle. COM_CloseHandle relies on it to
// keep archives open after a member has been read.
bool IsShareHandle(int handle)
{
    for (SearchPath* entry = com_searchpaths; entry; entry = entry->next)
        if (entry->pack && entry->pack->handle == handle)
            return true;
    return false;
}

// Found in a directory: with a cache directory the file is read from its cached copy,
// which is made first when missing. Returns false when the cache path would not fit.
bool UseCachedCopy(char* path, int path_size)
{
    // Without a cache directory the path stays as it is and counts as usable.
    if (!com_cache_path[0])
        return true;
    // The drive prefix is dropped so that the rest can follow the cache directory: with the cache
    // at d:/cache, c:/game/yv1/a.txt becomes d:/cache/game/yv1/a.txt.
    const char* tail = path;
    if (path[0] && path[1] == ':')
        tail = path + 2;
    char cached[MAX_OSPATH];
    if (!FormatPath(cached, sizeof cached, "%s%s", com_cache_path, tail)) {
        Console_Printf("Cache path too long: %s%s\n", com_cache_path, tail);
        return false;
    }
    // A copy that already exists is used as it stands, without reading the source again.
    if (!Files_Exists(cached))
        COM_CopyToCache(path, cached);
    // The caller's path is overwritten, so whatever it opens next is the cached copy.
    return FormatPath(path, path_size, "%s", cached);
}

// The start of every lookup: exactly one of handle and stream, both cleared; a name that
// leaves the search path refused. The first entry to search, null when there is none (or the
// name was refused).
SearchPath* BeginLookup(const char* name, int* handle, FILE** stream)
{
    // A wrong pair of arguments is a programming error and ends the process instead of counting as
    // a missing file.
    if (handle && stream)
        SysWin_FatalError("COM_FindFile: both handle and file set");
    if (!handle && !stream)
        SysWin_FatalError("COM_FindFile: neither handle or file set");
    if (handle)
        *handle = -1;
    else
        *stream = nullptr;
    // Cleared before anything can fail. The later steps set it only on success, so each failed
    // lookup leaves -1 behind.
    com_filesize = -1;

    // This check comes before the strcmp below because it also refuses a null name. A refused name
    // gives the callers a null entry, so their search loops do not run.
    if (COM_IsSafeName(name) != 0) {
        Console_Printf("Refused file name %s: it leaves the game directories\n", name ? name : "");
        return nullptr;
    }
    SearchPath* entry = com_searchpaths;
    // Skips just the head of the list. With a single entry nothing is left to search, and the
    // lookup fails.
    if (com_proghack && entry && strcmp(name, "progs.dat") == 0)
        entry = entry->next;
    return entry;
}

// A hit in an archive: its shared handle, or a new stream on it, at the member's first byte.
int OpenPackMember(PackFile* pack, int member, const char* name, int* handle, FILE** stream)
{
    // The table holds offsets from the start of the archive, so filepos can be used directly for
    // both kinds of seek.
    const PackEntry& file = pack->files[member];
    SysWin_StdoutPrintf("PackFile: %s : %s\n", pack->filename, name);
    if (handle) {
        *handle = pack->handle;
        // Seeking moves the one position that all readers of this archive's handle share. The
        // caller has to finish reading before another member is looked up by handle.
        SysWin_SeekHandle(pack->handle, file.filepos);
    } else {
        *stream = fopen(pack->filename, "rb");
        if (!*stream)
            return -1;
        // A stream has its own position and is not disturbed by reads through the shared handle.
        // It does not stop at the member's end, so the reader must count com_filesize bytes
        // itself.
        fseek(*stream, file.filepos, SEEK_SET);
    }
    com_filesize = file.filelen;
    return com_filesize;
}

// A hit in a directory (its real path in path): a handle or a stream on it, or on its cached
// copy when there is a cache directory.
int OpenLooseFile(char* path, int path_size, int* handle, FILE** stream)
{
    // This has to come before the open, because it may change path to the cached copy.
    if (!UseCachedCopy(path, path_size))
        return -1;
    SysWin_StdoutPrintf("FindFile: %s\n", path);
    int file_handle;
    // The file is opened through the system layer even when a stream is wanted, since this call
    // supplies the length.
    int length = SysWin_OpenForRead(path, &file_handle);
    if (file_handle == -1)
        return -1;
    if (stream) {
        // The handle has served its purpose once the length is known, and the stream is opened
        // separately on the same path.
        SysWin_ReleaseHandle(file_handle);
        *stream = fopen(path, "rb");
        if (!*stream)
            return -1;
    } else {
        *handle = file_handle;
    }
    com_filesize = length;
    return length;
}

// --- The index ---------------------------------------------------------------------------

// What the index was built from, entry by entry: a search path whose entries, archives or
// directory names differ is a new one.
struct IndexedEntry {
    const SearchPath* entry;
    const PackFile* pack;
    // The table pointer and count stay null and 0 for a directory. For an archive they are
    // compared along with the pack pointer, because index_members holds views into that very
    // table.
    const PackEntry* files;
    int numfiles;
    std::string filename;
};
// Runs parallel to index_members: position n in both describes the n-th entry of the search path,
// counted from the head.
std::vector<IndexedEntry> index_entries;
// Per entry, the archive's member names with the first member of each name (empty for a
// directory). The views point into the archive's entry table, which lives as long as the
// archive.
std::vector<std::unordered_map<std::string_view, int>> index_members;

// An archive entry has its path in the PackFile, not in its own filename field, so the two kinds
// are read from different places.
const char* EntryName(const SearchPath* entry)
{
    return entry->pack ? entry->pack->filename : entry->filename;
}

// Walks the list and the snapshot side by side. The names are compared as well as the addresses,
// so an entry at an old address with a different path still counts as a change.
bool IndexIsCurrent()
{
    size_t place = 0;
    for (const SearchPath* entry = com_searchpaths; entry; entry = entry->next, place++) {
        if (place >= index_entries.size())
            return false;
        const IndexedEntry& known = index_entries[place];
        if (known.entry != entry || known.pack != entry->pack ||
            (entry->pack && (known.files != entry->pack->files || known.numfiles != entry->pack->numfiles)) ||
            known.filename != EntryName(entry))
            return false;
    }
    // Catches a list that has become shorter: every remaining entry may match while the snapshot
    // still holds more.
    return place == index_entries.size();
}

// Both vectors are filled in one pass so that their positions stay aligned. Directories get an
// empty map to hold their place.
void RebuildIndex()
{
    index_entries.clear();
    index_members.clear();
    for (const SearchPath* entry = com_searchpaths; entry; entry = entry->next) {
        IndexedEntry known = {entry, entry->pack, nullptr, 0, EntryName(entry)};
        std::unordered_map<std::string_view, int> members;
        if (const PackFile* pack = entry->pack) {
            known.files = pack->files;
            known.numfiles = pack->numfiles;
            // The keys end at the zero that COM_OpenPack puts after each name, so a match here
            // means the same as strcmp does in COM_FindFile. Keeping the first of two equal names
            // also agrees with that function's scan from the front.
            for (int i = 0; i < pack->numfiles; i++)
                members.emplace(std::string_view(pack->files[i].name), i);  // the first stays
        }
        index_entries.push_back(std::move(known));
        index_members.push_back(std::move(members));
    }
    // Folders of the old path need not stay listed.
    Files_ForgetKept();
}

} // namespace

// The order of the steps decides the priority, because each added directory goes in front of the
// earlier ones. The first directory added is therefore the last resort, and the -game directory is
// searched first unless -path replaces the list.
void COM_SetupSearchPath()
{
    char basedir[MAX_OSPATH];
    int i = Args_Find("-basedir");
    // The option counts only when a value follows it; as the last argument it falls back to the
    // start-up parameters.
    if (i && i + 1 < args_count)
        CopyStartupPath(basedir, args_values[i + 1]);
    else
        CopyStartupPath(basedir, host_startup.basedir ? host_startup.basedir : ".");
    // One trailing slash is removed because the names are joined with their own: "c:/games/"
    // becomes "c:/games" and then "c:/games/yv1".
    size_t length = strlen(basedir);
    if (length > 0 && (basedir[length - 1] == '\\' || basedir[length - 1] == '/'))
        basedir[length - 1] = 0;

    com_cache_path[0] = 0;
    i = Args_Find("-cachedir");
    if (i && i + 1 < args_count) {
        // A value starting with '-' switches the cache off. It also keeps the directory in
        // host_startup from being used, since that branch is tried only when the option has no
        // value.
        if (args_values[i + 1][0] != '-')
            CopyStartupPath(com_cache_path, args_values[i + 1]);
    } else if (host_startup.cachedir) {
        CopyStartupPath(com_cache_path, host_startup.cachedir);
    }

    char dir[MAX_OSPATH];
    // Reuses the outer buffer for each name, which works because COM_AddSearchDir copies the text
    // before it returns.
    auto add_below_base = [&](const char* name) {
        if (!FormatPath(dir, sizeof dir, "%s/%s", basedir, name))
            SysWin_FatalError("Path too long (at most %i characters): %s/%s", MAX_OSPATH - 1, basedir, name);
        COM_AddSearchDir(dir);
    };
    add_below_base("yv1");
    add_below_base("brasmund");
    if (Args_Find("-skarn"))
        add_below_base("skarn");
    if (Args_Find("-vexmoor"))
        add_below_base("vexmoor");
    // Unlike the other options, -data may be repeated. Each occurrence adds a directory, and a
    // later one is searched before an earlier one.
    for (i = 1; i < args_count; i++)
        if (strcmp(args_values[i], "-data") == 0 && i + 1 < args_count)
            add_below_base(args_values[i + 1]);
    i = Args_Find("-game");
    if (i && i + 1 < args_count) {
        // Added after all the others, so com_game_path ends up naming this directory and written
        // files go there.
        add_below_base(args_values[i + 1]);
        CopyStartupPath(com_game_name, args_values[i + 1]);
    }

    i = Args_Find("-path");
    if (i) {
        // The list starts afresh here, but com_game_path keeps its value, so -path changes where
        // files are looked up and not where they are written.
        com_searchpaths = nullptr;
        // Takes arguments until one starts with '+' or '-'. For "-path a b.pak" the archive b.pak
        // is searched before directory a, because it is pushed last.
        for (i++; i < args_count; i++) {
            const char* arg = args_values[i];
            if (arg[0] == '+' || arg[0] == '-')
                break;
            char path[MAX_OSPATH];
            CopyStartupPath(path, arg);
            // Only the exact extension "pak" makes the argument an archive; anything else is taken
            // as a directory.
            if (strcmp(COM_GetExtension(path), "pak") == 0) {
                PackFile* pack = COM_OpenPack(path);
                if (!pack)
                    SysWin_FatalError("Couldn't load packfile: %s", path);
                SearchPath* entry = PushEntry();
                entry->pack = pack;
            } else {
                SearchPath* entry = PushEntry();
                memcpy(entry->filename, path, sizeof path);
            }
        }
    }

    if (Args_Find("-proghack"))
        com_proghack = 1;
}

// The handles are released first because the list is what leads to them. The index goes too, as
// its keys point into the archives' tables.
void COM_ShutdownSearchPath()
{
    for (SearchPath* entry = com_searchpaths; entry; entry = entry->next)
        if (entry->pack)
            SysWin_ReleaseHandle(entry->pack->handle);
    com_searchpaths = nullptr;
    index_entries.clear();
    index_members.clear();
    Files_ForgetKept();
    com_game_path[0] = 0;
    com_cache_path[0] = 0;
    com_game_name[0] = 0;
    com_proghack = 0;
    com_filesize = -1;
    com_load_cache = nullptr;
    com_load_buffer = nullptr;
    com_load_buffer_size = 0;
}

// The directory is pushed before its archives, so the archives end up in front of it. The ".xpak"
// group is pushed last and is searched before the ".pak" group.
void COM_AddSearchDir(const char* dir)
{
    CopyStartupPath(com_game_path, dir);
    // Registered by COM_Startup before the first directory; a harness that builds the search
    // path alone has no such cvar to keep in step.
    if (Cvar_Lookup(gamedir.name))
        Cvar_Set(gamedir.name, com_game_path);
    SearchPath* entry = PushEntry();
    memcpy(entry->filename, com_game_path, sizeof com_game_path);
    AddPacksOfDir(com_game_path, ".pak");
    AddPacksOfDir(com_game_path, ".xpak");
}

// Reads the header, checks the range of the directory and copies the usable members into hunk
// memory. A file that cannot be opened, is too short or has a directory out of range gives null,
// and the latter two release the handle first. A wrong tag or too many members is a fatal error
// instead.
PackFile* COM_OpenPack(const char* path)
{
    // The name found on disk is kept apart from the given one. It goes into pack->filename, from
    // which OpenPackMember opens streams later.
    char real[MAX_OSPATH];
    if (!Files_ResolveName(path, real, sizeof real))
        return nullptr;
    int handle;
    int file_length = SysWin_OpenForRead(real, &handle);
    if (handle == -1)
        return nullptr;

    uint8_t header[PACK_HEADER_BYTES];
    if (file_length < PACK_HEADER_BYTES ||
        SysWin_ReadHandle(handle, header, PACK_HEADER_BYTES) != PACK_HEADER_BYTES) {
        Console_Printf("%s is too short to be a packfile\n", path);
        SysWin_ReleaseHandle(handle);
        return nullptr;
    }
    if (memcmp(header, "PACK", 4) != 0)
        SysWin_FatalError("%s is not a packfile", path);
    // The four tag bytes are skipped; the directory's offset and length follow them as two 32-bit
    // integers.
    ByteReader fields(header + 4, PACK_HEADER_BYTES - 4);
    int32_t dir_offset = fields.i32();
    int32_t dir_length = fields.i32();
    // Checked before either number is used for the seek or the member count.
    if (!Bytes_RangeInside(dir_offset, dir_length, file_length)) {
        Console_Printf("%s has a directory outside the file\n", path);
        SysWin_ReleaseHandle(handle);
        return nullptr;
    }
    // Bytes left over after the last whole entry are ignored: a directory of 200 bytes gives 3
    // members.
    int numfiles = dir_length / PACK_ENTRY_BYTES;
    if (numfiles > MAX_FILES_IN_PACK)
        SysWin_FatalError("%s has %i files", path, numfiles);

    // Room for at least one entry is requested even when the archive is empty. The size is that of
    // PackEntry, whose name field is larger than the one on disk.
    PackEntry* files = static_cast<PackEntry*>(
        Hunk_AllocName(int(sizeof(PackEntry)) * (numfiles > 0 ? numfiles : 1), "packfile"));
    // One seek is enough, since the reads below move the handle on from entry to entry.
    SysWin_SeekHandle(handle, dir_offset);
    int kept = 0;
    for (int n = 0; n < numfiles; n++) {
        uint8_t raw[PACK_ENTRY_BYTES];
        if (SysWin_ReadHandle(handle, raw, PACK_ENTRY_BYTES) != PACK_ENTRY_BYTES) {
            Console_Printf("%s: directory cut short\n", path);
            break;
        }
        // The slot is chosen by kept, not by n. A skipped member leaves kept unchanged and the
        // next one overwrites it, so the table has no gaps.
        PackEntry* entry = &files[kept];
        ByteReader fields(raw, PACK_ENTRY_BYTES);
        memcpy(entry->name, fields.take(PACK_NAME_BYTES), PACK_NAME_BYTES);
        // A name that fills all 56 bytes has no zero on disk; this one ends it for strcmp and for
        // the index.
        entry->name[PACK_NAME_BYTES] = 0;
        entry->filepos = fields.i32();
        entry->filelen = fields.i32();
        // A member outside the archive would read another member's bytes or nothing.
        if (!Bytes_RangeInside(entry->filepos, entry->filelen, file_length)) {
            Console_Printf("%s: member %s lies outside the archive, skipped\n", path, entry->name);
            continue;
        }
        kept++;
    }

    PackFile* pack = static_cast<PackFile*>(Hunk_AllocName(sizeof(PackFile), "packfile"));
    if (!FormatPath(pack->filename, sizeof pack->filename, "%s", real))
        SysWin_FatalError("Path too long (at most %i characters): %s", MAX_OSPATH - 1, real);
    pack->handle = handle;
    // Lookups go by this count, so slots beyond the kept members are not searched.
    pack->numfiles = kept;
    pack->files = files;
    Console_Printf("Added packfile %s (%i files)\n", path, numfiles);
    return pack;
}

// Splits the name at both kinds of slash and refuses a component that is exactly "..". "a/../b" is
// refused, while "a..b" and "..." pass. An empty name passes too, so COM_ReplaceFile checks for
// that itself.
int COM_IsSafeName(const char* name)
{
    if (!name)
        return -1;
    if (name[0] == '/' || name[0] == '\\')
        return -1;
    // The first test keeps an empty name from being read past its zero.
    if (name[0] && name[1] == ':')
        return -1;
    const char* component = name;
    for (const char* c = name;; c++) {
        // The ending zero closes a component like a slash does, so the last part of "maps/.." is
        // checked before the loop ends.
        if (*c == '/' || *c == '\\' || *c == 0) {
            if (c - component == 2 && component[0] == '.' && component[1] == '.')
                return -1;
            if (*c == 0)
                break;
            component = c + 1;
        }
    }
    return 0;
}

// The first entry that holds the name decides the result. If that file then fails to open, the
// lookup returns -1 and does not go on to older entries.
int COM_FindFile(const char* name, int* handle, FILE** stream)
{
    SearchPath* entry = BeginLookup(name, handle, stream);
    char path[MAX_OSPATH];
    for (; entry; entry = entry->next) {
        if (entry->pack) {
            PackFile* pack = entry->pack;
            for (int i = 0; i < pack->numfiles; i++) {
                if (strcmp(pack->files[i].name, name) == 0)
                    return OpenPackMember(pack, i, name, handle, stream);
            }
            continue;
        }
        char joined[MAX_OSPATH];
        // A name too long for this directory may still fit below a shorter one or be in an
        // archive, so the search goes on.
        if (!FormatPath(joined, sizeof joined, "%s/%s", entry->filename, name)) {
            Console_Printf("Path too long: %s/%s\n", entry->filename, name);
            continue;
        }
        if (Files_ResolveName(joined, path, sizeof path))
            return OpenLooseFile(path, sizeof path, handle, stream);
    }
    return -1;
}

// Entries are compared first and the disk's changes are handled second. A rebuild already drops
// the kept listings.
void COM_RefreshIndex()
{
    if (!IndexIsCurrent())
        RebuildIndex();
    Files_RefreshKept();
}

int COM_FindFileIndexed(const char* name, int* handle, FILE** stream)
{
    SearchPath* entry = BeginLookup(name, handle, stream);
    if (!entry)
        return -1;
    // Repeated here so that the positions used below match the list even when it changed after the
    // last COM_RefreshIndex.
    if (!IndexIsCurrent())
        RebuildIndex();
    // The entry's place in the index: the proghack skip starts one further down.
    size_t place = entry == com_searchpaths ? 0 : 1;
    char path[MAX_OSPATH];
    for (; entry; entry = entry->next, place++) {
        if (entry->pack) {
            const auto& members = index_members[place];
            const auto found = members.find(std::string_view(name));
            if (found != members.end())
                return OpenPackMember(entry->pack, found->second, name, handle, stream);
            continue;
        }
        char joined[MAX_OSPATH];
        if (!FormatPath(joined, sizeof joined, "%s/%s", entry->filename, name)) {
            Console_Printf("Path too long: %s/%s\n", entry->filename, name);
            continue;
        }
        if (Files_ResolveKept(entry->filename, name, path, sizeof path))
            return OpenLooseFile(path, sizeof path, handle, stream);
    }
    return -1;
}

int COM_OpenHandle(const char* name, int* handle)
{
    return COM_FindFile(name, handle, nullptr);
}

int COM_OpenStream(const char* name, FILE** stream)
{
    return COM_FindFile(name, nullptr, stream);
}

void COM_CloseHandle(int handle)
{
    // A handle of -1 from a failed lookup is accepted and ignored, so callers may close without
    // testing.
    if (handle != -1 && !IsShareHandle(handle))
        SysWin_ReleaseHandle(handle);
}

// Finds the file, allocates its length plus one byte according to mode, and reads it in one call.
// After a failed read the memory is returned in the way that suits the mode, so each case that
// needs freeing appears in both switches.
uint8_t* COM_LoadFile(const char* name, int mode)
{
    int handle;
    int length = COM_OpenHandle(name, &handle);
    if (handle == -1)
        return nullptr;
    // Room for the data and its terminating zero must be countable in an int.
    if (length < 0 || length == INT32_MAX) {
        COM_CloseHandle(handle);
        Console_Printf("COM_LoadFile: %s is too large\n", name);
        com_filesize = -1;
        return nullptr;
    }
    // The short name labels the hunk and cache allocations.
    char base[32];
    COM_BaseName(name, base, sizeof base);

    // Taken before the allocation so that a failed read can return the hunk to this level.
    int low_mark = Hunk_GetLowMark();
    uint8_t* data = nullptr;
    switch (mode) {
    case LOADMODE_ZONE:
        data = static_cast<uint8_t*>(Z_Malloc(length + 1));
        break;
    case LOADMODE_HUNK:
        data = static_cast<uint8_t*>(Hunk_AllocName(length + 1, base));
        break;
    case LOADMODE_TEMP:
        data = static_cast<uint8_t*>(Hunk_AllocTemp(length + 1));
        break;
    case LOADMODE_CACHE:
        data = static_cast<uint8_t*>(Cache_Alloc(com_load_cache, length + 1, base));
        break;
    case LOADMODE_BUFFER:
        // The ending zero counts too: a file of 100 bytes needs a buffer of 101. A smaller buffer
        // is passed over for temporary memory, so callers must use the returned pointer and not
        // their own buffer.
        if (com_load_buffer && length + 1 <= com_load_buffer_size)
            data = com_load_buffer;
        else
            data = static_cast<uint8_t*>(Hunk_AllocTemp(length + 1));
        break;
    default:
        SysWin_FatalError("COM_LoadFile: bad usehunk");
    }
    if (!data)
        SysWin_FatalError("COM_LoadFile: not enough space for %s", name);

    // The zero is written at the known length before the read, which fills only the bytes in front
    // of it.
    data[length] = 0;
    if (host_hooks.show_disc)
        host_hooks.show_disc();
    // The read starts where the lookup left the handle. For an archive member that position is
    // shared, so nothing in between may move it.
    int got = SysWin_ReadHandle(handle, data, length);
    // Closed before the result is checked, so both outcomes release a loose file's handle.
    COM_CloseHandle(handle);
    if (got == length)
        return data;

    // A file cut short is no file: the caller would read zeros as data.
    Console_Printf("COM_LoadFile: couldn't read all of %s\n", name);
    switch (mode) {
    case LOADMODE_ZONE:
        Z_Free(data);
        break;
    case LOADMODE_HUNK:
        Hunk_FreeToLowMark(low_mark);
        break;
    case LOADMODE_CACHE:
        Cache_Free(com_load_cache);
        break;
    default:
        break;
    }
    // The lookup had already stored the length, so it is taken back to agree with the null result.
    com_filesize = -1;
    return nullptr;
}

uint8_t* COM_LoadToZone(const char* name)
{
    return COM_LoadFile(name, LOADMODE_ZONE);
}

uint8_t* COM_LoadToHunk(const char* name)
{
    return COM_LoadFile(name, LOADMODE_HUNK);
}

uint8_t* COM_LoadToTemp(const char* name)
{
    return COM_LoadFile(name, LOADMODE_TEMP);
}

uint8_t* COM_LoadToCache(const char* name, CacheHandle* cache)
{
    // The handle travels through a global because COM_LoadFile takes only a name and a mode. It
    // must be set before the call, and the failure path uses it again to free the block.
    com_load_cache = cache;
    return COM_LoadFile(name, LOADMODE_CACHE);
}

uint8_t* COM_LoadToBuffer(const char* name, uint8_t* buffer, int buffer_size)
{
    // Both values stay set after the call, so the buffer must still be valid if LOADMODE_BUFFER is
    // later used directly.
    com_load_buffer = buffer;
    com_load_buffer_size = buffer_size;
    return COM_LoadFile(name, LOADMODE_BUFFER);
}

// Answers without opening anything: com_filesize keeps its value, and the -proghack skip does not
// apply.
int COM_IsOnSearchPath(const char* name)
{
    if (COM_IsSafeName(name) != 0)
        return 0;
    for (SearchPath* entry = com_searchpaths; entry; entry = entry->next) {
        if (entry->pack) {
            for (int i = 0; i < entry->pack->numfiles; i++)
                if (strcmp(entry->pack->files[i].name, name) == 0)
                    return 1;
            continue;
        }
        char joined[MAX_OSPATH];
        if (FormatPath(joined, sizeof joined, "%s/%s", entry->filename, name) && Files_Exists(joined))
            return 1;
    }
    return 0;
}

// Refusals go to the console and not to the caller. Use COM_ReplaceFile where the result matters.
void COM_WriteFile(const char* name, const void* data, int length)
{
    if (COM_IsSafeName(name) != 0) {
        Console_Printf("Refused file name %s: it leaves the game directory\n", name ? name : "");
        return;
    }
    char path[MAX_OSPATH];
    if (!FormatPath(path, sizeof path, "%s/%s", com_game_path, name)) {
        Console_Printf("COM_WriteFile: path too long: %s/%s\n", com_game_path, name);
        return;
    }
    // The folders must exist before the file can be created in them.
    COM_MakeDirs(path);
    int handle = SysWin_OpenForWrite(path);
    SysWin_StdoutPrintf("COM_WriteFile: %s\n", path);
    SysWin_WriteHandle(handle, data, length);
    SysWin_ReleaseHandle(handle);
}

int COM_ReplaceFile(const char* name, const void* data, int length)
{
    // The null check has to come first, since name[0] is read next. An empty name is refused
    // because the joined path would be the directory itself.
    if (COM_IsSafeName(name) != 0 || !name[0] || length < 0) {
        Console_Printf("Refused file name %s: it leaves the game directory\n", name ? name : "");
        return 0;
    }
    char path[MAX_OSPATH];
    char temporary[MAX_OSPATH];
    // The temporary name is four characters longer, so a path of more than 507 characters is
    // refused here although it would fit alone. Both names share a directory, which keeps the
    // rename within it.
    if (!FormatPath(path, sizeof path, "%s/%s", com_game_path, name) ||
        !FormatPath(temporary, sizeof temporary, "%s.tmp", path))
        return 0;
    COM_MakeDirs(path);
    FILE* file = fopen(temporary, "wb");
    if (!file)
        return 0;
    // The outcome is only recorded here, because the file has to be closed whether or not the
    // write succeeded.
    const bool written = fwrite(data, 1, size_t(length), file) == size_t(length) && !ferror(file);
    // The order of the tests matters: fclose runs in every case and reports data that could not be
    // flushed, and the rename is tried only after a complete write and a clean close.
    if (fclose(file) != 0 || !written || !Plat_RenameFile(temporary, path)) {
        // The old file (if any) stays as it was.
        Plat_RemoveFile(temporary);
        return 0;
    }
    return 1;
}

// Cuts the path at each slash in turn: "/a/b/c.txt" makes "/a" and then "/a/b", and the last part
// is left alone as the file name.
void COM_MakeDirs(const char* path)
{
    char partial[MAX_OSPATH];
    if (!FormatPath(partial, sizeof partial, "%s", path))
        return;
    // Starting at the second character keeps a leading slash from producing an empty directory
    // name.
    for (char* c = partial + 1; *c; c++) {
        if (*c != '/')
            continue;
        *c = 0;
        SysWin_MakeDir(partial);
        *c = '/';
    }
}

void COM_CopyToCache(const char* source, const char* destination)
{
    int in;
    int remaining = SysWin_OpenForRead(source, &in);
    // Leaves before the destination is touched, so a missing source creates no empty copy.
    if (in == -1)
        return;
    COM_MakeDirs(destination);
    int out = SysWin_OpenForWrite(destination);
    uint8_t chunk[CACHE_COPY_CHUNK];
    // A file of 10000 bytes is copied as 4096, 4096 and 1808. Counting down by what was really
    // read handles short reads, and a read of 0 or less ends the loop.
    while (remaining > 0) {
        int count = remaining < CACHE_COPY_CHUNK ? remaining : CACHE_COPY_CHUNK;
        int got = SysWin_ReadHandle(in, chunk, count);
        if (got <= 0)
            break;
        SysWin_WriteHandle(out, chunk, got);
        remaining -= got;
    }
    SysWin_ReleaseHandle(in);
    SysWin_ReleaseHandle(out);
}

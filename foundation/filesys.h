// File system: the search path of game directories and pak archives, and whole-file loading.
// A relative name is looked up entry by entry, newest entry first: a directory's ".xpak"
// archives, then its ".pak" archives, then its loose files. Files the engine writes go below
// com_game_path. Names that try to leave the search path ("..", absolute names, drive
// prefixes) are refused: the search path is the boundary for content and peers.
// Depends on: the system layer (file handle slots, fatal errors), platform/files (names on
// disk, kept folder listings), memory (hunk, zone, cache), the console, cvars (`gamedir`).
#pragma once

#include <cstdint>
#include <cstdio>

struct CacheHandle;

// Every path the file system keeps or builds fits in this many bytes with its zero; a path
// that would not fit is refused, never cut into the name of a different file.
constexpr int MAX_OSPATH = 512;
// Entries of one pak archive.
constexpr int MAX_FILES_IN_PACK = 2048;
// Bytes of a member name in a pak directory entry, and of the whole entry.
constexpr int PACK_NAME_BYTES = 56;
constexpr int PACK_ENTRY_BYTES = 64;
constexpr int PACK_HEADER_BYTES = 12;

// One member of an open archive. The name is compared case-sensitively.
struct PackEntry {
    char name[256];
    int32_t filepos;
    int32_t filelen;
};

// An open archive; its handle stays open for the whole process and is shared by every member
// read through it.
struct PackFile {
    char filename[MAX_OSPATH];
    int handle;
    int numfiles;
    PackEntry* files;
};

// One search-path entry: a directory (pack null) or an archive. The list head is the most
// recently added entry.
struct SearchPath {
    char filename[MAX_OSPATH];
    PackFile* pack;
    SearchPath* next;
};

extern SearchPath* com_searchpaths;
// The directory added last: every file the engine writes goes below it (the cvar `gamedir`
// holds the same text; COM_Startup registers it before the first directory is added).
extern char com_game_path[MAX_OSPATH];
struct ConsoleVar;
extern ConsoleVar gamedir;
// The -cachedir directory, empty when none.
extern char com_cache_path[MAX_OSPATH];
// The bare name given with -game, empty when none.
extern char com_game_name[MAX_OSPATH];
// -proghack: "progs.dat" is looked up from the second entry on.
extern int com_proghack;
// The length of the last file found, -1 when none.
extern int com_filesize;

// COM_LoadFile modes.
enum LoadMode {
    LOADMODE_ZONE = 0,
    LOADMODE_HUNK = 1,
    LOADMODE_TEMP = 2,
    LOADMODE_CACHE = 3,
    LOADMODE_BUFFER = 4,
};
// Mode 3 allocates into this handle, mode 4 into this buffer when it is large enough; the
// caller sets them just before the call (COM_LoadToCache and COM_LoadToBuffer do).
extern CacheHandle* com_load_cache;
extern uint8_t* com_load_buffer;
extern int com_load_buffer_size;

// Builds the search path from the command line; called by COM_Startup.
void COM_SetupSearchPath();
// Adds a game directory and its archives in front of the search path.
void COM_AddSearchDir(const char* dir);
// Closes every archive and empties the search path (its entries lived in the memory block);
// com_game_path and the other chosen paths are emptied too.
void COM_ShutdownSearchPath();
// Reads an archive's directory. Null when the file cannot be opened or is corrupt.
PackFile* COM_OpenPack(const char* path);

// The whole-name check applied to every looked-up and written name: 0 for a name that stays
// inside the directory it is joined to, -1 for "..", an absolute name or a drive prefix.
int COM_IsSafeName(const char* name);

// Looks a name up along the search path. Exactly one of handle and stream is given; it gets
// an open handle (-1) or stream (null) positioned at the file's first byte. Returns the
// file's length or -1. A member of an archive is read through the archive's shared handle or
// a new stream on the archive; only its length belongs to it.
int COM_FindFile(const char* name, int* handle, FILE** stream);
int COM_OpenHandle(const char* name, int* handle);
int COM_OpenStream(const char* name, FILE** stream);
// Closes a handle unless it is the shared handle of an open archive.
void COM_CloseHandle(int handle);

// Loads a whole file with a terminating zero after its data; null when it is missing,
// refused or cannot be read whole. com_filesize holds its length.
uint8_t* COM_LoadFile(const char* name, int mode);
uint8_t* COM_LoadToZone(const char* name);
uint8_t* COM_LoadToHunk(const char* name);
uint8_t* COM_LoadToTemp(const char* name);
uint8_t* COM_LoadToCache(const char* name, CacheHandle* cache);
uint8_t* COM_LoadToBuffer(const char* name, uint8_t* buffer, int buffer_size);

// --- The search-path index ---
// The external-image search asks for dozens of names per image, nearly all of them missing.
// The index answers such lookups from memory: the member names of every archive, and the
// folders below every directory entry as platform/files keeps them listed. It is rebuilt when
// the search path changes; kept folder listings are dropped when the disk reports a change.

// Brings the index up to date: once before a batch of lookups. Without changes it makes no
// file-system call (it reads the disk's change reports, one call without waiting).
void COM_RefreshIndex();
// COM_FindFile answered from the index: the same refusals, entry order, name rules and
// opened file. A name that is nowhere costs no system call once the folders its lookup walks
// are listed; the answer is as recent as the last COM_RefreshIndex.
int COM_FindFileIndexed(const char* name, int* handle, FILE** stream);

// 1 when any search-path entry holds the name, else 0.
int COM_IsOnSearchPath(const char* name);

// Writes a whole file below com_game_path, creating its directories.
void COM_WriteFile(const char* name, const void* data, int length);
// The same through a temporary file renamed over the old one, so a failed write leaves the
// previous file whole. A name that would leave the game directory is refused (with a console
// message). Returns 1 when the file was written, 0 otherwise (the caller reports it).
int COM_ReplaceFile(const char* name, const void* data, int length);
// Creates every directory of a path (each '/' after the first character ends one).
void COM_MakeDirs(const char* path);
// Copies a file in 4096-byte chunks, creating the destination's directories.
void COM_CopyToCache(const char* source, const char* destination);


// File system: the search path, pak archives and whole-file loading (see filesys.h).
#include "foundation/filesys.h"

SearchPath* com_searchpaths;
char com_game_path[MAX_OSPATH];
char com_cache_path[MAX_OSPATH];
char com_game_name[MAX_OSPATH];
int com_proghack;
int com_filesize = -1;
CacheHandle* com_load_cache;
uint8_t* com_load_buffer;
int com_load_buffer_size;

void COM_SetupSearchPath() {}
void COM_AddSearchDir(const char*) {}
PackFile* COM_OpenPack(const char*) { return nullptr; }
int COM_IsSafeName(const char*) { return 0; }
int COM_FindFile(const char*, int* handle, FILE** stream)
{
    if (handle)
        *handle = -1;
    if (stream)
        *stream = nullptr;
    com_filesize = -1;
    return -1;
}
int COM_OpenHandle(const char* name, int* handle) { return COM_FindFile(name, handle, nullptr); }
int COM_OpenStream(const char* name, FILE** stream) { return COM_FindFile(name, nullptr, stream); }
void COM_CloseHandle(int) {}
uint8_t* COM_LoadFile(const char*, int) { return nullptr; }
uint8_t* COM_LoadToZone(const char* name) { return COM_LoadFile(name, LOADMODE_ZONE); }
uint8_t* COM_LoadToHunk(const char* name) { return COM_LoadFile(name, LOADMODE_HUNK); }
uint8_t* COM_LoadToTemp(const char* name) { return COM_LoadFile(name, LOADMODE_TEMP); }
uint8_t* COM_LoadToCache(const char* name, CacheHandle* cache)
{
    com_load_cache = cache;
    return COM_LoadFile(name, LOADMODE_CACHE);
}
uint8_t* COM_LoadToBuffer(const char* name, uint8_t* buffer, int buffer_size)
{
    com_load_buffer = buffer;
    com_load_buffer_size = buffer_size;
    return COM_LoadFile(name, LOADMODE_BUFFER);
}
int COM_IsOnSearchPath(const char*) { return 0; }
void COM_WriteFile(const char*, const void*, int) {}
void COM_MakeDirs(const char*) {}
void COM_CopyToCache(const char*, const char*) {}
void COM_PathList_f() {}

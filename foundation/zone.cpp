// Hunk, zone and cache (see zone.h).
#include "foundation/zone.h"

#include <cstdlib>

static CacheHandle* unused_handle;

void Memory_Init(void*, int64_t) {}
void* Hunk_AllocName(int64_t size, const char*) { return calloc(1, size > 0 ? size : 1); }
void* Hunk_AllocUnnamed(int64_t size) { return Hunk_AllocName(size, "unknown"); }
int Hunk_GetLowMark() { return 0; }
void Hunk_FreeToLowMark(int) {}
int Hunk_GetHighMark() { return 0; }
void Hunk_FreeToHighMark(int) {}
void* Hunk_HighAllocName(int64_t size, const char*) { return calloc(1, size > 0 ? size : 1); }
void* Hunk_AllocTemp(int64_t size) { return calloc(1, size > 0 ? size : 1); }
void Hunk_Check() {}
void* Z_Malloc(int64_t size) { return calloc(1, size > 0 ? size : 1); }
void* Z_TagMalloc(int64_t size, int) { return calloc(1, size > 0 ? size : 1); }
void Z_Free(void* ptr) { free(ptr); }
void Z_CheckHeap() {}
void* Cache_Alloc(CacheHandle* handle, int64_t size, const char*)
{
    unused_handle = handle;
    handle->data = calloc(1, size > 0 ? size : 1);
    return handle->data;
}
void* Cache_Lookup(CacheHandle* handle) { return handle->data; }
void Cache_Free(CacheHandle* handle) { free(handle->data); handle->data = nullptr; }
void Cache_FlushAll_f() {}
void Cache_ReportFree() {}

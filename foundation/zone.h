// Hunk, zone and cache: the engine's one memory block and the three allocators carved from it.
// The hunk is a stack that grows from both ends (named blocks, freed only back to marks, plus
// one temporary block at the high end); the cache keeps purgeable entries in the free space
// between the two ends, evicts the least recently used first and moves entries out of the way
// when the hunk grows; the zone is a small first-fit heap for strings and short buffers that
// lives in one hunk block at the low end.
// Sizes are taken as 64-bit values and refused when they cannot be represented after
// rounding, so a caller's huge or negative size never wraps into a small block.
// Depends on: the system layer (fatal errors), the command table ("flush"), the argument
// store (-zone), the console (reports).
#pragma once

#include <cstdint>

// Hunk blocks: a 16-byte header (sentinel, signed 32-bit size, 8-character name), then the data.
constexpr int32_t HUNK_SENTINEL = 0x1df001ed;
constexpr int HUNK_HEADER_SIZE = 16;
constexpr int HUNK_NAME_SIZE = 8;  // not zero-terminated when the name fills it

// Zone blocks: a header of six 32-bit words (size, tag, identifier, next, previous, spare) and
// a trailing identifier word in the last four bytes of every allocated block.
constexpr int32_t ZONE_ID = 0x1d4a11;
constexpr int ZONE_DEFAULT_SIZE = 0x100000;  // 1 MB; -zone <KB> replaces it
constexpr int ZONE_BLOCK_HEADER_SIZE = 24;
constexpr int ZONE_HEADER_SIZE = 32;         // zone size, the list head block, the rover
constexpr int ZONE_MIN_FRAGMENT = 64;        // a free block is split only when more remains

// Cache entries: a header (size, owner's handle, 16-character name, address-order links and
// recency links) followed by the data. The handle and the four links are host pointers, so
// the header is 64 bytes here; that also keeps the entry data 16-byte aligned.
constexpr int CACHE_HEADER_SIZE = 64;
constexpr int CACHE_NAME_SIZE = 16;  // at most 15 characters kept, zero-terminated

// Owned by the user of a cache entry: the data, or null once the entry was evicted. The cache
// writes it on allocation, when it moves the entry and when it evicts it.
struct CacheHandle {
    void* data;
};

// Makes block (size bytes) the hunk, sets up the cache, registers "flush", and allocates and
// formats the zone. A size below 0 or above what 32-bit marks can address is fatal.
void Memory_Init(void* block, int64_t size);
// Lets go of the block (the caller frees it): hunk, zone and cache are empty and "flush" is
// registered again by the next Memory_Init. Entries' handles are not cleared.
void Memory_Shutdown();

// --- Hunk. Every block is zeroed. Failures of the low end are fatal.
void* Hunk_AllocName(int64_t size, const char* name);
void* Hunk_AllocUnnamed(int64_t size);  // named "unknown"
int Hunk_GetLowMark();
void Hunk_FreeToLowMark(int mark);
// Both drop an active temporary block first.
int Hunk_GetHighMark();
void Hunk_FreeToHighMark(int mark);
// Null (with a console message) when the block does not fit.
void* Hunk_HighAllocName(int64_t size, const char* name);
// The temporary block "temp": valid until the next high allocation, high mark query or free
// to a high mark. Null when it does not fit.
void* Hunk_AllocTemp(int64_t size);
// Walks the low blocks; a damaged header is fatal.
void Hunk_Check();

// --- Zone. Z_Malloc checks the whole zone first, zeroes the block and never returns null.
void* Z_Malloc(int64_t size);
// The first-fit search; null when nothing fits. Tag 0 is fatal.
void* Z_TagMalloc(int64_t size, int tag);
void Z_Free(void* ptr);
// Walks the zone; a damaged list is fatal.
void Z_CheckHeap();

// --- Cache.
// A new entry of size bytes under name, evicting least recently used entries as needed.
void* Cache_Alloc(CacheHandle* handle, int64_t size, const char* name);
// The data, now the most recently used; null when the entry was evicted.
void* Cache_Lookup(CacheHandle* handle);
// Releases the entry; the handle's data becomes null.
void Cache_Free(CacheHandle* handle);
// The "flush" command: frees every entry.
void Cache_FlushAll_f();
// Developer print of the free space between the two hunk ends in MB.
void Cache_ReportFree();

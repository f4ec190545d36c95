// Hunk, zone and cache: the engine's one memory block and the three allocators carved from it.
// The hunk grows from both ends and is freed back to marks; the zone holds small strings and
// short buffers inside one low hunk block; the cache keeps purgeable data in the free space
// between the two ends and evicts the least recently used entry.
// Every size is worked out in 64-bit arithmetic and compared with the free space before it is
// stored in a 32-bit header, so a huge or negative request is refused instead of wrapping.
// Depends on: the system layer (fatal errors), the command table ("flush"), the argument
// store (-zone), the console (reports).
#include "foundation/zone.h"

#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/sys.h"

#include <cinttypes>
#include <climits>
#include <cstddef>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Hunk

struct HunkHeader {
    int32_t sentinel;
    int32_t size;  // whole block, header included
    char name[HUNK_NAME_SIZE];
};
static_assert(sizeof(HunkHeader) == HUNK_HEADER_SIZE);

constexpr int HUNK_ALIGN = 16;

static uint8_t* hunk_base;
static int hunk_total;       // bytes, a multiple of HUNK_ALIGN
static int hunk_low_used;    // from the base upward
static int hunk_high_used;   // from the end downward
static bool hunk_temp_active;
static int hunk_temp_mark;   // high mark taken before the temporary block

static void Cache_ClearBelow(int new_low_used);
static void Cache_ClearAbove(int new_high_used);

// Requests larger than this cannot fit any hunk; clamping them first keeps the rounding
// below from overflowing, and the clamped value still fails every fit test.
constexpr int64_t REQUEST_CLAMP = INT64_C(1) << 40;

static int64_t ClampRequest(int64_t size)
{
    return size > REQUEST_CLAMP ? REQUEST_CLAMP : size;
}

static int64_t RoundDown(int64_t value, int64_t multiple)
{
    return value & ~(multiple - 1);
}

// A request of n bytes takes n rounded up to 16 plus the 16-byte header.
static int64_t Hunk_BlockSize(int64_t size)
{
    return RoundDown(ClampRequest(size) + HUNK_ALIGN - 1, HUNK_ALIGN) + HUNK_HEADER_SIZE;
}

static int64_t Hunk_FreeSpace()
{
    return (int64_t)hunk_total - hunk_low_used - hunk_high_used;
}

static void Hunk_FillHeader(HunkHeader* header, int size, const char* name)
{
    header->sentinel = HUNK_SENTINEL;
    header->size = size;
    // Copied with at most 8 characters; a full-length name has no terminator.
    strncpy(header->name, name ? name : "", HUNK_NAME_SIZE);
}

void* Hunk_AllocName(int64_t size, const char* name)
{
    if (size < 0)
        SysWin_FatalError("Hunk_AllocName: bad size: %" PRId64, size);
    const int64_t block_size = Hunk_BlockSize(size);
    if (block_size > Hunk_FreeSpace())
        SysWin_FatalError("Hunk_AllocName: failed on %" PRId64 " bytes", block_size);

    HunkHeader* header = (HunkHeader*)(hunk_base + hunk_low_used);
    hunk_low_used += (int)block_size;
    // Entries that now lie under the low end are moved up (or evicted) before the block is
    // cleared, so their data is copied out first.
    Cache_ClearBelow(hunk_low_used);
    memset(header, 0, (size_t)block_size);
    Hunk_FillHeader(header, (int)block_size, name);
    return header + 1;
}

void* Hunk_AllocUnnamed(int64_t size)
{
    return Hunk_AllocName(size, "unknown");
}

int Hunk_GetLowMark()
{
    return hunk_low_used;
}

void Hunk_FreeToLowMark(int mark)
{
    if (mark < 0 || mark > hunk_low_used)
        SysWin_FatalError("Hunk_FreeToLowMark: bad mark %i", mark);
    memset(hunk_base + mark, 0, (size_t)(hunk_low_used - mark));
    hunk_low_used = mark;
}

static void Hunk_DropTemp()
{
    if (!hunk_temp_active)
        return;
    hunk_temp_active = false;
    Hunk_FreeToHighMark(hunk_temp_mark);
}

int Hunk_GetHighMark()
{
    Hunk_DropTemp();
    return hunk_high_used;
}

void Hunk_FreeToHighMark(int mark)
{
    Hunk_DropTemp();
    if (mark < 0 || mark > hunk_high_used)
        SysWin_FatalError("Hunk_FreeToHighMark: bad mark %i", mark);
    memset(hunk_base + hunk_total - hunk_high_used, 0, (size_t)(hunk_high_used - mark));
    hunk_high_used = mark;
}

void* Hunk_HighAllocName(int64_t size, const char* name)
{
    if (size < 0)
        SysWin_FatalError("Hunk_HighAllocName: bad size: %" PRId64, size);
    Hunk_DropTemp();
    const int64_t block_size = Hunk_BlockSize(size);
    if (block_size > Hunk_FreeSpace()) {
        Console_Printf("Hunk_HighAlloc: failed on %" PRId64 " bytes\n", block_size);
        return nullptr;
    }
    hunk_high_used += (int)block_size;
    Cache_ClearAbove(hunk_high_used);

    HunkHeader* header = (HunkHeader*)(hunk_base + hunk_total - hunk_high_used);
    memset(header, 0, (size_t)block_size);
    Hunk_FillHeader(header, (int)block_size, name);
    return header + 1;
}

void* Hunk_AllocTemp(int64_t size)
{
    // A negative size would round to a valid small block and hide the caller's fault.
    if (size < 0)
        SysWin_FatalError("Hunk_AllocTemp: bad size: %" PRId64, size);
    Hunk_DropTemp();
    hunk_temp_mark = Hunk_GetHighMark();
    void* block = Hunk_HighAllocName(RoundDown(ClampRequest(size) + HUNK_ALIGN - 1, HUNK_ALIGN),
                                     "temp");
    hunk_temp_active = true;
    return block;
}

void Hunk_Check()
{
    int offset = 0;
    while (offset < hunk_low_used) {
        const HunkHeader* header = (const HunkHeader*)(hunk_base + offset);
        if (header->sentinel != HUNK_SENTINEL)
            SysWin_FatalError("Hunk_Check: trahsed sentinal");
        // A size off the 16-byte grid would put the next header where no block starts.
        if (header->size < HUNK_HEADER_SIZE || header->size % HUNK_ALIGN != 0 ||
            (int64_t)offset + header->size > hunk_total)
            SysWin_FatalError("Hunk_Check: bad size");
        offset += header->size;
    }
}

// ---------------------------------------------------------------------------------------------
// Zone
//
// Blocks link to each other by byte offsets from the zone's start, so that the header stays
// six 32-bit words on a 64-bit host. The list head sits inside the zone header at offset 4;
// every real block starts on an 8-byte boundary at offset 32 or beyond.

struct ZoneBlock {
    int32_t size;  // header and trailer included
    int32_t tag;   // 0 free; the list head is 1 so that it is never merged
    int32_t id;    // ZONE_ID, 0 for the list head
    int32_t next;  // offsets from the zone's start
    int32_t prev;
    int32_t spare;
};
static_assert(sizeof(ZoneBlock) == ZONE_BLOCK_HEADER_SIZE);

struct ZoneHeader {
    int32_t size;
    ZoneBlock blocklist;
    int32_t rover;
};
static_assert(sizeof(ZoneHeader) == ZONE_HEADER_SIZE);

constexpr int ZONE_ALIGN = 8;
constexpr int ZONE_TRAILER_SIZE = 4;
constexpr int ZONE_HEAD_OFFSET = (int)offsetof(ZoneHeader, blocklist);
// The smallest block there is: a 0-byte request, (0 + 35) with the low three bits cleared.
constexpr int ZONE_MIN_BLOCK = 32;

static ZoneHeader* mainzone;

// The zone comes with Memory_Init; a call before it is a start-up order fault.
static void Z_RequireZone(const char* function)
{
    if (!mainzone)
        SysWin_FatalError("%s: the zone is not set up", function);
}

static ZoneBlock* Z_Block(int32_t offset)
{
    return (ZoneBlock*)((uint8_t*)mainzone + offset);
}

static int32_t Z_Offset(const ZoneBlock* block)
{
    return (int32_t)((const uint8_t*)block - (const uint8_t*)mainzone);
}

// A request of n bytes takes (n + 24 + 4 + 7) with the low three bits cleared.
static int64_t Z_BlockSize(int64_t size)
{
    return RoundDown(ClampRequest(size) + ZONE_BLOCK_HEADER_SIZE + ZONE_TRAILER_SIZE +
                         ZONE_ALIGN - 1,
                     ZONE_ALIGN);
}

static void Z_InitZone(ZoneHeader* zone, int size)
{
    mainzone = zone;
    zone->size = size;
    zone->blocklist.size = 0;
    zone->blocklist.tag = 1;
    zone->blocklist.id = 0;
    zone->blocklist.spare = 0;

    ZoneBlock* block = Z_Block(ZONE_HEADER_SIZE);
    zone->blocklist.next = zone->blocklist.prev = ZONE_HEADER_SIZE;
    zone->rover = ZONE_HEADER_SIZE;
    block->size = size - ZONE_HEADER_SIZE;
    block->tag = 0;
    block->id = ZONE_ID;
    block->next = block->prev = ZONE_HEAD_OFFSET;
    block->spare = 0;
}

void* Z_TagMalloc(int64_t size, int tag)
{
    Z_RequireZone("Z_TagMalloc");
    if (tag == 0)
        SysWin_FatalError("Z_TagMalloc: tried to use a 0 tag");
    if (size < 0)
        SysWin_FatalError("Z_TagMalloc: bad size: %" PRId64, size);
    const int64_t wanted = Z_BlockSize(size);
    if (wanted > mainzone->size)
        return nullptr;
    const int block_size = (int)wanted;

    // First fit from the rover; the walk gives up when it comes round to the block before it.
    ZoneBlock* base = Z_Block(mainzone->rover);
    ZoneBlock* rover = base;
    const ZoneBlock* start = Z_Block(base->prev);
    do {
        if (rover == start)
            return nullptr;
        if (rover->tag)
            base = rover = Z_Block(rover->next);
        else
            rover = Z_Block(rover->next);
    } while (base->tag || base->size < block_size);

    const int extra = base->size - block_size;
    if (extra > ZONE_MIN_FRAGMENT) {
        ZoneBlock* rest = (ZoneBlock*)((uint8_t*)base + block_size);
        rest->size = extra;
        rest->tag = 0;
        rest->id = ZONE_ID;
        rest->spare = 0;
        rest->prev = Z_Offset(base);
        rest->next = base->next;
        Z_Block(rest->next)->prev = Z_Offset(rest);
        base->next = Z_Offset(rest);
        base->size = block_size;
    }
    base->tag = tag;
    mainzone->rover = base->next;
    base->id = ZONE_ID;
    const int32_t trailer = ZONE_ID;
    memcpy((uint8_t*)base + base->size - ZONE_TRAILER_SIZE, &trailer, sizeof trailer);
    return base + 1;
}

void* Z_Malloc(int64_t size)
{
    Z_CheckHeap();
    void* block = Z_TagMalloc(size, 1);
    if (!block)
        SysWin_FatalError("Z_Malloc: failed on allocation of %" PRId64 " bytes", size);
    memset(block, 0, (size_t)size);
    return block;
}

// Only offsets where a block header could start are read: a pointer from outside the zone,
// from the middle of a block or off the 8-byte grid is not a zone block.
static bool Z_IsBlockOffset(int64_t offset)
{
    return offset >= ZONE_HEADER_SIZE && offset % ZONE_ALIGN == 0 &&
           offset + ZONE_MIN_BLOCK <= mainzone->size;
}

void Z_Free(void* ptr)
{
    if (!ptr)
        SysWin_FatalError("Z_Free: NULL pointer");
    Z_RequireZone("Z_Free");
    const int64_t offset =
        (int64_t)((uintptr_t)ptr - (uintptr_t)mainzone) - ZONE_BLOCK_HEADER_SIZE;
    if ((uintptr_t)ptr < (uintptr_t)mainzone || !Z_IsBlockOffset(offset) ||
        Z_Block((int32_t)offset)->id != ZONE_ID) {
        Console_DevPrintf("Z_Free: freed a pointer without ZONEID\n");
        return;
    }
    ZoneBlock* block = Z_Block((int32_t)offset);
    if (block->tag == 0)
        SysWin_FatalError("Z_Free: freed a freed pointer");
    // Data that happens to hold the identifier where a header would be is no block: a real
    // one is linked both ways with its neighbours.
    const bool prev_ok = block->prev == ZONE_HEAD_OFFSET || Z_IsBlockOffset(block->prev);
    const bool next_ok = block->next == ZONE_HEAD_OFFSET || Z_IsBlockOffset(block->next);
    if (!prev_ok || !next_ok || Z_Block(block->prev)->next != (int32_t)offset ||
        Z_Block(block->next)->prev != (int32_t)offset) {
        Console_DevPrintf("Z_Free: freed a pointer without ZONEID\n");
        return;
    }

    block->tag = 0;
    ZoneBlock* other = Z_Block(block->prev);
    if (!other->tag) {
        // Merge into the free block before this one.
        other->size += block->size;
        other->next = block->next;
        Z_Block(other->next)->prev = Z_Offset(other);
        if (mainzone->rover == Z_Offset(block))
            mainzone->rover = Z_Offset(other);
        block = other;
    }
    other = Z_Block(block->next);
    if (!other->tag) {
        // Merge the free block after this one into it.
        block->size += other->size;
        block->next = other->next;
        Z_Block(block->next)->prev = Z_Offset(block);
        if (mainzone->rover == Z_Offset(other))
            mainzone->rover = Z_Offset(block);
    }
}

void Z_CheckHeap()
{
    Z_RequireZone("Z_CheckHeap");
    // Every link is checked before it is followed, and sizes are at least one smallest block,
    // so a damaged list stops here instead of sending the walk outside the zone.
    int32_t offset = mainzone->blocklist.next;
    if (!Z_IsBlockOffset(offset))
        SysWin_FatalError("Z_CheckHeap: block size does not touch the next block\n");
    for (;;) {
        const ZoneBlock* block = Z_Block(offset);
        const int64_t end = (int64_t)offset + block->size;
        if (block->size < ZONE_MIN_BLOCK || block->size % ZONE_ALIGN != 0 ||
            end > mainzone->size)
            SysWin_FatalError("Z_CheckHeap: block size does not touch the next block\n");
        if (block->next == ZONE_HEAD_OFFSET) {
            // The last block ends where the zone ends.
            if (end != mainzone->size)
                SysWin_FatalError("Z_CheckHeap: block size does not touch the next block\n");
            if (mainzone->blocklist.prev != offset)
                SysWin_FatalError("Z_CheckHeap: next block doesn't have proper back link\n");
            break;
        }
        if (end != block->next || !Z_IsBlockOffset(block->next))
            SysWin_FatalError("Z_CheckHeap: block size does not touch the next block\n");
        const ZoneBlock* next = Z_Block(block->next);
        if (next->prev != offset)
            SysWin_FatalError("Z_CheckHeap: next block doesn't have proper back link\n");
        if (!block->tag && !next->tag)
            SysWin_FatalError("Z_CheckHeap: two consecutive free blocks\n");
        offset = block->next;
    }
    const int32_t rover = mainzone->rover;
    if (rover != ZONE_HEAD_OFFSET && !Z_IsBlockOffset(rover))
        SysWin_FatalError("Z_CheckHeap: block size does not touch the next block\n");
}

// ---------------------------------------------------------------------------------------------
// Cache

struct CacheEntry {
    int32_t size;  // header included
    int32_t spare;
    CacheHandle* user;
    char name[CACHE_NAME_SIZE];
    CacheEntry* prev;  // address order; the head closes the circle
    CacheEntry* next;
    CacheEntry* lru_prev;  // recency order; the head's lru_next side is the most recent
    CacheEntry* lru_next;
};
static_assert(sizeof(CacheEntry) == CACHE_HEADER_SIZE);

constexpr int CACHE_ALIGN = 16;

// Linked to itself from the start, so that a cache call before Memory_Init finds it empty.
static CacheEntry cache_head = {0, 0, nullptr, {}, &cache_head, &cache_head, &cache_head, &cache_head};

static bool Cache_IsEmpty()
{
    return cache_head.next == &cache_head;
}

static void Cache_UnlinkLRU(CacheEntry* entry)
{
    if (!entry->lru_next || !entry->lru_prev)
        SysWin_FatalError("Cache_UnlinkLRU: NULL link");
    entry->lru_next->lru_prev = entry->lru_prev;
    entry->lru_prev->lru_next = entry->lru_next;
    entry->lru_prev = entry->lru_next = nullptr;
}

static void Cache_MakeLRU(CacheEntry* entry)
{
    if (entry->lru_next || entry->lru_prev)
        SysWin_FatalError("Cache_MakeLRU: active link");
    cache_head.lru_next->lru_prev = entry;
    entry->lru_next = cache_head.lru_next;
    entry->lru_prev = &cache_head;
    cache_head.lru_next = entry;
}

static CacheEntry* Cache_NewEntry(uint8_t* where, int size)
{
    CacheEntry* entry = (CacheEntry*)where;
    memset(entry, 0, sizeof *entry);
    entry->size = size;
    return entry;
}

static void Cache_LinkBefore(CacheEntry* entry, CacheEntry* before)
{
    entry->next = before;
    entry->prev = before->prev;
    before->prev->next = entry;
    before->prev = entry;
    Cache_MakeLRU(entry);
}

// Places a new entry of size bytes (header included) in the free space between the hunk's
// ends: the first gap in address order that holds it, else after the last entry. With
// no_bottom the gap below the first entry is not considered.
static CacheEntry* Cache_TryAlloc(int64_t size, bool no_bottom)
{
    uint8_t* const low_end = hunk_base + hunk_low_used;
    uint8_t* const high_start = hunk_base + hunk_total - hunk_high_used;

    if (!no_bottom && Cache_IsEmpty()) {
        if (size > Hunk_FreeSpace())
            SysWin_FatalError("Cache_TryAlloc: %" PRId64 " is greater then free hunk", size);
        CacheEntry* entry = Cache_NewEntry(low_end, (int)size);
        Cache_LinkBefore(entry, &cache_head);
        return entry;
    }

    uint8_t* candidate = low_end;
    for (CacheEntry* existing = cache_head.next; existing != &cache_head;
         existing = existing->next) {
        if (!no_bottom || existing != cache_head.next) {
            if ((uint8_t*)existing - candidate >= size) {
                CacheEntry* entry = Cache_NewEntry(candidate, (int)size);
                Cache_LinkBefore(entry, existing);
                return entry;
            }
        }
        candidate = (uint8_t*)existing + existing->size;
    }
    if (high_start - candidate >= size) {
        CacheEntry* entry = Cache_NewEntry(candidate, (int)size);
        Cache_LinkBefore(entry, &cache_head);
        return entry;
    }
    return nullptr;
}

void Cache_Free(CacheHandle* handle)
{
    if (!handle->data)
        SysWin_FatalError("Cache_Free: not allocated");
    CacheEntry* entry = (CacheEntry*)handle->data - 1;
    entry->prev->next = entry->next;
    entry->next->prev = entry->prev;
    entry->next = entry->prev = nullptr;
    handle->data = nullptr;
    Cache_UnlinkLRU(entry);
}

// Moves an entry out of the way of a growing hunk end, or evicts it when no place is left.
static void Cache_Relocate(CacheEntry* entry)
{
    CacheEntry* moved = Cache_TryAlloc(entry->size, true);
    CacheHandle* user = entry->user;
    if (!moved) {
        Cache_Free(user);
        return;
    }
    // The new place never overlaps the old one: it is a gap between entries or lies past the
    // end of the entry being moved.
    memcpy(moved + 1, entry + 1, (size_t)entry->size - sizeof(CacheEntry));
    moved->user = user;
    memcpy(moved->name, entry->name, sizeof moved->name);
    Cache_Free(user);
    user->data = moved + 1;
}

static void Cache_ClearBelow(int new_low_used)
{
    uint8_t* const low_end = hunk_base + new_low_used;
    while (!Cache_IsEmpty() && (uint8_t*)cache_head.next < low_end)
        Cache_Relocate(cache_head.next);
}

static void Cache_ClearAbove(int new_high_used)
{
    uint8_t* const high_start = hunk_base + hunk_total - new_high_used;
    const CacheEntry* previous = nullptr;
    while (!Cache_IsEmpty()) {
        CacheEntry* last = cache_head.prev;
        if ((uint8_t*)last + last->size <= high_start)
            return;
        if (last == previous) {
            // It came back to the same place: there is no room for it elsewhere.
            Cache_Free(last->user);
        } else {
            Cache_Relocate(last);
            previous = last;
        }
    }
}

static int64_t Cache_EntrySize(int64_t size)
{
    return RoundDown(ClampRequest(size) + CACHE_HEADER_SIZE + CACHE_ALIGN - 1, CACHE_ALIGN);
}

void* Cache_Lookup(CacheHandle* handle)
{
    if (!handle->data)
        return nullptr;
    CacheEntry* entry = (CacheEntry*)handle->data - 1;
    Cache_UnlinkLRU(entry);
    Cache_MakeLRU(entry);
    return handle->data;
}

void* Cache_Alloc(CacheHandle* handle, int64_t size, const char* name)
{
    if (handle->data)
        SysWin_FatalError("Cache_Alloc: allready allocated");
    if (size <= 0)
        SysWin_FatalError("Cache_Alloc: size %" PRId64, size);
    const int64_t entry_size = Cache_EntrySize(size);

    for (;;) {
        CacheEntry* entry = Cache_TryAlloc(entry_size, false);
        if (entry) {
            strncpy(entry->name, name ? name : "", CACHE_NAME_SIZE - 1);
            handle->data = entry + 1;
            entry->user = handle;
            break;
        }
        // Evict the least recently used entry and try again.
        if (cache_head.lru_prev == &cache_head)
            SysWin_FatalError("Cache_Alloc: out of memory");
        Cache_Free(cache_head.lru_prev->user);
    }
    return Cache_Lookup(handle);
}

void Cache_FlushAll_f()
{
    while (!Cache_IsEmpty())
        Cache_Free(cache_head.next->user);
}

void Cache_ReportFree()
{
    Console_DevPrintf("%4.1f megabyte data cache\n", (double)Hunk_FreeSpace() / (1024 * 1024));
}

// "flush" is registered by the first set-up only: a second set-up of the memory (a test
// starting over without emptying the command table) must not register it again.
static bool cache_flush_registered;

static void Cache_Setup()
{
    cache_head.next = cache_head.prev = &cache_head;
    cache_head.lru_next = cache_head.lru_prev = &cache_head;
    if (!cache_flush_registered) {
        cache_flush_registered = true;
        Cmd_AddCommand("flush", Cache_FlushAll_f);
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up

// The zone size in bytes: 1 MB, or the KB count after -zone.
static int Memory_ZoneSize()
{
    const int index = Args_Find("-zone");
    if (!index)
        return ZONE_DEFAULT_SIZE;
    if (index + 1 >= args_count)
        SysWin_FatalError("Memory_Init: you must specify a size in KB after -zone");
    const int64_t kilobytes = COM_ParseInt(args_values[index + 1]);
    const int64_t bytes = kilobytes * 1024;
    // Worked out in 64 bits: a count whose bytes do not fit a 32-bit size is refused rather
    // than wrapped into a small or negative zone.
    if (kilobytes <= 0 || bytes > INT_MAX)
        SysWin_FatalError("Memory_Init: bad zone size of %" PRId64 " KB after -zone", kilobytes);
    return (int)bytes;
}

void Memory_Init(void* block, int64_t size)
{
    // Marks and block sizes are 32-bit, so the hunk can address at most 2 GB.
    if (!block || size < 0 || size > INT_MAX)
        SysWin_FatalError("Memory_Init: cannot use a memory block of %" PRId64 " bytes", size);
    // The hunk starts on the first 16-byte boundary of the block, whatever guard bytes the
    // debug allocator put in front of it, so every header lies on its natural alignment.
    const uintptr_t start = ((uintptr_t)block + HUNK_ALIGN - 1) & ~(uintptr_t)(HUNK_ALIGN - 1);
    const int64_t skipped = (int64_t)(start - (uintptr_t)block);
    hunk_base = (uint8_t*)start;
    hunk_total = size > skipped ? (int)RoundDown(size - skipped, HUNK_ALIGN) : 0;
    hunk_low_used = 0;
    hunk_high_used = 0;
    hunk_temp_active = false;
    hunk_temp_mark = 0;

    Cache_Setup();

    const int zone_size = Memory_ZoneSize();
    Z_InitZone((ZoneHeader*)Hunk_AllocName(zone_size, "zone"), zone_size);
}

void Memory_Shutdown()
{
    hunk_base = nullptr;
    hunk_total = 0;
    hunk_low_used = 0;
    hunk_high_used = 0;
    hunk_temp_active = false;
    hunk_temp_mark = 0;
    mainzone = nullptr;
    cache_head.next = cache_head.prev = &cache_head;
    cache_head.lru_next = cache_head.lru_prev = &cache_head;
    cache_flush_registered = false;
}

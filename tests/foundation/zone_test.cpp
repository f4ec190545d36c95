// Hunk, zone and cache: block sizes, marks and temporary blocks, the zone's first fit and its
// damage checks, cache eviction and relocation, and refused sizes, each checked against a
// small model of what must be live under seeded random sequences.
#include "foundation/zone.h"

#include "foundation/common.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr int64_t MB = 1024 * 1024;

// One memory block per test, made the hunk with the given command line.
class Memory : public ::testing::Test {
protected:
    void Start(int64_t size, std::vector<const char*> args = {}, int misalign = 0)
    {
        args.insert(args.begin(), "");
        arguments_ = args;
        Args_Init((int)arguments_.size(), arguments_.data());
        block_.assign((size_t)size + misalign, 0xEE);
        Memory_Init(block_.data() + misalign, size);
    }

    std::vector<uint8_t> block_;
    std::vector<const char*> arguments_;
};

void Fill(void* p, int64_t length, uint8_t seed)
{
    for (int64_t i = 0; i < length; ++i)
        ((uint8_t*)p)[i] = (uint8_t)(seed + i * 7);
}

bool Holds(const void* p, int64_t length, uint8_t seed)
{
    for (int64_t i = 0; i < length; ++i)
        if (((const uint8_t*)p)[i] != (uint8_t)(seed + i * 7))
            return false;
    return true;
}

bool AllZero(const void* p, int64_t length)
{
    for (int64_t i = 0; i < length; ++i)
        if (((const uint8_t*)p)[i] != 0)
            return false;
    return true;
}

// The zone's capacity for one request, from the size of a fresh zone: its header and one
// block header and trailer come off, and the rounding leaves nothing over.
int64_t ZoneCapacity(int64_t zone_size)
{
    return zone_size - ZONE_HEADER_SIZE - ZONE_BLOCK_HEADER_SIZE - 4;
}

// ---------------------------------------------------------------------------------------------
// Hunk

TEST_F(Memory, HunkBlocksTakeTheirRoundedSizeAndComeZeroedAndAligned)
{
    struct Case {
        int64_t request;
        int taken;
    } cases[] = {{0, 16}, {1, 32}, {15, 32}, {16, 32}, {17, 48}, {100, 128}, {4096, 4112}};
    Start(2 * MB, {"-zone", "64"}, 3);  // a block off the 16-byte grid
    for (const Case& c : cases) {
        const int before = Hunk_GetLowMark();
        uint8_t* p = (uint8_t*)Hunk_AllocName(c.request, "case");
        EXPECT_EQ(Hunk_GetLowMark() - before, c.taken) << c.request;
        EXPECT_EQ((uintptr_t)p % 16, 0u) << c.request;
        EXPECT_TRUE(AllZero(p, c.request));
        Fill(p, c.request, 1);

        const int high_before = Hunk_GetHighMark();
        uint8_t* q = (uint8_t*)Hunk_HighAllocName(c.request, "high");
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(Hunk_GetHighMark() - high_before, c.taken) << c.request;
        EXPECT_EQ((uintptr_t)q % 16, 0u);
        EXPECT_TRUE(AllZero(q, c.request));
    }
    Hunk_Check();
}

TEST_F(Memory, HunkNamesAreKeptToEightCharacters)
{
    Start(2 * MB, {"-zone", "64"});
    const char* name_of_9 = "levelmark";
    uint8_t* p = (uint8_t*)Hunk_AllocName(0, name_of_9);
    EXPECT_EQ(memcmp(p - 8, "levelmar", 8), 0);
    uint8_t* q = (uint8_t*)Hunk_AllocUnnamed(0);
    EXPECT_EQ(memcmp(q - 8, "unknown\0", 8), 0);
    EXPECT_EQ(q - p, 16);  // a 0-byte block is a header only
}

TEST_F(Memory, FreeingToAMarkZeroesTheReleasedBytes)
{
    Start(2 * MB, {"-zone", "64"});
    const int low_mark = Hunk_GetLowMark();
    uint8_t* low = (uint8_t*)Hunk_AllocName(1000, "low");
    Fill(low, 1000, 9);
    Hunk_FreeToLowMark(low_mark);
    EXPECT_EQ(Hunk_GetLowMark(), low_mark);
    EXPECT_TRUE(AllZero(low - 16, 1016));

    const int high_mark = Hunk_GetHighMark();
    uint8_t* high = (uint8_t*)Hunk_HighAllocName(1000, "high");
    Fill(high, 1000, 9);
    Hunk_FreeToHighMark(high_mark);
    EXPECT_EQ(Hunk_GetHighMark(), high_mark);
    EXPECT_TRUE(AllZero(high - 16, 1016));
}

// Each later use of the high end drops an active temporary block.
TEST_F(Memory, TemporaryBlockLastsUntilTheNextHighEndUse)
{
    enum Use { HIGH_ALLOC, HIGH_MARK, FREE_TO_HIGH_MARK, ANOTHER_TEMP };
    for (Use use : {HIGH_ALLOC, HIGH_MARK, FREE_TO_HIGH_MARK, ANOTHER_TEMP}) {
        Start(2 * MB, {"-zone", "64"});
        Hunk_HighAllocName(100, "keep");
        const int mark = Hunk_GetHighMark();
        uint8_t* temp = (uint8_t*)Hunk_AllocTemp(5000);
        ASSERT_NE(temp, nullptr);
        Fill(temp, 5000, 3);
        switch (use) {
        case HIGH_ALLOC: {
            // The new block takes the temporary block's place, zeroed.
            uint8_t* p = (uint8_t*)Hunk_HighAllocName(5000, "next");
            EXPECT_EQ(p, temp);
            EXPECT_TRUE(AllZero(p, 5000));
            EXPECT_EQ(Hunk_GetHighMark(), mark + 5024);
            break;
        }
        case HIGH_MARK:
            EXPECT_EQ(Hunk_GetHighMark(), mark);
            EXPECT_TRUE(AllZero(temp, 5000));
            break;
        case FREE_TO_HIGH_MARK:
            Hunk_FreeToHighMark(mark);
            EXPECT_EQ(Hunk_GetHighMark(), mark);
            break;
        case ANOTHER_TEMP: {
            uint8_t* again = (uint8_t*)Hunk_AllocTemp(5000);
            EXPECT_EQ(again, temp);
            EXPECT_TRUE(AllZero(again, 5000));
            EXPECT_EQ(Hunk_GetHighMark(), mark);
            break;
        }
        }
        // The low end never sees the temporary block.
        Hunk_Check();
    }
}

TEST_F(Memory, HighAllocationThatDoesNotFitReturnsNull)
{
    Start(2 * MB, {"-zone", "64"});
    const int64_t free_space = 2 * MB - Hunk_GetLowMark();
    EXPECT_EQ(Hunk_HighAllocName(free_space, "big"), nullptr);  // the header does not fit
    EXPECT_EQ(Hunk_AllocTemp(INT64_MAX), nullptr);
    EXPECT_NE(Hunk_HighAllocName(free_space - 16, "fits"), nullptr);
    EXPECT_EQ(Hunk_GetHighMark(), free_space);
}

// Random low and high allocations and frees to earlier marks, against a list of the blocks
// that must still be live and hold what was written into them.
TEST_F(Memory, HunkRandomSequenceKeepsLiveBlocksIntact)
{
    struct Live {
        uint8_t* data;
        int64_t size;
        uint8_t seed;
        int mark_before;
    };
    Start(4 * MB, {"-zone", "64"});
    std::mt19937 rng(1234);
    std::vector<Live> low, high;
    const int low_floor = Hunk_GetLowMark();
    for (int step = 0; step < 3000; ++step) {
        const int op = (int)(rng() % 6);
        const int64_t size = rng() % 3000;
        const uint8_t seed = (uint8_t)rng();
        if (op <= 1) {
            Live b{nullptr, size, seed, Hunk_GetLowMark()};
            b.data = (uint8_t*)Hunk_AllocName(size, "low");
            ASSERT_TRUE(AllZero(b.data, size));
            Fill(b.data, size, seed);
            low.push_back(b);
        } else if (op == 2 && !low.empty()) {
            const size_t keep = rng() % low.size();
            Hunk_FreeToLowMark(low[keep].mark_before);
            low.resize(keep);
        } else if (op == 3) {
            Live b{nullptr, size, seed, Hunk_GetHighMark()};
            b.data = (uint8_t*)Hunk_HighAllocName(size, "high");
            if (b.data) {
                ASSERT_TRUE(AllZero(b.data, size));
                Fill(b.data, size, seed);
                high.push_back(b);
            }
        } else if (op == 4 && !high.empty()) {
            const size_t keep = rng() % high.size();
            Hunk_FreeToHighMark(high[keep].mark_before);
            high.resize(keep);
        } else if (op == 5) {
            uint8_t* temp = (uint8_t*)Hunk_AllocTemp(size);
            if (temp)
                Fill(temp, size, seed);
        }
        if (Hunk_GetLowMark() > 3 * MB) {
            Hunk_FreeToLowMark(low_floor);
            low.clear();
        }
        Hunk_Check();
        for (const Live& b : low)
            ASSERT_TRUE(Holds(b.data, b.size, b.seed)) << "step " << step;
        for (const Live& b : high)
            ASSERT_TRUE(Holds(b.data, b.size, b.seed)) << "step " << step;
    }
}

// ---------------------------------------------------------------------------------------------
// Zone

TEST_F(Memory, ZoneBlocksTakeTheirRoundedSize)
{
    struct Case {
        int64_t request;
        int taken;
    } cases[] = {{0, 32}, {1, 32}, {4, 32}, {5, 40}, {12, 40}, {13, 48}, {100, 128}};
    Start(2 * MB, {"-zone", "64"});
    for (const Case& c : cases) {
        // First fit in a fresh zone puts the next block right after this one.
        uint8_t* a = (uint8_t*)Z_Malloc(c.request);
        uint8_t* b = (uint8_t*)Z_Malloc(1);
        EXPECT_EQ(b - a, c.taken) << c.request;
        EXPECT_EQ((uintptr_t)a % 8, 0u);
        Z_Free(a);
        Z_Free(b);
        Z_CheckHeap();
    }
}

TEST_F(Memory, ZoneSizeComesFromTheCommandLine)
{
    struct Case {
        const char* kilobytes;
        int64_t zone_size;
    } cases[] = {{nullptr, ZONE_DEFAULT_SIZE}, {"2048", 2 * MB}, {"64", 64 * 1024}};
    for (const Case& c : cases) {
        if (c.kilobytes) {
            Start(4 * MB, {"-zone", c.kilobytes});
        } else {
            Start(4 * MB);
        }
        // Exactly one request of the full capacity fits; one byte more does not.
        EXPECT_EQ(Z_TagMalloc(ZoneCapacity(c.zone_size) + 1, 1), nullptr);
        void* all = Z_TagMalloc(ZoneCapacity(c.zone_size), 1);
        EXPECT_NE(all, nullptr);
        EXPECT_EQ(Z_TagMalloc(0, 1), nullptr);
        Z_Free(all);
        Z_CheckHeap();
    }
}

// A free block is split only when more than 64 bytes would be left over.
TEST_F(Memory, ZoneSplitsOnlyWhenMoreThan64BytesRemain)
{
    struct Case {
        int remainder;
        bool split;
    } cases[] = {{64, false}, {72, true}};
    for (const Case& c : cases) {
        Start(2 * MB, {"-zone", "64"});
        const int64_t capacity = ZoneCapacity(64 * 1024);
        void* first = Z_TagMalloc(capacity - c.remainder, 1);
        ASSERT_NE(first, nullptr);
        void* rest = Z_TagMalloc(0, 1);
        EXPECT_EQ(rest != nullptr, c.split) << c.remainder;
        Z_CheckHeap();
    }
}

TEST_F(Memory, ZoneFreeOfAPointerThatIsNoBlockIsIgnored)
{
    Start(2 * MB, {"-zone", "64"});
    uint8_t* a = (uint8_t*)Z_Malloc(200);
    uint8_t* b = (uint8_t*)Z_Malloc(200);
    Fill(b, 200, 5);
    // Data that looks like a header (in use, the zone identifier) but is not linked in.
    int32_t lookalike[6] = {64, 1, ZONE_ID, 12345, 8, 0};
    memcpy(a + 40, lookalike, sizeof lookalike);
    uint8_t outside[64] = {};
    for (uint8_t* p : {a + 8, a + 3, a + 100, a + 104, a + 64, outside + 32})
        Z_Free(p);
    Z_CheckHeap();
    EXPECT_TRUE(Holds(b, 200, 5));
    Z_Free(a);  // still a live block
    Z_Free(b);
    Z_CheckHeap();
    EXPECT_NE(Z_TagMalloc(ZoneCapacity(64 * 1024), 1), nullptr);
}

// Random allocations and frees, against the set of blocks that must be live: blocks stay
// inside the zone, never overlap, keep their contents, and freeing everything merges the zone
// back into one block.
TEST_F(Memory, ZoneRandomSequenceMatchesModel)
{
    struct Live {
        uint8_t* data;
        int64_t size;
        uint8_t seed;
    };
    Start(2 * MB, {"-zone", "96"});
    // The zone is the low end's only large block.
    const uint8_t* zone_lo = block_.data();
    const uint8_t* zone_hi = block_.data() + Hunk_GetLowMark();
    std::mt19937 rng(99);
    std::vector<Live> live;
    for (int step = 0; step < 4000; ++step) {
        if (live.empty() || rng() % 100 < 55) {
            const int64_t size = (rng() % 4 == 0) ? rng() % 2000 : rng() % 120;
            void* p = Z_TagMalloc(size, 1);
            if (p) {
                Fill(p, size, (uint8_t)step);
                live.push_back({(uint8_t*)p, size, (uint8_t)step});
            }
        } else {
            const size_t i = rng() % live.size();
            Z_Free(live[i].data);
            live.erase(live.begin() + (long)i);
        }
        Z_CheckHeap();
        std::vector<Live> sorted = live;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Live& x, const Live& y) { return x.data < y.data; });
        for (size_t i = 0; i < sorted.size(); ++i) {
            const Live& b = sorted[i];
            ASSERT_TRUE(b.data >= zone_lo && b.data + b.size <= zone_hi);
            ASSERT_TRUE(Holds(b.data, b.size, b.seed)) << "step " << step;
            if (i + 1 < sorted.size()) {  // the next header follows this block's data
                ASSERT_LE(b.data + b.size + 4 + ZONE_BLOCK_HEADER_SIZE, sorted[i + 1].data);
            }
        }
    }
    for (const Live& b : live)
        Z_Free(b.data);
    Z_CheckHeap();
    EXPECT_NE(Z_TagMalloc(ZoneCapacity(96 * 1024), 1), nullptr);
}

TEST_F(Memory, ZoneMallocZeroesWhatItHandsOut)
{
    Start(2 * MB, {"-zone", "64"});
    uint8_t* a = (uint8_t*)Z_Malloc(300);
    Fill(a, 300, 1);
    Z_Free(a);
    uint8_t* b = (uint8_t*)Z_Malloc(300);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(AllZero(b, 300));
}

// ---------------------------------------------------------------------------------------------
// Cache

// Entries of this many data bytes take exactly 10000 bytes of the cache.
constexpr int64_t ENTRY_DATA = 10000 - CACHE_HEADER_SIZE;

TEST_F(Memory, CacheEvictsTheLeastRecentlyUsedEntryFirst)
{
    Start(256 * 1024, {"-zone", "64"});
    // A high block leaves room for exactly four entries between the hunk's ends.
    const int64_t free_space = 256 * 1024 - Hunk_GetLowMark();
    ASSERT_NE(Hunk_HighAllocName(free_space - 40000 - 16, "pad"), nullptr);
    CacheHandle h[6] = {};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(Cache_Alloc(&h[i], ENTRY_DATA, "entry"), nullptr);
        Fill(h[i].data, ENTRY_DATA, (uint8_t)i);
    }
    // Use order now: 1, 2, 0, 3 from the least recent.
    Cache_Lookup(&h[3]);
    Cache_Lookup(&h[0]);
    Cache_Lookup(&h[3]);

    ASSERT_NE(Cache_Alloc(&h[4], ENTRY_DATA, "fifth"), nullptr);
    Fill(h[4].data, ENTRY_DATA, 9);
    EXPECT_EQ(h[1].data, nullptr);
    EXPECT_NE(h[0].data, nullptr);
    EXPECT_NE(h[2].data, nullptr);
    EXPECT_NE(h[3].data, nullptr);

    // An entry of twice the size: eviction follows recency, not position. Freeing 2 and 0
    // leaves two separate gaps, so 3 goes as well; the new fifth entry stays.
    ASSERT_NE(Cache_Alloc(&h[5], 2 * ENTRY_DATA, "double"), nullptr);
    EXPECT_EQ(h[2].data, nullptr);
    EXPECT_EQ(h[0].data, nullptr);
    EXPECT_EQ(h[3].data, nullptr);
    ASSERT_NE(h[4].data, nullptr);
    EXPECT_TRUE(Holds(h[4].data, ENTRY_DATA, 9));
}

TEST_F(Memory, CacheEntriesMoveOutOfTheWayOfAGrowingHunk)
{
    Start(1 * MB, {"-zone", "64"});
    CacheHandle a = {}, b = {};
    Cache_Alloc(&a, 5000, "a");
    Fill(a.data, 5000, 1);
    Cache_Alloc(&b, 5000, "b");
    Fill(b.data, 5000, 2);

    // A low block over the first entry: the entry moves up and keeps its data.
    void* old_a = a.data;
    uint8_t* low = (uint8_t*)Hunk_AllocName(3000, "low");
    ASSERT_NE(a.data, nullptr);
    EXPECT_NE(a.data, old_a);
    EXPECT_TRUE(Holds(a.data, 5000, 1));
    EXPECT_TRUE(Holds(b.data, 5000, 2));
    EXPECT_TRUE(AllZero(low, 3000));
    EXPECT_GE((uint8_t*)a.data, low + 3000);
    EXPECT_EQ(Cache_Lookup(&a), a.data);

    // A high block that leaves room for one entry only: the one in its way (now the last in
    // address order) finds no other place and is evicted; the other keeps its place and data.
    const int64_t free_space = 1 * MB - Hunk_GetLowMark() - Hunk_GetHighMark();
    uint8_t* high = (uint8_t*)Hunk_HighAllocName(free_space - 16 - 12000, "high");
    ASSERT_NE(high, nullptr);
    EXPECT_TRUE(AllZero(high, free_space - 16 - 12000));
    EXPECT_EQ(a.data, nullptr);
    ASSERT_NE(b.data, nullptr);
    EXPECT_TRUE(Holds(b.data, 5000, 2));
    EXPECT_LE((uint8_t*)b.data + 5000, high - 16);
    CacheHandle& kept = b;

    // A low block taking all the rest evicts the last one.
    Hunk_AllocName(1 * MB - Hunk_GetLowMark() - Hunk_GetHighMark() - 16, "rest");
    EXPECT_EQ(kept.data, nullptr);
    Hunk_Check();
}

TEST_F(Memory, FlushFreesEveryEntry)
{
    Start(1 * MB, {"-zone", "64"});
    CacheHandle h[5] = {};
    for (CacheHandle& handle : h)
        Cache_Alloc(&handle, 20000, "x");
    Cache_FlushAll_f();
    for (CacheHandle& handle : h)
        EXPECT_EQ(handle.data, nullptr);
    EXPECT_EQ(Cache_Lookup(&h[0]), nullptr);
    // The whole free space is one gap again.
    const int64_t free_space = 1 * MB - Hunk_GetLowMark() - Hunk_GetHighMark();
    EXPECT_NE(Cache_Alloc(&h[0], free_space - CACHE_HEADER_SIZE, "all"), nullptr);
}

// Random cache, hunk and lookup traffic against a model of the recency order: live entries lie
// between the hunk's ends without overlapping and keep their data, and the entries a new
// allocation evicts are always the least recently used ones.
TEST_F(Memory, CacheRandomSequenceMatchesModel)
{
    constexpr int HANDLES = 24;
    struct Entry {
        CacheHandle handle;
        int64_t size;
        uint8_t seed;
    };
    const int64_t total = 512 * 1024;
    Start(total, {"-zone", "64"});
    std::vector<Entry> entries(HANDLES);
    for (Entry& e : entries)
        e = {{nullptr}, 0, 0};
    std::vector<int> recency;  // least recent first
    std::vector<int> low_marks, high_marks;
    std::mt19937 rng(7);

    auto forget = [&](int i) { recency.erase(std::find(recency.begin(), recency.end(), i)); };
    auto touch = [&](int i) {
        forget(i);
        recency.push_back(i);
    };

    for (int step = 0; step < 3000; ++step) {
        const int op = (int)(rng() % 10);
        const int i = (int)(rng() % HANDLES);
        Entry& e = entries[i];
        const int64_t free_space = total - Hunk_GetLowMark() - Hunk_GetHighMark();
        if (op <= 3 && !e.handle.data) {
            e.size = 1 + rng() % std::min<int64_t>(60000, free_space - 100);
            e.seed = (uint8_t)step;
            std::vector<int> before = recency;
            ASSERT_NE(Cache_Alloc(&e.handle, e.size, "entry"), nullptr);
            Fill(e.handle.data, e.size, e.seed);
            // The evicted ones are a run from the least recent end.
            size_t evicted = 0;
            while (evicted < before.size() && !entries[before[evicted]].handle.data)
                ++evicted;
            for (size_t k = evicted; k < before.size(); ++k)
                ASSERT_NE(entries[before[k]].handle.data, nullptr) << "step " << step;
            recency.assign(before.begin() + (long)evicted, before.end());
            recency.push_back(i);
        } else if (op == 4 && e.handle.data) {
            EXPECT_EQ(Cache_Lookup(&e.handle), e.handle.data);
            touch(i);
        } else if (op == 5 && e.handle.data) {
            Cache_Free(&e.handle);
            forget(i);
        } else if (op == 6 || op == 8) {
            // Growing either end moves the entries in its way (the lowest first for the low
            // end, the highest first for the high end); a moved entry is the most recent.
            std::vector<std::pair<void*, int>> placed;
            for (int k : recency)
                placed.push_back({entries[k].handle.data, k});
            const bool low_end = op == 6;
            (low_end ? low_marks : high_marks)
                .push_back(low_end ? Hunk_GetLowMark() : Hunk_GetHighMark());
            if (free_space > 70000) {
                if (low_end)
                    Hunk_AllocName(rng() % 40000, "low");
                else
                    Hunk_HighAllocName(rng() % 40000, "high");
            }
            std::sort(placed.begin(), placed.end());
            if (!low_end)
                std::reverse(placed.begin(), placed.end());
            std::map<int, void*> old_place;
            for (auto& [data, k] : placed)
                old_place[k] = data;
            std::vector<int> order;
            for (int k : recency)
                if (entries[k].handle.data == old_place[k])
                    order.push_back(k);
            for (auto& [data, k] : placed)
                if (entries[k].handle.data && entries[k].handle.data != data)
                    order.push_back(k);
            recency = order;
        } else if (op == 7 && !low_marks.empty()) {
            Hunk_FreeToLowMark(low_marks.back());
            low_marks.pop_back();
        } else if (op == 9 && !high_marks.empty()) {
            Hunk_FreeToHighMark(high_marks.back());
            high_marks.pop_back();
        }
        // Entries the hunk pushed out are gone from the model too.
        for (int k = 0; k < HANDLES; ++k)
            if (!entries[k].handle.data && std::count(recency.begin(), recency.end(), k))
                forget(k);

        uint8_t* low_end = block_.data() + Hunk_GetLowMark();
        uint8_t* high_start = block_.data() + total - Hunk_GetHighMark();
        std::vector<std::pair<uint8_t*, int64_t>> spans;
        for (const Entry& x : entries) {
            if (!x.handle.data)
                continue;
            ASSERT_TRUE(Holds(x.handle.data, x.size, x.seed)) << "step " << step;
            spans.push_back({(uint8_t*)x.handle.data, x.size});
        }
        std::sort(spans.begin(), spans.end());
        for (size_t k = 0; k < spans.size(); ++k) {
            ASSERT_GE(spans[k].first - CACHE_HEADER_SIZE, low_end);
            ASSERT_LE(spans[k].first + spans[k].second, high_start);
            if (k + 1 < spans.size()) {
                ASSERT_LE(spans[k].first + spans[k].second,
                          spans[k + 1].first - CACHE_HEADER_SIZE);
            }
        }
        Hunk_Check();
        Z_CheckHeap();
    }
}

// ---------------------------------------------------------------------------------------------
// Refused sizes and damage

using MemoryDeath = Memory;

TEST_F(MemoryDeath, SizesThatCannotFitAreRefusedNotWrapped)
{
    Start(2 * MB, {"-zone", "64"});
    EXPECT_DEATH(Hunk_AllocName(-1, "neg"), "Hunk_AllocName: bad size: -1");
    EXPECT_DEATH(Hunk_AllocName(INT64_MAX, "huge"), "Hunk_AllocName: failed on");
    // 2^32 + 16 would wrap to a 32-byte block in 32-bit arithmetic.
    EXPECT_DEATH(Hunk_AllocName((INT64_C(1) << 32) + 16, "wrap"), "Hunk_AllocName: failed on");
    EXPECT_DEATH(Hunk_AllocName(2 * MB, "big"), "Hunk_AllocName: failed on 2097168 bytes");
    EXPECT_DEATH(Hunk_HighAllocName(-16, "neg"), "Hunk_HighAllocName: bad size: -16");
    EXPECT_DEATH(Hunk_AllocTemp(-1), "Hunk_AllocTemp: bad size");
    EXPECT_DEATH(Z_Malloc(INT64_MAX), "Z_Malloc: failed on allocation of");
    EXPECT_DEATH(Z_Malloc((INT64_C(1) << 32) + 1), "Z_Malloc: failed on allocation of");
    EXPECT_DEATH(Z_Malloc(-8), "Z_TagMalloc: bad size");
    EXPECT_DEATH(Z_TagMalloc(10, 0), "Z_TagMalloc: tried to use a 0 tag");
    CacheHandle handle = {};
    EXPECT_DEATH(Cache_Alloc(&handle, INT64_MAX, "huge"), "Cache_TryAlloc: .* is greater then free hunk");
    EXPECT_DEATH(Cache_Alloc(&handle, 0, "none"), "Cache_Alloc: size 0");
    EXPECT_DEATH(Cache_Free(&handle), "Cache_Free: not allocated");
    Cache_Alloc(&handle, 10, "one");
    EXPECT_DEATH(Cache_Alloc(&handle, 10, "again"), "Cache_Alloc: allready allocated");
}

TEST_F(MemoryDeath, BadMarksAreFatal)
{
    Start(2 * MB, {"-zone", "64"});
    const int low = Hunk_GetLowMark();
    EXPECT_DEATH(Hunk_FreeToLowMark(low + 16), "Hunk_FreeToLowMark: bad mark");
    EXPECT_DEATH(Hunk_FreeToLowMark(-1), "Hunk_FreeToLowMark: bad mark -1");
    EXPECT_DEATH(Hunk_FreeToHighMark(16), "Hunk_FreeToHighMark: bad mark 16");
}

TEST_F(MemoryDeath, BadZoneSwitchesAreRefused)
{
    struct Case {
        std::vector<const char*> args;
        const char* message;
    } cases[] = {
        {{"-zone"}, "Memory_Init: you must specify a size in KB after -zone"},
        {{"-zone", "4194304"}, "bad zone size of 4194304 KB"},  // 4 GB
        {{"-zone", "-5"}, "bad zone size of -5 KB"},
        {{"-zone", "0"}, "bad zone size of 0 KB"},
        {{"-zone", "4096"}, "Hunk_AllocName: failed on"},  // more than the block
    };
    for (const Case& c : cases)
        EXPECT_DEATH(Start(2 * MB, c.args), c.message);
    uint8_t small[64];
    EXPECT_DEATH(Memory_Init(small, INT64_C(3) << 30), "Memory_Init: cannot use a memory block of");
    EXPECT_DEATH(Memory_Init(small, -1), "Memory_Init: cannot use a memory block of -1 bytes");
}

TEST_F(MemoryDeath, DamagedZoneAndHunkAreFatal)
{
    // The block header's words, in front of the data: size, tag, identifier, next, previous.
    auto word = [](void* data, int index) { return (int32_t*)((uint8_t*)data - 24) + index; };
    Start(2 * MB, {"-zone", "64"});
    void* a = Z_Malloc(100);
    void* b = Z_Malloc(100);
    void* c = Z_Malloc(100);
    Z_Free(a);
    EXPECT_DEATH(Z_Free(a), "Z_Free: freed a freed pointer");
    EXPECT_DEATH(Z_Free(nullptr), "Z_Free: NULL pointer");
    EXPECT_DEATH((*word(b, 0) += 8, Z_CheckHeap()), "block size does not touch the next block");
    EXPECT_DEATH((*word(b, 0) = 1 << 30, Z_CheckHeap()), "block size does not touch the next block");
    EXPECT_DEATH((*word(c, 4) += 8, Z_CheckHeap()), "next block doesn't have proper back link");
    EXPECT_DEATH((*word(b, 1) = 0, Z_CheckHeap()), "two consecutive free blocks");
    EXPECT_DEATH((*word(b, 3) = -4000, Z_Malloc(1)), "block size does not touch the next block");

    uint8_t* low = (uint8_t*)Hunk_AllocName(64, "x");
    EXPECT_DEATH((low[-16] ^= 1, Hunk_Check()), "Hunk_Check: trahsed sentinal");
    EXPECT_DEATH((*(int32_t*)(low - 12) = 24, Hunk_Check()), "Hunk_Check: bad size");
    EXPECT_DEATH((*(int32_t*)(low - 12) = 1 << 30, Hunk_Check()), "Hunk_Check: bad size");
}

}  // namespace

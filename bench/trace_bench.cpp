// World collision speed: box traces per second through the content kit's large grid of rooms
// (24 x 24 rooms joined by doorways, about 3500 boxes), for a point and for the player's box,
// over a fixed mix of segments of which some cross walls and some run through doorways or
// stay inside one room: first through the map alone, then with a few hundred box entities
// linked into the area tree; and link plus unlink operations per second for an entity moving
// about the map among them. The "hit_percent"
// counter tells the mix. Build with -DKELVO_BENCH=ON (Release, no sanitizers); not a test.
#include "foundation/common.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/rng.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "render/gl_model.h"
#include "server/progs/edict.h"
#include "server/progs/progs.h"
#include "server/server.h"
#include "server/world.h"
#include "tools/kit/mapc.h"
#include "tools/kit/progs_asm.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int GRID = 24;
constexpr int ROOM_PITCH = 144;  // 128 inside and a 16-unit wall
constexpr int SEGMENTS = 4096;
constexpr int BOX_ENTITIES = 300;

struct Segment {
    Vector3 start, end;
};

struct TraceSetup {
    std::vector<uint8_t> memory = std::vector<uint8_t>(96 << 20);
    std::vector<Segment> segments;
    std::string dir;

    TraceSetup()
    {
        Memory_Init(memory.data(), int64_t(memory.size()));
        // The engine's tables (model formats, bridges, hooks), as the program installs them.
        Host_InstallHooks();
        host_startup.membase = memory.data();
        host_startup.memsize = int(memory.size());
        LoadProgram();
        LoadMap();
        MakeSegments();
    }
    ~TraceSetup()
    {
        std::error_code ignored;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ignored);
    }

    static void Fail(const char* what)
    {
        fprintf(stderr, "trace bench: %s\n", what);
        exit(1);
    }

    void LoadProgram()
    {
        std::string errors;
        std::vector<uint8_t> bytes = Kit_AssembleProgs(".layout standard\n", errors);
        if (bytes.empty())
            Fail(errors.c_str());
        uint8_t* data = static_cast<uint8_t*>(Hunk_AllocName(int64_t(bytes.size()) + 1, "progfile"));
        memcpy(data, bytes.data(), bytes.size());
        PR_LoadProgsFromMemory(data, int(bytes.size()));
        server_persistent.max_clients = 1;
        server_state.max_edicts = MAX_EDICTS;
        server_state.edicts =
            static_cast<Edict*>(Hunk_AllocName(int64_t(MAX_EDICTS) * pr_edictbytes, "edicts"));
        server_state.num_edicts = 2;
        server_state.time = 10;
    }

    void LoadMap()
    {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("kelvo_trace_bench_" + std::to_string(time(nullptr)));
        std::error_code failed;
        std::filesystem::create_directories(folder, failed);
        if (failed)
            Fail("no temporary folder");
        dir = folder.string();
        if (!MapC_WriteMap(MapC_RoomGrid(GRID, GRID), dir + "/grid.bsp"))
            Fail("the map does not compile");
        COM_AddSearchDir(dir.c_str());
        ModelRecord* world = Mod_FindOrLoad("grid.bsp", 1);
        server_state.worldmodel = world;
        server_state.models[1] = world;
        Edict* w = EDICT_NUM(0);
        ED_ClearFields(w);
        ED_Fields(w)->solid = SOLID_BSP;
        ED_Fields(w)->movetype = MOVETYPE_PUSH;
        ED_Fields(w)->modelindex = 1;
        SV_ResetAreaTree();
    }

    // A room's centre on the floor plus height z.
    static Vector3 RoomPoint(int row, int column, float z)
    {
        return {float(column * ROOM_PITCH + 16 + 64), float(row * ROOM_PITCH + 16 + 64), z};
    }

    // Box entities in rooms picked at random, linked once for the benchmarks that want them.
    bool boxes_linked = false;
    void LinkBoxes()
    {
        if (boxes_linked)
            return;
        boxes_linked = true;
        Rng_Seed(99);
        for (int i = 0; i < BOX_ENTITIES; ++i) {
            Edict* ed = ED_Alloc();
            EntityFields* f = ED_Fields(ed);
            f->origin = RoomPoint(Rng_Next() % GRID, Rng_Next() % GRID, 0);
            f->origin.x += float(Rng_Next() % 64 - 32);
            f->origin.y += float(Rng_Next() % 64 - 32);
            f->mins = {-16, -16, 0};
            f->maxs = {16, 16, 56};
            f->size = {32, 32, 56};
            f->solid = SOLID_BOX;
            f->modelindex = 1;
            SV_LinkIntoArea(ed, 0);
        }
    }

    void MakeSegments()
    {
        Rng_Seed(1234);
        for (int i = 0; i < SEGMENTS; ++i) {
            const int row = Rng_Next() % GRID, column = Rng_Next() % GRID;
            Segment s;
            s.start = RoomPoint(row, column, 40);
            s.start.x += float(Rng_Next() % 48 - 24);
            s.start.y += float(Rng_Next() % 48 - 24);
            // Short moves stay in the room; long ones reach walls, doorways and neighbours.
            const float reach = (i & 1) ? 40.0f : 300.0f;
            s.end = s.start;
            s.end.x += reach * float(Rng_Next() % 2001 - 1000) / 1000.0f;
            s.end.y += reach * float(Rng_Next() % 2001 - 1000) / 1000.0f;
            s.end.z += float(Rng_Next() % 41 - 20);
            segments.push_back(s);
        }
    }
};

TraceSetup& Setup()
{
    static TraceSetup setup;
    return setup;
}

// One iteration traces the whole mix, so that every run measures the same segments.
void RunTraces(benchmark::State& state, Vector3 mins, Vector3 maxs)
{
    TraceSetup& setup = Setup();
    int64_t hits = 0, traces = 0;
    for (auto _ : state) {
        for (const Segment& s : setup.segments) {
            TraceResult t = SV_TraceBox(s.start, mins, maxs, s.end, MOVE_NORMAL, nullptr);
            benchmark::DoNotOptimize(t);
            hits += t.fraction < 1;
        }
        traces += int64_t(setup.segments.size());
    }
    state.counters["traces_per_second"] =
        benchmark::Counter(double(traces), benchmark::Counter::kIsRate);
    state.counters["hit_percent"] = traces ? 100.0 * double(hits) / double(traces) : 0;
}

// Through the map alone, then with BOX_ENTITIES boxes in the area tree (linked by the first
// benchmark that wants them, so these run in this order).
void BM_TracePoint(benchmark::State& state) { RunTraces(state, {0, 0, 0}, {0, 0, 0}); }
void BM_TracePlayer(benchmark::State& state)
{
    RunTraces(state, {-16, -16, -24}, {16, 16, 32});
}
void BM_TracePointAmongBoxes(benchmark::State& state)
{
    Setup().LinkBoxes();
    RunTraces(state, {0, 0, 0}, {0, 0, 0});
}
void BM_TracePlayerAmongBoxes(benchmark::State& state)
{
    Setup().LinkBoxes();
    RunTraces(state, {-16, -16, -24}, {16, 16, 32});
}

void BM_LinkUnlink(benchmark::State& state)
{
    TraceSetup& setup = Setup();
    Edict* mover = ED_Alloc();
    EntityFields* f = ED_Fields(mover);
    f->mins = {-16, -16, -24};
    f->maxs = {16, 16, 32};
    f->solid = SOLID_SLIDER;
    f->modelindex = 1;
    size_t next = 0;
    int64_t operations = 0;
    for (auto _ : state) {
        f->origin = setup.segments[next].start;
        next = (next + 1) % setup.segments.size();
        SV_LinkIntoArea(mover, 0);
        SV_UnlinkFromArea(mover);
        operations += 2;
    }
    state.counters["operations_per_second"] =
        benchmark::Counter(double(operations), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_TracePoint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TracePlayer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TracePointAmongBoxes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TracePlayerAmongBoxes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkUnlink);

}  // namespace

BENCHMARK_MAIN();

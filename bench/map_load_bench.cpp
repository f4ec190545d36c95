// Map loading speed: the content kit's large grid of rooms loaded into the model table (every
// lump parsed and checked, hulls built, submodel entries made), next to the time to read the
// same bytes from the page cache. The difference is the loader's own work.
// Build with -DKELVO_BENCH=ON (Release, no sanitizers); not run as a test.
#include "foundation/common.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/zone.h"
#include "render/gl_model.h"
#include "tools/kit/bytes.h"
#include "tools/kit/mapc.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int GRID_ROWS = 24;
constexpr int GRID_COLUMNS = 24;
constexpr const char* MAP_NAME = "maps/grid.bsp";

struct MapFixture {
    std::filesystem::path base;
    std::string file;
    std::vector<uint8_t> memory = std::vector<uint8_t>(256 << 20);
    int level_mark = 0;
    size_t bytes = 0;
    const char* argv[1] = {""};
    std::string base_text;

    MapFixture()
    {
        base = std::filesystem::temp_directory_path() / ("kelvo-map-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        base_text = base.string();
        file = (base / "yv1" / MAP_NAME).string();
        MapCompiled map;
        std::string error;
        if (!MapC_Compile(MapC_RoomGrid(GRID_ROWS, GRID_COLUMNS), map, &error) || !Kit_WriteFile(file, map.bsp)) {
            fprintf(stderr, "map_load_bench: cannot make the grid map: %s\n", error.c_str());
            std::exit(1);
        }
        bytes = map.bsp.size();

        Memory_Init(memory.data(), int64_t(memory.size()));
        Args_Init(1, argv);
        host_startup.basedir = base_text.c_str();
        COM_SetupSearchPath();
        Mod_Startup();
        level_mark = Hunk_GetLowMark();
    }

    ~MapFixture() { std::filesystem::remove_all(base); }
};

MapFixture& Fixture()
{
    static MapFixture fixture;
    return fixture;
}

void BM_ReadMapBytes(benchmark::State& state)
{
    MapFixture& f = Fixture();
    std::vector<uint8_t> buffer(f.bytes + 1);
    for (auto _ : state) {
        FILE* stream = fopen(f.file.c_str(), "rb");
        size_t got = stream ? fread(buffer.data(), 1, buffer.size(), stream) : 0;
        if (stream)
            fclose(stream);
        benchmark::DoNotOptimize(got);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes));
}
BENCHMARK(BM_ReadMapBytes)->Unit(benchmark::kMillisecond);

void BM_LoadMap(benchmark::State& state)
{
    MapFixture& f = Fixture();
    ModelRecord* world = nullptr;
    for (auto _ : state) {
        Mod_InvalidateAll();
        Hunk_FreeToLowMark(f.level_mark);
        world = Mod_FindOrLoad(MAP_NAME, 1);
        benchmark::DoNotOptimize(world);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes));
    if (world) {
        state.counters["faces"] = world->numsurfaces;
        state.counters["nodes"] = world->numnodes;
        state.counters["leafs"] = world->numleafs;
    }
}
BENCHMARK(BM_LoadMap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Map loading speed, the whole job a client does for a new level: the map parsed and checked
// into the model table (hulls, submodel entries), every wall texture searched for as an
// external image and converted and uploaded, and the level's render set-up with the lightmap
// atlas built and uploaded (R_PrepareMap), all in a real OpenGL context (the offscreen
// driver's software renderer) and from a cold texture table each iteration. Two maps: the
// content kit's large grid of rooms (a loose file) and the sample game's start map (in its
// archive, next to the sample game's other content). Next to them, the time to read the grid
// map's bytes from the page cache: the difference is the engine's own work.
// Run with SDL_VIDEODRIVER=offscreen where there is no display.
// Build with -DKELVO_BENCH=ON (Release, no sanitizers); not run as a test.
#include "bench/bench_game.h"
#include "client/client.h"
#include "foundation/zone.h"
#include "platform/window.h"
#include "render/gl_model.h"
#include "render/gl_rmisc.h"
#include "render/gl_texman.h"
#include "render/vid.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = std::string())
{
    fprintf(stderr, "map_load_bench: %s %s\n", what, detail.c_str());
    std::exit(1);
}

struct MapFixture {
    std::filesystem::path base;
    std::string grid_file;
    std::vector<uint8_t> memory = std::vector<uint8_t>(256 << 20);
    int level_mark = 0;
    size_t grid_bytes = 0;
    std::string base_text;

    MapFixture()
    {
        base = Bench_TempBase("map-bench");
        base_text = base.string();
        MakeContent();
        StartEngine();
        OpenContext();
        level_mark = Hunk_GetLowMark();
    }

    ~MapFixture()
    {
        Bench_CloseContext();
        std::filesystem::remove_all(base);
    }

    // The sample game (its archive and loose files), and the grid map as a loose file beside it.
    void MakeContent()
    {
        std::string error;
        if (!Bench_MakeGame(base, &grid_bytes, &error))
            Fail(error.c_str());
        grid_file = (base / "yv1" / BENCH_GRID_MAP).string();
    }

    void StartEngine()
    {
        Bench_StartEngine(memory, base_text.c_str());
        R_Startup();
        client_conn.state = CONN_DISCONNECTED;
    }

    void OpenContext()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!Plat_WindowInit() || !Plat_WindowOpen("map load", 64, 64, false, false) || !Plat_GLCreateContext())
            Fail("no OpenGL context:", Plat_WindowError());
        vid_gl_context = 1;
        vid_info.width = vid_info.height = 64;
        vid_window_width = vid_window_height = 64;
    }

    // One level load as the client does it, from nothing kept of the previous one.
    ModelRecord* Load(const char* name)
    {
        Mod_InvalidateAll();
        Hunk_FreeToLowMark(level_mark);
        GL_ForgetAllTextures();
        memset(cl.model_precache, 0, sizeof cl.model_precache);
        ModelRecord* world = Mod_FindOrLoad(name, 1);
        if (!world)
            Fail("the map does not load:", name);
        cl.worldmodel = world;
        cl.model_precache[1] = world;
        R_PrepareMap();
        glFinish();
        return world;
    }
};

MapFixture& Fixture()
{
    static MapFixture fixture;
    return fixture;
}

void BM_ReadMapBytes(benchmark::State& state)
{
    MapFixture& f = Fixture();
    std::vector<uint8_t> buffer(f.grid_bytes + 1);
    for (auto _ : state) {
        FILE* stream = fopen(f.grid_file.c_str(), "rb");
        size_t got = stream ? fread(buffer.data(), 1, buffer.size(), stream) : 0;
        if (stream)
            fclose(stream);
        benchmark::DoNotOptimize(got);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.grid_bytes));
}
BENCHMARK(BM_ReadMapBytes)->Unit(benchmark::kMillisecond);

void LoadRepeatedly(benchmark::State& state, const char* name)
{
    MapFixture& f = Fixture();
    ModelRecord* world = nullptr;
    for (auto _ : state) {
        world = f.Load(name);
        benchmark::DoNotOptimize(world);
    }
    if (world) {
        state.counters["faces"] = world->numsurfaces;
        state.counters["nodes"] = world->numnodes;
        state.counters["leafs"] = world->numleafs;
        state.counters["textures"] = gl_texture_count;
    }
}

void BM_LoadMap(benchmark::State& state)
{
    LoadRepeatedly(state, BENCH_GRID_MAP);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Fixture().grid_bytes));
}
BENCHMARK(BM_LoadMap)->Unit(benchmark::kMillisecond);

void BM_LoadSampleMap(benchmark::State& state) { LoadRepeatedly(state, BENCH_SAMPLE_MAP); }
BENCHMARK(BM_LoadSampleMap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Heightmap terrains: the bytes are a heightmap, its two textures and the placement it is read
// with, loaded by the "loadenv" command onto the sample game's start map (loaded once as the
// client's and the server's world model), then box moves clipped against the loaded ground as
// world collision clips them, and the drawn grid range worked out as the drawing does.
// Input layout, every field optional (a missing one takes its default):
//   1 byte     flags: bit 0 writes the heightmap as it is (its size is then almost never the
//              one a terrain has); otherwise it is repeated to fill the whole grid
//   9 floats   env_dist, env_x, env_y, env_z, env_sx, env_sy, env_sz, env_stex, env_sdetail
//   9 floats   one more move: start, end, box mins
//   2 x 16 bit the sizes of "terra/terra1.tga" and "terra/Detail.tga", then their bytes
//   the rest   the heightmap
// Floats and sizes are little-endian.
#include "client/client.h"
#include "foundation/cmd.h"
#include "foundation/cvar.h"
#include "render/gl_model.h"
#include "render/terrain.h"
#include "server/server.h"
#include "server/world.h"
#include "tests/fuzz/harness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct InputReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    float Float(float fallback)
    {
        if (size - at < 4)
            return fallback;
        const uint32_t bits = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                              uint32_t(data[at + 3]) << 24;
        at += 4;
        float value;
        memcpy(&value, &bits, sizeof value);
        return value;
    }
    size_t Length()
    {
        if (size - at < 2)
            return 0;
        const size_t n = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        return n;
    }
    std::vector<uint8_t> Bytes(size_t n)
    {
        if (n > size - at)
            n = size - at;
        std::vector<uint8_t> out(data + at, data + at + n);
        at += n;
        return out;
    }
};

const char* const placement_cvars[] = {"env_dist", "env_x",  "env_y",    "env_z",      "env_sx",
                                       "env_sy",   "env_sz", "env_stex", "env_sdetail"};
const float placement_defaults[] = {8, -4096, -500, -4096, 20, 20, 4, 1, 40};

ModelRecord* StartWorld()
{
    static ModelRecord* world = nullptr;
    if (world)
        return world;
    Fuzz_Init(0);
    Terrain_Startup();
    world = Mod_FindOrLoad("maps/start.bsp", 0);
    if (!world || world->type != ModelBrush) {
        fprintf(stderr, "fuzz_terrain: the sample game's start map did not load\n");
        abort();
    }
    // The world model and its submodels stay for every input.
    Fuzz_KeepModels(true);
    Fuzz_Mark();
    return world;
}

void SetPlacement(InputReader& in)
{
    for (size_t i = 0; i < std::size(placement_cvars); i++) {
        char text[64];
        snprintf(text, sizeof text, "%.9g", double(in.Float(placement_defaults[i])));
        Cvar_Set(placement_cvars[i], text);
    }
}

// The heightmap as the file the command reads: as it is, or repeated over the whole grid.
std::vector<uint8_t> HeightmapFile(uint8_t flags, const std::vector<uint8_t>& rest)
{
    if (flags & 1)
        return rest;
    std::vector<uint8_t> file(TERRAIN_FILE_BYTES, 0);
    if (rest.empty())
        return file;
    // Copied in doubling blocks: a byte at a time cost most of each run.
    size_t filled = std::min(rest.size(), file.size());
    memcpy(file.data(), rest.data(), filled);
    while (filled < file.size()) {
        const size_t n = std::min(filled, file.size() - filled);
        memcpy(file.data() + filled, file.data(), n);
        filled += n;
    }
    return file;
}

void CheckTrace(const Vector3& start, const Vector3& mins, const Vector3& end)
{
    TraceResult trace;
    SV_InitTrace(&trace, end);
    Terrain_ClipTrace(nullptr, start, mins, mins, end, &trace);
    // World collision takes the fraction as the part of the move made.
    if (!(trace.fraction >= 0 && trace.fraction <= 1)) {
        fprintf(stderr, "fuzz_terrain: trace fraction %g out of 0..1\n", double(trace.fraction));
        abort();
    }
}

// Moves over a few cells of the ground (corners, the middle, just outside): a fall from well
// above it to below it, and a level move along the ground.
void TraceOverGround(const TerrainRecord* t)
{
    const Vector3 mins = {-16, -16, -24};
    const int cells[][2] = {{0, 0}, {256, 256}, {513, 513}, {513, 0}, {514, 10}, {-1, 40}};
    for (const auto& c : cells) {
        const int x = c[0] < 0 ? 0 : c[0] > TERRAIN_GRID_SIDE - 1 ? TERRAIN_GRID_SIDE - 1 : c[0];
        const int y = c[1] < 0 ? 0 : c[1] > TERRAIN_GRID_SIDE - 1 ? TERRAIN_GRID_SIDE - 1 : c[1];
        const float ground = float(t->heights[x * TERRAIN_GRID_SIDE + y]);
        auto at = [&](float cx, float cy, float steps) {
            return Vector3{t->origin.x + mins.x + cx * t->scale.x, t->origin.y + mins.y + cy * t->scale.y,
                           t->origin.z + mins.z + steps * t->scale.z};
        };
        const float cx = float(c[0]) + 0.5f, cy = float(c[1]) + 0.5f;
        CheckTrace(at(cx, cy, ground + 100), mins, at(cx, cy, ground - 10));
        CheckTrace(at(cx, cy, ground + 42), mins, at(cx + 3, cy - 2, ground + 41));
    }
}

// The vertices the drawing would use stay inside the grid.
void CheckDrawnRange()
{
    const int step = Terrain_Step();
    const TerrainRange range = Terrain_GridRange(0, TERRAIN_DRAWN_END, step);
    if (range.first <= range.last && (range.first < 0 || range.last > TERRAIN_GRID_SIDE - 1 || step < 1)) {
        fprintf(stderr, "fuzz_terrain: drawn range %i..%i step %i leaves the grid\n", range.first, range.last,
                step);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelRecord* world = StartWorld();
    Fuzz_Reset();
    // Every input starts without a terrain: what an earlier one loaded must not decide this one.
    memset(&terrain_record, 0, sizeof terrain_record);
    world->terrain = nullptr;
    cl.worldmodel = world;
    server_state.worldmodel = world;

    InputReader in = {data, size};
    const uint8_t flags = size ? data[in.at++] : 0;
    SetPlacement(in);
    const Vector3 start = {in.Float(0), in.Float(0), in.Float(0)};
    const Vector3 end = {in.Float(0), in.Float(0), in.Float(-8192)};
    const Vector3 mins = {in.Float(-16), in.Float(-16), in.Float(-24)};
    const size_t terrain_size = in.Length(), detail_size = in.Length();
    const std::vector<uint8_t> terrain_image = in.Bytes(terrain_size);
    const std::vector<uint8_t> detail_image = in.Bytes(detail_size);
    const std::vector<uint8_t> heights = HeightmapFile(flags, in.Bytes(size - in.at));

    Fuzz_WriteGameFile("terra/terra1.tga", terrain_image.data(), terrain_image.size());
    Fuzz_WriteGameFile("terra/Detail.tga", detail_image.data(), detail_image.size());
    Fuzz_WriteGameFile("terra/fuzz.raw", heights.data(), heights.size());
    Fuzz_Run([&] {
        Cmd_RunLine("loadenv terra/fuzz.raw", CMDORIGIN_LOCAL);
        if (world->terrain)
            TraceOverGround(world->terrain);
        CheckTrace(start, mins, end);
        CheckDrawnRange();
    });
    cl.worldmodel = nullptr;
    server_state.worldmodel = nullptr;
    return 0;
}

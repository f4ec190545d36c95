// World surfaces and lightmaps.
// Every lit surface owns a rectangle of one 128 x 128 block of the atlas, found by the lowest
// free run of columns (each block's summary spares the search the blocks without room).
// Lightmaps are accumulated in fixed point (128 = one sample at normal style brightness) and
// stored as RGBA bytes; a rebuilt surface marks its block modified and grows the block's
// changed rectangle, and the next bind of the block uploads those rows. The walk queues the
// ordinary walls and keeps their lightmaps current; a flush then draws them grouped by
// texture and block (see "batches" below).
// The walk and the lightmap upkeep run without an OpenGL context; GL calls are made only
// while one exists. A scripted stage's coordinates are worked out apart from its drawing, so
// they can be looked at without a context.
// Depends on: the model table and brush records, the texture manager, the video driver, the
// client, the scene's frame state, light styles and marks, entity fragments, texture scripts,
// model effects and coronas, sky and warp passes, overlays and planting, cvars, the host, the
// platform's window layer (one OpenGL entry point).
#include "render/gl_rsurf.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "client/client_state.h"
#include "common/model_table.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/zone.h"
#include "fx/corona.h"
#include "platform/window.h"
#include "render/gl_modelfx.h"
#include "render/gl_overlay.h"
#include "render/gl_refrag.h"
#include "render/gl_rlight.h"
#include "render/gl_rscript.h"
#include "render/gl_sky.h"
#include "render/gl_texman.h"
#include "render/render.h"
#include "render/render_cvars.h"
#include "render/vid_state.h"

uint8_t lightmap_blocks[MAX_LIGHTMAPS][LIGHTMAP_BLOCK_HEIGHT * LIGHTMAP_BLOCK_WIDTH * LIGHTMAP_BYTES];
int lightmap_allocated[MAX_LIGHTMAPS][LIGHTMAP_BLOCK_WIDTH];
int lightmap_modified[MAX_LIGHTMAPS];
LightmapRect lightmap_rectchange[MAX_LIGHTMAPS];
GlPoly* lightmap_polys[MAX_LIGHTMAPS];
int lightmap_textures = 0;
int r_world_batching = 1;

BrushSurface* skychain = nullptr;
BrushSurface* waterchain = nullptr;
BrushSurface* mirrorchain = nullptr;

ConsoleVar r_dynamic = {"r_dynamic", "1"};
ConsoleVar r_novis = {"r_novis", "0"};
ConsoleVar r_mirroralpha = {"r_mirroralpha", "1", 1};
ConsoleVar r_wateralpha = {"r_wateralpha", "1", 1};
ConsoleVar r_dosky = {"r_dosky", "1"};
ConsoleVar gl_keeptjunctions = {"gl_keeptjunctions", "1"};
ConsoleVar gl_showpolys = {"gl_showpolys", "0"};
ConsoleVar gl_wireframe = {"gl_wireframe", "0"};
ConsoleVar gl_wireonly = {"gl_wireonly", "0"};
ConsoleVar gl_fbr = {"gl_fbr", "1", 1};
ConsoleVar gl_dither = {"gl_dither", "1", 1};
ConsoleVar gl_caustics = {"gl_caustics", "1", 1};
ConsoleVar gl_geocaustics = {"gl_geocaustics", "0", 1};
ConsoleVar gl_detail = {"gl_detail", "0", 1};

namespace {

constexpr int BLOCK_LUXELS = LIGHTMAP_BLOCK_WIDTH * LIGHTMAP_BLOCK_HEIGHT;
// A surface never holds more luxels than one block: AllocBlock refuses anything larger.
int blocklights[BLOCK_LUXELS * 3];

// The model whose polygons are being built, and the remembered view leaf of the last marking.
ModelRecord* build_model = nullptr;
BrushLeaf* marked_view_leaf = nullptr;
int marked_once = 0;

// The view origin in the coordinates of the model being walked.
Vector3 model_origin;

inline int LightmapWidth(const BrushSurface* s) { return (s->extents[0] >> LUXEL_SHIFT) + 1; }
inline int LightmapHeight(const BrushSurface* s) { return (s->extents[1] >> LUXEL_SHIFT) + 1; }

inline float AxisDot(const Vector3& v, const float* axis) { return v.x * axis[0] + v.y * axis[1] + v.z * axis[2]; }

float PlaneDistance(const Vector3& point, const BrushPlane* plane)
{
    return (plane->type < 3 ? point[plane->type] : Math_Dot(point, plane->normal)) - plane->dist;
}

void ClearLightmapChains() { memset(lightmap_polys, 0, sizeof lightmap_polys); }

void AddDynamicLights(const BrushSurface* surface)
{
    int smax = LightmapWidth(surface), tmax = LightmapHeight(surface);
    const BrushTexMapping* tex = surface->texinfo;
    const BrushPlane* plane = surface->plane;
    for (int lnum = 0; lnum < MAX_DLIGHTS; lnum++) {
        if (!(surface->dlightbits[lnum >> 5] & (1u << (lnum & 31))))
            continue;
        const DynamicLight& light = dynamic_lights[lnum];
        float dist = PlaneDistance(light.origin, plane);
        float rad = light.radius - std::fabs(dist);
        float minlight = light.minlight;
        if (rad < minlight)
            continue;
        float limit = rad - minlight;
        Vector3 impact = Math_MultiplyAdd(light.origin, -dist, plane->normal);
        int local_s = int(AxisDot(impact, tex->vecs[0]) + tex->vecs[0][3] - surface->texturemins[0]);
        int local_t = int(AxisDot(impact, tex->vecs[1]) + tex->vecs[1][3] - surface->texturemins[1]);
        int scale[3];
        for (int c = 0; c < 3; c++)
            scale[c] = int(light.colour[c] * 256);
        int* out = blocklights;
        for (int t = 0; t < tmax; t++) {
            int td = std::abs(local_t - t * 16);
            for (int s = 0; s < smax; s++, out += 3) {
                int sd = std::abs(local_s - s * 16);
                int distance = sd > td ? sd + td / 2 : td + sd / 2;
                if (float(distance) < limit) {
                    int amount = int(rad - float(distance));
                    for (int c = 0; c < 3; c++)
                        out[c] += amount * scale[c];
                }
            }
        }
    }
}

}  // namespace

// --- atlas placement -------------------------------------------------------------------------
//
// A surface goes to the first block with room, at the lowest run of columns, the leftmost of
// equal runs. Asking every block again for every surface made a big level's atlas quadratic
// (most of its blocks full by the time its last surfaces come), so each block keeps a summary
// that answers "no room" at once: the lowest column a run can use, and for each run width the
// lowest run found the last time that width was asked, valid until the block next takes a
// surface. A summary only refuses a block the full scan would refuse and gives the run that
// scan would find, so placements are exactly those of the scan over every column of every
// block.
// Columns only rise, so a block without room for w x h never has room for it again: for each
// size the first block that may still have room is kept, and the search starts there.
// The summaries are derived from lightmap_allocated, which only AllocBlock raises; they are
// rebuilt whenever the heights are found cleared (a new level's atlas, or a caller starting
// over). Block 0's first column tells: the first surface placed always lands at block 0, x 0,
// so that column is 0 exactly while nothing is placed.

namespace {

// Runs start at 0..127 - w: a run flush with the right edge is never tried, so the last column
// is never used and a surface 128 luxels wide never fits.
constexpr int RUN_COLUMNS = LIGHTMAP_BLOCK_WIDTH - 1;

// The lowest run of one width in a block, as found while the block had that stamp.
struct RunFit {
    unsigned stamp;
    int16_t height;  // LIGHTMAP_BLOCK_HEIGHT: every run reaches the top
    int16_t x;
};

struct AtlasSummaries {
    uint8_t columns[MAX_LIGHTMAPS][LIGHTMAP_BLOCK_WIDTH];  // lightmap_allocated as bytes
    unsigned stamps[MAX_LIGHTMAPS];  // new whenever the block's columns change
    int lowest[MAX_LIGHTMAPS];       // the lowest of the columns a run can use
    // By width first: a surface asks one width of block after block.
    RunFit runs[LIGHTMAP_BLOCK_WIDTH][MAX_LIGHTMAPS];
    // By width and height: no block before this one will ever have room for that size.
    uint16_t first_block[LIGHTMAP_BLOCK_WIDTH][LIGHTMAP_BLOCK_HEIGHT + 1];
    unsigned next_stamp = 0;  // stamps start at 1: zeroed run records are never current
    bool ready = false;
    bool placed = false;  // a surface was placed since the last rebuild
};
AtlasSummaries atlas;

// The lowest of the columns a run can use; a new stamp, since the columns changed.
void SummariseBlock(int block)
{
    const uint8_t* bytes = atlas.columns[block];
    uint8_t lowest = LIGHTMAP_BLOCK_HEIGHT;
    for (int i = 0; i < RUN_COLUMNS; i++)
        lowest = bytes[i] < lowest ? bytes[i] : lowest;
    atlas.lowest[block] = lowest;
    atlas.stamps[block] = ++atlas.next_stamp;
}

void CopyBlockColumns(int block)
{
    const int* columns = lightmap_allocated[block];
    uint8_t* bytes = atlas.columns[block];
    for (int i = 0; i < LIGHTMAP_BLOCK_WIDTH; i++) {
        // Heights are 0..128 (only AllocBlock stores them); held in range they fit a byte.
        const int height = std::clamp(columns[i], 0, LIGHTMAP_BLOCK_HEIGHT);
        bytes[i] = uint8_t(height);
    }
    SummariseBlock(block);
}

// Columns x..x+w-1 of the block become `height`.
void RaiseColumns(int block, int x, int w, int height)
{
    int* columns = lightmap_allocated[block];
    uint8_t* bytes = atlas.columns[block];
    bool lowest_covered = false;
    for (int i = x; i < x + w; i++) {
        lowest_covered |= i < RUN_COLUMNS && bytes[i] == atlas.lowest[block];
        columns[i] = height;
        bytes[i] = uint8_t(height);
    }
    if (lowest_covered) {
        SummariseBlock(block);
        return;
    }
    atlas.stamps[block] = ++atlas.next_stamp;
}

void PrepareAtlasSummaries()
{
    if (atlas.ready && !(atlas.placed && lightmap_allocated[0][0] == 0))
        return;
    for (int block = 0; block < MAX_LIGHTMAPS; block++)
        CopyBlockColumns(block);
    memset(atlas.first_block, 0, sizeof atlas.first_block);
    atlas.ready = true;
    atlas.placed = false;
}

// The lowest run of w columns of a block, the leftmost of equals: its height, or
// LIGHTMAP_BLOCK_HEIGHT when every run reaches the top, and its x. The highest column of
// every run comes from spans doubled up to the largest power of two s <= w: a run of w from i
// is the spans from i and from i + w - s together. Heights are bytes here, so each doubling is
// one pass of byte maxima over the block.
int LowestRun(const uint8_t* columns, int w, int* x)
{
    alignas(16) uint8_t spans[2][LIGHTMAP_BLOCK_WIDTH];
    // in[i] is the highest of columns i..i+span-1, where i + span <= the block width.
    const uint8_t* in = columns;
    int span = 1;
    for (int current = 0; span * 2 <= w; span *= 2, current ^= 1) {
        uint8_t* out = spans[current];
        for (int i = 0; i + span < LIGHTMAP_BLOCK_WIDTH; i++)
            out[i] = in[i] > in[i + span] ? in[i] : in[i + span];
        in = out;
    }
    const int starts = LIGHTMAP_BLOCK_WIDTH - w;
    alignas(16) uint8_t runs[LIGHTMAP_BLOCK_WIDTH];
    uint8_t best = LIGHTMAP_BLOCK_HEIGHT;
    for (int i = 0; i < starts; i++) {
        const uint8_t a = in[i], b = in[i + w - span];
        runs[i] = a > b ? a : b;
        best = runs[i] < best ? runs[i] : best;
    }
    *x = 0;
    if (best >= LIGHTMAP_BLOCK_HEIGHT)
        return LIGHTMAP_BLOCK_HEIGHT;
    int i = 0;
    while (runs[i] != best)
        i++;
    *x = i;
    return best;
}

// The lowest run of w columns of the block, from its summary when that is current.
const RunFit& BlockRun(int block, int w)
{
    RunFit& fit = atlas.runs[w][block];
    if (fit.stamp != atlas.stamps[block]) {
        int x;
        const int height = LowestRun(atlas.columns[block], w, &x);
        fit = {atlas.stamps[block], int16_t(height), int16_t(x)};
    }
    return fit;
}

}  // namespace

int AllocBlock(int w, int h, int* x, int* y)
{
    // No surface has less than one luxel each way; smaller sizes are taken as one.
    const int width = w < 1 ? 1 : w;
    const int height = h < 1 ? 1 : h;
    if (width <= RUN_COLUMNS && height <= LIGHTMAP_BLOCK_HEIGHT) {
        PrepareAtlasSummaries();
        uint16_t& first = atlas.first_block[width][height];
        for (int block = first; block < MAX_LIGHTMAPS; block++) {
            if (atlas.lowest[block] + height > LIGHTMAP_BLOCK_HEIGHT)
                continue;
            const RunFit& fit = BlockRun(block, width);
            if (fit.height + height > LIGHTMAP_BLOCK_HEIGHT)
                continue;
            first = uint16_t(block);
            *x = fit.x;
            *y = fit.height;
            RaiseColumns(block, *x, width, *y + height);
            atlas.placed = true;
            return block;
        }
        first = MAX_LIGHTMAPS;
    }
    Host_Error("AllocBlock: full, %i unable to find room for %i by %i lightmap", MAX_LIGHTMAPS, w, h);
}

namespace {

// A luxel's stored byte: the sum in fixed point (128 = 1.0) taken to a byte. An unsigned test:
// negative sums (styles below 'a') store 255 too.
inline uint8_t LuxelByte(int sum) { return unsigned(sum) < 32768u ? uint8_t(unsigned(sum) >> 7) : uint8_t(255); }

// The luxels from 3 sums each, into rows of the block.
void StoreLuxels(const int* in, int smax, int tmax, uint8_t* dest, int stride)
{
    for (int t = 0; t < tmax; t++) {
        uint8_t* row = dest + size_t(t) * size_t(stride) * LIGHTMAP_BYTES;
        for (int s = 0; s < smax; s++, in += 3) {
            const uint8_t luxel[LIGHTMAP_BYTES] = {LuxelByte(in[0]), LuxelByte(in[1]), LuxelByte(in[2]), 255};
            memcpy(row + s * LIGHTMAP_BYTES, luxel, LIGHTMAP_BYTES);
        }
    }
}

// The common face, lit by one style and no dynamic light: each sample scaled goes straight to
// its luxel, as the sum of one style would.
void StoreOneStyle(const uint8_t* samples, int scale, int smax, int tmax, uint8_t* dest, int stride)
{
    for (int t = 0; t < tmax; t++) {
        uint8_t* row = dest + size_t(t) * size_t(stride) * LIGHTMAP_BYTES;
        for (int s = 0; s < smax; s++, samples += 3) {
            const uint8_t luxel[LIGHTMAP_BYTES] = {LuxelByte(samples[0] * scale), LuxelByte(samples[1] * scale),
                                                   LuxelByte(samples[2] * scale), 255};
            memcpy(row + s * LIGHTMAP_BYTES, luxel, LIGHTMAP_BYTES);
        }
    }
}

// The sums of the surface's styles and dynamic lights into blocklights.
void AccumulateLight(BrushSurface* surface, int channels)
{
    const uint8_t* lightmap = surface->samples;
    int k = 0;
    if (lightmap && surface->styles[0] != 255) {
        // The first style sets the sums, the others add to them.
        const int scale = r_lightstyle_values[surface->styles[0]];
        surface->cached_light[0] = scale;
        for (int i = 0; i < channels; i++)
            blocklights[i] = lightmap[i] * scale;
        lightmap += channels;
        k = 1;
    } else {
        memset(blocklights, 0, sizeof(int) * size_t(channels));
    }
    for (; lightmap && k < MAXLIGHTMAPS && surface->styles[k] != 255; k++) {
        const int scale = r_lightstyle_values[surface->styles[k]];
        surface->cached_light[k] = scale;
        for (int i = 0; i < channels; i++)
            blocklights[i] += lightmap[i] * scale;
        lightmap += channels;
    }
    if (surface->cached_dlight)
        AddDynamicLights(surface);
}

}  // namespace

void R_BuildLightMap(BrushSurface* surface, uint8_t* dest, int stride)
{
    surface->cached_dlight = surface->lightframe == r_framecount;
    int smax = LightmapWidth(surface), tmax = LightmapHeight(surface);
    int size = smax * tmax;
    if (smax <= 0 || tmax <= 0 || size > BLOCK_LUXELS)
        return;
    const ModelRecord* world = cl.worldmodel;
    if (!world || !world->lightdata) {
        // Without light data every surface is drawn at full brightness.
        memset(blocklights, 127, sizeof(int) * 3 * size_t(size));
    } else if (surface->samples && surface->styles[0] != 255 && surface->styles[1] == 255 &&
               !surface->cached_dlight) {
        const int scale = r_lightstyle_values[surface->styles[0]];
        surface->cached_light[0] = scale;
        StoreOneStyle(surface->samples, scale, smax, tmax, dest, stride);
        return;
    } else {
        AccumulateLight(surface, size * 3);
    }
    StoreLuxels(blocklights, smax, tmax, dest, stride);
}

void R_CreateFaceLightmap(BrushSurface* surface)
{
    if (surface->flags & (SURF_DRAWSKY | SURF_DRAWTURB))
        return;
    int smax = LightmapWidth(surface), tmax = LightmapHeight(surface);
    int block = AllocBlock(smax, tmax, &surface->light_s, &surface->light_t);
    surface->lightmaptexturenum = block;
    uint8_t* dest = lightmap_blocks[block] +
                    (size_t(surface->light_t) * LIGHTMAP_BLOCK_WIDTH + size_t(surface->light_s)) * LIGHTMAP_BYTES;
    R_BuildLightMap(surface, dest, LIGHTMAP_BLOCK_WIDTH);
}

namespace {

// The polygons of a model being built come from one hunk block sized for all of them: one
// allocation per face cost the hunk's clearing and its moving of cached data 20,000 times
// over on a big level.
struct PolygonArena {
    uint8_t* next = nullptr;
    int64_t left = 0;
};
PolygonArena polygon_arena;

int64_t PolygonBytes(int numverts)
{
    const int64_t bytes = int64_t(sizeof(GlPoly)) + int64_t(numverts) * VERTEXSIZE * int64_t(sizeof(float));
    constexpr int64_t align = alignof(GlPoly);
    return (bytes + align - 1) / align * align;
}

void OpenPolygonArena(const ModelRecord* m)
{
    int64_t bytes = 0;
    for (int i = 0; i < m->numsurfaces; i++)
        if (!(m->surfaces[i].flags & (SURF_DRAWSKY | SURF_DRAWTURB)))
            bytes += PolygonBytes(m->surfaces[i].numedges);
    polygon_arena.next = bytes ? static_cast<uint8_t*>(Hunk_AllocName(bytes, "glpoly")) : nullptr;
    polygon_arena.left = bytes;
}

void ClosePolygonArena() { polygon_arena = {}; }

// A zeroed polygon record with room for numverts vertices.
GlPoly* TakePolygon(int numverts)
{
    const int64_t bytes = PolygonBytes(numverts);
    if (bytes > polygon_arena.left)
        return static_cast<GlPoly*>(Hunk_AllocName(bytes, "glpoly"));
    GlPoly* poly = reinterpret_cast<GlPoly*>(polygon_arena.next);
    polygon_arena.next += bytes;
    polygon_arena.left -= bytes;
    return poly;
}

}  // namespace

void R_BuildFacePolygon(BrushSurface* surface)
{
    ModelRecord* m = build_model ? build_model : cl.worldmodel;
    if (!m)
        return;
    surface->visframe = 0;
    int numverts = surface->numedges;
    GlPoly* poly = TakePolygon(numverts);
    poly->verts = reinterpret_cast<float(*)[VERTEXSIZE]>(poly + 1);
    poly->next = surface->polys;
    poly->flags = surface->flags;
    surface->polys = poly;

    const BrushTexMapping* tex = surface->texinfo;
    const BrushTexture* texture = tex->texture;
    float width = texture && texture->width > 0 ? float(texture->width) : 1.0f;
    float height = texture && texture->height > 0 ? float(texture->height) : 1.0f;
    int count = 0;
    for (int i = 0; i < numverts; i++) {
        int64_t index = int64_t(surface->firstedge) + i;
        if (index < 0 || index >= m->numsurfedges)
            break;
        int e = m->surfedges[index];
        int64_t edge = e >= 0 ? e : -int64_t(e);
        if (edge >= m->numedges)
            break;
        int vertex = e >= 0 ? m->edges[edge].v[0] : m->edges[edge].v[1];
        if (vertex >= m->numvertexes)
            break;
        const Vector3& v = m->vertexes[vertex];
        float* out = poly->verts[count++];
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
        float s = AxisDot(v, tex->vecs[0]) + tex->vecs[0][3];
        float t = AxisDot(v, tex->vecs[1]) + tex->vecs[1][3];
        out[3] = s / width;
        out[4] = t / height;
        // 2048 world units span a block: 128 luxels of 16 units; + 8 samples a luxel's centre.
        out[5] = (s - surface->texturemins[0] + surface->light_s * 16 + 8) / 2048.0f;
        out[6] = (t - surface->texturemins[1] + surface->light_t * 16 + 8) / 2048.0f;
    }
    poly->numverts = count;

    if (gl_keeptjunctions.value || (surface->flags & SURF_UNDERWATER))
        return;
    for (int i = 0; i < poly->numverts && poly->numverts > 0; i++) {
        int n = poly->numverts;
        const float* prev = poly->verts[(i + n - 1) % n];
        const float* self = poly->verts[i];
        const float* next = poly->verts[(i + 1) % n];
        Vector3 v1 = {self[0] - prev[0], self[1] - prev[1], self[2] - prev[2]};
        Vector3 v2 = {next[0] - prev[0], next[1] - prev[1], next[2] - prev[2]};
        Math_Normalize(&v1);
        Math_Normalize(&v2);
        if (std::fabs(v1.x - v2.x) <= 0.001f && std::fabs(v1.y - v2.y) <= 0.001f &&
            std::fabs(v1.z - v2.z) <= 0.001f) {
            memmove(poly->verts[i], poly->verts[i + 1], sizeof(float) * VERTEXSIZE * size_t(n - i - 1));
            poly->numverts--;
            i--;
        }
    }
}

void R_BuildAllLightmaps()
{
    ClosePolygonArena();
    memset(lightmap_allocated, 0, sizeof lightmap_allocated);
    r_framecount = 1;
    marked_view_leaf = nullptr;
    marked_once = 0;
    if (!lightmap_textures) {
        lightmap_textures = gl_next_texnum;
        gl_next_texnum += MAX_LIGHTMAPS;
    }
    for (int j = 1; j < MAX_MODELS; j++) {
        ModelRecord* m = cl.model_precache[j];
        if (!m)
            break;
        // Submodels share the world's surfaces.
        if (m->name[0] == '*' || m->type != ModelBrush)
            continue;
        build_model = m;
        OpenPolygonArena(m);
        for (int i = 0; i < m->numsurfaces; i++) {
            BrushSurface* surface = &m->surfaces[i];
            R_CreateFaceLightmap(surface);
            if (!(surface->flags & (SURF_DRAWSKY | SURF_DRAWTURB)))
                R_BuildFacePolygon(surface);
        }
        ClosePolygonArena();
        build_model = nullptr;
    }

    if (vid_gl_context && gl_has_multitexture)
        gl_select_texture(gl_texture_unit1);
    for (int i = 0; i < MAX_LIGHTMAPS; i++) {
        if (!lightmap_allocated[i][0])
            break;
        lightmap_modified[i] = 0;
        lightmap_rectchange[i] = {LIGHTMAP_BLOCK_WIDTH, LIGHTMAP_BLOCK_HEIGHT, 0, 0};
        GL_Bind(lightmap_textures + i);
        if (vid_gl_context) {
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, LIGHTMAP_BYTES, LIGHTMAP_BLOCK_WIDTH, LIGHTMAP_BLOCK_HEIGHT, 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, lightmap_blocks[i]);
        }
    }
    if (vid_gl_context && gl_has_multitexture)
        gl_select_texture(gl_texture_unit0);
}

void R_RenderDynamicLightmaps(BrushSurface* surface)
{
    r_world_polys++;
    if (surface->flags & (SURF_DRAWSKY | SURF_DRAWTURB))
        return;
    int block = surface->lightmaptexturenum;
    if (block < 0 || block >= MAX_LIGHTMAPS)
        return;
    if (GlPoly* poly = surface->polys) {
        poly->chain = lightmap_polys[block];
        lightmap_polys[block] = poly;
    }
    if (!r_dynamic.value)
        return;
    int changed = surface->lightframe == r_framecount || surface->cached_dlight;
    for (int k = 0; k < MAXLIGHTMAPS && surface->styles[k] != 255 && !changed; k++)
        changed = r_lightstyle_values[surface->styles[k]] != surface->cached_light[k];
    if (!changed)
        return;

    lightmap_modified[block] = 1;
    LightmapRect& rect = lightmap_rectchange[block];
    int smax = LightmapWidth(surface), tmax = LightmapHeight(surface);
    if (surface->light_t < rect.t) {
        if (rect.h)
            rect.h += rect.t - surface->light_t;
        rect.t = surface->light_t;
    }
    if (surface->light_s < rect.l) {
        if (rect.w)
            rect.w += rect.l - surface->light_s;
        rect.l = surface->light_s;
    }
    if (rect.w + rect.l < surface->light_s + smax)
        rect.w = surface->light_s - rect.l + smax;
    if (rect.h + rect.t < surface->light_t + tmax)
        rect.h = surface->light_t - rect.t + tmax;
    uint8_t* dest = lightmap_blocks[block] +
                    (size_t(surface->light_t) * LIGHTMAP_BLOCK_WIDTH + size_t(surface->light_s)) * LIGHTMAP_BYTES;
    R_BuildLightMap(surface, dest, LIGHTMAP_BLOCK_WIDTH);
}

BrushTexture* R_TextureAnimation(BrushTexture* base)
{
    if (!base)
        return base;
    if (current_entity && current_entity->frame && base->alternate_anims)
        base = base->alternate_anims;
    if (!base->anim_total)
        return base;
    int relative = int(cl.time * 10) % base->anim_total;
    if (relative < 0)
        relative += base->anim_total;
    // The chains come from a map file: a bad one ends the game, not the program.
    int count = 0;
    while (base->anim_min > relative || base->anim_max <= relative) {
        base = base->anim_next;
        if (!base)
            Host_Error("R_TextureAnimation: broken cycle");
        if (++count > 100)
            Host_Error("R_TextureAnimation: infinite cycle");
    }
    return base;
}

void R_MarkVisibleLeaves()
{
    if (marked_once && marked_view_leaf == r_viewleaf && !r_novis.value)
        return;
    if (r_mirror_seen)
        return;
    ModelRecord* world = cl.worldmodel;
    if (!world || !world->leafs)
        return;
    r_visframecount++;
    marked_view_leaf = r_viewleaf;
    marked_once = 1;
    const uint8_t* row = (r_novis.value || !r_viewleaf) ? Mod_ExpandVisRow(nullptr, world)
                                                        : Mod_LeafVisibility(r_viewleaf, world);
    for (int i = 0; i < world->numleafs; i++) {
        if (!(row[i >> 3] & (1 << (i & 7))))
            continue;
        BrushNode* node = reinterpret_cast<BrushNode*>(&world->leafs[i + 1]);
        while (node && node->visframe != r_visframecount) {
            node->visframe = r_visframecount;
            node = node->parent;
        }
    }
}

void R_ScriptStageVertex(const TextureScript* stage, const float* vert, double time, float xyz[3], float st[2])
{
    const double s = vert[3], t = vert[4];
    double s_out = s, t_out = t;
    if (stage->flag_turb) {
        const double a = stage->turb_a * 0.05, b = RScript_TurbDivisor(stage->turb_b);
        s_out = s + std::sin((0.1 * s + time) * a) * std::sin(0.1 * t + time) / b;
        t_out = t + std::sin((0.1 * t + time) * a) * std::sin(0.1 * s + time) / b;
    }
    if (stage->flag_scroll) {
        // The texture repeats every whole unit: only the fraction of the offset is kept, so a
        // long-running clock keeps the coordinates precise.
        s_out += std::fmod(double(stage->scroll_s) * time, 1.0);
        t_out += std::fmod(double(stage->scroll_t) * time, 1.0);
    }
    st[0] = float(s_out);
    st[1] = float(t_out);
    xyz[0] = vert[0];
    xyz[1] = vert[1];
    xyz[2] = vert[2];
    if (stage->flag_turbvert) {
        const double x = vert[0], y = vert[1], z = vert[2], v = stage->turbvert_value;
        xyz[0] = float(x + std::sin(0.1 * y + time) * std::sin(0.1 * z + time) * v);
        xyz[1] = float(y + std::sin(0.1 * x + time) * std::sin(0.1 * z + time) * v);
    }
}

// ---- drawing ---------------------------------------------------------------------------------

namespace {

void BindLightmapBlock(int block)
{
    GL_Bind(lightmap_textures + block);
    if (!lightmap_modified[block])
        return;
    lightmap_modified[block] = 0;
    LightmapRect& rect = lightmap_rectchange[block];
    if (vid_gl_context && rect.h > 0)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, rect.t, LIGHTMAP_BLOCK_WIDTH, rect.h, GL_RGBA, GL_UNSIGNED_BYTE,
                        lightmap_blocks[block] + size_t(rect.t) * LIGHTMAP_BLOCK_WIDTH * LIGHTMAP_BYTES);
    rect = {LIGHTMAP_BLOCK_WIDTH, LIGHTMAP_BLOCK_HEIGHT, 0, 0};
}

enum PolyCoords { COORDS_TEXTURE, COORDS_LIGHTMAP, COORDS_BOTH };

void DrawPoly(const GlPoly* p, PolyCoords coords)
{
    glBegin(GL_POLYGON);
    for (int i = 0; i < p->numverts; i++) {
        const float* v = p->verts[i];
        if (coords == COORDS_LIGHTMAP) {
            glTexCoord2f(v[5], v[6]);
        } else {
            glTexCoord2f(v[3], v[4]);
            if (coords == COORDS_BOTH)
                gl_multi_texcoord(gl_texture_unit1, v[5], v[6]);
        }
        glVertex3fv(v);
    }
    glEnd();
}

void DrawOutline(const BrushSurface* s)
{
    if (!s->polys)
        return;
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < s->polys->numverts; i++)
        glVertex3fv(s->polys->verts[i]);
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

// A surface's extras come in two parts. The effects that make no OpenGL calls (mist, grass)
// run at the surface's turn in the walk, so particles and planted models come in the walk's
// order whether or not the surface is batched; the overlay passes are drawn over the wall,
// for a batched surface once the batch's walls are down.
void RunSurfaceEffects(BrushSurface* s)
{
    if (gl_caustics.value > 1 && (s->flags & SURF_UNDERWATER))
        R_SurfaceMistEffect(s);
    if (s->flags & SURF_GRX)
        R_PlantGrass(s);
    if (s->flags & SURF_MIST)
        R_SurfaceMistEffect(s);
}

void DrawOverlayPasses(BrushSurface* s)
{
    if (gl_caustics.value && (s->flags & SURF_UNDERWATER))
        R_DrawShinyPass(s);
    if (gl_geocaustics.value)
        R_DrawGeoDetailPass(s);
    if (gl_detail.value)
        R_DrawDetailPass(s);
}

void DrawExtras(BrushSurface* s)
{
    RunSurfaceEffects(s);
    DrawOverlayPasses(s);
}

// Texture unit 1 carries the lightmap, modulating unit 0: switched on (and left selected for
// the lightmap binds), then off with unit 0 selected again.
void LightmapUnitOn()
{
    gl_select_texture(gl_texture_unit1);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
}

void LightmapUnitOff()
{
    glDisable(GL_TEXTURE_2D);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl_select_texture(gl_texture_unit0);
}

void WithLightmapUnit(BrushSurface* s)
{
    LightmapUnitOn();
    BindLightmapBlock(s->lightmaptexturenum);
    DrawPoly(s->polys, COORDS_BOTH);
    LightmapUnitOff();
}

int HasFullbright(const BrushTexture* t) { return t->fullbright_texturenum > 0 && gl_fbr.value; }

bool Scripted(const BrushTexture* t) { return t->rscript > 0 && t->rscript < MAX_RSCRIPTS; }

// What a scripted stage draws with: its animation frame, else its map texture, else the
// surface's own texture.
int StageTexture(int index, const BrushTexture* t)
{
    int texnum = rscripts[index].flag_anim ? RScript_AnimFrame(index) : 0;
    if (!texnum)
        texnum = rscripts[index].map_texnum;
    return texnum ? texnum : t->gl_texturenum;
}

// One stage's polygon: texture coordinates on unit 0, the lightmap on unit 1.
void DrawStagePolygon(const BrushSurface* s, const TextureScript* stage, double time)
{
    glBegin(GL_POLYGON);
    for (int i = 0; i < s->polys->numverts; i++) {
        const float* v = s->polys->verts[i];
        float xyz[3], st[2];
        R_ScriptStageVertex(stage, v, time, xyz, st);
        glTexCoord2f(st[0], st[1]);
        gl_multi_texcoord(gl_texture_unit1, v[5], v[6]);
        glVertex3fv(xyz);
    }
    glEnd();
}

// The extras a stage carries, after its polygon.
void DrawStageExtras(BrushSurface* s, const TextureScript* stage)
{
    if (gl_envmap.value && stage->envmap)
        R_DrawEnvMapPass(s);
    if (stage->flag_grass)
        R_PlantSurfaceModels(s, stage->grass_model, stage->grass_threshold);
    if (stage->flag_grass2)
        R_PlantSurfaceModels(s, stage->grass2_model, stage->grass2_threshold);
    if (stage->flag_water)
        R_DrawShinyPass(s);
    if (stage->flag_detail)
        R_DrawBlueTintPass(s, stage->detail_texnum, stage->detail_scale);
    if (stage->flag_smokefire)
        R_SurfaceMistEffect(s);
}

// The texture script's stages, its own first, each over the lightmap. A stage with the blend
// flag is laid over what is there at its alpha; the others replace it.
void DrawScripted(BrushSurface* s, const BrushTexture* t)
{
    const double time = host_clock;
    int index = t->rscript;
    // Lookups cut chains that lead back into themselves; the bound keeps a hand-edited one finite.
    for (int steps = 0; index > 0 && index < MAX_RSCRIPTS && steps < MAX_RSCRIPTS; steps++) {
        const TextureScript* stage = &rscripts[index];
        if (stage->blend) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glColor4f(1, 1, 1, stage->alpha);
        }
        GL_Bind(StageTexture(index, t));
        // With environment maps on, the stages drawn over the first leave the depth buffer
        // alone. The first stage lays the wall down: without its depths, entities behind the
        // wall would show through it.
        const bool leave_depth = gl_envmap.value && steps > 0;
        if (leave_depth)
            glDepthMask(GL_FALSE);
        LightmapUnitOn();
        BindLightmapBlock(s->lightmaptexturenum);
        DrawStagePolygon(s, stage, time);
        LightmapUnitOff();
        if (stage->blend) {
            glColor4f(1, 1, 1, 1);
            glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            glDisable(GL_BLEND);
        }
        if (leave_depth)
            glDepthMask(GL_TRUE);
        DrawStageExtras(s, stage);
        index = stage->next_stage;
    }
}

void DrawMultitexture(BrushSurface* s, BrushTexture* t)
{
    if (Scripted(t)) {
        DrawScripted(s, t);
        DrawExtras(s);
        return;
    }
    if (gl_dither.value)
        glEnable(GL_DITHER);
    GL_Bind(t->gl_texturenum);
    WithLightmapUnit(s);
    DrawExtras(s);
    if (HasFullbright(t)) {
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        GL_Bind(t->fullbright_texturenum);
        DrawPoly(s->polys, COORDS_TEXTURE);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
}

void DrawTwoPass(BrushSurface* s, BrushTexture* t)
{
    GL_Bind(t->gl_texturenum);
    DrawPoly(s->polys, COORDS_TEXTURE);
    BindLightmapBlock(s->lightmaptexturenum);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    DrawPoly(s->polys, COORDS_LIGHTMAP);
    if (HasFullbright(t)) {
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
        GL_Bind(t->fullbright_texturenum);
        DrawPoly(s->polys, COORDS_TEXTURE);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
}

void DrawTranslucent(BrushSurface* s, BrushTexture* t, float alpha)
{
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, alpha);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    GL_Bind(t->gl_texturenum);
    if (gl_has_multitexture) {
        int alpha_test = cl.worldmodel && cl.worldmodel->map_version30;
        if (alpha_test)
            glEnable(GL_ALPHA_TEST);
        WithLightmapUnit(s);
        if (alpha_test)
            glDisable(GL_ALPHA_TEST);
    } else {
        DrawPoly(s->polys, COORDS_TEXTURE);
        BindLightmapBlock(s->lightmaptexturenum);
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        DrawPoly(s->polys, COORDS_LIGHTMAP);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glColor4f(1, 1, 1, 1);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDisable(GL_BLEND);
}

// ---- batches ---------------------------------------------------------------------------------
//
// Ordinary walls are not drawn one polygon at a time as the walk meets them: the walk queues
// them, and a flush draws them grouped by texture and lightmap block, each group one indexed
// draw from vertex arrays (client-side, as OpenGL 1.1 has them), with one bind per texture and
// per block. Every surface's lightmap upkeep still runs in the walk, before its flush, so a
// rebuilt lightmap is uploaded before the first draw that uses it this frame.
// A polygon becomes the triangles (i, i + 1, 0), i = 1..n-2: that is how the rasteriser splits
// a polygon primitive itself, so each pixel comes out as it did from one polygon per surface.
// Grouping changes only the order of opaque walls, which the depth test makes irrelevant; the
// passes laid over a wall (overlays, fullbright) follow after every wall of the flush, each
// still over its own wall's pixels. Whatever is drawn at once instead (a scripted texture, a
// translucent brush surface) flushes the queue first, so it keeps its place among the others.
// The walk draws every surface at once while gl_showpolys is on (an outline must follow its own
// surface), while r_world_batching is 0, and where the driver cannot point texture unit 1 at an
// array.

using ClientActiveTextureProc = void (*)(GLenum unit);

// Surfaces queued before a flush is forced.
constexpr int MAX_BATCH_SURFACES = 4096;
// Vertices of one draw; a polygon of more is drawn alone as a polygon.
constexpr int MAX_BATCH_VERTS = 8192;
static_assert(MAX_BATCH_VERTS <= 65536, "indices are unsigned shorts");

struct QueuedSurface {
    BrushSurface* surface;
    BrushTexture* texture;  // the animation frame drawn now
};

struct SurfaceBatch {
    QueuedSurface queued[MAX_BATCH_SURFACES];
    int count = 0;
    int order[MAX_BATCH_SURFACES];  // the queue grouped for drawing
    float verts[MAX_BATCH_VERTS][VERTEXSIZE];
    GLushort indices[3 * MAX_BATCH_VERTS];
    int vert_count = 0, index_count = 0;
    ClientActiveTextureProc client_active_texture = nullptr;
    bool looked_up = false;
};
SurfaceBatch batch;

// glClientActiveTexture of the multitexture extension; null with the other extension, whose
// texture coordinate arrays this renderer does not use.
ClientActiveTextureProc ClientActiveTexture()
{
    if (!batch.looked_up && gl_texture_unit1 == 0x84C1) {
        batch.client_active_texture =
            reinterpret_cast<ClientActiveTextureProc>(Plat_GLGetProcAddress("glClientActiveTextureARB"));
        batch.looked_up = true;
    }
    return gl_texture_unit1 == 0x84C1 ? batch.client_active_texture : nullptr;
}

bool Batching()
{
    if (!vid_gl_context || !r_world_batching || gl_showpolys.value)
        return false;
    return !gl_has_multitexture || ClientActiveTexture();
}

// The arrays point at the batch's vertices: position, then the texture coordinates that the
// pass wants on unit 0 (texture or lightmap) and, for multitexture, the lightmap on unit 1.
void EnableBatchArrays(PolyCoords coords)
{
    const float* base = batch.verts[0];
    const GLsizei stride = VERTEXSIZE * sizeof(float);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, base);
    if (ClientActiveTextureProc client = gl_has_multitexture ? ClientActiveTexture() : nullptr) {
        client(gl_texture_unit1);
        if (coords == COORDS_BOTH) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, stride, base + 5);
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        client(gl_texture_unit0);
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, base + (coords == COORDS_LIGHTMAP ? 5 : 3));
}

void DisableBatchArrays()
{
    if (ClientActiveTextureProc client = gl_has_multitexture ? ClientActiveTexture() : nullptr) {
        client(gl_texture_unit1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        client(gl_texture_unit0);
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void DrawBatchVertices()
{
    if (batch.index_count)
        glDrawElements(GL_TRIANGLES, batch.index_count, GL_UNSIGNED_SHORT, batch.indices);
    batch.vert_count = batch.index_count = 0;
}

// Adds the surface's polygon to the draw being gathered, drawing that first when it is full.
void AddBatchPolygon(const GlPoly* p, PolyCoords coords)
{
    const int n = p->numverts;
    if (n < 3)
        return;
    if (n > MAX_BATCH_VERTS) {
        DrawPoly(p, coords);
        return;
    }
    if (batch.vert_count + n > MAX_BATCH_VERTS)
        DrawBatchVertices();
    const int first = batch.vert_count;
    memcpy(batch.verts[first], p->verts[0], sizeof(float) * VERTEXSIZE * size_t(n));
    GLushort* out = batch.indices + batch.index_count;
    for (int i = 1; i + 1 < n; i++) {
        *out++ = GLushort(first + i);
        *out++ = GLushort(first + i + 1);
        *out++ = GLushort(first);
    }
    batch.vert_count += n;
    batch.index_count = int(out - batch.indices);
}

// The queue in drawing order: grouped by texture, then by lightmap block (or by block alone),
// each group keeping the walk's order, which is near to far.
void GroupQueue(bool by_texture)
{
    for (int i = 0; i < batch.count; i++)
        batch.order[i] = i;
    std::stable_sort(batch.order, batch.order + batch.count, [by_texture](int a, int b) {
        const QueuedSurface& qa = batch.queued[a];
        const QueuedSurface& qb = batch.queued[b];
        if (by_texture && qa.texture != qb.texture)
            return std::less<const BrushTexture*>()(qa.texture, qb.texture);
        return qa.surface->lightmaptexturenum < qb.surface->lightmaptexturenum;
    });
}

// Blending is left as it was for a texture with alpha; an opaque wall's fragments have alpha 1,
// which source-alpha blending would only copy, so it is switched off for them (the copy
// costs the software renderer a read of every pixel).
class WallBlending {
public:
    WallBlending() : ambient_(glIsEnabled(GL_BLEND)), on_(ambient_) {}
    ~WallBlending() { Set(ambient_); }
    WallBlending(const WallBlending&) = delete;
    WallBlending& operator=(const WallBlending&) = delete;

    void For(const BrushTexture* t) { Set(ambient_ && t->transparent); }

private:
    void Set(bool on)
    {
        if (on == on_)
            return;
        on ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        on_ = on;
    }
    bool ambient_, on_;
};

// Each texture on unit 0, each of its blocks on unit 1, one draw per pair.
void FlushMultitexture()
{
    GroupQueue(true);
    if (gl_dither.value)
        glEnable(GL_DITHER);
    WallBlending blending;
    EnableBatchArrays(COORDS_BOTH);
    LightmapUnitOn();
    const BrushTexture* texture = nullptr;
    int block = -1;
    for (int k = 0; k < batch.count; k++) {
        const QueuedSurface& q = batch.queued[batch.order[k]];
        if (q.texture != texture || q.surface->lightmaptexturenum != block) {
            DrawBatchVertices();
            if (q.texture != texture) {
                gl_select_texture(gl_texture_unit0);
                GL_Bind(q.texture->gl_texturenum);
                gl_select_texture(gl_texture_unit1);
                blending.For(q.texture);
                texture = q.texture;
            }
            block = q.surface->lightmaptexturenum;
            BindLightmapBlock(block);
        }
        AddBatchPolygon(q.surface->polys, COORDS_BOTH);
    }
    DrawBatchVertices();
    LightmapUnitOff();
    DisableBatchArrays();
}

// One pass over the queue in its grouped order with the given coordinates, binding what
// texture_of gives a surface (0: the surface is not in this pass).
template <typename TextureOf>
void DrawBatchPass(PolyCoords coords, TextureOf texture_of)
{
    EnableBatchArrays(coords);
    int bound = -1;
    for (int k = 0; k < batch.count; k++) {
        const QueuedSurface& q = batch.queued[batch.order[k]];
        const int texnum = texture_of(q);
        if (!texnum)
            continue;
        if (texnum != bound) {
            DrawBatchVertices();
            GL_Bind(texnum);
            bound = texnum;
        }
        AddBatchPolygon(q.surface->polys, coords);
    }
    DrawBatchVertices();
    DisableBatchArrays();
}

// Without multitexture: every texture, then every block's lightmap multiplied in.
void FlushTwoPass()
{
    GroupQueue(true);
    DrawBatchPass(COORDS_TEXTURE, [](const QueuedSurface& q) { return q.texture->gl_texturenum; });
    GroupQueue(false);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    EnableBatchArrays(COORDS_LIGHTMAP);
    int block = -1;
    for (int k = 0; k < batch.count; k++) {
        const QueuedSurface& q = batch.queued[batch.order[k]];
        if (q.surface->lightmaptexturenum != block) {
            DrawBatchVertices();
            block = q.surface->lightmaptexturenum;
            BindLightmapBlock(block);
        }
        AddBatchPolygon(q.surface->polys, COORDS_LIGHTMAP);
    }
    DrawBatchVertices();
    DisableBatchArrays();
}

// The fullbright layers of the flushed walls, grouped by texture: the queue is grouped again
// unless it still is (the multitexture flush leaves it so; the two-pass one by block).
void FlushFullbrights(bool grouped_by_texture)
{
    bool any = false;
    for (int i = 0; i < batch.count && !any; i++)
        any = HasFullbright(batch.queued[i].texture);
    if (!any)
        return;
    if (!grouped_by_texture)
        GroupQueue(true);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (!gl_has_multitexture)
        glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
    DrawBatchPass(COORDS_TEXTURE, [](const QueuedSurface& q) {
        return HasFullbright(q.texture) ? q.texture->fullbright_texturenum : 0;
    });
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

void FlushBatch()
{
    if (!batch.count)
        return;
    if (gl_has_multitexture) {
        FlushMultitexture();
        for (int i = 0; i < batch.count; i++)
            DrawOverlayPasses(batch.queued[i].surface);
        FlushFullbrights(true);
    } else {
        FlushTwoPass();
        FlushFullbrights(false);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_BLEND);
    }
    batch.count = 0;
}

void QueueSurface(BrushSurface* s, BrushTexture* t)
{
    if (batch.count == MAX_BATCH_SURFACES)
        FlushBatch();
    batch.queued[batch.count++] = {s, t};
}

// An ordinary wall of the world or of a brush entity, in its multitexture or two-pass form:
// queued for the next flush, or drawn at once when batching is off.
void DrawOrQueueSurface(BrushSurface* s, BrushTexture* t)
{
    if (!Batching()) {
        if (gl_has_multitexture)
            DrawMultitexture(s, t);
        else
            DrawTwoPass(s, t);
        return;
    }
    if (gl_has_multitexture && Scripted(t)) {
        FlushBatch();
        DrawMultitexture(s, t);
        return;
    }
    if (gl_has_multitexture)
        RunSurfaceEffects(s);
    QueueSurface(s, t);
}

int Wireframe() { return r_wireframe_pass || gl_wireonly.value; }

void WalkWorldNodes(ModelRecord* world, BrushNode* node)
{
    if (!node || node->contents == CONTENTS_SOLID || node->visframe != r_visframecount)
        return;
    Vector3 mins = {node->minmaxs[0], node->minmaxs[1], node->minmaxs[2]};
    Vector3 maxs = {node->minmaxs[3], node->minmaxs[4], node->minmaxs[5]};
    if (R_BoxOutsideFrustum(mins, maxs))
        return;
    if (node->contents < 0) {
        BrushLeaf* leaf = reinterpret_cast<BrushLeaf*>(node);
        for (int i = 0; i < leaf->nummarksurfaces; i++)
            leaf->firstmarksurface[i]->visframe = r_framecount;
        if (leaf->efrags)
            R_StoreEfrags(leaf->efrags);
        return;
    }
    float d = PlaneDistance(model_origin, node->plane);
    int side = d >= 0 ? 0 : 1;
    WalkWorldNodes(world, node->children[side]);

    for (int k = 0; k < node->numsurfaces; k++) {
        int number = node->firstsurface + k;
        if (number >= world->numsurfaces)
            break;
        BrushSurface* s = &world->surfaces[number];
        if (s->visframe != r_framecount)
            continue;
        int back = (s->flags & SURF_PLANEBACK) != 0;
        if (!(s->flags & SURF_UNDERWATER) && (d >= 0) == back)
            continue;
        if (Wireframe()) {
            if (vid_gl_context)
                DrawOutline(s);
            continue;
        }
        if (s->flags & SURF_DRAWSKY) {
            s->texturechain = skychain;
            skychain = s;
        } else if (s->flags & SURF_DRAWTURB) {
            s->texturechain = waterchain;
            waterchain = s;
        } else if ((s->flags & SURF_MIRROR) && r_mirroralpha.value < 1 && !r_mirror_pass) {
            s->texturechain = mirrorchain;
            mirrorchain = s;
            r_mirror_seen = 1;
            continue;
        } else if (vid_gl_context && s->polys && s->texinfo->texture) {
            DrawOrQueueSurface(s, R_TextureAnimation(s->texinfo->texture));
        }
        if (gl_showpolys.value && vid_gl_context)
            DrawOutline(s);
        R_RenderDynamicLightmaps(s);
    }
    WalkWorldNodes(world, node->children[!side]);
}

}  // namespace

void R_DrawWorldModel()
{
    ModelRecord* world = cl.worldmodel;
    if (!world || !world->nodes)
        return;
    static RenderEntity world_entity;
    memset(&world_entity, 0, sizeof world_entity);
    world_entity.model = world;
    current_entity = &world_entity;
    model_origin = r_view_origin;
    ClearLightmapChains();
    BrushNode* head = &world->nodes[world->hulls[0].firstclipnode];
    WalkWorldNodes(world, head);
    FlushBatch();
    if (gl_wireframe.value) {
        r_wireframe_pass = 1;
        if (vid_gl_context)
            glDisable(GL_DEPTH_TEST);
        WalkWorldNodes(world, head);
        if (vid_gl_context)
            glEnable(GL_DEPTH_TEST);
        r_wireframe_pass = 0;
    }
    if (skychain) {
        if (R_SkyboxName()[0]) {
            R_DrawSkyCube();
            // Over a sky box the classic sky draws nothing; it only emits its weather.
            if (r_dosky.value)
                R_DrawClassicSkyChain(skychain);
        } else if (r_dosky.value) {
            R_DrawClassicSkyChain(skychain);
        }
        skychain = nullptr;
    }
}

void R_DrawLiquidChain()
{
    if (!waterchain)
        return;
    if (vid_gl_context && r_wateralpha.value < 1) {
        glEnable(GL_BLEND);
        glColor4f(1, 1, 1, r_wateralpha.value);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    for (BrushSurface* s = waterchain; s; s = s->texturechain) {
        if (s->texinfo->texture)
            GL_Bind(s->texinfo->texture->gl_texturenum);
        R_EmitLiquidSurface(s);
    }
    waterchain = nullptr;
    if (vid_gl_context && r_wateralpha.value < 1) {
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glColor4f(1, 1, 1, 1);
        glDisable(GL_BLEND);
    }
}

void R_DrawBrushEntity(RenderEntity* ent)
{
    ModelRecord* model = ent ? ent->model : nullptr;
    if (!model || !model->surfaces)
        return;
    int rotated = ent->angles.x || ent->angles.y || ent->angles.z;
    Vector3 mins, maxs;
    if (rotated) {
        Vector3 r = {model->radius, model->radius, model->radius};
        mins = Math_Subtract(ent->origin, r);
        maxs = Math_Add(ent->origin, r);
    } else {
        mins = Math_Add(ent->origin, model->mins);
        maxs = Math_Add(ent->origin, model->maxs);
    }
    if (model->effect_kind)
        R_RunModelEffects(ent);
    if (ent->effectnum == EFFECTNUM_HIDDEN)
        return;
    if (model->halo_size)
        R_AddWhiteCorona(ent->origin, float(model->halo_size), 0, 50);
    if (R_BoxOutsideFrustum(mins, maxs))
        return;

    ClearLightmapChains();
    model_origin = Math_Subtract(r_view_origin, ent->origin);
    if (rotated) {
        Vector3 forward, right, up;
        Math_AnglesToAxes(ent->angles, &forward, &right, &up);
        Vector3 temp = model_origin;
        model_origin = {Math_Dot(temp, forward), -Math_Dot(temp, right), Math_Dot(temp, up)};
    }
    if (model->name[0] == '*' && model->nodes) {
        for (int k = 0; k < MAX_DLIGHTS; k++) {
            const DynamicLight* light = &dynamic_lights[k];
            if (light->die < cl.time || light->radius == 0)
                continue;
            R_MarkLitSurfacesNode(light, k, &model->nodes[model->hulls[0].firstclipnode]);
        }
    }
    if (vid_gl_context) {
        glPushMatrix();
        glTranslatef(ent->origin.x, ent->origin.y, ent->origin.z);
        glRotatef(ent->angles.y, 0, 0, 1);
        glRotatef(ent->angles.x, 0, 1, 0);
        glRotatef(ent->angles.z, 1, 0, 0);
    }
    for (int i = 0; i < model->nummodelsurfaces; i++) {
        int number = model->firstmodelsurface + i;
        if (number < 0 || number >= model->numsurfaces)
            break;
        BrushSurface* s = &model->surfaces[number];
        float d = PlaneDistance(model_origin, s->plane);
        int back = (s->flags & SURF_PLANEBACK) != 0;
        if (!((back && d < -0.01f) || (!back && d > 0.01f)))
            continue;
        if (Wireframe()) {
            if (vid_gl_context)
                DrawOutline(s);
            continue;
        }
        R_RenderDynamicLightmaps(s);
        if (!vid_gl_context || !s->texinfo->texture)
            continue;
        if (s->flags & (SURF_DRAWSKY | SURF_DRAWTURB)) {
            // Warped faces have no lightmap: they are drawn as liquid.
            if (s->flags & SURF_DRAWTURB) {
                FlushBatch();
                GL_Bind(s->texinfo->texture->gl_texturenum);
                R_EmitLiquidSurface(s);
            }
            continue;
        }
        if (!s->polys)
            continue;
        BrushTexture* t = R_TextureAnimation(s->texinfo->texture);
        if (ent->alpha < 1 || t->transparent) {
            FlushBatch();
            DrawTranslucent(s, t, ent->alpha < 1 ? ent->alpha : 1);
        } else {
            DrawOrQueueSurface(s, t);
        }
        if (gl_showpolys.value)
            DrawOutline(s);
    }
    if (vid_gl_context) {
        FlushBatch();
        glPopMatrix();
    }
}

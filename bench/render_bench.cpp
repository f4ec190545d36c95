// World drawing speed: a time demo of a walk through the content kit's grid of rooms and
// through the sample game's start map, each frame drawn by R_RenderView as the screen update
// draws it, next to a bare OpenGL program of this file drawing the same triangles with the same
// textures (wall texture on unit 0, lightmap block on unit 1) from ready-made client-side
// arrays, one indexed draw per texture and lightmap, in the same offscreen context (the offscreen
// driver's software renderer). Both walks run in every iteration, one after the other, so the
// ratio of their frame times is measured under the same machine load.
// The walk is a scripted camera path: room centre to doorway to room centre along a snake
// through the grid, and up and down the sample map's three rooms with its doors open. The
// bare program's triangles are the surfaces the engine drew at each pose, taken in the set-up
// from the world walk's marks (so the two draw the same set), split as the rasteriser splits
// a polygon.
// BM_BuildLightmaps times the lightmap atlas of the grid map (R_PrepareMap: building every
// face's lightmap and polygon, placing it in the atlas, uploading the blocks), the map's own
// loading left out.
// A frame ends with glFlush, as a swap does on a display: the rasteriser's threads draw it
// while the next frame is set up. Counters of a time demo: frames per second of the engine and
// of the bare program (each side's best walk), the ratio of their frame times (best walks, and
// the median of the iterations' ratios), each side's main-thread milliseconds per frame, and
// the polygons, triangles and bare draws per frame.
// Run with SDL_VIDEODRIVER=offscreen where there is no display; LP_NUM_THREADS=1 gives the
// software renderer one raster thread; KELVO_BENCH_VIEW=WxH another window than the engine's
// default 640 x 480. The set-up writes the sample game with make-sample-game.
// Build with -DKELVO_BENCH=ON (Release, no sanitizers); not run as a test.
#include "bench/bench_game.h"
#include "client/cl_tent.h"
#include "client/client.h"
#include "common/brush_model.h"
#include "foundation/cvar.h"
#include "foundation/zone.h"
#include "platform/window.h"
#include "render/draw.h"
#include "render/gl_model.h"
#include "render/gl_rmain.h"
#include "render/gl_rmisc.h"
#include "render/gl_rscript.h"
#include "render/gl_rsurf.h"
#include "render/gl_screen.h"
#include "render/gl_sky.h"
#include "render/gl_texman.h"
#include "render/vid.h"
#include "server/server.h"
#include "tools/kit/palette.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The window: the engine's default mode, or KELVO_BENCH_VIEW=WxH.
int view_width = 640;
int view_height = 480;
// The grid's geometry as MapC_RoomGrid lays it out: rooms 128 wide between walls 16 thick.
constexpr int GRID_WALL = 16;
constexpr int GRID_PITCH = 128 + GRID_WALL;
constexpr int GRID_DOOR = 40;
// The walk: units per frame (about 320 units a second at 40 frames a second), eye height.
constexpr float STEP = 8;
constexpr float EYE_HEIGHT = 46;
constexpr double FRAME_SECONDS = 1.0 / 40;
// The sample map's doors slide up by their height less their lip when open.
constexpr float SAMPLE_DOOR_OPEN = 120;
// Texture units as the multitexture extension numbers them.
constexpr GLenum UNIT0 = 0x84C0, UNIT1 = 0x84C1;
// Floats per vertex of the bare program: position, texture s and t, lightmap s and t.
constexpr int BARE_FLOATS = 7;

using ClientActiveTextureProc = void (*)(GLenum);
ClientActiveTextureProc client_active_texture = nullptr;

[[noreturn]] void Fail(const char* what, const std::string& detail = std::string())
{
    fprintf(stderr, "render_bench: %s %s\n", what, detail.c_str());
    std::exit(1);
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Pose {
    Vector3 origin;
    float yaw;
};

// One draw of the bare program: a texture, a lightmap block's texture (0: none, texture only)
// and a run of the frame's triangle indices.
struct BareDraw {
    int texture;
    int lightmap;
    int blend;  // laid over what is there (the sky's translucent layer)
    int first, count;
};

struct BareFrame {
    float projection[16];
    float modelview[16];
    std::vector<float> vertices;  // BARE_FLOATS per vertex, each polygon's corners once
    std::vector<GLushort> indices;  // three per triangle
    std::vector<BareDraw> draws;    // runs of indices
};

struct Walk {
    const char* map = nullptr;
    std::vector<Pose> poses;
    std::vector<BareFrame> bare;
    // Brush entities standing in the map (the sample map's open doors).
    std::vector<RenderEntity*> entities;
    int64_t world_polys = 0;  // summed over the walk, as the engine counted them
    int64_t bare_polys = 0;   // the same, as the bare program's capture found them
    int64_t bare_triangles = 0;
    int64_t bare_draws = 0;
};

// --- walks -----------------------------------------------------------------------------------

// Appends poses from a to b, STEP apart, looking along the way (yaw in degrees) with a sway.
void WalkLine(std::vector<Pose>& poses, Vector3 a, Vector3 b, float sway)
{
    const Vector3 d = Math_Subtract(b, a);
    const float length = Math_Length(d);
    if (length <= 0)
        return;
    const float yaw = float(std::atan2(d.y, d.x) * 180 / M_PI);
    const int steps = int(length / STEP) + 1;
    for (int i = 0; i < steps; i++) {
        const float f = float(i) / float(steps);
        const float swing = sway * float(std::sin(double(poses.size()) * 0.07));
        poses.push_back({Math_MultiplyAdd(a, f, d), yaw + swing});
    }
}

// Where MapC_RoomGrid puts the doorway of a room's inner wall (offset of its near edge).
int GridDoorway(int r, int c) { return 8 + ((r * 3 + c * 5) % 3) * 36; }

Vector3 RoomCentre(int r, int c)
{
    return {float(GRID_WALL + 64 + GRID_PITCH * c), float(GRID_WALL + 64 + GRID_PITCH * r), EYE_HEIGHT};
}

// The middle of the doorway between room (r, c) and its neighbour (r, c + 1) or (r + 1, c).
Vector3 DoorBetween(int r, int c, bool east)
{
    if (east) {
        const int x = (c + 1) * GRID_PITCH + GRID_WALL / 2;
        const int y = r * GRID_PITCH + GRID_WALL + GridDoorway(r, c + 1) + GRID_DOOR / 2;
        return {float(x), float(y), EYE_HEIGHT};
    }
    const int y = (r + 1) * GRID_PITCH + GRID_WALL / 2;
    const int x = c * GRID_PITCH + GRID_WALL + GridDoorway(c + 1, r + 1 + 2) + GRID_DOOR / 2;
    return {float(x), float(y), EYE_HEIGHT};
}

// A snake through the first rows of the grid: along a row room by room through the doorways,
// up into the next row at its end, back along that row.
std::vector<Pose> GridWalk(int rows, int columns)
{
    std::vector<Pose> poses;
    int r = 0, c = 0;
    Vector3 at = RoomCentre(0, 0);
    for (int row = 0; row < rows; row++) {
        const int dir = row % 2 == 0 ? 1 : -1;
        for (int k = 0; k + 1 < columns; k++) {
            const int next = c + dir;
            const Vector3 door = DoorBetween(r, dir > 0 ? c : next, true);
            WalkLine(poses, at, door, 20);
            at = RoomCentre(r, next);
            WalkLine(poses, door, at, 20);
            c = next;
        }
        if (row + 1 < rows) {
            const Vector3 door = DoorBetween(r, c, false);
            WalkLine(poses, at, door, 20);
            at = RoomCentre(r + 1, c);
            WalkLine(poses, door, at, 20);
            r++;
        }
    }
    return poses;
}

// East along the sample map's rooms (the scripted panels and the pool ahead), a turn in the
// open room over the grass, and back west along the south side.
std::vector<Pose> SampleWalk()
{
    std::vector<Pose> poses;
    WalkLine(poses, {-220, -40, 56}, {-40, 0, 56}, 25);
    WalkLine(poses, {-40, 0, 56}, {500, 0, 56}, 25);
    for (int i = 0; i < 45; i++)
        poses.push_back({{500, 0, 56}, float(i * 8)});
    WalkLine(poses, {500, -90, 56}, {-220, -90, 56}, 25);
    return poses;
}

// --- the engine -------------------------------------------------------------------------------

struct RenderFixture {
    std::filesystem::path base;
    std::string base_text;
    std::vector<uint8_t> memory = std::vector<uint8_t>(256 << 20);
    int level_mark = 0;
    const char* loaded = nullptr;
    RenderEntity doors[2];
    Walk grid, sample;

    RenderFixture()
    {
        if (const char* size = getenv("KELVO_BENCH_VIEW")) {
            int w = 0, h = 0;
            if (sscanf(size, "%dx%d", &w, &h) != 2 || w < 16 || h < 16 || w > 4096 || h > 4096)
                Fail("KELVO_BENCH_VIEW wants WxH, each 16..4096, not", size);
            view_width = w;
            view_height = h;
        }
        base = Bench_TempBase("render-bench");
        base_text = base.string();
        MakeContent();
        StartEngine();
        OpenContext();
        level_mark = Hunk_GetLowMark();
        grid.map = BENCH_GRID_MAP;
        grid.poses = GridWalk(3, 8);
        sample.map = BENCH_SAMPLE_MAP;
        sample.poses = SampleWalk();
    }

    ~RenderFixture()
    {
        Bench_CloseContext();
        std::filesystem::remove_all(base);
    }

    void MakeContent()
    {
        size_t grid_bytes = 0;
        std::string error;
        if (!Bench_MakeGame(base, &grid_bytes, &error))
            Fail(error.c_str());
    }

    void StartEngine()
    {
        Bench_StartEngine(memory, base_text.c_str());
        SV_RegisterCvars();
        R_Startup();
        for (ConsoleVar* var : {&brightness, &dbrightness})
            if (!Cvar_Lookup(var->name))
                Cvar_RegisterVariable(var);
        VID_BuildPalette(Kit_MakePaletteLump().data());
        client_conn.state = CONN_DISCONNECTED;
    }

    // The context and the state the video start-up leaves in it.
    void OpenContext()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!Plat_WindowInit() || !Plat_WindowOpen("render bench", view_width, view_height, false, false) ||
            !Plat_GLCreateContext())
            Fail("no OpenGL context:", Plat_WindowError());
        vid_gl_context = 1;
        vid_info.width = vid_window_width = view_width;
        vid_info.height = vid_window_height = view_height;
        // The state the video start-up gives every new context, the multitexture entry points
        // among it; the bare program also needs the client-side unit switch, and the numbers of
        // the multitexture extension it draws with.
        GL_PrepareContext();
        client_active_texture =
            reinterpret_cast<ClientActiveTextureProc>(Plat_GLGetProcAddress("glClientActiveTextureARB"));
        if (!gl_has_multitexture || gl_texture_unit0 != UNIT0 || gl_texture_unit1 != UNIT1 || !client_active_texture)
            Fail("the context has no multitexture");
        // What the 2-D start-up loads that world drawing uses: the texture scripts (before any
        // map, whose textures look theirs up) and the shiny overlay.
        RScript_LoadTextureScripts();
        draw_shiny_texture = GL_LoadExternalTexture("textures/shiny", 0, 1);
    }

    // Loads a map as the client's world, from nothing kept of the previous one but textures.
    ModelRecord* LoadMap(const char* name)
    {
        Mod_InvalidateAll();
        Hunk_FreeToLowMark(level_mark);
        memset(&cl, 0, sizeof cl);
        ModelRecord* world = Mod_FindOrLoad(name, 1);
        if (!world)
            Fail("the map does not load:", name);
        cl.worldmodel = world;
        cl.model_precache[1] = world;
        int next = 2;
        // The submodels, as the server's precache list names them.
        for (int i = 1; i < world->numsubmodels && next < MAX_MODELS; i++)
            cl.model_precache[next++] = Mod_FindOrLoad(COM_TempFormat("*%d", i), 1);
        if (!strcmp(name, BENCH_SAMPLE_MAP) && next < MAX_MODELS)
            cl.model_precache[next++] = Mod_FindOrLoad("textures/grass.mdl", 0);
        cl.maxclients = 1;
        cl.viewentity = 1;
        R_PrepareMap();
        glFinish();
        loaded = name;
        return world;
    }

    // The sample map's two doors, open.
    void PlaceDoors(Walk& walk)
    {
        walk.entities.clear();
        for (int i = 0; i < 2; i++) {
            RenderEntity& door = doors[i];
            memset(&door, 0, sizeof door);
            door.model = cl.model_precache[2 + i];
            door.origin = {0, 0, SAMPLE_DOOR_OPEN};
            door.alpha = 1;
            door.scale = 1;
            door.colormap = host_colormap_data;
            if (door.model)
                walk.entities.push_back(&door);
        }
    }

    void Use(Walk& walk)
    {
        if (loaded == walk.map)
            return;
        LoadMap(walk.map);
        walk.entities.clear();
        if (walk.map == BENCH_SAMPLE_MAP)
            PlaceDoors(walk);
        // Lightmaps settle in the first frame after a load (the styles leave their load-time
        // value); the set-up walk captures what every later frame draws.
        CaptureBare(walk);
    }

    void SetView(const Pose& pose)
    {
        r_viewdef = {};
        r_viewdef.vrect_width = view_width;
        r_viewdef.vrect_height = view_height;
        r_viewdef.fov_x = 90;
        r_viewdef.fov_y = float(2 * std::atan(std::tan(M_PI / 4) * view_height / view_width) * 180 / M_PI);
        r_viewdef.origin = pose.origin;
        r_viewdef.angles = {0, pose.yaw, 0};
    }

    // One frame of the engine at a pose.
    void EngineFrame(const Walk& walk, const Pose& pose)
    {
        host_clock += FRAME_SECONDS;
        cl.time += FRAME_SECONDS;
        num_effect_entities = 0;
        num_visible_entities = 0;
        for (RenderEntity* ent : walk.entities)
            visible_entities[num_visible_entities++] = ent;
        SetView(pose);
        R_RenderView();
        glFlush();
    }

    // --- the bare program's capture ---

    // Appends the polygon's corners and its triangles as the rasteriser splits a polygon:
    // (i, i + 1, 0).
    static void AddPolygon(BareFrame& frame, const GlPoly* p, const Vector3& offset, float st_scale)
    {
        const size_t first = frame.vertices.size() / BARE_FLOATS;
        if (first + size_t(p->numverts) > 65536)
            Fail("a frame has too many corners for the bare program");
        for (int k = 0; k < p->numverts; k++) {
            const float* v = p->verts[k];
            frame.vertices.insert(frame.vertices.end(), {v[0] + offset.x, v[1] + offset.y, v[2] + offset.z,
                                                         v[3] * st_scale, v[4] * st_scale, v[5], v[6]});
        }
        for (int i = 1; i + 1 < p->numverts; i++)
            frame.indices.insert(frame.indices.end(),
                                 {GLushort(first + i), GLushort(first + i + 1), GLushort(first)});
    }

    struct Drawn {
        const BrushSurface* surface;
        Vector3 offset;
    };

    // The surfaces the last frame drew: the world walk marked them with this frame's number,
    // and only those facing the view were drawn; the brush entities' facing surfaces.
    static std::vector<Drawn> DrawnSurfaces(const Walk& walk)
    {
        std::vector<Drawn> drawn;
        ModelRecord* world = cl.worldmodel;
        for (int i = 0; i < world->numsurfaces; i++) {
            const BrushSurface* s = &world->surfaces[i];
            if (s->visframe != r_framecount || !s->plane)
                continue;
            const float d = Math_Dot(r_view_origin, s->plane->normal) - s->plane->dist;
            const bool back = (s->flags & SURF_PLANEBACK) != 0;
            if ((s->flags & SURF_UNDERWATER) || (d >= 0) != back)
                drawn.push_back({s, {0, 0, 0}});
        }
        for (const RenderEntity* ent : walk.entities) {
            const ModelRecord* m = ent->model;
            const Vector3 origin = Math_Subtract(r_view_origin, ent->origin);
            for (int i = 0; i < m->nummodelsurfaces; i++) {
                const BrushSurface* s = &m->surfaces[m->firstmodelsurface + i];
                const float d = Math_Dot(origin, s->plane->normal) - s->plane->dist;
                const bool back = (s->flags & SURF_PLANEBACK) != 0;
                if ((back && d < -0.01f) || (!back && d > 0.01f))
                    drawn.push_back({s, ent->origin});
            }
        }
        // Near to far, as a good program draws opaque walls (the depth test then skips the
        // shading of what is hidden), as the engine's front-to-back walk does.
        auto distance = [](const Drawn& d) {
            const GlPoly* p = d.surface->polys;
            if (!p || !p->numverts)
                return 0.0f;
            Vector3 centre = {0, 0, 0};
            for (int i = 0; i < p->numverts; i++)
                centre = Math_Add(centre, {p->verts[i][0], p->verts[i][1], p->verts[i][2]});
            centre = Math_Add(Math_Scale(centre, 1.0f / float(p->numverts)), d.offset);
            const Vector3 to = Math_Subtract(centre, r_view_origin);
            return Math_Dot(to, to);
        };
        std::stable_sort(drawn.begin(), drawn.end(),
                         [&](const Drawn& a, const Drawn& b) { return distance(a) < distance(b); });
        return drawn;
    }

    // Groups the frame's surfaces by what they are drawn with, then lays out the triangles.
    static void BuildBareFrame(BareFrame& frame, const std::vector<Drawn>& drawn)
    {
        struct Key {
            int texture, lightmap, blend;
            bool operator==(const Key&) const = default;
        };
        std::vector<Key> keys;
        std::vector<std::vector<std::pair<const GlPoly*, Vector3>>> lists;
        auto add = [&](Key key, const GlPoly* p, Vector3 offset) {
            size_t k = 0;
            while (k < keys.size() && !(keys[k] == key))
                k++;
            if (k == keys.size()) {
                keys.push_back(key);
                lists.emplace_back();
            }
            lists[k].push_back({p, offset});
        };
        for (const Drawn& d : drawn) {
            const BrushSurface* s = d.surface;
            const BrushTexture* t = s->texinfo->texture;
            if (!t)
                continue;
            for (const GlPoly* p = s->polys; p; p = p->next) {
                if (s->flags & SURF_DRAWSKY) {
                    add({sky_solid_texture, 0, 0}, p, d.offset);
                    add({sky_alpha_texture, 0, 1}, p, d.offset);
                } else if (s->flags & SURF_DRAWTURB) {
                    add({t->gl_texturenum, 0, 0}, p, d.offset);
                } else {
                    add({t->gl_texturenum, lightmap_textures + s->lightmaptexturenum, 0}, p, d.offset);
                }
                if (!(s->flags & (SURF_DRAWSKY | SURF_DRAWTURB)))
                    break;  // lit surfaces draw their first polygon only
            }
        }
        for (size_t k = 0; k < keys.size(); k++) {
            const int first = int(frame.indices.size());
            // Liquids and sky keep their raw texel coordinates: scale them as the warp does.
            const float st_scale = keys[k].lightmap ? 1.0f : 1.0f / 64;
            for (const auto& [p, offset] : lists[k])
                AddPolygon(frame, p, offset, st_scale);
            const int count = int(frame.indices.size()) - first;
            frame.draws.push_back({keys[k].texture, keys[k].lightmap, keys[k].blend, first, count});
        }
    }

    void CaptureBare(Walk& walk)
    {
        // A frame first: the lightmaps settle.
        EngineFrame(walk, walk.poses[0]);
        glFinish();
        walk.bare.clear();
        walk.world_polys = walk.bare_polys = walk.bare_triangles = walk.bare_draws = 0;
        for (const Pose& pose : walk.poses) {
            EngineFrame(walk, pose);
            walk.world_polys += r_world_polys;
            BareFrame frame;
            glGetFloatv(GL_PROJECTION_MATRIX, frame.projection);
            memcpy(frame.modelview, r_world_matrix, sizeof frame.modelview);
            const std::vector<Drawn> drawn = DrawnSurfaces(walk);
            walk.bare_polys += int64_t(drawn.size());
            BuildBareFrame(frame, drawn);
            walk.bare_triangles += int64_t(frame.indices.size() / 3);
            walk.bare_draws += int64_t(frame.draws.size());
            walk.bare.push_back(std::move(frame));
        }
        glFinish();
    }
};

RenderFixture& Fixture()
{
    static RenderFixture fixture;
    return fixture;
}

// --- the bare program -------------------------------------------------------------------------

void BareFrameDraw(const BareFrame& frame)
{
    glViewport(0, 0, view_width, view_height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(frame.projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(frame.modelview);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    const float* v = frame.vertices.data();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, BARE_FLOATS * sizeof(float), v);
    client_active_texture(UNIT0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, BARE_FLOATS * sizeof(float), v + 3);
    client_active_texture(UNIT1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, BARE_FLOATS * sizeof(float), v + 5);
    client_active_texture(UNIT0);
    gl_select_texture(UNIT1);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    int unit1_on = 0;
    for (const BareDraw& d : frame.draws) {
        if (d.lightmap != unit1_on) {
            if (d.lightmap) {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, GLuint(d.lightmap));
            } else {
                glDisable(GL_TEXTURE_2D);
            }
            unit1_on = d.lightmap;
        }
        gl_select_texture(UNIT0);
        glBindTexture(GL_TEXTURE_2D, GLuint(d.texture));
        if (d.blend)
            glEnable(GL_BLEND);
        glDrawElements(GL_TRIANGLES, d.count, GL_UNSIGNED_SHORT, frame.indices.data() + d.first);
        if (d.blend)
            glDisable(GL_BLEND);
        gl_select_texture(UNIT1);
    }
    glDisable(GL_TEXTURE_2D);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl_select_texture(UNIT0);
    client_active_texture(UNIT1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    client_active_texture(UNIT0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glFlush();
}

// --- benchmarks -------------------------------------------------------------------------------

// The main thread's processor time, in seconds.
double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Wall and main-thread seconds of one walk.
struct WalkTime {
    double wall, main;
};

template <typename Draw>
WalkTime TimeWalk(Draw draw)
{
    glFinish();
    const double wall = Now(), main = ThreadSeconds();
    draw();
    glFinish();
    return {Now() - wall, ThreadSeconds() - main};
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The engine's walk and the bare program's, one after the other in each iteration. The
// counters take each side's best walk (the one least disturbed by other work on the machine)
// and the median of the iterations' ratios.
void TimeDemo(benchmark::State& state, Walk& walk)
{
    RenderFixture& f = Fixture();
    f.Use(walk);
    std::vector<double> ratios;
    WalkTime best_engine = {1e30, 1e30}, best_bare = {1e30, 1e30};
    for (auto _ : state) {
        const WalkTime engine = TimeWalk([&] {
            for (const Pose& pose : walk.poses)
                f.EngineFrame(walk, pose);
        });
        const WalkTime bare = TimeWalk([&] {
            for (const BareFrame& frame : walk.bare)
                BareFrameDraw(frame);
        });
        ratios.push_back(engine.wall / bare.wall);
        best_engine = {std::min(best_engine.wall, engine.wall), std::min(best_engine.main, engine.main)};
        best_bare = {std::min(best_bare.wall, bare.wall), std::min(best_bare.main, bare.main)};
    }
    const double n = double(walk.poses.size());
    state.counters["frames"] = n;
    state.counters["engine_fps"] = n / best_engine.wall;
    state.counters["bare_fps"] = n / best_bare.wall;
    state.counters["ratio"] = best_engine.wall / best_bare.wall;
    state.counters["ratio_median"] = Median(ratios);
    state.counters["engine_main_ms"] = best_engine.main * 1000 / n;
    state.counters["bare_main_ms"] = best_bare.main * 1000 / n;
    state.counters["wpoly_per_frame"] = double(walk.world_polys) / n;
    state.counters["bare_polys_per_frame"] = double(walk.bare_polys) / n;
    state.counters["triangles_per_frame"] = double(walk.bare_triangles) / n;
    state.counters["bare_draws_per_frame"] = double(walk.bare_draws) / n;
}

void BM_GridTimeDemo(benchmark::State& state) { TimeDemo(state, Fixture().grid); }
BENCHMARK(BM_GridTimeDemo)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_SampleTimeDemo(benchmark::State& state) { TimeDemo(state, Fixture().sample); }
BENCHMARK(BM_SampleTimeDemo)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_BuildLightmaps(benchmark::State& state)
{
    RenderFixture& f = Fixture();
    for (auto _ : state) {
        state.PauseTiming();
        Mod_InvalidateAll();
        Hunk_FreeToLowMark(f.level_mark);
        f.loaded = nullptr;
        memset(&cl, 0, sizeof cl);
        ModelRecord* world = Mod_FindOrLoad(BENCH_GRID_MAP, 1);
        cl.worldmodel = world;
        cl.model_precache[1] = world;
        glFinish();
        state.ResumeTiming();
        R_PrepareMap();
        glFinish();
    }
    int blocks = 0;
    while (blocks < MAX_LIGHTMAPS && lightmap_allocated[blocks][0])
        blocks++;
    state.counters["faces"] = cl.worldmodel ? cl.worldmodel->numsurfaces : 0;
    state.counters["blocks"] = blocks;
}
BENCHMARK(BM_BuildLightmaps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Batched world drawing, read back from a real OpenGL context (the offscreen driver's software
// renderer): frames of the kit's grid of rooms, of the sample game's start map (scripted
// panels, grass, water, sky and its two doors as brush entities) and of a room with a mirror,
// from several viewpoints, come out pixel for pixel the same whether the walls are drawn one
// polygon at a time as the walk meets them or queued and drawn grouped by texture and
// lightmap from vertex arrays; with multitexture and in two passes, with blending on or off
// as the frame finds it, with the overlay passes, wireframe, fullbright layers, fog and a
// dynamic light (which batched walls show from the frame it arrives, and lose the frame it is
// gone). Exact equality also shows that a polygon split into the triangles (i, i + 1, 0)
// rasterises as the polygon primitive does. Skipped where no context can be made.
#include "render/gl_rsurf.h"

#include <GL/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/cl_tent.h"
#include "common/brush_model.h"
#include "foundation/rng.h"
#include "fx/gl_part2.h"
#include "fx/haze.h"
#include "platform/window.h"
#include "render/draw.h"
#include "render/gl_rmain.h"
#include "render/gl_rscript.h"
#include "render/gl_screen.h"
#include "render/gl_texman.h"
#include "render/vid.h"
#include "server/server.h"
#include "tests/render/gl_window.h"
#include "tests/render/scene_fixture.h"
#include "tools/kit/bytes.h"
#include "tools/kit/mapc.h"
#include "tools/kit/palette.h"

namespace {

constexpr int WIDTH = 128, HEIGHT = 96;

using Pixels = std::vector<uint8_t>;

struct View {
    Vector3 origin;
    float pitch, yaw;
};

void RegisterOnce(ConsoleVar* var)
{
    if (!Cvar_Lookup(var->name))
        Cvar_RegisterVariable(var);
}

class WorldBatches : public testing::Test {
protected:
    static inline bool have_context = false;
    static inline RenderEntity doors[2];

    static void SetUpTestSuite()
    {
        scene_test::StartRenderer();
        // The sample game in the game directory, seen through a search path set up again.
        ASSERT_TRUE(Test_MakeSampleGame(scene_test::game_base->path()));
        com_searchpaths = nullptr;
        COM_SetupSearchPath();
        for (ConsoleVar* var : {&brightness, &dbrightness, &r_autograss, &r_grassdensity, &r_grasspeed})
            RegisterOnce(var);
        VID_BuildPalette(Kit_MakePaletteLump().data());
        have_context = GLTest_Open("batches", WIDTH, HEIGHT);
        if (!have_context)
            return;
        // What the 2-D start-up loads for the world: texture scripts and the shiny overlay.
        RScript_LoadTextureScripts();
        draw_shiny_texture = GL_LoadExternalTexture("textures/shiny", 0, 1);
        vid_gl_context = 0;
    }
    static void TearDownTestSuite()
    {
        if (!have_context)
            return;
        GLTest_Close();
        have_context = false;
    }

    void SetUp() override
    {
        memset(&cl, 0, sizeof cl);
        num_visible_entities = 0;
        client_conn.state = CONN_DISCONNECTED;
        if (!have_context)
            GTEST_SKIP() << "no OpenGL context here";
        vid_gl_context = 1;
        vid_info.width = vid_window_width = WIDTH;
        vid_info.height = vid_window_height = HEIGHT;
        UseMultitexture(true);
        // The state the video start-up leaves for the scene.
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glColor4f(1, 1, 1, 1);
        glDepthFunc(GL_LEQUAL);
        r_world_batching = 1;
    }
    void TearDown() override
    {
        for (const char* line : {"gl_caustics 1", "gl_geocaustics 0", "gl_detail 0", "gl_envmap 0", "gl_fogenable 0",
                                 "r_mirroralpha 1", "gl_showpolys 0", "gl_wireframe 0"})
            scene_test::RunLine(line);
        memset(dynamic_lights, 0, sizeof dynamic_lights);
        r_world_batching = 1;
        ambient_blend = false;
        vid_gl_context = 0;
    }

    static void UseMultitexture(bool on)
    {
        gl_multi_texcoord = on ? reinterpret_cast<GLMultiTexCoord2fProc>(Plat_GLGetProcAddress("glMultiTexCoord2fARB"))
                               : nullptr;
        gl_select_texture = on ? reinterpret_cast<GLSelectTextureProc>(Plat_GLGetProcAddress("glActiveTextureARB"))
                               : nullptr;
        gl_texture_unit0 = 0x84C0;
        gl_texture_unit1 = 0x84C1;
        gl_has_multitexture = gl_multi_texcoord && gl_select_texture;
    }

    // Compiles a map into the game directory and makes it the client's world, with its
    // submodels precached after it.
    static ModelRecord* LoadWorld(const MapDescription& map, const char* name)
    {
        MapCompiled out;
        std::string error;
        EXPECT_TRUE(MapC_Compile(map, out, &error)) << error;
        const std::string path = std::string("maps/") + name + ".bsp";
        EXPECT_TRUE(Kit_WriteFile(scene_test::game_base->file("yv1/" + path), out.bsp));
        return MakeWorld(path.c_str());
    }

    static ModelRecord* MakeWorld(const char* path)
    {
        ModelRecord* world = Mod_FindOrLoad(path, 1);
        cl.worldmodel = world;
        cl.model_precache[1] = world;
        for (int i = 1; i < world->numsubmodels && i + 1 < MAX_MODELS; i++)
            cl.model_precache[i + 1] = Mod_FindOrLoad(COM_TempFormat("*%d", i), 1);
        cl.maxclients = 1;
        R_PrepareMap();
        return world;
    }

    // The sample map, its doors open (slid up as their game code moves them) and the grass
    // model loaded.
    static void LoadSampleMap()
    {
        ModelRecord* world = MakeWorld("maps/start.bsp");
        ASSERT_NE(Mod_FindOrLoad("textures/grass.mdl", 0), nullptr);
        ASSERT_GE(world->numsubmodels, 3);
        for (int i = 0; i < 2; i++) {
            RenderEntity& door = doors[i];
            memset(&door, 0, sizeof door);
            door.model = cl.model_precache[2 + i];
            door.origin = {0, 0, 120};
            door.alpha = door.scale = 1;
        }
    }

    // Blending as a frame finds it: on after the video start-up, off after a sky was drawn.
    static inline bool ambient_blend = false;

    // One frame from a view at a fixed time and random state, read back.
    static Pixels Render(const View& view, bool with_doors)
    {
        ambient_blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        host_clock = cl.time = 3.25;
        Rng_Seed(1234);
        HazeFx_Clear();
        Part2_Clear();
        num_effect_entities = 0;
        num_visible_entities = 0;
        if (with_doors)
            for (RenderEntity& door : doors)
                visible_entities[num_visible_entities++] = &door;
        r_viewdef = {};
        r_viewdef.vrect_width = WIDTH;
        r_viewdef.vrect_height = HEIGHT;
        r_viewdef.fov_x = 90;
        r_viewdef.fov_y = 73.74f;
        r_viewdef.origin = view.origin;
        r_viewdef.angles = {view.pitch, view.yaw, 0};
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        R_RenderView();
        return GLTest_ReadPixels(WIDTH, HEIGHT);
    }

    // Each view drawn one polygon at a time and batched: the same pixels. A frame is drawn
    // first so the lightmaps have settled (and fog, set in one scene, is on for the next).
    static void ExpectSamePictures(const std::vector<View>& views, bool with_doors, const char* what)
    {
        for (size_t i = 0; i < views.size(); i++) {
            r_world_batching = 0;
            Render(views[i], with_doors);
            Render(views[i], with_doors);
            const Pixels one_by_one = Render(views[i], with_doors);
            r_world_batching = 1;
            const Pixels batched = Render(views[i], with_doors);
            int differing = 0, lit = 0;
            for (size_t p = 0; p < one_by_one.size(); p += 4) {
                differing += memcmp(&one_by_one[p], &batched[p], 4) != 0;
                lit += one_by_one[p] + one_by_one[p + 1] + one_by_one[p + 2] > 30;
            }
            EXPECT_EQ(differing, 0) << what << ", view " << i;
            // The view shows the world, not an empty frame.
            EXPECT_GT(lit, WIDTH * HEIGHT / 2) << what << ", view " << i;
        }
    }
};

// Rooms of the grid are 128 wide from x, y = 16 + 144 n; their floors at 0, ceilings at 128.
const std::vector<View> kGridViews = {
    {{80, 80, 46}, 0, 0},        {{80, 80, 46}, 0, 90},     {{368, 224, 46}, 10, 37},
    {{300, 300, 100}, 40, 215},  {{520, 90, 30}, -35, 160}, {{150, 80, 46}, 0, 3},
};

// The sample map: room A (x -256..0) with the panels on its east wall, room B (16..272) with
// the pool, room C (288..544) under the sky with the grass; doorways at y -32..32.
const std::vector<View> kSampleViews = {
    {{-200, -64, 56}, 0, 0},   {{-70, 0, 60}, 5, 10},     {{140, -100, 80}, 35, 60},
    {{420, 0, 60}, 25, 180},   {{420, 40, 60}, -50, 90},  {{140, 0, -40}, 10, 30},
};

TEST_F(WorldBatches, GridMapFramesAreTheSameDrawnOneByOneOrBatched)
{
    LoadWorld(MapC_RoomGrid(6, 6), "grid6");
    ExpectSamePictures(kGridViews, false, "multitexture");
    ambient_blend = true;
    ExpectSamePictures(kGridViews, false, "multitexture, blending on");
    UseMultitexture(false);
    ExpectSamePictures(kGridViews, false, "two passes, blending on");
    ambient_blend = false;
    ExpectSamePictures(kGridViews, false, "two passes");
}

TEST_F(WorldBatches, SampleMapFramesAreTheSameWithScriptsGrassWaterSkyAndDoors)
{
    LoadSampleMap();
    ExpectSamePictures(kSampleViews, true, "multitexture");
    scene_test::RunLine("gl_wireframe 1");
    ExpectSamePictures(kSampleViews, true, "wireframe over the walls and doors");
    scene_test::RunLine("gl_wireframe 0");
    scene_test::RunLine("gl_caustics 2");
    scene_test::RunLine("gl_geocaustics 1");
    scene_test::RunLine("gl_detail 1");
    scene_test::RunLine("gl_envmap 1");
    ExpectSamePictures(kSampleViews, true, "overlay passes");
    UseMultitexture(false);
    ExpectSamePictures(kSampleViews, true, "two passes");
}

TEST_F(WorldBatches, FullbrightLayersFogAndDynamicLightComeOutTheSame)
{
    ModelRecord* world = LoadWorld(MapC_RoomGrid(4, 4), "grid4");
    // A fullbright layer on the inner walls: a checker of bright and see-through texels.
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            uint8_t* p = &rgba[size_t(y * 16 + x) * 4];
            const bool on = ((x / 4) + (y / 4)) % 2;
            p[0] = 250, p[1] = on ? 220 : 0, p[2] = 40, p[3] = on ? 255 : 0;
        }
    char name[GL_TEXTURE_IDENT_SIZE] = "fb_checker";
    const int fullbright = GL_LoadTexture(name, 16, 16, rgba.data(), 1, 1, 4);
    int changed = 0;
    for (int i = 0; i < world->numtextures; i++) {
        BrushTexture* t = world->textures[i];
        if (t && !strcmp(t->name, "wall2")) {
            t->fullbright_texturenum = fullbright;
            changed++;
        }
    }
    ASSERT_EQ(changed, 1);
    DynamicLight& light = dynamic_lights[3];
    light.origin = {230, 80, 60};
    light.radius = 250;
    light.die = 1000;
    light.colour[0] = 1, light.colour[1] = 0.6f, light.colour[2] = 0.2f;
    scene_test::RunLine("gl_fogenable 1");
    scene_test::RunLine("gl_fogend 400");
    const std::vector<View> views = {{{80, 80, 46}, 0, 0}, {{224, 80, 46}, 0, 180}, {{80, 224, 46}, 20, 300}};
    ExpectSamePictures(views, false, "multitexture");
    UseMultitexture(false);
    ExpectSamePictures(views, false, "two passes");
}

TEST_F(WorldBatches, BatchedWallsShowADynamicLightInTheFrameItArrivesAndLeaves)
{
    LoadWorld(MapC_RoomGrid(2, 2), "grid2");
    const View view = {{80, 80, 46}, 0, 0};
    Render(view, false);
    const Pixels unlit = Render(view, false);
    DynamicLight& light = dynamic_lights[9];
    light.origin = {130, 80, 60};
    light.radius = 200;
    light.die = 1000;
    light.colour[0] = light.colour[1] = light.colour[2] = 1;
    const Pixels lit = Render(view, false);
    int brighter = 0;
    for (size_t p = 0; p < lit.size(); p += 4)
        brighter += lit[p] + lit[p + 1] + lit[p + 2] > unlit[p] + unlit[p + 1] + unlit[p + 2] + 30;
    EXPECT_GT(brighter, WIDTH * HEIGHT / 4);
    light = {};
    const Pixels gone = Render(view, false);
    EXPECT_EQ(gone, unlit) << "the wall is as it was the frame the light is gone";
}

TEST_F(WorldBatches, MirrorViewsComeOutTheSame)
{
    MapDescription room = MapC_BoxRoom(29);
    // A mirror standing in front of the east wall.
    MapBox mirror;
    mirror.mins[0] = 96, mirror.mins[1] = -64, mirror.mins[2] = 16;
    mirror.maxs[0] = 112, mirror.maxs[1] = 64, mirror.maxs[2] = 160;
    mirror.texture = "window02_1";
    room.boxes.push_back(mirror);
    LoadWorld(room, "mirrorroom");
    scene_test::RunLine("r_mirroralpha 0.6");
    ExpectSamePictures({{{-100, 30, 64}, 0, 0}, {{-60, -90, 90}, 15, 20}}, false, "mirror");
}

TEST_F(WorldBatches, OutlinesStillFollowTheirSurfaces)
{
    LoadWorld(MapC_RoomGrid(3, 3), "grid3");
    const View view = {{80, 80, 46}, 0, 20};
    const Pixels plain = Render(view, false);
    scene_test::RunLine("gl_showpolys 1");
    const Pixels outlined = Render(view, false);
    // The outlines are drawn in white over the lit walls, which are darker.
    int white = 0, plain_white = 0;
    for (size_t p = 0; p < outlined.size(); p += 4) {
        white += outlined[p] == 255 && outlined[p + 1] == 255 && outlined[p + 2] == 255;
        plain_white += plain[p] == 255 && plain[p + 1] == 255 && plain[p + 2] == 255;
    }
    EXPECT_EQ(plain_white, 0);
    EXPECT_GT(white, WIDTH);
}

}  // namespace

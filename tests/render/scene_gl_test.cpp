// A whole scene drawn with a real OpenGL context (the offscreen driver's software renderer):
// a kit room seen from inside, with fog, the polygon counts and the fog-zone step, and the
// alpha of the player's own model in the chase view. Skipped where no context can be made.
#include "render/gl_rmain.h"

#include "client/chase.h"
#include "foundation/cvar.h"
#include "render/gl_fog.h"
#include "render/gl_mdl.h"
#include "render/gl_rsurf.h"
#include "render/vid.h"
#include "tests/render/gl_window.h"
#include "tests/render/scene_fixture.h"
#include "tools/kit/alias.h"
#include "tools/kit/bytes.h"
#include "tools/kit/mapc.h"

#include <GL/gl.h>

using namespace scene_test;

namespace {

class SceneGL : public testing::Test {
protected:
    void SetUp() override
    {
        StartRenderer();
        memset(&cl, 0, sizeof cl);
        num_visible_entities = 0;
        client_conn.state = CONN_DISCONNECTED;
        if (!GLTest_Open("scene", 64, 64))
            GTEST_SKIP() << "no OpenGL context here";
        vid_info.width = vid_info.height = 64;
        vid_window_width = vid_window_height = 64;
    }
    void TearDown() override
    {
        if (!vid_gl_context)
            return;
        GLTest_Close();
    }
};

TEST_F(SceneGL, RoomIsDrawnFromInsideWithFogAndCounts)
{
    MapCompiled out;
    std::string error;
    ASSERT_TRUE(MapC_Compile(MapC_BoxRoom(29), out, &error)) << error;
    ASSERT_TRUE(Kit_WriteFile(game_base->file("yv1/maps/room.bsp"), out.bsp));
    ModelRecord* world = Mod_FindOrLoad("maps/room.bsp", 1);
    ASSERT_NE(world, nullptr);
    cl.worldmodel = world;
    cl.model_precache[1] = world;
    R_PrepareMap();

    r_viewdef = {};
    r_viewdef.vrect_width = r_viewdef.vrect_height = 64;
    r_viewdef.fov_x = r_viewdef.fov_y = 90;
    r_viewdef.origin = {0, 0, 64};
    Cvar_SetNumber("gl_fogenable", 1);
    Cvar_SetNumber("gl_fogend", 777);
    Cvar_SetNumber("r_speeds", 1);
    Core_ClearConsole();
    const int frame = r_framecount;
    R_RenderView();
    EXPECT_EQ(r_framecount, frame + 1);
    ASSERT_NE(r_viewleaf, nullptr);
    EXPECT_EQ(r_viewleaf->contents, -1);
    EXPECT_GT(r_world_polys, 0);
    EXPECT_NE(Core_ConsoleText().find("wpoly"), std::string::npos);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    GLfloat fog_end = 0;
    glGetFloatv(GL_FOG_END, &fog_end);
    EXPECT_FLOAT_EQ(fog_end, 777);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 64);

    // A fog zone moves the fog one step per scene; without fog the scene leaves it off.
    Cvar_SetNumber("zone_end", 1000);
    Cvar_SetNumber("zone_speed", 10);
    Cvar_SetNumber("zone_enable", 1);
    Cvar_SetNumber("gl_fogenable", 0);
    Cvar_SetNumber("r_speeds", 0);
    R_RenderView();
    EXPECT_FLOAT_EQ(gl_fogend.value, 787);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    Cvar_SetNumber("zone_enable", 0);
}

TEST_F(SceneGL, AliasEntitiesInViewAreCountedAndThoseBehindAreCulled)
{
    MapCompiled out;
    std::string error;
    ASSERT_TRUE(MapC_Compile(MapC_BoxRoom(29), out, &error)) << error;
    ASSERT_TRUE(Kit_WriteFile(game_base->file("yv1/maps/room2.bsp"), out.bsp));
    ASSERT_TRUE(Kit_WriteFile(game_base->file("yv1/progs/box.mdl"),
                              Kit_MakeAliasModel(Kit_BoxAliasModel({-8, -8, 0}, {8, 8, 32}, 2, 50))));
    ModelRecord* world = Mod_FindOrLoad("maps/room2.bsp", 1);
    ModelRecord* box = Mod_FindOrLoad("progs/box.mdl", 1);
    ASSERT_NE(box, nullptr);
    cl.worldmodel = world;
    cl.model_precache[1] = world;
    cl.model_precache[2] = box;
    R_PrepareMap();
    r_viewdef = {};
    r_viewdef.vrect_width = r_viewdef.vrect_height = 64;
    r_viewdef.fov_x = r_viewdef.fov_y = 90;
    r_viewdef.origin = {-100, 0, 64};

    struct Case {
        Vector3 origin;
        int polys;  // 12 triangles when drawn
    } cases[] = {{{50, 0, 16}, 12}, {{-120, 0, 16}, 0}, {{-100, 120, 16}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin.x);
        memset(&client_entities[5], 0, sizeof(RenderEntity));
        client_entities[5].model = box;
        client_entities[5].origin = c.origin;
        num_visible_entities = 0;
        visible_entities[num_visible_entities++] = &client_entities[5];
        R_RenderView();
        EXPECT_EQ(r_entity_polys, c.polys);
    }

    // The weapon model is drawn without culling while the player lives.
    num_visible_entities = 0;
    cl.stats[STAT_HEALTH] = 100;
    cl.viewent.model = box;
    cl.viewent.origin = r_viewdef.origin;
    R_RenderView();
    EXPECT_EQ(r_entity_polys, 12);
    cl.stats[STAT_HEALTH] = 0;
    R_RenderView();
    EXPECT_EQ(r_entity_polys, 0);
}

// The player's own model in the chase view is drawn with the alpha of "chase_trans", a cvar
// that only a script's "set" creates. The box is drawn full bright and untextured, white over
// black, straight through the alias drawer, seen along one axis: its front and back faces both
// cover the middle pixel, whose red is then 255 x (1 - (1 - alpha)^2).
TEST_F(SceneGL, ThePlayersModelInTheChaseViewTakesTheAlphaOfChaseTrans)
{
    ASSERT_TRUE(Kit_WriteFile(game_base->file("yv1/progs/chased.mdl"),
                              Kit_MakeAliasModel(Kit_BoxAliasModel({-16, -16, -16}, {16, 16, 16}, 1, 50))));
    ModelRecord* box = Mod_FindOrLoad("progs/chased.mdl", 1);
    ASSERT_NE(box, nullptr);
    auto* header = static_cast<AliasHeader*>(Mod_Extradata(box));
    ASSERT_NE(header, nullptr);
    box->fullbright = 1;

    struct Case {
        const char* what;
        float chase;
        int viewentity;
        const char* trans;  // null: no such cvar yet
        float alpha;
    } cases[] = {
        {"no chase_trans cvar", 1, 5, nullptr, 0.8f},
        {"chase_trans set", 1, 5, "0.5", 0.5f},
        {"another entity", 1, 1, "0.5", 0.8f},
        {"no chase view", 0, 5, "0.5", 0.8f},
        {"chase_trans 0 keeps the entity's own", 1, 5, "0", 0.8f},
    };
    RenderEntity* player = &client_entities[5];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.trans)
            Cvar_SetOrCreate("chase_trans", c.trans);
        chase_active.value = c.chase;
        cl.viewentity = c.viewentity;
        memset(player, 0, sizeof *player);
        player->model = box;
        player->alpha = 0.8f;

        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 255, 0, 255, -1000, 1000);  // the box's packed vertices fill 0..255
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        GL_DrawAliasBlendedFrame(0, header, player);
        uint8_t rgba[4] = {};
        GLTest_ReadPixel(32, 32, rgba);
        EXPECT_NEAR(rgba[0], 255 * (1 - (1 - c.alpha) * (1 - c.alpha)), 2);
    }
    chase_active.value = 0;
    cl.viewentity = 0;
}

}  // namespace

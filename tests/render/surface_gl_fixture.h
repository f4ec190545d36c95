// Shared set-up of the surface drawing tests with a real OpenGL context (the offscreen
// driver's software renderer): one 64 x 64 window and context for the whole test program, so
// textures the texture manager remembers by name stay uploaded from test to test; the
// multitexture entry points as the video start-up finds them; a kit map loaded as the client's
// world; a view from inside it; and the window's pixels read back. Skipped where no context can
// be made.
#pragma once

#include <GL/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/host.h"
#include "platform/window.h"
#include "render/gl_rmain.h"
#include "render/gl_rsurf.h"
#include "render/gl_screen.h"
#include "render/vid.h"
#include "tests/render/gl_window.h"
#include "tests/render/scene_fixture.h"
#include "tools/kit/bytes.h"
#include "tools/kit/mapc.h"
#include "tools/kit/palette.h"

namespace surface_test {

constexpr int SIDE = 64;

// RGBA pixels of the window, bottom row first.
using Pixels = std::vector<uint8_t>;

class SurfaceGL : public testing::Test {
protected:
    static inline bool have_context = false;

    static void SetUpTestSuite()
    {
        scene_test::StartRenderer();
        // The screen layer registers these; unregistered, a brightness of 0 would grey the scene.
        for (ConsoleVar* var : {&brightness, &dbrightness})
            if (!Cvar_Lookup(var->name))
                Cvar_RegisterVariable(var);
        // Map textures are palette pixels: the kit's palette colours them.
        VID_BuildPalette(Kit_MakePaletteLump().data());
        have_context = GLTest_Open("surfaces", SIDE, SIDE);
        if (!have_context)
            return;
        gl_multi_texcoord = reinterpret_cast<GLMultiTexCoord2fProc>(Plat_GLGetProcAddress("glMultiTexCoord2fARB"));
        gl_select_texture = reinterpret_cast<GLSelectTextureProc>(Plat_GLGetProcAddress("glActiveTextureARB"));
        gl_texture_unit0 = 0x84C0;
        gl_texture_unit1 = 0x84C1;
        gl_has_multitexture = gl_multi_texcoord && gl_select_texture;
    }
    static void TearDownTestSuite()
    {
        if (!have_context)
            return;
        gl_has_multitexture = 0;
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
        vid_info.width = vid_info.height = SIDE;
        vid_window_width = vid_window_height = SIDE;
        // The state the video start-up leaves for the scene.
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glColor4f(1, 1, 1, 1);
        host_clock = 0;
    }
    void TearDown() override { vid_gl_context = 0; }

    // Compiles the map into the game directory and makes it the client's world.
    static ModelRecord* LoadWorld(const MapDescription& map, const char* name)
    {
        MapCompiled out;
        std::string error;
        EXPECT_TRUE(MapC_Compile(map, out, &error)) << error;
        const std::string path = std::string("maps/") + name + ".bsp";
        EXPECT_TRUE(Kit_WriteFile(scene_test::game_base->file("yv1/" + path), out.bsp));
        ModelRecord* world = Mod_FindOrLoad(path.c_str(), 1);
        cl.worldmodel = world;
        cl.model_precache[1] = world;
        R_PrepareMap();
        return world;
    }

    // A view from origin along yaw degrees (level), filling the window.
    static void LookFrom(const Vector3& origin, float yaw)
    {
        r_viewdef = {};
        r_viewdef.vrect_width = r_viewdef.vrect_height = SIDE;
        r_viewdef.fov_x = r_viewdef.fov_y = 90;
        r_viewdef.origin = origin;
        r_viewdef.angles = {0, yaw, 0};
    }

    // Renders the view and reads the window back.
    static Pixels RenderPixels()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        R_RenderView();
        return GLTest_ReadPixels(SIDE, SIDE);
    }
};

inline const uint8_t* At(const Pixels& px, int x, int y) { return &px[(size_t(y) * SIDE + size_t(x)) * 4]; }
inline int Brightness(const Pixels& px, int x, int y)
{
    const uint8_t* p = At(px, x, y);
    return p[0] + p[1] + p[2];
}

}  // namespace surface_test

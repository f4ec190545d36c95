// The world entity's keys as the map loader hands them over: fog colours set the renderer's
// fog cvars, and a foreign map's "wad" list opens its texture libraries from the theme folder
// by bare file name, so the map's textures get the libraries' pictures.
#include "client/cl_worldspawn.h"

#include "foundation/common.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/wad.h"
#include "foundation/zone.h"
#include "render/gl_model.h"
#include "tests/core_fixture.h"
#include "tests/support.h"
#include "tools/kit/bytes.h"
#include "tools/kit/mapc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

ConsoleVar fog_red = {"gl_fogred", "0"};
ConsoleVar fog_green = {"gl_foggreen", "0"};
ConsoleVar fog_blue = {"gl_fogblue", "0"};

class Worldspawn : public CoreTest {
protected:
    TempDir base;

    CoreSetup CoreOptions() override
    {
        CoreSetup setup;
        setup.memory = 32 << 20;
        setup.base_dir = base.path();
        setup.host_vars = false;
        setup.console = false;
        return setup;
    }
    void SetUp() override
    {
        memset(mod_table, 0, sizeof mod_table);
        mod_numknown = 0;
        memset(wad_texture_slots, 0, sizeof wad_texture_slots);
        CoreTest::SetUp();
        Mod_Startup();
    }
};

struct FogCase {
    const char* text;
    float red, green, blue;
};

TEST_F(Worldspawn, FogKeysSetTheFogColour)
{
    Cvar_RegisterVariable(&fog_red);
    Cvar_RegisterVariable(&fog_green);
    Cvar_RegisterVariable(&fog_blue);
    const FogCase cases[] = {
        {"{ \"classname\" \"worldspawn\" \"fog\" \"0.5 0.1 0.2 0.3\" }", 0.1f, 0.2f, 0.3f},
        {"{ \"fog_green\" \"0.75\" \"fog_blue\" \"1\" }", 0, 0.75f, 1},
        {"{ \"fog \" \"0.5 0.4 0.4 0.4\" }", 0.4f, 0.4f, 0.4f},  // trailing blanks of a key are dropped
        {"{ \"fog\" \"0.5 0.1\" }", 0, 0, 0},                    // an incomplete colour is not used
        {"\"fog\" \"0.5 0.1 0.2 0.3\"", 0, 0, 0},                 // no opening brace
        {"{ \"fog_red\"", 0, 0, 0},                               // a key without its value
        {nullptr, 0, 0, 0},
    };
    for (const FogCase& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        for (const char* name : {"gl_fogred", "gl_foggreen", "gl_fogblue"})
            Cvar_Set(name, "0");
        CL_ParseWorldspawnKeys(c.text);
        EXPECT_FLOAT_EQ(fog_red.value, c.red);
        EXPECT_FLOAT_EQ(fog_green.value, c.green);
        EXPECT_FLOAT_EQ(fog_blue.value, c.blue);
    }
}

TEST_F(Worldspawn, AForeignMapTakesItsTexturesFromTheNamedLibraries)
{
    MapDescription desc = MapC_BoxRoom(30);
    desc.wad = "\\dir\\sub\\absent.wad;c:kit.wad";
    MapCompiled map;
    std::string error;
    ASSERT_TRUE(MapC_Compile(desc, map, &error)) << error;
    ASSERT_TRUE(Kit_WriteFile(base.file("yv1/maps/foreign.bsp"), map.bsp));

    // Without the library every texture falls back to the 16 x 16 placeholder size.
    ModelRecord* m = Mod_FindOrLoad("maps/foreign.bsp", 1);
    ASSERT_GT(m->numtextures, 0);
    for (int i = 0; i < m->numtextures; i++)
        EXPECT_EQ(m->textures[i]->width, 16) << m->textures[i]->name;

    ASSERT_TRUE(Kit_WriteFile(base.file("yv1/textures/kit.wad"), MapC_MakeTextureWad3(desc)));
    Mod_InvalidateAll();
    m = Mod_FindOrLoad("maps/foreign.bsp", 1);
    int from_library = 0;
    for (int i = 0; i < m->numtextures; i++)
        from_library += m->textures[i]->width > 16;
    EXPECT_EQ(from_library, m->numtextures);
}

}  // namespace

// The particle system's start-up resolves the grass models and detail textures that texture
// scripts name: a model that loads becomes an effect model and is kept in the script, a
// detail texture's number is kept, and a name that is missing changes nothing.
#include "tests/fx/haze_world.h"

#include "render/gl_rscript.h"
#include "tools/kit/alias.h"
#include "tools/kit/image.h"

#include <cstring>

using namespace haze_test;

namespace {

class HazeScriptMedia : public HazeWorld {
protected:
    void TearDown() override
    {
        RScript_ClearAll();
        HazeWorld::TearDown();
    }
};

TEST_F(HazeScriptMedia, GrassModelsAndDetailTexturesOfTextureScriptsAreLoaded)
{
    ASSERT_TRUE(WriteGameFile("progs/tuft.mdl", Kit_MakeAliasModel(Kit_BoxAliasModel({-2, -2, 0}, {2, 2, 8}, 1, 40))));
    ASSERT_TRUE(WriteGameFile("textures/mydetail.tga", Kit_MakeTga(Kit_SolidImage(8, 8, 90, 90, 90))));
    RScript_ClearAll();
    TextureScript& script = rscripts[3];
    snprintf(script.name, sizeof script.name, "floor1");
    snprintf(script.grass_name, sizeof script.grass_name, "progs/tuft.mdl");
    snprintf(script.grass2_name, sizeof script.grass2_name, "progs/nothing.mdl");
    snprintf(script.detail_name, sizeof script.detail_name, "mydetail");
    TextureScript& plain = rscripts[4];
    snprintf(plain.name, sizeof plain.name, "floor2");

    HazeFx_LoadTextures();

    ModelRecord* tuft = Mod_FindOrLoad("progs/tuft.mdl", 0);
    ASSERT_NE(tuft, nullptr);
    EXPECT_EQ(tuft->effect_kind, 24);
    EXPECT_EQ(script.grass_model, tuft);
    EXPECT_EQ(script.grass2_model, nullptr);
    EXPECT_NE(script.detail_texnum, 0);
    EXPECT_EQ(plain.grass_model, nullptr);
    EXPECT_EQ(plain.detail_texnum, 0);
}

}  // namespace

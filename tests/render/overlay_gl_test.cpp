// Surface overlays and coloured lines read back from a real context: each overlay pass blends
// its texture into the pixels by its own rule and hands the state back; the detail pass
// changes a wall only with gl_detail on; the laser sight and the client's coloured line show.
// Without a context: the planted frame, and grass planted at a surface's corners until the
// effect entities run out.
#include "render/gl_overlay.h"

#include <cmath>

#include "client/cl_tent.h"
#include "render/draw.h"
#include "render/gl_texman.h"
#include "server/server.h"
#include "tests/render/gl_window.h"
#include "tests/render/surface_gl_fixture.h"
#include "tools/kit/alias.h"

using namespace surface_test;

namespace {

// Every overlay texture of these tests: grey 0.4 at half alpha (decal shows the alpha).
constexpr uint8_t GREY = 102, HALF = 128;

int LoadGreyTexture(const char* identifier)
{
    std::vector<uint8_t> rgba(8 * 8 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgba[i] = rgba[i + 1] = rgba[i + 2] = GREY, rgba[i + 3] = HALF;
    char name[GL_TEXTURE_IDENT_SIZE];
    snprintf(name, sizeof name, "%s", identifier);
    return GL_LoadTexture(name, 8, 8, rgba.data(), 1, 1, 4);
}

void RegisterOnce(ConsoleVar* var)
{
    if (!Cvar_Lookup(var->name))
        Cvar_RegisterVariable(var);
}

class Overlays : public SurfaceGL {
protected:
    static inline int grey = 0;

    void SetUp() override
    {
        SurfaceGL::SetUp();
        if (IsSkipped())
            return;
        if (!grey) {
            grey = LoadGreyTexture("grey");
            LoadGreyTexture(OVERLAY_DETAIL_TEXTURE);
            LoadGreyTexture(OVERLAY_GEODETAIL_TEXTURE);
        }
        draw_shiny_texture = grey;
    }
    void TearDown() override
    {
        Cvar_Set("gl_detail", "0");
        Cvar_Set("gl_envmap", "0");
        SurfaceGL::TearDown();
    }
};

void DetailPass(BrushSurface* s) { R_DrawDetailPass(s); }
void GeoDetailPass(BrushSurface* s) { R_DrawGeoDetailPass(s); }
void ShinyPass(BrushSurface* s) { R_DrawShinyPass(s); }
void EnvMapPass(BrushSurface* s) { R_DrawEnvMapPass(s); }
int blue_tint_texture = 0;
void BlueTintPass(BrushSurface* s) { R_DrawBlueTintPass(s, blue_tint_texture, 2); }

TEST_F(Overlays, EachPassBlendsItsTextureByItsRuleAndHandsTheStateBack)
{
    // A face over the whole clip space through identity matrices, over a known colour.
    static float verts[4][VERTEXSIZE] = {
        {-1, -1, 0, 0, 0, 0, 0}, {1, -1, 0, 1, 0, 0, 0}, {1, 1, 0, 1, 1, 0, 0}, {-1, 1, 0, 0, 1, 0, 0}};
    GlPoly poly = {};
    poly.numverts = 4;
    poly.verts = verts;
    BrushSurface face = {};
    face.polys = &poly;
    for (int i = 0; i < 16; i++)
        r_world_matrix[i] = (i % 5 == 0) ? 1 : 0;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    Cvar_Set("gl_envmap", "1");
    blue_tint_texture = grey;

    const float under[3] = {0.8f, 0.6f, 0.4f};
    const float g = GREY / 255.0f, a = HALF / 255.0f;
    struct Case {
        const char* name;
        void (*pass)(BrushSurface*);
        float factor[3];  // the pixel becomes under x factor
    } cases[] = {
        // destination-colour / source-colour doubles the product
        {"detail", DetailPass, {2 * g, 2 * g, 2 * g}},
        {"geodetail", GeoDetailPass, {2 * g, 2 * g, 2 * g}},
        {"shiny", ShinyPass, {2 * g, 2 * g, 2 * g}},
        // zero / source-colour multiplies
        {"environment map", EnvMapPass, {g, g, g}},
        // decal lays the texture over the blue colour by its alpha
        {"blue tint", BlueTintPass, {2 * g * a, 2 * g * a, 2 * ((1 - a) + g * a)}},
    };
    for (const Case& c : cases) {
        glClearColor(under[0], under[1], under[2], 1);
        glClear(GL_COLOR_BUFFER_BIT);
        c.pass(&face);
        uint8_t px[4];
        GLTest_ReadPixel(SIDE / 2, SIDE / 2, px);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(px[k], std::min(1.0f, under[k] * c.factor[k]) * 255, 6) << c.name << " channel " << k;
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << c.name;
        GLint source = 0, destination = 0, environment = 0;
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &environment);
        EXPECT_EQ(source, GL_SRC_ALPHA) << c.name;
        EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA) << c.name;
        EXPECT_EQ(environment, GL_REPLACE) << c.name;
        float colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f) << c.name;
    }
    glClearColor(0, 0, 0, 1);
}

TEST_F(Overlays, DetailPassChangesTheWallOnlyWithGlDetail)
{
    LoadWorld(MapC_BoxRoom(29), "detailroom");
    LookFrom({0, 0, 64}, 0);
    Cvar_Set("gl_detail", "0");
    const Pixels plain = RenderPixels();
    Cvar_Set("gl_detail", "1");
    const Pixels detailed = RenderPixels();
    Cvar_Set("gl_detail", "0");
    const Pixels again = RenderPixels();

    // The grey detail texture takes every wall pixel to 0.8 of itself, and nothing stays behind.
    const float factor = 2 * GREY / 255.0f;
    int scaled = 0, unchanged = 0, lit = 0;
    for (int x = 0; x < SIDE; x++) {
        const uint8_t* p = At(plain, x, 40);
        const uint8_t* d = At(detailed, x, 40);
        lit += p[0] + p[1] + p[2] > 90;
        bool near_factor = true;
        for (int k = 0; k < 3; k++)
            near_factor = near_factor && std::abs(d[k] - p[k] * factor) <= 4;
        scaled += near_factor && p[0] + p[1] + p[2] > 90;
        unchanged += memcmp(p, At(again, x, 40), 3) == 0;
    }
    EXPECT_GT(lit, 48);
    EXPECT_GE(scaled, lit - 2);
    EXPECT_EQ(unchanged, SIDE);
}

// Pixels of the window's lower right quarter that `on` changed to the channel's pure colour.
int NewPixelsOfColour(const Pixels& off, const Pixels& on, int channel)
{
    int count = 0;
    for (int y = 0; y < SIDE / 2 - 2; y++) {
        for (int x = SIDE / 2 + 2; x < SIDE; x++) {
            const uint8_t* p = At(on, x, y);
            const uint8_t* q = At(off, x, y);
            const int change = std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
            const bool pure = p[channel] > 100 && p[(channel + 1) % 3] < 30 && p[(channel + 2) % 3] < 30;
            count += pure && change > 60;
        }
    }
    return count;
}

TEST_F(Overlays, LaserSightAndColouredLineShowInTheScene)
{
    RegisterOnce(&mod_lsig);
    LoadWorld(MapC_BoxRoom(29), "laserroom");
    LookFrom({0, 0, 64}, 0);
    cl.viewangles = {0, 0, 0};
    Cvar_Set("mod_lsig", "0");
    const Pixels off = RenderPixels();
    Cvar_Set("mod_lsig", "1");
    const Pixels on = RenderPixels();
    Cvar_Set("mod_lsig", "0");
    // From below right of the eye to the middle of the far wall.
    EXPECT_GE(NewPixelsOfColour(off, on, 0), 12);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));

    // The client's line in its own colour, in the matrices the scene left.
    RenderPixels();
    CL_DrawColouredLine({100, -10, 10}, {100, -100, 60}, 0, 1, 0);
    const Pixels line = GLTest_ReadPixels(SIDE, SIDE);
    EXPECT_GE(NewPixelsOfColour(off, line, 1), 12);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

TEST(Planting, FrameStaysInsideTheModelsFrames)
{
    struct Case {
        double time;
        float speed;
        int64_t seed;
        int frames, expected;
    } cases[] = {
        {0, 10, 7, 4, 3},
        {0, 10, -7, 4, 1},       // C's % would give -3
        {0.25, 10, -1, 4, 1},    // 2.5 + 3
        {1, -10, 0, 4, 2},       // -10 wraps to 2
        {1e30, 10, 5, 4, 0},     // beyond any int: still a frame
        {0, 10, 5, 0, 0},        // no frames
        {0, 10, 5, -3, 0},
    };
    for (const Case& c : cases) {
        const int frame = R_PlantedFrame(c.time, c.speed, c.seed, c.frames);
        EXPECT_EQ(frame, c.expected) << c.seed << " at " << c.time;
    }
    EXPECT_EQ(R_NonNegativeModulo(-9, 4), 3);
    EXPECT_EQ(R_NonNegativeModulo(-8, 4), 0);
    EXPECT_EQ(R_NonNegativeModulo(9, 0), 0);
}

TEST(Planting, GrassGrowsAtTheCornersUntilTheEffectEntitiesRunOut)
{
    scene_test::StartRenderer();
    RegisterOnce(&r_autograss);
    RegisterOnce(&r_grassdensity);
    RegisterOnce(&r_grasspeed);
    ASSERT_TRUE(Kit_WriteFile(scene_test::game_base->file("yv1/textures/grass.mdl"),
                              Kit_MakeAliasModel(Kit_BoxAliasModel({-2, -2, 0}, {2, 2, 8}, 4, 50))));
    ModelRecord* grass = Mod_FindOrLoad(OVERLAY_GRASS_MODEL, 1);
    ASSERT_EQ(R_GrassModel(), grass);
    memset(&cl, 0, sizeof cl);

    // Corners far on the negative side: every seed is negative.
    static float verts[4][VERTEXSIZE] = {{-1000.5f, -7, -3}, {-990, -20, -5.5f}, {-3000, -1, -1}, {-2000, -64, -8}};
    GlPoly poly = {};
    poly.numverts = 4;
    poly.verts = verts;
    BrushSurface face = {};
    face.polys = &poly;
    Cvar_Set("r_grassdensity", "-2");  // every corner
    num_visible_entities = 0;
    num_effect_entities = 0;
    r_framecount++;
    R_PlantGrass(&face);
    ASSERT_EQ(num_effect_entities, 4);
    const int64_t identity = grass - mod_table;
    for (int i = 0; i < 4; i++) {
        const RenderEntity& ent = effect_entities[i];
        const int64_t d = int64_t(double(verts[i][0]) + verts[i][1] + verts[i][2] + double(identity));
        ASSERT_LT(d, 0);
        EXPECT_EQ(ent.model, grass);
        EXPECT_EQ(ent.frame, int(((d % 4) + 4) % 4)) << i;
        EXPECT_FLOAT_EQ(ent.origin.x, verts[i][0] + 1);
        EXPECT_FLOAT_EQ(ent.origin.z, verts[i][2] + 1);
        EXPECT_FLOAT_EQ(ent.angles.y, float(std::sin(double(d)) * 360));
        EXPECT_EQ(visible_entities[i], &effect_entities[i]);
    }

    // Two entities left: two corners get grass, the planting stops there for this frame.
    num_visible_entities = 0;
    num_effect_entities = MAX_EFFECT_ENTITIES - 2;
    r_framecount++;
    R_PlantGrass(&face);
    R_PlantSurfaceModels(&face, grass, -2);
    EXPECT_EQ(num_effect_entities, MAX_EFFECT_ENTITIES);
    EXPECT_EQ(num_visible_entities, 2);

    // Switched off, or a threshold no sine reaches: nothing.
    num_visible_entities = 0;
    num_effect_entities = 0;
    r_framecount++;
    R_PlantSurfaceModels(&face, grass, 2);
    Cvar_Set("r_autograss", "0");
    R_PlantGrass(&face);
    EXPECT_EQ(num_effect_entities, 0);
    Cvar_Set("r_autograss", "1");
    Cvar_Set("r_grassdensity", "0.8");
}

}  // namespace

// Sprite entities: the image picked for a frame number and a moment (frames wrapped into the
// count, groups by their cumulative end times), and, with a real OpenGL context (the offscreen
// driver's software renderer), a sprite drawn by the entity pass at its place, facing the view
// from any direction, along its own axes when oriented, through the depth buffer only with the
// effect numbers that ask for it, and leaving the GL state as the passes expect it.
#include "render/gl_sprite.h"

#include <GL/gl.h>

#include <cmath>

#include "render/gl_rmain.h"
#include "render/vid.h"
#include "tests/render/gl_window.h"
#include "tests/render/scene_fixture.h"
#include "tools/kit/bytes.h"
#include "tools/kit/sprite.h"

using namespace scene_test;

namespace {

ModelRecord* LoadSprite(const std::string& name, const KitSprite& sprite)
{
    EXPECT_TRUE(Kit_WriteFile(game_base->file("yv1/" + name), Kit_MakeSprite(sprite)));
    return Mod_FindOrLoad(name.c_str(), 1);
}

class SpriteFrames : public testing::Test {
protected:
    void SetUp() override
    {
        StartRenderer();
        memset(&cl, 0, sizeof cl);
    }
};

// Frame 0 a single image, frame 1 a group ending at 0.1, 0.2 and 0.3 s, frame 2 a single image.
KitSprite ThreeFrameSprite()
{
    KitSprite sprite;
    KitSpriteFrame first;
    first.images.push_back(Kit_SpriteImage(Kit_SolidPicture(8, 8, 1)));
    KitSpriteFrame group;
    group.group = true;
    for (int i = 0; i < 3; i++)
        group.images.push_back(Kit_SpriteImage(Kit_SolidPicture(8 + 2 * i, 8, uint8_t(10 + i))));
    group.intervals = {0.1f, 0.2f, 0.3f};
    KitSpriteFrame last;
    last.images.push_back(Kit_SpriteImage(Kit_SolidPicture(4, 4, 2)));
    sprite.frames = {first, group, last};
    return sprite;
}

TEST_F(SpriteFrames, FrameNumbersWrapAndGroupsFollowTheirCumulativeTimes)
{
    ModelRecord* model = LoadSprite("progs/three.spr", ThreeFrameSprite());
    ASSERT_NE(model, nullptr);
    const auto* sprite = static_cast<const SpriteData*>(model->cache.data);
    const SpriteFrame* single0 = sprite->frames[0].frame;
    const SpriteFrame* single2 = sprite->frames[2].frame;
    SpriteFrame* const* images = sprite->frames[1].group->frames;

    const struct {
        int frame;
        double time;
        float syncbase;
        const SpriteFrame* expected;
    } cases[] = {
        {0, 5.0, 0, single0},
        {1, 0.05, 0, images[0]},
        {1, 0.15, 0, images[1]},
        {1, 0.25, 0, images[2]},
        {1, 0.31, 0, images[0]},      // the next cycle
        {1, 9.15, 0, images[1]},      // many cycles on
        {1, 0.05, 0.1f, images[1]},   // the sync base shifts the clock
        {4, 0.15, 0, images[1]},      // 4 of 3 frames is frame 1
        {5, 0, 0, single2},
        {-1, 0, 0, single2},          // a negative number wraps too
        {-3, 0, 0, single0},
    };
    RenderEntity ent = {};
    ent.model = model;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << " at " << c.time);
        ent.frame = c.frame;
        ent.syncbase = c.syncbase;
        cl.time = c.time;
        EXPECT_EQ(R_PickSpriteFrame(&ent), c.expected);
    }
    // Only sprites have sprite frames.
    ModelRecord not_a_sprite = {};
    not_a_sprite.type = ModelAlias;
    ent.model = &not_a_sprite;
    EXPECT_EQ(R_PickSpriteFrame(&ent), nullptr);
}

// --- Drawing with a context ----------------------------------------------------------------------

constexpr int SIDE = 64;
constexpr uint8_t SPRITE_INDEX = 7;
constexpr uint8_t SPRITE_RED = 40, SPRITE_GREEN = 220, SPRITE_BLUE = 90;

struct PixelBox {
    int count = 0;
    int min_x = SIDE, min_y = SIDE, max_x = -1, max_y = -1;
    float centre_x() const { return (min_x + max_x) / 2.0f; }
    float centre_y() const { return (min_y + max_y) / 2.0f; }
};

class SpriteGL : public testing::Test {
protected:
    void SetUp() override
    {
        StartRenderer();
        memset(&cl, 0, sizeof cl);
        num_visible_entities = 0;
        client_conn.state = CONN_DISCONNECTED;
        if (!GLTest_Open("sprite", SIDE, SIDE))
            GTEST_SKIP() << "no OpenGL context here";
        vid_info.width = vid_info.height = SIDE;
        vid_window_width = vid_window_height = SIDE;
        for (int i = 0; i < 256; i++)
            palette_rgba[i] = 0xff000000u;
        palette_rgba[SPRITE_INDEX] = 0xff000000u | uint32_t(SPRITE_BLUE) << 16 | uint32_t(SPRITE_GREEN) << 8 | SPRITE_RED;
        palette_rgba[255] = 0;
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glDepthFunc(GL_LEQUAL);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    void TearDown() override
    {
        if (!vid_gl_context)
            return;
        GLTest_Close();
    }

    // A 32 x 32 sprite of one colour.
    static ModelRecord* Square(const char* name, int type)
    {
        KitSprite sprite;
        sprite.type = type;
        KitSpriteFrame frame;
        frame.images.push_back(Kit_SpriteImage(Kit_SolidPicture(32, 32, SPRITE_INDEX)));
        sprite.frames.push_back(frame);
        return LoadSprite(name, sprite);
    }

    // Draws one entity through the scene's pass from the view, over a black frame whose
    // depth buffer is cleared to clear_depth.
    static void DrawFrom(const Vector3& eye, const Vector3& angles, RenderEntity* ent, double clear_depth = 1)
    {
        r_viewdef = {};
        r_viewdef.vrect_width = r_viewdef.vrect_height = SIDE;
        r_viewdef.fov_x = r_viewdef.fov_y = 90;
        r_viewdef.origin = eye;
        r_viewdef.angles = angles;
        glClearColor(0, 0, 0, 1);
        glClearDepth(clear_depth);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearDepth(1);
        R_PrepareFrame();
        R_BuildFrustum();
        R_SetupProjection();
        num_visible_entities = 0;
        visible_entities[num_visible_entities++] = ent;
        R_PrepareEntities();
        R_DrawEntityPass(0);
        glFinish();
    }

    // The pixels that show the sprite's colour (at least `fraction` of it).
    static PixelBox SpritePixels(float fraction = 0.9f)
    {
        const std::vector<uint8_t> px = GLTest_ReadPixels(SIDE, SIDE);
        PixelBox box;
        for (int y = 0; y < SIDE; y++) {
            for (int x = 0; x < SIDE; x++) {
                const uint8_t* p = &px[size_t(y * SIDE + x) * 4];
                if (p[1] < SPRITE_GREEN * fraction || p[0] > SPRITE_RED + 30 || p[2] > SPRITE_BLUE + 30)
                    continue;
                box.count++;
                box.min_x = std::min(box.min_x, x), box.max_x = std::max(box.max_x, x);
                box.min_y = std::min(box.min_y, y), box.max_y = std::max(box.max_y, y);
            }
        }
        return box;
    }
};

// A point `ahead` units in front of the eye and `right` units to its right.
Vector3 InView(const Vector3& eye, const Vector3& angles, float ahead, float right)
{
    Vector3 forward, side, up;
    Math_AnglesToAxes(angles, &forward, &side, &up);
    return Math_MultiplyAdd(Math_MultiplyAdd(eye, ahead, forward), right, side);
}

TEST_F(SpriteGL, SpriteShowsAtItsPlaceAndFacesTheViewFromEveryDirection)
{
    ModelRecord* model = Square("progs/facing.spr", KIT_SPRITE_FACING);
    ASSERT_NE(model, nullptr);
    // 32 units wide at 64 units: a quarter of the 90-degree view, 16 pixels; 16 units to the
    // right puts its centre 8 pixels right of the middle.
    const struct {
        Vector3 eye, angles;
    } views[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{100, -40, 20}, {0, 90, 0}},
        {{-30, 70, 200}, {35, 225, 0}},
        {{5, 5, 5}, {-60, 300, 0}},
    };
    RenderEntity ent = {};
    ent.model = model;
    for (const auto& v : views) {
        SCOPED_TRACE(testing::Message() << "yaw " << v.angles.y << " pitch " << v.angles.x);
        ent.origin = InView(v.eye, v.angles, 64, 16);
        DrawFrom(v.eye, v.angles, &ent);
        const PixelBox box = SpritePixels();
        ASSERT_GT(box.count, 0);
        EXPECT_NEAR(box.max_x - box.min_x + 1, 16, 1.5);
        EXPECT_NEAR(box.max_y - box.min_y + 1, 16, 1.5);
        EXPECT_NEAR(box.count, 256, 40);  // a full square, not a slanted sliver
        EXPECT_NEAR(box.centre_x(), 32 + 8 - 0.5f, 1.5);
        EXPECT_NEAR(box.centre_y(), 32 - 0.5f, 1.5);
    }
}

TEST_F(SpriteGL, OrientedSpriteKeepsItsOwnAxes)
{
    ModelRecord* model = Square("progs/oriented.spr", KIT_SPRITE_ORIENTED);
    ASSERT_NE(model, nullptr);
    const Vector3 eye = {0, 0, 0}, view = {0, 0, 0};
    RenderEntity ent = {};
    ent.model = model;
    ent.origin = InView(eye, view, 64, 0);
    // Turned like the view it is seen face on; turned a quarter it is seen edge on.
    const struct {
        float yaw;
        int min_count, max_count;
    } cases[] = {{0, 200, 300}, {90, 0, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yaw);
        ent.angles = {0, c.yaw, 0};
        DrawFrom(eye, view, &ent);
        const PixelBox box = SpritePixels();
        EXPECT_GE(box.count, c.min_count);
        EXPECT_LE(box.count, c.max_count);
    }
}

TEST_F(SpriteGL, DepthAndVisibilityFollowTheEffectNumberAndTheStateIsHandedBack)
{
    ModelRecord* model = Square("progs/marker.spr", KIT_SPRITE_FACING);
    ASSERT_NE(model, nullptr);
    const Vector3 eye = {0, 0, 0}, view = {0, 0, 0};
    // A depth buffer cleared to 0 stands for a wall nearer than the sprite everywhere. Without
    // a world, the line to the eye is clear, so effect 52 draws on top too.
    const struct {
        int effectnum;
        double depth;
        float alpha;
        bool seen;
    } cases[] = {
        {0, 1, 1, true},
        {0, 0, 1, false},
        {SPRITE_EFFECT_NO_DEPTH, 0, 1, true},
        {SPRITE_EFFECT_SEEN_ON_TOP, 0, 1, true},
        {SPRITE_EFFECT_HIDDEN, 1, 1, false},
    };
    RenderEntity ent = {};
    ent.model = model;
    ent.origin = InView(eye, view, 64, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "effect " << c.effectnum << " depth " << c.depth);
        ent.effectnum = c.effectnum;
        ent.alpha = c.alpha;
        DrawFrom(eye, view, &ent, c.depth);
        EXPECT_EQ(SpritePixels().count > 0, c.seen);
        GLboolean depth_mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
        EXPECT_TRUE(depth_mask);
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        // The entity pass hands back the context's base state, blending on.
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        GLint env = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
        EXPECT_EQ(env, GL_REPLACE);
        float colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(colour[3], 1.0f);
    }

    // Half the entity's alpha lays half the colour over black.
    ent.effectnum = 0;
    ent.alpha = 0.5f;
    DrawFrom(eye, view, &ent);
    uint8_t px[4];
    GLTest_ReadPixel(SIDE / 2, SIDE / 2, px);
    EXPECT_NEAR(px[1], SPRITE_GREEN / 2, 4);
}

}  // namespace

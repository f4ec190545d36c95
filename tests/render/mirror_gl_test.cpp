// Mirror views with a real OpenGL context (the offscreen driver's software renderer): the
// mirrored projection of floor and wall mirrors, the frame clear, and a mirror face laid over
// its reflection at two thirds of r_mirroralpha. Skipped where no context can be made.
#include "render/gl_mirror.h"

#include <GL/gl.h>

#include "common/brush_model.h"
#include "render/gl_rmain.h"
#include "render/gl_rsurf.h"
#include "render/vid.h"
#include "tests/render/gl_window.h"
#include "tests/render/scene_fixture.h"

using namespace scene_test;

namespace {

// Runs mirror code in a 32 x 32 offscreen window and reads back what OpenGL then holds: projection
// entries, cull face, depth state and the centre pixel. SetUp clears the client state, entity list
// and mirror chain before it opens the window, and skips the test if that fails. The tests steer
// the renderer through shared globals and console variables, so TearDown puts the scene drawer,
// mirror plane and variables back for the next test.
class MirrorGL : public testing::Test {
protected:
    void SetUp() override
    {
        StartRenderer();
        memset(&cl, 0, sizeof cl);
        num_visible_entities = 0;
        mirrorchain = nullptr;
        if (!GLTest_Open("mirror", 32, 32))
            GTEST_SKIP() << "no OpenGL context here";
        glViewport(0, 0, 32, 32);
    }
    void TearDown() override
    {
        mirror_scene_drawer = R_DrawScene;
        // Tests aim this at planes on their own stack, which are gone by now.
        mirror_plane = nullptr;
        Cvar_Set("r_mirroralpha", "1");
        Cvar_Set("gl_clear", "1");
        // Googletest runs TearDown even when SetUp has skipped the test, so there may be no
        // context to close.
        if (!vid_gl_context)
            return;
        GLTest_Close();
    }
    static void CentrePixel(uint8_t rgba[4]) { GLTest_ReadPixel(16, 16, rgba); }
};

BrushPlane Plane(Vector3 normal, int type)
{
    BrushPlane p = {};
    p.normal = normal;
    p.type = uint8_t(type);
    return p;
}

TEST_F(MirrorGL, FloorMirrorFlipsTheProjectionsYAndAWallMirrorItsX)
{
    // A normal with a z part, even a slanted one, flips y; the two walls have none and flip x.
    const struct {
        const char* name;
        BrushPlane plane;
        float xx, yy;
    } cases[] = {
        {"floor", Plane({0, 0, 1}, 2), 1, -1},
        {"slanted ceiling", Plane({0, 0.6f, -0.8f}, 4), 1, -1},
        {"wall", Plane({1, 0, 0}, 0), -1, 1},
        {"wall on y", Plane({0, 1, 0}, 1), -1, 1},
    };
    for (const auto& c : cases) {
        mirror_plane = &c.plane;
        glMatrixMode(GL_PROJECTION);
        // Starting from identity leaves the flip's own scales in the matrix: x in m[0] and y in
        // m[5].
        glLoadIdentity();
        R_MirrorFlip();
        float m[16];
        glGetFloatv(GL_PROJECTION_MATRIX, m);
        EXPECT_EQ(m[0], c.xx) << c.name;
        EXPECT_EQ(m[5], c.yy) << c.name;
        GLint cull = 0;
        glGetIntegerv(GL_CULL_FACE_MODE, &cull);
        // Flipping a single axis reverses the winding of every triangle, so the culled side has to
        // change with it.
        EXPECT_EQ(cull, GL_BACK) << c.name;
    }
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(MirrorGL, ProjectionOfAMirrorViewKeepsTheBackFaceCullOfItsFlip)
{
    const BrushPlane floor = Plane({0, 0, 1}, 2);
    mirror_plane = &floor;
    // The plane stays set in both cases, so the pass flag alone decides the cull face. Running
    // pass 0 second also shows that the mirror's setting does not stick.
    const struct {
        int mirror_pass;
        GLint cull;
    } cases[] = {{1, GL_BACK}, {0, GL_FRONT}};
    for (const auto& c : cases) {
        r_mirror_pass = c.mirror_pass;
        R_SetupProjection();
        GLint cull = 0;
        glGetIntegerv(GL_CULL_FACE_MODE, &cull);
        EXPECT_EQ(cull, c.cull) << c.mirror_pass;
    }
    mirror_plane = nullptr;
}

TEST_F(MirrorGL, FrameClearTakesColourOnlyWithGlClear)
{
    const struct {
        const char* gl_clear;
        uint8_t red;
    } cases[] = {{"1", 0}, {"0", 255}};
    for (const auto& c : cases) {
        Cvar_Set("gl_clear", c.gl_clear);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The window is red and the clear colour now black, so red falls to 0 only if the colour
        // buffer is really cleared.
        glClearColor(0, 0, 0, 1);
        R_ClearViewBuffers();
        uint8_t px[4];
        CentrePixel(px);
        EXPECT_EQ(px[0], c.red) << c.gl_clear;
        GLint func = 0;
        glGetIntegerv(GL_DEPTH_FUNC, &func);
        EXPECT_EQ(func, GL_LEQUAL);
        EXPECT_EQ(r_depth_max, 0.5f);
    }
}

// The "reflection": the whole window red.
void RedReflection()
{
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
}

TEST_F(MirrorGL, MirrorFaceIsLaidOverItsReflectionAtTwoThirdsOfMirrorAlpha)
{
    // A face over the whole clip space, drawn through identity matrices.
    static float verts[4][VERTEXSIZE] = {
        {-1, -1, 0, 0, 0, 0, 0}, {1, -1, 0, 1, 0, 0, 0}, {1, 1, 0, 1, 1, 0, 0}, {-1, 1, 0, 0, 1, 0, 0}};
    GlPoly poly = {};
    poly.numverts = 4;
    poly.verts = verts;
    BrushPlane floor = Plane({0, 0, 1}, 2);
    BrushSurface face = {};
    face.plane = &floor;
    face.polys = &poly;
    mirrorchain = &face;
    r_mirror_seen = 1;
    // Indices 0, 5, 10 and 15 are the diagonal, which makes this the identity matrix.
    for (int i = 0; i < 16; i++)
        r_world_matrix[i] = (i % 5 == 0) ? 1 : 0;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    // With texture, depth test and culling off, the centre pixel depends only on the face's colour
    // and its blending.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    Cvar_Set("r_mirroralpha", "0.9");
    mirror_scene_drawer = RedReflection;

    R_RenderMirror();

    uint8_t px[4];
    CentrePixel(px);
    // 0.6 of white over red.
    EXPECT_NEAR(px[0], 255, 2);
    // Alpha is 0.9 x 2 / 3 = 0.6. Green and blue come from the white face alone, 0.6 x 255 = 153,
    // while red is full in both layers and stays 255.
    EXPECT_NEAR(px[1], 153, 3);
    EXPECT_NEAR(px[2], 153, 3);
    GLfloat depth_range[2];
    glGetFloatv(GL_DEPTH_RANGE, depth_range);
    // The reflection takes the far half of the depth range, so an upper end of 0.5 shows that the
    // normal view's near half is back.
    EXPECT_FLOAT_EQ(depth_range[1], 0.5f);
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[3], 1.0f);  // white again afterwards
}

}  // namespace

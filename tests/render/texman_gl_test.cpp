// With a real OpenGL context (the offscreen driver's software renderer), textures reach the
// driver at their scaled sizes, with their mipmap chains, their pixels and the filters the
// texture mode asks for. Skipped where no context can be made.
#include "render/gl_texman.h"

#include "client/client.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "render/vid.h"
#include "tests/core_fixture.h"
#include "tests/render/gl_window.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <vector>

namespace {

// Each test gets its own core and its own GL window, so numbers and bindings do not carry over
// through the window. The order matters: the core starts before the window opens, and the window
// closes before the core is torn down.
class TextureUpload : public CoreTest {
protected:
    CoreSetup CoreOptions() override
    {
        CoreSetup setup;
        setup.memory = 8 << 20;
        return setup;
    }
    void SetUp() override
    {
        CoreTest::SetUp();
        client_conn.state = CONN_DISCONNECTED;
        // A skip in SetUp keeps the test body from running, but gtest still calls TearDown, so
        // GLTest_Close also runs after an open that failed.
        if (!GLTest_Open("texman", 64, 64))
            GTEST_SKIP() << "no OpenGL context here";
        // Red sits in the low byte, so index i becomes (i, 0x30, 0x60, 255) in memory on a
        // little-endian machine and red alone names the index.
        for (int i = 0; i < 256; i++)
            palette_rgba[i] = uint32_t(i) | 0x30u << 8 | 0x60u << 16 | 0xffu << 24;
        palette_rgba[255] = 0;
    }
    void TearDown() override
    {
        GLTest_Close();
        CoreTest::TearDown();
    }

    // Asks about the texture currently bound, so callers bind first. The -1 remains if GL rejects
    // the query, and no expected size matches it.
    static int LevelSize(int level, GLenum which)
    {
        GLint value = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, which, &value);
        return value;
    }
};

TEST_F(TextureUpload, MipmappedTextureHasEveryLevelAtItsScaledSize)
{
    // 3 x 5 is not a power of two on either side, so it must be scaled up to 4 x 8.
    std::vector<uint8_t> pixels(3 * 5 * 4, 0x80);
    char name[GL_TEXTURE_IDENT_SIZE] = "gl three by five";
    int texnum = GL_LoadTexture(name, 3, 5, pixels.data(), 1, 0, 4);
    ASSERT_GT(texnum, 0);
    glBindTexture(GL_TEXTURE_2D, GLuint(texnum));
    // Each side halves until it reaches 1 and then stays there, so 1 x 2 is followed by 1 x 1.
    const int sizes[][2] = {{4, 8}, {2, 4}, {1, 2}, {1, 1}};
    for (int level = 0; level < 4; level++) {
        SCOPED_TRACE(level);
        EXPECT_EQ(LevelSize(level, GL_TEXTURE_WIDTH), sizes[level][0]);
        EXPECT_EQ(LevelSize(level, GL_TEXTURE_HEIGHT), sizes[level][1]);
    }
    GLint min_filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_LINEAR);

    Cmd_Tokenize("gl_texturemode GL_NEAREST");
    GL_FilterMode_f();
    // Bound again so that the query does not depend on which texture the command left bound.
    glBindTexture(GL_TEXTURE_2D, GLuint(texnum));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    EXPECT_EQ(min_filter, GL_NEAREST);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureUpload, PalettedPixelsArriveAsTheirColoursWithTheTransparentIndexClear)
{
    // 2 x 2 is already a power of two, so the pixels arrive without blending and can be compared
    // exactly.
    const uint8_t indexes[4] = {10, 230, 40, 255};
    char name[GL_TEXTURE_IDENT_SIZE] = "gl paletted";
    int texnum = GL_LoadTexture(name, 2, 2, indexes, 0, 1, 1);
    glBindTexture(GL_TEXTURE_2D, GLuint(texnum));
    uint8_t back[16] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
    const uint8_t expected[16] = {10, 0x30, 0x60, 255, 230, 0x30, 0x60, 255,
                                  40, 0x30, 0x60, 255, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(back, back + 16), std::vector<uint8_t>(expected, expected + 16));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A cold table (as a measured level load wants it): the textures leave the driver, and the next
// upload of the same identifier and pixels is a new record with a number never given before.
TEST_F(TextureUpload, ForgettingTheTableDeletesItsTexturesAndTheNextUploadIsAFirstOne)
{
    std::vector<uint8_t> pixels(8 * 8 * 4, 0x7f);
    char wall[GL_TEXTURE_IDENT_SIZE] = "wall";
    char floor[GL_TEXTURE_IDENT_SIZE] = "floor";
    // The wall is loaded with mipmaps and the floor without, so both kinds have to be deleted.
    const int first_wall = GL_LoadTexture(wall, 8, 8, pixels.data(), 1, 0, 4);
    const int first_floor = GL_LoadTexture(floor, 8, 8, pixels.data(), 0, 0, 4);
    ASSERT_GT(gl_texture_count, 0);
    EXPECT_TRUE(glIsTexture(GLuint(first_wall)));
    EXPECT_TRUE(glIsTexture(GLuint(first_floor)));

    GL_ForgetAllTextures();
    EXPECT_EQ(gl_texture_count, 0);
    EXPECT_FALSE(glIsTexture(GLuint(first_wall)));
    EXPECT_FALSE(glIsTexture(GLuint(first_floor)));

    const int again = GL_LoadTexture(wall, 8, 8, pixels.data(), 1, 0, 4);
    // The floor was loaded last, so exceeding its number shows that neither old number was handed
    // out again.
    EXPECT_GT(again, first_floor);
    EXPECT_EQ(gl_texture_count, 1);
    EXPECT_STREQ(gl_texture_table[0].identifier, "wall");
    GL_Bind(again);
    EXPECT_EQ(LevelSize(0, GL_TEXTURE_WIDTH), 8);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

// The texture table and the uploads, watched through the upload observer (there is no GL
// context in tests): identity by identifier, checksum and size with the renaming of clashes;
// the sizes textures are uploaded at and their mipmap chains; 8-bit pixels through the video
// palette with the transparent index and fullbrights; and the filter modes.
#include "render/gl_texman.h"
#include "tests/core_fixture.h"

#include "client/client.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "render/draw.h"
#include "render/vid.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

ConsoleVar& test_gl_max_size = gl_max_size;  // the 2-D start-up registers it

// One level as the observer saw it, with its pixels copied so that the record does not depend on
// the uploader's buffer.
struct Level {
    int texnum, level, components, width, height;
    Bytes first_pixels;  // up to 4 pixels of the level
};
struct Filters {
    int texnum, min_filter, mag_filter;
};
// At namespace scope because the observer holds plain function pointers, which cannot carry a
// fixture object. SetUp empties both lists, and tests clear them again before a step whose uploads
// they count.
std::vector<Level> levels;
std::vector<Filters> filters;

void SeeLevel(int texnum, int level, int components, int width, int height, const uint8_t* rgba)
{
    // The smallest levels have fewer than 4 pixels; a 1 x 1 level copies just 4 bytes, so nothing
    // is read past its end.
    int count = width * height < 4 ? width * height : 4;
    levels.push_back({texnum, level, components, width, height, Bytes(rgba, rgba + count * 4)});
}
void SeeFilters(int texnum, int min_filter, int mag_filter)
{
    filters.push_back({texnum, min_filter, mag_filter});
}
const GLUploadObserver observer = {SeeLevel, SeeFilters};

// The core starts once and the texture table is not emptied between tests. Tests therefore use
// identifiers of their own and compare gl_texture_count with an earlier value instead of a fixed
// number.
class TextureTable : public testing::Test {
protected:
    void SetUp() override
    {
        static bool started = false;
        if (!started) {
            started = true;
            CoreSetup setup;
            setup.memory = 16 << 20;
            Core_Start(setup);
            Cvar_RegisterVariable(&test_gl_max_size);
            client_conn.state = CONN_DISCONNECTED;
        }
        memset(console_text, ' ', CONSOLE_TEXT_SIZE);
        Cvar_Set("gl_max_size", "0");
        Cvar_Set("developer", "1");
        // Must be set before a test loads anything, or its uploads would go unrecorded.
        gl_upload_observer = &observer;
        levels.clear();
        filters.clear();
        // The video palette: index i is (i, 255 - i, 7, 255), index 255 all zero.
        for (int i = 0; i < 256; i++)
            palette_rgba[i] = uint32_t(i) | uint32_t(255 - i) << 8 | 7u << 16 | 0xffu << 24;
        palette_rgba[255] = 0;
    }

    // GL_LoadTexture may rewrite the identifier it is given, so the name is copied into a writable
    // buffer of the full identifier size. renamed receives whatever the buffer holds after the
    // call.
    static int Load(const char* name, int width, int height, const Bytes& pixels, int mipmap = 1,
                    int alpha = 0, int bpp = 4, std::string* renamed = nullptr)
    {
        char identifier[GL_TEXTURE_IDENT_SIZE];
        snprintf(identifier, sizeof identifier, "%s", name);
        int texnum = GL_LoadTexture(identifier, width, height, pixels.data(), mipmap, alpha, bpp);
        if (renamed)
            *renamed = identifier;
        return texnum;
    }
};

// Fills all four channels, alpha included, with one value, for the 4-byte loads.
Bytes Solid(int width, int height, uint8_t value)
{
    return Bytes(size_t(width) * size_t(height) * 4, value);
}

TEST_F(TextureTable, SameIdentifierPixelsAndSizeGiveTheSameTexture)
{
    std::string name;
    const int wall = Load("wall", 4, 4, Solid(4, 4, 1), 1, 0, 4, &name);
    // The count is also the index of the next record, which the last check uses to find the first
    // clash.
    const int count = gl_texture_count;
    EXPECT_GT(wall, 0);
    EXPECT_EQ(name, "wall");
    EXPECT_EQ(gl_texture_table[count - 1].texnum, wall);
    EXPECT_EQ(gl_texture_table[count - 1].bytesperpixel, 4);

    levels.clear();
    EXPECT_EQ(Load("wall", 4, 4, Solid(4, 4, 1)), wall);
    EXPECT_EQ(gl_texture_count, count);
    EXPECT_TRUE(levels.empty()) << "a reused texture is not uploaded again";

    // Other pixels, or the same bytes at another size, clash: a new record under a new name,
    // the counter running on across clashes.
    struct Clash {
        int width, height;
        uint8_t value;
        const char* renamed;
    };
    // The first clash differs in its pixels. The other two hold the same 64 bytes of value 1 as
    // the original 4 x 4, so only their sizes can tell them apart.
    const Clash clashes[] = {{4, 4, 2, "wall_0"}, {2, 8, 1, "wall_1"}, {8, 2, 1, "wall_2"}};
    for (const Clash& c : clashes) {
        SCOPED_TRACE(c.renamed);
        memset(console_text, ' ', CONSOLE_TEXT_SIZE);
        int texnum = Load("wall", c.width, c.height, Solid(c.width, c.height, c.value), 1, 0, 4, &name);
        EXPECT_NE(texnum, wall);
        EXPECT_EQ(name, c.renamed);
        EXPECT_STREQ(gl_texture_table[gl_texture_count - 1].identifier, c.renamed);
        EXPECT_NE(Core_ConsoleText().find("GL_LoadTexture: cache mismatch"), std::string::npos);
    }
    // The clash's own name is kept, so a level loaded again finds it.
    EXPECT_EQ(Load("wall_0", 4, 4, Solid(4, 4, 2)), gl_texture_table[count].texnum);
}

// The expected numbers start at 0, so these have to be the first loads without a name in the
// process.
TEST_F(TextureTable, MissingIdentifierGetsAName)
{
    std::string first, second;
    Load("", 2, 2, Solid(2, 2, 9), 1, 0, 4, &first);
    Load("", 2, 2, Solid(2, 2, 8), 1, 0, 4, &second);
    EXPECT_EQ(first, "argh_0");
    EXPECT_EQ(second, "argh_1");
    EXPECT_NE(Core_ConsoleText().find("GL_LoadTexture: no identifier"), std::string::npos);
}

TEST_F(TextureTable, LongIdentifiersAreCutNotOverrun)
{
    const std::string long_name(63, 'x');
    std::string renamed;
    // The first load takes the full name; the second brings other pixels and has to be renamed
    // with no room left for a suffix.
    Load(long_name.c_str(), 2, 2, Solid(2, 2, 1));
    Load(long_name.c_str(), 2, 2, Solid(2, 2, 2), 1, 0, 4, &renamed);
    // The suffix takes the place of the last characters: "xxx...x_N", 63 in all.
    EXPECT_EQ(renamed.size(), 63u);
    EXPECT_NE(renamed, long_name);
    // The name itself has no underscore, so the last one starts the suffix. Only digits may follow
    // it, but their value is left open because it depends on the clashes before.
    size_t underscore = renamed.rfind('_');
    ASSERT_NE(underscore, std::string::npos);
    EXPECT_EQ(renamed.substr(0, underscore), long_name.substr(0, underscore));
    EXPECT_EQ(renamed.find_first_not_of("0123456789", underscore + 1), std::string::npos);
}

TEST_F(TextureTable, BadSizesAreRefused)
{
    // Zero, negative and oversized sides, with 4097 just one past a side of 4096.
    const int sizes[][2] = {{0, 4}, {4, 0}, {-3, 4}, {4097, 1}, {1, 100000}};
    const int count = gl_texture_count;
    for (const auto& s : sizes) {
        SCOPED_TRACE(s[0]);
        // 64 bytes are far fewer than 4097 x 1 pixels would need (16388), so the size must be
        // refused before any pixel is read.
        Bytes pixels(64);
        EXPECT_EQ(Load("bad", s[0], s[1], pixels), 0);
    }
    EXPECT_EQ(gl_texture_count, count);
    EXPECT_TRUE(levels.empty());
}

TEST_F(TextureTable, UploadSizesArePowersOfTwoWithinTheLimits)
{
    struct Case {
        int width, height, max_size, scaled_width, scaled_height, mip_levels;
    };
    // Sides round up to a power of two, at least 2 and at most 1024, or at most gl_max_size when
    // it is set lower. The level count follows the longer side: 640 x 480 becomes 1024 x 512 and
    // halves ten times to 1 x 1, which makes 11 levels.
    const Case cases[] = {
        {3, 5, 0, 4, 8, 4},            // 4x8 2x4 1x2 1x1
        {1, 1, 0, 2, 2, 2},
        {16, 16, 0, 16, 16, 5},
        {640, 480, 0, 1024, 512, 11},
        {2048, 2048, 0, 1024, 1024, 11},
        {2048, 2048, 256, 256, 256, 9},
        {1024, 1, 0, 1024, 2, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " max " << c.max_size);
        Cvar_SetNumber("gl_max_size", float(c.max_size));
        levels.clear();
        Bytes pixels = Solid(c.width, c.height, 0x40);
        // The limit is part of the name because the two 2048 x 2048 cases share size and pixels;
        // under one name the second would reuse the first record and upload nothing.
        std::string name = "size" + std::to_string(c.width) + "x" + std::to_string(c.height) + "m" +
                           std::to_string(c.max_size);
        int texnum = Load(name.c_str(), c.width, c.height, pixels);
        ASSERT_EQ(int(levels.size()), c.mip_levels);
        EXPECT_EQ(levels[0].texnum, texnum);
        EXPECT_EQ(levels[0].width, c.scaled_width);
        EXPECT_EQ(levels[0].height, c.scaled_height);
        // Three components because Load asks for no alpha by default.
        EXPECT_EQ(levels[0].components, 3);
        EXPECT_EQ(levels.back().width, 1);
        EXPECT_EQ(levels.back().height, 1);
        // A solid image stays solid through resampling and every halving.
        for (const Level& l : levels)
            EXPECT_EQ(l.first_pixels[0], 0x40) << "level " << l.level;

        levels.clear();
        // The suffix makes a new identifier, so this load cannot be answered from the record just
        // made.
        Load((name + "one").c_str(), c.width, c.height, pixels, 0);
        ASSERT_EQ(levels.size(), 1u);
        EXPECT_EQ(levels[0].width, c.scaled_width);
        EXPECT_EQ(levels[0].height, c.scaled_height);
    }
}

// SetUp does not reset the filter mode, so this test expects the start-up mode and has to run
// before the test of the mode command changes it. A mipmap filter on a texture with a single level
// would leave it incomplete in GL.
TEST_F(TextureTable, FiltersOfSingleLevelsAreTheMagnifyingFilter)
{
    Load("filters mip", 4, 4, Solid(4, 4, 3), 1);
    Load("filters one", 4, 4, Solid(4, 4, 3), 0);
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].min_filter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(filters[0].mag_filter, GL_LINEAR);
    EXPECT_EQ(filters[1].min_filter, GL_LINEAR);
    EXPECT_EQ(filters[1].mag_filter, GL_LINEAR);
}

TEST_F(TextureTable, ResamplingBlendsNeighboursAndCopiesTheLastPixel)
{
    // A row 0, 200 stretched to 4: positions 0, 0.5, 1, 1.5.
    const uint8_t row[8] = {0, 0, 0, 0, 200, 100, 50, 255};
    uint8_t out[16];
    // The step is 2 / 4 = 0.5. Position 0.5 blends halfway to (100, 50, 25, 127), with 127.5 cut
    // down, while 1.5 has no right neighbour and repeats the last pixel.
    GL_ScaleRow(row, 2, out, 4);
    const uint8_t expected[16] = {0, 0, 0, 0, 100, 50, 25, 127, 200, 100, 50, 255, 200, 100, 50, 255};
    EXPECT_EQ(Bytes(out, out + 16), Bytes(expected, expected + 16));

    // A 1 x 4 column halves to 1 x 2 by pairs, a 4 x 1 row to 2 x 1.
    uint8_t column[16] = {0, 0, 0, 0, 100, 100, 100, 100, 10, 20, 30, 40, 30, 40, 50, 60};
    // Halving works in place and leaves the result at the front of the buffer. With one side
    // already 1, pairs are averaged instead of squares of four: 0 and 100 give 50, and 10 and 30
    // give 20. Column and row hold the same bytes, so they share one expected result.
    GL_HalveImage(column, 1, 4);
    const uint8_t halved[8] = {50, 50, 50, 50, 20, 30, 40, 50};
    EXPECT_EQ(Bytes(column, column + 8), Bytes(halved, halved + 8));
    uint8_t line[16] = {0, 0, 0, 0, 100, 100, 100, 100, 10, 20, 30, 40, 30, 40, 50, 60};
    GL_HalveImage(line, 4, 1);
    EXPECT_EQ(Bytes(line, line + 8), Bytes(halved, halved + 8));
}

TEST_F(TextureTable, PalettedPixelsGoThroughTheVideoPalette)
{
    // A fullbright index converts like any other colour; 255 is transparent black.
    const uint8_t indexes[4] = {0, 17, 230, 255};
    uint32_t rgba[4];
    // The result tells whether a transparent index was among the pixels converted: 1 with all
    // four, and 0 below when the count of 3 leaves out the 255.
    EXPECT_EQ(GL_PalettedToRGBA(indexes, 4, rgba), 1);
    EXPECT_EQ(rgba[0], palette_rgba[0]);
    EXPECT_EQ(rgba[1], palette_rgba[17]);
    EXPECT_EQ(rgba[2], palette_rgba[230]);
    EXPECT_EQ(rgba[3], 0u);
    EXPECT_EQ(GL_PalettedToRGBA(indexes, 3, rgba), 0);

    struct Case {
        const char* name;
        uint8_t corner;  // the last pixel's index
        int alpha_asked;
        int components;
    };
    // Four components need both a request for alpha and a transparent pixel. In the last case
    // alpha was not asked for, so the level has 3 components although the converted pixel still
    // carries alpha 0.
    const Case cases[] = {
        {"pal transparent asked", 255, 1, 4},
        {"pal opaque asked", 254, 1, 3},
        {"pal transparent not asked", 255, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        levels.clear();
        Bytes pixels = {224, 17, 17, c.corner};
        Load(c.name, 2, 2, pixels, 1, c.alpha_asked, 1);
        ASSERT_FALSE(levels.empty());
        EXPECT_EQ(levels[0].components, c.components);
        const uint8_t* p = levels[0].first_pixels.data();
        EXPECT_EQ(p[0], 224);
        // Green is 255 - 224 = 31, which shows that the colour came through the palette.
        EXPECT_EQ(p[1], 255 - 224);
        EXPECT_EQ(p[4], 17);
        // Byte 15 is the alpha of the fourth pixel, the corner.
        EXPECT_EQ(p[15], c.corner == 255 ? 0 : 255);
    }
}

TEST_F(TextureTable, LargePalettedTexturesAreConvertedWhole)
{
    // 1024 x 512 is twice the fixed conversion buffer; the bottom-right pixel must arrive.
    Bytes pixels(1024 * 512, 5);
    // The observer keeps only the first 4 pixels, so the last one is seen through its effect: it
    // is the sole transparent pixel, and 4 components result only if the conversion reached it.
    pixels.back() = 255;
    levels.clear();
    Load("big paletted", 1024, 512, pixels, 0, 1, 1);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].components, 4);
    EXPECT_EQ(levels[0].width, 1024);
    EXPECT_EQ(levels[0].first_pixels[0], 5);
}

TEST_F(TextureTable, TextureModeCommandRefiltersMipmappedTextures)
{
    const int mipped = Load("mode mip", 4, 4, Solid(4, 4, 5), 1);
    const int single = Load("mode one", 4, 4, Solid(4, 4, 5), 0);

    struct Case {
        const char* line;
        int min_filter, mag_filter;
        const char* printed;
    };
    // The lines run in order and share the mode. A line without an argument prints what the last
    // valid one set, and the unknown name leaves it alone. The mixed-case names show that case is
    // ignored. Entries with printed text must touch no texture.
    const Case cases[] = {
        {"gl_texturemode gl_nearest", GL_NEAREST, GL_NEAREST, nullptr},
        {"gl_texturemode", GL_NEAREST, GL_NEAREST, "GL_NEAREST"},
        {"gl_texturemode GL_Linear_Mipmap_Nearest", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, nullptr},
        {"gl_texturemode bilinear", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, "bad filter name"},
        {"gl_texturemode", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, "GL_LINEAR_MIPMAP_NEAREST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        memset(console_text, ' ', CONSOLE_TEXT_SIZE);
        filters.clear();
        Cmd_Tokenize(c.line);
        GL_FilterMode_f();
        EXPECT_EQ(gl_filter_min, c.min_filter);
        EXPECT_EQ(gl_filter_max, c.mag_filter);
        if (c.printed) {
            EXPECT_NE(Core_ConsoleText().find(c.printed), std::string::npos);
            EXPECT_TRUE(filters.empty());
        } else {
            bool saw_mipped = false;
            // Mipmapped textures from earlier tests may be refiltered too, so this looks for its
            // own texture instead of counting the reports.
            for (const Filters& f : filters) {
                EXPECT_NE(f.texnum, single) << "a single-level texture keeps its filters";
                EXPECT_EQ(f.min_filter, c.min_filter);
                EXPECT_EQ(f.mag_filter, c.mag_filter);
                saw_mipped |= f.texnum == mipped;
            }
            EXPECT_TRUE(saw_mipped);
        }
    }

    filters.clear();
    // Must report filters again without a change of mode, and only mipmap filters, so single-level
    // textures stay out of it.
    GL_ResetTextures_f();
    EXPECT_FALSE(filters.empty());
    for (const Filters& f : filters)
        EXPECT_EQ(f.min_filter, GL_LINEAR_MIPMAP_NEAREST);

    // Later uploads use the current filters.
    filters.clear();
    Load("mode later", 4, 4, Solid(4, 4, 6), 1);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].min_filter, GL_LINEAR_MIPMAP_NEAREST);
}

TEST_F(TextureTable, DedicatedServerKeepsRecordsButUploadsNothing)
{
    // Kept on only around the two loads and put back before the checks, because SetUp does not
    // reset it and later tests need their uploads.
    sys_dedicated = 1;
    const int texnum = Load("dedicated", 4, 4, Solid(4, 4, 1));
    const int external = GL_LoadExternalTexture("anything", 0, 1);
    sys_dedicated = 0;
    EXPECT_GT(texnum, 0);
    // The dedicated load is still the last record, so the external load added none.
    EXPECT_STREQ(gl_texture_table[gl_texture_count - 1].identifier, "dedicated");
    EXPECT_EQ(external, 0);
    EXPECT_TRUE(levels.empty());
}

}  // namespace

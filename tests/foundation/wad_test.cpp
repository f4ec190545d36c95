// WAD2 picture library and WAD3 texture libraries: lookups by name, the merged texture table,
// RGBA conversion, libraries inside archives, and damaged libraries.
#include "foundation/wad.h"

#include "foundation/common.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/mss.h"
#include "foundation/zone.h"
#include "render/gl_texman.h"
#include "tests/foundation/search_path_fixture.h"
#include "tests/support.h"
#include "tools/kit/bytes.h"
#include "tools/kit/pak.h"
#include "tools/kit/wad.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs wad lookups against libraries written to a temporary base folder. A case writes its files
// first, starts the search path over them, then loads a library by its name relative to the game
// folder.
class Wad : public SearchPathTest {
protected:
    void SetUp() override
    {
        SearchPathTest::SetUp();
        // The table is global and outlives a case. Names merged by an earlier case would otherwise
        // still be found, and the checks on slots 0 and 1 would depend on the order of the tests.
        memset(wad_texture_slots, 0, sizeof wad_texture_slots);
    }

    // The search path over the base folder with no arguments.
    void Start() { SearchPathTest::Start({}); }

    // The file goes below yv1, while the loaders are given the name without that folder, so
    // finding it exercises the search path.
    void WriteGame(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(Kit_WriteFile(base.file("yv1/" + name), bytes));
    }
};

// One palette index fills the whole picture, so looking at a single pixel is enough to tell which
// texture was converted.
KitMipTex Texture(const std::string& name, int width, int height, uint8_t index)
{
    KitMipTex tex;
    tex.name = name;
    tex.picture = Kit_SolidPicture(width, height, index);
    return tex;
}

// The RGBA pixel 0 of a texture, and frees the image.
std::vector<int> FirstPixel(const char* name)
{
    // A null image becomes an empty vector, which no real pixel can equal, so callers can tell a
    // refused texture from a black or transparent one.
    uint8_t* image = W_GetTexture(name);
    if (!image)
        return {};
    // The four bytes are copied out before the image is released.
    std::vector<int> pixel(image, image + 4);
    mss_deallocate(image, MSS_METHOD_FREE, "wad_test", MSS_UNKNOWN_FUNCTION, __LINE__);
    return pixel;
}

// The expected RGBA of an opaque pixel. The palette holds three bytes a colour, so index 20 reads
// bytes 60, 61 and 62, and alpha is 255.
std::vector<int> PaletteColour(int index)
{
    const KitPalette& palette = Kit_DefaultPalette();
    return {palette.rgb[index * 3], palette.rgb[index * 3 + 1], palette.rgb[index * 3 + 2], 255};
}

// Counts the open descriptors of this process through Linux's /proc. The directory stream being
// read is counted too, so only the comparison of two results means anything.
int OpenDescriptors()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

TEST_F(Wad, PictureNamesMatchWithoutCaseOnTheirFirst16Characters)
{
    KitPicture pic = Kit_SolidPicture(24, 8, 7);
    // "a_sixteen_chars_" is exactly 16 characters long, so the longer request below can match it
    // only if the comparison stops there.
    WriteGame("gfx.wad", Kit_MakeWad({Kit_WadPicture("num_minus", pic), Kit_WadRaw("conchars", std::vector<uint8_t>(16384, 1)),
                                      Kit_WadPicture("a_sixteen_chars_", pic)}));
    Start();
    W_LoadWadFile("gfx.wad");

    EXPECT_EQ(W_GetLumpinfo("NUM_MINUS"), W_GetLumpinfo("num_minus"));
    // A raw lump has no width and height in front, so its size is just the 16384 bytes given.
    EXPECT_EQ(W_GetLumpinfo("conchars")->size, 16384);
    EXPECT_EQ(W_GetLumpinfo("A_SIXTEEN_CHARS_and_more"), W_GetLumpinfo("a_sixteen_chars_"));

    WadPicHeader header;
    ASSERT_EQ(W_ReadPicHeader(W_LumpData("num_minus"), W_GetLumpinfo("num_minus")->size, &header), 1);
    EXPECT_EQ(header.width, 24);
    EXPECT_EQ(header.height, 8);
    // Width and height take four bytes each, so byte 8 is the first pixel and holds the fill
    // index.
    EXPECT_EQ(W_LumpData("num_minus")[8], 7);
    EXPECT_EXIT(W_GetLumpinfo("missing"), testing::ExitedWithCode(1), "W_GetLumpinfo: missing not found");
}

// One way to spoil a valid library: the edit is made on its bytes in place, and the message is a
// pattern the fatal error's output must match.
struct DamagedWad2 {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
};

TEST_F(Wad, DamagedWad2IsFatalBeforeAnythingIsConverted)
{
    // One picture lump at offset 12; its directory entry is the only one.
    auto entry = [](std::vector<uint8_t>& b) { return size_t(Kit_GetI32(b, 8)); };
    // The header has its lump count at byte 4 and directory offset at byte 8; an entry has the
    // lump's position at byte 0 and its size at byte 8. The picture's width is at 12 and its
    // height at 16. For "pixels past the lump", height 9 at width 8 asks for 72 pixels where the
    // lump holds 64.
    const DamagedWad2 cases[] = {
        {"wrong magic", [](std::vector<uint8_t>& b) { b[3] = '3'; }, "doesn't have WAD2 id"},
        {"short header", [](std::vector<uint8_t>& b) { b.resize(10); }, "doesn't have WAD2 id"},
        {"negative lump count", [](std::vector<uint8_t>& b) { Kit_PutI32(b, 4, -1); }, "directory outside"},
        {"lump count past the end", [](std::vector<uint8_t>& b) { Kit_PutI32(b, 4, 1000); }, "directory outside"},
        {"directory past the end", [](std::vector<uint8_t>& b) { Kit_PutI32(b, 8, int32_t(b.size())); }, "directory outside"},
        {"lump position negative", [&](std::vector<uint8_t>& b) { Kit_PutI32(b, entry(b), -8); }, "lies outside"},
        {"lump size past the end", [&](std::vector<uint8_t>& b) { Kit_PutI32(b, entry(b) + 8, 100000); }, "lies outside"},
        {"picture width 0", [](std::vector<uint8_t>& b) { Kit_PutI32(b, 12, 0); }, "is corrupt"},
        {"picture height negative", [](std::vector<uint8_t>& b) { Kit_PutI32(b, 16, -4); }, "is corrupt"},
        {"picture wider than 4096", [](std::vector<uint8_t>& b) { Kit_PutI32(b, 12, 4097); }, "is corrupt"},
        {"pixels past the lump", [](std::vector<uint8_t>& b) { Kit_PutI32(b, 16, 9); }, "is corrupt"},
    };
    for (const DamagedWad2& c : cases) {
        SCOPED_TRACE(c.what);
        // Built afresh for each case so that damage does not add up.
        std::vector<uint8_t> bytes = Kit_MakeWad({Kit_WadPicture("disc", Kit_SolidPicture(8, 8, 3))});
        c.damage(bytes);
        WriteGame("gfx.wad", bytes);
        Start();
        // The load runs in a child process, so its exit does not end the loop.
        EXPECT_EXIT(W_LoadWadFile("gfx.wad"), testing::ExitedWithCode(1), c.message);
    }
}

TEST_F(Wad, MissingWad2IsFatal)
{
    Start();
    EXPECT_EXIT(W_LoadWadFile("gfx.wad"), testing::ExitedWithCode(1), "W_LoadWadFile: couldn't load gfx.wad");
}

TEST_F(Wad, Wad3TexturesConvertToRgbaWithTheirOwnPalette)
{
    // Both textures use index 255: it is an ordinary colour under a plain name, but transparent
    // when the name starts with '{'.
    KitMipTex plain = Texture("Brick", 16, 8, 255);
    KitMipTex see_through = Texture("{fence", 8, 8, 255);
    WriteGame("textures/a.wad", Kit_MakeWad3({Kit_Wad3Texture(plain), Kit_Wad3Texture(see_through)}));
    Start();
    W_LoadTextureWadFile("textures/a.wad", 1);

    EXPECT_EQ(FirstPixel("BRICK"), PaletteColour(255));
    // The size comes back in globals that the next lookup overwrites, so it is checked before
    // "{fence" is fetched.
    EXPECT_EQ(img_width, 16);
    EXPECT_EQ(img_height, 8);
    EXPECT_EQ(FirstPixel("{fence"), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(FirstPixel("nothing"), std::vector<int>{});
    // A failed lookup also clears the width, so the size of the previous texture does not linger.
    EXPECT_EQ(img_width, 0);
}

TEST_F(Wad, LaterWad3ReplacesTheSameNameAndClosesAnUnusedLibrary)
{
    WriteGame("a.wad", Kit_MakeWad3({Kit_Wad3Texture(Texture("stone", 8, 8, 10))}));
    WriteGame("b.wad", Kit_MakeWad3({Kit_Wad3Texture(Texture("STONE", 8, 8, 20))}));
    Start();
    W_LoadTextureWadFile("a.wad", 1);
    EXPECT_EQ(FirstPixel("stone"), PaletteColour(10));
    // The baseline is taken while a.wad's stream is open; swapping one library for another must
    // leave the count unchanged.
    int open_with_a = OpenDescriptors();

    // b.wad takes the only slot a.wad used: a.wad's stream is closed.
    W_LoadTextureWadFile("b.wad", 1);
    EXPECT_EQ(FirstPixel("stone"), PaletteColour(20));
    EXPECT_EQ(OpenDescriptors(), open_with_a);
    // Slot 0 in use and slot 1 empty show that STONE replaced the entry for stone instead of being
    // added after it.
    EXPECT_STREQ(wad_texture_slots[0].name, "stone");
    EXPECT_EQ(wad_texture_slots[1].name[0], 0);

    // Loading the same libraries for every map keeps one stream each.
    for (int i = 0; i < 50; i++) {
        // The two libraries displace each other in turn. One stream left open per load would raise
        // the count by 100 over the loop.
        W_LoadTextureWadFile("a.wad", 1);
        W_LoadTextureWadFile("b.wad", 1);
    }
    EXPECT_EQ(OpenDescriptors(), open_with_a);
    EXPECT_EQ(FirstPixel("stone"), PaletteColour(20));
}

TEST_F(Wad, Wad3InsideAPakReadsItsOwnBytes)
{
    std::vector<uint8_t> wad = Kit_MakeWad3({Kit_Wad3Texture(Texture("inpak", 8, 8, 42))});
    // The filler keeps the library away from the start of the archive. Offsets inside the library
    // must be taken from the member's own start, or the reads would land on other bytes.
    KitPakMember filler{"filler.bin", std::vector<uint8_t>(1000, 0xee)};
    KitPakMember member{"textures/in.wad", wad};
    ASSERT_TRUE(Kit_WritePak(base.file("yv1/pak0.pak"), {filler, member}));
    Start();
    W_LoadTextureWadFile("textures/in.wad", 1);
    EXPECT_EQ(FirstPixel("inpak"), PaletteColour(42));
}

// Damage is caught at one of two stages: loading leaves the table empty, or the name is merged and
// the conversion then refuses the texture.
struct DamagedWad3 {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool merged;  // the directory entry reaches the table
};

TEST_F(Wad, DamagedWad3TexturesAreRefusedWithoutReadingOutside)
{
    // The library: header, one mip texture at offset 12, the directory.
    const size_t tex = 12;
    auto entry = [](std::vector<uint8_t>& b) { return size_t(Kit_GetI32(b, 8)); };
    // Within the texture, width is at byte 16, height at 20 and the offset of level 0 at 24; the
    // entry has the disk size at byte 4. "huge size" keeps each side at the limit of 4096, yet
    // needs 16777216 pixels. Cutting 100 bytes off the disk size leaves the palette at the lump's
    // end incomplete.
    const DamagedWad3 cases[] = {
        {"no lumps", [](std::vector<uint8_t>& b) { Kit_PutI32(b, 4, 0); }, false},
        {"too many lumps", [](std::vector<uint8_t>& b) { Kit_PutI32(b, 4, MAX_WAD3_TEXTURES + 1); }, false},
        {"lump count past the end", [](std::vector<uint8_t>& b) { Kit_PutI32(b, 4, 100); }, false},
        {"directory past the end", [](std::vector<uint8_t>& b) { Kit_PutI32(b, 8, int32_t(b.size()) - 8); }, false},
        {"header only", [](std::vector<uint8_t>& b) { b.resize(8); }, false},
        {"lump position past the end", [&](std::vector<uint8_t>& b) { Kit_PutI32(b, entry(b), int32_t(b.size())); }, false},
        {"negative disk size", [&](std::vector<uint8_t>& b) { Kit_PutI32(b, entry(b) + 4, -1); }, false},
        {"width 0", [&](std::vector<uint8_t>& b) { Kit_PutI32(b, tex + 16, 0); }, true},
        {"height over 4096", [&](std::vector<uint8_t>& b) { Kit_PutI32(b, tex + 20, 4100); }, true},
        {"huge size", [&](std::vector<uint8_t>& b) { Kit_PutI32(b, tex + 16, 4096); Kit_PutI32(b, tex + 20, 4096); }, true},
        {"level 0 past the lump", [&](std::vector<uint8_t>& b) { Kit_PutI32(b, tex + 24, 100000); }, true},
        {"negative level 0", [&](std::vector<uint8_t>& b) { Kit_PutI32(b, tex + 24, -64); }, true},
        {"palette past the lump", [&](std::vector<uint8_t>& b) { Kit_PutI32(b, entry(b) + 4, Kit_GetI32(b, entry(b) + 4) - 100); }, true},
        {"disk size shorter than a header", [&](std::vector<uint8_t>& b) { Kit_PutI32(b, entry(b) + 4, 20); }, true},
    };
    for (const DamagedWad3& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole test, so the table is cleared here too; a "bad" merged by
        // one case would otherwise be seen by the next.
        memset(wad_texture_slots, 0, sizeof wad_texture_slots);
        std::vector<uint8_t> bytes = Kit_MakeWad3({Kit_Wad3Texture(Texture("bad", 8, 8, 5))});
        c.damage(bytes);
        WriteGame("bad.wad", bytes);
        Start();
        W_LoadTextureWadFile("bad.wad", 1);
        // A first character other than 0 marks slot 0 as taken.
        EXPECT_EQ(wad_texture_slots[0].name[0] != 0, c.merged);
        // Both stages end the same way for the caller: no image.
        EXPECT_EQ(FirstPixel("bad"), std::vector<int>{});
    }
}

TEST_F(Wad, MipTextureOfAMapConvertsWithinItsBytes)
{
    // The last argument decides whether the palette follows the pixels. The converter gets the
    // byte count as its limit, since no library directory describes this texture.
    std::vector<uint8_t> mip = Kit_MakeMipTex(Texture("wall", 16, 16, 9), true);
    uint8_t* image = W_MipToRGBA(mip.data(), int32_t(mip.size()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::vector<int>(image, image + 4), PaletteColour(9));
    mss_deallocate(image, MSS_METHOD_FREE, "wad_test", MSS_UNKNOWN_FUNCTION, __LINE__);
    // Without its palette the texture does not fit its bytes.
    std::vector<uint8_t> bare = Kit_MakeMipTex(Texture("wall", 16, 16, 9), false);
    EXPECT_EQ(W_MipToRGBA(bare.data(), int32_t(bare.size())), nullptr);
}

} // namespace

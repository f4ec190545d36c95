// WAD2/WAD3 libraries and mip textures from the kit, read back field by field.
#include "tools/kit/wad.h"

#include "tools/kit/bytes.h"

#include <set>

#include <gtest/gtest.h>

namespace {

// Builds WAD2 and WAD3 libraries in memory and checks their bytes against the layout a loader
// expects. ReadDirectory turns the directory into Lump records, and the tests then use each
// record's position to look into the same byte vector. The remaining tests force a false lump
// count and go through the standard graphics set before it is packed.
struct Lump {
    int32_t position, disk_size, size;
    uint8_t type;
    std::string name;
};

// Follows the header's offset to the directory and reads as many records as the header counts. The
// directory must be the last thing in the file, since bytes left over after it fail the test.
std::vector<Lump> ReadDirectory(const std::vector<uint8_t>& wad, const char* magic)
{
    KitReader r(wad);
    EXPECT_EQ(r.str(4), magic);
    const int32_t count = r.i32();
    r.seek(size_t(r.i32()));
    std::vector<Lump> lumps;
    for (int i = 0; i < count; ++i) {
        Lump l;
        l.position = r.i32();
        l.disk_size = r.i32();
        l.size = r.i32();
        l.type = r.u8();
        // Unchecked fields between type and name; they must still be read, or the name would start
        // three bytes early.
        r.u8();
        r.u16();
        l.name = r.str(KIT_WAD_NAME_SIZE);
        lumps.push_back(l);
    }
    EXPECT_FALSE(r.bad);
    EXPECT_EQ(r.left(), 0u);
    return lumps;
}

}  // namespace

TEST(KitWad, DirectoryPointsAtEachLumpAndPicturesCarryTheirSize)
{
    const KitPicture pic = Kit_CheckerPicture(5, 3, 1, 2, 1);
    const std::vector<uint8_t> wad = Kit_MakeWad({Kit_WadPicture("face1", pic), Kit_WadRaw("conchars", {9, 8, 7})});
    const std::vector<Lump> lumps = ReadDirectory(wad, "WAD2");
    ASSERT_EQ(lumps.size(), 2u);

    EXPECT_EQ(lumps[0].name, "face1");
    EXPECT_EQ(lumps[0].type, 'B');
    // Width and height take 4 bytes each, then come 5 x 3 = 15 pixels.
    EXPECT_EQ(lumps[0].size, 8 + 15);
    EXPECT_EQ(lumps[0].disk_size, lumps[0].size);
    EXPECT_EQ(Kit_GetI32(wad, size_t(lumps[0].position)), 5);
    EXPECT_EQ(Kit_GetI32(wad, size_t(lumps[0].position) + 4), 3);
    EXPECT_EQ(wad[size_t(lumps[0].position) + 8 + 1], 2);  // second pixel of the checker

    EXPECT_EQ(lumps[1].name, "conchars");
    EXPECT_EQ(lumps[1].size, 3);
    // A raw lump has no size in front, so its first data byte sits right at the position.
    EXPECT_EQ(wad[size_t(lumps[1].position)], 9);
}

TEST(KitWad, MipTextureLevelsAndPaletteSitWhereTheFormatSays)
{
    KitMipTex tex;
    tex.name = "{grate";
    tex.picture = Kit_SolidPicture(16, 8, 4);
    tex.picture.pixels[2] = 200;  // level-0 pixel (2, 0); level 1 samples it at (1, 0)
    // Three bytes a colour, so entry 200 starts at byte 600 of the palette.
    tex.palette.rgb[200 * 3] = 77;
    const std::vector<uint8_t> wad = Kit_MakeWad3({Kit_Wad3Texture(tex)});
    const std::vector<Lump> lumps = ReadDirectory(wad, "WAD3");
    ASSERT_EQ(lumps.size(), 1u);
    const size_t base = size_t(lumps[0].position);
    KitReader r(wad, base);
    EXPECT_EQ(r.str(16), "{grate");
    EXPECT_EQ(r.u32(), 16u);
    EXPECT_EQ(r.u32(), 8u);
    uint32_t offsets[4];
    for (uint32_t& o : offsets)
        o = r.u32();
    // Offsets count from the start of the record, not of the file. Each level halves both sides:
    // 16 x 8 = 128 bytes, 8 x 4 = 32, 4 x 2 = 8.
    EXPECT_EQ(offsets[0], uint32_t(KIT_MIPTEX_HEADER_SIZE));
    EXPECT_EQ(offsets[1], offsets[0] + 128);
    EXPECT_EQ(offsets[2], offsets[1] + 32);
    EXPECT_EQ(offsets[3], offsets[2] + 8);
    EXPECT_EQ(wad[base + offsets[1] + 1], 200);

    // 85/64 is 1 + 1/4 + 1/16 + 1/64, the four levels together: 128 * 85 / 64 = 170 = 128 + 32 + 8
    // + 2. The last 2 steps over the colour count that stands before the palette.
    const size_t palette = base + offsets[0] + 16 * 8 * 85 / 64 + 2;
    EXPECT_EQ(Kit_GetU16(wad, palette - 2), 256);
    EXPECT_EQ(wad[palette + 200 * 3], 77);
    EXPECT_LE(palette + 768, base + size_t(lumps[0].size));

    // Inside a classic map the record ends with the levels.
    EXPECT_EQ(Kit_MakeMipTex(tex, false).size(), size_t(KIT_MIPTEX_HEADER_SIZE + 16 * 8 * 85 / 64));
}

TEST(KitWad, OptionsWriteACountOfTheCallersChoosing)
{
    KitWadOptions zero;
    zero.lump_count = 0;
    // One lump is passed in, yet the header must say 0: the option wins over the real count.
    const std::vector<uint8_t> wad = Kit_MakeWad3({Kit_WadRaw("a", {1})}, zero);
    EXPECT_EQ(std::string(wad.begin(), wad.begin() + 4), "WAD3");
    EXPECT_EQ(Kit_GetI32(wad, 4), 0);
}

TEST(KitWad, StandardGraphicsHoldEveryPictureTheTwoDLayerLoads)
{
    const std::vector<KitWadLump> lumps = Kit_StandardGfxLumps(true);
    std::set<std::string> names;
    for (const KitWadLump& l : lumps) {
        EXPECT_LE(l.name.size(), size_t(KIT_WAD_NAME_SIZE)) << l.name;
        // insert reports false for a name already in the set, which exposes duplicates.
        EXPECT_TRUE(names.insert(l.name).second) << "twice: " << l.name;
        if (l.type == KIT_WAD_TYPE_PIC) {
            KitReader r(l.data);
            const int32_t w = r.i32(), h = r.i32();
            EXPECT_EQ(l.data.size(), size_t(8 + w * h)) << l.name;
        }
    }
    // A sample of names from each family, not the full list. Having conchars here also guarantees
    // that the size check in the last loop meets its lump.
    const char* needed[] = {"conchars", "num_0", "num_9", "num_minus", "anum_5", "num_colon", "num_slash",
                            "inv_shotgun", "inv2_lightng", "inva5_rlaunch", "sb_shells", "sb_cells", "sb_armor3",
                            "sb_key1", "sb_quad", "sb_sigil4", "face1", "face_p5", "face_invul2", "face_quad",
                            "sbar", "ibar", "scorebar", "disc", "backtile", "ram", "net", "turtle",
                            "inva3_prox_gren", "sb_eshld", "r_invbar2", "r_ammoplasma"};
    for (const char* name : needed)
        EXPECT_TRUE(names.count(name)) << name;
    for (const KitWadLump& l : lumps) {
        if (l.name == "conchars") {
            // Exactly the 128 x 128 pixels, with no 8 bytes of width and height in front.
            EXPECT_EQ(l.data.size(), 128u * 128u);
        }
    }
}

// WAD2 and WAD3 libraries for the content kit, mip textures, and the standard "gfx.wad".
#include "tools/kit/wad.h"

#include "tools/kit/bytes.h"

#include <cstdio>

// Writes the header, the lump data and then the directory. The directory's place is known only
// after the data, so its header field is written as 0 and patched at the end. The count and offset
// in the options replace only the header values; the lumps and the directory are still written in
// full.
std::vector<uint8_t> Kit_MakeWad(const std::vector<KitWadLump>& lumps, const KitWadOptions& options)
{
    KitWriter w;
    w.raw(options.magic, 4);
    w.i32(options.lump_count >= 0 ? options.lump_count : int32_t(lumps.size()));
    const size_t directory_field = w.mark();
    w.i32(0);

    std::vector<int32_t> positions;
    for (const KitWadLump& lump : lumps) {
        // Noted before the data is appended, because the directory needs each lump's start and
        // alignment makes it more than a sum of sizes.
        positions.push_back(int32_t(w.size()));
        w.raw(lump.data);
        w.align(4);
    }
    // Taken after the last lump and its alignment. With no lumps it is 12, right behind the
    // header.
    const int32_t directory_offset = int32_t(w.size());
    for (size_t i = 0; i < lumps.size(); ++i) {
        // The true data length, without the alignment bytes that follow the lump.
        const int32_t size = int32_t(lumps[i].data.size());
        w.i32(positions[i]);
        w.i32(size);  // disk size: stored uncompressed
        w.i32(size);
        w.u8(lumps[i].type);
        w.u8(0);  // compression
        w.pad(2);
        w.str(lumps[i].name, KIT_WAD_NAME_SIZE);
    }
    w.patch_i32(directory_field,
                options.directory_offset >= 0 ? options.directory_offset : directory_offset);
    return w.bytes;
}

// Takes the options by value, so the caller's magic stays as it was. Any magic given is
// overwritten, while the count and offset overrides still apply.
std::vector<uint8_t> Kit_MakeWad3(const std::vector<KitWadLump>& lumps, KitWadOptions options)
{
    options.magic[0] = 'W';
    options.magic[1] = 'A';
    options.magic[2] = 'D';
    options.magic[3] = '3';
    return Kit_MakeWad(lumps, options);
}

KitWadLump Kit_WadPicture(const std::string& name, const KitPicture& pic)
{
    return KitWadLump{name, KIT_WAD_TYPE_PIC, Kit_MakeLmp(pic)};
}

// The bytes are stored as they come, with no size in front, so whoever reads the lump must already
// know its dimensions.
KitWadLump Kit_WadRaw(const std::string& name, const std::vector<uint8_t>& data)
{
    return KitWadLump{name, KIT_WAD_TYPE_RAW, data};
}

// Builds a name, the size, a table of level offsets, the levels from largest to smallest and, if
// asked, a palette. The offsets count from the start of this block, not of the library, so the
// block can be placed anywhere.
std::vector<uint8_t> Kit_MakeMipTex(const KitMipTex& tex, bool with_palette)
{
    const KitPicture& pic = tex.picture;
    // A negative side counts as 0, which leaves the levels empty instead of turning into a huge
    // unsigned size below.
    const int width = pic.width > 0 ? pic.width : 0;
    const int height = pic.height > 0 ? pic.height : 0;
    KitWriter w;
    w.str(tex.name, KIT_WAD_NAME_SIZE);
    w.u32(uint32_t(width));
    w.u32(uint32_t(height));
    // Space for the offsets is reserved here, and each one is filled in as its level begins.
    const size_t offsets_field = w.mark();
    w.pad(4 * KIT_MIP_LEVELS);

    const size_t level0 = w.size();
    for (int level = 0; level < KIT_MIP_LEVELS; ++level) {
        w.patch_u32(offsets_field + 4 * level, uint32_t(w.size()));
        // Sides halve with the fraction dropped. A side of 4 reaches 0 at level 3, which then
        // holds no pixels but still gets an offset.
        const int lw = width >> level;
        const int lh = height >> level;
        for (int y = 0; y < lh; ++y) {
            for (int x = 0; x < lw; ++x) {
                // Takes the top-left pixel of each block rather than an average, since the pixels
                // are palette indexes and a mean of two indexes is not the colour between them. At
                // level 2 of a 64-wide picture, pixel (3, 1) comes from (12, 4), index 268. Where
                // the picture holds too few pixels, 0 is written.
                const size_t src = size_t(y << level) * size_t(width) + size_t(x << level);
                w.u8(src < pic.pixels.size() ? pic.pixels[src] : 0);
            }
        }
    }
    // The palette is found at width*height*85/64 bytes past level 0, whatever the sides.
    const size_t levels_size = size_t(width) * size_t(height) * 85 / 64;
    // The factor is 1 + 1/4 + 1/16 + 1/64. At 16 x 16 four levels take 256 + 64 + 16 + 4 = 340
    // bytes, just what it gives. At 20 x 12 rounding leaves 240 + 60 + 15 + 2 = 317 against 318,
    // so one byte is added. The test also keeps the unsigned subtraction from wrapping.
    if (w.size() - level0 < levels_size)
        w.pad(levels_size - (w.size() - level0));

    // The palette is preceded by its colour count as a 16-bit number and followed by two
    // zero-purpose filler bytes.
    if (with_palette) {
        w.u16(256);
        w.raw(tex.palette.rgb, KIT_PALETTE_BYTES);
        w.pad(2);
    }
    return w.bytes;
}

// The directory entry and the texture block both take their name from the texture, so the two
// agree.
KitWadLump Kit_Wad3Texture(const KitMipTex& tex)
{
    return KitWadLump{tex.name, KIT_WAD_TYPE_MIPTEX, Kit_MakeMipTex(tex, true)};
}

// --- the standard graphics library ----------------------------------------------------------

namespace {

// A framed panel with a label, the common look of every generated picture.
KitPicture Panel(int width, int height, int ramp, const std::string& label)
{
    KitPicture pic = Kit_SolidPicture(width, height, uint8_t(Kit_RampColour(ramp, 5)));
    Kit_FrameRect(pic, 0, 0, width, height, uint8_t(Kit_RampColour(ramp, 11)));
    if (!label.empty()) {
        // A character is 8 pixels wide and high. "SLW" on a 32 x 32 panel is 24 wide and starts at
        // (4, 12).
        const int text_width = int(label.size()) * 8;
        Kit_DrawText(pic, (width - text_width) / 2, (height - 8) / 2, label,
                     uint8_t(Kit_RampColour(KIT_RAMP_GREY, 15)));
    }
    return pic;
}

// A big digit (or sign) filling a 24 x 24 cell, on a transparent background.
KitPicture BigGlyph(const std::string& glyph, int width, int ramp)
{
    // Scale 3 makes the 8-pixel character 24 pixels high, the full height of the picture. At width
    // 16 drawing starts at x = -4, so the middle 16 columns of the character fall on the picture.
    KitPicture pic = Kit_SolidPicture(width, 24, KIT_TRANSPARENT_INDEX);
    Kit_DrawTextScaled(pic, (width - 24) / 2, 0, glyph, uint8_t(Kit_RampColour(ramp, 13)), 3);
    return pic;
}

// Adds seven pictures for one weapon, all of the same size and label: one "inv_", one "inv2_" and
// five numbered "inva" ones, such as "inva3_shotgun". Only the ramp tells them apart.
void AddWeapon(std::vector<KitWadLump>& lumps, const std::string& weapon, int width,
               const std::string& label)
{
    lumps.push_back(Kit_WadPicture("inv_" + weapon, Panel(width, 16, KIT_RAMP_UMBER, label)));
    lumps.push_back(Kit_WadPicture("inv2_" + weapon, Panel(width, 16, KIT_RAMP_AMBER, label)));
    for (int flash = 1; flash <= 5; ++flash) {
        // Longer names would be cut to 31 characters. The prefix takes 6 of them, which leaves 25
        // for the weapon.
        char name[32];
        snprintf(name, sizeof name, "inva%i_%s", flash, weapon.c_str());
        // Odd numbers take the fire ramp and even ones amber, so neighbouring pictures in the
        // sequence differ.
        lumps.push_back(Kit_WadPicture(name, Panel(width, 16, flash % 2 ? KIT_RAMP_FIRE : KIT_RAMP_AMBER, label)));
    }
}

// The ramp colours only the frame and the mark; the skin is tan on every face.
KitPicture Face(int ramp, bool pain, const std::string& mark)
{
    KitPicture pic = Kit_SolidPicture(24, 24, uint8_t(Kit_RampColour(KIT_RAMP_TAN, 8)));
    Kit_FrameRect(pic, 0, 0, 24, 24, uint8_t(Kit_RampColour(ramp, 12)));
    // Two eyes and a mouth; the pain variant frowns in red.
    Kit_FillRect(pic, 6, 7, 3, 3, uint8_t(Kit_RampColour(KIT_RAMP_GREY, 1)));
    Kit_FillRect(pic, 15, 7, 3, 3, uint8_t(Kit_RampColour(KIT_RAMP_GREY, 1)));
    // The pain mouth also sits one row lower, at 17 instead of 16.
    Kit_FillRect(pic, 7, pain ? 17 : 16, 10, 2,
                 uint8_t(pain ? Kit_RampColour(KIT_RAMP_CRIMSON, 10) : Kit_RampColour(KIT_RAMP_GREY, 2)));
    // The mark starts at x = 16 and is 8 wide, so it ends flush with the right edge.
    if (!mark.empty())
        Kit_DrawText(pic, 16, 0, mark, uint8_t(Kit_RampColour(ramp, 15)));
    return pic;
}

}  // namespace

// Returns the lumps in a fixed order, ready for Kit_MakeWad. The expansion pictures are appended
// after the standard ones, which are the same either way.
std::vector<KitWadLump> Kit_StandardGfxLumps(bool expansions)
{
    std::vector<KitWadLump> lumps;
    KitPicture charset = Kit_MakeCharsetPicture();
    // Stored as bare pixels, unlike the other lumps here, which go through Kit_WadPicture.
    lumps.push_back(Kit_WadRaw("conchars", charset.pixels));

    // Each digit comes twice under two prefixes, grey for "num_" and crimson for "anum_".
    for (int d = 0; d <= 9; ++d) {
        const std::string digit(1, char('0' + d));
        lumps.push_back(Kit_WadPicture("num_" + digit, BigGlyph(digit, 24, KIT_RAMP_GREY)));
        lumps.push_back(Kit_WadPicture("anum_" + digit, BigGlyph(digit, 24, KIT_RAMP_CRIMSON)));
    }
    lumps.push_back(Kit_WadPicture("num_minus", BigGlyph("-", 24, KIT_RAMP_GREY)));
    lumps.push_back(Kit_WadPicture("anum_minus", BigGlyph("-", 24, KIT_RAMP_CRIMSON)));
    // The colon and slash are 16 wide instead of 24 and have no crimson twin.
    lumps.push_back(Kit_WadPicture("num_colon", BigGlyph(":", 16, KIT_RAMP_GREY)));
    lumps.push_back(Kit_WadPicture("num_slash", BigGlyph("/", 16, KIT_RAMP_GREY)));

    AddWeapon(lumps, "shotgun", 24, "1");
    AddWeapon(lumps, "sshotgun", 24, "2");
    AddWeapon(lumps, "nailgun", 24, "3");
    AddWeapon(lumps, "snailgun", 24, "4");
    AddWeapon(lumps, "rlaunch", 24, "5");
    AddWeapon(lumps, "srlaunch", 24, "6");
    // Twice as wide as the six before it, so the seven together span 6 * 24 + 48 = 192 pixels.
    AddWeapon(lumps, "lightng", 48, "7");

    lumps.push_back(Kit_WadPicture("sb_shells", Panel(24, 24, KIT_RAMP_BRICK, "S")));
    lumps.push_back(Kit_WadPicture("sb_nails", Panel(24, 24, KIT_RAMP_STEEL, "N")));
    lumps.push_back(Kit_WadPicture("sb_rocket", Panel(24, 24, KIT_RAMP_MOSS, "R")));
    lumps.push_back(Kit_WadPicture("sb_cells", Panel(24, 24, KIT_RAMP_TEAL, "C")));
    lumps.push_back(Kit_WadPicture("sb_armor1", Panel(24, 24, KIT_RAMP_MOSS, "A")));
    lumps.push_back(Kit_WadPicture("sb_armor2", Panel(24, 24, KIT_RAMP_AMBER, "A")));
    lumps.push_back(Kit_WadPicture("sb_armor3", Panel(24, 24, KIT_RAMP_CRIMSON, "A")));
    lumps.push_back(Kit_WadPicture("sb_key1", Panel(16, 16, KIT_RAMP_SKY, "K")));
    lumps.push_back(Kit_WadPicture("sb_key2", Panel(16, 16, KIT_RAMP_AMBER, "K")));
    lumps.push_back(Kit_WadPicture("sb_invis", Panel(16, 16, KIT_RAMP_GREY, "I")));
    lumps.push_back(Kit_WadPicture("sb_invuln", Panel(16, 16, KIT_RAMP_CRIMSON, "V")));
    lumps.push_back(Kit_WadPicture("sb_suit", Panel(16, 16, KIT_RAMP_MOSS, "U")));
    lumps.push_back(Kit_WadPicture("sb_quad", Panel(16, 16, KIT_RAMP_VIOLET, "Q")));
    for (int s = 1; s <= 4; ++s)
        lumps.push_back(Kit_WadPicture("sb_sigil" + std::to_string(s), Panel(8, 16, KIT_RAMP_PLUM, "")));

    for (int f = 1; f <= 5; ++f) {
        // Faces 1 and 2 get a moss frame, 3 and 4 amber, and 5 crimson. The plain and pain
        // variants of a number share the ramp.
        const int ramp = f <= 2 ? KIT_RAMP_MOSS : f <= 4 ? KIT_RAMP_AMBER : KIT_RAMP_CRIMSON;
        lumps.push_back(Kit_WadPicture("face" + std::to_string(f), Face(ramp, false, "")));
        lumps.push_back(Kit_WadPicture("face_p" + std::to_string(f), Face(ramp, true, "")));
    }
    lumps.push_back(Kit_WadPicture("face_invis", Face(KIT_RAMP_GREY, false, "I")));
    lumps.push_back(Kit_WadPicture("face_invul2", Face(KIT_RAMP_CRIMSON, false, "V")));
    lumps.push_back(Kit_WadPicture("face_inv2", Face(KIT_RAMP_SKY, false, "B")));
    lumps.push_back(Kit_WadPicture("face_quad", Face(KIT_RAMP_VIOLET, false, "Q")));

    lumps.push_back(Kit_WadPicture("sbar", Panel(320, 24, KIT_RAMP_UMBER, "")));
    lumps.push_back(Kit_WadPicture("ibar", Panel(320, 24, KIT_RAMP_STEEL, "")));
    lumps.push_back(Kit_WadPicture("scorebar", Panel(320, 24, KIT_RAMP_UMBER, "")));

    lumps.push_back(Kit_WadPicture("disc", Panel(24, 24, KIT_RAMP_SKY, "o")));
    lumps.push_back(Kit_WadPicture("backtile", Kit_CheckerPicture(64, 64, uint8_t(Kit_RampColour(KIT_RAMP_GREY, 3)),
                                                                    uint8_t(Kit_RampColour(KIT_RAMP_GREY, 4)), 8)));
    lumps.push_back(Kit_WadPicture("ram", Panel(32, 32, KIT_RAMP_CRIMSON, "RAM")));
    lumps.push_back(Kit_WadPicture("net", Panel(32, 32, KIT_RAMP_STEEL, "NET")));
    lumps.push_back(Kit_WadPicture("turtle", Panel(32, 32, KIT_RAMP_MOSS, "SLW")));

    if (expansions) {
        AddWeapon(lumps, "laser", 24, "L");
        AddWeapon(lumps, "mjolnir", 24, "M");
        // This and the next call make the same pictures under two names, so a lookup by either one
        // succeeds.
        AddWeapon(lumps, "gren_prox", 24, "G");
        AddWeapon(lumps, "prox_gren", 24, "G");
        AddWeapon(lumps, "prox", 24, "P");
        lumps.push_back(Kit_WadPicture("sb_wsuit", Panel(16, 16, KIT_RAMP_TEAL, "W")));
        lumps.push_back(Kit_WadPicture("sb_eshld", Panel(16, 16, KIT_RAMP_SKY, "E")));
        lumps.push_back(Kit_WadPicture("r_invbar1", Panel(320, 24, KIT_RAMP_PINE, "")));
        lumps.push_back(Kit_WadPicture("r_invbar2", Panel(320, 24, KIT_RAMP_PLUM, "")));
        lumps.push_back(Kit_WadPicture("r_lava", Panel(24, 16, KIT_RAMP_FIRE, "L")));
        lumps.push_back(Kit_WadPicture("r_superlava", Panel(24, 16, KIT_RAMP_FIRE, "SL")));
        lumps.push_back(Kit_WadPicture("r_gren", Panel(24, 16, KIT_RAMP_MOSS, "G")));
        lumps.push_back(Kit_WadPicture("r_multirock", Panel(24, 16, KIT_RAMP_BRICK, "MR")));
        lumps.push_back(Kit_WadPicture("r_plasma", Panel(24, 16, KIT_RAMP_SKY, "P")));
        lumps.push_back(Kit_WadPicture("r_shield1", Panel(16, 16, KIT_RAMP_STEEL, "S")));
        lumps.push_back(Kit_WadPicture("r_agrav1", Panel(16, 16, KIT_RAMP_VIOLET, "A")));
        lumps.push_back(Kit_WadPicture("r_teambord", Panel(24, 24, KIT_RAMP_GREY, "")));
        lumps.push_back(Kit_WadPicture("r_ammolava", Panel(24, 24, KIT_RAMP_FIRE, "L")));
        lumps.push_back(Kit_WadPicture("r_ammomulti", Panel(24, 24, KIT_RAMP_BRICK, "M")));
        lumps.push_back(Kit_WadPicture("r_ammoplasma", Panel(24, 24, KIT_RAMP_SKY, "P")));
    }
    return lumps;
}

// Standard content for the content kit: the fixed-name 2-D files of the client.
#include "tools/kit/content.h"

#include "tools/kit/alias.h"
#include "tools/kit/image.h"
#include "tools/kit/palette.h"
#include "tools/kit/wad.h"
#include "tools/kit/wav.h"

#include <cstdio>
#include <string>

namespace {

// Draws placeholder pictures, synthesizes sounds and builds box models, then returns them as named
// members holding finished file bytes. The small helpers draw palette-indexed pictures, with
// colours picked as a ramp and a brightness, and `Add` encodes them as lumps; a few images become
// TGA files instead. Sounds and models follow the same path from a description through an encoder
// to a member. The helpers assume characters 8 pixels square, doubled to 16 in titles and menus,
// so sizes and positions must change together. No state is kept between calls, and the last
// function joins the three lists.
uint8_t Colour(int ramp, int brightness) { return uint8_t(Kit_RampColour(ramp, brightness)); }

// A plaque with lines of text centred on it.
KitPicture Plaque(int width, int height, int ramp, const std::vector<std::string>& lines, int line_step)
{
    KitPicture pic = Kit_SolidPicture(width, height, Colour(ramp, 4));
    Kit_FrameRect(pic, 0, 0, width, height, Colour(ramp, 10));
    // A single line is centred in the height. Several lines take slots of `line_step` from the
    // top, each centred in its slot: a step of 24 puts them at y = 8, 32, 56 and so on. An empty
    // list skips the loop and leaves a bare framed plaque.
    const int first = lines.size() == 1 ? (height - 8) / 2 : (line_step - 8) / 2;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Six characters on a plaque 160 wide take 48 pixels, so they start at x = 56.
        const int x = (width - int(lines[i].size()) * 8) / 2;
        Kit_DrawText(pic, x, first + int(i) * line_step, lines[i], Colour(KIT_RAMP_GREY, 15));
    }
    return pic;
}

// Item rows of a menu, 20 pixels apart as the cursor steps, on a transparent background.
KitPicture MenuItems(const std::vector<std::string>& items)
{
    // The height follows the item count, so five items give 100 pixels. The fixed width of 240
    // holds 15 doubled characters.
    KitPicture pic = Kit_SolidPicture(240, int(items.size()) * 20, KIT_TRANSPARENT_INDEX);
    for (size_t i = 0; i < items.size(); ++i)
        Kit_DrawTextScaled(pic, 0, int(i) * 20 + 3, items[i], Colour(KIT_RAMP_AMBER, 13), 2);
    return pic;
}

KitPicture Title(const std::string& text)
{
    // The width is 16 per doubled character plus a margin of 8 on each side, so "OPTIONS" gives 7
    // * 16 + 16 = 128. The height of 24 leaves 4 above and below the text.
    KitPicture pic = Kit_SolidPicture(int(text.size()) * 16 + 16, 24, KIT_TRANSPARENT_INDEX);
    Kit_DrawTextScaled(pic, 8, 4, text, Colour(KIT_RAMP_SAND, 14), 2);
    return pic;
}

// One frame of the menu cursor: a spot circling a ring, frame 1..6.
KitPicture CursorFrame(int frame)
{
    KitPicture pic = Kit_SolidPicture(16, 16, KIT_TRANSPARENT_INDEX);
    Kit_FrameRect(pic, 3, 3, 10, 10, Colour(KIT_RAMP_BRICK, 8));
    // Top left corners of the 4 x 4 spot, clockwise from the top. The largest coordinate is 12, so
    // the spot stays inside the 16 pixels. `frame` is used as an index unchecked and must be 1..6.
    const int spots[6][2] = {{6, 1}, {11, 4}, {11, 9}, {6, 12}, {1, 9}, {1, 4}};
    Kit_FillRect(pic, spots[frame - 1][0], spots[frame - 1][1], 4, 4, Colour(KIT_RAMP_FIRE, 15));
    return pic;
}

// The player preview: shirt pixels use the 16..31 ramp and trousers the 96..111 ramp, the rows
// the colour translation replaces.
KitPicture PlayerPreview()
{
    KitPicture pic = Kit_SolidPicture(48, 56, KIT_TRANSPARENT_INDEX);
    Kit_FillRect(pic, 18, 2, 12, 12, Colour(KIT_RAMP_TAN, 9));  // head
    // The index rises by one every three rows, from 20 at y = 14 to 26 at y = 33, which stays
    // inside the shirt's 16 entries.
    for (int y = 14; y < 34; ++y)
        Kit_FillRect(pic, 10, y, 28, 1, uint8_t(16 + 4 + (y - 14) / 3));   // shirt
    // Two legs with a 4-pixel gap between them, shaded from 100 to 106 in the same way. Leaving
    // 96..111 would put pixels outside the translated row.
    for (int y = 34; y < 54; ++y) {
        Kit_FillRect(pic, 12, y, 10, 1, uint8_t(96 + 4 + (y - 34) / 3));  // trousers
        Kit_FillRect(pic, 26, y, 10, 1, uint8_t(96 + 4 + (y - 34) / 3));
    }
    return pic;
}

void Add(std::vector<KitPakMember>& files, const std::string& path, const KitPicture& pic)
{
    files.push_back(KitPakMember{path, Kit_MakeLmp(pic)});
}

}  // namespace

// `expansions` affects only the contents of "gfx.wad"; the list of members and their order are the
// same either way.
std::vector<KitPakMember> Kit_StandardGfxFiles(bool expansions)
{
    std::vector<KitPakMember> files;
    files.push_back(KitPakMember{"gfx/palette.lmp", Kit_MakePaletteLump()});
    files.push_back(KitPakMember{"gfx/colormap.lmp", Kit_MakeColormapLump()});
    files.push_back(KitPakMember{"gfx.wad", Kit_MakeWad(Kit_StandardGfxLumps(expansions))});

    KitPicture conback = Kit_CheckerPicture(320, 200, Colour(KIT_RAMP_STEEL, 2), Colour(KIT_RAMP_STEEL, 3), 16);
    // Brightness 9 stands out against the checker's 2 and 3 of the same ramp.
    Kit_DrawTextScaled(conback, 96, 150, "KELVO", Colour(KIT_RAMP_STEEL, 9), 3);
    Add(files, "gfx/conback.lmp", conback);

    // Five slots of 24 use 120 of the 144 rows, so the letters run down from y = 8 to y = 104 with
    // the spare space at the bottom.
    Add(files, "gfx/kplaque.lmp", Plaque(32, 144, KIT_RAMP_UMBER, {"K", "E", "L", "V", "O"}, 24));
    Add(files, "gfx/ttl_main.lmp", Title("MAIN MENU"));
    Add(files, "gfx/ttl_sgl.lmp", Title("SINGLE PLAYER"));
    Add(files, "gfx/ttl_cstm.lmp", Title("CUSTOM MENU"));
    Add(files, "gfx/p_multi.lmp", Title("MULTIPLAYER"));
    Add(files, "gfx/p_option.lmp", Title("OPTIONS"));
    Add(files, "gfx/p_load.lmp", Title("LOAD GAME"));
    Add(files, "gfx/p_save.lmp", Title("SAVE GAME"));
    Add(files, "gfx/mainmenu.lmp", MenuItems({"Single", "Multiplayer", "Options", "Help", "Quit"}));
    Add(files, "gfx/sp_menu.lmp", MenuItems({"New game", "Load", "Save"}));
    Add(files, "gfx/mp_menu.lmp", MenuItems({"Join game", "New game", "Setup"}));
    Add(files, "gfx/netmen3.lmp", Plaque(160, 16, KIT_RAMP_STEEL, {"IPX"}, 16));
    Add(files, "gfx/netmen4.lmp", Plaque(160, 16, KIT_RAMP_STEEL, {"TCP/IP"}, 16));
    Add(files, "gfx/dim_ipx.lmp", Plaque(160, 16, KIT_RAMP_GREY, {"IPX"}, 16));
    Add(files, "gfx/dim_tcp.lmp", Plaque(160, 16, KIT_RAMP_GREY, {"TCP/IP"}, 16));
    // Counts from 1 because both the file names and `CursorFrame` do.
    for (int frame = 1; frame <= 6; ++frame)
        Add(files, "gfx/menudot" + std::to_string(frame) + ".lmp", CursorFrame(frame));

    // Text-box pieces: corners and sides 8 wide, middle columns 16 wide, all 8 high.
    const char* const narrow[] = {"tl", "ml", "bl", "tr", "mr", "br"};
    const char* const wide[] = {"tm", "mm", "mm2", "bm"};
    for (const char* piece : narrow) {
        KitPicture pic = Kit_SolidPicture(8, 8, Colour(KIT_RAMP_UMBER, 3));
        Kit_FrameRect(pic, 0, 0, 8, 8, Colour(KIT_RAMP_UMBER, 9));
        Add(files, std::string("gfx/box_") + piece + ".lmp", pic);
    }
    // The wide pieces get the same fill as the narrow ones but no border, so copies placed side by
    // side show no seam.
    for (const char* piece : wide)
        Add(files, std::string("gfx/box_") + piece + ".lmp", Kit_SolidPicture(16, 8, Colour(KIT_RAMP_UMBER, 3)));
    Add(files, "gfx/bigbox.lmp", Plaque(72, 72, KIT_RAMP_GREY, {}, 8));
    Add(files, "gfx/menuplyr.lmp", PlayerPreview());

    // File names count from 0 and the printed pages from 1, so "help0" reads "PAGE 1 OF 6". The 6
    // in the text is a literal and must follow the loop bound.
    for (int page = 0; page < 6; ++page) {
        Add(files, "gfx/help" + std::to_string(page) + ".lmp",
            Plaque(320, 200, KIT_RAMP_PINE, {"HELP", "PAGE " + std::to_string(page + 1) + " OF 6"}, 16));
    }
    Add(files, "gfx/pause.lmp", Title("PAUSED"));
    Add(files, "gfx/ranking.lmp", Title("RANKING"));
    Add(files, "gfx/complete.lmp", Title("COMPLETE"));
    // The empty strings draw nothing but hold their slots, which puts the three labels at y = 6,
    // 66 and 126 and leaves room beside and below them.
    Add(files, "gfx/inter.lmp", Plaque(160, 144, KIT_RAMP_UMBER, {"TIME", "", "", "SECRETS", "", "", "KILLS"}, 20));
    Add(files, "gfx/finale.lmp", Title("THE END"));

    const char* const classes[] = {"mech", "spider", "fallen", "harv", "zepe", "herc", "mamu", "heav"};
    // The bound repeats the length of `classes`; change both together.
    for (int i = 0; i < 8; ++i) {
        const std::string name = classes[i];
        std::string label = name;
        // This arithmetic works only for the letters a to z, so a class name with a digit or an
        // underscore would get a wrong label.
        for (char& c : label)
            c = char(c - 'a' + 'A');
        // The "3" belongs to the file name and is not in the label. `i % 5` steps through five
        // consecutive ramp numbers starting at steel, so the sixth to eighth classes reuse the
        // first three colours.
        Add(files, "gfx/mech/" + name + "3.lmp", Plaque(160, 120, KIT_RAMP_STEEL + i % 5, {label}, 16));
    }

    // Images looked up as external textures (any of the four picture types).
    KitPicture blankpic = Kit_CheckerPicture(256, 256, Colour(KIT_RAMP_GREY, 2), Colour(KIT_RAMP_GREY, 3), 32);
    // These bypass `Add`, which would encode them as lumps; the indexed picture is turned into an
    // image first.
    files.push_back(KitPakMember{"gfx/mapshots/blankpic.tga", Kit_MakeTga(Kit_PictureToImage(blankpic))});
    files.push_back(KitPakMember{"gfx/mapshots/blankname.tga",
                                 Kit_MakeTga(Kit_PictureToImage(Plaque(256, 128, KIT_RAMP_UMBER, {"LOADING"}, 16)))});
    files.push_back(KitPakMember{"textures/shiny.tga", Kit_MakeTga(Kit_GradientImage(64, 64, 160))});
    return files;
}

namespace {

// Two tones one after the other.
KitSound TwoTones(float first, float second, float each)
{
    // Both tones use the same default format, so their samples can be joined without conversion.
    // The result lasts twice `each`: 0.06 gives 0.12 in all.
    KitSound a = Kit_ToneSound(first, each), b = Kit_ToneSound(second, each);
    a.samples.insert(a.samples.end(), b.samples.begin(), b.samples.end());
    return a;
}

KitSound Looping(KitSound s)
{
    // A loop start of 0 repeats the sound from its first sample, with no lead-in.
    s.loop_start = 0;
    return s;
}

}  // namespace

std::vector<KitPakMember> Kit_StandardSoundFiles()
{
    // Names leave out the "sound/" folder, which is added when the members are made. The last
    // argument differs in every noise row; the two "autofo" rows are otherwise equal, so it alone
    // tells them apart.
    const struct {
        const char* name;
        KitSound sound;
    } sounds[] = {
        {"misc/menu1.wav", Kit_ToneSound(880, 0.05f)},
        {"misc/menu2.wav", TwoTones(660, 990, 0.06f)},
        {"misc/menu3.wav", Kit_NoiseSound(0.03f, 11025, 1, 0.4f, 0.001f, 3)},
        {"misc/talk.wav", TwoTones(520, 780, 0.08f)},
        {"misc/h2ohit1.wav", Kit_NoiseSound(0.3f, 11025, 1, 0.5f, 0.05f, 5)},
        {"wizard/hit.wav", Kit_NoiseSound(0.2f, 11025, 1, 0.5f, 0.02f, 7)},
        {"hknight/hit.wav", Kit_NoiseSound(0.25f, 11025, 1, 0.5f, 0.03f, 11)},
        {"weapons/tink1.wav", Kit_ToneSound(2400, 0.08f, 11025, 1, 0.3f)},
        {"weapons/ric1.wav", Kit_NoiseSound(0.15f, 11025, 1, 0.5f, 0.005f, 13)},
        {"weapons/ric2.wav", Kit_NoiseSound(0.18f, 11025, 1, 0.5f, 0.005f, 17)},
        {"weapons/ric3.wav", Kit_NoiseSound(0.21f, 11025, 1, 0.5f, 0.005f, 19)},
        {"weapons/r_exp3.wav", Kit_NoiseSound(1.0f, 11025, 2, 0.8f, 0.05f, 23)},
        {"weapons/lhit.wav", Kit_NoiseSound(0.4f, 11025, 1, 0.4f, 0.3f, 29)},
        {"weapons/lstart.wav", TwoTones(220, 330, 0.15f)},
        {"ambience/thunder1.wav", Kit_NoiseSound(2.0f, 11025, 2, 0.7f, 0.2f, 31)},
        {"ambience/water1.wav", Looping(Kit_NoiseSound(1.0f, 11025, 1, 0.2f, 1.0f, 37))},
        {"ambience/wind2.wav", Looping(Kit_NoiseSound(1.0f, 11025, 1, 0.15f, 1.0f, 41))},
        {"demon/dland2.wav", Kit_NoiseSound(0.3f, 11025, 1, 0.6f, 0.01f, 43)},
        {"boss1/out1.wav", TwoTones(110, 82, 0.4f)},
        {"autofoot.wav", Kit_NoiseSound(0.08f, 11025, 1, 0.4f, 0.001f, 47)},
        {"autofot2.wav", Kit_NoiseSound(0.08f, 11025, 1, 0.4f, 0.001f, 53)},
    };
    std::vector<KitPakMember> files;
    for (const auto& s : sounds)
        files.push_back(KitPakMember{std::string("sound/") + s.name, Kit_MakeWav(s.sound)});
    return files;
}

std::vector<KitPakMember> Kit_StandardModelFiles()
{
    // Beam segments: thin bars 30 units long along x, each in its own glow colour.
    const struct {
        const char* name;
        int ramp;
    } beams[] = {{"progs/bolt.mdl", KIT_RAMP_GLOW}, {"progs/bolt2.mdl", KIT_RAMP_FIRE}, {"progs/bolt3.mdl", KIT_RAMP_GLOW}};
    std::vector<KitPakMember> files;
    for (const auto& b : beams) {
        // The bar starts at x = 0 and is centred on the x axis, so the model's origin lies at one
        // end. With a single frame, the growth per frame never applies.
        KitAliasModel m = Kit_BoxAliasModel({0, -1, -1}, {30, 1, 1}, 1, Colour(b.ramp, 10));
        // Replaces the model's default eye height of 24 with zero.
        m.eye_position = KitVec3{};
        files.push_back(KitPakMember{b.name, Kit_MakeAliasModel(m)});
    }
    return files;
}

std::vector<KitPakMember> Kit_StandardClientFiles(bool expansions)
{
    std::vector<KitPakMember> files = Kit_StandardGfxFiles(expansions);
    // The returned temporary lives until the loop ends and nobody else uses it, so its members can
    // be moved out to avoid copying their bytes. The order stays pictures, sounds, models.
    for (auto& f : Kit_StandardSoundFiles())
        files.push_back(std::move(f));
    for (auto& f : Kit_StandardModelFiles())
        files.push_back(std::move(f));
    return files;
}

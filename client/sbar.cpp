// Status bar: the 2-D overlay at the foot of the screen, the score panel, the deathmatch
// rankings, the end-of-level screen and the finale picture.
// Everything it shows comes from the client level state, which the server fills: slot numbers,
// the viewer's entity number, the player count and the digit count are checked against the
// tables they index before use, and a picture that failed to load is skipped, never drawn.
// Depends on: 2-D drawing, the client state, the screen layer, commands and cvars, the menu
// picture call (ranking overlay).

#include "client/sbar.h"

#include <cstdio>
#include <cstring>

#include "client/client_state.h"
#include "client/menu.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "render/draw.h"
#include "render/gl_screen.h"
#include "render/render_cvars.h"
#include "render/vid_state.h"

// ---------------------------------------------------------------------------------------------
// Item bits and statistics

namespace {

// Tested against cl.items. DrawInventory reaches the six item pictures as IT_KEY1 << i, so these
// bits must stay in the order of item_names: i = 5 gives 0x400000, the quad bit. Bit 0x200000 (i =
// 4, "sb_suit") has no constant of its own here.
constexpr int IT_KEY1 = 0x20000;
constexpr int IT_KEY2 = 0x40000;
constexpr int IT_INVISIBILITY = 0x80000;
constexpr int IT_INVULNERABILITY = 0x100000;
constexpr int IT_QUAD = 0x400000;
// In skarn mode armour is read from the SKARN_ARMOR bits instead. 0x2000, 0x4000 and 0x8000 are
// also the numbers 4096 << 1 to 4096 << 3 that name skarn weapons, so the two sets must not be
// mixed.
constexpr int IT_ARMOR1 = 0x2000, IT_ARMOR2 = 0x4000, IT_ARMOR3 = 0x8000;
constexpr int SKARN_ARMOR1 = 0x800000, SKARN_ARMOR2 = 0x1000000, SKARN_ARMOR3 = 0x2000000;
// 0x10 is also bit 4 of the ordinary weapon row, whose slot is 24 * 4 = 96, so the vexmoor
// launcher pictures land on top of the ordinary one.
constexpr int VEX_GRENADE_BIT = 0x10;      // shares the picture slot at x 96 with the next
constexpr int VEX_PROXIMITY_BIT = 0x10000;
constexpr int SKARN_WEAPON_BASE = 4096;    // skarn weapons: active weapon 4096 << n

constexpr int WEAPON_COUNT = 7;
// The order is fixed by WeaponFrame, which returns 0 for owned, 1 for active and 2 to 6 for the
// flash.
constexpr int WEAPON_FRAMES = 7;            // owned, active, five flash frames
constexpr int VEX_WEAPON_COUNT = 5;         // laser, mjolnir, gren_prox, prox_gren, prox
constexpr int SKARN_WEAPON_COUNT = 5;

const char* const weapon_names[WEAPON_COUNT] = {"shotgun", "sshotgun", "nailgun", "snailgun",
                                                "rlaunch", "srlaunch", "lightng"};
const char* const vex_weapon_names[VEX_WEAPON_COUNT] = {"laser", "mjolnir", "gren_prox",
                                                        "prox_gren", "prox"};
const char* const item_names[6] = {"sb_key1", "sb_key2", "sb_invis",
                                   "sb_invuln", "sb_suit", "sb_quad"};
const char* const ammo_names[4] = {"sb_shells", "sb_nails", "sb_rocket", "sb_cells"};

// ---------------------------------------------------------------------------------------------
// Pictures, loaded once per run

struct StatusBarPictures {
    PicRecord* digits[2][11];  // colour 0 "num_", colour 1 "anum_"; index 10 is the minus
    PicRecord* colon;
    PicRecord* slash;
    // Frame first, weapon second: LoadWeaponFrames fills one column of this table by stepping a
    // whole row at a time.
    PicRecord* weapons[WEAPON_FRAMES][WEAPON_COUNT];
    PicRecord* ammo[4];
    PicRecord* armor[3];
    PicRecord* items[6];
    PicRecord* sigils[4];
    PicRecord* faces[5][2];  // [health step][pain]
    PicRecord* face_invis, *face_invuln, *face_invis_invuln, *face_quad;
    PicRecord* sbar, *ibar, *scorebar;
    PicRecord* disc;
    // vexmoor mode
    PicRecord* vex_weapons[WEAPON_FRAMES][VEX_WEAPON_COUNT];
    PicRecord* vex_items[2];
    // skarn mode
    PicRecord* skarn_invbar[2];
    PicRecord* skarn_weapons[SKARN_WEAPON_COUNT];
    PicRecord* skarn_items[2];
    PicRecord* skarn_teambord;
    PicRecord* skarn_ammo[3];
};

// Entries stay null until StatusBar_Startup has run, and stay null for a mode that was off at that
// time. The drawing helpers skip null pictures, so an unfilled entry leaves a gap.
StatusBarPictures pics;
int sbar_started = 0;

constexpr int DIGIT_MINUS = 10;

// The 2-D drawing module's own calls, behind the seam.
PicRecord* Default_LoadWadPic(const char* name) { return Draw_LoadWadPic(name); }
PicRecord* Default_CachePic(const char* path) { return Draw_CachePic(path); }
void Default_Picture(int x, int y, PicRecord* pic) { Draw_Picture(x, y, pic); }
void Default_TranslucentPicture(int x, int y, PicRecord* pic, float alpha)
{
    Draw_TranslucentPic(x, y, pic, alpha);
}
void Default_MenuPicture(int x, int y, PicRecord* pic) { Menu_DrawPicture(x, y, pic); }
void Default_Glyph(int x, int y, int character) { Draw_Glyph(x, y, character); }
void Default_ColorString(int x, int y, const char* text, int max_chars)
{
    Draw_ColorString(x, y, text, max_chars);
}
void Default_FillRect(int x, int y, int width, int height, int index)
{
    Draw_FillRect(x, y, width, height, index);
}

// Goes through the seam, so a replacement sbar_draw_calls has to be installed before
// StatusBar_Startup, which loads the pictures a single time.
PicRecord* LoadPic(const char* name) { return sbar_draw_calls.load_wad_pic(name); }

// Seven frames of one weapon picture: inv_, inv2_, inva1_..inva5_.
void LoadWeaponFrames(const char* name, PicRecord* out[WEAPON_FRAMES], int stride)
{
    char lump[64];
    snprintf(lump, sizeof(lump), "inv_%s", name);
    out[0] = LoadPic(lump);
    snprintf(lump, sizeof(lump), "inv2_%s", name);
    // out points at the weapon's entry in frame row 0, and stride is the row length, so adding it
    // moves to the same weapon in the next frame. With stride 7, "inva2_" (i = 1) goes to out[21],
    // which is row 3.
    out[stride] = LoadPic(lump);
    for (int i = 0; i < 5; i++) {
        snprintf(lump, sizeof(lump), "inva%i_%s", i + 1, name);
        out[stride * (i + 2)] = LoadPic(lump);
    }
}

void LoadPictures()
{
    char lump[64];
    for (int i = 0; i < 10; i++) {
        snprintf(lump, sizeof(lump), "num_%i", i);
        pics.digits[0][i] = LoadPic(lump);
        snprintf(lump, sizeof(lump), "anum_%i", i);
        pics.digits[1][i] = LoadPic(lump);
    }
    pics.digits[0][DIGIT_MINUS] = LoadPic("num_minus");
    pics.digits[1][DIGIT_MINUS] = LoadPic("anum_minus");
    pics.colon = LoadPic("num_colon");
    pics.slash = LoadPic("num_slash");

    // The stride passed must equal the second dimension of the table, here WEAPON_COUNT, or frames
    // would be written into other weapons' columns.
    for (int w = 0; w < WEAPON_COUNT; w++)
        LoadWeaponFrames(weapon_names[w], &pics.weapons[0][w], WEAPON_COUNT);
    for (int i = 0; i < 4; i++) pics.ammo[i] = LoadPic(ammo_names[i]);
    for (int i = 0; i < 3; i++) {
        snprintf(lump, sizeof(lump), "sb_armor%i", i + 1);
        pics.armor[i] = LoadPic(lump);
    }
    for (int i = 0; i < 6; i++) pics.items[i] = LoadPic(item_names[i]);
    for (int i = 0; i < 4; i++) {
        snprintf(lump, sizeof(lump), "sb_sigil%i", i + 1);
        pics.sigils[i] = LoadPic(lump);
    }
    // Step 0 is the most hurt face ("face5"), step 4 the healthiest ("face1").
    for (int step = 0; step < 5; step++) {
        snprintf(lump, sizeof(lump), "face%i", 5 - step);
        pics.faces[step][0] = LoadPic(lump);
        snprintf(lump, sizeof(lump), "face_p%i", 5 - step);
        pics.faces[step][1] = LoadPic(lump);
    }
    pics.face_invis = LoadPic("face_invis");
    pics.face_invuln = LoadPic("face_invul2");
    pics.face_invis_invuln = LoadPic("face_inv2");
    pics.face_quad = LoadPic("face_quad");
    pics.sbar = LoadPic("sbar");
    pics.ibar = LoadPic("ibar");
    pics.scorebar = LoadPic("scorebar");
    pics.disc = LoadPic("disc");

    // The mode flags are read here once, so they must be settled before start-up. Turning a mode
    // on later would find its pictures null and draw nothing for them.
    if (com_vexmoor_mode) {
        for (int w = 0; w < VEX_WEAPON_COUNT; w++)
            LoadWeaponFrames(vex_weapon_names[w], &pics.vex_weapons[0][w], VEX_WEAPON_COUNT);
        pics.vex_items[0] = LoadPic("sb_wsuit");
        pics.vex_items[1] = LoadPic("sb_eshld");
    }
    if (com_skarn_mode) {
        pics.skarn_invbar[0] = LoadPic("r_invbar1");
        pics.skarn_invbar[1] = LoadPic("r_invbar2");
        const char* const weapons[SKARN_WEAPON_COUNT] = {"r_lava", "r_superlava", "r_gren",
                                                         "r_multirock", "r_plasma"};
        for (int i = 0; i < SKARN_WEAPON_COUNT; i++) pics.skarn_weapons[i] = LoadPic(weapons[i]);
        pics.skarn_items[0] = LoadPic("r_shield1");
        pics.skarn_items[1] = LoadPic("r_agrav1");
        pics.skarn_teambord = LoadPic("r_teambord");
        pics.skarn_ammo[0] = LoadPic("r_ammolava");
        pics.skarn_ammo[1] = LoadPic("r_ammomulti");
        pics.skarn_ammo[2] = LoadPic("r_ammoplasma");
    }
}

// ---------------------------------------------------------------------------------------------
// Client state, read defensively

// A float taken to a whole number without leaving int's range (a huge cvar or time value
// would otherwise be undefined on conversion).
int ClampToInt(double value, int lowest, int highest)
{
    if (!(value >= lowest)) return lowest;  // also NaN
    if (value > highest) return highest;
    // Truncates toward zero, and is defined because the value is already inside the caller's int
    // bounds.
    return int(value);
}

// The index is not checked, so callers pass the STAT_ constants or, for the ammo counts,
// STAT_AMMO1 plus 0 to 3.
int Stat(int index) { return cl.stats[index]; }

int PlayerCount()
{
    // This count bounds the loops over cl.scores and the viewer's slot. A missing table counts as
    // zero players, so nothing then reads through the null pointer.
    if (!cl.scores || cl.maxclients < 0) return 0;
    return cl.maxclients < MAX_SCOREBOARD ? cl.maxclients : MAX_SCOREBOARD;
}

// The viewer's player slot, or -1 when the view entity names no slot the table has.
int ViewerSlot()
{
    // Player entities are numbered from 1, so view entity 1 is slot 0. The result -1 matches no
    // sorted slot, so the ranking loops need no separate test for a missing viewer.
    int slot = cl.viewentity - 1;
    return slot >= 0 && slot < PlayerCount() ? slot : -1;
}

// With game type 1 the 320-pixel bar sits at the left edge, which leaves the room from x 324 for
// the mini ranking. Otherwise it is centred: a 640-pixel screen gives 160.
int XOffset() { return cl.gametype == 1 ? 0 : (vid_info.width - 320) / 2; }

// The high four bits hold the upper colour and the low four the lower one, each turned into the
// start of a 16-colour palette row. For 0x4D the top is 0x40 + 8 = 72 and the bottom 0xD0 + 8 =
// 216.
int TopColour(int colours) { return StatusBar_ColourRowIndex(colours & 0xF0); }
int BottomColour(int colours) { return StatusBar_ColourRowIndex((colours & 0x0F) << 4); }

// Frame of a weapon picture: the pickup flash for the first second, then active or owned.
int WeaponFrame(int bit_number, int bit)
{
    // Time since the pickup in tenths of a second. bit_number indexes the pickup times and must be
    // the position of the single bit set in bit.
    double since = (cl.time - double(cl.item_gettime[bit_number])) * 10.0;
    int flash = ClampToInt(since, -1, 1000);
    // A pickup time ahead of the client time (a level change, a demo seek) starts the flash.
    if (flash < 0) flash = 0;
    // Ten tenths run through the five flash frames twice. At 0.37 seconds flash is 3 and the frame
    // is 5; from one second on the flash is over.
    if (flash < 10) return 2 + flash % 5;
    return Stat(STAT_ACTIVEWEAPON) == bit ? 1 : 0;
}

// The three characters of "%3i" (wider numbers show their first three).
void Format3(int value, char out[4])
{
    char text[16];
    // The field width pads to three characters at least, so the copy below stays within the text.
    // -5 gives " -5", while 1234 gives "123".
    snprintf(text, sizeof(text), "%3i", value);
    memcpy(out, text, 3);
    out[3] = 0;
}

// Frag digits in the ordinary glyphs; blanks draw nothing so they are left out.
void DrawFragGlyphs(int x, int y, int frags, void (*glyph)(int, int, int))
{
    // The glyph routine passed in decides the coordinates: StatusBar_DrawGlyph takes bar
    // positions, AbsoluteGlyph takes screen positions.
    char text[4];
    Format3(frags, text);
    for (int k = 0; k < 3; k++)
        if (text[k] != ' ') glyph(x + 8 * k, y, (unsigned char)text[k]);
}

// Gives the seam's glyph call a plain function with the signature DrawFragGlyphs expects, for
// rankings placed in screen coordinates.
void AbsoluteGlyph(int x, int y, int character) { sbar_draw_calls.glyph(x, y, character); }

void FillRect(int x, int y, int width, int height, int index)
{
    sbar_draw_calls.fill_rect(x, y, width, height, index);
}

void DrawAbsolutePicture(int x, int y, PicRecord* pic)
{
    if (pic) sbar_draw_calls.picture(x, y, pic);
}

PicRecord* DigitPicture(char c, int colour)
{
    int set = colour ? 1 : 0;
    if (c == '-') return pics.digits[set][DIGIT_MINUS];
    if (c >= '0' && c <= '9') return pics.digits[set][c - '0'];
    // A character without a picture becomes null, which the callers' drawing routines skip while
    // still advancing one cell.
    return nullptr;
}

// The characters of a big-digit number and where the first one goes.
const char* NumberLayout(int value, int digits, char text[16], int* x)
{
    // The returned pointer points into the caller's text buffer, so that buffer must outlive its
    // use.
    int length = StatusBar_FormatInt(value, text, 16);
    if (digits < 0) digits = 0;
    const char* shown = text;
    // A number that is too long loses its leading characters, sign included: 1234 in three digits
    // shows "234" and -123 shows "123". A short one is right-aligned by moving x, so 5 in three
    // digits starts 48 pixels further right. Zero digits show nothing.
    if (length > digits) shown += length - digits;
    else *x += 24 * (digits - length);
    return shown;
}

// Digit count from mod_hdigits; bounded so the right-alignment shift stays a sane number.
int HealthDigits() { return ClampToInt(mod_hdigits.value, -1, 64); }

void DrawArmour()
{
    int items = cl.items;
    int armor = Stat(STAT_ARMOR);
    // Invulnerability wins over the real armour in every mode: the number is a fixed 666 in the
    // second digit colour and the disc replaces the armour picture.
    if (items & IT_INVULNERABILITY) {
        StatusBar_DrawNumber(24, 0, 666, 3, 1);
        StatusBar_DrawPicture(0, 0, pics.disc);
        return;
    }
    if (com_skarn_mode) {
        StatusBar_DrawNumber(24, 0, armor, 3, armor <= 25);
        // The strongest armour is tested first, so a single picture is drawn even when several
        // bits are set.
        if (items & SKARN_ARMOR3) StatusBar_DrawPicture(0, 0, pics.armor[2]);
        else if (items & SKARN_ARMOR2) StatusBar_DrawPicture(0, 0, pics.armor[1]);
        else if (items & SKARN_ARMOR1) StatusBar_DrawPicture(0, 0, pics.armor[0]);
        return;
    }
    // A non-zero mod_kiu hides the number but not the armour picture below.
    if (mod_kiu.value == 0) StatusBar_DrawNumber(24, 0, armor, 3, armor <= 25);
    if (items & IT_ARMOR3) StatusBar_DrawPicture(0, 0, pics.armor[2]);
    else if (items & IT_ARMOR2) StatusBar_DrawPicture(0, 0, pics.armor[1]);
    else if (items & IT_ARMOR1) StatusBar_DrawPicture(0, 0, pics.armor[0]);
}

void DrawAmmoPicture()
{
    int items = cl.items;
    if (com_skarn_mode) {
        // Here the ordinary ammo bits begin at 0x80, one place lower than the 0x100 used outside
        // this mode. The first bit found wins, in the order of the table.
        const int bits[7] = {0x80, 0x100, 0x200, 0x400, 0x4000000, 0x8000000, 0x10000000};
        PicRecord* const choice[7] = {pics.ammo[0], pics.ammo[1], pics.ammo[2], pics.ammo[3],
                                      pics.skarn_ammo[0], pics.skarn_ammo[1], pics.skarn_ammo[2]};
        for (int i = 0; i < 7; i++)
            if (items & bits[i]) {
                StatusBar_DrawPicture(224, 0, choice[i]);
                return;
            }
        return;
    }
    if (mod_kiu.value != 0) return;
    for (int i = 0; i < 4; i++)
        if (items & (0x100 << i)) {
            StatusBar_DrawPicture(224, 0, pics.ammo[i]);
            return;
        }
}

void DrawMainBar()
{
    // The background goes first because the rest of the bar is painted over it.
    StatusBar_DrawPicture(0, 0, pics.sbar);
    // The inventory leaves the two keys out in this mode, so they are drawn here, one above the
    // other.
    if (com_vexmoor_mode) {
        if (cl.items & IT_KEY1) StatusBar_DrawPicture(209, 3, pics.items[0]);
        if (cl.items & IT_KEY2) StatusBar_DrawPicture(209, 12, pics.items[1]);
    }
    DrawArmour();
    if (mod_kiu.value == 0) StatusBar_DrawFace();
    int health = Stat(STAT_HEALTH);
    // The digit count comes from a cvar; zero or less makes NumberLayout return an empty text, so
    // no health number appears.
    StatusBar_DrawNumber(136, 0, health, HealthDigits(), health <= 25);
    DrawAmmoPicture();
    if (mod_kiu.value == 0) {
        int ammo = Stat(STAT_AMMO);
        StatusBar_DrawNumber(248, 0, ammo, 3, ammo <= 10);
    }
    if (mod_prydon.value != 0) {
        // A y of -8 puts these labels in the row just above the bar.
        StatusBar_DrawText(264, -8, "{ Mana }");
        StatusBar_DrawText(120, -8, "{ Life }");
        StatusBar_DrawText(8, -8, "{ Ammo }");
    }
}

void DrawVexmoorWeapons()
{
    // Slots test bits 23, 7, 4, 16; the grenade and proximity launchers share x 96.
    const int bit_numbers[4] = {23, 7, 4, 16};
    int frames[4];
    int held[4];
    for (int b = 0; b < 4; b++) {
        int bit = 1 << bit_numbers[b];
        held[b] = (cl.items & bit) != 0;
        frames[b] = held[b] ? WeaponFrame(bit_numbers[b], bit) : 0;
    }
    if (held[0]) StatusBar_DrawPicture(176, -16, pics.vex_weapons[frames[0]][0]);
    if (held[1]) StatusBar_DrawPicture(200, -16, pics.vex_weapons[frames[1]][1]);
    // Decides who owns x 96. With both launchers held, "gren_prox" shows while the grenade
    // launcher is active or flashing, otherwise "prox_gren" with the proximity launcher's frame.
    // With proximity alone "prox" shows. With the grenade launcher alone nothing is drawn here,
    // and the ordinary weapon row's picture stays visible.
    int shared_drawn = 0;
    if (held[2] && (cl.items & VEX_PROXIMITY_BIT) && frames[2] != 0) {
        StatusBar_DrawPicture(96, -16, pics.vex_weapons[frames[2]][2]);
        shared_drawn = 1;
    }
    if (held[3]) {
        if (cl.items & VEX_GRENADE_BIT) {
            if (!shared_drawn) StatusBar_DrawPicture(96, -16, pics.vex_weapons[frames[3]][3]);
        } else {
            StatusBar_DrawPicture(96, -16, pics.vex_weapons[frames[3]][4]);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Module state and the drawing seam

int sbar_showscores = 0;
// Player slots in ranking order; just the first sbar_sorted_count entries are meaningful.
// StatusBar_SortFrags rebuilds them, and each ranking routine calls it before reading.
int sbar_sorted_slots[MAX_SCOREBOARD];
int sbar_sorted_count = 0;

const StatusBarDrawCalls sbar_default_draw_calls = {
    Default_LoadWadPic, Default_CachePic,     Default_Picture,  Default_TranslucentPicture,
    Default_MenuPicture, Default_Glyph,       Default_ColorString, Default_FillRect,
};
// Picture loading and drawing in this module go through this table, so swapping its entries
// redirects the output without touching the layout code. Assigning sbar_default_draw_calls
// restores it.
StatusBarDrawCalls sbar_draw_calls = sbar_default_draw_calls;

// The press and release commands form a pair, so the scores stay up for as long as a key bound to
// "+showscores" is held.
void StatusBar_ShowScoresPress_f() { sbar_showscores = 1; }
void StatusBar_ShowScoresRelease_f() { sbar_showscores = 0; }

void StatusBar_Startup()
{
    // A second call must not load the pictures or register the commands again.
    if (sbar_started) return;
    sbar_started = 1;
    memset(&pics, 0, sizeof(pics));
    LoadPictures();
    Cmd_AddCommand("+showscores", StatusBar_ShowScoresPress_f);
    Cmd_AddCommand("-showscores", StatusBar_ShowScoresRelease_f);
}

// ---------------------------------------------------------------------------------------------
// Drawing in status-bar coordinates

void StatusBar_DrawPictureAlpha(int x, int y, PicRecord* pic, float alpha)
{
    if (!pic) return;
    // Bar coordinates start at the top left of the 24-pixel bar at the screen's foot, so on a 640
    // by 480 screen (0, 0) is (160, 456). Negative y values reach the inventory rows above it.
    sbar_draw_calls.translucent_picture(x + XOffset(), y + vid_info.height - 24, pic, alpha);
}

void StatusBar_DrawPicture(int x, int y, PicRecord* pic)
{
    // Pictures drawn through here share the bar's opacity cvar; the ordinary weapon row bypasses
    // it to use its own.
    StatusBar_DrawPictureAlpha(x, y, pic, sbar_alpha.value);
}

void StatusBar_DrawGlyph(int x, int y, int character)
{
    // Glyphs are shifted 4 pixels to the right of pictures and text given the same x, so positions
    // cannot be moved between these calls unchanged.
    sbar_draw_calls.glyph(x + XOffset() + 4, y + vid_info.height - 24, character);
}

void StatusBar_DrawText(int x, int y, const char* text)
{
    sbar_draw_calls.color_string(x + XOffset(), y + vid_info.height - 24, text, 0);
}

int StatusBar_FormatInt(int value, char* out, int out_size)
{
    char text[16];
    // Through a wider type: the most negative int has no positive counterpart.
    int length = snprintf(text, sizeof(text), "%lld", (long long)value);
    // With no room even for the terminator, out is left untouched. Otherwise the text is cut to
    // fit and the cut length returned: -12345 in a 4-byte buffer becomes "-12" with length 3.
    if (out_size <= 0) return 0;
    if (length >= out_size) length = out_size - 1;
    memcpy(out, text, length);
    out[length] = 0;
    return length;
}

void StatusBar_DrawNumber(int x, int y, int value, int digits, int colour)
{
    char text[16];
    const char* shown = NumberLayout(value, digits, text, &x);
    // One 24-pixel cell per character, so three digits take 72 pixels.
    for (; *shown; shown++, x += 24) StatusBar_DrawPicture(x, y, DigitPicture(*shown, colour));
}

void StatusBar_DrawIntermissionNumber(int x, int y, int value, int digits, int colour)
{
    char text[16];
    const char* shown = NumberLayout(value, digits, text, &x);
    // Same layout as StatusBar_DrawNumber but in screen coordinates and without the bar's opacity.
    for (; *shown; shown++, x += 24) DrawAbsolutePicture(x, y, DigitPicture(*shown, colour));
}

// ---------------------------------------------------------------------------------------------
// Rankings

int StatusBar_ColourRowIndex(int base) { return base + 8; }

void StatusBar_SortFrags()
{
    // Slots with an empty name are left out, so the count can be below PlayerCount. It cannot pass
    // MAX_SCOREBOARD, which PlayerCount enforces, so the array has room.
    sbar_sorted_count = 0;
    int count = PlayerCount();
    for (int slot = 0; slot < count; slot++)
        if (cl.scores[slot].name[0]) sbar_sorted_slots[sbar_sorted_count++] = slot;
    // Bubble sort swapping only on strictly more frags keeps equal frags in slot order.
    for (int i = 0; i < sbar_sorted_count; i++)
        for (int j = 0; j < sbar_sorted_count - 1 - i; j++)
            if (cl.scores[sbar_sorted_slots[j]].frags < cl.scores[sbar_sorted_slots[j + 1]].frags) {
                // After pass i the lowest i + 1 entries have settled at the end, which is why the
                // inner loop gets shorter.
                int swap = sbar_sorted_slots[j];
                sbar_sorted_slots[j] = sbar_sorted_slots[j + 1];
                sbar_sorted_slots[j + 1] = swap;
            }
}

void StatusBar_DrawFrags()
{
    StatusBar_SortFrags();
    int shown = sbar_sorted_count < 4 ? sbar_sorted_count : 4;
    int viewer = ViewerSlot();
    int xofs = XOffset();
    int height = vid_info.height;
    // Columns are 8 pixels wide and players are 4 columns apart. The colour boxes start at 194,
    // 226, 258 and 290, so the fourth ends at 318, still inside the 320-pixel bar.
    int column = 23;
    for (int i = 0; i < shown; i++, column += 4) {
        const PlayerScore& score = cl.scores[sbar_sorted_slots[i]];
        int x = xofs + 8 * column + 10;
        // FillRect takes screen coordinates, so the bar's offset is already in x, while the glyph
        // calls below add it themselves and get plain bar positions.
        FillRect(x, height - 47, 28, 4, TopColour(score.colors));
        FillRect(x, height - 43, 28, 3, BottomColour(score.colors));
        DrawFragGlyphs(8 * column + 8, -24, score.frags, StatusBar_DrawGlyph);
        if (sbar_sorted_slots[i] == viewer) {
            StatusBar_DrawGlyph(8 * column + 2, -24, 16);
            StatusBar_DrawGlyph(8 * column + 28, -24, 17);
        }
    }
}

void StatusBar_DrawRanking()
{
    PicRecord* pic = sbar_draw_calls.cache_pic("gfx/ranking.lmp");
    // The x here is a place in a 320-wide layout, whereas the rows below work out their own screen
    // offset.
    if (pic) sbar_draw_calls.menu_picture((320 - pic->width) / 2, 8, pic);
    StatusBar_SortFrags();
    int viewer = ViewerSlot();
    // Centred whatever the game type, unlike XOffset, because the full ranking is also the
    // intermission screen and does not follow the bar.
    int x = (vid_info.width - 320) / 2 + 80;
    int y = 40;
    for (int i = 0; i < sbar_sorted_count; i++, y += 10) {
        const PlayerScore& score = cl.scores[sbar_sorted_slots[i]];
        FillRect(x, y, 40, 4, TopColour(score.colors));
        FillRect(x, y + 4, 40, 4, BottomColour(score.colors));
        DrawFragGlyphs(x + 8, y, score.frags, AbsoluteGlyph);
        if (sbar_sorted_slots[i] == viewer) AbsoluteGlyph(x - 8, y, 12);
        sbar_draw_calls.color_string(x + 64, y, score.name, 0);
    }
}

void StatusBar_DrawMiniRanking()
{
    // The list starts at x 324 and names begin 48 pixels further on, so narrow screens go without
    // it.
    if (vid_info.width < 512 || scr_statusbar_lines == 0) return;
    int rows = scr_statusbar_lines / 8;
    if (rows < 3) return;
    StatusBar_SortFrags();
    int viewer = ViewerSlot();
    int height = vid_info.height;
    // Lines run from the top of the bar down to 8 pixels above the screen's foot, one fewer
    // than the rows: the window is held to the lines that are drawn so that a viewer in last
    // place still sees their own line.
    int lines_shown = (scr_statusbar_lines - 8 + 7) / 8;
    int first = 0;
    for (int i = 0; i < sbar_sorted_count; i++)
        if (sbar_sorted_slots[i] == viewer) first = i - rows / 2;
    if (first > sbar_sorted_count - lines_shown) first = sbar_sorted_count - lines_shown;
    // Has to follow the upper limit, which goes negative when there are fewer players than lines.
    // A viewer who is not listed leaves the window at the top.
    if (first < 0) first = 0;

    const int x = 324;
    for (int i = first, y = height - scr_statusbar_lines; y < height - 8 && i < sbar_sorted_count;
         i++, y += 8) {
        const PlayerScore& score = cl.scores[sbar_sorted_slots[i]];
        FillRect(x, y + 1, 40, 3, TopColour(score.colors));
        FillRect(x, y + 4, 40, 4, BottomColour(score.colors));
        DrawFragGlyphs(x + 8, y, score.frags, AbsoluteGlyph);
        if (sbar_sorted_slots[i] == viewer) {
            AbsoluteGlyph(x, y, 16);
            AbsoluteGlyph(x + 32, y, 17);
        }
        sbar_draw_calls.color_string(x + 48, y, score.name, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Panels

void StatusBar_DrawSoloScores()
{
    char text[64];
    snprintf(text, sizeof(text), "Monsters:%3i /%3i", Stat(STAT_MONSTERS), Stat(STAT_TOTALMONSTERS));
    StatusBar_DrawText(8, 4, text);
    snprintf(text, sizeof(text), "Secrets :%3i /%3i", Stat(STAT_SECRETS), Stat(STAT_TOTALSECRETS));
    StatusBar_DrawText(8, 12, text);

    // The clamps keep odd client times printable. A time of 125.7 gives 2 minutes and 5 seconds,
    // and the digits are printed separately so that it reads 2:05.
    int minutes = ClampToInt(cl.time / 60.0, 0, 1 << 24);
    int seconds = ClampToInt(cl.time - 60.0 * minutes, 0, 59);
    snprintf(text, sizeof(text), "Time :%3i:%i%i", minutes, seconds / 10, seconds % 10);
    StatusBar_DrawText(184, 4, text);

    // The level name is kept zero-terminated by the parser; the bound guards the record anyway.
    char name[CLIENT_LEVEL_NAME + 1];
    int length = 0;
    while (length < CLIENT_LEVEL_NAME && cl.levelname[length]) {
        name[length] = cl.levelname[length];
        length++;
    }
    name[length] = 0;
    // Centres the name on x 232 by moving left half of an 8-pixel glyph per character: 10
    // characters start at 192.
    StatusBar_DrawText(232 - 4 * length, 12, name);
}

void StatusBar_DrawScores()
{
    StatusBar_DrawSoloScores();
    if (cl.gametype == 1) StatusBar_DrawRanking();
}

void StatusBar_DrawFace()
{
    int items = cl.items;
    // In skarn team games with teamplay between 3 and 7, both ends excluded, the viewer's team
    // colours and frags take the place of the face.
    if (com_skarn_mode && cl.maxclients != 1 && teamplay.value > 3 && teamplay.value < 7) {
        int viewer = ViewerSlot();
        StatusBar_DrawPicture(112, 0, pics.skarn_teambord);
        // The empty board has already been drawn; without a valid slot there is no score to put on
        // it.
        if (viewer < 0) return;
        const PlayerScore& score = cl.scores[viewer];
        int top = TopColour(score.colors);
        int xofs = XOffset();
        int height = vid_info.height;
        FillRect(xofs + 113, height - 21, 22, 9, top);
        FillRect(xofs + 113, height - 12, 22, 9, BottomColour(score.colors));
        char text[4];
        Format3(score.frags, text);
        const int xs[3] = {109, 116, 123};
        for (int k = 0; k < 3; k++) {
            // On the plain shirt colour the digits switch to the charset's second digit set.
            if (top == 8) {
                // The second digit set lies 30 below the ordinary characters, so '0' (48) becomes
                // 18. A blank would become glyph 2 instead of staying invisible, hence the test.
                if (text[k] != ' ') StatusBar_DrawGlyph(xs[k], 3, (unsigned char)text[k] - 30);
            } else {
                StatusBar_DrawGlyph(xs[k], 3, (unsigned char)text[k]);
            }
        }
        return;
    }

    PicRecord* face;
    // The order matters: both powers together outrank quad, and quad outranks either one alone.
    // Health and pain decide when none of them applies.
    if ((items & IT_INVISIBILITY) && (items & IT_INVULNERABILITY)) face = pics.face_invis_invuln;
    else if (items & IT_QUAD) face = pics.face_quad;
    else if (items & IT_INVISIBILITY) face = pics.face_invis;
    else if (items & IT_INVULNERABILITY) face = pics.face_invuln;
    else {
        int health = Stat(STAT_HEALTH);
        // One step per 20 points: health 45 gives 2, the "face3" picture. Zero and below stay on
        // step 0, and 100 or more on step 4.
        int step = health >= 100 ? 4 : ClampToInt(health * 0.05, 0, 4);
        int pain = cl.faceanimtime >= cl.time ? 1 : 0;
        face = pics.faces[step][pain];
    }
    StatusBar_DrawPicture(112, 0, face);
}

void StatusBar_DrawInventory()
{
    int items = cl.items;
    int active = Stat(STAT_ACTIVEWEAPON);
    if (com_skarn_mode)
        StatusBar_DrawPicture(0, -24, pics.skarn_invbar[active >= SKARN_WEAPON_BASE ? 0 : 1]);
    else
        StatusBar_DrawPicture(0, -24, pics.ibar);

    float weapons_alpha = sbar_weaponsalpha.value;
    for (int i = 0; i < WEAPON_COUNT; i++) {
        // The weapon's position is its item bit, its pickup-time index and its 24-pixel slot, so
        // the order of weapon_names cannot change on its own.
        int bit = 1 << i;
        if (items & bit)
            StatusBar_DrawPictureAlpha(24 * i, -16, pics.weapons[WeaponFrame(i, bit)][i],
                                       weapons_alpha);
    }

    // Must follow the ordinary weapon row, since its launcher pictures cover the one already drawn
    // at x 96.
    if (com_vexmoor_mode) DrawVexmoorWeapons();

    if (com_skarn_mode && active >= SKARN_WEAPON_BASE)
        for (int n = 0; n < SKARN_WEAPON_COUNT; n++)
            if (active == SKARN_WEAPON_BASE << n)
                StatusBar_DrawPicture((n + 2) * 24, -16, pics.skarn_weapons[n]);

    if (mod_kiu.value == 0) {
        for (int i = 0; i < 4; i++) {
            char text[4];
            // The four ammo counts lie 48 pixels apart and use the same second digit set, 30 below
            // the ordinary characters, again leaving out blanks.
            Format3(Stat(STAT_AMMO1 + i), text);
            for (int k = 0; k < 3; k++)
                if (text[k] != ' ')
                    StatusBar_DrawGlyph(48 * i + 6 + 8 * k, -24, (unsigned char)text[k] - 30);
        }
        // Vexmoor starts after the two keys because DrawMainBar shows them there.
        for (int i = com_vexmoor_mode ? 2 : 0; i < 6; i++)
            if (items & (IT_KEY1 << i)) StatusBar_DrawPicture(192 + 16 * i, -16, pics.items[i]);
    }

    if (com_vexmoor_mode)
        for (int i = 0; i < 2; i++)
            if (items & (1 << (24 + i))) StatusBar_DrawPicture(288 + 16 * i, -16, pics.vex_items[i]);

    if (com_skarn_mode) {
        for (int i = 0; i < 2; i++)
            if (items & (1 << (29 + i)))
                StatusBar_DrawPicture(288 + 16 * i, -16, pics.skarn_items[i]);
    } else if (mod_kiu.value == 0) {
        for (int i = 0; i < 4; i++)
            if (items & int(1u << (28 + i))) StatusBar_DrawPicture(288 + 8 * i, -16, pics.sigils[i]);
    }
}

// ---------------------------------------------------------------------------------------------
// Per-frame entry points

void StatusBar_Draw()
{
    // A console as tall as the screen hides everything, so nothing is drawn under it.
    if (scr_con_current == vid_info.height) return;
    // The bar itself takes 24 lines; the inventory and the small frag list need the space above
    // it.
    if (scr_statusbar_lines > 24) {
        StatusBar_DrawInventory();
        if (cl.maxclients != 1) StatusBar_DrawFrags();
    }
    // The score panel replaces the main bar on request and whenever health is zero or less, and
    // does so even when no bar lines are set.
    if (sbar_showscores || Stat(STAT_HEALTH) <= 0) {
        StatusBar_DrawPicture(0, 0, pics.scorebar);
        StatusBar_DrawScores();
    } else if (scr_statusbar_lines != 0) {
        DrawMainBar();
    }
    if (vid_info.width > 320 && cl.gametype == 1) StatusBar_DrawMiniRanking();
}

void StatusBar_DrawIntermission()
{
    if (cl.gametype == 1) {
        StatusBar_DrawRanking();
        return;
    }
    // Positions are offsets from the screen's centre, so a 320 by 200 layout stays in the middle
    // at any resolution.
    int cx = vid_info.width / 2;
    int cy = vid_info.height / 2;
    DrawAbsolutePicture(cx - 94, cy - 96, sbar_draw_calls.cache_pic("gfx/complete.lmp"));
    DrawAbsolutePicture(cx - 160, cy - 64, sbar_draw_calls.cache_pic("gfx/inter.lmp"));

    // The time is in whole seconds: 125 gives 2 and 5. For -5 the division truncates to 0 minutes
    // and leaves seconds at -5.
    int minutes = cl.completed_time / 60;
    int seconds = cl.completed_time - minutes * 60;
    StatusBar_DrawIntermissionNumber(cx, cy - 56, minutes, 3, 0);
    DrawAbsolutePicture(cx + 74, cy - 56, pics.colon);
    // A negative time from the server leaves the seconds cells empty rather than reaching
    // outside the digit pictures.
    if (seconds >= 0) {
        DrawAbsolutePicture(cx + 86, cy - 56, pics.digits[0][seconds / 10]);
        DrawAbsolutePicture(cx + 106, cy - 56, pics.digits[0][seconds % 10]);
    }

    StatusBar_DrawIntermissionNumber(cx, cy - 16, Stat(STAT_SECRETS), 3, 0);
    // Three 24-pixel digit cells end at 72, which is where the slash goes; the total follows from
    // 80.
    DrawAbsolutePicture(cx + 72, cy - 16, pics.slash);
    StatusBar_DrawIntermissionNumber(cx + 80, cy - 16, Stat(STAT_TOTALSECRETS), 3, 0);
    StatusBar_DrawIntermissionNumber(cx, cy + 24, Stat(STAT_MONSTERS), 3, 0);
    DrawAbsolutePicture(cx + 72, cy + 24, pics.slash);
    StatusBar_DrawIntermissionNumber(cx + 80, cy + 24, Stat(STAT_TOTALMONSTERS), 3, 0);
}

void StatusBar_DrawFinale()
{
    PicRecord* pic = sbar_draw_calls.cache_pic("gfx/finale.lmp");
    // The null test comes first because centring reads the picture's width.
    if (pic) sbar_draw_calls.picture((vid_info.width - pic->width) / 2, 16, pic);
}

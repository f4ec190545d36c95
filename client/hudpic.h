// Server-placed HUD pictures: a table of 256 named screen pictures that the server shows,
// moves, changes and hides by message, that the console loads from "pics/" ("loadhud"), and
// that other client code fills with pictures and texts drawn for one frame only (the mouse
// cursor, the speed read-out, picture-model entities). Drawn in the 2-D layer of every frame,
// before the scripted menu.
// Depends on: 2-D drawing (pictures looked up with the non-fatal lookup, since names come from
// a server or the console), the video size, commands, the console, the file system.
#pragma once

struct HudPicMsg;
struct PicRecord;
struct RenderEntity;

constexpr int MAX_HUD_PIC_SLOTS = 256;
constexpr int HUD_TAG_SIZE = 32;       // 31 characters and the terminator
constexpr int HUD_PICTURE_SIZE = 128;  // 127 characters and the terminator
// Local positions ("loadhud", one-frame entries) carry this bias on centred coordinates.
constexpr int HUD_LOCAL_CENTRE_BIAS = 2000;

// How a slot is drawn; any other value draws as HUDPIC_MODE_PICTURE.
enum HudPicMode {
    HUDPIC_MODE_PICTURE = 0,
    HUDPIC_MODE_ROW = 1,          // count copies, each stepped by (step x, step y)
    HUDPIC_MODE_TEXT = 2,         // the picture field holds colour-markup text
    HUDPIC_MODE_COUNT_ALPHA = 3,  // translucent with alpha count x 0.01
    HUDPIC_MODE_ALPHA = 4,        // translucent with the alpha field
};

struct HudPicSlot {
    int active;  // 0 free
    int x, y;    // top-left in the 2-D screen
    char tag[HUD_TAG_SIZE];
    char picture[HUD_PICTURE_SIZE];
    int mode;
    int count, step_x, step_y;
    float alpha;
    int one_shot;  // freed as soon as it has been drawn once
};
extern HudPicSlot hud_pic_slots[MAX_HUD_PIC_SLOTS];

// The decoded payloads of svc_showlmp and svc_showlmp2 (Show), svc_hudpic (ShowExtended),
// svc_hidelmp, svc_movelmp and svc_updatelmp. A tag or picture name longer than a slot holds
// is refused (a cut name could take over another slot's tag).
void HudPic_Show(const HudPicMsg& pic);
void HudPic_ShowExtended(const HudPicMsg& pic);
void HudPic_Hide(const HudPicMsg& pic);
void HudPic_Move(const HudPicMsg& pic);
void HudPic_ChangePicture(const HudPicMsg& pic);

// The network conversion of a position measured from an anchor (0..8; others leave it).
void HudPic_AnchorPosition(float* x, float* y, int anchor);
// The local conversion, corrected by the picture's size (null counts as 0 x 0); the truncated
// result is left in hudpic_local_x and hudpic_local_y.
void HudPic_LocalPosition(float x, float y, float anchor, const PicRecord* pic);
extern int hudpic_local_x, hudpic_local_y;

// One-frame entries: the first free slot, freed by the next drawing (nothing when full).
void HudPic_AddPicture(float x, float y, float anchor, float alpha, const char* path);
void HudPic_AddText(float x, float y, float anchor, float alpha, const char* text);
// A picture-model entity: origin x, y as the position, origin z as the anchor.
void HudPic_AddEntityPicture(const RenderEntity* entity);

// Every active slot in index order; from the screen update, before the scripted menus.
void HudPic_DrawAll();
// All slots free (a new map).
void HudPic_ClearAll();

// The drawing calls the slots go through (the 2-D drawing module's by default; a test puts
// its own here to see what is drawn).
struct HudPicDrawer {
    void (*picture)(int x, int y, PicRecord* pic);
    void (*translucent)(int x, int y, PicRecord* pic, float alpha);
    void (*text)(int x, int y, const char* text, int max_chars);
};
extern HudPicDrawer hudpic_drawer;

// Console commands "loadhud", "unloadhud", "listhud".
void HudPic_LoadHud_f();
void HudPic_UnloadHud_f();
void HudPic_ListHud_f();
// Registers the three commands (called by the scripted menus' start-up).
void HudPic_RegisterCommands();

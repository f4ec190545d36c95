// Server-placed HUD pictures: the slot table, its message handlers, the one-frame entries,
// the console commands and the drawing. Names from a server or the console are looked up with
// the non-fatal picture lookup, so a missing picture is a console message, never the end of
// the program.
// Depends on: 2-D drawing, the video size, commands, the console, the file system, the model
// table (picture-model entities), the scripted menus (drawn after the slots).
#include "client/hudpic.h"

#include "client/menuscript.h"

#include "client/client_state.h"
#include "common/model_table.h"
#include "common/protocol.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/filesys.h"
#include "render/draw.h"
#include "render/vid_state.h"

#include <cstdio>
#include <cstring>

// Server messages and "loadhud" fill slots that stay until they are hidden, while the one-frame
// entries mark theirs one_shot. HudPic_DrawAll walks the table in index order, so a slot with a
// higher index is drawn over a lower one. Freeing a slot only clears active. The other fields keep
// their old contents, so code that takes a slot must set the fields its mode reads.
HudPicSlot hud_pic_slots[MAX_HUD_PIC_SLOTS];
// Result of the last HudPic_LocalPosition call. The next call overwrites it, so callers copy it
// into their slot straight away.
int hudpic_local_x, hudpic_local_y;
HudPicDrawer hudpic_drawer = {Draw_Picture, Draw_TranslucentPic, Draw_ColorString};

namespace {

constexpr int HUD_ANCHOR_COUNT = 9;
// Positions are kept as ints; anything a float may carry is held to this before truncating,
// so a wild entity origin cannot overflow the conversion.
constexpr float HUD_POSITION_LIMIT = 1.0e6f;
// Effect kinds of picture models that are effect carriers, never drawn as HUD pictures.
constexpr int EFFECT_KIND_NOT_HUD_FIRST = 30;
constexpr int EFFECT_KIND_NOT_HUD_LAST = 32;
// The text entries take their size from this picture.
const char* const HUD_TEXT_SIZE_PICTURE = "gfx/menudot1.lmp";

// Drops the fraction toward zero (-3.7 becomes -3), holds the result within 1,000,000 either side
// of zero and turns NaN into 0.
int TruncatePosition(float value)
{
    if (!(value > -HUD_POSITION_LIMIT))  // also catches NaN
        return value != value ? 0 : int(-HUD_POSITION_LIMIT);
    if (value > HUD_POSITION_LIMIT)
        return int(HUD_POSITION_LIMIT);
    return int(value);
}

// Anchors arrive as floats because an entity passes its origin z. 4.9 counts as anchor 4; a
// negative value, NaN or anything from 9 up gives -1, which matches no case in
// HudPic_LocalPosition and so leaves the position unconverted.
int AnchorIndex(float anchor)
{
    if (!(anchor >= 0) || anchor >= HUD_ANCHOR_COUNT)
        return -1;
    return int(anchor);
}

// The terminator needs a place too: 31 characters fit a size of 32, 32 do not. strnlen stops at
// size, so a very long text is not scanned to its end.
int FitsIn(const char* text, int size) { return int(strnlen(text, size)) < size; }

// Callers for which a shortened name would be wrong test it with FitsIn first; only the one-frame
// text is passed on at any length.
void CopyField(char* dest, int size, const char* text) { COM_CopyStringCut(dest, size, text); }

// Returns the lowest active index with exactly this tag, case included, or -1. Several slots may
// carry the same tag, since "loadhud" does not look for an existing one; hide, move and change
// then act on the first only.
int FindTagged(const char* tag)
{
    for (int i = 0; i < MAX_HUD_PIC_SLOTS; i++)
        if (hud_pic_slots[i].active && !strcmp(hud_pic_slots[i].tag, tag))
            return i;
    return -1;
}

int FirstFree()
{
    for (int i = 0; i < MAX_HUD_PIC_SLOTS; i++)
        if (!hud_pic_slots[i].active)
            return i;
    return -1;
}

// A show message takes the slot already holding its tag, even past a free one; else the
// first free slot.
int ChooseShowSlot(const char* tag)
{
    // Reusing the tagged slot replaces the picture in place: repeated messages for one tag do not
    // use up the table, and a full table still accepts an update to a tag it holds.
    const int tagged = FindTagged(tag);
    return tagged >= 0 ? tagged : FirstFree();
}

// Runs before a slot is chosen, so a refused message leaves the table as it was.
int CheckNames(const HudPicMsg& pic, int with_picture)
{
    if (!FitsIn(pic.slot, HUD_TAG_SIZE) || (with_picture && !FitsIn(pic.picture, HUD_PICTURE_SIZE))) {
        Console_DevPrintf("HUD picture refused: tag or picture name too long\n");
        return 0;
    }
    return 1;
}

void ConvertNetworkPosition(const HudPicMsg& pic, int* x, int* y)
{
    float fx = float(pic.x), fy = float(pic.y);
    HudPic_AnchorPosition(&fx, &fy, pic.anchor);
    *x = TruncatePosition(fx);
    *y = TruncatePosition(fy);
}

void DrawSlot(const HudPicSlot& slot)
{
    // Must come before the picture lookup: in this mode the picture field holds the text itself,
    // not a path.
    if (slot.mode == HUDPIC_MODE_TEXT) {
        hudpic_drawer.text(slot.x, slot.y, slot.picture, 0);
        return;
    }
    // The name is looked up at every draw, so HudPic_ChangePicture only has to replace the string.
    // A picture that is not found draws nothing, but its slot stays active.
    PicRecord* pic = Draw_CachePicChecked(slot.picture);
    if (!pic)
        return;
    switch (slot.mode) {
    case HUDPIC_MODE_ROW:
        // A count of 3 with step (10, 0) from x 100 draws at 100, 110 and 120; a count of zero or
        // less draws nothing.
        for (int j = 0; j < slot.count; j++)
            hudpic_drawer.picture(slot.x + j * slot.step_x, slot.y + j * slot.step_y, pic);
        break;
    case HUDPIC_MODE_COUNT_ALPHA:
        // The count is a percentage here: 50 gives alpha 0.5.
        hudpic_drawer.translucent(slot.x, slot.y, pic, float(slot.count) * 0.01f);
        break;
    case HUDPIC_MODE_ALPHA:
        hudpic_drawer.translucent(slot.x, slot.y, pic, slot.alpha);
        break;
    // HudPic_ShowExtended stores the mode from the message unchecked, so unknown values do arrive
    // here.
    default:
        hudpic_drawer.picture(slot.x, slot.y, pic);
        break;
    }
}

// The field is what gets drawn; size_path names the picture whose size corrects the anchored
// position. They differ for text, which has no picture of its own to measure.
void AddOneFrame(float x, float y, float anchor, float alpha, const char* field, const char* size_path, int mode)
{
    // With no free slot the entry is dropped without a message; the caller offers it again next
    // frame if it still wants it.
    const int index = FirstFree();
    if (index < 0 || !field)
        return;
    HudPic_LocalPosition(x, y, anchor, Draw_CachePicChecked(size_path));
    HudPicSlot& slot = hud_pic_slots[index];
    slot.active = 1;
    slot.x = hudpic_local_x;
    slot.y = hudpic_local_y;
    CopyField(slot.picture, HUD_PICTURE_SIZE, field);
    slot.mode = mode;
    slot.alpha = alpha;
    slot.one_shot = 1;
}

}  // namespace

// Anchored edges are measured inward: at width 640, x 10 with anchor 1 becomes 630. The picture's
// size plays no part, so that is where its left edge lands.
void HudPic_AnchorPosition(float* x, float* y, int anchor)
{
    const float w = float(vid_info.width), h = float(vid_info.height);
    const float half_w = float(int(w * 0.5f)), half_h = float(int(h * 0.5f));
    // Worked out before the switch, whose cases overwrite x and y. A coordinate equal to the bias
    // is the exact centre, which lets offsets to the left or above travel as smaller numbers.
    const float centred_x = half_w + (*x - HUD_CENTRE_BIAS);
    const float centred_y = half_h + (*y - HUD_CENTRE_BIAS);
    switch (anchor) {
    case 1: *x = w - *x; break;
    case 2: *y = h - *y; break;
    case 3: *x = w - *x; *y = h - *y; break;
    case 4: *x = centred_x; *y = centred_y; break;
    case 5: *x = centred_x; break;
    case 6: *x = centred_x; *y = h - *y; break;
    case 7: *y = centred_y; break;
    case 8: *x = w - *x; *y = centred_y; break;
    default: break;
    }
}

void HudPic_LocalPosition(float x, float y, float anchor, const PicRecord* pic)
{
    const float w = float(vid_info.width), h = float(vid_info.height);
    const float pw = pic ? float(pic->width) : 0, ph = pic ? float(pic->height) : 0;
    const float half_w = float(int(w * 0.5f)), half_h = float(int(h * 0.5f));
    // Half the picture is taken off so that its middle, not its corner, sits at the centre. At
    // width 640 a picture 64 wide with x 2000 gives 320 + (2000 - 32 - 2000) = 288, so it covers
    // 288 to 352.
    const float centred_x = half_w + (x - pw * 0.5f - HUD_LOCAL_CENTRE_BIAS);
    const float centred_y = half_h + (y - ph * 0.5f - HUD_LOCAL_CENTRE_BIAS);
    // Here x is the gap between the picture's far side and the screen edge: x 10 with a picture 64
    // wide on a 640 screen gives 566.
    const float right = w - (x + pw), bottom = h - (y + ph);
    switch (AnchorIndex(anchor)) {
    case 1: x = right; break;
    case 2: y = bottom; break;
    case 3: x = right; y = bottom; break;
    case 4: x = centred_x; y = centred_y; break;
    case 5: x = centred_x; break;
    case 6: x = centred_x; y = bottom; break;
    case 7: y = centred_y; break;
    case 8: x = right; y = centred_y; break;
    default: break;
    }
    hudpic_local_x = TruncatePosition(x);
    hudpic_local_y = TruncatePosition(y);
}

void HudPic_Show(const HudPicMsg& pic)
{
    if (!CheckNames(pic, 1))
        return;
    int x, y;
    ConvertNetworkPosition(pic, &x, &y);
    const int index = ChooseShowSlot(pic.slot);
    if (index < 0)
        return;
    HudPicSlot& slot = hud_pic_slots[index];
    slot.active = 1;
    CopyField(slot.tag, HUD_TAG_SIZE, pic.slot);
    CopyField(slot.picture, HUD_PICTURE_SIZE, pic.picture);
    slot.x = x;
    slot.y = y;
    // The slot may have been a row or a translucent picture before. Resetting the mode is enough,
    // since a plain picture reads neither the count, the steps nor the alpha.
    slot.mode = HUDPIC_MODE_PICTURE;
    // A slot last used by a one-frame entry still has this set and would vanish after one drawing.
    slot.one_shot = 0;
}

void HudPic_ShowExtended(const HudPicMsg& pic)
{
    if (!CheckNames(pic, 1))
        return;
    int x, y;
    ConvertNetworkPosition(pic, &x, &y);
    Console_Printf(" x: %d, y: %d \n", x, y);
    const int index = ChooseShowSlot(pic.slot);
    if (index < 0)
        return;
    HudPicSlot& slot = hud_pic_slots[index];
    slot.active = 1;
    CopyField(slot.tag, HUD_TAG_SIZE, pic.slot);
    CopyField(slot.picture, HUD_PICTURE_SIZE, pic.picture);
    slot.x = x;
    slot.y = y;
    slot.mode = pic.mode;
    slot.count = pic.count;
    slot.step_x = pic.step_x;
    slot.step_y = pic.step_y;
    slot.one_shot = 0;
}

// No length check is needed: a tag too long for a slot cannot equal a stored one, so nothing is
// found.
void HudPic_Hide(const HudPicMsg& pic)
{
    const int index = FindTagged(pic.slot);
    if (index >= 0)
        hud_pic_slots[index].active = 0;
}

void HudPic_Move(const HudPicMsg& pic)
{
    const int index = FindTagged(pic.slot);
    if (index < 0)
        return;
    int x, y;
    ConvertNetworkPosition(pic, &x, &y);
    hud_pic_slots[index].x = x;
    hud_pic_slots[index].y = y;
}

void HudPic_ChangePicture(const HudPicMsg& pic)
{
    if (!CheckNames(pic, 1))
        return;
    const int index = FindTagged(pic.slot);
    if (index >= 0)
        CopyField(hud_pic_slots[index].picture, HUD_PICTURE_SIZE, pic.picture);
}

// A null path passes this test and is dropped by AddOneFrame.
void HudPic_AddPicture(float x, float y, float anchor, float alpha, const char* path)
{
    if (path && !FitsIn(path, HUD_PICTURE_SIZE))
        return;  // a cut path would name another picture
    AddOneFrame(x, y, anchor, alpha, path, path, HUDPIC_MODE_ALPHA);
}

void HudPic_AddText(float x, float y, float anchor, float alpha, const char* text)
{
    // A longer text is cut to the field: it is only shown, never looked up.
    AddOneFrame(x, y, anchor, alpha, text, HUD_TEXT_SIZE_PICTURE, HUDPIC_MODE_TEXT);
}

void HudPic_AddEntityPicture(const RenderEntity* entity)
{
    if (!entity || !entity->model)
        return;
    const int kind = entity->model->effect_kind;
    if (kind >= EFFECT_KIND_NOT_HUD_FIRST && kind <= EFFECT_KIND_NOT_HUD_LAST)
        return;
    // The model's name doubles as the picture path, so the over-long check in HudPic_AddPicture
    // applies to it as well.
    HudPic_AddPicture(entity->origin.x, entity->origin.y, entity->origin.z, entity->alpha,
                      entity->model->name);
}

void HudPic_DrawAll()
{
    for (HudPicSlot& slot : hud_pic_slots) {
        if (!slot.active)
            continue;
        DrawSlot(slot);
        // Freed even when its picture was missing, so failed one-frame entries cannot fill the
        // table.
        if (slot.one_shot)
            slot.active = 0;
    }
    MenuScript_Draw();
}

void HudPic_ClearAll()
{
    for (HudPicSlot& slot : hud_pic_slots)
        slot.active = 0;
}

void HudPic_LoadHud_f()
{
    const int argc = Cmd_ArgCount();
    if (argc != 5 && argc != 6) {
        Console_Printf("usage: loadhud <hudfile> <org> <px> <py> <tag>\n");
        Console_Printf("       loadhud <hudfile> <org> <px> <py>\n");
        Console_Printf(" Default tag is 'hud'\n");
        return;
    }
    // Takes a new slot even if the tag is already in use, so loading twice under one tag shows
    // both pictures.
    const int index = FirstFree();
    if (index < 0)
        return;
    const char* tag = argc == 6 ? Cmd_ArgAt(5) : "hud";
    // The zeros stand when sscanf finds no number in an argument.
    int anchor = 0, x = 0, y = 0;
    sscanf(Cmd_ArgAt(2), "%d", &anchor);
    sscanf(Cmd_ArgAt(3), "%d", &x);
    sscanf(Cmd_ArgAt(4), "%d", &y);
    char path[HUD_PICTURE_SIZE];
    // snprintf returns the length it wanted to write, so a result of at least the buffer size
    // means the path was cut.
    if (!FitsIn(tag, HUD_TAG_SIZE) ||
        snprintf(path, sizeof path, "pics/%s", Cmd_ArgAt(1)) >= int(sizeof path)) {
        Console_Printf("hud file name or tag too long\n");
        return;
    }
    if (!COM_LoadToTemp(path)) {
        Console_Printf("Pic not found\n");
        return;
    }
    PicRecord* pic = Draw_CachePicChecked(path);
    if (!pic) {
        Console_Printf("Pic not load\n");
        return;
    }
    // Has to follow the picture lookup, because the anchored position depends on the picture's
    // size.
    HudPic_LocalPosition(float(x), float(y), float(anchor), pic);
    Console_Printf("pic %s, hudx %d, hudy %d\n", path, hudpic_local_x, hudpic_local_y);
    HudPicSlot& slot = hud_pic_slots[index];
    slot.active = 1;
    slot.x = hudpic_local_x;
    slot.y = hudpic_local_y;
    CopyField(slot.picture, HUD_PICTURE_SIZE, path);
    CopyField(slot.tag, HUD_TAG_SIZE, tag);
    slot.mode = HUDPIC_MODE_PICTURE;
    slot.alpha = 255.0f;
    slot.one_shot = 0;
}

void HudPic_UnloadHud_f()
{
    if (Cmd_ArgCount() != 2) {
        Console_Printf("usage: unloadhud <tag>\n");
        return;
    }
    // Goes through the whole table instead of using FindTagged, because several loaded pictures
    // may share the tag.
    for (HudPicSlot& slot : hud_pic_slots)
        if (slot.active && !strcmp(slot.tag, Cmd_ArgAt(1)))
            slot.active = 0;
}

void HudPic_ListHud_f()
{
    for (const HudPicSlot& slot : hud_pic_slots)
        if (slot.active)
            Console_Printf("hudfile:'%s', x:'%d' y:'%d'\n", slot.tag, slot.x, slot.y);
}

void HudPic_RegisterCommands()
{
    Cmd_AddCommand("loadhud", HudPic_LoadHud_f);
    Cmd_AddCommand("unloadhud", HudPic_UnloadHud_f);
    Cmd_AddCommand("listhud", HudPic_ListHud_f);
}

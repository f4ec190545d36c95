// Options menus (see client/menu_options.h). The sound, video and misc screens are tables of
// rows over cvars: a toggle row flips its cvar between 0 and 1, a step row adds its step and
// clamps, and shows a slider of (value + offset) x scale. The few rows that do more (the fog
// range, the tinted fog colours, the aiming layout) are named beside the table.

#include "client/menu_options.h"

#include <cstdio>
#include <cstring>

#include "client/client_state.h"
#include "client/keys.h"
#include "client/menu.h"
#include "foundation/cmd.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "render/draw.h"
#include "server/server.h"
#include "sound/sound.h"

int menu_options_cursor = 0;
int menu_controls_cursor = 0;
int menu_keys_cursor = 0;
int menu_sound_cursor = 0;
int menu_video_cursor = 0;
int menu_misc_cursor = 0;
int menu_keys_grabbing = 0;

const MenuKeyAction menu_key_actions[MENU_KEYS_ROWS] = {
    {"+attack", "attack"},
    {"impulse 10", "change weapon"},
    {"+jump", "jump / swim up"},
    {"+forward", "walk forward"},
    {"+back", "backpedal"},
    {"+moveleft", "step left"},
    {"+moveright", "step right"},
    {"+left", " turn left"},
    {"+right", " turn right"},
    {"+speed", " run"},
    {"+strafe", " sidestep"},
    {"+lookup", " look up"},
    {"+lookdown", " look down"},
    {"centerview", " center view"},
    {"+mlook", " mouse look"},
    {"+klook", " keyboard look"},
    {"+moveup", "swim up"},
    {"+movedown", "swim down"},
    {"toggle mod_focus", " flashlight"},
    {"messagemode3", " fast command"},
    {"toggleviewmode", " toggleviewmodes"},
    {"addbot", "*add bot"},
    {"delbot", "*del bot"},
    {"menu main", "*show localmenu"},
    {"screenshot", " screenshot"},
};

namespace {

// Row layout of the list screens.
constexpr int ROW_TOP = 32;
constexpr int ROW_STEP_Y = 8;
constexpr int LABEL_X = 16;
constexpr int VALUE_X = 220;
constexpr int CURSOR_X = 200;
// The keys screen's rows start lower, under its help line.
constexpr int KEYS_TOP = 48;
constexpr int KEYS_DESCRIPTION_X = 16;
constexpr int KEYS_NAME_X = 156;
constexpr int KEYS_CURSOR_X = 146;
constexpr int KEY_BACKQUOTE = 96;
constexpr int GRAB_CURSOR_GLYPH = 61;  // '='
// "Always Run": the two speeds it switches between.
constexpr float WALK_SPEED = 200;
constexpr float RUN_SPEED = 400;
// The fog range keeps at least this distance between its start and its end.
constexpr float FOG_MIN_RANGE = 500;

int RowY(int row) { return ROW_TOP + ROW_STEP_Y * row; }

// Labels are 22 characters, right-aligned with leading blanks.
void DrawLabel(int row, const char* words)
{
    char label[64];
    snprintf(label, sizeof label, "%22s", words);
    Menu_DrawText(LABEL_X, RowY(row), label);
}

void DrawRowCursor(int cursor) { Menu_DrawGlyph(CURSOR_X, RowY(cursor), Menu_BlinkGlyph(12)); }

// On when the integer part is non-zero (a NaN is off).
int IsOn(float value) { return value >= 1 || value <= -1; }

// The options menus are tables of cvar names: every row reads and writes its cvar by name.
float Value(const char* cvar) { return Cvar_GetValue(cvar); }

// A NaN becomes the lower bound, like any value below it.
float Clamp(float value, float low, float high)
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

void Toggle(const char* cvar) { Cvar_SetNumber(cvar, Value(cvar) == 0 ? 1.0f : 0.0f); }

enum RowKind { ROW_TOGGLE, ROW_SLIDER };

// One row over one cvar. A slider row shows (value + offset) x scale and changes by step per
// direction, clamped to low..high.
struct CvarRow {
    const char* label;
    const char* cvar;
    RowKind kind;
    float step = 0;  // sliders only
    float low = 0, high = 0;
    float offset = 0, scale = 0;
};

void DrawCvarRow(int row, const CvarRow& r)
{
    DrawLabel(row, r.label);
    if (r.kind == ROW_TOGGLE)
        Menu_DrawOnOff(VALUE_X, RowY(row), IsOn(Value(r.cvar)));
    else
        Menu_DrawSlider(VALUE_X, RowY(row), (Value(r.cvar) + r.offset) * r.scale);
}

void StepCvarRow(const CvarRow& r, int direction)
{
    if (r.kind == ROW_TOGGLE)
        Toggle(r.cvar);
    else
        Cvar_SetNumber(r.cvar, Clamp(Value(r.cvar) + r.step * float(direction), r.low, r.high));
}

// The common keys of the list screens: cursor moves, ENTER and RIGHTARROW +1, LEFTARROW -1,
// ESCAPE back to the options list.
void ListKey(int key, int* cursor, int rows, void (*adjust)(int))
{
    if (Menu_MoveCursor(key, cursor, rows))
        return;
    if (key == K_ESCAPE) {
        Menu_OpenOptions_f();
    } else if (key == K_ENTER) {
        menu_enter_sound = 1;
        adjust(1);
    } else if (key == K_RIGHTARROW) {
        adjust(1);
    } else if (key == K_LEFTARROW) {
        adjust(-1);
    }
}

// ---------------------------------------------------------------------------------------
// Sound.

const CvarRow sound_rows[MENU_SOUND_ROWS] = {
    {"CD Music Volume", "bgmvolume", ROW_SLIDER, 0.05f, 0, 1, 0, 1},
    {"Sound Volume", "volume", ROW_SLIDER, 0.05f, 0, 1, 0, 1},
};

// ---------------------------------------------------------------------------------------
// Video and effects.

constexpr int VIDEO_FOG_START = 12;
constexpr int VIDEO_FOG_END = 13;
constexpr int VIDEO_FOG_RED = 14;
constexpr int VIDEO_FOG_BLUE = 16;

const CvarRow video_rows[MENU_VIDEO_ROWS] = {
    {"Screen size", "viewsize", ROW_SLIDER, 10, 30, 120, -30, 1.0f / 90},
    // Brightness runs against its slider: a step right lowers the value.
    {"Brightness", "brightness", ROW_SLIDER, -0.05f, 0.5f, 1, -1, -2},
    {"Shadows", "r_shadows", ROW_TOGGLE},
    {"Water Alpha", "r_wateralpha", ROW_SLIDER, 0.05f, 0, 1, 0, 1},
    {"Console Alpha", "con_alpha", ROW_SLIDER, 0.05f, 0, 1, 0, 1},
    {"Status Bar Alpha", "sbar_alpha", ROW_SLIDER, 0.05f, 0, 1, 0, 1},
    {"Glows", "gl_glows", ROW_TOGGLE},
    {"Fullbrights", "gl_fbr", ROW_TOGGLE},
    {"Enviroment Mapping", "gl_envmap", ROW_TOGGLE},
    {"Underwater Caustics", "gl_caustics", ROW_TOGGLE},
    {"Fading CenterPrints", "centerfade", ROW_TOGGLE},
    {"Fog", "gl_fogenable", ROW_TOGGLE},
    {"Fog Start", "gl_fogstart", ROW_SLIDER, 50, 0, 4096, 0, 1.0f / 4096},
    {"Fog End", "gl_fogend", ROW_SLIDER, 50, FOG_MIN_RANGE, 4096, 0, 1.0f / 4096},
    {"Red Fog", "gl_fogred", ROW_SLIDER, 0.05f, 0, 1, 0, 1},
    {"Green Fog", "gl_foggreen", ROW_SLIDER, 0.05f, 0, 1, 0, 1},
    {"Blue Fog", "gl_fogblue", ROW_SLIDER, 0.05f, 0, 1, 0, 1},
    {"Crosshair", "crosshair", ROW_SLIDER, 1, 0, 10, 0, 0.1f},
    {"GeoCaustic", "gl_geocaustics", ROW_TOGGLE},
    {"AutoLavaFire", "r_autolava", ROW_TOGGLE},
    {"AutoTeleport", "r_autotele", ROW_TOGGLE},
    {"AutoFogwater", "r_autofogwater", ROW_TOGGLE},
    {"ExtraFX Level", "extra_fx", ROW_SLIDER, 1, 0, 10, 0, 0.1f},
    {"Particle Near Limit", "gl_particle_limiter", ROW_SLIDER, 0.5f, 0, 20, 0, 0.05f},
    {"Weapon Bobing Style", "cl_bobk2", ROW_SLIDER, 0.5f, 0, 4, 0, 0.01f},
    {"Sky Flat", "sv_skyflattern", ROW_SLIDER, 0.5f, 0, 64, 0, 0.01f},
    {"Sky Speed", "sv_skyspeedscale", ROW_SLIDER, 0.5f, 0, 64, 0, 0.01f},
    {"Sky Size", "sv_skydim", ROW_SLIDER, 0.5f, 0, 64, 0, 0.01f},
    {"Sky Slow", "sv_skyvalue", ROW_SLIDER, 0.5f, 0, 64, 0, 0.01f},
};

// After a step of either end the range is pushed back open: the end that moved gives way.
void KeepFogRange(int row)
{
    const float start = Value("gl_fogstart");
    const float end = Value("gl_fogend");
    if (end - start >= FOG_MIN_RANGE)
        return;
    if (row == VIDEO_FOG_START)
        Cvar_SetNumber("gl_fogstart", end - FOG_MIN_RANGE);
    else
        Cvar_SetNumber("gl_fogend", start + FOG_MIN_RANGE);
}

// ---------------------------------------------------------------------------------------
// Misc.

constexpr int MISC_AIMING = 0;

const CvarRow misc_rows[MENU_MISC_ROWS] = {
    {"Improved Aiming", "impaim", ROW_TOGGLE},
    {"Chase Camera", "chase_active", ROW_TOGGLE},
    {"Clear Clip Area", "gl_clear", ROW_TOGGLE},
    {"Show Weapon", "r_drawviewmodel", ROW_TOGGLE},
    {"Mouse Look", "in_mlook", ROW_TOGGLE},
    {"Fps Counter", "show_fps", ROW_TOGGLE},
    {"Boobing Items", "r_bobbing", ROW_TOGGLE},
    {"Wave Size", "r_wave", ROW_SLIDER, 1, 0, 20, 0, 0.05f},
    {"MapShots", "mapshots", ROW_TOGGLE},
};

// `impaim` changes the layout of the move message, and a remote server reads it by its own
// setting: flipping it here while connected to one would garble every move sent.
int AimingLocked()
{
    return client_conn.state == CONN_CONNECTED && !client_conn.playback && !server_state.active;
}

// ---------------------------------------------------------------------------------------
// Controls.

void DrawControls()
{
    DrawLabel(0, "Bind Keys");
    DrawLabel(1, "Mouse Speed");
    Menu_DrawSlider(VALUE_X, RowY(1), (Value("sensitivity") - 1) * 0.1f);
    DrawLabel(2, "Always Run");
    Menu_DrawOnOff(VALUE_X, RowY(2), Value("cl_forwardspeed") > WALK_SPEED);
    DrawLabel(3, "Invert Mouse");
    Menu_DrawOnOff(VALUE_X, RowY(3), Value("m_pitch") < 0);
    DrawLabel(4, "Lookspring");
    Menu_DrawOnOff(VALUE_X, RowY(4), IsOn(Value("lookspring")));
    DrawLabel(5, "Lookstrafe");
    Menu_DrawOnOff(VALUE_X, RowY(5), IsOn(Value("lookstrafe")));
}

// ---------------------------------------------------------------------------------------
// Keys.

int KeysRowY(int row) { return KEYS_TOP + ROW_STEP_Y * row; }

void DrawKeysOfAction(int row)
{
    int first, second;
    Menu_FindKeysForCommand(menu_key_actions[row].command, &first, &second);
    const int y = KeysRowY(row);
    if (first == -1) {
        Menu_DrawText(KEYS_NAME_X, y, "???");
        return;
    }
    const char* name = Keys_NameOfKey(first);
    Menu_DrawText(KEYS_NAME_X, y, name);
    if (second == -1)
        return;
    const int width = 8 * int(strlen(name));
    Menu_DrawText(KEYS_NAME_X + 8 + width, y, "or");
    Menu_DrawText(KEYS_NAME_X + 32 + width, y, Keys_NameOfKey(second));
}

// The key that ends a grab: bound at once (in front of anything already queued) unless it
// is ESCAPE or the back-quote, which cancel.
void GrabKey(int key)
{
    menu_keys_grabbing = 0;
    S_LocalSound("misc/menu1.wav");
    if (key == K_ESCAPE || key == KEY_BACKQUOTE)
        return;
    char line[CMD_LINE_SIZE];
    snprintf(line, sizeof line, "bind \"%s\" \"%s\"\n", Keys_NameOfKey(key),
             menu_key_actions[Menu_Wrap(menu_keys_cursor, MENU_KEYS_ROWS)].command);
    Cbuf_PrependText(line);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Openers.

void Menu_OpenOptions_f() { Menu_Open(MENU_OPTIONS); }
void Menu_OpenControls_f() { Menu_Open(MENU_CONTROLS); }
void Menu_OpenKeys_f() { Menu_Open(MENU_KEYS); }
void Menu_OpenSound_f() { Menu_Open(MENU_SOUND); }
void Menu_OpenVideo_f() { Menu_Open(MENU_VIDEO); }
void Menu_OpenMisc_f() { Menu_Open(MENU_MISC); }

// ---------------------------------------------------------------------------------------
// Options list.

void Menu_OptionsDraw()
{
    static const char* const rows[MENU_OPTIONS_ROWS] = {"Controls", "Sound", "Video", "Misc"};
    Menu_DrawPlaque();
    Menu_DrawCentred("gfx/p_option.lmp", 4);
    for (int r = 0; r < MENU_OPTIONS_ROWS; r++)
        DrawLabel(r, rows[r]);
    DrawRowCursor(Menu_Wrap(menu_options_cursor, MENU_OPTIONS_ROWS));
}

void Menu_OptionsKey(int key)
{
    if (Menu_MoveCursor(key, &menu_options_cursor, MENU_OPTIONS_ROWS))
        return;
    if (key == K_ESCAPE) {
        Menu_OpenMain_f();
    } else if (key == K_ENTER) {
        menu_enter_sound = 1;
        switch (Menu_Wrap(menu_options_cursor, MENU_OPTIONS_ROWS)) {
        case 0: Menu_OpenControls_f(); break;
        case 1: Menu_OpenSound_f(); break;
        case 2: Menu_OpenVideo_f(); break;
        case 3: Menu_OpenMisc_f(); break;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Controls.

void Menu_ControlsDraw()
{
    DrawControls();
    DrawRowCursor(Menu_Wrap(menu_controls_cursor, MENU_CONTROLS_ROWS));
}

void Menu_ControlsAdjust(int direction)
{
    S_LocalSound("misc/menu3.wav");
    switch (Menu_Wrap(menu_controls_cursor, MENU_CONTROLS_ROWS)) {
    case 0:
        Menu_OpenKeys_f();
        break;
    case 1:
        Cvar_SetNumber("sensitivity", Clamp(Value("sensitivity") + 0.5f * float(direction), 1, 11));
        break;
    case 2: {
        // Exactly the walking speed counts as off.
        const float speed = Value("cl_forwardspeed") > WALK_SPEED ? WALK_SPEED : RUN_SPEED;
        Cvar_SetNumber("cl_forwardspeed", speed);
        Cvar_SetNumber("cl_backspeed", speed);
        break;
    }
    case 3:
        Cvar_SetNumber("m_pitch", -Value("m_pitch"));
        break;
    case 4:
        Toggle("lookspring");
        break;
    case 5:
        Toggle("lookstrafe");
        break;
    }
}

void Menu_ControlsKey(int key) { ListKey(key, &menu_controls_cursor, MENU_CONTROLS_ROWS, Menu_ControlsAdjust); }

// ---------------------------------------------------------------------------------------
// Key bindings.

void Menu_FindKeysForCommand(const char* command, int* first, int* second)
{
    *first = *second = -1;
    const size_t length = strlen(command);
    for (int key = 0; key < KEY_COUNT; key++) {
        const char* binding = Keys_BindingOf(key);
        if (!binding || strncmp(binding, command, length) != 0)
            continue;
        if (*first == -1) {
            *first = key;
        } else {
            *second = key;
            return;
        }
    }
}

void Menu_UnbindCommand(const char* command)
{
    const size_t length = strlen(command);
    for (int key = 0; key < KEY_COUNT; key++) {
        const char* binding = Keys_BindingOf(key);
        if (binding && strncmp(binding, command, length) == 0)
            Keys_Bind(key, "");
    }
}

void Menu_KeysDraw()
{
    Menu_DrawCentred("gfx/ttl_cstm.lmp", 4);
    if (menu_keys_grabbing)
        Menu_DrawText(12, 32, "Press a key or button for this action");
    else
        Menu_DrawText(18, 32, "Enter to change, backspace to clear");
    for (int row = 0; row < MENU_KEYS_ROWS; row++) {
        // Descriptions are drawn as stored: their leading blanks and stars are part of them.
        Menu_DrawText(KEYS_DESCRIPTION_X, KeysRowY(row), menu_key_actions[row].description);
        DrawKeysOfAction(row);
    }
    const int cursor = Menu_Wrap(menu_keys_cursor, MENU_KEYS_ROWS);
    Menu_DrawGlyph(KEYS_CURSOR_X, KeysRowY(cursor),
                   menu_keys_grabbing ? GRAB_CURSOR_GLYPH : Menu_BlinkGlyph(12));
}

void Menu_KeysKey(int key)
{
    if (menu_keys_grabbing) {
        GrabKey(key);
        return;
    }
    if (Menu_MoveCursorWithSides(key, &menu_keys_cursor, MENU_KEYS_ROWS))
        return;
    const char* command = menu_key_actions[Menu_Wrap(menu_keys_cursor, MENU_KEYS_ROWS)].command;
    if (key == K_ENTER) {
        S_LocalSound("misc/menu2.wav");
        int first, second;
        Menu_FindKeysForCommand(command, &first, &second);
        // An action holds two keys at most: a third replaces both.
        if (second != -1)
            Menu_UnbindCommand(command);
        menu_keys_grabbing = 1;
    } else if (key == K_BACKSPACE || key == K_DEL) {
        S_LocalSound("misc/menu2.wav");
        Menu_UnbindCommand(command);
    } else if (key == K_ESCAPE) {
        Menu_OpenOptions_f();
    }
}

// ---------------------------------------------------------------------------------------
// Sound.

void Menu_SoundDraw()
{
    for (int r = 0; r < MENU_SOUND_ROWS; r++)
        DrawCvarRow(r, sound_rows[r]);
    DrawRowCursor(Menu_Wrap(menu_sound_cursor, MENU_SOUND_ROWS));
}

void Menu_SoundAdjust(int direction)
{
    S_LocalSound("misc/menu3.wav");
    StepCvarRow(sound_rows[Menu_Wrap(menu_sound_cursor, MENU_SOUND_ROWS)], direction);
}

void Menu_SoundKey(int key) { ListKey(key, &menu_sound_cursor, MENU_SOUND_ROWS, Menu_SoundAdjust); }

// ---------------------------------------------------------------------------------------
// Video and effects.

void Menu_VideoDraw()
{
    static const float tints[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int r = 0; r < MENU_VIDEO_ROWS; r++) {
        const bool tinted = r >= VIDEO_FOG_RED && r <= VIDEO_FOG_BLUE;
        if (tinted) {
            DrawLabel(r, video_rows[r].label);
            const float* tint = tints[r - VIDEO_FOG_RED];
            Draw_SetModulate(1);
            Draw_SetColour(tint[0], tint[1], tint[2], 1);
            Menu_DrawSlider(VALUE_X, RowY(r), Value(video_rows[r].cvar));
            Draw_SetColour(1, 1, 1, 1);
            Draw_SetModulate(0);
        } else {
            DrawCvarRow(r, video_rows[r]);
        }
    }
    DrawRowCursor(Menu_Wrap(menu_video_cursor, MENU_VIDEO_ROWS));
}

void Menu_VideoAdjust(int direction)
{
    S_LocalSound("misc/menu3.wav");
    const int row = Menu_Wrap(menu_video_cursor, MENU_VIDEO_ROWS);
    StepCvarRow(video_rows[row], direction);
    if (row == VIDEO_FOG_START || row == VIDEO_FOG_END)
        KeepFogRange(row);
}

void Menu_VideoKey(int key) { ListKey(key, &menu_video_cursor, MENU_VIDEO_ROWS, Menu_VideoAdjust); }

// ---------------------------------------------------------------------------------------
// Misc.

void Menu_MiscDraw()
{
    for (int r = 0; r < MENU_MISC_ROWS; r++)
        DrawCvarRow(r, misc_rows[r]);
    DrawRowCursor(Menu_Wrap(menu_misc_cursor, MENU_MISC_ROWS));
}

void Menu_MiscAdjust(int direction)
{
    S_LocalSound("misc/menu3.wav");
    const int row = Menu_Wrap(menu_misc_cursor, MENU_MISC_ROWS);
    if (row == MISC_AIMING && AimingLocked()) {
        Console_Printf("Improved Aiming can't change while connected to a remote server: "
                       "both ends must read moves the same way.\n");
        return;
    }
    StepCvarRow(misc_rows[row], direction);
}

void Menu_MiscKey(int key) { ListKey(key, &menu_misc_cursor, MENU_MISC_ROWS, Menu_MiscAdjust); }

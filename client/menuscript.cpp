// Scripted menus: cvars, commands and drawing (see the header). Every number read from the
// cvars is a float any script or game program may have set to anything, so each one is held
// to a sane range before it becomes an int.
#include "client/menuscript.h"

#include "client/automap.h"
#include "client/hudpic.h"
#include "foundation/cmd.h"
#include "foundation/console.h"
#include "foundation/filesys.h"
#include "render/draw.h"
#include "render/gl_texman.h"
#include "render/vid_state.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstring>

ConsoleVar menu_labels[MENUSCRIPT_SLOTS] = {
    {"menu_0", ""}, {"menu_1", ""}, {"menu_2", ""}, {"menu_3", ""}, {"menu_4", ""},
    {"menu_5", ""}, {"menu_6", ""}, {"menu_7", ""}, {"menu_8", ""}, {"menu_9", ""},
};
ConsoleVar menu_commands[MENUSCRIPT_SLOTS] = {
    {"xmenu_0", ""}, {"xmenu_1", ""}, {"xmenu_2", ""}, {"xmenu_3", ""}, {"xmenu_4", ""},
    {"xmenu_5", ""}, {"xmenu_6", ""}, {"xmenu_7", ""}, {"xmenu_8", ""}, {"xmenu_9", ""},
};
ConsoleVar menu_select = {"menu_select", "0"};
ConsoleVar menu_mode = {"menu_mode", "0"};
ConsoleVar menu_items = {"menu_items", "0"};
ConsoleVar menu_scale = {"menu_scale", "2"};
ConsoleVar menu_image = {"menu_image", "gfx/menu.tga"};

MenuScriptDrawer menuscript_drawer = {MenuScript_DrawText, MenuScript_DrawPicture};

namespace {

// Screen positions beyond this are off any screen; holding them here keeps the conversions
// to int defined for wild values.
constexpr float POSITION_LIMIT = 1.0e6f;

int Truncate(float value)
{
    if (value != value)
        return 0;
    if (value < -POSITION_LIMIT)
        return int(-POSITION_LIMIT);
    if (value > POSITION_LIMIT)
        return int(POSITION_LIMIT);
    return int(value);
}

// The item a number names: its integer part when that is 1..9, else 0 (none).
int ItemOf(float value)
{
    if (!(value >= 1) || !(value < MENUSCRIPT_MAX_ITEMS + 1))
        return 0;
    return int(value);
}

void RegisterOnce(ConsoleVar* var)
{
    // The automap registers its `minimap` too when it starts first; one registration is enough.
    if (!Cvar_Lookup(var->name))
        Cvar_RegisterVariable(var);
}

// The last background that could not be made: skipped from then on instead of a message every
// frame.
char failed_picture[CACHED_PIC_PATH_SIZE];

}  // namespace

void MenuScript_ItemCvars(int item, const char** label_cvar, const char** command_cvar)
{
    if (item < 1 || item > MENUSCRIPT_MAX_ITEMS)
        item = 0;
    *label_cvar = menu_labels[item].name;
    *command_cvar = menu_commands[item].name;
}

void MenuScript_Down_f()
{
    float select = menu_select.value + 1;
    if (select > menu_items.value)
        select = 1;
    Cvar_SetNumber(menu_select.name, select);
}

void MenuScript_Up_f()
{
    float select = menu_select.value - 1;
    if (select < 1)
        select = menu_items.value;
    Cvar_SetNumber(menu_select.name, select);
}

void MenuScript_Big_f() { Cvar_SetNumber(menu_scale.name, menu_scale.value + 1); }

void MenuScript_Small_f()
{
    if (menu_scale.value > 1)
        Cvar_SetNumber(menu_scale.name, menu_scale.value - 1);
}

void MenuScript_Exec_f()
{
    if (menu_mode.value == 0 || menu_select.value > menu_items.value)
        return;
    const int k = ItemOf(menu_select.value);
    if (k == 0)
        return;
    Cbuf_AddText(menu_commands[k].text);
    Cbuf_AddText("\n");
}

void MenuScript_Clear_f()
{
    for (int k = 0; k < MENUSCRIPT_SLOTS; k++) {
        Cvar_Set(menu_labels[k].name, "");
        Cvar_Set(menu_commands[k].name, "");
    }
}

void MenuScript_AddItem_f()
{
    // Held to the int range so that "%d" is defined for any count a script left behind.
    int count = Truncate(menu_items.value) + 1;
    char text[16];
    snprintf(text, sizeof text, "%d", count);
    Cvar_Set(menu_items.name, text);
    const char* label_cvar;
    const char* command_cvar;
    MenuScript_ItemCvars(count, &label_cvar, &command_cvar);
    Cvar_Set(label_cvar, Cmd_ArgAt(1));
    Cvar_Set(command_cvar, Cmd_ArgAt(2));
}

void MenuScript_Startup()
{
    RegisterOnce(&menu_labels[0]);
    for (int k = 1; k < MENUSCRIPT_SLOTS; k++)
        RegisterOnce(&menu_labels[k]);
    RegisterOnce(&menu_select);
    RegisterOnce(&menu_mode);
    RegisterOnce(&menu_items);
    RegisterOnce(&menu_scale);
    RegisterOnce(&menu_image);
    for (int k = 0; k < MENUSCRIPT_SLOTS; k++)
        RegisterOnce(&menu_commands[k]);

    Cmd_AddCommand("menu_up", MenuScript_Up_f);
    Cmd_AddCommand("menu_down", MenuScript_Down_f);
    Cmd_AddCommand("menu_big", MenuScript_Big_f);
    Cmd_AddCommand("menu_small", MenuScript_Small_f);
    Cmd_AddCommand("menu_exec", MenuScript_Exec_f);
    Cmd_AddCommand("menu_clear", MenuScript_Clear_f);
    Cmd_AddCommand("additem", MenuScript_AddItem_f);
    Cmd_AddCommand("runautomap", Automap_Run_f);
    RegisterOnce(&minimap);
    Cmd_AddCommand("wpstart", Automap_WaypointStart_f);
    HudPic_RegisterCommands();
}

void MenuScript_DrawText(float x, float y, const char* text, int max_chars, float size, float red,
                         float green, float blue)
{
    Draw_SetModulate(1);
    Draw_SetColour(red, green, blue, 1);
    Draw_ColorStringScaled(Truncate(x), Truncate(y), text, max_chars, Truncate(size));
    Draw_SetColour(1, 1, 1, 1);
    Draw_SetModulate(0);
}

void MenuScript_DrawPicture(float x, float y, const char* path, float width, float height,
                            float red, float green, float blue, float alpha)
{
    if (!strcmp(path, failed_picture))
        return;
    // A broken file on the search path is a message, not the end of the program.
    PicRecord* pic = Draw_CachePicChecked(path);
    if (!pic) {
        snprintf(failed_picture, sizeof failed_picture, "%s", path);
        return;
    }
    if (!vid_gl_context)
        return;
    GL_Bind(pic->texnum);
    glColor4f(red, green, blue, alpha);
    glBegin(GL_QUADS);
    glTexCoord2f(pic->s0, pic->t0);
    glVertex2f(x, y);
    glTexCoord2f(pic->s1, pic->t0);
    glVertex2f(x + width, y);
    glTexCoord2f(pic->s1, pic->t1);
    glVertex2f(x + width, y + height);
    glTexCoord2f(pic->s0, pic->t1);
    glVertex2f(x, y + height);
    glEnd();
    glColor4f(1, 1, 1, 1);
}

void MenuScript_Draw()
{
    Automap_Draw();
    if (menu_mode.value == 0)
        return;
    // Held well inside the screen range so every product below stays a finite position.
    float s = menu_scale.value;
    if (s != s)
        s = 0;
    if (s > POSITION_LIMIT / 1000)
        s = POSITION_LIMIT / 1000;
    if (s < -POSITION_LIMIT / 1000)
        s = -POSITION_LIMIT / 1000;

    if (menu_image.text[0] && COM_IsOnSearchPath(menu_image.text))
        menuscript_drawer.picture(0, 0, menu_image.text, 160 * s, 102.5f * s, 1, 1, 1, 0.9f);

    const int x = Truncate(32.5f * s);
    int y = 20;
    menuscript_drawer.text(x, y, menu_labels[0].text, MENUSCRIPT_MAX_CHARS, 4 * s, 0.5f, 1, 0.5f);
    y = Truncate(y + 6 * s);
    for (int k = 1; k <= MENUSCRIPT_MAX_ITEMS; k++) {
        y = Truncate(y + 6 * s);
        menuscript_drawer.text(x, y, menu_labels[k].text, MENUSCRIPT_MAX_CHARS, 4 * s, 0.4f, 1, 0.4f);
    }

    if (menu_select.value != 0) {
        float select = menu_select.value;
        if (!(select > -POSITION_LIMIT && select < POSITION_LIMIT))
            select = select > 0 ? POSITION_LIMIT : -POSITION_LIMIT;
        y = Truncate(6 * s * (select + 1) + 20);
        const int k = ItemOf(menu_select.value);
        const char* label = k ? menu_labels[k].text : "";
        menuscript_drawer.text(x, y, label, MENUSCRIPT_MAX_CHARS, 4 * s, 1, 1, 1);
        const char marker[2] = {char(MENUSCRIPT_MARKER_GLYPH), 0};
        menuscript_drawer.text(x - 4 * s, y, marker, 1, 4 * s, 1, 1, 1);
    }
}

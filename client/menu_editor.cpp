// The scripted-menu editor (see client/menu_editor.h).

#include "client/menu_editor.h"

#include <cstdio>
#include <cstring>

#include "client/keys.h"
#include "client/menu.h"
#include "client/menuscript.h"
#include "foundation/cmd.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "render/draw.h"

int menu_editor_row = 0;
int menu_editor_editing = 0;
const char* menu_editor_selected = nullptr;
char menu_editor_text[MENU_EDITOR_TEXT_SIZE];

namespace {

constexpr int ROW_CONTINUE = 20;
constexpr int ROW_SAVE = 21;
constexpr int LABEL_X = 0;
constexpr int BOX_X = 48;
constexpr int BOX_WIDTH = 40;
constexpr int VALUE_X = 64;
constexpr int CURSOR_X = -8;
constexpr float TITLE_ROW_GREY = 0.6f;    // label rows: the title and the item labels
constexpr float COMMAND_ROW_GREY = 0.2f;  // the picture and the item commands

int RowY(int row) { return 16 * (row + 2); }

const char* RowLabel(int row)
{
    static const char* const labels[MENU_EDITOR_CVAR_ROWS] = {
        "Title", "img", "Menu1", " x1", "Menu2", " x2", "Menu3", " x3", "Menu4", " x4",
        "Menu5", " x5", "Menu6", " x6", "Menu7", " x7", "Menu8", " x8", "Menu9", " x9",
    };
    if (row == ROW_CONTINUE)
        return "Continue Game";
    if (row == ROW_SAVE)
        return "Save as 'new.menu.txt' and continue.";
    return labels[row];
}

void Leave()
{
    Menu_Close();
    menu_editor_text[0] = 0;
    menu_editor_editing = 0;
}

// The item number a row belongs to, written into `menu_items` when it is above it (and into
// `menu_select` when nothing is selected). Only the 20 cvar rows belong to items: the last two
// rows would give 10, past the nine items there are.
void RaiseItemCount(int row)
{
    const int item = row / 2;
    if (!(float(item) > menu_items.value))
        return;
    char text[16];
    snprintf(text, sizeof text, "%d", item);
    Cvar_Set(menu_items.name, text);
    if (menu_select.value == 0)
        Cvar_Set(menu_select.name, text);
}

void EnterOnCvarRow(int row)
{
    RaiseItemCount(row);
    const char* cvar = Menu_EditorRowCvar(row);
    menu_editor_selected = cvar;
    if (menu_editor_editing)
        snprintf(menu_editor_text, sizeof menu_editor_text, "%s", Cvar_GetString(cvar));
    else
        Cvar_Set(cvar, menu_editor_text);
}

void Enter()
{
    menu_enter_sound = 1;
    menu_editor_editing = !menu_editor_editing;
    const int row = Menu_Wrap(menu_editor_row, MENU_EDITOR_ROWS);
    if (row < MENU_EDITOR_CVAR_ROWS) {
        EnterOnCvarRow(row);
        return;
    }
    // A file that cannot be written keeps the editor open, with the edits still in it.
    if (row == ROW_SAVE && !Menu_EditorSave()) {
        menu_editor_editing = !menu_editor_editing;
        return;
    }
    Leave();
}

void Append(int character)
{
    const size_t length = strlen(menu_editor_text);
    if (length >= size_t(MENU_EDITOR_TYPED_MAX))
        return;
    menu_editor_text[length] = char(character);
    menu_editor_text[length + 1] = 0;
}

void AppendValueLine(std::string* out, const char* name, const char* value)
{
    // Values go between double quotes on a script line, as the configuration writes them: a
    // quote or a line break inside would end the token or the line early.
    std::string safe(strlen(value) + 1, '\0');
    Cmd_ScriptSafeCopy(safe.data(), int(safe.size()), value);
    out->append(name);
    out->append("\t\t\"");
    out->append(safe.c_str());
    out->append("\"\n");
}

}  // namespace

const char* Menu_EditorRowCvar(int row)
{
    if (row < 0 || row >= MENU_EDITOR_CVAR_ROWS)
        return nullptr;
    if (row == 0)
        return menu_labels[0].name;
    if (row == 1)
        return menu_image.name;
    return row % 2 == 0 ? menu_labels[row / 2].name : menu_commands[row / 2].name;
}

void Menu_DrawTintedTextBox(int x, int y, int width, int lines, float red, float green, float blue)
{
    Draw_SetModulate(1);
    Draw_SetColour(red, green, blue, 1);
    Menu_DrawTextBox(x, y, width, lines);
    Draw_SetColour(1, 1, 1, 1);
    Draw_SetModulate(0);
}

void Menu_OpenEditor_f()
{
    Menu_Open(MENU_EDITOR);
    // The scripted menu shows under the editor, so each change is seen at once.
    Cvar_Set(menu_mode.name, "1");
}

void Menu_EditorDraw()
{
    Menu_DrawCentred("gfx/ttl_cstm.lmp", 4);
    for (int row = 0; row < MENU_EDITOR_CVAR_ROWS; row++) {
        const int y = RowY(row);
        const float grey = row % 2 == 0 ? TITLE_ROW_GREY : COMMAND_ROW_GREY;
        Menu_DrawText(LABEL_X, y, RowLabel(row));
        Menu_DrawTintedTextBox(BOX_X, y - 8, BOX_WIDTH, 1, grey, grey, grey);
        Menu_DrawText(VALUE_X, y, Cvar_GetString(Menu_EditorRowCvar(row)));
    }
    Menu_DrawText(LABEL_X, RowY(ROW_CONTINUE), RowLabel(ROW_CONTINUE));
    Menu_DrawText(LABEL_X, RowY(ROW_SAVE), RowLabel(ROW_SAVE));
    const int row = Menu_Wrap(menu_editor_row, MENU_EDITOR_ROWS);
    Menu_DrawGlyph(CURSOR_X, RowY(row), Menu_BlinkGlyph(12));
    if (menu_editor_editing) {
        Menu_DrawText(VALUE_X, RowY(row), menu_editor_text);
        const int end = VALUE_X + 8 * int(strlen(menu_editor_text));
        Menu_DrawGlyph(end, RowY(row), Menu_BlinkGlyph(10));
    }
}

void Menu_EditorKey(int key)
{
    if (Menu_MoveCursor(key, &menu_editor_row, MENU_EDITOR_ROWS)) {
        menu_editor_selected = nullptr;
    } else if (key == K_ENTER) {
        Enter();
    } else if (key == K_ESCAPE) {
        Menu_OpenMain_f();
    } else if (key == K_BACKSPACE) {
        const size_t length = strlen(menu_editor_text);
        if (length)
            menu_editor_text[length - 1] = 0;
        if (menu_editor_selected)
            Cvar_Set(menu_editor_selected, menu_editor_text);
    } else if ((key >= 32 && key <= 126) || key == K_LEFTARROW || key == K_RIGHTARROW) {
        // Typing fills the edit text whether or not a row is being edited; the arrows type
        // their own codes (the slider-end glyphs).
        Append(key);
    }
}

std::string Menu_EditorFileText()
{
    std::string text = "// Autogenerated Menu\n\nmenu mode 1;menu_clear\n";
    AppendValueLine(&text, menu_labels[0].name, menu_labels[0].text);
    AppendValueLine(&text, menu_image.name, menu_image.text);
    for (int k = 1; k <= MENUSCRIPT_MAX_ITEMS; k++) {
        AppendValueLine(&text, menu_labels[k].name, menu_labels[k].text);
        AppendValueLine(&text, menu_commands[k].name, menu_commands[k].text);
    }
    AppendValueLine(&text, menu_items.name, menu_items.text);
    text += "bindefault menu; menu_select 0 \n";
    return text;
}

int Menu_EditorSave()
{
    Console_Printf("%s/%s--\n", com_game_path, MENU_EDITOR_FILE);
    const std::string text = Menu_EditorFileText();
    if (!COM_ReplaceFile(MENU_EDITOR_FILE, text.data(), int(text.size()))) {
        Console_Printf("\nCouldn't save edit settings.\n");
        return 0;
    }
    Console_Printf("\nSaved edit settings.\n");
    return 1;
}

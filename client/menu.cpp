// Menu system core and the game screens (see client/menu.h).

#include "client/menu.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/cl_demoloop.h"
#include "client/client_state.h"  // client_conn, mouse_cursor_pos
#include "client/keys.h"
#include "client/menu_class.h"
#include "client/menu_editor.h"
#include "client/menu_options.h"
#include "client/menu_saveload.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/hooks.h"
#include "foundation/host.h"
#include "foundation/rng.h"
#include "net/net.h"
#include "net/net_transport.h"
#include "platform/wildcard.h"
#include "render/draw.h"
#include "render/gl_screen.h"
#include "render/vid_state.h"
#include "server/server.h"
#include "sound/sound.h"

// Keeps track of which menu screen is up, draws it and gives it the keys. Menu_DrawCurrent and
// Menu_HandleKey look `menu_screen` up in `screen_ops` and call that screen's draw or key handler,
// and the key handlers move on by calling another screen's open function. The screens share
// globals, so a later screen reads an earlier one's cursor: the LAN screen takes host or join from
// `menu_mp_cursor` and the transport from `menu_net_cursor`. Games are started and joined by
// queueing command text. Whether a menu shows at all depends on `key_dest`, not on `menu_screen`
// alone.
MenuScreen menu_screen = MENU_NONE;
MenuScreen menu_return_screen = MENU_NONE;
int menu_return_on_error = 0;
char menu_return_reason[MENU_RETURN_REASON_SIZE];

char menu_extra_maps[MENU_MAX_EXTRA_MAPS][MENU_EXTRA_MAP_NAME];
int menu_extra_map_count = 0;

// A request, not a state: Menu_Open and some key handlers set it, and the next Menu_DrawCurrent
// plays the sound once and clears it.
int menu_enter_sound = 0;
// Set by QuitDraw just before it draws the screen beneath the quit box; Menu_DrawCurrent clears it
// and leaves out the background for that one call.
int menu_nested_draw = 0;
uint8_t menu_translation[256];

int menu_main_cursor = 0;
int menu_sp_cursor = 0;
int menu_help_page = 0;
int menu_mp_cursor = 0;
// Starts on row 4, "Accept Changes", so Enter on the first visit changes nothing and leaves the
// screen.
int menu_setup_cursor = 4;
char menu_setup_hostname[MENU_SETUP_TEXT];
char menu_setup_name[MENU_SETUP_TEXT];
int menu_setup_shirt = 0, menu_setup_pants = 0;
// The colours as they were when the setup screen opened. SetupKey compares against them so that
// unchanged colours queue no "color" command.
static int setup_old_shirt = 0, setup_old_pants = 0;
int menu_net_cursor = 0;
// -1 means the LAN screen has not been opened yet; Menu_OpenLanConfig then picks the first row
// from the mode and the transport.
int menu_lan_cursor = -1;
int menu_lan_port = 0;
// Room for LAN_PORT_DIGITS digits and the terminator. The join text below is sized the same way
// from LAN_JOIN_CHARS, so each limit and its array must change together.
char menu_lan_port_text[6];
char menu_lan_join_text[22];
int menu_gameopt_cursor = 0;
// 0 means not chosen yet. Menu_OpenGameOptions fills it in once, and later visits keep the
// player's choice.
int menu_max_players = 0;
int menu_episode = 0, menu_level = 0;
int menu_note_shown = 0;
double menu_note_time = 0;
int menu_serverlist_cursor = 0;
int menu_serverlist_sorted = 0;
int menu_search_complete = 0;
double menu_search_complete_time = 0;
int menu_quit_message = 0;
MenuScreen menu_quit_previous = MENU_NONE;
int menu_quit_was_up = 0;

// The demo loop position saved when the menus open from outside.
static int saved_demo_index = -1;

static ConsoleVar samplerate = {"samplerate", "0", CVAR_FLAG_ARCHIVE};

constexpr int MENU_WIDTH = 320;
constexpr int LAN_PORT_DIGITS = 5;
constexpr int LAN_JOIN_CHARS = 21;
constexpr int SETUP_CHARS = 15;
constexpr double NOTE_SECONDS = 5.0;
constexpr double SEARCH_RETURN_SECONDS = 3.0;

// Menu coordinates are laid out for a column 320 wide, which this centres on the screen: at a
// width of 640, x 16 becomes 16 + 160 = 176. Only x is shifted, so y counts from the top of the
// screen.
static int ColumnX(int x)
{
    return x + (vid_info.width - MENU_WIDTH) / 2;
}

static int TcpAvailable() { return net_udp_available; }
static int IpxAvailable() { return net_ipx_available; }

// ---------------------------------------------------------------------------------------
// Drawing on the menu column.

void Menu_DrawGlyph(int x, int y, int character) { Draw_Glyph(ColumnX(x), y, character); }
void Menu_DrawText(int x, int y, const char* text) { Draw_ColorStringAlt(ColumnX(x), y, text, 0); }
void Menu_DrawTextPlain(int x, int y, const char* text) { Draw_ColorString(ColumnX(x), y, text, 0); }
void Menu_DrawPicture(int x, int y, PicRecord* pic) { Draw_Picture(ColumnX(x), y, pic); }
void Menu_DrawTranslatedPicture(int x, int y, PicRecord* pic)
{
    Draw_TranslatedPic(ColumnX(x), y, pic, menu_translation);
}

// Starts from the identity table, then redirects two rows of 16 entries: 16..31 to the colour row
// starting at `top` and 96..111 to the one at `bottom`. With shirt 4, `top` is 64 and entry 16
// maps to 64. With shirt 13, `top` is 208 and entry 16 maps to 223, entry 31 to 208. The arguments
// are row starts, so callers pass the colour times 16.
void Menu_BuildTranslation(int top, int bottom)
{
    for (int i = 0; i < 256; i++)
        menu_translation[i] = (uint8_t)i;
    // Rows above 127 run from bright to dark, so they are copied reversed.
    for (int k = 0; k < 16; k++) {
        menu_translation[16 + k] = (uint8_t)(top > 127 ? top + 15 - k : top + k);
        menu_translation[96 + k] = (uint8_t)(bottom > 127 ? bottom + 15 - k : bottom + k);
    }
}

// `width` and `lines` count 8-pixel text cells inside the border, so text belongs at x + 8, y + 8.
// The middle is drawn in columns 16 wide, each taking 2 from `width`: 16 gives 8 columns and puts
// the right edge at x + 8 + 128. An odd width comes out one cell wider.
void Menu_DrawTextBox(int x, int y, int width, int lines)
{
    int cx = x;
    int cy = y;
    Menu_DrawPicture(cx, cy, Draw_CachePic("gfx/box_tl.lmp"));
    PicRecord* p = Draw_CachePic("gfx/box_ml.lmp");
    for (int n = 0; n < lines; n++) {
        cy += 8;
        Menu_DrawPicture(cx, cy, p);
    }
    Menu_DrawPicture(cx, cy + 8, Draw_CachePic("gfx/box_bl.lmp"));
    cx += 8;
    while (width > 0) {
        cy = y;
        Menu_DrawPicture(cx, cy, Draw_CachePic("gfx/box_tm.lmp"));
        p = Draw_CachePic("gfx/box_mm.lmp");
        for (int n = 0; n < lines; n++) {
            cy += 8;
            // The second text line changes the middle picture, and the lines below it keep that
            // one. This is why the picture is chosen afresh at the top of each column.
            if (n == 1)
                p = Draw_CachePic("gfx/box_mm2.lmp");
            Menu_DrawPicture(cx, cy, p);
        }
        Menu_DrawPicture(cx, cy + 8, Draw_CachePic("gfx/box_bm.lmp"));
        width -= 2;
        cx += 16;
    }
    cy = y;
    Menu_DrawPicture(cx, cy, Draw_CachePic("gfx/box_tr.lmp"));
    p = Draw_CachePic("gfx/box_mr.lmp");
    for (int n = 0; n < lines; n++) {
        cy += 8;
        Menu_DrawPicture(cx, cy, p);
    }
    Menu_DrawPicture(cx, cy + 8, Draw_CachePic("gfx/box_br.lmp"));
}

// The track is ten glyphs from x to x + 72 with an end cap on either side. The knob moves over
// those 72 pixels, so 0 puts it on the first piece, 1 on the last and 0.5 at x + 36.
void Menu_DrawSlider(int x, int y, float fraction)
{
    if (!(fraction >= 0))  // also catches a NaN
        fraction = 0;
    if (fraction > 1)
        fraction = 1;
    Menu_DrawGlyph(x - 8, y, 128);
    for (int i = 0; i < 10; i++)
        Menu_DrawGlyph(x + i * 8, y, 129);
    Menu_DrawGlyph(x + 80, y, 130);
    Menu_DrawGlyph(x + (int)(fraction * 72), y, 131);
}

void Menu_DrawOnOff(int x, int y, int flag)
{
    // The colour text colours every glyph from its own markup (white unless told otherwise)
    // and would paint over a colour set beforehand, so green and red go in as markup; the
    // glyphs are modulated by it all the same.
    Draw_SetModulate(1);
    Menu_DrawText(x, y, flag ? "&f0900 on" : "&f9000 off");
    // Colour and modulation are global drawing state: without this reset, whatever is drawn next
    // would still be modulated.
    Draw_SetColour(1, 1, 1, 1);
    Draw_SetModulate(0);
}

int Menu_BlinkGlyph(int base)
{
    return base + (((int)(host_clock * 4)) & 1);
}

// Picks one of six pictures, a new one every tenth of a second: at 1.25 seconds, 12 % 6 + 1 gives
// menudot1. Items are 20 pixels apart starting at y 32, which has to match the spacing in the menu
// pictures.
static void DrawBigCursor(int item)
{
    char name[32];
    snprintf(name, sizeof name, "gfx/menudot%i.lmp", ((int)(host_gameclock * 10)) % 6 + 1);
    Menu_DrawPicture(54, 32 + item * 20, Draw_CachePic(name));
}

void Menu_DrawCentred(const char* path, int y)
{
    PicRecord* p = Draw_CachePic(path);
    Menu_DrawPicture((MENU_WIDTH - p->width) / 2, y, p);
}

void Menu_DrawPlaque() { Menu_DrawPicture(16, 4, Draw_CachePic("gfx/kplaque.lmp")); }

// ---------------------------------------------------------------------------------------
// Shared helpers.

void Menu_Open(MenuScreen screen)
{
    key_dest = KEYDEST_MENU;
    menu_screen = screen;
    menu_enter_sound = 1;
}

// Gives the keys back to the game and forgets the screen. It does not touch the demo loop; MainKey
// restores that itself when Escape leaves the main menu.
void Menu_Close()
{
    key_dest = KEYDEST_GAME;
    menu_screen = MENU_NONE;
}

// Brings any value into 0..count-1, also negative ones: -1 of 5 gives 4, and 5 of 5 gives 0. An
// empty list gives 0 instead of a division by zero, so callers must still check for emptiness
// before they index with the result.
int Menu_Wrap(int value, int count)
{
    if (count <= 0)
        return 0;
    value %= count;
    if (value < 0)
        value += count;
    return value;
}

// One cursor step with the cursor sound; always 1 (the key was taken).
static int StepCursor(int* cursor, int count, int step)
{
    S_LocalSound("misc/menu1.wav");
    *cursor = Menu_Wrap(*cursor + step, count);
    return 1;
}

// Returns 1 when the key was an arrow it handled, so a key handler can stop there, and 0 when the
// handler must look at the key itself.
int Menu_MoveCursor(int key, int* cursor, int count)
{
    if (key == K_UPARROW)
        return StepCursor(cursor, count, -1);
    if (key == K_DOWNARROW)
        return StepCursor(cursor, count, 1);
    return 0;
}

// For lists where left and right have no other use, so they step like up and down. Screens that
// change a value with left and right need Menu_MoveCursor instead.
int Menu_MoveCursorWithSides(int key, int* cursor, int count)
{
    if (key == K_LEFTARROW)
        return StepCursor(cursor, count, -1);
    if (key == K_RIGHTARROW)
        return StepCursor(cursor, count, 1);
    return Menu_MoveCursor(key, cursor, count);
}

// Only queues the command; the connection starts when the command buffer runs it. An address of 63
// characters makes a line of 74 with the command word, quotes and newline, so it fits the 96-byte
// buffer.
static void QueueConnect(const char* address)
{
    // The address may come from a peer (a server-list reply): it must stay one quoted token.
    char safe[64];
    Cmd_ScriptSafeCopy(safe, sizeof safe, address);
    char line[96];
    snprintf(line, sizeof line, "connect \"%s\"\n", safe);
    Cbuf_AddText(line);
}

// ---------------------------------------------------------------------------------------
// Core.

void Menu_OpenMain_f()
{
    // The loop position is saved only on the way in from outside. Coming back from a submenu finds
    // `key_dest` already on the menus; saving again then would overwrite the saved position with
    // the -1 set here.
    if (key_dest != KEYDEST_MENU) {
        saved_demo_index = client_conn.demo_loop_index;
        client_conn.demo_loop_index = -1;
    }
    Menu_Open(MENU_MAIN);
}

void Menu_Main_f() { Menu_OpenMain_f(); }

// What it does depends on who has the keys: the console is toggled, the main menu closes, any
// other menu goes back to the main menu, and from anywhere else the main menu opens.
void Menu_Toggle_f()
{
    menu_enter_sound = 1;
    if (key_dest == KEYDEST_MENU) {
        if (menu_screen == MENU_MAIN) {
            Menu_Close();
            return;
        }
    } else if (key_dest == KEYDEST_CONSOLE) {
        Console_Toggle_f();
        return;
    }
    Menu_OpenMain_f();
}

// Main.
static void MainDraw()
{
    Menu_DrawPlaque();
    Menu_DrawCentred("gfx/ttl_main.lmp", 4);
    Menu_DrawPicture(72, 32, Draw_CachePic("gfx/mainmenu.lmp"));
    Draw_Picture(mouse_cursor_pos.x, mouse_cursor_pos.y, Draw_CachePic("gfx/menudot1.lmp"));
    DrawBigCursor(menu_main_cursor);
}

static void MainKey(int key)
{
    if (Menu_MoveCursor(key, &menu_main_cursor, 5))
        return;
    if (key == K_ESCAPE) {
        Menu_Close();
        client_conn.demo_loop_index = saved_demo_index;
        // The demo loop goes on only if there was one to resume, no demo is still playing and no
        // connection is up; otherwise the next demo would replace what is running.
        if (client_conn.demo_loop_index != -1 && !client_conn.playback &&
            client_conn.state != CONN_CONNECTED)
            CL_PlayNextDemo();
    } else if (key == K_ENTER) {
        menu_enter_sound = 1;
        switch (menu_main_cursor) {
        case 0: Menu_OpenSingleplayer_f(); break;
        case 1: Menu_OpenMultiplayer_f(); break;
        case 2: Menu_OpenOptions_f(); break;
        case 3: Menu_OpenHelp_f(); break;
        case 4: Menu_OpenQuit_f(); break;
        }
    }
}

// Single player.
void Menu_OpenSingleplayer_f() { Menu_Open(MENU_SINGLEPLAYER); }

static void SinglePlayerDraw()
{
    Menu_DrawPlaque();
    Menu_DrawCentred("gfx/ttl_sgl.lmp", 4);
    Menu_DrawPicture(72, 32, Draw_CachePic("gfx/sp_menu.lmp"));
    DrawBigCursor(menu_sp_cursor);
}

static void SinglePlayerKey(int key)
{
    if (Menu_MoveCursor(key, &menu_sp_cursor, 3))
        return;
    if (key == K_ESCAPE) {
        Menu_OpenMain_f();
    } else if (key == K_ENTER) {
        menu_enter_sound = 1;
        if (menu_sp_cursor == 0) {
            // The question comes before anything is changed, so a "no" leaves the menu and the
            // running game as they were.
            if (server_state.active &&
                !SCR_AskYesNo("Are you sure you want to\nstart a new game?\n"))
                return;
            // Hides the menu without resetting `menu_screen`; Menu_DrawCurrent draws nothing once
            // the keys are elsewhere. The commands queued below run in order, so the old game is
            // dropped before the player limit and the map are set.
            key_dest = KEYDEST_GAME;
            if (server_state.active)
                Cbuf_AddText("disconnect\n");
            Cbuf_AddText("maxplayers 1\n");
            Cbuf_AddText("map start\n");
        } else if (menu_sp_cursor == 1) {
            Menu_OpenLoad_f();
        } else {
            Menu_OpenSave_f();
        }
    }
}

// Help.
void Menu_OpenHelp_f()
{
    Menu_Open(MENU_HELP);
    menu_help_page = 0;
}

static void HelpDraw()
{
    char name[32];
    snprintf(name, sizeof name, "gfx/help%i.lmp", menu_help_page);
    Menu_DrawPicture(0, 0, Draw_CachePic(name));
}

static void HelpKey(int key)
{
    if (key == K_ESCAPE) {
        Menu_OpenMain_f();
    } else if (key == K_UPARROW || key == K_RIGHTARROW) {
        menu_enter_sound = 1;
        // Pages run from 0 to 5 and wrap at both ends, matching the pictures help0 to help5 that
        // HelpDraw loads.
        menu_help_page = Menu_Wrap(menu_help_page + 1, 6);
    } else if (key == K_DOWNARROW || key == K_LEFTARROW) {
        menu_enter_sound = 1;
        menu_help_page = Menu_Wrap(menu_help_page - 1, 6);
    }
}

// Multiplayer.
void Menu_OpenMultiplayer_f() { Menu_Open(MENU_MULTIPLAYER); }

static void MultiplayerDraw()
{
    Menu_DrawPlaque();
    Menu_DrawCentred("gfx/p_multi.lmp", 4);
    Menu_DrawPicture(72, 32, Draw_CachePic("gfx/mp_menu.lmp"));
    DrawBigCursor(menu_mp_cursor);
    if (!IpxAvailable() && !TcpAvailable())
        Menu_DrawTextPlain(52, 148, "No Communications Available");
}

static void MultiplayerKey(int key)
{
    if (Menu_MoveCursor(key, &menu_mp_cursor, 3))
        return;
    if (key == K_ESCAPE) {
        Menu_OpenMain_f();
    } else if (key == K_ENTER) {
        menu_enter_sound = 1;
        // Rows 0 and 1 open the same network screen. The difference between joining and hosting
        // lives only in `menu_mp_cursor`, which LanStarting reads later, so the cursor must not be
        // changed in between.
        if (menu_mp_cursor <= 1) {
            if (IpxAvailable() || TcpAvailable())
                Menu_OpenNetwork();
        } else {
            Menu_OpenSetup_f();
        }
    }
}

// Setup.
void Menu_OpenSetup_f()
{
    Menu_Open(MENU_SETUP);
    snprintf(menu_setup_name, sizeof menu_setup_name, "%s", cl_name.text);
    snprintf(menu_setup_hostname, sizeof menu_setup_hostname, "%s", hostname.text);
    int colour = (int)cl_color.value;
    menu_setup_shirt = setup_old_shirt = (colour >> 4) & 15;
    menu_setup_pants = setup_old_pants = colour & 15;
}

static void SetupDraw()
{
    static const int rows[5] = {40, 56, 80, 104, 140};
    Menu_DrawPlaque();
    Menu_DrawCentred("gfx/p_multi.lmp", 4);
    Menu_DrawText(64, 40, "Hostname");
    Menu_DrawTextBox(160, 32, 16, 1);
    Menu_DrawText(168, 40, menu_setup_hostname);
    Menu_DrawText(64, 56, "Your name");
    Menu_DrawTextBox(160, 48, 16, 1);
    Menu_DrawText(168, 56, menu_setup_name);
    Menu_DrawText(64, 80, "Shirt color");
    Menu_DrawText(64, 104, "Pants color");
    Menu_DrawTextBox(64, 132, 14, 1);
    Menu_DrawText(72, 140, "Accept Changes");
    Menu_DrawPicture(160, 64, Draw_CachePic("gfx/bigbox.lmp"));
    Menu_BuildTranslation(menu_setup_shirt * 16, menu_setup_pants * 16);
    Menu_DrawTranslatedPicture(172, 72, Draw_CachePic("gfx/menuplyr.lmp"));
    int row = Menu_Wrap(menu_setup_cursor, 5);
    Menu_DrawGlyph(56, rows[row], Menu_BlinkGlyph(12));
    // The text caret stands one cell after the last character: three characters put it at 168 + 24
    // = 192.
    if (row == 0)
        Menu_DrawGlyph(168 + 8 * (int)strlen(menu_setup_hostname), rows[0], Menu_BlinkGlyph(10));
    if (row == 1)
        Menu_DrawGlyph(168 + 8 * (int)strlen(menu_setup_name), rows[1], Menu_BlinkGlyph(10));
}

// The result may briefly be -1 or 14. SetupKey brings both colours back into range at its end, so
// it must not return early after calling this.
static void SetupChangeColour(int direction)
{
    S_LocalSound("misc/menu3.wav");
    if (menu_setup_cursor == 2)
        menu_setup_shirt += direction;
    else if (menu_setup_cursor == 3)
        menu_setup_pants += direction;
}

static void SetupKey(int key)
{
    // The text a typed character or backspace edits; null on the colour and accept rows. It is
    // taken from the cursor before this key moves it, which does no harm because a cursor key
    // edits no text.
    char* field = menu_setup_cursor == 0 ? menu_setup_hostname
                  : menu_setup_cursor == 1 ? menu_setup_name
                                           : nullptr;
    if (Menu_MoveCursor(key, &menu_setup_cursor, 5)) {
    } else if (key == K_ESCAPE) {
        Menu_OpenMultiplayer_f();
    } else if (key == K_LEFTARROW || key == K_RIGHTARROW) {
        if (menu_setup_cursor == 2 || menu_setup_cursor == 3)
            SetupChangeColour(key == K_LEFTARROW ? -1 : 1);
    } else if (key == K_ENTER) {
        if (menu_setup_cursor == 2 || menu_setup_cursor == 3) {
            SetupChangeColour(1);
        } else if (menu_setup_cursor == 4) {
            // Only changed settings are sent. The name travels as command text and needs the
            // script-safe copy inside its quotes, while the host name is set directly as a cvar
            // and is not parsed as a command.
            if (strcmp(cl_name.text, menu_setup_name) != 0) {
                char safe[MENU_SETUP_TEXT];
                Cmd_ScriptSafeCopy(safe, sizeof safe, menu_setup_name);
                char line[64];
                snprintf(line, sizeof line, "name \"%s\"\n", safe);
                Cbuf_AddText(line);
            }
            if (strcmp(hostname.text, menu_setup_hostname) != 0)
                Cvar_Set("hostname", menu_setup_hostname);
            if (menu_setup_shirt != setup_old_shirt || menu_setup_pants != setup_old_pants) {
                char line[32];
                snprintf(line, sizeof line, "color %i %i\n", menu_setup_shirt, menu_setup_pants);
                Cbuf_AddText(line);
            }
            menu_enter_sound = 1;
            Menu_OpenMultiplayer_f();
        }
    } else if (key == K_BACKSPACE) {
        if (field && field[0])
            field[strlen(field) - 1] = 0;
    } else if (key >= 32 && key <= 126 && field) {
        size_t length = strlen(field);
        // Stops at 15 characters, which also matches the 16 cells of the text box with one left
        // for the caret.
        if (length < SETUP_CHARS) {
            field[length] = (char)key;
            field[length + 1] = 0;
        }
    }
    // Runs after every key and keeps both colours in 0..13 with wrap-around: right from 13 gives
    // 0, left from 0 gives 13.
    if (menu_setup_shirt > 13)
        menu_setup_shirt = 0;
    if (menu_setup_shirt < 0)
        menu_setup_shirt = 13;
    if (menu_setup_pants > 13)
        menu_setup_pants = 0;
    if (menu_setup_pants < 0)
        menu_setup_pants = 13;
}

// Network selection: positions 0 and 1 (serial and modem links) never exist here.
static int NetItemAvailable(int item)
{
    if (item == 2)
        return IpxAvailable();
    if (item == 3)
        return TcpAvailable();
    return 0;
}

// Moves in the given direction until it meets a usable transport. With only TCP present, a step
// from 3 passes 0, 1 and 2 and returns to 3 on the fourth try.
static void NetworkStep(int direction)
{
    S_LocalSound("misc/menu1.wav");
    // At most one full round: with no transport at all the cursor stops instead of spinning.
    for (int tries = 0; tries < 4; tries++) {
        menu_net_cursor = Menu_Wrap(menu_net_cursor + direction, 4);
        if (NetItemAvailable(menu_net_cursor))
            break;
    }
}

void Menu_OpenNetwork()
{
    Menu_Open(MENU_NETWORK);
    if (menu_net_cursor < 0 || menu_net_cursor >= 4)
        menu_net_cursor = 0;
    // Steps back one and then forward, so the old choice is tested first and kept if its transport
    // is still available. From 3 it goes to 2 and then to 3 again. From 0 it goes to -1, which
    // NetworkStep wraps.
    menu_net_cursor--;
    NetworkStep(1);
}

static void NetworkDraw()
{
    static const char* const help[4][4] = {
        {"", "", "", ""},
        {"", "", "", ""},
        {" Novell network LANs    ", " or Windows 95 DOS-box. ", "                        ",
         "(LAN=Local Area Network)"},
        {" Commonly used to play  ", " over the Internet, but ", " also used on a Local   ",
         " Area Network.          "},
    };
    Menu_DrawPlaque();
    Menu_DrawCentred("gfx/p_multi.lmp", 4);
    Menu_DrawPicture(72, 70, Draw_CachePic(IpxAvailable() ? "gfx/netmen3.lmp" : "gfx/dim_ipx.lmp"));
    Menu_DrawPicture(72, 89, Draw_CachePic(TcpAvailable() ? "gfx/netmen4.lmp" : "gfx/dim_tcp.lmp"));
    int item = Menu_Wrap(menu_net_cursor, 4);
    Menu_DrawTextBox(56, 134, 24, 4);
    for (int line = 0; line < 4; line++)
        Menu_DrawText(64, 142 + 8 * line, help[item][line]);
    DrawBigCursor(item);
}

static void NetworkKey(int key)
{
    if (key == K_UPARROW) {
        NetworkStep(-1);
    } else if (key == K_DOWNARROW) {
        NetworkStep(1);
    } else if (key == K_ESCAPE) {
        Menu_OpenMultiplayer_f();
    } else if (key == K_ENTER) {
        menu_enter_sound = 1;
        if (NetItemAvailable(menu_net_cursor))
            Menu_OpenLanConfig();
    }
}

// LAN configuration.
static int LanStarting() { return menu_mp_cursor == 1; }
static int LanTcp() { return menu_net_cursor == 3; }

void Menu_OpenLanConfig()
{
    Menu_Open(MENU_LAN);
    // Only the first visit chooses a row: joining over TCP starts in the address line, everything
    // else on the row of the action. Later visits keep the row they were left on.
    if (menu_lan_cursor == -1)
        menu_lan_cursor = (!LanStarting() && LanTcp()) ? 2 : 1;
    // Row 2 is the join address, which is not drawn when hosting. A cursor left there from an
    // earlier join has to be moved off it.
    if (LanStarting() && menu_lan_cursor == 2)
        menu_lan_cursor = 1;
    // Each visit starts again from the default port, so a port typed earlier is forgotten by the
    // screen. The old failure text is cleared too, so LanDraw shows only a reason set after this
    // call.
    menu_lan_port = net_default_port;
    snprintf(menu_lan_port_text, sizeof menu_lan_port_text, "%u", (unsigned)menu_lan_port);
    menu_return_on_error = 0;
    menu_return_reason[0] = 0;
}

static void LanDraw()
{
    static const int rows[3] = {72, 92, 124};
    PicRecord* title = Draw_CachePic("gfx/p_multi.lmp");
    int basex = (MENU_WIDTH - title->width) / 2;
    Menu_DrawPlaque();
    Menu_DrawPicture(basex, 4, title);
    char line[64];
    snprintf(line, sizeof line, "%s - %s", LanStarting() ? "New Game" : "Join Game",
             LanTcp() ? "TCP/IP" : "IPX");
    Menu_DrawText(basex, 32, line);
    Menu_DrawText(basex + 8, 52, "Address:");
    Menu_DrawText(basex + 80, 52, LanTcp() ? net_tcpip_address_text : net_ipx_address_text);
    Menu_DrawText(basex + 8, 72, "Port");
    Menu_DrawTextBox(basex + 72, 64, 6, 1);
    Menu_DrawText(basex + 80, 72, menu_lan_port_text);
    if (LanStarting()) {
        Menu_DrawTextBox(basex + 8, 84, 2, 1);
        Menu_DrawText(basex + 16, 92, "OK");
    } else {
        Menu_DrawText(basex + 8, 92, "Search for local games...");
        Menu_DrawText(basex + 8, 108, "Join game at:");
        Menu_DrawTextBox(basex + 16, 116, 22, 1);
        Menu_DrawText(basex + 24, 124, menu_lan_join_text);
    }
    int row = Menu_Wrap(menu_lan_cursor, 3);
    Menu_DrawGlyph(basex, rows[row], Menu_BlinkGlyph(12));
    if (row == 0)
        Menu_DrawGlyph(basex + 80 + 8 * (int)strlen(menu_lan_port_text), rows[0], Menu_BlinkGlyph(10));
    if (row == 2)
        Menu_DrawGlyph(basex + 24 + 8 * (int)strlen(menu_lan_join_text), rows[2], Menu_BlinkGlyph(10));
    if (menu_return_reason[0])
        Menu_DrawTextPlain(basex + 8, 148, menu_return_reason);
}

// The port takes effect at once, whereas "stopdemo" waits in the command buffer ahead of whatever
// the caller queues next.
static void ApplyNetConfig()
{
    Cbuf_AddText("stopdemo\n");
    net_hostport = menu_lan_port;
}

static void LanKey(int key)
{
    if (menu_lan_cursor < 0 || menu_lan_cursor > 2)
        menu_lan_cursor = 0;
    if (Menu_MoveCursor(key, &menu_lan_cursor, 3)) {
    } else if (key == K_ESCAPE) {
        Menu_OpenNetwork();
    } else if (key == K_ENTER) {
        // Enter on the port row does nothing. Row 1 goes on to the game options or the search, row
        // 2 connects to the typed address.
        if (menu_lan_cursor != 0) {
            menu_enter_sound = 1;
            ApplyNetConfig();
            if (menu_lan_cursor == 1) {
                if (LanStarting())
                    Menu_OpenGameOptions();
                else
                    Menu_OpenSearch();
            } else {
                // The return screen and the flag are recorded before the menus close, because
                // Menu_Close resets `menu_screen` and the origin of the attempt would be lost.
                menu_return_screen = MENU_LAN;
                menu_return_on_error = 1;
                Menu_Close();
                QueueConnect(menu_lan_join_text);
            }
        }
    } else if (key == K_BACKSPACE) {
        char* text = menu_lan_cursor == 0 ? menu_lan_port_text
                     : menu_lan_cursor == 2 ? menu_lan_join_text
                                            : nullptr;
        if (text && text[0])
            text[strlen(text) - 1] = 0;
    } else if (key >= 32 && key <= 126) {
        if (menu_lan_cursor == 2) {
            size_t length = strlen(menu_lan_join_text);
            if (length < LAN_JOIN_CHARS) {
                menu_lan_join_text[length] = (char)key;
                menu_lan_join_text[length + 1] = 0;
            }
        } else if (menu_lan_cursor == 0 && key >= '0' && key <= '9') {
            size_t length = strlen(menu_lan_port_text);
            if (length < LAN_PORT_DIGITS) {
                menu_lan_port_text[length] = (char)key;
                menu_lan_port_text[length + 1] = 0;
            }
        }
    }
    // When hosting, the cursor may not rest on row 2, though it steps through three rows. Up from
    // row 0 wraps to 2 and is sent on to 1; down from row 1 reaches 2 and is sent on to 0.
    if (LanStarting() && menu_lan_cursor == 2)
        menu_lan_cursor = key == K_UPARROW ? 1 : 0;
    // The text is rebuilt from the accepted number after every key, so a digit that takes the port
    // past 65535 disappears at once: typing 9 after "6553" makes 65539, which is refused, and the
    // line shows "6553" again.
    int port = COM_ParseInt(menu_lan_port_text);
    if (port >= 0 && port < 65536)
        menu_lan_port = port;
    snprintf(menu_lan_port_text, sizeof menu_lan_port_text, "%u", (unsigned)menu_lan_port);
}

// Game options.
static const MenuLevel base_levels[] = {
    {"start", "Entrance"},
    {"k1m1", "Slipgate Yard"}, {"k1m2", "Iron Keep"}, {"k1m3", "Pump Station"},
    {"k1m4", "Sunken Vault"}, {"k1m5", "Gear Hall"}, {"k1m6", "Cinder Run"},
    {"k1m7", "Lower Works"}, {"k1m8", "Tin Chapel"},
    {"k2m1", "Ash Gate"}, {"k2m2", "Marrow Pits"}, {"k2m3", "Bone Cloister"},
    {"k2m4", "Salt Mines"}, {"k2m5", "Rust Court"}, {"k2m6", "Thorn Stair"},
    {"k2m7", "Black Orchard"},
    {"k3m1", "Glass Fort"}, {"k3m2", "Howling Span"}, {"k3m3", "Deep Cistern"},
    {"k3m4", "Broken Clock"}, {"k3m5", "Lantern Hold"}, {"k3m6", "Silt Harbour"},
    {"k3m7", "Ember Crypt"}, {"k3m8", "Hollow Crown"},
    {"k4m1", "Stone Garden"}, {"k4m2", "Wyrm Tunnels"}, {"k4m3", "Grey Bastion"},
    {"k4m4", "Moss Temple"}, {"k4m5", "Quiet Forge"}, {"k4m6", "Storm Tower"},
    {"k4m7", "Last Altar"},
    {"dm1", "Pit Arena"}, {"dm2", "Twin Halls"}, {"dm3", "Reactor"}, {"dm4", "Catwalks"},
    {"dm5", "Courtyard"}, {"dm6", "Long Bridge"},
    {"end", "The Core"},
};
// Each entry is a title, the index of its first level and its number of levels. The ranges follow
// one another through the level table, so inserting a level means correcting the counts and every
// later start index.
static const MenuEpisode base_episodes[] = {
    {"Welcome to Kelvo", 0, 1}, {"First Descent", 1, 8}, {"The Ash Lands", 9, 7},
    {"Drowned Realm", 16, 8}, {"Old Stone", 24, 7}, {"Deathmatch Arena", 31, 6},
    {"Final Level", 37, 1},
};
static const MenuLevel vexmoor_levels[] = {
    {"v1m1", "Moor Gate"}, {"v1m2", "Reed Fort"}, {"v1m3", "Mire Halls"},
    {"v2m1", "Peat Works"}, {"v2m2", "Bog Lantern"}, {"v2m3", "Heron Keep"},
    {"v3m1", "Fen Chapel"}, {"v3m2", "Mist Vault"}, {"v3m3", "Willow Stair"},
    {"v4m1", "Black Pool"}, {"v4m2", "Eel Canals"}, {"v4m3", "Sedge Tower"},
    {"v5m1", "Drowned Mill"}, {"v5m2", "Mud Throne"},
    {"vdm1", "Marsh Arena"}, {"vdm2", "Stilt Town"}, {"vdm3", "Sink Hole"},
    {"vend", "Heart of the Moor"},
};
static const MenuEpisode vexmoor_episodes[] = {
    {"Moor", 0, 3}, {"Bog", 3, 3}, {"Fen", 6, 3}, {"Pool", 9, 3}, {"Mill", 12, 2},
    {"Deathmatch", 14, 4},
};
static const MenuLevel skarn_levels[] = {
    {"s1m1", "Cliff Road"}, {"s1m2", "Gull Watch"}, {"s1m3", "Storm Cape"},
    {"s1m4", "Wreck Cove"}, {"s1m5", "Lighthouse"},
    {"s2m1", "Ice Shelf"}, {"s2m2", "Frost Hall"}, {"s2m3", "Rime Caves"},
    {"s2m4", "Glacier Keep"},
    {"s3m1", "Basalt Steps"}, {"s3m2", "Lava Tubes"}, {"s3m3", "Ember Throne"},
    {"s3m4", "Smoke Spire"},
    {"sdm1", "Skerry"}, {"sdm2", "Fjord"}, {"sdm3", "Crag"}, {"sdm4", "Tarn"},
};
static const MenuEpisode skarn_episodes[] = {
    {"The Coast", 0, 5}, {"The Ice", 5, 4}, {"The Fire", 9, 4}, {"Deathmatch", 13, 4},
};
// Menu_Levels and Menu_Episodes return these sizes as written-out numbers. The checks stop the
// build when a table grows or shrinks, as a reminder to change the number there too.
static_assert(sizeof base_levels / sizeof base_levels[0] == 38);
static_assert(sizeof base_episodes / sizeof base_episodes[0] == 7);
static_assert(sizeof vexmoor_levels / sizeof vexmoor_levels[0] == 18);
static_assert(sizeof vexmoor_episodes / sizeof vexmoor_episodes[0] == 6);
static_assert(sizeof skarn_levels / sizeof skarn_levels[0] == 17);
static_assert(sizeof skarn_episodes / sizeof skarn_episodes[0] == 4);

const MenuLevel* Menu_Levels(int* count)
{
    if (com_vexmoor_mode) {
        *count = 18;
        return vexmoor_levels;
    }
    if (com_skarn_mode) {
        *count = 17;
        return skarn_levels;
    }
    *count = 38;
    return base_levels;
}

const MenuEpisode* Menu_Episodes(int* count)
{
    if (com_vexmoor_mode) {
        *count = 6;
        return vexmoor_episodes;
    }
    if (com_skarn_mode) {
        *count = 4;
        return skarn_episodes;
    }
    *count = 7;
    return base_episodes;
}

// The base game offers one choice beyond its table, the "Extra Maps" entry, so 7 episodes give 8
// choices. This count is for stepping the cursor only; indexing the table with the last choice
// would run past its end.
int Menu_EpisodeChoices()
{
    int count;
    Menu_Episodes(&count);
    return (com_vexmoor_mode || com_skarn_mode) ? count : count + 1;
}

// True when the choice is the one just after the table, 7 in the base game. Code that reads an
// episode must ask this first, since wrapping 7 would silently give episode 0.
static int OnExtraMaps()
{
    int count;
    Menu_Episodes(&count);
    return !com_vexmoor_mode && !com_skarn_mode && menu_episode == count;
}

static int LevelChoices()
{
    if (OnExtraMaps())
        return menu_extra_map_count;
    int count;
    const MenuEpisode* episodes = Menu_Episodes(&count);
    return episodes[Menu_Wrap(menu_episode, count)].level_count;
}

// Must not be used for the extra maps. The index is the episode's start plus the level within it:
// episode 2 with level 3 gives 9 + 3 = 12, the map "k2m4". Both parts are wrapped, so a stale
// level number stays inside its episode.
static const MenuLevel* ChosenLevel()
{
    int level_count, episode_count;
    const MenuLevel* levels = Menu_Levels(&level_count);
    const MenuEpisode* episodes = Menu_Episodes(&episode_count);
    const MenuEpisode& episode = episodes[Menu_Wrap(menu_episode, episode_count)];
    int index = episode.first_level + Menu_Wrap(menu_level, episode.level_count);
    return &levels[index];
}

// An empty string means there is nothing to start, which happens when "Extra Maps" is chosen and
// none were found. The text belongs to the tables or to `menu_extra_maps`, so callers must not
// free it.
const char* Menu_ChosenMap()
{
    if (OnExtraMaps()) {
        if (menu_level < 0 || menu_level >= menu_extra_map_count)
            return "";
        return menu_extra_maps[menu_level];
    }
    return ChosenLevel()->map;
}

void Menu_OpenGameOptions()
{
    Menu_Open(MENU_GAMEOPTIONS);
    // The first visit takes the current client limit. If that is below 2, as after a single-player
    // game, the full slot limit is offered instead.
    if (menu_max_players == 0)
        menu_max_players = server_persistent.max_clients;
    if (menu_max_players < 2)
        menu_max_players = server_persistent.slot_limit;
}

static int TeamplayMax() { return com_skarn_mode ? 6 : 2; }

// Changes the value on the cursor's row; row 0, "begin game", has no case. Apart from the player
// count, episode and level, which are menu variables, the settings are written straight to their
// cvars and so stay changed even if no game is started.
void Menu_GameOptionsChange(int direction)
{
    switch (menu_gameopt_cursor) {
    case 1:
        menu_max_players += direction;
        // Going past the slot limit puts the count back and starts the note that GameOptionsDraw
        // shows for NOTE_SECONDS.
        if (menu_max_players > server_persistent.slot_limit) {
            menu_max_players = server_persistent.slot_limit;
            menu_note_shown = 1;
            menu_note_time = host_clock;
        }
        if (menu_max_players < 2)
            menu_max_players = 2;
        break;
    case 2:
        Cvar_SetNumber("coop", coop.value ? 0 : 1);
        break;
    case 3: {
        int value = (int)teamplay.value + direction;
        // Wraps through 0, which is "Off": up from the highest mode gives 0, down from 0 gives the
        // highest mode.
        if (value > TeamplayMax())
            value = 0;
        else if (value < 0)
            value = TeamplayMax();
        Cvar_SetNumber("teamplay", (float)value);
        break;
    }
    case 4: {
        int value = (int)skill.value + direction;
        // Unlike the rows around it, the skill stops at its ends instead of wrapping, so another
        // step up from 3 stays at 3.
        if (value > 3)
            value = 3;
        if (value < 0)
            value = 0;
        Cvar_SetNumber("skill", (float)value);
        break;
    }
    case 5: {
        // Moves in tens and wraps between 0 and 100, where 0 is shown as "none": 100 plus 10 gives
        // 0, and 0 minus 10 gives 100. The time limit below works alike in steps of 5 up to 60.
        int value = (int)fraglimit.value + 10 * direction;
        if (value > 100)
            value = 0;
        if (value < 0)
            value = 100;
        Cvar_SetNumber("fraglimit", (float)value);
        break;
    }
    case 6: {
        int value = (int)timelimit.value + 5 * direction;
        if (value > 60)
            value = 0;
        if (value < 0)
            value = 60;
        Cvar_SetNumber("timelimit", (float)value);
        break;
    }
    case 7:
        menu_episode = Menu_Wrap(menu_episode + direction, Menu_EpisodeChoices());
        // Episodes differ in length, so the old level number may not exist in the new one.
        menu_level = 0;
        break;
    case 8:
        // With no extra maps there is nothing to step over: the level stays 0.
        menu_level = Menu_Wrap(menu_level + direction, LevelChoices());
        break;
    }
}

static void GameOptionsDraw()
{
    // One height per cursor row, nine in all, matching the 9 that GameOptionsKey passes to
    // Menu_MoveCursor. The step from 96 to 112 leaves a blank line before the episode.
    static const int rows[9] = {40, 56, 64, 72, 80, 88, 96, 112, 120};
    char line[64];
    Menu_DrawPlaque();
    Menu_DrawCentred("gfx/p_multi.lmp", 4);
    Menu_DrawTextBox(152, 32, 10, 1);
    Menu_DrawText(160, 40, "begin game");
    Menu_DrawText(0, 56, "      Max players");
    snprintf(line, sizeof line, "%i", menu_max_players);
    Menu_DrawText(160, 56, line);
    Menu_DrawText(0, 64, "        Game Type");
    Menu_DrawText(160, 64, coop.value ? "Cooperative" : "Deathmatch");
    Menu_DrawText(0, 72, "        Teamplay");
    int team_mode = (int)teamplay.value;
    const char* team_text = "Off";
    if (com_skarn_mode) {
        static const char* const names[] = {"No Friendly Fire", "Friendly Fire", "Tag",
                                            "Capture the Flag", "One Flag CTF", "Three Team CTF"};
        // The names start at mode 1, hence the index minus 1. Mode 0 and values outside 1..6 keep
        // the text "Off".
        if (team_mode >= 1 && team_mode <= 6)
            team_text = names[team_mode - 1];
    } else if (team_mode == 1) {
        team_text = "No Friendly Fire";
    } else if (team_mode == 2) {
        team_text = "Friendly Fire";
    }
    Menu_DrawText(160, 72, team_text);
    Menu_DrawText(0, 80, "            Skill");
    int level = (int)skill.value;
    Menu_DrawText(160, 80, level == 0   ? "Easy difficulty"
                           : level == 1 ? "Normal difficulty"
                           : level == 2 ? "Hard difficulty"
                                        : "Nightmare difficulty");
    Menu_DrawText(0, 88, "       Frag Limit");
    int frags = (int)fraglimit.value;
    if (frags == 0)
        snprintf(line, sizeof line, "none");
    else
        snprintf(line, sizeof line, "%i frags", frags);
    Menu_DrawText(160, 88, line);
    Menu_DrawText(0, 96, "       Time Limit");
    int minutes = (int)timelimit.value;
    if (minutes == 0)
        snprintf(line, sizeof line, "none");
    else
        snprintf(line, sizeof line, "%i minutes", minutes);
    Menu_DrawText(160, 96, line);
    Menu_DrawText(0, 112, "         Episode");
    Menu_DrawText(0, 120, "           Level");
    if (OnExtraMaps()) {
        Menu_DrawText(160, 112, "Extra Maps");
        Menu_DrawText(160, 120, "Extra Map");
        Menu_DrawText(160, 128, Menu_ChosenMap());
    } else {
        int count;
        const MenuEpisode* episodes = Menu_Episodes(&count);
        Menu_DrawText(160, 112, episodes[Menu_Wrap(menu_episode, count)].description);
        const MenuLevel* level = ChosenLevel();
        Menu_DrawText(160, 120, level->description);
        Menu_DrawText(160, 128, level->map);
    }
    Menu_DrawGlyph(144, rows[Menu_Wrap(menu_gameopt_cursor, 9)], Menu_BlinkGlyph(12));
    if (menu_note_shown) {
        // The note times itself out while drawing: after five seconds the flag is cleared and the
        // box is no longer drawn.
        if (host_clock - menu_note_time < NOTE_SECONDS) {
            Menu_DrawTextBox(56, 138, 24, 4);
            Menu_DrawText(64, 146, "  More than 4 players   ");
            Menu_DrawText(64, 154, " requires using command ");
            Menu_DrawText(64, 162, "line parameters; please ");
            Menu_DrawText(64, 170, "   see techinfo.txt.    ");
        } else {
            menu_note_shown = 0;
        }
    }
}

static void GameOptionsKey(int key)
{
    if (Menu_MoveCursor(key, &menu_gameopt_cursor, 9))
        return;
    if (key == K_ESCAPE) {
        Menu_OpenNetwork();
    } else if (key == K_LEFTARROW || key == K_RIGHTARROW) {
        if (menu_gameopt_cursor >= 1) {
            S_LocalSound("misc/menu3.wav");
            Menu_GameOptionsChange(key == K_LEFTARROW ? -1 : 1);
        }
    } else if (key == K_ENTER) {
        S_LocalSound("misc/menu2.wav");
        // On every row but the first, Enter acts like the right arrow and the handler ends. Only
        // row 0 goes on to start the game.
        if (menu_gameopt_cursor != 0) {
            Menu_GameOptionsChange(1);
            return;
        }
        const char* map = Menu_ChosenMap();
        if (!map[0])
            return;  // "Extra Maps" with none found: nothing to start
        // The queued commands run in this order: the old game ends, the player limit is set and
        // the map is loaded last, under the new settings.
        if (server_state.active)
            Cbuf_AddText("disconnect\n");
        Cbuf_AddText("listen 0\n");
        char line[64];
        snprintf(line, sizeof line, "maxplayers %u\n", (unsigned)menu_max_players);
        Cbuf_AddText(line);
        SCR_ShowLoadingPlaque();
        snprintf(line, sizeof line, "map %s\n", map);
        Cbuf_AddText(line);
    }
}

// Server search.
void Menu_OpenSearch()
{
    key_dest = KEYDEST_MENU;
    menu_screen = MENU_SEARCH;
    net_search_silent = 1;
    net_search_local = 0;
    menu_search_complete = 0;
    NET_ServerSearch_f();
}

// Drawing also drives the search: while it runs, each draw polls the network, so it advances only
// while this screen is drawn. Afterwards a non-empty result opens the server list at once; an
// empty one shows the message for three seconds and goes back to the LAN screen.
static void SearchDraw()
{
    Menu_DrawCentred("gfx/p_multi.lmp", 4);
    Menu_DrawTextBox(108, 32, 12, 1);
    Menu_DrawText(116, 40, "Searching...");
    if (net_searching) {
        NET_RunPollProcedures();
        return;
    }
    if (!menu_search_complete) {
        // Done once per search, so the three seconds count from the first draw after the search
        // ended and not from the latest one.
        menu_search_complete = 1;
        menu_search_complete_time = host_clock;
    }
    if (net_serverlistcount > 0) {
        Menu_OpenServerList();
        return;
    }
    Menu_DrawTextPlain(72, 64, "No Kelvo servers found");
    if (host_clock - menu_search_complete_time >= SEARCH_RETURN_SECONDS)
        Menu_OpenLanConfig();
}

// Keys are ignored on purpose of the table entry alone; the search screen is left by SearchDraw
// when the search is over.
static void SearchKey(int) {}

// Server list.
static int ServerCount()
{
    // Brings the count into 0..NET_SERVERLIST_SIZE, so the loops and the cursor never index
    // outside the array, whatever the shared counter holds.
    if (net_serverlistcount < 0)
        return 0;
    return net_serverlistcount > NET_SERVERLIST_SIZE ? NET_SERVERLIST_SIZE : net_serverlistcount;
}

void Menu_OpenServerList()
{
    Menu_Open(MENU_SERVERLIST);
    menu_serverlist_cursor = 0;
    menu_return_on_error = 0;
    menu_return_reason[0] = 0;
    menu_serverlist_sorted = 0;
}

// Names come from other hosts: compare at most the field, whether terminated or not.
static int NameBelow(const ServerListEntry& a, const ServerListEntry& b)
{
    return strncmp(a.name, b.name, sizeof a.name) < 0;
}

// Sorts the shared array itself, so the cursor row and the array index stay the same thing. It
// compares every pair and swaps, which is enough for a short list, and the flag keeps it from
// running again on every draw.
static void SortServerList()
{
    int count = ServerCount();
    if (menu_serverlist_sorted || count <= 1)
        return;
    for (int i = 0; i < count; i++)
        for (int j = i + 1; j < count; j++)
            if (NameBelow(net_serverlist[j], net_serverlist[i]))
                std::swap(net_serverlist[j], net_serverlist[i]);
    menu_serverlist_sorted = 1;
}

static void ServerListDraw()
{
    SortServerList();
    Menu_DrawCentred("gfx/p_multi.lmp", 4);
    int count = ServerCount();
    for (int n = 0; n < count; n++) {
        const ServerListEntry& entry = net_serverlist[n];
        char line[64];
        // The precision in %.15s limits how much of each name is read and shown, so long names
        // cannot push the columns apart. An entry with a `max_users` of 0 is listed without its
        // user counts.
        if (entry.max_users)
            snprintf(line, sizeof line, "%-15.15s %-15.15s %2u/%2u\n", entry.name, entry.map,
                     (unsigned)entry.users, (unsigned)entry.max_users);
        else
            snprintf(line, sizeof line, "%-15.15s %-15.15s\n", entry.name, entry.map);
        Menu_DrawText(16, 32 + 8 * n, line);
    }
    Menu_DrawGlyph(0, 32 + 8 * menu_serverlist_cursor, Menu_BlinkGlyph(12));
    if (menu_return_reason[0])
        Menu_DrawTextPlain(16, 148, menu_return_reason);
}

static void ServerListKey(int key)
{
    int count = ServerCount();
    if (Menu_MoveCursorWithSides(key, &menu_serverlist_cursor, count))
        return;
    if (key == K_ESCAPE) {
        Menu_OpenLanConfig();
    } else if (key == K_SPACE) {
        Menu_OpenSearch();
    } else if (key == K_ENTER) {
        S_LocalSound("misc/menu2.wav");
        // With an empty list the cursor is still 0, so this check is what keeps Enter from reading
        // an entry that does not exist.
        if (menu_serverlist_cursor < 0 || menu_serverlist_cursor >= count)
            return;
        menu_return_screen = MENU_SERVERLIST;
        menu_return_on_error = 1;
        menu_serverlist_sorted = 0;
        Menu_Close();
        // One byte larger than the field and always terminated, so an address that fills its field
        // completely is still a proper string.
        char address[sizeof net_serverlist[0].address_text + 1];
        memcpy(address, net_serverlist[menu_serverlist_cursor].address_text, sizeof address - 1);
        address[sizeof address - 1] = 0;
        QueueConnect(address);
    }
}

// Quit.
static const char* const quit_messages[8][4] = {
    {"  I pity the fool who   ", "   tries to quit this   ", "         game.          ", "                        "},
    {"                        ", "    There is no lame    ", "     excuses allowed    ", "                        "},
    {"                        ", "    Don't quit......    ", "    I don't suck.       ", "                        "},
    {"                        ", "      If you leave,     ", "   you'll be branded a  ", "       QUITTER!         "},
    {"                        ", "      if (y)            ", "     self.netname =     ", "       'loser'          "},
    {"                        ", "       Not enough!      ", "   Go kill some more!   ", "                        "},
    {"                        ", " I am not through with  ", "        you yet.        ", "                        "},
    {"      Poll results:     ", "      0% say yes        ", "      100% say no       ", "                        "},
};

void Menu_OpenQuit_f()
{
    // Only a quit box that is really showing is left alone; one left behind when keys went
    // elsewhere is opened again, so the quit command always reaches a question.
    if (menu_screen == MENU_QUIT && key_dest == KEYDEST_MENU)
        return;
    // Remembers whether a menu was open, so that "no" can return to it. If the game or the console
    // had the keys, "no" closes the menus instead.
    menu_quit_was_up = key_dest == KEYDEST_MENU && menu_screen != MENU_QUIT;
    menu_quit_previous = menu_quit_was_up ? menu_screen : MENU_NONE;
    Menu_Open(MENU_QUIT);
    // Keeps the low three bits, 0..7, one for each of the eight messages.
    menu_quit_message = Rng_Next() & 7;
}

static void QuitDraw()
{
    // Draws the earlier screen first, so the box appears on top of it. Menu_DrawCurrent works from
    // `menu_screen`, which is therefore switched for the length of the call. Excluding MENU_QUIT
    // matters: this function would otherwise call itself without end.
    if (menu_quit_was_up && menu_quit_previous != MENU_NONE && menu_quit_previous != MENU_QUIT) {
        menu_screen = menu_quit_previous;
        menu_nested_draw = 1;
        Menu_DrawCurrent();
        // Also overrides a screen change made by the nested draw, as SearchDraw can do, so the
        // question stays up until it is answered.
        menu_screen = MENU_QUIT;
    }
    Menu_DrawTextBox(56, 76, 24, 4);
    for (int line = 0; line < 4; line++)
        Menu_DrawText(64, 84 + 8 * line, quit_messages[menu_quit_message & 7][line]);
}

static void QuitKey(int key)
{
    if (key == K_ESCAPE || key == 'n' || key == 'N') {
        if (menu_quit_was_up && menu_quit_previous != MENU_NONE) {
            // Goes back without the screen's open function, so its text and cursor are as they
            // were before the question.
            menu_screen = menu_quit_previous;
            menu_enter_sound = 1;
        } else {
            Menu_Close();
        }
    } else if (key == 'y' || key == 'Y') {
        key_dest = KEYDEST_CONSOLE;
        // The answer comes from the local keyboard, whatever line ran last.
        cmd_origin = CMDORIGIN_LOCAL;
        if (host_hooks.quit_request)
            host_hooks.quit_request();
    }
}

// ---------------------------------------------------------------------------------------
// The screen table.

struct ScreenOps {
    void (*draw)();
    void (*key)(int key);
};

// Indexed by the value of MenuScreen, so the order here must follow the enumeration exactly. The
// array size catches too many entries, but not two that are swapped; a missing one at the end
// would be filled with nulls.
static const ScreenOps screen_ops[MENU_SCREEN_COUNT] = {
    {nullptr, nullptr},                    // MENU_NONE
    {MainDraw, MainKey},                   // MENU_MAIN
    {SinglePlayerDraw, SinglePlayerKey},   // MENU_SINGLEPLAYER
    {Menu_LoadDraw, Menu_LoadKey},         // MENU_LOAD
    {Menu_SaveDraw, Menu_SaveKey},         // MENU_SAVE
    {MultiplayerDraw, MultiplayerKey},     // MENU_MULTIPLAYER
    {SetupDraw, SetupKey},                 // MENU_SETUP
    {NetworkDraw, NetworkKey},             // MENU_NETWORK
    {Menu_OptionsDraw, Menu_OptionsKey},   // MENU_OPTIONS
    {Menu_ControlsDraw, Menu_ControlsKey}, // MENU_CONTROLS
    {Menu_KeysDraw, Menu_KeysKey},         // MENU_KEYS
    {Menu_SoundDraw, Menu_SoundKey},       // MENU_SOUND
    {Menu_VideoDraw, Menu_VideoKey},       // MENU_VIDEO
    {Menu_MiscDraw, Menu_MiscKey},         // MENU_MISC
    {Menu_ClassDraw, Menu_ClassKey},       // MENU_CLASS
    {Menu_EditorDraw, Menu_EditorKey},     // MENU_EDITOR
    {HelpDraw, HelpKey},                   // MENU_HELP
    {QuitDraw, QuitKey},                   // MENU_QUIT
    {nullptr, nullptr},                    // MENU_SERIAL: no transport reaches it
    {nullptr, nullptr},                    // MENU_MODEM: no transport reaches it
    {LanDraw, LanKey},                     // MENU_LAN
    {GameOptionsDraw, GameOptionsKey},     // MENU_GAMEOPTIONS
    {SearchDraw, SearchKey},               // MENU_SEARCH
    {ServerListDraw, ServerListKey},       // MENU_SERVERLIST
};

// Returns null for MENU_NONE and for values outside the table, so the callers need only one test
// before using the entry.
static const ScreenOps* CurrentOps()
{
    int screen = (int)menu_screen;
    if (screen <= 0 || screen >= MENU_SCREEN_COUNT)
        return nullptr;
    return &screen_ops[screen];
}

void Menu_DrawCurrent()
{
    const ScreenOps* ops = CurrentOps();
    if (!ops || key_dest != KEYDEST_MENU)
        return;
    // The background is painted once per frame: a nested call skips it, since its caller already
    // had it drawn. Otherwise a visible console gives a full-height backdrop, and without one the
    // game picture is dimmed.
    if (menu_nested_draw) {
        menu_nested_draw = 0;
    } else if (scr_con_current > 0) {
        Draw_ConsoleBackdrop(vid_info.height);
        S_MixExtra();
    } else {
        Draw_DimScreen();
    }
    // A draw handler may change `menu_screen`. The entry was fetched before that, so this call
    // finishes with the old screen and the new one is drawn next time.
    if (ops->draw)
        ops->draw();
    if (menu_enter_sound) {
        S_LocalSound("misc/menu2.wav");
        menu_enter_sound = 0;
    }
    S_MixExtra();
}

// Does not look at `key_dest`: whoever calls it must already have decided that the key belongs to
// the menus.
void Menu_HandleKey(int key)
{
    const ScreenOps* ops = CurrentOps();
    if (ops && ops->key)
        ops->key(key);
}

// ---------------------------------------------------------------------------------------
// Start-up.

void Menu_Startup()
{
    Cmd_AddCommand("togglemenu", Menu_Toggle_f);
    Cmd_AddCommand("menu_main", Menu_OpenMain_f);
    Cmd_AddCommand("menu_singleplayer", Menu_OpenSingleplayer_f);
    Cmd_AddCommand("menu_load", Menu_OpenLoad_f);
    Cmd_AddCommand("menu_save", Menu_OpenSave_f);
    Cmd_AddCommand("menu_multiplayer", Menu_OpenMultiplayer_f);
    Cmd_AddCommand("menu_setup", Menu_OpenSetup_f);
    Cmd_AddCommand("menu_options", Menu_OpenOptions_f);
    Cmd_AddCommand("menu_controls", Menu_OpenControls_f);
    Cmd_AddCommand("menu_keys", Menu_OpenKeys_f);
    Cmd_AddCommand("menu_sound", Menu_OpenSound_f);
    Cmd_AddCommand("menu_video", Menu_OpenVideo_f);
    Cmd_AddCommand("menu_misc", Menu_OpenMisc_f);
    Cmd_AddCommand("help", Menu_OpenHelp_f);
    Cmd_AddCommand("menu_quit", Menu_OpenQuit_f);
    Cmd_AddCommand("menu_misc2", Menu_OpenMisc2_f);
    Cmd_AddCommand("emenus", Menu_OpenEditor_f);
    Cvar_RegisterVariable(&samplerate);
}

// A map name found on disk goes into a "map" command line: only names that cannot change
// that line are kept.
static int SafeMapName(const char* name)
{
    if (!name[0])
        return 0;
    for (const char* c = name; *c; c++) {
        unsigned char ch = (unsigned char)*c;
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
              ch == '_' || ch == '-' || ch == '+' || ch == '.'))
            return 0;
    }
    return 1;
}

// Adds the maps of one folder; returns the number of matches found there.
static int ScanFolder(const char* search)
{
    std::vector<std::string> names = Plat_FindFiles(search);
    for (const std::string& file : names) {
        if (menu_extra_map_count >= MENU_MAX_EXTRA_MAPS)
            break;
        std::string base = file;
        // Cuts only at the last dot, so "a.b.bsp" becomes "a.b".
        size_t dot = base.rfind('.');
        if (dot != std::string::npos)
            base.resize(dot);
        if (base.size() > MENU_EXTRA_MAP_NAME - 1)
            base.resize(MENU_EXTRA_MAP_NAME - 1);
        if (!SafeMapName(base.c_str()))
            continue;
        snprintf(menu_extra_maps[menu_extra_map_count], MENU_EXTRA_MAP_NAME, "%s", base.c_str());
        menu_extra_map_count++;
    }
    // Counts every file found, including those skipped for their name or for lack of room. A
    // result of 0 therefore means an empty folder, not that nothing was added.
    return (int)names.size();
}

// Starts the list afresh, so it can be called again without duplicates. The base folder comes
// first and, if it holds no maps, the game folder is not searched at all.
void Menu_ScanExtraMaps()
{
    menu_extra_map_count = 0;
    if (ScanFolder("yv1/maps/*.bsp") == 0)
        return;
    // Without a -game name the second pattern would be "/maps/*.bsp", the root of the disk.
    if (!com_game_name[0] || strncmp(com_game_name, "yv1", 3) == 0)
        return;
    char search[MAX_OSPATH + 16];
    snprintf(search, sizeof search, "%s/maps/*.bsp", com_game_name);
    ScanFolder(search);
}

// The options screens driven by keys the way a player would: what each row change leaves in
// its cvars, how the key-bindings screen grabs, binds and clears keys (through the real key
// layer, so the keys that never reach a menu are seen too), and where ESCAPE and the quit
// question lead.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/keys.h"
#include "client/menu.h"
#include "client/menu_options.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/zone.h"
#include "server/server.h"
#include "tests/client/client_fixture.h"
#include "tests/client/option_cvars.h"

namespace {


void Start()
{
    client_test::StartClient();
    static bool started = false;
    if (!started) {
        started = true;
        Keys_Startup();
        Menu_Startup();
        menu_test::RegisterOptionCvars();
    }
    menu_test::ResetOptionCvars();
    Cmd_RunLine("unbindall", CMDORIGIN_LOCAL);
    Cbuf_ExecutePending();
    Keys_ReleaseAll();
    key_event_gate = 0;
    menu_keys_grabbing = 0;
    server_state.active = 1;
    client_conn.state = CONN_CONNECTED;
    key_dest = KEYDEST_MENU;
    menu_screen = MENU_NONE;
}

// A key pressed and released through the key layer, as the window would send it.
void Press(int key)
{
    Keys_HandleKey(key, 1);
    Keys_HandleKey(key, 0);
    Cbuf_ExecutePending();
}

// The keys bound to a command, as the keys screen finds them.
std::vector<int> KeysOf(const char* command)
{
    int first, second;
    Menu_FindKeysForCommand(command, &first, &second);
    std::vector<int> keys;
    for (int key : {first, second})
        if (key != -1)
            keys.push_back(key);
    return keys;
}

TEST(MenuOptions, RowChangesStepClampAndCoupleTheirCvars)
{
    struct Case {
        MenuScreen screen;
        int row;
        std::vector<std::pair<const char*, const char*>> before;
        int direction;
        std::vector<std::pair<const char*, float>> after;
    } cases[] = {
        // Fog: the end that moved gives way to keep the range 500 wide.
        {MENU_VIDEO, 12, {{"gl_fogstart", "280"}, {"gl_fogend", "800"}}, 1, {{"gl_fogstart", 300}}},
        {MENU_VIDEO, 12, {{"gl_fogstart", "300"}, {"gl_fogend", "800"}}, 1, {{"gl_fogstart", 300}, {"gl_fogend", 800}}},
        {MENU_VIDEO, 13, {{"gl_fogstart", "300"}, {"gl_fogend", "820"}}, -1, {{"gl_fogend", 800}}},
        {MENU_VIDEO, 13, {{"gl_fogstart", "300"}, {"gl_fogend", "800"}}, -1, {{"gl_fogend", 800}, {"gl_fogstart", 300}}},
        {MENU_VIDEO, 13, {{"gl_fogstart", "0"}, {"gl_fogend", "500"}}, -1, {{"gl_fogend", 500}}},
        {MENU_VIDEO, 12, {{"gl_fogstart", "4096"}, {"gl_fogend", "4096"}}, 1, {{"gl_fogstart", 3596}}},
        // Brightness runs against its slider: right lowers it, both ends hold.
        {MENU_VIDEO, 1, {{"brightness", "1"}}, 1, {{"brightness", 0.95f}}},
        {MENU_VIDEO, 1, {{"brightness", "1"}}, -1, {{"brightness", 1}}},
        {MENU_VIDEO, 1, {{"brightness", "0.5"}}, 1, {{"brightness", 0.5f}}},
        {MENU_VIDEO, 0, {{"viewsize", "120"}}, 1, {{"viewsize", 120}}},
        {MENU_VIDEO, 0, {{"viewsize", "35"}}, -1, {{"viewsize", 30}}},
        {MENU_VIDEO, 2, {{"r_shadows", "0.5"}}, 1, {{"r_shadows", 0}}},  // not 0: flips to 0
        {MENU_VIDEO, 2, {{"r_shadows", "0"}}, -1, {{"r_shadows", 1}}},
        {MENU_VIDEO, 17, {{"crosshair", "10"}}, 1, {{"crosshair", 10}}},
        {MENU_VIDEO, 23, {{"gl_particle_limiter", "19.75"}}, 1, {{"gl_particle_limiter", 20}}},
        {MENU_VIDEO, 28, {{"sv_skyvalue", "-3"}}, 1, {{"sv_skyvalue", 0}}},
        // Always run: exactly 200 is walking, so it switches to running.
        {MENU_CONTROLS, 2, {{"cl_forwardspeed", "200"}, {"cl_backspeed", "150"}}, 1,
         {{"cl_forwardspeed", 400}, {"cl_backspeed", 400}}},
        {MENU_CONTROLS, 2, {{"cl_forwardspeed", "200.5"}}, -1, {{"cl_forwardspeed", 200}, {"cl_backspeed", 200}}},
        {MENU_CONTROLS, 1, {{"sensitivity", "10.8"}}, 1, {{"sensitivity", 11}}},
        {MENU_CONTROLS, 1, {{"sensitivity", "1.2"}}, -1, {{"sensitivity", 1}}},
        {MENU_CONTROLS, 3, {{"m_pitch", "0.022"}}, -1, {{"m_pitch", -0.022f}}},
        {MENU_CONTROLS, 4, {{"lookspring", "0"}}, 1, {{"lookspring", 1}}},
        {MENU_SOUND, 1, {{"volume", "0.98"}}, 1, {{"volume", 1}}},
        {MENU_SOUND, 0, {{"bgmvolume", "0.03"}}, -1, {{"bgmvolume", 0}}},
        {MENU_MISC, 7, {{"r_wave", "20"}}, 1, {{"r_wave", 20}}},
        {MENU_MISC, 8, {{"mapshots", "0"}}, 1, {{"mapshots", 1}}},
    };
    for (const Case& c : cases) {
        Start();
        for (const auto& [name, text] : c.before)
            Cvar_Set(name, text);
        switch (c.screen) {
        case MENU_VIDEO: Menu_OpenVideo_f(); menu_video_cursor = c.row; break;
        case MENU_CONTROLS: Menu_OpenControls_f(); menu_controls_cursor = c.row; break;
        case MENU_SOUND: Menu_OpenSound_f(); menu_sound_cursor = c.row; break;
        default: Menu_OpenMisc_f(); menu_misc_cursor = c.row; break;
        }
        Menu_HandleKey(c.direction > 0 ? K_RIGHTARROW : K_LEFTARROW);
        for (const auto& [name, want] : c.after)
            EXPECT_NEAR(Cvar_GetValue(name), want, 1e-4) << "screen " << c.screen << " row " << c.row << " " << name;
    }
}

TEST(MenuOptions, EnterChangesByOneAndBindKeysOpensTheKeysScreen)
{
    Start();
    Menu_OpenControls_f();
    menu_controls_cursor = 5;
    Menu_HandleKey(K_ENTER);
    EXPECT_EQ(Cvar_GetValue("lookstrafe"), 1);
    Menu_HandleKey(K_DOWNARROW);  // wraps to "Bind Keys"
    EXPECT_EQ(menu_controls_cursor, 0);
    Menu_HandleKey(K_ENTER);
    EXPECT_EQ(menu_screen, MENU_KEYS);
    Menu_HandleKey(K_ESCAPE);
    EXPECT_EQ(menu_screen, MENU_OPTIONS);
}

TEST(MenuOptions, ImprovedAimingStaysPutWhileConnectedToARemoteServer)
{
    struct Case {
        int server_active;
        ClientConnState state;
        int playback;
        float want;
    } cases[] = {
        {0, CONN_CONNECTED, 0, 0},     // remote server: it reads moves by its own setting
        {1, CONN_CONNECTED, 0, 1},     // our own server reads the same cvar
        {0, CONN_DISCONNECTED, 0, 1},
        {0, CONN_CONNECTED, 1, 1},     // a demo sends no moves
    };
    for (const Case& c : cases) {
        Start();
        server_state.active = c.server_active;
        client_conn.state = c.state;
        client_conn.playback = c.playback;
        Core_ClearConsole();
        Menu_OpenMisc_f();
        menu_misc_cursor = 0;
        Menu_HandleKey(K_ENTER);
        EXPECT_EQ(Cvar_GetValue("impaim"), c.want) << c.server_active << c.state << c.playback;
        std::string console(console_text, CONSOLE_TEXT_SIZE);
        EXPECT_EQ(console.find("Improved Aiming") != std::string::npos, c.want == 0);
    }
    client_conn.playback = 0;
}

TEST(MenuKeys, AThirdKeyReplacesBothOldKeysOfTheAction)
{
    Start();
    Keys_Bind('w', "+forward");
    Keys_Bind(K_UPARROW, "+forward");
    Menu_OpenKeys_f();
    menu_keys_cursor = 3;  // "+forward"
    EXPECT_EQ(KeysOf("+forward"), (std::vector<int>{'w', K_UPARROW}));
    Press(K_ENTER);
    EXPECT_EQ(menu_keys_grabbing, 1);
    EXPECT_TRUE(KeysOf("+forward").empty());  // both gone before the new key comes
    Press('i');
    EXPECT_EQ(menu_keys_grabbing, 0);
    EXPECT_EQ(KeysOf("+forward"), std::vector<int>{'i'});

    // With one key bound, ENTER keeps it and the grabbed key joins it.
    Press(K_ENTER);
    Press(K_MOUSE2);
    EXPECT_EQ(KeysOf("+forward"), (std::vector<int>{'i', K_MOUSE2}));
    EXPECT_EQ(menu_screen, MENU_KEYS);
}

TEST(MenuKeys, EscapeAndTheBackQuoteCancelAGrabAndFunctionKeysNeverReachIt)
{
    Start();
    Keys_Bind('a', "+attack");
    Keys_Bind((K_F1 + 4), "echo f5");
    Menu_OpenKeys_f();
    menu_keys_cursor = 0;
    for (int cancel : {int(K_ESCAPE), int('`')}) {
        Press(K_ENTER);
        ASSERT_EQ(menu_keys_grabbing, 1);
        Press(cancel);
        EXPECT_EQ(menu_keys_grabbing, 0) << cancel;
        EXPECT_EQ(menu_screen, MENU_KEYS) << cancel;  // ESCAPE only ended the grab
        EXPECT_EQ(KeysOf("+attack"), std::vector<int>{'a'}) << cancel;
        EXPECT_STREQ(Keys_BindingOf('`'), nullptr);
    }
    // F1..F12 run their own bindings inside a menu: the grab is still waiting after one.
    Press(K_ENTER);
    Press((K_F1 + 4));
    EXPECT_EQ(menu_keys_grabbing, 1);
    EXPECT_STREQ(Keys_BindingOf((K_F1 + 4)), "echo f5");
    Press('z');
    EXPECT_EQ(KeysOf("+attack"), (std::vector<int>{'a', 'z'}));
}

TEST(MenuKeys, LongerBindingsCountByPrefixAndBackspaceClearsThem)
{
    Start();
    Keys_Bind('c', "+attack; wait; -attack");
    Keys_Bind('d', "+attac");          // shorter than the command: not a match
    Keys_Bind('e', "impulse 10");
    Keys_Bind('f', "impulse 101");    // a prefix match too, as the screen shows it
    EXPECT_EQ(KeysOf("+attack"), std::vector<int>{'c'});
    EXPECT_EQ(KeysOf("impulse 10"), (std::vector<int>{'e', 'f'}));
    Menu_OpenKeys_f();
    menu_keys_cursor = 1;
    Menu_HandleKey(K_UPARROW);
    EXPECT_EQ(menu_keys_cursor, 0);
    Menu_HandleKey(K_LEFTARROW);
    EXPECT_EQ(menu_keys_cursor, 24);  // wraps
    Menu_HandleKey(K_RIGHTARROW);
    Press(K_BACKSPACE);
    EXPECT_TRUE(KeysOf("+attack").empty());
    EXPECT_STREQ(Keys_BindingOf('c'), "");
    EXPECT_STREQ(Keys_BindingOf('d'), "+attac");
    menu_keys_cursor = 1;
    Press(K_DEL);
    EXPECT_TRUE(KeysOf("impulse 10").empty());
}

TEST(MenuKeys, ActionTableIsDrawnAsStored)
{
    EXPECT_STREQ(menu_key_actions[0].command, "+attack");
    EXPECT_STREQ(menu_key_actions[7].description, " turn left");
    EXPECT_STREQ(menu_key_actions[21].description, "*add bot");
    EXPECT_STREQ(menu_key_actions[23].command, "menu main");
    EXPECT_STREQ(menu_key_actions[24].command, "screenshot");
}

TEST(MenuOptions, ListOpensEachScreenAndEscapeLeadsBack)
{
    const MenuScreen want[MENU_OPTIONS_ROWS] = {MENU_CONTROLS, MENU_SOUND, MENU_VIDEO, MENU_MISC};
    for (int row = 0; row < MENU_OPTIONS_ROWS; row++) {
        Start();
        Menu_OpenMain_f();
        menu_main_cursor = 2;
        Menu_HandleKey(K_ENTER);
        ASSERT_EQ(menu_screen, MENU_OPTIONS);
        menu_options_cursor = row;
        Menu_HandleKey(K_ENTER);
        EXPECT_EQ(menu_screen, want[row]);
        Menu_HandleKey(K_ESCAPE);
        EXPECT_EQ(menu_screen, MENU_OPTIONS);
        Menu_HandleKey(K_ESCAPE);
        EXPECT_EQ(menu_screen, MENU_MAIN);
    }
}

TEST(MenuOptions, QuitAnsweredNoReturnsToTheOptionsOrToTheConsole)
{
    // Asked from inside the options: "n" returns to them.
    Start();
    Menu_OpenOptions_f();
    Cmd_RunLine("menu_quit", CMDORIGIN_LOCAL);
    EXPECT_EQ(menu_screen, MENU_QUIT);
    Press('n');
    EXPECT_EQ(key_dest, KEYDEST_MENU);
    EXPECT_EQ(menu_screen, MENU_OPTIONS);

    // Asked from the console: "n" gives the keys back, no menu stays up.
    Start();
    key_dest = KEYDEST_CONSOLE;
    Menu_OpenQuit_f();
    Press('n');
    EXPECT_EQ(key_dest, KEYDEST_GAME);
    EXPECT_EQ(menu_screen, MENU_NONE);
}

}  // namespace

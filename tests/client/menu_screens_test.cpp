// The menu screens driven by keys the way a player would: what each key sequence leaves on
// screen, in the cursors and edited fields, and which command lines it queues. Queued lines
// are run into recording commands so a test sees exactly what would reach the console.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "tests/core_fixture.h"
#include "client/keys.h"
#include "client/menu.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/cvar.h"
#include "foundation/cvarscript.h"
#include "foundation/host.h"
#include "foundation/zone.h"
#include "foundation/console.h"
#include "host/engine.h"
#include "net/net.h"
#include "net/net_transport.h"
#include "render/vid.h"
#include "server/server.h"
#include "tests/client/client_fixture.h"

namespace {

// Every line caught by Record since the last clearing, in the order it ran. The tests share this
// one list, so Start and RunQueued both empty it to keep one check from seeing the lines of
// another.
std::vector<std::string> queued;

// Stands in for the engine commands named in Start. It rebuilds the line from the parsed arguments
// and puts each one in brackets, so a test sees where the tokens ended: connect "a; b" is recorded
// as connect [a; b], while an unquoted a b would give [a] [b].
void Record()
{
    std::string line = Cmd_ArgAt(0);
    // Argument 0 is the command's own name and stays without brackets.
    for (int i = 1; i < Cmd_ArgCount(); i++)
        line += std::string(" [") + Cmd_ArgAt(i) + "]";
    queued.push_back(line);
}

// Brings the engine up at the first call and puts the shared client and menu state back at each
// one. Cursors, cvars, server_state, the transport flags and the demo list are left as they were,
// so a test that depends on those sets them itself after this call, and puts back what could
// disturb a later test.
void Start()
{
    static bool started = false;
    // The commands and cvars live as long as the process, so they are set up by whichever test
    // comes first and kept for the others.
    if (!started) {
        started = true;
        CoreSetup setup;
        setup.memory = client_test::TEST_MEMORY;
        // Registered first, these take the names before the host's own commands would.
        setup.commands_first = [] {
            for (const char* name : {"connect", "name", "color", "map", "maxplayers", "listen", "disconnect",
                                     "stopdemo", "playdemo"})
                Cmd_AddCommand(name, Record);
        };
        Core_Start(setup);
        Cvar_RegisterVariable(&cl_name);
        Cvar_RegisterVariable(&cl_color);
        if (!Cvar_Lookup("hostname"))
            Cvar_RegisterVariable(&hostname);
        Menu_Startup();
    }
    // Connected and not playing a demo is the common starting point; a test that needs another
    // state changes it after Start.
    client_conn.state = CONN_CONNECTED;
    client_conn.playback = 0;
    client_conn.connection = nullptr;
    // Points the message buffer at the test's own storage again with its other fields at zero, so
    // nothing written by an earlier test is carried over.
    client_conn.message = {0, 0, client_test::reliable_storage, CLIENT_RELIABLE_SIZE, 0};
    // The order matters: lines left over from an earlier test run now and land in the list, which
    // is then emptied. The key destination and screen come last because a leftover line such as
    // menu_main would change them.
    Cbuf_ExecutePending();
    queued.clear();
    key_dest = KEYDEST_GAME;
    menu_screen = MENU_NONE;
}

// Runs what the menu has queued and hands back the recorded lines, leaving the list empty so that
// a second call reports only what came after the first. Commands without a recorder, such as
// menu_main, do their real work and do not appear in the result.
std::vector<std::string> RunQueued()
{
    Cbuf_ExecutePending();
    std::vector<std::string> lines = queued;
    queued.clear();
    return lines;
}

// Keys go straight to the menu's handler, past the key layer, so bindings and key releases play no
// part here.
void Keys(std::initializer_list<int> keys)
{
    for (int key : keys)
        Menu_HandleKey(key);
}

void Type(const char* text)
{
    // The cast keeps a character above 127 from turning into a negative key code where char is
    // signed.
    for (const char* c = text; *c; c++)
        Menu_HandleKey((unsigned char)*c);
}

using Lines = std::vector<std::string>;

TEST(MenuCore, ToggleClosesTheMainMenuReturnsToItFromOthersAndLeavesTheConsoleToItsToggle)
{
    struct Case {
        KeyDestination dest;
        MenuScreen screen;
        KeyDestination want_dest;
        MenuScreen want_screen;
    } cases[] = {
        {KEYDEST_MENU, MENU_MAIN, KEYDEST_GAME, MENU_NONE},
        {KEYDEST_MENU, MENU_MULTIPLAYER, KEYDEST_MENU, MENU_MAIN},
        {KEYDEST_MENU, MENU_HELP, KEYDEST_MENU, MENU_MAIN},
        {KEYDEST_GAME, MENU_NONE, KEYDEST_MENU, MENU_MAIN},
        // Connected: the console toggle gives the keys back to the game.
        {KEYDEST_CONSOLE, MENU_NONE, KEYDEST_GAME, MENU_NONE},
    };
    for (const Case& c : cases) {
        // Start closes the menu and gives the keys to the game, so the state of the case has to be
        // set after it.
        Start();
        vid_console_enabled = 1;
        key_dest = c.dest;
        menu_screen = c.screen;
        Menu_Toggle_f();
        EXPECT_EQ(key_dest, c.want_dest) << c.screen;
        EXPECT_EQ(menu_screen, c.want_screen) << c.screen;
    }
}

// The loop index names the demo to play next. It starts at 1, is put aside as -1 while the main
// menu is up, and on leaving the menu demo 1 ("tour") is queued and the index moves on to 2.
TEST(MenuCore, LeavingTheMainMenuResumesAPausedDemoLoopWithItsNextDemo)
{
    Start();
    client_conn.state = CONN_DISCONNECTED;
    client_conn.playback = 0;
    snprintf(client_conn.demos[0], MAX_DEMONAME, "intro");
    snprintf(client_conn.demos[1], MAX_DEMONAME, "tour");
    client_conn.demo_loop_index = 1;
    Cbuf_AddText("menu_main\n");
    // The result is dropped on purpose: the call is only there to run menu_main.
    RunQueued();
    EXPECT_EQ(menu_screen, MENU_MAIN);
    EXPECT_EQ(client_conn.demo_loop_index, -1);  // paused while the menu is up
    Menu_HandleKey(K_ESCAPE);
    EXPECT_EQ(key_dest, KEYDEST_GAME);
    EXPECT_EQ(RunQueued(), Lines{"playdemo [tour]"});
    EXPECT_EQ(client_conn.demo_loop_index, 2);
    // Start does not reset the demo list, so it is emptied here; otherwise a later test leaving
    // the main menu could queue a playdemo of its own.
    client_conn.demos[0][0] = client_conn.demos[1][0] = 0;
    client_conn.demo_loop_index = -1;
    client_conn.state = CONN_CONNECTED;
}

// The cursor covers five items, 0 to 4, and wraps at both ends. Item 2 is not in the table; the
// options tests open that one.
TEST(MenuCore, MainMenuItemsOpenTheirScreensAndCursorsWrap)
{
    Start();
    Menu_OpenMain_f();
    menu_main_cursor = 0;
    Menu_HandleKey(K_UPARROW);
    EXPECT_EQ(menu_main_cursor, 4);
    Menu_HandleKey(K_DOWNARROW);
    EXPECT_EQ(menu_main_cursor, 0);
    struct Case {
        int item;
        MenuScreen want;
    } cases[] = {{0, MENU_SINGLEPLAYER}, {1, MENU_MULTIPLAYER}, {3, MENU_HELP}, {4, MENU_QUIT}};
    for (const Case& c : cases) {
        Start();
        Menu_OpenMain_f();
        menu_main_cursor = c.item;
        Menu_HandleKey(K_ENTER);
        EXPECT_EQ(menu_screen, c.want) << c.item;
    }
}

TEST(MenuCore, NewSinglePlayerGameGivesTheKeysToTheGameAndStartsTheFirstMap)
{
    Start();
    // With no server running, the expected lines hold no disconnect before the new game.
    server_state.active = 0;
    Menu_OpenSingleplayer_f();
    menu_sp_cursor = 2;
    Menu_HandleKey(K_DOWNARROW);  // wraps to "new game"
    EXPECT_EQ(menu_sp_cursor, 0);
    Menu_HandleKey(K_ENTER);
    EXPECT_EQ(key_dest, KEYDEST_GAME);
    EXPECT_EQ(RunQueued(), (Lines{"maxplayers [1]", "map [start]"}));
    Menu_OpenSingleplayer_f();
    Menu_HandleKey(K_ESCAPE);
    EXPECT_EQ(menu_screen, MENU_MAIN);
}

// The text is ten characters: 128 at the left end, 130 at the right, 129 between, and 131 in place
// of whichever one the knob covers. Values outside the range stop at an end, and a zero maximum,
// NaN and infinity must still give a position from 0 to 9.
TEST(MenuCore, SliderTextPutsTheKnobOnItsPositionAndNeverOutsideTheBar)
{
    struct Case {
        float maximum, value;
        int knob;
    } cases[] = {
        {1, 0, 0}, {1, 0.55f, 5}, {1, 1, 9}, {1, 5, 9}, {1, -3, 0},
        {100, 42, 4}, {0, 1, 9}, {0, 0, 0}, {1, NAN, 0}, {1, INFINITY, 9},
    };
    for (const Case& c : cases) {
        const char* text = Menu_SliderString(c.maximum, c.value);
        ASSERT_EQ(strlen(text), 10u);
        for (int i = 0; i < 10; i++) {
            int want = i == c.knob ? 131 : i == 0 ? 128 : i == 9 ? 130 : 129;
            // The codes are above 127, so without the cast they would compare as negative numbers
            // where char is signed.
            EXPECT_EQ((unsigned char)text[i], want) << c.maximum << " " << c.value << " @" << i;
        }
    }
}

// Entries 16 to 31 take the first colour row and 96 to 111 the second; the entries sampled outside
// them map to themselves. Row 48 is copied in order, 16 to 48 and 31 to 63, while row 144 runs
// backwards, 96 to 159 and 111 to 144.
TEST(MenuCore, PlayerColourTranslationFillsTheTwoRowsReversingTheBrightOnes)
{
    Menu_BuildTranslation(3 * 16, 9 * 16);
    EXPECT_EQ(menu_translation[0], 0);
    EXPECT_EQ(menu_translation[15], 15);
    EXPECT_EQ(menu_translation[16], 48);
    EXPECT_EQ(menu_translation[31], 63);
    EXPECT_EQ(menu_translation[32], 32);
    EXPECT_EQ(menu_translation[96], 144 + 15);  // 144 is above 127: reversed
    EXPECT_EQ(menu_translation[111], 144);
    EXPECT_EQ(menu_translation[112], 112);
    EXPECT_EQ(menu_translation[255], 255);
}

// Row 2 needs IPX and row 3 needs TCP/IP. The cursor is checked after opening and after each key,
// since stepping has to skip the rows that cannot be used in both directions.
TEST(MenuNetwork, TheCursorOnlyEverRestsOnAnAvailableTransport)
{
    struct Case {
        int ipx, tcp;
        std::vector<int> allowed;
    } cases[] = {
        {0, 1, {3}},
        {1, 0, {2}},
        {1, 1, {2, 3}},
        {0, 0, {0, 1, 2, 3}},  // never reached from the multiplayer screen; must not hang
    };
    for (const Case& c : cases) {
        Start();
        net_ipx_available = c.ipx;
        net_udp_available = c.tcp;
        // 7 is no row of this screen, so opening has to move the cursor to a usable one.
        menu_net_cursor = 7;
        Menu_OpenNetwork();
        EXPECT_EQ(menu_screen, MENU_NETWORK);
        // Captures by reference, so each call looks at where the cursor is now.
        auto ok = [&] {
            for (int a : c.allowed)
                if (a == menu_net_cursor)
                    return true;
            return false;
        };
        EXPECT_TRUE(ok()) << c.ipx << c.tcp << " opened on " << menu_net_cursor;
        for (int key : {K_DOWNARROW, K_DOWNARROW, K_UPARROW, K_DOWNARROW, K_UPARROW, K_UPARROW}) {
            Menu_HandleKey(key);
            EXPECT_TRUE(ok()) << c.ipx << c.tcp << " moved to " << menu_net_cursor;
        }
    }
    // Start leaves these two flags alone, so they are put back for the tests that follow.
    net_ipx_available = 0;
    net_udp_available = 1;
}

TEST(MenuNetwork, MultiplayerReachesTheNetworkScreenOnlyWithATransport)
{
    for (int tcp : {0, 1}) {
        Start();
        net_ipx_available = 0;
        net_udp_available = tcp;
        Menu_OpenMultiplayer_f();
        menu_mp_cursor = 0;
        Menu_HandleKey(K_ENTER);
        EXPECT_EQ(menu_screen, tcp ? MENU_NETWORK : MENU_MULTIPLAYER);
    }
}

// Opens the LAN screen over TCP/IP, joining (mp item 0) or starting (mp item 1).
void OpenLan(int starting)
{
    Start();
    net_ipx_available = 0;
    net_udp_available = 1;
    net_default_port = 26000;
    // These choices are made before opening because the LAN screen depends on them: the
    // multiplayer item decides between joining and starting, and network row 3 is TCP/IP. A LAN
    // cursor of -1 makes the screen pick its own row.
    menu_mp_cursor = starting;
    menu_net_cursor = 3;
    menu_lan_cursor = -1;
    Menu_OpenLanConfig();
}

// The field opens with the default port, 26000, which already fills its five places, so most cases
// begin with five backspaces. A digit that would take the value above 65535 is dropped and the
// rest stays: after 7000, another 0 would make 70000, so 7000 remains.
TEST(MenuLan, PortFieldTakesOnlyDigitsAtMostFiveAndRefusesValuesAbovePortRange)
{
    struct Case {
        const char* typed;
        const char* want_text;
        int want_port;
    } cases[] = {
        {"", "26000", 26000},          // full already: nothing more is taken
        {"\b\b\b\b\b", "0", 0},        // emptied: reads as 0
        {"\b\b\b\b\b7000", "7000", 7000},
        {"\b\b\b\b\b70000", "7000", 7000},   // 70000 is refused, 7000 stays
        {"\b\b\b\b\b65535", "65535", 65535},
        {"\b\b\b\b\b1a2;3 4", "1234", 1234}, // only digits
        {"\b\b\b\b\b123456", "12345", 12345},
    };
    for (const Case& c : cases) {
        OpenLan(0);
        menu_lan_cursor = 0;
        for (const char* k = c.typed; *k; k++)
            Menu_HandleKey(*k == '\b' ? int(K_BACKSPACE) : (unsigned char)*k);
        EXPECT_STREQ(menu_lan_port_text, c.want_text) << c.typed;
        EXPECT_EQ(menu_lan_port, c.want_port) << c.typed;
    }
}

TEST(MenuLan, OpeningPicksTheRowForJoiningOrStartingAndClearsTheReturnReason)
{
    // Set before opening, and not touched by Start, so finding them cleared shows that opening the
    // LAN screen did it.
    snprintf(menu_return_reason, sizeof menu_return_reason, "old reason");
    menu_return_on_error = 1;
    OpenLan(0);
    // Joining starts on row 2, the address field; starting a game has only rows 0 and 1.
    EXPECT_EQ(menu_lan_cursor, 2);
    EXPECT_EQ(menu_return_on_error, 0);
    EXPECT_STREQ(menu_return_reason, "");
    OpenLan(1);
    EXPECT_EQ(menu_lan_cursor, 1);
    // Starting has no join row: moving up from OK lands on the port, down wraps to the port.
    Menu_HandleKey(K_DOWNARROW);
    EXPECT_EQ(menu_lan_cursor, 0);
    Menu_HandleKey(K_UPARROW);
    EXPECT_EQ(menu_lan_cursor, 1);
}

// All 21 typed characters stay in the field, the quote among them, but the quote is left out of
// the queued line. The semicolon and the space therefore remain inside one argument, and quit does
// not run as a command of its own.
TEST(MenuLan, JoiningQueuesOneQuotedConnectAndRemembersTheScreen)
{
    OpenLan(0);
    menu_lan_join_text[0] = 0;
    Type("10.0.0.5:26001\"; quit");  // a quote cannot end the token early
    EXPECT_EQ(strlen(menu_lan_join_text), 21u);
    Menu_HandleKey(K_ENTER);
    EXPECT_EQ(key_dest, KEYDEST_GAME);
    EXPECT_EQ(menu_screen, MENU_NONE);
    EXPECT_EQ(menu_return_screen, MENU_LAN);
    EXPECT_EQ(menu_return_on_error, 1);
    EXPECT_EQ(net_hostport, 26000);
    EXPECT_EQ(RunQueued(), (Lines{"stopdemo", "connect [10.0.0.5:26001; quit]"}));
}

// Team play, the frag and time limits and the co-op switch wrap, while skill stops at 0 and 3.
// Team play has the values 0 to 2, or 0 to 6 in skarn mode, so 2 steps to 0 in one and to 3 in the
// other.
TEST(MenuGameOptions, ValuesWrapAndClampAsTheyStep)
{
    struct Case {
        int skarn;
        int row;
        const char* cvar;
        float start;
        int direction;
        float want;
    } cases[] = {
        {0, 3, "teamplay", 2, 1, 0}, {0, 3, "teamplay", 0, -1, 2},
        {1, 3, "teamplay", 6, 1, 0}, {1, 3, "teamplay", 0, -1, 6}, {1, 3, "teamplay", 2, 1, 3},
        {0, 4, "skill", 3, 1, 3},    {0, 4, "skill", 0, -1, 0},
        {0, 5, "fraglimit", 100, 1, 0}, {0, 5, "fraglimit", 0, -1, 100},
        {0, 6, "timelimit", 60, 1, 0},  {0, 6, "timelimit", 0, -1, 60},
        {0, 2, "coop", 0, 1, 1},     {0, 2, "coop", 1, -1, 0},
    };
    Start();
    for (const Case& c : cases) {
        com_skarn_mode = c.skarn;
        Cvar_SetNumber(c.cvar, c.start);
        menu_gameopt_cursor = c.row;
        Menu_GameOptionsChange(c.direction);
        EXPECT_EQ(Cvar_GetValue(c.cvar), c.want) << c.cvar << " " << c.start << " skarn " << c.skarn;
    }
    com_skarn_mode = 0;
}

TEST(MenuGameOptions, MaxPlayersAboveTheSlotLimitClampsAndRaisesTheNote)
{
    Start();
    server_persistent.max_clients = 1;
    server_persistent.slot_limit = 8;
    // Zero stands for no earlier choice, which makes opening the screen fill in a number.
    menu_max_players = 0;
    Menu_OpenGameOptions();
    EXPECT_EQ(menu_max_players, 8);  // one client is below 2: the slot limit
    menu_note_shown = 0;
    menu_gameopt_cursor = 1;
    // A known clock value, so that the time stored with the note can be checked.
    host_clock = 100;
    Menu_HandleKey(K_RIGHTARROW);
    EXPECT_EQ(menu_max_players, 8);
    EXPECT_EQ(menu_note_shown, 1);
    EXPECT_EQ(menu_note_time, 100);
    // Ten steps are more than the six from 8 down to 2, which shows that 2 is the lower limit.
    for (int i = 0; i < 10; i++)
        Menu_HandleKey(K_LEFTARROW);
    EXPECT_EQ(menu_max_players, 2);
}

TEST(MenuGameOptions, EpisodesIncludeExtraMapsAndStartingQueuesTheChosenMap)
{
    Start();
    server_state.active = 0;
    server_persistent.slot_limit = 8;
    menu_max_players = 4;
    Menu_OpenGameOptions();
    int count;
    Menu_Episodes(&count);
    // The extra maps count as one more episode after those of the table, so their index equals
    // count.
    EXPECT_EQ(Menu_EpisodeChoices(), count + 1);
    menu_gameopt_cursor = 7;
    menu_episode = 0;
    Menu_HandleKey(K_LEFTARROW);  // wraps to "Extra Maps"
    EXPECT_EQ(menu_episode, count);
    menu_extra_map_count = 0;
    menu_gameopt_cursor = 8;
    Menu_HandleKey(K_RIGHTARROW);
    EXPECT_EQ(menu_level, 0);
    menu_gameopt_cursor = 0;
    Menu_HandleKey(K_ENTER);
    EXPECT_TRUE(RunQueued().empty());  // no extra map: nothing to start

    snprintf(menu_extra_maps[0], MENU_EXTRA_MAP_NAME, "arena");
    snprintf(menu_extra_maps[1], MENU_EXTRA_MAP_NAME, "tower");
    menu_extra_map_count = 2;
    menu_gameopt_cursor = 8;
    // With two maps the level goes 0, 1, 0, 1. Stopping at the end instead of wrapping would leave
    // it at 0.
    Keys({K_RIGHTARROW, K_RIGHTARROW, K_LEFTARROW});
    EXPECT_EQ(menu_level, 1);
    menu_gameopt_cursor = 0;
    Menu_HandleKey(K_ENTER);
    EXPECT_EQ(RunQueued(), (Lines{"listen [0]", "maxplayers [4]", "map [tower]"}));

    menu_episode = 1;
    menu_level = 0;
    // A running server has to be left first, which adds the disconnect line. The screen is not
    // opened again, so this ENTER also relies on the previous start having left it up.
    server_state.active = 1;
    Menu_HandleKey(K_ENTER);
    int levels;
    const MenuLevel* table = Menu_Levels(&levels);
    // The expected map is looked up in the tables, so the test does not depend on the name of any
    // level.
    std::string first_of_episode = table[Menu_Episodes(&count)[1].first_level].map;
    EXPECT_EQ(RunQueued(), (Lines{"disconnect", "listen [0]", "maxplayers [4]",
                                  "map [" + first_of_episode + "]"}));
    server_state.active = 0;
    menu_extra_map_count = 0;
}

// In each of the three modes the episodes must cover the level table without gaps or overlaps:
// each one begins where the one before it ended, and the last ends at the table's end.
TEST(MenuGameOptions, LevelTablesHoldEveryEpisodeInsideThem)
{
    for (int mode = 0; mode < 3; mode++) {
        com_vexmoor_mode = mode == 1;
        com_skarn_mode = mode == 2;
        int levels, episodes;
        Menu_Levels(&levels);
        const MenuEpisode* table = Menu_Episodes(&episodes);
        int next = 0;
        for (int e = 0; e < episodes; e++) {
            EXPECT_EQ(table[e].first_level, next) << mode << " " << e;
            EXPECT_GT(table[e].level_count, 0);
            next += table[e].level_count;
        }
        EXPECT_EQ(next, levels) << mode;
    }
    com_vexmoor_mode = com_skarn_mode = 0;
}

// Replaces the whole server list, so entries of an earlier test are gone; an empty argument gives
// an empty list.
void FillServers(std::initializer_list<std::pair<const char*, const char*>> servers)
{
    memset(net_serverlist, 0, sizeof net_serverlist);
    net_serverlistcount = 0;
    for (auto& [name, address] : servers) {
        ServerListEntry& e = net_serverlist[net_serverlistcount++];
        snprintf(e.name, sizeof e.name, "%s", name);
        snprintf(e.address_text, sizeof e.address_text, "%s", address);
    }
}

TEST(MenuServerList, EnterConnectsToTheEntryUnderTheCursorAsOneToken)
{
    Start();
    FillServers({{"alpha", "10.0.0.1:26000"}, {"bravo", "10.0.0.2\";quit;\""}});
    Menu_OpenServerList();
    // Over two entries the cursor goes 0, 1, 0, 1. Without wrapping it would end on 0.
    Keys({K_DOWNARROW, K_DOWNARROW, K_UPARROW});
    EXPECT_EQ(menu_serverlist_cursor, 1);
    Menu_HandleKey(K_ENTER);
    EXPECT_EQ(menu_screen, MENU_NONE);
    EXPECT_EQ(menu_return_screen, MENU_SERVERLIST);
    EXPECT_EQ(menu_return_on_error, 1);
    // The quotes in the address are dropped when the line is built, so the semicolons stay inside
    // the single argument.
    EXPECT_EQ(RunQueued(), Lines{"connect [10.0.0.2;quit;]"});

    FillServers({});
    Menu_OpenServerList();
    Keys({K_DOWNARROW, K_ENTER});  // an empty list has nothing to join
    EXPECT_EQ(menu_screen, MENU_SERVERLIST);
    EXPECT_TRUE(RunQueued().empty());
    Menu_HandleKey(K_ESCAPE);
    EXPECT_EQ(menu_screen, MENU_LAN);
}

TEST(MenuSetup, EditsNameAndColoursAndQueuesOnlyWhatChanged)
{
    Start();
    // Accepting the screen queues name and color, which are recorders here, so these two cvars
    // keep their values. That is why the reopened screen shows "player" again further down.
    Cvar_Set("_cl_name", "player");
    Cvar_Set("hostname", "box");
    // The shirt is the upper four bits and the pants the lower four: 13 * 16 + 2 = 210 gives 13
    // and 2.
    Cvar_SetNumber("_cl_color", 13 * 16 + 2);
    Menu_OpenSetup_f();
    EXPECT_STREQ(menu_setup_name, "player");
    EXPECT_EQ(menu_setup_shirt, 13);
    EXPECT_EQ(menu_setup_pants, 2);
    menu_setup_cursor = 1;
    // Two characters go, leaving "play"; the typed text then fills the field up to its limit of
    // 15.
    Keys({K_BACKSPACE, K_BACKSPACE});
    Type("ed and a very long tail");
    EXPECT_STREQ(menu_setup_name, "played and a ve");  // 15 characters at most
    menu_setup_cursor = 2;
    Menu_HandleKey(K_RIGHTARROW);  // 13 wraps to 0
    EXPECT_EQ(menu_setup_shirt, 0);
    menu_setup_cursor = 3;
    // From 2 the pants go 1, 0 and then wrap to 13.
    Keys({K_LEFTARROW, K_LEFTARROW, K_LEFTARROW});
    EXPECT_EQ(menu_setup_pants, 13);
    menu_setup_cursor = 4;
    Menu_HandleKey(K_ENTER);
    EXPECT_EQ(menu_screen, MENU_MULTIPLAYER);
    EXPECT_EQ(RunQueued(), (Lines{"name [played and a ve]", "color [0] [13]"}));
    EXPECT_STREQ(Cvar_GetString("hostname"), "box");

    // Reopened, the fields start from the settings again: accepting unchanged queues nothing.
    Cvar_SetNumber("_cl_color", 0);
    Menu_OpenSetup_f();
    EXPECT_STREQ(menu_setup_name, "player");
    menu_setup_cursor = 4;
    Menu_HandleKey(K_ENTER);
    EXPECT_TRUE(RunQueued().empty());
}

TEST(MenuQuit, NoGoesBackWhereTheQuestionCameFrom)
{
    // From the console or the game: back to them, menus closed.
    Start();
    key_dest = KEYDEST_CONSOLE;
    Menu_OpenQuit_f();
    EXPECT_EQ(key_dest, KEYDEST_MENU);
    EXPECT_EQ(menu_screen, MENU_QUIT);
    Menu_HandleKey('n');
    EXPECT_EQ(key_dest, KEYDEST_GAME);
    EXPECT_EQ(menu_screen, MENU_NONE);

    // From inside a menu: back to that menu; a second quit while asking changes nothing.
    Start();
    Menu_OpenMultiplayer_f();
    Menu_OpenQuit_f();
    // The second call must not take the quit screen itself as the place to return to, or answering
    // no would lead back to the question.
    Menu_OpenQuit_f();
    EXPECT_EQ(menu_screen, MENU_QUIT);
    Menu_HandleKey('x');  // other keys do nothing
    EXPECT_EQ(menu_screen, MENU_QUIT);
    Menu_HandleKey(K_ESCAPE);
    EXPECT_EQ(key_dest, KEYDEST_MENU);
    EXPECT_EQ(menu_screen, MENU_MULTIPLAYER);

    // A question left behind when the keys went elsewhere is asked again, not ignored.
    Start();
    Menu_OpenQuit_f();
    // menu_screen still says MENU_QUIT here, so that value alone does not tell whether the
    // question is being shown.
    key_dest = KEYDEST_CONSOLE;
    Menu_OpenQuit_f();
    EXPECT_EQ(key_dest, KEYDEST_MENU);
    EXPECT_EQ(menu_screen, MENU_QUIT);
    Menu_HandleKey('N');
    EXPECT_EQ(key_dest, KEYDEST_GAME);
}

TEST(MenuQuit, YesQuitsTheProgram)
{
    // In this style the test program is started again for the death test, so the block runs in a
    // fresh process, which is why it calls Start itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells the outcomes apart: quitting ends the child with 0, and if the key
    // handler returns instead, the block ends it with 3 and the test fails.
    EXPECT_EXIT(
        {
            Start();
            Menu_OpenQuit_f();
            cmd_origin = CMDORIGIN_CLIENT;  // whatever line ran last
            Menu_HandleKey('y');
            fprintf(stderr, "still running\n");
            _exit(3);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

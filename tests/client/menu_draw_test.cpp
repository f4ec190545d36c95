// Drawing the menu screens with the content kit's pictures on disk: every screen finds every
// picture it asks for, the search screen turns into the server list or back into the LAN
// screen, the server list sorts by name byte by byte. No OpenGL context: drawing calls are
// skipped, the screens' own logic runs.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "tests/core_fixture.h"
#include "client/keys.h"
#include "client/menu.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/wad.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "net/net.h"
#include "net/net_transport.h"
#include "render/draw.h"
#include "render/gl_screen.h"
#include "render/vid.h"
#include "server/server.h"
#include "tests/support.h"
#include "tools/kit/bytes.h"
#include "tools/kit/content.h"

namespace {

class MenuDraw : public testing::Test {
protected:
    static TempDir* base;
    void SetUp() override
    {
        if (!base) {
            base = new TempDir;
            CoreSetup setup;
            setup.memory = 32 << 20;
            Core_Start(setup);
            Cvar_RegisterVariable(&cl_name);
            Cvar_RegisterVariable(&cl_color);
            if (!Cvar_Lookup("hostname"))
                Cvar_RegisterVariable(&hostname);
            for (const KitPakMember& file : Kit_StandardGfxFiles())
                ASSERT_TRUE(Kit_WriteFile(base->file("yv1/" + file.name), file.data));
            host_startup.basedir = base->path().c_str();
            host_startup.cachedir = nullptr;
            com_searchpaths = nullptr;
            COM_SetupSearchPath();
            W_LoadWadFile("gfx.wad");
            Draw_LoadCharset();
            Menu_Startup();
        }
        vid_info.width = 640;
        vid_info.height = 480;
        client_conn.state = CONN_DISCONNECTED;
        scr_con_current = 0;
        key_dest = KEYDEST_MENU;
        net_udp_available = 1;
        net_ipx_available = 0;
        net_searching = 0;
        host_clock = 10;
    }
};
TempDir* MenuDraw::base = nullptr;

TEST_F(MenuDraw, EveryGameScreenFindsItsPictures)
{
    struct Case {
        MenuScreen screen;
        int mp_cursor;  // LAN: 0 joining, 1 starting
    } cases[] = {
        {MENU_MAIN, 0}, {MENU_SINGLEPLAYER, 0}, {MENU_HELP, 0}, {MENU_MULTIPLAYER, 0},
        {MENU_SETUP, 0}, {MENU_NETWORK, 0}, {MENU_LAN, 0}, {MENU_LAN, 1},
        {MENU_GAMEOPTIONS, 0}, {MENU_SERVERLIST, 0},
    };
    for (const Case& c : cases) {
        menu_screen = c.screen;
        menu_mp_cursor = c.mp_cursor;
        menu_net_cursor = 3;
        menu_note_shown = 1;
        menu_note_time = host_clock;
        for (int i = 0; i < 6; i++) {  // every help page, every cursor frame
            menu_help_page = i;
            host_gameclock = 1 + i * 0.1;
            Menu_DrawCurrent();
        }
        EXPECT_EQ(menu_screen, c.screen);
    }
    // The quit box over the screen it was asked from, which stays current underneath.
    menu_screen = MENU_MULTIPLAYER;
    Menu_OpenQuit_f();
    for (int message = 0; message < 8; message++) {
        menu_quit_message = message;
        Menu_DrawCurrent();
    }
    EXPECT_EQ(menu_screen, MENU_QUIT);
    EXPECT_EQ(menu_nested_draw, 0);
    Menu_HandleKey('n');
    EXPECT_EQ(menu_screen, MENU_MULTIPLAYER);
}

TEST_F(MenuDraw, TheGameOptionsNoteGoesAwayAfterFiveSeconds)
{
    menu_screen = MENU_GAMEOPTIONS;
    menu_note_shown = 1;
    menu_note_time = host_clock;
    host_clock += 4.9;
    Menu_DrawCurrent();
    EXPECT_EQ(menu_note_shown, 1);
    host_clock += 0.2;
    Menu_DrawCurrent();
    EXPECT_EQ(menu_note_shown, 0);
}

TEST_F(MenuDraw, ASearchWithoutServersReturnsToTheLanScreenAfterThreeSeconds)
{
    menu_screen = MENU_SEARCH;
    menu_search_complete = 0;
    net_serverlistcount = 0;
    net_searching = 1;
    Menu_DrawCurrent();
    EXPECT_EQ(menu_search_complete, 0);  // still searching
    net_searching = 0;
    Menu_DrawCurrent();
    EXPECT_EQ(menu_search_complete, 1);
    host_clock += 2.9;
    Menu_DrawCurrent();
    EXPECT_EQ(menu_screen, MENU_SEARCH);
    host_clock += 0.2;
    Menu_DrawCurrent();
    EXPECT_EQ(menu_screen, MENU_LAN);
}

TEST_F(MenuDraw, ServersFoundAreListedSortedByNameBytes)
{
    const char* names[] = {"zeta", "Alpha", "alpha", "Zulu", "mid"};
    memset(net_serverlist, 0, sizeof net_serverlist);
    net_serverlistcount = 5;
    for (int i = 0; i < 5; i++) {
        snprintf(net_serverlist[i].name, sizeof net_serverlist[i].name, "%s", names[i]);
        snprintf(net_serverlist[i].address_text, sizeof net_serverlist[i].address_text,
                 "10.0.0.%d", i);
        net_serverlist[i].max_users = i;  // 0: the short line form
    }
    // A name filling its whole field, unterminated, as a peer could send it.
    memset(net_serverlist[4].name, 'm', sizeof net_serverlist[4].name);
    menu_screen = MENU_SEARCH;
    menu_search_complete = 0;
    Menu_DrawCurrent();
    EXPECT_EQ(menu_screen, MENU_SERVERLIST);
    Menu_DrawCurrent();
    std::vector<std::string> order;
    for (int i = 0; i < 5; i++)
        order.push_back(std::string(net_serverlist[i].name, strnlen(net_serverlist[i].name, 16)));
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "Zulu", "alpha", std::string(16, 'm'), "zeta"}));
    EXPECT_EQ(menu_serverlist_sorted, 1);
    EXPECT_STREQ(net_serverlist[0].address_text, "10.0.0.1");  // entries move whole
}

}  // namespace

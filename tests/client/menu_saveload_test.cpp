// The load and save screens over save files on disk: what each slot shows for real saves, long
// comments, missing files and files that are no save; when the save screen refuses to open;
// and which "load" or "save" line a slot queues.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "tests/core_fixture.h"
#include "client/keys.h"
#include "client/menu.h"
#include "client/menu_saveload.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "server/server.h"
#include "tests/client/client_fixture.h"
#include "tests/support.h"

namespace {

std::vector<std::string> queued;

void Record()
{
    queued.push_back(Core_CommandLine());
}

TempDir* game = nullptr;

void Start()
{
    if (!game) {
        game = new TempDir;
        CoreSetup setup;
        setup.memory = client_test::TEST_MEMORY;
        // Registered first, these take the names before the host's own commands would.
        setup.commands_first = [] {
            for (const char* name : {"load", "save"})
                Cmd_AddCommand(name, Record);
        };
        Core_Start(setup);
        Menu_Startup();
        // The file system's own start-up, as the host runs it: `gamedir` follows every
        // directory it adds.
        host_startup.basedir = game->path().c_str();
        host_startup.cachedir = nullptr;
        com_searchpaths = nullptr;
        Core_ClearConsole();
        COM_Startup();
    }
    client_conn.state = CONN_CONNECTED;
    client_conn.signon = 0;
    Cbuf_ExecutePending();
    queued.clear();
    key_dest = KEYDEST_GAME;
    menu_screen = MENU_NONE;
    server_state.active = 1;
    server_persistent.max_clients = 1;
    cl.intermission = 0;
}

std::vector<std::string> RunQueued()
{
    Cbuf_ExecutePending();
    std::vector<std::string> lines = queued;
    queued.clear();
    return lines;
}

void WriteSave(int slot, const std::string& text)
{
    Test_WriteFile(std::string(com_game_path) + "/s" + std::to_string(slot) + ".sav", text);
}

using Lines = std::vector<std::string>;

TEST(MenuSaveLoad, TheGameDirectoryCvarHoldsThePathTheFileSystemChose)
{
    Start();
    EXPECT_STREQ(Cvar_GetString("gamedir"), com_game_path);
    EXPECT_EQ(std::string(com_game_path), game->file("brasmund"));
    std::string console(console_text, CONSOLE_TEXT_SIZE);
    EXPECT_EQ(console.find("not found"), std::string::npos);
}

TEST(MenuSaveLoad, SlotsShowTheirCommentsAndOnlySavesCanBeLoaded)
{
    Start();
    const std::string tail = "\n0.000000\n1\nstart\n3.500000\nm\n";
    struct Case {
        int slot;
        const char* file;  // null: no file
        const char* title;
        int loadable;
    } cases[] = {
        {0, "5\nEntrance_______________kills:__0/__3\n", "Entrance               kills:  0/  3", 1},
        {1, nullptr, "--- UNUSED SLOT ---", 0},
        // 50 characters: the title keeps the first 39.
        {2, "5\nAAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDEEEEEEEEEEE\n", "AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDD", 1},
        // Longer than the 79 characters read: still a title, never past its end.
        {3, "5\n", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 1},
        {4, "\x89PNG\r\n\x1a\n binary", "--- UNUSED SLOT ---", 0},
        {5, "hello world\n", "--- UNUSED SLOT ---", 0},
        {6, "5\n", "--- UNUSED SLOT ---", 0},  // a version and no comment
        {7, "", "--- UNUSED SLOT ---", 0},
        {8, "4\nOld_save\n", "Old save", 1},  // "load" itself reports the version
        {19, "  5  \r\n  Last_slot  \r\n", "Last slot", 1},
    };
    for (const Case& c : cases) {
        if (!c.file)
            continue;
        std::string text = c.file;
        if (c.slot == 3)
            text += std::string(200, 'x') + "\n";
        if (c.slot == 0 || c.slot == 2)
            text += tail;
        WriteSave(c.slot, text);
    }
    Cmd_RunLine("menu_load", CMDORIGIN_LOCAL);
    EXPECT_EQ(menu_screen, MENU_LOAD);
    for (const Case& c : cases) {
        EXPECT_STREQ(menu_slot_titles[c.slot], c.title) << c.slot;
        EXPECT_EQ(menu_slot_loadable[c.slot], c.loadable) << c.slot;
    }
    for (int slot : {9, 10, 18})
        EXPECT_STREQ(menu_slot_titles[slot], "--- UNUSED SLOT ---");

    // A slot emptied since is seen at the next opening.
    remove((std::string(com_game_path) + "/s0.sav").c_str());
    Menu_OpenLoad_f();
    EXPECT_EQ(menu_slot_loadable[0], 0);
}

TEST(MenuSaveLoad, LoadQueuesOnlyLoadableSlotsAndSaveAnySlot)
{
    Start();
    WriteSave(11, "5\nEleven\n");
    Menu_OpenLoad_f();
    menu_slot_cursor = 10;
    Menu_HandleKey(K_ENTER);  // unused: nothing happens
    EXPECT_EQ(menu_screen, MENU_LOAD);
    EXPECT_TRUE(RunQueued().empty());
    Menu_HandleKey(K_RIGHTARROW);
    Menu_HandleKey(K_ENTER);
    EXPECT_EQ(key_dest, KEYDEST_GAME);
    EXPECT_EQ(menu_screen, MENU_NONE);
    EXPECT_EQ(RunQueued(), Lines{"load s11"});

    Menu_OpenSave_f();
    ASSERT_EQ(menu_screen, MENU_SAVE);
    menu_slot_cursor = 0;
    Menu_HandleKey(K_UPARROW);  // wraps to the last slot
    EXPECT_EQ(menu_slot_cursor, 19);
    Menu_HandleKey(K_ENTER);
    EXPECT_EQ(menu_screen, MENU_NONE);
    EXPECT_EQ(RunQueued(), Lines{"save s19"});

    Menu_OpenSave_f();
    Menu_HandleKey(K_ESCAPE);
    EXPECT_EQ(menu_screen, MENU_SINGLEPLAYER);
}

TEST(MenuSaveLoad, TheSaveScreenOpensOnlyForASinglePlayerLevelOutsideIntermission)
{
    struct Case {
        int active, max_clients, intermission;
        bool opens;
    } cases[] = {
        {1, 1, 0, true},
        {0, 1, 0, false},  // no server
        {1, 4, 0, false},  // multiplayer
        {1, 1, 1, false},  // intermission
        {1, 1, 2, false},  // finale
    };
    for (const Case& c : cases) {
        Start();
        server_state.active = c.active;
        server_persistent.max_clients = c.max_clients;
        cl.intermission = c.intermission;
        Menu_OpenSingleplayer_f();
        menu_sp_cursor = 2;
        Menu_HandleKey(K_ENTER);
        EXPECT_EQ(menu_screen, c.opens ? MENU_SAVE : MENU_SINGLEPLAYER)
            << c.active << c.max_clients << c.intermission;
    }
}

}  // namespace

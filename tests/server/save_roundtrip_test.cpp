// Save games on the sample map: a save read back and saved again gives the same file (globals,
// every edict, light styles, the comment), with strings holding quotes, braces and line ends;
// a loaded game waits paused for the player's "spawn"; names that leave the game directory,
// other versions and damaged files are refused without harm to the process.
#include "tests/server/hostcmd_fixture.h"

#include "foundation/host_error.h"

namespace {

class SaveTest : public HostCmdTest {
protected:
    static std::string SavePath(const char* name) { return std::string(com_game_path) + "/" + name; }

    // The sample level with the player signed on.
    void StartGame()
    {
        Spawn();
        SignOn();
    }

    // A program string exactly as given (the entity-text escapes are not read).
    static void SetRawString(int32_t* field, const char* text)
    {
        char* copy = PR_AllocLevelString(int(strlen(text)), field);
        memcpy(copy, text, strlen(text) + 1);
    }

    // A save's text without its comment line and without the boxes of entities, which
    // loading recomputes for every entity it links (the map's point entities were never
    // linked before).
    static std::string Comparable(const std::string& save)
    {
        std::string out;
        size_t line_number = 0;
        for (size_t start = 0; start < save.size();) {
            size_t end = save.find('\n', start);
            end = end == std::string::npos ? save.size() : end + 1;
            const std::string line = save.substr(start, end - start);
            if (++line_number != 2 && line.rfind("\"absmin\"", 0) != 0 && line.rfind("\"absmax\"", 0) != 0)
                out += line;
            start = end;
        }
        return out;
    }

    static void SetString(int32_t* field, const char* text)
    {
        int32_t offset = 0;
        ED_NewString(text, &offset);
        *field = offset;
    }
};

TEST_F(SaveTest, SaveLoadSaveGivesTheSameFile)
{
    StartGame();
    const char* tricky = "say \"hi\" {x} }\nnext line \\ end";
    Edict* extra = ED_Alloc();
    SetRawString(&ED_Fields(extra)->message, tricky);
    SetString(&ED_Fields(extra)->classname, "info_note");
    ED_Fields(extra)->origin = {1.5f, -2, 3};
    pr_global_struct->found_secrets = 3;
    server_state.lightstyles[5] = "azazaz";
    server_state.time = 12.25;
    snprintf(cl.levelname, sizeof cl.levelname, "%s", "The Entrance Hall and Its Rooms");
    cl.stats[STAT_MONSTERS] = 2;
    cl.stats[STAT_TOTALMONSTERS] = 11;
    const int extra_number = NUM_FOR_EDICT(extra);
    const int edicts = server_state.num_edicts;

    Run("save round");
    EXPECT_NE(Log().find("done.\n"), std::string::npos);
    const std::string first = Test_ReadFile(SavePath("round.sav"));
    ASSERT_FALSE(first.empty());
    // The comment is one word of 39 characters, the kill counts from column 22 over the title.
    EXPECT_EQ(first.substr(0, 2 + 40), "5\nThe_Entrance_Hall_and_kills:__2/_11____\n");
    EXPECT_EQ(first.find(tricky), std::string::npos) << "strings are escaped in the file";

    pr_global_struct->found_secrets = 0;
    ClearLog();
    Run("load round");
    ASSERT_TRUE(server_state.active) << Log();
    EXPECT_TRUE(server_state.paused);
    EXPECT_TRUE(server_state.loadgame);
    EXPECT_EQ(server_state.time, 12.25);
    EXPECT_EQ(server_state.num_edicts, edicts);
    EXPECT_EQ(pr_global_struct->found_secrets, 3);
    EXPECT_STREQ(server_state.lightstyles[5], "azazaz");
    EXPECT_STREQ(PR_GetString(ED_Fields(EDICT_NUM(extra_number))->message), tricky);
    EXPECT_EQ(ED_Fields(EDICT_NUM(extra_number))->origin.x, 1.5f);
    EXPECT_EQ(server_persistent.slots[0].spawn_parms[0], 100);

    Run("save again");
    const std::string again = Test_ReadFile(SavePath("again.sav"));
    EXPECT_EQ(Comparable(again), Comparable(first));
    Run("load again");
    Run("save third");
    EXPECT_EQ(Test_ReadFile(SavePath("third.sav")), again);
}

TEST_F(SaveTest, ABraceInsideQuotesDoesNotEndItsBlock)
{
    StartGame();
    Run("save plain");
    const int edicts = server_state.num_edicts;
    Test_WriteFile(SavePath("raw.sav"), Test_ReadFile(SavePath("plain.sav")) +
                                            "{\n\"classname\" \"raw}brace\" // a comment }\n\"health\" \"5\"\n}\n");
    Run("load raw");
    ASSERT_TRUE(server_state.active) << Log();
    ASSERT_EQ(server_state.num_edicts, edicts + 1);
    EntityFields* added = ED_Fields(EDICT_NUM(edicts));
    EXPECT_STREQ(PR_GetString(added->classname), "raw}brace");
    EXPECT_EQ(added->health, 5);
}

TEST_F(SaveTest, TheLoadedPlayerSpawnsIntoItsRestoredEntity)
{
    StartGame();
    F(0)->health = 37;
    Run("save player");
    Run("load player");
    ASSERT_TRUE(server_state.active);
    ASSERT_TRUE(server_state.paused);
    // A client joins the restored level: "spawn" keeps the entity and unpauses the level.
    NET_CloseConnection(client_socket);
    client_socket = nullptr;
    SignOn();
    EXPECT_FALSE(server_state.paused);
    EXPECT_EQ(F(0)->health, 37);
}

TEST_F(SaveTest, RefusalsPrintAndChangeNothing)
{
    Run("save early");
    EXPECT_NE(Log().find("Not playing a local game.\n"), std::string::npos);

    StartGame();
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"save ../outside", "Relative pathnames are not allowed.\n"},
        {"save /tmp/outside", "Relative pathnames are not allowed.\n"},
        {"load ../outside", "Relative pathnames are not allowed.\n"},
        {"load /etc/passwd", "Relative pathnames are not allowed.\n"},
        {"save", "save <savename> : save a game\n"},
        {"load", "load <savename> : load a game\n"},
        {"load missing", "ERROR: couldn't open.\n"},
    };
    for (const auto& c : cases) {
        ClearLog();
        Run(c.line);
        EXPECT_NE(Log().find(c.message), std::string::npos) << c.line << "\n" << Log();
        EXPECT_TRUE(server_state.active) << c.line;
    }

    // Lines from a client never save or load.
    Cmd_RunLine("save fromclient", CMDORIGIN_CLIENT);
    EXPECT_TRUE(Test_ReadFile(SavePath("fromclient.sav")).empty());

    F(0)->health = 0;
    ClearLog();
    Run("save dead");
    EXPECT_NE(Log().find("Can't savegame with a dead player\n"), std::string::npos);
}

TEST_F(SaveTest, AnotherVersionLeavesTheGameAlone)
{
    StartGame();
    Test_WriteFile(SavePath("old.sav"), "4\ncomment\n");
    const double time = server_state.time;
    Run("load old");
    EXPECT_NE(Log().find("Savegame is version 4, not 5\n"), std::string::npos);
    EXPECT_TRUE(server_state.active);
    EXPECT_EQ(server_state.time, time);
    EXPECT_TRUE(server_persistent.slots[0].active);
}

TEST_F(SaveTest, DamagedFilesEndTheGameWithAMessage)
{
    StartGame();
    Run("save good");
    const std::string good = Test_ReadFile(SavePath("good.sav"));
    const size_t globals = good.find("{\n");
    ASSERT_NE(globals, std::string::npos);
    const std::string head = good.substr(0, globals);

    std::string many = head + "{\n}\n";
    for (int i = 0; i <= MAX_EDICTS; i++)
        many += "{\n}\n";
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"nobrace", head + "x\n", "First token isn't a brace"},
        {"long", head + "{\n\"a\" \"" + std::string(40000, 'x') + "\"\n}\n", "Loadgame buffer overflow"},
        {"many", many, "more than 2048 entities"},
        {"open", head + "{\n}\n{\n\"classname\" \"x\"\n", "not key and value pairs"},
        {"nodata", head + "{\n}\n{\n\"classname\" }\n", "not key and value pairs"},
    };
    for (const auto& c : cases) {
        if (!server_state.active)
            StartGame();
        Test_WriteFile(SavePath((std::string(c.name) + ".sav").c_str()), c.text);
        ClearLog();
        EXPECT_THROW(Run(COM_TempFormat("load %s", c.name)), HostAbort) << c.name;
        EXPECT_NE(Log().find(c.message), std::string::npos) << c.name << "\n" << Log();
        ResetServer();
    }
}

}  // namespace

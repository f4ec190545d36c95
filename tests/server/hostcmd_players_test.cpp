// Player commands as the server runs them for a client: names and colours with their limits,
// chat text and its quotes, kicking by slot number and by name (never oneself), "give" with
// and without an expansion, and the cheats with no server to act on.
#include "tests/server/hostcmd_fixture.h"

#include "foundation/host.h"

namespace {

// Runs player, kick and cheat command lines as a given client or as the server console, then
// checks the slots, the player edicts' fields, the log and the queued messages. RunAs selects the
// acting player through host_client and host_player before the line runs, while Run leaves both as
// they are. Text for one player collects in that slot's message and is read with Prints; name and
// colour changes collect in the server's reliable datagram and are read with Broadcast. Both
// buffers keep growing, so tests reset them before a command whose output they compare exactly.
class PlayerCmdTest : public HostCmdTest {
protected:
    // The sample level with three players in slots 0..2 (no connections).
    void ThreePlayers()
    {
        // SetUp leaves room for one client, so the limit is raised before the level starts. The
        // fake players come after Spawn because they take edicts 1 to 3 from the running level.
        server_persistent.max_clients = 3;
        Spawn();
        FakePlayer(0, "Ada");
        FakePlayer(1, "Bo");
        FakePlayer(2, "Cy");
    }
    static std::string Broadcast()
    {
        // The length is passed explicitly because the messages contain zero bytes, such as a
        // name's terminator or slot number 0, where a plain C string would end.
        return std::string(reinterpret_cast<const char*>(server_state.reliable_datagram.data),
                           size_t(server_state.reliable_datagram.cursize));
    }
};

TEST_F(PlayerCmdTest, NameIsCutToFifteenCharactersAndBroadcast)
{
    ThreePlayers();
    RunAs(1, "name TwentyCharactersLong");
    EXPECT_STREQ(server_persistent.slots[1].name, "TwentyCharacter");
    EXPECT_STREQ(PR_GetString(F(1)->netname), "TwentyCharacter");
    EXPECT_NE(Log().find("Bo renamed to TwentyCharacter\n"), std::string::npos);
    // The message is the type byte, the slot number 1, the cut name and its terminating zero.
    EXPECT_EQ(Broadcast(), (std::string{char(svc_updatename), 1} + "TwentyCharacter" + std::string(1, 0)));

    // Several words are one name; a slot that was never named is not "renamed".
    snprintf(server_persistent.slots[2].name, sizeof server_persistent.slots[2].name, "unconnected");
    // The first rename is still in the log and would make the search for "renamed" below match.
    ClearLog();
    RunAs(2, "name Cy the Third");
    EXPECT_STREQ(server_persistent.slots[2].name, "Cy the Third");
    EXPECT_EQ(Log().find("renamed"), std::string::npos);
}

TEST_F(PlayerCmdTest, ColoursKeepTheirLowBitsAndStopAtThirteen)
{
    ThreePlayers();
    // Each number keeps its low four bits and is then limited to 13; the first goes to the high
    // half of the byte, the second to the low half, and team is the second plus 1. So "color 15
    // 15" gives 13 * 16 + 13 = 221 and team 14, while "color 17 2" gives 0x12 and team 3. A single
    // number sets both halves.
    const struct {
        const char* line;
        int colours;
        float team;
    } cases[] = {{"color 15 15", 221, 14}, {"color 3", 0x33, 4}, {"color 17 2", 0x12, 3}, {"color 0 13", 13, 14}};
    for (const auto& c : cases) {
        SZ_Reset(&server_state.reliable_datagram);
        RunAs(0, c.line);
        EXPECT_EQ(server_persistent.slots[0].colours, c.colours) << c.line;
        EXPECT_EQ(F(0)->team, c.team) << c.line;
        EXPECT_EQ(Broadcast(), (std::string{char(svc_updatecolors), 0, char(c.colours)})) << c.line;
    }
}

TEST_F(PlayerCmdTest, SayStripsOnlyAPairOfQuotes)
{
    ThreePlayers();
    // A lone opening quote disappears as well. The expected texts are split after "\x01" because
    // the A of "Ada" is a hexadecimal digit and would otherwise be read as part of the escape.
    const struct {
        const char* line;
        const char* text;
    } cases[] = {
        {"say hello there", "\x01" "Ada: hello there\n"},
        {"say \"hello there\"", "\x01" "Ada: hello there\n"},
        {"say \"", "\x01" "Ada: \n"},
        {"say \"open only", "\x01" "Ada: open only\n"},
        {"say_team \"to all\"", "\x01" "Ada: to all\n"},  // teamplay 0: everyone hears it
    };
    for (const auto& c : cases) {
        // Slot 2 only listens, so its buffer shows what a player other than the speaker receives.
        SZ_Reset(&server_persistent.slots[2].message);
        RunAs(0, c.line);
        const std::vector<std::string> got = Prints(&server_persistent.slots[2]);
        ASSERT_EQ(got.size(), 1u) << c.line;
        EXPECT_EQ(got[0], c.text) << c.line;
    }

    // A long line is cut so that prefix and text take 254 characters, then the newline.
    SZ_Reset(&server_persistent.slots[2].message);
    RunAs(0, COM_TempFormat("say %s", std::string(400, 'x').c_str()));
    const std::vector<std::string> got = Prints(&server_persistent.slots[2]);
    ASSERT_EQ(got.size(), 1u);
    // The prefix takes 6 characters (the byte 1, "Ada", a colon and a blank), which leaves 248 of
    // the 400 x's before the newline.
    EXPECT_EQ(got[0].size(), 255u);
    EXPECT_EQ(got[0].back(), '\n');

    // With teamplay, a team message reaches only the sender's team.
    Cvar_SetNumber("teamplay", 1);
    F(0)->team = 2;
    F(1)->team = 2;
    F(2)->team = 3;
    // Slot 1 has collected each earlier line, as it was not reset in the loop, so the count of 1
    // below needs empty buffers.
    for (int i = 0; i < 3; i++)
        SZ_Reset(&server_persistent.slots[i].message);
    RunAs(0, "say_team go");
    EXPECT_EQ(Prints(&server_persistent.slots[1]).size(), 1u);
    EXPECT_TRUE(Prints(&server_persistent.slots[2]).empty());
}

TEST_F(PlayerCmdTest, KickBySlotNumberByNameButNeverOneself)
{
    ThreePlayers();
    // The number after # counts from 1, so "# 3" removes the player in slot 2. The words after it
    // become the reason.
    Run("kick # 3 spamming the chat");
    EXPECT_FALSE(server_persistent.slots[2].active);
    // The slot's message can still be read after the kick, although the slot is no longer active.
    ASSERT_FALSE(Prints(&server_persistent.slots[2]).empty());
    EXPECT_EQ(Prints(&server_persistent.slots[2])[0], "Kicked by Console: spamming the chat\n");

    RunAs(0, "kick Ada");
    EXPECT_TRUE(server_persistent.slots[0].active) << "a client cannot kick itself";

    SZ_Reset(&server_persistent.slots[1].message);
    // The name matches without regard to case: "bo" finds "Bo". The text names the client who
    // issued the kick instead of the console.
    RunAs(0, "kick bo");
    EXPECT_FALSE(server_persistent.slots[1].active);
    ASSERT_FALSE(Prints(&server_persistent.slots[1]).empty());
    EXPECT_EQ(Prints(&server_persistent.slots[1])[0], "Kicked by Ada\n");

    // Slot numbers outside the slots, or of empty slots, kick nobody.
    for (const char* line : {"kick # 0", "kick # 9", "kick # 2", "kick nobody"}) {
        // Of three slots, "# 0" and "# 9" lie outside, and "# 2" means slot 1, which the kick
        // above emptied. Ada is the only player left, so she is the one who must stay active.
        Run(line);
        EXPECT_TRUE(server_persistent.slots[0].active) << line;
    }
}

TEST_F(PlayerCmdTest, GiveByItemLetterAndExpansion)
{
    Spawn();
    FakePlayer(0, "Ada");
    // With both modes off, a digit d from 2 up sets bit d - 2: "give 2" gives 1 and "give 9" gives
    // 128, while "give 1" gives nothing. Vexmoor mode keeps this for 6 but has its own masks for
    // 6a, 9 and 0. In skarn mode the weapon field decides which letter fills ammo[1]: n with
    // weapon 0, l with weapon 128.
    const struct {
        int skarn, vexmoor;
        float weapon;
        const char* line;
        // Item masks are kept in floats; the largest one here, 0x800000, is a single bit and is
        // held exactly.
        float items, health, ammo[4];
    } cases[] = {
        {0, 0, 0, "give 2", 1, 100, {0, 0, 0, 0}},
        {0, 0, 0, "give 1", 0, 100, {0, 0, 0, 0}},
        {0, 0, 0, "give 9", 128, 100, {0, 0, 0, 0}},
        {0, 0, 0, "give s 25", 0, 100, {25, 0, 0, 0}},
        {0, 0, 0, "give n 30", 0, 100, {0, 30, 0, 0}},
        {0, 0, 0, "give l 30", 0, 100, {0, 0, 0, 0}},
        {0, 0, 0, "give r 5", 0, 100, {0, 0, 5, 0}},
        {0, 0, 0, "give c 50", 0, 100, {0, 0, 0, 50}},
        {0, 0, 0, "give h 250", 0, 250, {0, 0, 0, 0}},
        {0, 0, 0, "give z 9", 0, 100, {0, 0, 0, 0}},
        {1, 0, 0, "give n 30", 0, 100, {0, 30, 0, 0}},
        {1, 0, 128, "give n 30", 0, 100, {0, 0, 0, 0}},
        {1, 0, 128, "give l 30", 0, 100, {0, 30, 0, 0}},
        {1, 0, 128, "give m 7", 0, 100, {0, 0, 7, 0}},
        {1, 0, 0, "give p 9", 0, 100, {0, 0, 0, 0}},
        {0, 1, 0, "give 6a", 0x10000, 100, {0, 0, 0, 0}},
        {0, 1, 0, "give 6", 0x10, 100, {0, 0, 0, 0}},
        {0, 1, 0, "give 9", 0x800000, 100, {0, 0, 0, 0}},
        {0, 1, 0, "give 0", 0x80, 100, {0, 0, 0, 0}},
        {0, 1, 0, "give 2", 0, 100, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        com_skarn_mode = c.skarn;
        com_vexmoor_mode = c.vexmoor;
        EntityFields* f = F(0);
        // The rows act on the same edict, so items, health and ammo start from known values each
        // time.
        f->items = 0;
        f->health = 100;
        f->weapon = c.weapon;
        for (float& a : f->ammo)
            a = 0;
        RunAs(0, c.line);
        EXPECT_EQ(f->items, c.items) << c.line << " skarn " << c.skarn << " vexmoor " << c.vexmoor;
        EXPECT_EQ(f->health, c.health) << c.line;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(f->ammo[i], c.ammo[i]) << c.line << " ammo " << i << " skarn " << c.skarn;
    }

    // The program's deathmatch global turns every cheat off.
    com_skarn_mode = com_vexmoor_mode = 0;
    pr_global_struct->deathmatch = 1;
    F(0)->health = 100;
    RunAs(0, "give h 1");
    RunAs(0, "god");
    // "give h 1" would have set health to 1, so the unchanged 100 shows that it was refused.
    EXPECT_EQ(F(0)->health, 100);
    EXPECT_EQ(int(F(0)->flags) & 0x40, 0);
}

TEST_F(PlayerCmdTest, CheatSwitchesToggleAndAnswer)
{
    Spawn();
    ClientSlot* ada = FakePlayer(0, "Ada");
    const struct {
        const char* line;
        const char* answer;
    } cases[] = {
        {"god", "godmode ON\n"},     {"god", "godmode OFF\n"},   {"notarget", "notarget ON\n"},
        {"noclip", "noclip ON\n"},   {"noclip", "noclip OFF\n"}, {"fly", "flymode ON\n"},
        {"fly", "flymode OFF\n"},
    };
    for (const auto& c : cases) {
        SZ_Reset(&ada->message);
        RunAs(0, c.line);
        // Comparing the whole list also demands that a switch answers exactly once.
        EXPECT_EQ(Prints(ada), std::vector<std::string>{c.answer}) << c.line;
    }
    // God went on and off again and notarget only on, so its bit 0x80 alone remains. The two
    // movement cheats were both switched off, which must restore walking.
    EXPECT_EQ(int(F(0)->flags), 0x80);
    EXPECT_EQ(F(0)->movetype, MOVETYPE_WALKER);
}

TEST_F(PlayerCmdTest, CheatsWithNoServerOnlyPrint)
{
    for (const char* line : {"cheatme", "cheat_jump", "telecheat", "god", "give h 5", "kill", "pause"}) {
        ClearLog();
        Run(line);
        EXPECT_FALSE(Log().empty()) << line;
    }
    // The log is cleared before each command, so this works only while "pause" is the last in the
    // list.
    EXPECT_NE(Log().find("Can't \"pause\", not connected\n"), std::string::npos);

    // On a dedicated server's console there is no local player to cheat for.
    Spawn();
    // With self pointing at the world, a jump wrongly applied to self would show up in the world's
    // velocity.
    pr_global_struct->self = EDICT_TO_PROG(EDICT_NUM(0));
    ClearLog();
    Run("cheat_jump");
    EXPECT_EQ(ED_Fields(EDICT_NUM(0))->velocity.z, 0);
}

TEST_F(PlayerCmdTest, TelecheatDropsALandingThenTeleportsToIt)
{
    Spawn();
    FakePlayer(0, "Ada");
    client_conn.state = CONN_DISCONNECTED;  // a listen server's console: slot 0 is the local player
    F(0)->origin = {10, 20, 30};
    // Clearing first matters: telecheat records the player's position only when no landing is set,
    // and otherwise moves the player there.
    Run("teleclear");
    Run("telecheat");
    EXPECT_NE(Log().find("[Ada] Drop teleport landing!\n"), std::string::npos);
    EXPECT_EQ(Cvar_GetValue("telecheat_z"), 30);

    Run("teleclear");
    // One nonzero coordinate is enough to count as a landing. x and y stay cleared, so the player
    // goes from 10 20 30 to 0 0 64.
    Cvar_Set("telecheat_z", "64");
    Run("telecheat");
    EXPECT_EQ(F(0)->origin.x, 0);
    EXPECT_EQ(F(0)->origin.z, 64);
    EXPECT_NE(Log().find("[Ada] Teleported! 0.000000 0.000000 64.000000\n"), std::string::npos);
    client_conn.state = CONN_DEDICATED;
}

}  // namespace

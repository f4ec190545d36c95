// Starting a level: the sample map with the sample program (precache order, the world entity,
// baselines as the sign-on buffer carries them), the skill, coop and deathmatch rules with the
// entity filter they drive, map names the server refuses, and maps it cannot load.
#include "tests/server/sv_fixture.h"

#include "foundation/host.h"
#include "foundation/host_error.h"
#include "fx/corona.h"

#include <algorithm>

namespace {

class SpawnTest : public ServerTest {};

TEST_F(SpawnTest, SampleMapPrecachesInOrderAndSettles)
{
    Spawn("start");
    EXPECT_STREQ(server_state.name, "start");
    EXPECT_STREQ(server_state.modelname, "maps/start.bsp");
    EXPECT_EQ(server_state.state, SERVER_STATE_ACTIVE);

    // The map, its nine brush entities, then what the program precached (the player and the
    // game's models in the world's spawn function, then the decoration's sprite as it spawns).
    const char* const models[] = {"",
                                  "maps/start.bsp",
                                  "*1", "*2", "*3", "*4", "*5", "*6", "*7", "*8", "*9",
                                  "progs/player.mdl", "progs/trundler.mdl", "progs/glimmer.mdl",
                                  "progs/v_tacker.mdl", "progs/v_spiker.mdl", "progs/v_flarer.mdl",
                                  "progs/g_spiker.mdl", "progs/g_flarer.mdl", "progs/spike.mdl", "progs/flare.mdl",
                                  "progs/medkit.mdl", "progs/vest.mdl", "progs/rivets.mdl", "progs/spikes.mdl",
                                  "progs/flares.mdl", "progs/surge.mdl", "progs/s_blast.spr", "progs/beacon.spr"};
    const int count = int(sizeof models / sizeof models[0]);
    for (int i = 0; i < count; i++) {
        ASSERT_NE(server_state.model_precache[i], nullptr) << i;
        EXPECT_STREQ(server_state.model_precache[i], models[i]) << i;
        if (i) {
            EXPECT_NE(server_state.models[i], nullptr) << i;
        }
    }
    EXPECT_EQ(server_state.model_precache[count], nullptr);
    EXPECT_STREQ(server_state.sound_precache[0], "");
    EXPECT_STREQ(server_state.sound_precache[1], "player/hop.wav");

    EntityFields* world = F(EDICT_NUM(0));
    EXPECT_EQ(world->modelindex, 1);
    EXPECT_EQ(world->solid, SOLID_BSP);
    EXPECT_EQ(world->movetype, MOVETYPE_PUSH);
    EXPECT_STREQ(PR_GetString(world->model), "maps/start.bsp");
    EXPECT_STREQ(PR_GetString(pr_global_struct->mapname), "start");
    // Two settling frames of 0.1 s each.
    EXPECT_NEAR(server_state.time, 1.2, 1e-6);

    // The running map's own name starts it again.
    SpawnServer(server_state.name);
    EXPECT_TRUE(server_state.active);
    EXPECT_STREQ(server_state.name, "start");
}

TEST_F(SpawnTest, BaselinesGoIntoTheSignonBufferByteForByte)
{
    Spawn("start");
    // Rewrite the baselines with one entity on a frame above 255: only its low byte is kept,
    // exactly as the client will hold it.
    Edict* door = nullptr;
    for (int e = server_persistent.max_clients + 1; e < server_state.num_edicts && !door; e++)
        if (!EDICT_NUM(e)->free && F(EDICT_NUM(e))->modelindex == 3)
            door = EDICT_NUM(e);
    ASSERT_NE(door, nullptr);
    F(door)->frame = 300;
    F(door)->skin = 2.7f;
    SZ_Reset(&server_state.signon);
    SV_WriteBaselines();

    EXPECT_EQ(door->baseline.frame, 44);
    EXPECT_EQ(door->baseline.skin, 2);
    EXPECT_EQ(door->baseline.modelindex, 3);
    EXPECT_EQ(door->baseline.effects, 0);

    // World, player slot, then the entities with models, each 16 bytes.
    uint8_t expected[SV_SIGNON_SIZE];
    MessageBuffer want = {0, 0, expected, sizeof expected, 0};
    int written = 0;
    for (int e = 0; e < server_state.num_edicts; e++) {
        Edict* ed = EDICT_NUM(e);
        if (ed->free || (e > server_persistent.max_clients && !F(ed)->modelindex))
            continue;
        const EntityBaseline& b = ed->baseline;
        if (e == 1) {
            EXPECT_EQ(b.colormap, 1);
            EXPECT_EQ(b.modelindex, 11);  // progs/player.mdl
        } else {
            EXPECT_EQ(b.colormap, 0);
        }
        Proto_WriteSpawnBaseline(&want, e, {b.modelindex, b.frame, b.colormap, b.skin, b.origin, b.angles});
        written++;
    }
    EXPECT_GE(written, 4);  // world, player, the two doors (the trigger has no model)
    ASSERT_EQ(server_state.signon.cursize, want.cursize);
    EXPECT_EQ(memcmp(server_state.signon.data, expected, size_t(want.cursize)), 0);
    EXPECT_EQ(server_state.signon.cursize, written * 16);
}

TEST_F(SpawnTest, ALevelRunsWithNoClientAttached)
{
    Spawn("start");
    // The first door, used as a trigger would use it: it slides up, waits and comes back down,
    // moved by the pusher physics and the program's thinks, with nobody connected.
    Edict* door = nullptr;
    for (int e = 1; e < server_state.num_edicts && !door; e++)
        if (!EDICT_NUM(e)->free && F(EDICT_NUM(e))->modelindex == 3)
            door = EDICT_NUM(e);
    ASSERT_NE(door, nullptr);
    ASSERT_NE(F(door)->use, 0);
    const float closed_z = F(door)->origin.z;
    pr_global_struct->self = EDICT_TO_PROG(door);
    pr_global_struct->other = EDICT_TO_PROG(EDICT_NUM(0));
    PR_ExecuteProgram(F(door)->use);
    float highest = closed_z;
    for (int frame = 0; frame < 100; frame++) {
        ServerFrame();
        highest = std::max(highest, F(door)->origin.z);
    }
    EXPECT_GT(highest, closed_z + 100);  // open: its height less the lip
    EXPECT_NEAR(F(door)->origin.z, closed_z, 0.01f);  // and closed again
    EXPECT_NEAR(server_state.time, 1.2 + 100 * 0.1, 1e-3);
}

struct RuleCase {
    const char* what;
    float skill, turbo, coop, deathmatch;
    float want_skill, want_deathmatch;
    int want_game_type;
};

TEST_F(SpawnTest, SkillCoopAndDeathmatchRules)
{
    const RuleCase cases[] = {
        {"skill 5 is cut to 3", 5, 0, 0, 0, 3, 0, 0},
        {"turbo keeps skill 5", 5, 1, 0, 0, 5, 0, 0},
        {"negative skill is 0", -2, 0, 0, 0, 0, 0, 0},
        {"skill rounds", 1.6f, 0, 0, 0, 2, 0, 0},
        {"coop turns deathmatch off", 1, 0, 1, 1, 1, 0, 0},
        {"deathmatch game type", 1, 0, 0, 1, 1, 1, 1},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        ResetServer();
        Cvar_SetNumber("skill", c.skill);
        Cvar_SetNumber("mod_turbo", c.turbo);
        Cvar_SetNumber("deathmatch", c.deathmatch);
        Cvar_SetNumber("coop", c.coop);
        Spawn("start");
        EXPECT_EQ(skill.value, c.want_skill);
        EXPECT_EQ(deathmatch.value, c.want_deathmatch);
        EXPECT_EQ(pr_global_struct->coop, c.coop);
        // The level information of a new slot: banner, then svc_serverinfo with the game type.
        ClientSlot* slot = &server_persistent.slots[0];
        slot->message = {1, 0, slot->message_data, MAX_MSGLEN, 0};
        slot->player_edict = EDICT_NUM(1);
        SV_SendLevelInfo(slot);
        const uint8_t* data = slot->message.data;
        ASSERT_EQ(data[0], svc_print);
        const int banner = int(strlen(reinterpret_cast<const char*>(data + 1))) + 2;
        ASSERT_EQ(data[banner], svc_serverinfo);
        EXPECT_EQ(data[banner + 5], 1);  // max clients
        EXPECT_EQ(data[banner + 6], c.want_game_type);
        EXPECT_EQ(slot->send_signon, 1);
        // The message ends with sign-on stage 1.
        EXPECT_EQ(data[slot->message.cursize - 2], svc_signonnum);
        EXPECT_EQ(data[slot->message.cursize - 1], 1);
    }
}

// A map of five spawn spots, four of them kept out of some games by their spawn flags.
MapDescription FlaggedSpots()
{
    MapDescription m = MapC_BoxRoom();
    const char* const flags[] = {"0", "256", "512", "1024", "2048"};
    int x = -96;
    for (const char* f : flags) {
        MapEntity spot;
        spot.keys = {{"classname", "info_player_deathmatch"},
                     {"origin", std::to_string(x) + " 0 24"},
                     {"spawnflags", f}};
        m.entities.push_back(spot);
        x += 48;
    }
    return m;
}

TEST_F(SpawnTest, SpawnFlagsFollowTheLevelsSkillAndDeathmatch)
{
    WriteMap(FlaggedSpots(), "flagged");
    struct FilterCase {
        float skill, deathmatch;
        std::vector<float> kept_flags;
    };
    const FilterCase cases[] = {
        {0, 0, {0, 512, 1024, 2048}},
        {1, 0, {0, 256, 1024, 2048}},
        {2, 0, {0, 256, 512, 2048}},
        {3, 0, {0, 256, 512, 2048}},
        {1, 1, {0, 256, 512, 1024}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "skill " << c.skill << " deathmatch " << c.deathmatch);
        ResetServer();
        Cvar_SetNumber("skill", c.skill);
        Cvar_SetNumber("deathmatch", c.deathmatch);
        Spawn("flagged");
        std::vector<float> kept;
        for (int e = server_persistent.max_clients + 1; e < server_state.num_edicts; e++) {
            Edict* ed = EDICT_NUM(e);
            const char* name = PR_GetStringOrNull(F(ed)->classname);
            if (!ed->free && name && !strcmp(name, "info_player_deathmatch"))
                kept.push_back(F(ed)->spawnflags);
        }
        EXPECT_EQ(kept, c.kept_flags);
    }
}

TEST_F(SpawnTest, HostileMapNamesAreRefusedBeforeAnythingChanges)
{
    Spawn("start");
    const double time = server_state.time;
    const char* const names[] = {"", "start;quit", "../start", "maps/start", "st\"art",
                                 "start\nquit", "a\\b", "c:start"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        SpawnServer(name);
        EXPECT_TRUE(server_state.active);
        EXPECT_STREQ(server_state.name, "start");
        EXPECT_EQ(server_state.time, time);
        EXPECT_EQ(SV_IsSafeMapName(name), 0);
    }
    EXPECT_NE(Log().find("SpawnServer: refused map name"), std::string::npos);
    EXPECT_EQ(SV_IsSafeMapName("e1m1"), 1);
    EXPECT_EQ(SV_IsSafeMapName("dm.small"), 1);
}

TEST_F(SpawnTest, AMissingMapLeavesTheServerInactive)
{
    SpawnServer("nosuchmap");
    EXPECT_FALSE(server_state.active);
    EXPECT_NE(Log().find("Couldn't spawn server nosuchmap.bsp\n"), std::string::npos);
}

TEST_F(SpawnTest, MoreInlineModelsThanPrecacheSlotsEndTheGameNotTheProcess)
{
    MapDescription m = MapC_BoxRoom();
    for (int i = 0; i < 255; i++) {
        MapEntity e;
        e.keys = {{"classname", "func_wall"}};
        MapBox b;
        const int x = -120 + (i % 15) * 16, y = -120 + (i / 15) * 14;
        b.mins[0] = x, b.mins[1] = y, b.mins[2] = 100;
        b.maxs[0] = x + 8, b.maxs[1] = y + 8, b.maxs[2] = 108;
        e.brushes.push_back(b);
        m.entities.push_back(e);
    }
    WriteMap(m, "crowded");
    EXPECT_THROW(SpawnServer("crowded"), HostAbort);
}

}  // namespace

TEST_F(SpawnTest, ANewLevelEmptiesTheCoronaTable)
{
    R_AddCorona({0, 0, 64}, 40, CORONA_TESTED, 200, 255, 255, 255);
    R_AddCorona({0, 0, 96}, 40, CORONA_TESTED, 200, 255, 255, 255);
    Spawn("start");
    for (int i = 0; i < CORONA_SLOTS; i++)
        EXPECT_EQ(corona_table[i].used, 0) << i;
}

// Edict allocation and map spawning: which edict ED_Alloc hands out by the free-time rules and,
// with every edict used, by the passes in their order; the spawn-flag filter; spawn functions
// with the handicap; and the engine's class conversions (lights shown or turned into
// monsters, static entities written for foreign map entities), with the world never released.
#include "server/progs/edict.h"

#include "client/client.h"
#include "common/protocol.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/rng.h"
#include "server/world.h"
#include "tests/server/progs_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each spawn function leaves its mark in health (and counts its calls), so a test sees which
// one ran.
const char* const PROGRAM = R"(
.layout standard
.file "spawn.kasm"
.field float light_lev
.field float alpha
.global float calls
.function worldspawn()
    PUT self, health, 1
.end
.function info_thing()
    PUT self, health, 2
    ADD_F calls, 1, calls
.end
.function light()
    PUT self, health, 3
.end
.function monster_army()
    PUT self, health, 30
.end
.function monster_enforcer()
    PUT self, health, 50
.end
.function monster_dog()
    PUT self, health, 70
.end
)";

// Stands in for the precache built-in: records the name and gives it a precache slot.
std::vector<std::string> precached;
void Builtin_Precache()
{
    const char* name = PR_ParmString(0);
    precached.push_back(name);
    for (int i = 1; i < SV_MAX_MODELS; ++i) {
        if (!server_state.model_precache[i]) {
            server_state.model_precache[i] = name;
            return;
        }
        if (!strcmp(server_state.model_precache[i], name))
            return;
    }
}

class Spawning : public ProgsTest {
protected:
    void SetUp() override
    {
        ProgsTest::SetUp();
        // The client registers these records; the spawner reads them.
        for (ConsoleVar* var : {&mod_handicap, &mod_showlight, &mod_cityofangels})
            if (!Cvar_Lookup(var->name))
                Cvar_RegisterVariable(var);
        for (const char* name : {"mod_handicap", "mod_showlight", "mod_cityofangels"})
            Cvar_Set(name, "0");
        deathmatch.value = 0;
        skill.value = 1;
        developer.value = 1;
        precached.clear();
        PR_RegisterBuiltin(20, Builtin_Precache);
        Load(PROGRAM, 2);
        server_state.time = 1.0;
        server_state.signon.data = server_state.signon_data;
        server_state.signon.maxsize = int(sizeof server_state.signon_data);
        server_state.model_precache[0] = "";
        ED_ClearFields(EDICT_NUM(0));
    }
    void TearDown() override
    {
        developer.value = 0;
        skill.value = 0;
    }
    static std::vector<uint8_t> Signon()
    {
        return {server_state.signon.data, server_state.signon.data + server_state.signon.cursize};
    }
};

// --- ED_Alloc -------------------------------------------------------------------------------

TEST_F(Spawning, FreedEdictsWaitHalfASecondExceptEarlyInTheLevel)
{
    const struct {
        double level_time;
        float freed_at;
        bool reused;
    } cases[] = {
        {1.5, 1.4, true},     // the first two seconds reuse at once
        {10.0, 9.8, false},   // too recent
        {10.0, 9.4, true},    // more than half a second ago
        {10.0, 9.5, false},   // exactly half a second is not more
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freed_at);
        server_state.num_edicts = 4;  // world, one player, edicts 2 and 3
        Edict* candidate = EDICT_NUM(2);
        ED_ClearFields(candidate);
        ED_ClearFields(EDICT_NUM(3));
        server_state.time = c.freed_at;
        ED_Release(candidate);
        server_state.time = c.level_time;
        Edict* got = ED_Alloc();
        if (c.reused) {
            EXPECT_EQ(got, candidate);
            EXPECT_EQ(server_state.num_edicts, 4);
        } else {
            EXPECT_EQ(got, EDICT_NUM(4));
            EXPECT_EQ(server_state.num_edicts, 5);
        }
        EXPECT_EQ(got->free, 0);
    }
}

TEST_F(Spawning, PlayerSlotsAreNeverHandedOut)
{
    server_persistent.max_clients = 3;
    server_state.num_edicts = 4;
    for (int i = 1; i <= 3; ++i) {
        ED_ClearFields(EDICT_NUM(i));
        ED_Release(EDICT_NUM(i));
    }
    EXPECT_EQ(ED_Alloc(), EDICT_NUM(4));
}

class FullTable : public Spawning {
protected:
    // Every edict in use (none free), at level time 40.
    void Fill()
    {
        server_state.num_edicts = MAX_EDICTS;
        server_state.time = 40.0;
        for (int i = 0; i < MAX_EDICTS; ++i)
            ED_ClearFields(EDICT_NUM(i));
    }
};

TEST_F(FullTable, PassesRunInTheirOrder)
{
    Fill();
    ED_Fields(EDICT_NUM(100))->movetype = MOVETYPE_MISSILE;
    ED_Fields(EDICT_NUM(200))->effects = 0x10;
    Edict* recent = EDICT_NUM(300);
    server_state.time = 39.96;
    ED_Release(recent);
    server_state.time = 40.0;
    // A free edict released less than 0.05 s ago is not reused; the marked one is taken before
    // the flying one.
    EXPECT_EQ(ED_Alloc(), EDICT_NUM(200));

    ED_Fields(EDICT_NUM(200))->effects = 0;
    EXPECT_EQ(ED_Alloc(), EDICT_NUM(100));
    EXPECT_NE(Log().find("Fly entity removed by engine, MAX_EDICTS error\n"), std::string::npos);

    server_state.time = 40.5;
    EXPECT_EQ(ED_Alloc(), recent);
    EXPECT_EQ(server_state.num_edicts, MAX_EDICTS);
}

TEST_F(FullTable, FlyingEntitiesWithEffectBit8AreKept)
{
    Fill();
    ED_Fields(EDICT_NUM(100))->movetype = MOVETYPE_FLYER;
    ED_Fields(EDICT_NUM(100))->effects = 8;
    ED_Fields(EDICT_NUM(101))->movetype = MOVETYPE_BOUNCER;
    EXPECT_EQ(ED_Alloc(), EDICT_NUM(101));
}

using FullTableDeath = FullTable;

TEST_F(FullTableDeath, NothingToTakeIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Fill();
    EXPECT_DEATH(ED_Alloc(), "ED_Alloc: no free edicts");
}

TEST_F(Spawning, ReleaseClearsWhatClientsSeeAndNeverTakesTheWorld)
{
    Edict* ed = ED_Alloc();
    EntityFields* f = ED_Fields(ed);
    f->modelindex = 3;
    f->origin = {1, 2, 3};
    f->solid = SOLID_BOX;
    server_state.time = 7.25;
    ED_Release(ed);
    EXPECT_EQ(ed->free, 1);
    EXPECT_EQ(ed->freetime, 7.25f);
    EXPECT_EQ(f->modelindex, 0);
    EXPECT_EQ(f->origin.x, 0);
    EXPECT_EQ(f->nextthink, -1);
    EXPECT_EQ(f->solid, 0);

    ED_Release(EDICT_NUM(0));
    EXPECT_EQ(EDICT_NUM(0)->free, 0);
    EXPECT_NE(Log().find("ED_Release: the world entity is never released\n"), std::string::npos);
}

// --- ED_LoadFromFile ------------------------------------------------------------------------

TEST_F(Spawning, SpawnFlagsFilterBySkillAndDeathmatch)
{
    const struct {
        float deathmatch, skill;
        int spawnflags;
        bool inhibited;
    } cases[] = {
        {0, 0, 0x100, true},  {0, 1, 0x100, false}, {0, 2, 0x100, false},
        {0, 1, 0x200, true},  {0, 0, 0x200, false}, {0, 2, 0x400, true},
        {0, 3, 0x400, true},  {0, 1, 0x400, false}, {0, 1, 0x800, false},
        {1, 0, 0x800, true},  {1, 0, 0x100, false}, {1, 2, 0x400, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deathmatch << " " << c.skill << " " << c.spawnflags);
        SetUp();
        deathmatch.value = c.deathmatch;
        skill.value = c.skill;
        const std::string text = "{ \"classname\" \"worldspawn\" }\n{ \"classname\" \"info_thing\" "
                                 "\"spawnflags\" \"" + std::to_string(c.spawnflags) + "\" }";
        ED_LoadFromFile(text.c_str());
        Edict* thing = EDICT_NUM(2);
        EXPECT_EQ(thing->free, c.inhibited ? 1 : 0);
        EXPECT_EQ(ed_inhibited_count, c.inhibited ? 1 : 0);
        EXPECT_EQ(Global("calls")->f, c.inhibited ? 0 : 1);
        EXPECT_NE(Log().find(std::to_string(c.inhibited ? 1 : 0) + " entities inhibited\n"),
                  std::string::npos);
    }
    deathmatch.value = 0;
}

TEST_F(Spawning, SpawnFunctionsRunWithSelfAndTheHandicap)
{
    Cvar_Set("mod_handicap", "2.5");
    ED_LoadFromFile(R"({ "classname" "worldspawn" } { "classname" "info_thing" "origin" "1 2 3" })");
    EXPECT_EQ(ED_Fields(EDICT_NUM(0))->health, 2.5f);
    EXPECT_EQ(ED_Fields(EDICT_NUM(2))->health, 5.0f);
    EXPECT_EQ(ED_Fields(EDICT_NUM(2))->origin.z, 3);
    EXPECT_EQ(pr_sysglobals->time, 1.0f);
}

TEST_F(Spawning, TheWorldStaysInUseWithoutClassOrSpawnFunction)
{
    const char* const texts[] = {R"({ "message" "no class" })", R"({ "classname" "unknown" })"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        SetUp();
        ED_LoadFromFile(text);
        EXPECT_EQ(EDICT_NUM(0)->free, 0);
        EXPECT_NE(Log().find("ED_Release: the world entity is never released\n"),
                  std::string::npos);
    }
}

// Late in a level, so released edicts are not handed out again at once and each block keeps
// its own edict.
TEST_F(Spawning, EntitiesWithoutClassOrFunctionAreReleased)
{
    server_state.time = 5.0;
    ED_LoadFromFile(R"({ "classname" "worldspawn" } { } { "classname" "nothing_here" })");
    EXPECT_EQ(EDICT_NUM(2)->free, 1);
    EXPECT_EQ(EDICT_NUM(3)->free, 1);
    const std::string log = Log();
    EXPECT_NE(log.find("No classname for:\nFREE\n"), std::string::npos) << log;
    EXPECT_NE(log.find("No spawn function for:\n\nEDICT 3:\nclassname      nothing_here\n"),
              std::string::npos)
        << log;
}

TEST_F(Spawning, LightsBecomeMonstersByNumber)
{
    const struct {
        const char* value;
        float health;  // of the spawn function that ran
    } cases[] = {
        {"3", 30},   // monster_army
        {"5", 50},   // monster_enforcer
        {"7", 70},   // monster_dog
        {"8", 50},   // the function named by temp1
        {"1", 3},    // monster_wizard: not in this program, so the light's own function
        {"42", 3},   // any other value: monster_wizard
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        SetUp();
        Cvar_Set("mod_cityofangels", c.value);
        temp1.text = "monster_enforcer";
        ED_LoadFromFile(R"({ "classname" "worldspawn" } { "classname" "light" "light" "300" })");
        EXPECT_EQ(ED_Fields(EDICT_NUM(2))->health, c.health);
    }
    temp1.text = "0";
}

TEST_F(Spawning, AnyLightNumber666PicksOneOfTheSevenMonsters)
{
    Cvar_Set("mod_cityofangels", "666");
    for (int seed = 0; seed < 40; ++seed) {
        SetUp();
        Cvar_Set("mod_cityofangels", "666");
        Rng_Seed(uint32_t(seed));
        ED_LoadFromFile(R"({ "classname" "worldspawn" } { "classname" "light" })");
        const float health = ED_Fields(EDICT_NUM(2))->health;
        EXPECT_TRUE(health == 3 || health == 30 || health == 50 || health == 70) << health;
    }
}

// One svc_spawnstatic (or svc_spawnstatic2) record as the sign-on buffer holds it.
struct StaticRecord {
    int command, modelindex, frame, colormap, skin;
    int coords[3];  // in eighths of a unit
    int angles[3];  // in 256ths of a turn
    int alpha = -1;
};

std::vector<StaticRecord> ReadStatics(const std::vector<uint8_t>& bytes)
{
    std::vector<StaticRecord> out;
    size_t at = 0;
    while (at + 5 <= bytes.size()) {
        StaticRecord r;
        r.command = bytes[at];
        r.modelindex = bytes[at + 1];
        r.frame = bytes[at + 2];
        r.colormap = bytes[at + 3];
        r.skin = bytes[at + 4];
        at += 5;
        for (int axis = 0; axis < 3; ++axis) {  // a coordinate (2 bytes) and an angle per axis
            r.coords[axis] = int16_t(bytes[at] | (bytes[at + 1] << 8));
            r.angles[axis] = bytes[at + 2];
            at += 3;
        }
        if (r.command == svc_spawnstatic2)
            r.alpha = bytes[at++];
        out.push_back(r);
    }
    return out;
}

TEST_F(Spawning, ClassesWithoutSpawnFunctionsBecomeStaticEntities)
{
    Cvar_Set("mod_showlight", "1");
    server_state.time = 5.0;  // each block keeps its own edict
    ED_LoadFromFile(R"(
{ "classname" "worldspawn" }
{ "classname" "misc_model" "model" "progs/tree.mdl" "frame" "2" "skin" "1" "origin" "8 16 -24" "angle" "90" }
{ "classname" "item_mdl" "message" "progs/gem.mdl" }
{ "classname" "light_environment" }
{ "classname" "env_glow" }
{ "classname" "func_wall" "model" "*3" }
{ "classname" "func_water" "model" "*4" }
{ "classname" "light_fluoro" }
{ "classname" "light" }
{ "classname" "env_sound" "origin" "5 5 5" }
)");
    const std::vector<std::string> expect_names = {
        "progs/tree.mdl", "progs/gem.mdl", "progs/fx_lux.mdl", "progs/fx_glow.mdl", "*3",
        "*4",             "progs/fx_lux.mdl", "progs/fx_lux.mdl"};
    EXPECT_EQ(precached, expect_names);
    const std::vector<StaticRecord> statics = ReadStatics(Signon());
    ASSERT_EQ(statics.size(), expect_names.size());
    EXPECT_EQ(statics[0].command, svc_spawnstatic);
    EXPECT_EQ(statics[0].frame, 2);
    EXPECT_EQ(statics[0].skin, 1);
    EXPECT_EQ(statics[0].modelindex, 1);  // the first name precached
    EXPECT_EQ(statics[0].coords[0], 64);
    EXPECT_EQ(statics[0].coords[1], 128);
    EXPECT_EQ(statics[0].coords[2], -192);
    EXPECT_EQ(statics[0].angles[1], 64);
    EXPECT_EQ(statics[4].command, svc_spawnstatic2);  // func_wall keeps its alpha
    EXPECT_EQ(statics[5].command, svc_spawnstatic);

    for (int i = 2; i <= 7; ++i)
        EXPECT_EQ(EDICT_NUM(i)->free, 1) << i;
    EXPECT_EQ(EDICT_NUM(8)->free, 1);  // light_fluoro: no function, released after its static
    EXPECT_EQ(EDICT_NUM(9)->free, 0);  // the light keeps its spawn function
    EXPECT_EQ(ED_Fields(EDICT_NUM(9))->health, 3);
    EXPECT_EQ(EDICT_NUM(10)->free, 0);  // env_sound stays as parsed
    EXPECT_EQ(ED_Fields(EDICT_NUM(10))->origin.x, 5);
}

TEST_F(Spawning, HostagesBecomeSoldiersOrEnforcersWithSkinZero)
{
    bool saw[2] = {false, false};
    for (int seed = 0; seed < 8; ++seed) {
        SetUp();
        Rng_Seed(uint32_t(seed));
        ED_LoadFromFile(R"({ "classname" "worldspawn" } { "classname" "hostage_entity" "skin" "4" })");
        Edict* hostage = EDICT_NUM(2);
        EXPECT_EQ(hostage->free, 0);
        EXPECT_EQ(ED_Fields(hostage)->skin, 0);
        const float health = ED_Fields(hostage)->health;
        EXPECT_TRUE(health == 30 || health == 50) << health;
        saw[health == 50] = true;
    }
    EXPECT_TRUE(saw[0] && saw[1]);
}

TEST_F(Spawning, ABlockMustOpenWithABrace)
{
    EXPECT_THROW(ED_LoadFromFile(R"("classname" "worldspawn")"), HostAbort);
    EXPECT_NE(Log().find("ED_LoadFromFile: found classname when expecting {"), std::string::npos) << Log();
}

}  // namespace

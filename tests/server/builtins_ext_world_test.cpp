// The extension built-ins that stand on a loaded map: sight across two rooms with a solid wall
// between them, and radius damage with its distances, halvings, the wall and the chain.
#include "tests/server/progs_fixture.h"

#include "foundation/host_error.h"
#include "render/gl_model.h"
#include "server/progs/edict.h"
#include "server/progs/pr_builtins.h"
#include "server/progs/pr_ext.h"
#include "server/world.h"
#include "tools/kit/mapc.h"

namespace {

// The damage function notes the points it was given in the target's health.
const char* const PROGRAM = R"(
.file "damage.kasm"
.function hurt(entity victim, entity from, entity by, float points)
    PUT victim, health, points
.end
)";

class ExtOnMap : public ProgsTest {
protected:
    void SetUp() override
    {
        ProgsTest::SetUp();
        Mod_InvalidateAll();
        Load(PROGRAM, 8);
        PR_InstallClassicBuiltins();
        PR_InstallExtensionBuiltins();
        server_persistent.max_clients = 1;
        static int serial = 0;
        const std::string map_name = "maps/walled" + std::to_string(serial++) + ".bsp";
        ASSERT_TRUE(MapC_WriteMap(MapC_WalledRooms(), GameDir().file(map_name)));
        COM_AddSearchDir(GameDir().path().c_str());
        static const char* empty = "";
        server_state.state = SERVER_STATE_LOADING;
        server_state.model_precache[0] = empty;
        server_state.sound_precache[0] = empty;
        pr_globals[PROGS_OFS_PARM0].i = PR_EngineString(map_name.c_str());
        pr_argument_count = 1;
        PF_precache_model();
        ASSERT_NE(server_state.models[1], nullptr);
        server_state.worldmodel = server_state.models[1];
        Edict* w = EDICT_NUM(0);
        ED_ClearFields(w);
        ED_Fields(w)->solid = SOLID_BSP;
        ED_Fields(w)->movetype = MOVETYPE_PUSH;
        ED_Fields(w)->modelindex = 1;
        SV_ResetAreaTree();
        SV_LinkIntoArea(w, 0);
        pr_sysglobals->self = Entity(0);
    }
    void TearDown() override { com_searchpaths = nullptr; }

    static ProgsWord& Parm(int n) { return pr_globals[PROGS_OFS_PARM0 + 3 * n]; }
    // A solid box entity whose box is centred on its origin.
    static Edict* Box(int number, Vector3 origin)
    {
        Edict* e = EDICT_NUM(number);
        ED_ClearFields(e);
        EntityFields* f = ED_Fields(e);
        f->solid = SOLID_BOX;
        f->origin = origin;
        f->mins = {-16, -16, -16};
        f->maxs = {16, 16, 16};
        SV_LinkIntoArea(e, 0);
        return e;
    }
};

TEST_F(ExtOnMap, SightStopsAtTheWallBetweenTheRooms)
{
    Box(2, {-100, 0, 40});  // the viewer
    struct Case {
        Vector3 target;
        float seen;
    };
    const std::vector<Case> cases = {
        {{-200, 0, 40}, 1},
        {{-100, 100, 100}, 1},
        {{100, 0, 40}, 0},  // the other room
    };
    for (const Case& c : cases) {
        Box(3, c.target);
        Parm(0).i = Entity(3);
        Parm(1).i = Entity(2);
        pr_argument_count = 2;
        PF_CanSee();
        EXPECT_FLOAT_EQ(pr_globals[PROGS_OFS_RETURN].f, c.seen) << c.target.x;
        pr_sysglobals->self = Entity(2);
        pr_argument_count = 1;
        PF_CanSeeFromSelf();
        EXPECT_FLOAT_EQ(pr_globals[PROGS_OFS_RETURN].f, c.seen) << c.target.x;
        pr_sysglobals->self = Entity(0);
    }
}

TEST_F(ExtOnMap, RadiusDamageByDistanceWithHalvingsAndTheChain)
{
    const Vector3 blast{-60, 0, 40};
    Box(1, blast);                            // the inflictor itself, at distance 0
    Box(2, blast);                            // the attacker, at distance 0
    Box(3, {-80, 0, 40});                     // distance 20
    Box(4, {-80, 0, 40});                     // distance 20, a shambler
    ED_Fields(EDICT_NUM(4))->classname = PR_EngineString("monster_shambler");
    Box(5, {-210, 0, 40});                    // distance 150: beyond the radius of 140
    Box(6, {70, 0, 40});                      // distance 130, behind the wall
    Parm(0).i = Entity(1);
    Parm(1).i = Entity(2);
    Parm(2).f = 100.7f;                       // whole points only
    Parm(3).i = Entity(5);                    // the ignored entity is not used
    Parm(4).f = float(Function("hurt"));
    pr_argument_count = 5;
    PF_RadiusDamage();

    const float health[] = {0, 100, 50, 90, 45, 0, 0};
    for (int n = 1; n <= 6; ++n)
        EXPECT_FLOAT_EQ(ED_Fields(EDICT_NUM(n))->health, health[n]) << "entity " << n;
    // Every entity within the radius is chained to the one found before it, damaged or not.
    const int32_t chain[] = {0, Entity(0), Entity(1), Entity(2), Entity(3), 0, Entity(4)};
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(ED_Fields(EDICT_NUM(n))->chain, chain[n]) << "entity " << n;
    EXPECT_NE(Log().find(COM_TempFormat("T_Damage %f\n", double(Function("hurt")))), std::string::npos);

    // A damage function that does not exist ends the game.
    Parm(0).i = Entity(1);
    Parm(1).i = Entity(2);
    Parm(2).f = 100;
    Parm(4).f = 9999;
    EXPECT_THROW(PF_RadiusDamage(), HostAbort);
}

}  // namespace

// Physics over fixed frames of 0.1 s: a table of movetypes in one room, stepping up an 18-unit
// step but not a 19-unit one, a pusher carrying its rider and a blocked push putting everything
// back, bouncing, velocities that are not numbers, and unsticking.
#include "tests/server/sv_fixture.h"

#include "foundation/host_error.h"

#include <cmath>
#include <limits>

namespace {

constexpr float EPS = DIST_EPSILON;

class PhysicsTest : public ServerTest {
protected:
    void Room(const char* name, const MapDescription& m)
    {
        WriteMap(m, name);
        Spawn(name);
    }

    static Edict* Mover(int movetype, const Vector3& origin, const Vector3& velocity,
                        const Vector3& mins = {-8, -8, -8}, const Vector3& maxs = {8, 8, 8})
    {
        Edict* e = NewEntity(origin, mins, maxs);
        F(e)->movetype = float(movetype);
        F(e)->solid = SOLID_BOX;
        F(e)->velocity = velocity;
        SV_LinkIntoArea(e, 0);
        return e;
    }

    static void Frames(int n)
    {
        for (int i = 0; i < n; i++)
            SV_Physics();
    }
};

struct MovetypeCase {
    const char* what;
    int movetype;
    Vector3 origin, velocity;
    int frames;
    Vector3 want;
    bool on_ground;
};

TEST_F(PhysicsTest, MovetypeTable)
{
    Room("box", MapC_BoxRoom());
    // The room: floor z 0, walls at x and y +-128, ceiling 192; the boxes are 16 wide.
    const MovetypeCase cases[] = {
        {"think only: velocity does nothing", MOVETYPE_THINKONLY, {0, 0, 100}, {100, 0, 0}, 5, {0, 0, 100}, false},
        {"ghost: straight through the wall", MOVETYPE_GHOST, {0, 0, 100}, {300, 0, 0}, 10, {300, 0, 100}, false},
        {"flyer: no gravity", MOVETYPE_FLYER, {0, 0, 100}, {100, 0, 0}, 5, {50, 0, 100}, false},
        // A 16-unit box is traced in the 32-unit hull, offset by the difference of their mins.
        {"flyer stops at the wall", MOVETYPE_FLYER, {0, 0, 100}, {400, 0, 0}, 10, {104 - EPS, 0, 100}, false},
        {"missile: no gravity", MOVETYPE_MISSILE, {0, 0, 100}, {0, 50, 0}, 4, {0, 20, 100}, false},
        {"floater: no gravity", MOVETYPE_FLOATER, {0, 0, 100}, {0, -50, 0}, 4, {0, -20, 100}, false},
        {"ballistic falls and lies on the floor", MOVETYPE_BALLISTIC, {0, 0, 100}, {0, 0, 0}, 20, {0, 0, 8 + EPS}, true},
        {"stepper falls and lands", MOVETYPE_STEPPER, {0, 0, 100}, {0, 0, 0}, 20, {0, 0, 8 + EPS}, true},
        {"walker falls and lands", MOVETYPE_WALKER, {0, 0, 100}, {0, 0, 0}, 20, {0, 0, 8 + EPS}, true},
    };
    for (const MovetypeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Edict* e = Mover(c.movetype, c.origin, c.velocity);
        Frames(c.frames);
        const Vector3 got = F(e)->origin;
        EXPECT_NEAR(got.x, c.want.x, 0.01f);
        EXPECT_NEAR(got.y, c.want.y, 0.01f);
        EXPECT_NEAR(got.z, c.want.z, 0.01f);
        EXPECT_EQ((int(F(e)->flags) & FL_ONGROUND) != 0, c.on_ground);
        ED_Release(e);
    }
    // A monster that lands hard thuds (the sound goes into the level's datagram).
    SV_ResetDatagram();
    Edict* monster = Mover(MOVETYPE_STEPPER, {0, 0, 150}, {0, 0, -300});
    Frames(8);
    EXPECT_TRUE(int(F(monster)->flags) & FL_ONGROUND);
    EXPECT_EQ(server_state.datagram.data[0], svc_sound);
}

TEST_F(PhysicsTest, FollowersKeepTheirOffsetAndABadMovetypeEndsTheGame)
{
    Room("box", MapC_BoxRoom());
    Edict* parent = Mover(MOVETYPE_FLYER, {0, 0, 100}, {50, 0, 0});
    Edict* follower = Mover(MOVETYPE_RELATIVESTATIC, {0, 0, 0}, {0, 0, 0});
    F(follower)->aiment = EDICT_TO_PROG(parent);
    F(follower)->view_ofs = {0, 0, 20};
    Edict* attached = Mover(MOVETYPE_ATTACHED, {0, 0, 0}, {0, 0, 0});
    F(attached)->aiment = EDICT_TO_PROG(parent);
    F(attached)->view_ofs = {10, 0, 0};
    F(attached)->v_angle = {0, 45, 0};
    Frames(2);
    EXPECT_NEAR(F(follower)->origin.x, F(parent)->origin.x, 1e-4);
    EXPECT_NEAR(F(follower)->origin.z, 120, 1e-4);
    EXPECT_NEAR(F(attached)->origin.x, F(parent)->origin.x + 10, 1e-4);
    EXPECT_NEAR(F(attached)->angles.y, 45, 1e-4);

    Edict* bad = Mover(2, {0, 0, 50}, {0, 0, 0});
    EXPECT_THROW(SV_Physics(), HostAbort);
    ED_Release(bad);
}

TEST_F(PhysicsTest, AWalkerClimbsAnEighteenUnitStepButNotNineteen)
{
    Room("steps", MapC_Steps());
    // The step: x 0..64, 18 high for y < 0 and 19 high for y >= 0.
    struct StepCase {
        float y;
        bool climbs;
    };
    for (const StepCase c : {StepCase{-64, true}, StepCase{64, false}}) {
        SCOPED_TRACE(c.y);
        Edict* e = Mover(MOVETYPE_WALKER, {-40, c.y, 24 + EPS}, {200, 0, 0}, {-16, -16, -24}, {16, 16, 32});
        F(e)->flags = FL_ONGROUND;
        Frames(5);
        if (c.climbs) {
            EXPECT_GT(F(e)->origin.x, 0);
            EXPECT_NEAR(F(e)->origin.z, 18 + 24 + EPS, 0.05f);
        } else {
            EXPECT_NEAR(F(e)->origin.x, -16 - EPS, 0.05f);
            EXPECT_NEAR(F(e)->origin.z, 24 + EPS, 0.05f);
        }
        ED_Release(e);
    }
}

// A platform: the map's first brush entity (a class the program does not know, so only its
// model stays) made into a pusher by hand.
class PusherTest : public PhysicsTest {
protected:
    Edict* platform = nullptr;

    void StartPlatform()
    {
        MapDescription m = MapC_BoxRoom();
        MapEntity plat;
        plat.keys = {{"classname", "test_platform"}};
        MapBox b;
        b.mins[0] = -32, b.mins[1] = -32, b.mins[2] = 0;
        b.maxs[0] = 32, b.maxs[1] = 32, b.maxs[2] = 16;
        plat.brushes.push_back(b);
        m.entities.push_back(plat);
        // A pillar to the east for the blocked push.
        MapBox pillar;
        pillar.mins[0] = 96, pillar.mins[1] = -128, pillar.mins[2] = 0;
        pillar.maxs[0] = 128, pillar.maxs[1] = 128, pillar.maxs[2] = 192;
        m.boxes.push_back(pillar);
        Room("platform", m);
        ASSERT_STREQ(server_state.model_precache[2], "*1");
        platform = ED_Alloc();
        EntityFields* p = F(platform);
        GiveModel(platform, "*1");
        p->solid = SOLID_BSP;
        p->movetype = MOVETYPE_PUSH;
        p->mins = server_state.models[2]->mins;
        p->maxs = server_state.models[2]->maxs;
        p->size = Math_Subtract(p->maxs, p->mins);
        p->nextthink = 1000;  // far away: the whole frame is moved
        p->ltime = 0;
        SV_LinkIntoArea(platform, 0);
    }
};

TEST_F(PusherTest, APlatformCarriesItsRider)
{
    StartPlatform();
    Edict* rider = Mover(MOVETYPE_STEPPER, {0, 0, 16 + 8 + EPS}, {0, 0, 0});
    F(rider)->flags = FL_ONGROUND;
    F(rider)->groundentity = EDICT_TO_PROG(platform);
    F(platform)->velocity = {0, 0, 50};
    Frames(10);
    EXPECT_NEAR(F(platform)->origin.z, 50, 1e-3);
    EXPECT_NEAR(F(rider)->origin.z, 16 + 8 + EPS + 50, 0.05f);
    EXPECT_NEAR(F(platform)->ltime, 1.0f, 1e-4);
}

TEST_F(PusherTest, ABlockedPushPutsEverythingBack)
{
    StartPlatform();
    // The platform slides east; a crate on it hits the pillar first.
    Edict* rider = Mover(MOVETYPE_STEPPER, {0, 0, 16 + 8 + EPS}, {0, 0, 0});
    F(rider)->flags = FL_ONGROUND;
    F(rider)->groundentity = EDICT_TO_PROG(platform);
    Edict* crate = Mover(MOVETYPE_STEPPER, {80 - 8 - 0.5f, 0, 8 + EPS}, {0, 0, 0});
    F(crate)->flags = FL_ONGROUND;
    F(platform)->velocity = {100, 0, 0};
    F(platform)->blocked = ED_FunctionIndexByName("door_blocked");
    ASSERT_NE(F(platform)->blocked, 0);

    // The first frames move everything east until the platform's edge reaches the crate.
    for (int i = 0; i < 20 && F(platform)->origin.x < 60; i++) {
        const Vector3 platform_before = F(platform)->origin;
        const Vector3 rider_before = F(rider)->origin;
        const Vector3 crate_before = F(crate)->origin;
        const float ltime_before = F(platform)->ltime;
        pr_global_struct->other = 0;
        SV_Physics();
        if (F(platform)->origin.x == platform_before.x) {
            // Blocked: the crate is against the pillar. Nothing moved, no time passed, and the
            // blocked function ran with the crate as other.
            EXPECT_EQ(F(rider)->origin.x, rider_before.x);
            EXPECT_EQ(F(crate)->origin.x, crate_before.x);
            EXPECT_EQ(F(platform)->ltime, ltime_before);
            EXPECT_EQ(pr_global_struct->other, EDICT_TO_PROG(crate));
            EXPECT_EQ(SV_TestPosition(rider), nullptr);
            EXPECT_GT(i, 0);
            return;
        }
        EXPECT_NEAR(F(rider)->origin.x - rider_before.x, F(platform)->origin.x - platform_before.x, 1e-3);
    }
    ADD_FAILURE() << "the push was never blocked";
}

TEST_F(PusherTest, ANonSolidPusherPassesThroughWithoutCarrying)
{
    StartPlatform();
    F(platform)->solid = SOLID_SENSOR;
    SV_LinkIntoArea(platform, 0);
    // A crate in the platform's way stays where it is.
    Edict* crate = Mover(MOVETYPE_STEPPER, {48, 0, 8 + EPS}, {0, 0, 0});
    F(crate)->flags = FL_ONGROUND;
    // Nor does what stands on it ride along.
    Edict* rider = Mover(MOVETYPE_FLYER, {0, 0, 16 + 8 + EPS}, {0, 0, 0});
    F(rider)->flags = FL_ONGROUND;
    F(rider)->groundentity = EDICT_TO_PROG(platform);
    F(platform)->velocity = {100, 0, 0};
    SV_PusherPhysics(platform);
    EXPECT_NEAR(F(platform)->origin.x, 10, 1e-3);
    EXPECT_EQ(F(rider)->origin.x, 0);
    Frames(4);
    EXPECT_NEAR(F(platform)->origin.x, 50, 1e-3);
    EXPECT_EQ(F(crate)->origin.x, 48);
}

TEST_F(PhysicsTest, BouncersKeepBouncingOnlyWhenFastEnough)
{
    Room("box", MapC_BoxRoom());
    struct BounceCase {
        float speed;
        bool stops;
    };
    // Clipping with 1.5 turns a fall of v (gravity included) into an upward speed of v / 2.
    for (const BounceCase c : {BounceCase{-400, false}, BounceCase{-20, true}}) {
        SCOPED_TRACE(c.speed);
        Edict* grenade = Mover(MOVETYPE_BOUNCER, {0, 0, 8 + 2}, {0, 0, c.speed});
        SV_Physics();
        EXPECT_EQ((int(F(grenade)->flags) & FL_ONGROUND) != 0, c.stops);
        if (!c.stops) {
            EXPECT_GT(F(grenade)->velocity.z, 60);
        }
        ED_Release(grenade);
    }
}

TEST_F(PhysicsTest, VelocitiesThatAreNotNumbersAreZeroed)
{
    Room("box", MapC_BoxRoom());
    Edict* e = Mover(MOVETYPE_FLYER, {0, 0, 100}, {0, 0, 0});
    int32_t name = 0;
    ED_NewString("broken", &name);
    F(e)->classname = name;
    F(e)->velocity = {std::numeric_limits<float>::quiet_NaN(), 5, std::numeric_limits<float>::infinity()};
    SV_ClampVelocity(e);
    EXPECT_EQ(F(e)->velocity.x, 0);
    EXPECT_EQ(F(e)->velocity.y, 5);
    EXPECT_EQ(F(e)->velocity.z, 0);
    EXPECT_NE(Log().find("Got a NaN velocity on broken\n"), std::string::npos);
    F(e)->velocity = {3000, 0, 4000};
    SV_ClampVelocity(e);
    EXPECT_NEAR(Math_Length(F(e)->velocity), 2000, 1e-2);
    EXPECT_NEAR(F(e)->velocity.x / F(e)->velocity.z, 0.75f, 1e-5);
}

TEST_F(PhysicsTest, AnEntityStuckInAWallGoesBackToItsOldOrigin)
{
    Room("box", MapC_BoxRoom());
    Edict* e = Mover(MOVETYPE_WALKER, {0, 0, 50}, {0, 0, 0});
    F(e)->oldorigin = {0, 0, 50};
    F(e)->origin = {130, 0, 50};  // inside the east wall
    ASSERT_NE(SV_TestPosition(e), nullptr);
    SV_RunUnstick(e);
    EXPECT_EQ(F(e)->origin.x, 0);
    // Free where it is: the old origin follows it.
    F(e)->origin = {10, 0, 50};
    SV_RunUnstick(e);
    EXPECT_EQ(F(e)->oldorigin.x, 10);
}

}  // namespace

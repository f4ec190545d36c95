// View effects as a player meets them: the bob over a run at a few speeds, the roll while
// strafing, the pitch drifting back to level, the step smoothing of the eye, the damage
// tint with its colours and its fade, the console's tint commands and the three view modes.
#include "client/view.h"
#include "tests/core_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "client/client.h"
#include "common/protocol.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "render/render.h"

namespace {

// The renderer's switch of the weapon model, under its own name here (the toggle sets it).
ConsoleVar test_drawviewmodel = {"r_drawviewmodel", "1"};

constexpr int VIEW_ENTITY = 1;
constexpr float EYE_NUDGE = 1.0f / 32;

// Runs console text (several commands separated by ';') at once.
void Console(const char* text)
{
    Cbuf_AddText(text);
    Cbuf_AddText("\n");
    Cbuf_ExecutePending();
}

class ViewTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static bool started = false;
        if (started)
            return;
        started = true;
        CoreSetup setup;
        setup.memory = 8 << 20;
        Core_Start(setup);
        View_Startup();
        ChaseCam_Startup();
        Cvar_RegisterVariable(&cl_forwardspeed);
        Cvar_RegisterVariable(&mod_showspeed);
        Cvar_RegisterVariable(&test_drawviewmodel);
    }

    void SetUp() override
    {
        memset(&cl, 0, sizeof cl);
        memset(client_entities, 0, sizeof client_entities);
        client_conn.playback = 0;
        noclip_view = 0;
        view_kick = {0, 0, 0};
        view_step_height = 0;
        host_delta = 0.01;
        cl.viewentity = VIEW_ENTITY;
        cl.stats[STAT_HEALTH] = 100;
        cl.viewheight = 22;
        cl.onground = 1;
        Console("cl_bob 0.02; cl_bobk2 0; cl_bobcycle 0.6; cl_bobup 0.5; chase_active 0");
        Console("firstperson 0; scr_ofsx 0; scr_ofsy 0; scr_ofsz 0; gl_cshiftpercent 100");
        Console("v_cshift 130 80 50 0");
    }
};

struct BobCase {
    float speed_x, speed_y, speed_z;
    double time;
    float bob;
};

TEST_F(ViewTest, BobFollowsTheRunningSpeedOverTheCycle)
{
    const BobCase cases[] = {
        {0, 0, 0, 0.15, 0},          // standing still
        {0, 0, 300, 0.15, 0},        // falling does not bob
        {320, 0, 0, 0.0, 1.92f},     // start of the rise
        {320, 0, 0, 0.15, 4},        // the peak of 6.4 is cut at 4
        {0, 320, 0, 0.45, -2.56f},   // the bottom of the fall
        {100, 0, 0, 0.15, 2},        // slower: 0.6 + 1.4
        {60, 80, 0, 0.45, -0.8f},    // 100 made of two axes
        {100, 0, 0, 0.75, 2},        // the next cycle repeats
        {1000, 0, 0, 0.45, -7},      // the lower bound
    };
    for (const BobCase& c : cases) {
        cl.velocity = {c.speed_x, c.speed_y, c.speed_z};
        cl.time = c.time;
        EXPECT_NEAR(View_ComputeBob(), c.bob, 1e-3f) << c.speed_x << "," << c.speed_y << " at " << c.time;
    }
}

TEST_F(ViewTest, BobIsOffWithoutAmountOrPeriod)
{
    cl.velocity = {320, 0, 0};
    cl.time = 0.15;
    const char* settings[] = {"cl_bob 0", "cl_bob 0.02; cl_bobcycle 0", "cl_bobcycle -1"};
    for (const char* line : settings) {
        Console(line);
        EXPECT_EQ(View_ComputeBob(), 0) << line;
    }
}

struct RollCase {
    float yaw;
    Vector3 velocity;
    float roll;
};

TEST_F(ViewTest, StrafingRollsTheViewUpToTheRollAngle)
{
    const RollCase cases[] = {
        {0, {0, -100, 0}, 1},     // strafing right at 100
        {0, {0, -300, 0}, 2},     // beyond cl_rollspeed: the whole angle
        {0, {0, -200, 0}, 2},     // exactly at it
        {0, {0, 100, 0}, -1},     // to the left
        {0, {320, 0, 0}, 0},      // running straight ahead
        {90, {100, 0, 0}, 1},     // turned: the side axis turns with the view
        {90, {0, -100, 0}, 0},
    };
    for (const RollCase& c : cases)
        EXPECT_NEAR(View_StrafeRoll({0, c.yaw, 0}, c.velocity), c.roll, 1e-4f) << c.yaw << " " << c.velocity.y;

    // A velocity that is no number gives a bounded roll, never a NaN body angle.
    EXPECT_TRUE(std::isfinite(View_StrafeRoll({0, 0, 0}, {NAN, NAN, 0})));
}

TEST_F(ViewTest, RollKickAndDeathTiltTheComputedView)
{
    client_entities[VIEW_ENTITY].origin = {0, 0, 0};
    cl.velocity = {0, -100, 0};
    View_ComputeView();
    EXPECT_NEAR(r_viewdef.angles[ROLL], 1, 1e-4f);

    // A hit from the left side kicks the roll; the kick fades over v_kicktime.
    DamageMsg hit = {0, 30, {0, 100, 0}};
    View_ReadDamage(hit);
    cl.velocity = {0, 0, 0};
    View_ComputeView();
    EXPECT_NEAR(r_viewdef.angles[ROLL], 15 * -1 * 0.6f, 1e-3f);
    for (int i = 0; i < 60; i++)
        View_ComputeView();
    EXPECT_NEAR(r_viewdef.angles[ROLL], 0, 1e-4f);

    cl.stats[STAT_HEALTH] = 0;
    View_ComputeView();
    EXPECT_EQ(r_viewdef.angles[ROLL], 80);
}

struct DriftStep {
    float forwardmove;
    float pitch_after;   // view pitch after the frame
    int nodrift_after;
};

TEST_F(ViewTest, PitchDriftsBackToTheIdealPitch)
{
    // Looking up with the look key just released, then running forward: after v_centermove
    // seconds of running the pitch starts back toward level, faster each frame, and lands on it.
    View_HaltPitchDrift();
    cl.time = 1;
    cl.viewangles[PITCH] = 40;
    cl.idealpitch = 0;
    host_delta = 0.06;
    const DriftStep steps[] = {
        {0, 40, 1},     // standing: nothing gathers
        {400, 40, 1},   // 0.06 s of running
        {400, 40, 1},   // 0.12: not yet above v_centermove
        {400, 40, 0},   // 0.18: the drift starts (no move this frame)
        {400, 10, 0},   // 0.06 s at 500 a second
        {400, 0, 0},    // 31.8 would pass the ideal: lands exactly on it
    };
    int frame = 0;
    for (const DriftStep& s : steps) {
        cl.cmd.forwardmove = s.forwardmove;
        View_DriftPitch();
        EXPECT_EQ(cl.viewangles[PITCH], s.pitch_after) << "frame " << frame;
        EXPECT_EQ(cl.nodrift, s.nodrift_after) << "frame " << frame;
        frame++;
    }
    EXPECT_EQ(cl.pitchvel, 0);

    // centerview starts a drift that accelerates by v_centerspeed.
    cl.time = 2;
    cl.viewangles[PITCH] = -20;
    host_delta = 0.01;
    Console("centerview");
    const float expected[] = {-15, -9.95f, -4.85f, 0};
    for (float pitch : expected) {
        View_DriftPitch();
        EXPECT_NEAR(cl.viewangles[PITCH], pitch, 1e-3f);
    }

    // In the air, with noclip or during a demo nothing moves and the drift is cancelled.
    auto airborne = [] { cl.onground = 0; };
    auto noclip = [] { noclip_view = 1; };
    auto demo = [] { client_conn.playback = 1; };
    for (auto set : {+airborne, +noclip, +demo}) {
        cl.onground = 1;
        noclip_view = 0;
        client_conn.playback = 0;
        cl.time += 1;
        cl.viewangles[PITCH] = 30;
        Console("centerview");
        set();
        View_DriftPitch();
        EXPECT_EQ(cl.viewangles[PITCH], 30);
        EXPECT_EQ(cl.pitchvel, 0);
    }
    noclip_view = 0;
    client_conn.playback = 0;

    // centerview in the frame the look keys stopped the drift does nothing.
    cl.onground = 1;
    View_HaltPitchDrift();
    Console("centerview");
    EXPECT_EQ(cl.nodrift, 1);
}

TEST_F(ViewTest, TheEyeClimbsStepsSmoothly)
{
    RenderEntity& ent = client_entities[VIEW_ENTITY];
    Console("cl_bob 0");
    cl.time = 1;
    cl.oldtime = 1;
    View_ComputeView();
    EXPECT_FLOAT_EQ(r_viewdef.origin.z, 22 + EYE_NUDGE);

    // A 16-unit step: the eye rises at 80 units a second, never more than 12 below.
    struct Frame {
        float z;
        double dt;
        float eye_below;  // how far the eye trails the body's eye height
    };
    const Frame frames[] = {
        {16, 0.0, 12},    // the 16 at once is more than 12: snaps to 12 below
        {16, 0.05, 8},
        {16, 0.05, 4},
        {16, 0.05, 0},
        {16, 0.05, 0},
        {40, 0.05, 12},   // a big lift snaps again
    };
    for (const Frame& f : frames) {
        cl.oldtime = cl.time;
        cl.time += f.dt;
        ent.origin.z = f.z;
        View_ComputeView();
        EXPECT_NEAR(r_viewdef.origin.z, f.z + 22 + EYE_NUDGE - f.eye_below, 1e-3f) << f.z << " " << f.dt;
        EXPECT_NEAR(cl.viewent.origin.z, f.z + 22 - f.eye_below, 1e-3f);
    }

    // In the air the eye follows the body at once.
    cl.onground = 0;
    ent.origin.z = 100;
    View_ComputeView();
    EXPECT_NEAR(r_viewdef.origin.z, 122 + EYE_NUDGE, 1e-3f);
}

TEST_F(ViewTest, TheEyeStaysNearTheBody)
{
    RenderEntity& ent = client_entities[VIEW_ENTITY];
    ent.origin = {100, 200, 300};
    cl.onground = 0;  // no step to climb
    struct Offset {
        const char* line;
        Vector3 eye;
    };
    const Offset cases[] = {
        {"scr_ofsx 5; scr_ofsy 0; scr_ofsz 0", {105 + EYE_NUDGE, 200 + EYE_NUDGE, 322 + EYE_NUDGE}},
        {"scr_ofsx 50; scr_ofsy 0; scr_ofsz 0", {114, 200 + EYE_NUDGE, 322 + EYE_NUDGE}},
        {"scr_ofsx 0; scr_ofsy 40; scr_ofsz 0", {100 + EYE_NUDGE, 186, 322 + EYE_NUDGE}},
        {"scr_ofsx 0; scr_ofsy 0; scr_ofsz 100", {100 + EYE_NUDGE, 200 + EYE_NUDGE, 330}},
        {"scr_ofsx 0; scr_ofsy 0; scr_ofsz -100", {100 + EYE_NUDGE, 200 + EYE_NUDGE, 278}},
    };
    Console("cl_bob 0");
    for (const Offset& c : cases) {
        Console(c.line);
        View_ComputeView();
        for (int axis = 0; axis < 3; axis++)
            EXPECT_NEAR(r_viewdef.origin[axis], c.eye[axis], 1e-3f) << c.line << " axis " << axis;
    }
}

struct DamageCase {
    int armor, blood;
    int percent;
    int red, green, blue;
};

TEST_F(ViewTest, DamageTintsTheScreenByWhatWasHit)
{
    const DamageCase cases[] = {
        {0, 30, 45, 255, 0, 0},      // count 15
        {0, 2, 30, 255, 0, 0},       // at least 10
        {40, 10, 75, 200, 100, 100}, // the armour took most of it
        {5, 30, 52, 220, 50, 50},    // some armour
        {255, 255, 150, 220, 50, 50},  // even: the armour did not take most
    };
    for (const DamageCase& c : cases) {
        cl.cshifts[CSHIFT_DAMAGE] = {};
        DamageMsg damage = {c.armor, c.blood, {64, 0, 0}};
        View_ReadDamage(damage);
        const ColourShift& s = cl.cshifts[CSHIFT_DAMAGE];
        EXPECT_EQ(s.percent, c.percent) << c.armor << "/" << c.blood;
        EXPECT_EQ(s.destcolor[0], c.red);
        EXPECT_EQ(s.destcolor[1], c.green);
        EXPECT_EQ(s.destcolor[2], c.blue);
    }

    // Ten 30-point hits stop at 150.
    cl.cshifts[CSHIFT_DAMAGE] = {};
    for (int i = 0; i < 10; i++)
        View_ReadDamage({0, 30, {64, 0, 0}});
    EXPECT_EQ(cl.cshifts[CSHIFT_DAMAGE].percent, 150);

    // Out-of-range counts and a source that is no number leave the tint bounded and the kick
    // untouched.
    view_kick = {0, 0, 0};
    cl.cshifts[CSHIFT_DAMAGE] = {};
    View_ReadDamage({-500, 100000, {NAN, 0, INFINITY}});
    EXPECT_EQ(cl.cshifts[CSHIFT_DAMAGE].percent, 150);
    EXPECT_EQ(view_kick.time, 0);
    EXPECT_FLOAT_EQ(cl.faceanimtime, float(cl.time + 0.2));
}

TEST_F(ViewTest, TheDamageTintFadesFrameByFrame)
{
    for (int i = 0; i < 10; i++)
        View_ReadDamage({0, 30, {64, 0, 0}});
    host_delta = 0.125;
    // Each frame takes 18.75 off (150 a second), cutting the fraction, and shows what is left.
    const int strengths[] = {131, 112, 93, 74, 55, 36, 17, 0, 0};
    for (int shown : strengths) {
        View_RefreshPalette();
        EXPECT_NEAR(screen_blend[3], shown / 255.0f, 1e-5f) << shown;
        if (shown) {
            EXPECT_NEAR(screen_blend[0], 1, 1e-5f);
            EXPECT_NEAR(screen_blend[1], 0, 1e-5f);
        }
    }
    EXPECT_EQ(cl.cshifts[CSHIFT_DAMAGE].percent, 0);

    // A short frame drops the integer strength by what it cut off: 45 - 1.17 leaves 43.
    cl.cshifts[CSHIFT_DAMAGE].percent = 45;
    host_delta = 1.0 / 128;
    View_RefreshPalette();
    EXPECT_EQ(cl.cshifts[CSHIFT_DAMAGE].percent, 43);

    // The bonus flash fades at 100 a second.
    Console("bf");
    EXPECT_EQ(cl.cshifts[CSHIFT_BONUS].percent, 50);
    host_delta = 0.125;
    View_RefreshPalette();
    EXPECT_EQ(cl.cshifts[CSHIFT_BONUS].percent, 37);
}

struct TintCase {
    const char* line;
    int contents;
    float red, green, blue, alpha;
};

TEST_F(ViewTest, ContentsAndTheTintCommandColourTheView)
{
    const TintCase cases[] = {
        {"v_cshift 255 0 0 100", -1, 1, 0, 0, 100 / 255.0f},  // red wherever the eye is in the open
        {"v_cshift 255 0 0 100", -2, 1, 0, 0, 100 / 255.0f},
        {"v_cshift 0 0 0 0", -1, 0, 0, 0, 0},
        {"v_cshift 0 0 0 0", -3, 130 / 255.0f, 80 / 255.0f, 50 / 255.0f, 64 / 255.0f},
        {"v_cshift 0 0 0 0", -9, 130 / 255.0f, 80 / 255.0f, 50 / 255.0f, 64 / 255.0f},
        {"v_cshift 0 0 0 0", -4, 0, 25 / 255.0f, 5 / 255.0f, 150 / 255.0f},
        {"v_cshift 0 0 0 0", -5, 1, 80 / 255.0f, 0, 150 / 255.0f},
        {"v_cshift 999 -5 0 400", -1, 1, 0, 0, 1},  // held to bytes
        {"v_cshift 255 0 0 100; gl_cshiftpercent 50", -1, 1, 0, 0, 50 / 255.0f},
        {"v_cshift 255 0 0 100; gl_cshiftpercent 0", -1, 0, 0, 0, 0},
    };
    for (const TintCase& c : cases) {
        Console("gl_cshiftpercent 100");
        Console(c.line);
        View_ContentsShift(c.contents);
        View_MixBlend();
        EXPECT_NEAR(screen_blend[0], c.red, 1e-5f) << c.line << " in " << c.contents;
        EXPECT_NEAR(screen_blend[1], c.green, 1e-5f) << c.line << " in " << c.contents;
        EXPECT_NEAR(screen_blend[2], c.blue, 1e-5f) << c.line << " in " << c.contents;
        EXPECT_NEAR(screen_blend[3], c.alpha, 1e-5f) << c.line << " in " << c.contents;
    }

    // Two shifts mix: the later one over what the earlier left.
    Console("v_cshift 0 0 255 255; gl_cshiftpercent 100");
    View_ContentsShift(-1);
    cl.cshifts[CSHIFT_DAMAGE] = {{255, 0, 0}, 255};
    View_MixBlend();
    EXPECT_NEAR(screen_blend[0], 1, 1e-5f);
    EXPECT_NEAR(screen_blend[2], 0, 1e-5f);
    EXPECT_NEAR(screen_blend[3], 1, 1e-5f);
}

TEST_F(ViewTest, PowerupsTintTheViewWhileHeld)
{
    struct Powerup {
        int items;
        int red, green, blue, percent;
    };
    const Powerup cases[] = {
        {0x400000 | 0x80000, 0, 0, 255, 30},
        {0x200000, 0, 255, 0, 20},
        {0x80000 | 0x100000, 100, 100, 100, 100},
        {0x100000, 255, 255, 0, 30},
    };
    for (const Powerup& c : cases) {
        cl.items = c.items;
        View_PowerupShift();
        const ColourShift& s = cl.cshifts[CSHIFT_POWERUP];
        EXPECT_EQ(s.destcolor[0], c.red);
        EXPECT_EQ(s.destcolor[1], c.green);
        EXPECT_EQ(s.destcolor[2], c.blue);
        EXPECT_EQ(s.percent, c.percent);
    }
    cl.items = 0;
    View_PowerupShift();
    EXPECT_EQ(cl.cshifts[CSHIFT_POWERUP].percent, 0);
}

TEST_F(ViewTest, ToggleViewModeCyclesThroughThreeModes)
{
    struct Mode {
        float firstperson, chase, ofsx, drawviewmodel;
    };
    const Mode after[] = {
        {1, 0, 9, 0},  // the player's own body from its eyes
        {0, 1, 0, 1},  // the chase camera
        {0, 0, 0, 1},  // back to normal
    };
    for (const Mode& m : after) {
        Console("toggleviewmode");
        EXPECT_EQ(firstperson.value, m.firstperson);
        EXPECT_EQ(chase_active.value, m.chase);
        EXPECT_EQ(scr_ofsx.value, m.ofsx);
        EXPECT_EQ(test_drawviewmodel.value, m.drawviewmodel);
    }
}

TEST_F(ViewTest, TheWeaponModelComesFromTheWeaponStat)
{
    static ModelRecord* const models[3] = {nullptr, reinterpret_cast<ModelRecord*>(0x1000),
                                           reinterpret_cast<ModelRecord*>(0x2000)};
    cl.model_precache[1] = models[1];
    cl.model_precache[2] = models[2];
    struct Stat {
        int weapon;
        ModelRecord* model;
    };
    const Stat cases[] = {{2, models[2]}, {1, models[1]}, {0, nullptr}, {-1, nullptr}, {MAX_MODELS, nullptr}};
    for (const Stat& c : cases) {
        cl.stats[STAT_WEAPON] = c.weapon;
        cl.stats[STAT_WEAPONFRAME] = 3;
        View_ComputeView();
        EXPECT_EQ(cl.viewent.model, c.model) << c.weapon;
        EXPECT_EQ(cl.viewent.frame, 3);
    }
    // During an intermission the eye is the view entity's and no weapon is drawn.
    client_entities[VIEW_ENTITY].origin = {1, 2, 3};
    client_entities[VIEW_ENTITY].angles = {10, 20, 0};
    View_IntermissionView();
    EXPECT_EQ(cl.viewent.model, nullptr);
    EXPECT_EQ(r_viewdef.origin.z, 3);
    EXPECT_NEAR(r_viewdef.angles[YAW], 20, 0.5f);
}

}  // namespace

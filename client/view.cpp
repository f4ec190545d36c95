// View effects: the eye, the view angles and the weapon model of each frame, and the colour
// shifts that tint the screen. See view.h.

#include "client/view.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "client/client_state.h"
#include "client/hudpic.h"
#include "common/protocol.h"
#include "foundation/cmd.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/mathlib.h"
#include "foundation/rng.h"
#include "render/gl_screen.h"
#include "render/render.h"
#include "render/vid_state.h"
#include "sound/sound.h"

// Seconds of full-speed forward movement View_DriftPitch waits for before it starts pulling the
// pitch back to its ideal.
ConsoleVar v_centermove = {"v_centermove", "0.15"};
// Used twice: as the starting speed of a pitch drift in degrees per second, and as its gain per
// second while it runs.
ConsoleVar v_centerspeed = {"v_centerspeed", "500"};
// The cycles multiply the client time inside a sine, so they are radians per second: at 2 the yaw
// sway repeats about every 3.14 seconds.
ConsoleVar v_iyaw_cycle = {"v_iyaw_cycle", "2"};
ConsoleVar v_iroll_cycle = {"v_iroll_cycle", "0.5"};
ConsoleVar v_ipitch_cycle = {"v_ipitch_cycle", "1"};
ConsoleVar v_iyaw_level = {"v_iyaw_level", "0.3"};
ConsoleVar v_iroll_level = {"v_iroll_level", "0.1"};
ConsoleVar v_ipitch_level = {"v_ipitch_level", "0.3"};
// At 0 the sway is off in ordinary play; the intermission view passes its own scale of 1 instead.
ConsoleVar v_idlescale = {"v_idlescale", "0"};
ConsoleVar cl_crossx = {"cl_crossx", "0"};
ConsoleVar cl_crossy = {"cl_crossy", "0"};
ConsoleVar gl_cshiftpercent = {"gl_cshiftpercent", "100"};
ConsoleVar scr_ofsx = {"scr_ofsx", "0"};
// Moves the eye along the right axis, and is also written by the weapon sway when cl_bobk2 is 2.
ConsoleVar scr_ofsy = {"scr_ofsy", "0"};
ConsoleVar scr_ofsz = {"scr_ofsz", "0"};
ConsoleVar cl_rollspeed = {"cl_rollspeed", "200"};
ConsoleVar cl_rollangle = {"cl_rollangle", "2.0"};
ConsoleVar cl_bob = {"cl_bob", "0.02"};
ConsoleVar cl_bobk2 = {"cl_bobk2", "2", CVAR_FLAG_ARCHIVE};
ConsoleVar cl_stepsound = {"cl_stepsound", "0"};
ConsoleVar cl_bobcycle = {"cl_bobcycle", "0.6"};
ConsoleVar cl_bobup = {"cl_bobup", "0.5"};
ConsoleVar v_kicktime = {"v_kicktime", "0.5"};
ConsoleVar v_kickroll = {"v_kickroll", "0.6"};
ConsoleVar v_kickpitch = {"v_kickpitch", "0.6"};
ConsoleVar v_gamma = {"v_gamma", "1", CVAR_FLAG_ARCHIVE};

// Strengths run to 255, not 100: water's 64 is about a quarter blend. This one starts at strength
// 0, so open air has no tint until v_cshift changes it.
ColourShift cshift_empty = {{130, 80, 50}, 0};
ColourShift cshift_water = {{130, 80, 50}, 64};
ColourShift cshift_slime = {{0, 25, 5}, 150};
ColourShift cshift_lava = {{255, 80, 0}, 150};

uint8_t view_gamma_table[256];
// Starts at 0 so that the default gamma of 1 counts as a change on the first check.
float view_last_gamma = 0;

ViewKick view_kick = {0, 0, 0};
// The height the eye has caught up to while climbing; it trails the view entity's origin by at
// most STEP_CATCH_UP.
float view_step_height = 0;
float view_bob2_phase = 0;
float view_bob2_amplitude = 0;

// The level the second-generation bob belongs to (see view.h).
static const ModelRecord* bob2_world = nullptr;
// Client time of the last sway update; a smaller time now means the clock went back and the sway
// must restart.
static double bob2_time = 0;

// Above this the eye no longer catches up with a step but jumps to this far below it.
constexpr float STEP_CATCH_UP = 12;
constexpr float STEP_RISE_SPEED = 80;  // units per second the eye rises over a step
// The eye stays this close to the view entity's origin.
constexpr float EYE_BOUND_XY = 14;
constexpr float EYE_BOUND_BELOW = 22;
constexpr float EYE_BOUND_ABOVE = 30;
constexpr float BOB_MIN = -7, BOB_MAX = 4;
constexpr int DAMAGE_PERCENT_MAX = 150;
constexpr float DEAD_ROLL = 80;
constexpr int SHIFT_MAX = 255;  // colour channels and strengths are bytes

// Indexed by stat number, so the order must match the slots of cl.stats that View_ComputeBob
// prints beside these names.
static const char* const stat_names[] = {
    "health",  "frags",  "weapon",       "ammo",          "armor",   "weapon frame", "shells",  "nails",
    "rockets", "cells",  "activeweapon", "totalsecrets", "totalmonsters", "secrets", "monsters",
};
constexpr int SHOWN_STATS = int(sizeof stat_names / sizeof stat_names[0]);

static float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

static Vector3 Finite(const Vector3& v) { return {Finite(v.x), Finite(v.y), Finite(v.z)}; }

static bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Also guards the blend arithmetic, which divides by 255 and expects weights and colours that
// started as bytes.
static int ClampByte(int value) { return value < 0 ? 0 : value > SHIFT_MAX ? SHIFT_MAX : value; }

// The entity the client looks out of, or null when its number is outside the table.
static RenderEntity* ViewEntity()
{
    if (cl.viewentity < 0 || cl.viewentity >= MAX_CLIENT_ENTITIES)
        return nullptr;
    return &client_entities[cl.viewentity];
}

// ---------------------------------------------------------------------------------------------
// Start-up and commands.

void View_ColourShift_f()
{
    // Strengths and colours are bytes: anything typed beyond them would push the blend
    // outside its 0..1 range.
    cshift_empty.destcolor[0] = ClampByte(atoi(Cmd_ArgAt(1)));
    cshift_empty.destcolor[1] = ClampByte(atoi(Cmd_ArgAt(2)));
    cshift_empty.destcolor[2] = ClampByte(atoi(Cmd_ArgAt(3)));
    // The new shift reaches the screen once View_ContentsShift next copies it into the client
    // state. A strength of 128 covers about half the picture.
    cshift_empty.percent = ClampByte(atoi(Cmd_ArgAt(4)));
}

// Sets the strength rather than adding to it, so repeated flashes restart at 50 instead of piling
// up. View_RefreshPalette then fades it by 100 per second, about half a second in total.
void View_BonusFlash_f()
{
    ColourShift& bonus = cl.cshifts[CSHIFT_BONUS];
    bonus.destcolor[0] = 215;
    bonus.destcolor[1] = 186;
    bonus.destcolor[2] = 69;
    bonus.percent = 50;
}

void View_CenterView_f()
{
    if (cl.laststop == cl.time)
        return;  // the look keys stopped the drift this very frame
    // A drift already under way keeps the speed it has built up; restarting it here would reset
    // that speed.
    if (cl.nodrift || !cl.pitchvel) {
        cl.pitchvel = v_centerspeed.value;
        cl.nodrift = 0;
        cl.driftmove = 0;
    }
}

void View_Startup()
{
    Cmd_AddCommand("v_cshift", View_ColourShift_f);
    Cmd_AddCommand("bf", View_BonusFlash_f);
    Cmd_AddCommand("centerview", View_CenterView_f);

    ConsoleVar* const vars[] = {
        &v_centermove,  &v_centerspeed, &v_iyaw_cycle,  &v_iroll_cycle, &v_ipitch_cycle, &v_iyaw_level,
        &v_iroll_level, &v_ipitch_level, &v_idlescale,  &crosshair,     &cl_crossx,      &cl_crossy,
        &gl_cshiftpercent, &scr_ofsx,   &scr_ofsy,      &scr_ofsz,      &cl_rollspeed,   &cl_rollangle,
        &cl_bob,        &cl_bobk2,      &cl_stepsound,  &gl_fademodels, &cl_bobcycle,    &cl_bobup,
        &v_kicktime,    &v_kickroll,    &v_kickpitch,
    };
    for (ConsoleVar* var : vars)
        Cvar_RegisterVariable(var);

    // The table starts as the identity, mapping each byte to itself.
    for (int i = 0; i < 256; i++)
        view_gamma_table[i] = static_cast<uint8_t>(i);
    Cvar_RegisterVariable(&v_gamma);
}

// ---------------------------------------------------------------------------------------------
// Roll, bob and pitch drift.

float View_StrafeRoll(const Vector3& angles, const Vector3& velocity)
{
    // Roll grows in proportion to sideways speed until cl_rollspeed, then stays at cl_rollangle.
    // With the defaults, 100 units per second sideways gives 100 * 2 / 200 = 1 degree, and 200 or
    // more gives 2.
    Vector3 forward, right, up;
    Math_AnglesToAxes(angles, &forward, &right, &up);
    float side = Math_Dot(velocity, right);
    const float sign = side < 0 ? -1.0f : 1.0f;
    side = fabsf(side);
    const float angle = cl_rollangle.value;
    // A cl_rollspeed of 0 or less fails this test and takes the full angle, so the division is not
    // reached with a zero divisor.
    if (side < cl_rollspeed.value)
        side = side * angle / cl_rollspeed.value;
    else
        side = angle;
    return side * sign;
}

// Turns horizontal speed and client time into a vertical eye offset between BOB_MIN and BOB_MAX.
// View_ComputeView applies the result to both the eye and the weapon.
float View_ComputeBob()
{
    if (cl_bob.value == 0)
        return 0;
    // A period that is not a positive number has no phase: no bob rather than a NaN eye.
    const float period = cl_bobcycle.value;
    if (!(period > 0) || !std::isfinite(period))
        return 0;
    const float up = cl_bobup.value;
    // The fraction of the current period, from 0 to 1. The part before cl_bobup covers the first
    // half of a sine and the rest covers the second half: with a period of 0.6 and cl_bobup 0.5,
    // time 0.15 gives cycle 0.25 and phase pi/2, the top of the bob.
    const float cycle = static_cast<float>(fmod(cl.time, double(period)) / period);
    float phase;
    if (cycle < up)
        phase = float(M_PI) * cycle / up;
    else
        phase = float(M_PI) + float(M_PI) * (cycle - up) / (1 - up);

    const Vector3 velocity = Finite(cl.velocity);
    // Vertical speed is left out, so falling or riding a lift straight up does not bob the view.
    const float speed = sqrtf(velocity.x * velocity.x + velocity.y * velocity.y) * cl_bob.value;
    // At 320 units per second and cl_bob 0.02 the base is 6.4, so the bob swings from 1.92 - 4.48
    // = -2.56 up to 6.4, which is then cut to 4. Standing still gives exactly 0, which
    // ApplySecondBob relies on to tell rest from movement.
    float bob = speed * 0.3f + speed * 0.7f * sinf(phase);
    // Needed before the range test, because a NaN compares false against both limits and would
    // pass through.
    if (!std::isfinite(bob))
        bob = 0;
    if (bob > BOB_MAX)
        bob = BOB_MAX;
    else if (bob < BOB_MIN)
        bob = BOB_MIN;

    if (mod_showspeed.value != 0) {
        char text[64];
        snprintf(text, sizeof text, "speed: %5.1f\n", double(Math_Length(velocity)));
        HudPic_AddText(50, 50, 0, 255, text);
        const int stat = Math_FloatToInt(mod_showspeed.value);
        // Values above 1 also name a stat to print: 3 shows "ammo" and its count. The integer is
        // tested as well as the float, so a value such as 14.9 cannot index past the names if it
        // is rounded up.
        if (mod_showspeed.value > 1 && mod_showspeed.value < SHOWN_STATS && stat < SHOWN_STATS) {
            snprintf(text, sizeof text, "%s %d\n", stat_names[stat], cl.stats[stat]);
            HudPic_AddText(50, 58, 0, 255, text);
        }
    }
    return bob;
}

// Stamps the time as well as stopping the drift, so that View_CenterView_f refuses to restart it
// at the same client time.
void View_HaltPitchDrift()
{
    cl.laststop = cl.time;
    cl.nodrift = 1;
    cl.pitchvel = 0;
}

// Works in two stages: with nodrift set it waits for steady forward movement, otherwise it moves
// the pitch toward cl.idealpitch at a growing speed. Leaving the ground, noclip or demo playback
// cancels the movement and the wait.
void View_DriftPitch()
{
    if (noclip_view || !cl.onground || client_conn.playback) {
        cl.driftmove = 0;
        cl.pitchvel = 0;
        return;
    }
    const float frametime = static_cast<float>(host_delta);
    if (cl.nodrift) {
        // Slowing below full forward speed restarts the wait, so the time must be built up in one
        // stretch.
        if (fabsf(cl.cmd.forwardmove) < cl_forwardspeed.value)
            cl.driftmove = 0;
        else
            cl.driftmove += frametime;
        // The call clears nodrift and sets the starting speed; the pitch itself begins to move on
        // the next frame.
        if (cl.driftmove > v_centermove.value)
            View_CenterView_f();
        return;
    }
    // An ideal pitch that is no number leaves the pitch where it is.
    const float delta = Finite(cl.idealpitch) - cl.viewangles[PITCH];
    if (delta == 0 || !std::isfinite(delta)) {
        cl.pitchvel = 0;
        return;
    }
    // The step uses the speed from before this frame's gain. At 500 degrees per second and a 0.02
    // second frame it is 10 degrees, and the speed then becomes 510.
    float move = frametime * cl.pitchvel;
    cl.pitchvel += frametime * v_centerspeed.value;
    if (delta > 0) {
        // Stops exactly on the ideal pitch instead of swinging past it: a 10 degree step with 4
        // degrees left moves 4 and clears the speed. This must follow the speed gain above, which
        // would otherwise undo the reset.
        if (move > delta) {
            cl.pitchvel = 0;
            move = delta;
        }
        cl.viewangles[PITCH] += move;
    } else {
        if (move > -delta) {
            cl.pitchvel = 0;
            move = -delta;
        }
        cl.viewangles[PITCH] -= move;
    }
}

// ---------------------------------------------------------------------------------------------
// Colour shifts.

void View_ReadDamage(const DamageMsg& damage)
{
    // The wire carries bytes; a listen server's own message is held to the same range.
    const int armor = ClampByte(damage.armor);
    const int blood = ClampByte(damage.blood);
    // Half of armour and blood together, raised to at least 10 so that a light hit still shows.
    // Armour 10 and blood 30 give 20, which adds 60 to the tint and scales the kick.
    float count = blood * 0.5f + armor * 0.5f;
    if (count < 10)
        count = 10;

    cl.faceanimtime = static_cast<float>(cl.time + 0.2);

    ColourShift& shift = cl.cshifts[CSHIFT_DAMAGE];
    // Hits add up to the limit of 150, which View_RefreshPalette fades at 150 per second, so even
    // the strongest tint is gone in about a second.
    shift.percent += static_cast<int>(3 * count);
    if (shift.percent < 0)
        shift.percent = 0;
    if (shift.percent > DAMAGE_PERCENT_MAX)
        shift.percent = DAMAGE_PERCENT_MAX;
    // The more of the hit the armour took, the paler the red; with no armour share it is pure red.
    if (armor > blood) {
        shift.destcolor[0] = 200;
        shift.destcolor[1] = 100;
        shift.destcolor[2] = 100;
    } else if (armor) {
        shift.destcolor[0] = 220;
        shift.destcolor[1] = 50;
        shift.destcolor[2] = 50;
    } else {
        shift.destcolor[0] = 255;
        shift.destcolor[1] = 0;
        shift.destcolor[2] = 0;
    }

    // The kick leans the view away from the source.
    const RenderEntity* ent = ViewEntity();
    // The tint set above stays; just the kick is skipped when there is no usable direction.
    if (!ent || !IsFinite(damage.from) || !IsFinite(ent->origin) || !IsFinite(ent->angles))
        return;
    Vector3 from = Math_Subtract(damage.from, ent->origin);
    Math_Normalize(&from);
    Vector3 forward, right, up;
    Math_AnglesToAxes(ent->angles, &forward, &right, &up);
    // The dot products split the kick by direction. A count of 20 from directly to the right gives
    // 20 * 1 * 0.6 = 12 degrees of roll and no pitch.
    view_kick.roll = count * Math_Dot(from, right) * v_kickroll.value;
    view_kick.pitch = count * Math_Dot(from, forward) * v_kickpitch.value;
    view_kick.time = v_kicktime.value;
}

// Copies one of the editable shifts over the contents slot, so a later change to the source has no
// effect until this runs again. Contents -2 shares the shift of -1.
void View_ContentsShift(int contents)
{
    switch (contents) {
    case -5:
        cl.cshifts[CSHIFT_CONTENTS] = cshift_lava;
        break;
    case -4:
        cl.cshifts[CSHIFT_CONTENTS] = cshift_slime;
        break;
    case -2:
    case -1:
        cl.cshifts[CSHIFT_CONTENTS] = cshift_empty;
        break;
    default:  // water, and any contents without a shift of its own
        cl.cshifts[CSHIFT_CONTENTS] = cshift_water;
        break;
    }
}

static void SetShift(ColourShift* shift, int red, int green, int blue, int percent)
{
    shift->destcolor[0] = red;
    shift->destcolor[1] = green;
    shift->destcolor[2] = blue;
    shift->percent = percent;
}

void View_PowerupShift()
{
    ColourShift* shift = &cl.cshifts[CSHIFT_POWERUP];
    // The order is a priority: with several of these bits set, the first match alone decides the
    // tint. With none set the old colour stays and the strength goes to 0.
    const unsigned items = static_cast<unsigned>(cl.items);
    if (items & 0x400000)
        SetShift(shift, 0, 0, 255, 30);
    else if (items & 0x200000)
        SetShift(shift, 0, 255, 0, 20);
    else if (items & 0x80000)
        SetShift(shift, 100, 100, 100, 100);
    else if (items & 0x100000)
        SetShift(shift, 255, 255, 0, 30);
    else
        shift->percent = 0;
}

// Layers the shifts in slot order into one colour and alpha in screen_blend. Later slots lie on
// top, so their order affects the resulting colour.
void View_MixBlend()
{
    float r = 0, g = 0, b = 0, a = 0;
    if (gl_cshiftpercent.value != 0) {
        for (int i = 0; i < NUM_CSHIFTS; i++) {
            const ColourShift& shift = cl.cshifts[i];
            // Strength 64 at gl_cshiftpercent 100 gives a weight of 64 / 255, about 0.25.
            const float w = ClampByte(shift.percent) * gl_cshiftpercent.value / 100.0f / 255.0f;
            if (w == 0 || !std::isfinite(w))
                continue;
            a = a + w * (1 - a);
            if (a == 0)
                continue;  // a negative weight cancelled the alpha so far: nothing to mix
            // The new layer's share of the combined colour. Two layers of weight 0.5 give an alpha
            // of 0.75, and the second gets 0.5 / 0.75, two thirds of the colour.
            const float w2 = w / a;
            r = r * (1 - w2) + ClampByte(shift.destcolor[0]) * w2;
            g = g * (1 - w2) + ClampByte(shift.destcolor[1]) * w2;
            b = b * (1 - w2) + ClampByte(shift.destcolor[2]) * w2;
        }
    }
    screen_blend[0] = r / 255.0f;
    screen_blend[1] = g / 255.0f;
    screen_blend[2] = b / 255.0f;
    // A gl_cshiftpercent above 100 or below 0 can carry the sum outside the range, so the alpha is
    // held to 0..1 here.
    screen_blend[3] = a < 0 ? 0 : a > 1 ? 1 : a;
}

// Returns 1 once per new gamma value and asks for the view to be recalculated; View_RefreshPalette
// uses the result to force a new blend.
int View_CheckGamma()
{
    // A value that is no number is never taken, so it cannot count as new every frame.
    if (v_gamma.value == view_last_gamma || !std::isfinite(v_gamma.value))
        return 0;
    view_last_gamma = v_gamma.value;
    vid_recalc_refdef = 1;
    return 1;
}

// Drops a strength by amount (the fraction cut off), never below 0.
static void Fade(ColourShift* shift, double amount)
{
    // Cutting the fraction means that a positive amount takes off at least 1, even in a very short
    // frame: 50 less 0.3 becomes 49.
    const double left = double(shift->percent) - amount;
    shift->percent = left <= 0 ? 0 : static_cast<int>(left);
}

void View_RefreshPalette()
{
    // Comes before the comparison so that a powerup gained or lost since the last call is noticed
    // in this one.
    View_PowerupShift();

    bool changed = false;
    for (int i = 0; i < NUM_CSHIFTS; i++) {
        ColourShift& shift = cl.cshifts[i];
        // Effects add to these strengths without a bound: keep them bytes.
        shift.percent = ClampByte(shift.percent);
        ColourShift& prev = cl.prev_cshifts[i];
        // Both colour and strength are compared with the last recorded values, and the blend is
        // mixed again only when something differs.
        if (shift.percent != prev.percent) {
            changed = true;
            prev.percent = shift.percent;
        }
        for (int j = 0; j < 3; j++) {
            shift.destcolor[j] = ClampByte(shift.destcolor[j]);
            if (shift.destcolor[j] != prev.destcolor[j]) {
                changed = true;
                prev.destcolor[j] = shift.destcolor[j];
            }
        }
    }

    // The fade comes after the comparison, so the lowered strength counts as a change on the next
    // call. That also covers the last step to 0, which clears the tint from the blend.
    Fade(&cl.cshifts[CSHIFT_DAMAGE], host_delta * 150);
    Fade(&cl.cshifts[CSHIFT_BONUS], host_delta * 100);

    const int new_gamma = View_CheckGamma();
    if (!changed && !new_gamma)
        return;
    View_MixBlend();
}

// ---------------------------------------------------------------------------------------------
// The view of a frame.

void View_ApplyRoll()
{
    const RenderEntity* ent = ViewEntity();
    if (ent)
        r_viewdef.angles[ROLL] += View_StrafeRoll(Finite(ent->angles), Finite(cl.velocity));

    if (view_kick.time > 0) {
        // Without a kick length the kick has no course to run: drop it.
        if (v_kicktime.value > 0) {
            // The kick dies away in a straight line: with v_kicktime 0.5 and 0.25 seconds left,
            // half of it is applied. The time is reduced afterwards, so the first frame gets the
            // full kick.
            const float part = view_kick.time / v_kicktime.value;
            r_viewdef.angles[ROLL] += part * Finite(view_kick.roll);
            r_viewdef.angles[PITCH] += part * Finite(view_kick.pitch);
            view_kick.time -= static_cast<float>(host_delta);
        } else {
            view_kick.time = 0;
        }
    }

    // Assigned rather than added, so it replaces the strafe roll and kick above. Idle sway is
    // added later by the caller and still applies.
    if (cl.stats[STAT_HEALTH] <= 0)
        r_viewdef.angles[ROLL] = DEAD_ROLL;
}

// The sway of one angle at the client time.
static float Sway(float scale, const ConsoleVar& cycle, const ConsoleVar& level)
{
    // Swings between plus and minus scale * level degrees: at scale 1 the default yaw level moves
    // the view 0.3 degrees either way.
    return Finite(scale * sinf(static_cast<float>(cl.time) * cycle.value) * level.value);
}

void View_AddIdleSway(float scale)
{
    r_viewdef.angles[ROLL] += Sway(scale, v_iroll_cycle, v_iroll_level);
    r_viewdef.angles[PITCH] += Sway(scale, v_ipitch_cycle, v_ipitch_level);
    r_viewdef.angles[YAW] += Sway(scale, v_iyaw_cycle, v_iyaw_level);
}

// Holds the eye in a box around the view entity, 14 units to each side, 22 below and 30 above, so
// large scr_ofs values cannot push it far from the player.
void View_BoundViewOrigin()
{
    const RenderEntity* ent = ViewEntity();
    if (!ent)
        return;
    Vector3& eye = r_viewdef.origin;
    const Vector3& at = ent->origin;
    for (int axis = 0; axis < 2; axis++) {
        if (eye[axis] < at[axis] - EYE_BOUND_XY)
            eye[axis] = at[axis] - EYE_BOUND_XY;
        else if (eye[axis] > at[axis] + EYE_BOUND_XY)
            eye[axis] = at[axis] + EYE_BOUND_XY;
    }
    if (eye.z < at.z - EYE_BOUND_BELOW)
        eye.z = at.z - EYE_BOUND_BELOW;
    else if (eye.z > at.z + EYE_BOUND_ABOVE)
        eye.z = at.z + EYE_BOUND_ABOVE;
}

// The second-generation weapon sway (cl_bobk2 1..4).
static void ApplySecondBob(RenderEntity* weapon, float bob)
{
    // A new world or a clock that went back starts the sway from rest, so nothing carries over
    // from the previous level.
    if (cl.worldmodel != bob2_world || cl.time < bob2_time) {
        view_bob2_phase = 0;
        view_bob2_amplitude = 0;
        bob2_world = cl.worldmodel;
    }
    bob2_time = cl.time;

    // Advances by a fixed amount per call; sin(phase * pi) repeats after 2 / 0.0125 = 160 calls.
    view_bob2_phase += 0.0125f;
    const float phase = view_bob2_phase;
    const float amplitude = view_bob2_amplitude;
    const float s = sinf(phase * float(M_PI));
    // Roll is scaled by the bob and so vanishes at rest, while yaw and pitch depend on the
    // amplitude, which grows at rest.
    weapon->angles[ROLL] += s * 5 * bob * 0.5f * amplitude;
    weapon->angles[YAW] += s * 5 * cosf(phase) * amplitude;
    weapon->angles[PITCH] -= s * sinf(phase) * 0.5f * amplitude;

    const bool mode2 = cl_bobk2.value == 2;
    // Movement lets the amplitude ebb by 0.01 per call and standing still brings it back, so a
    // full change takes about 100 calls. The angles above used the value from before this step.
    if (bob != 0) {
        if (view_bob2_amplitude > 0)
            view_bob2_amplitude -= 0.01f;
        // In mode 2 the eye slides sideways to about -1 while moving, then eases back by 1 percent
        // per call at rest. The eye was already placed this frame, so the new offset shows in the
        // next one.
        if (mode2 && scr_ofsy.value > -1)
            Cvar_SetNumber(scr_ofsy.name, scr_ofsy.value - 0.01f);
    } else {
        if (view_bob2_amplitude < 1)
            view_bob2_amplitude += 0.01f;
        if (mode2 && scr_ofsy.value < 0)
            Cvar_SetNumber(scr_ofsy.name, scr_ofsy.value * 0.99f);
    }
}

// Loads the sound on first use and keeps the pointer for later calls.
static sfx_t* LandingSound()
{
    static sfx_t* sound = nullptr;
    if (!sound)
        sound = S_PreloadSound("demon/dland2.wav");
    return sound;
}

// Builds the eye and the weapon model from the view entity. The order matters: drift settles the
// pitch first, the entity takes the angles next, and roll, offsets and the weapon build on those.
void View_ComputeView()
{
    RenderEntity* ent = ViewEntity();
    if (!ent)
        return;
    // A view entity or angles that are no numbers would carry the eye off; sanitise them
    // once here so every step below works on finite values.
    ent->origin = Finite(ent->origin);
    cl.viewangles = Finite(cl.viewangles);
    RenderEntity* weapon = &cl.viewent;

    View_DriftPitch();

    ent->angles[YAW] = cl.viewangles[YAW];
    // The entity holds pitch with the opposite sign to the view angles; the axes below negate it
    // back.
    ent->angles[PITCH] = -cl.viewangles[PITCH];
    ent->angles[ROLL] = Finite(ent->angles[ROLL]);

    const float bob = View_ComputeBob();
    const float viewheight = Finite(cl.viewheight);
    r_viewdef.origin = ent->origin;
    r_viewdef.origin.z += viewheight + bob;
    // Never exactly on a node plane: a point there would fall between leafs.
    for (int axis = 0; axis < 3; axis++)
        r_viewdef.origin[axis] += 1.0f / 32;

    r_viewdef.angles = cl.viewangles;
    View_ApplyRoll();
    View_AddIdleSway(v_idlescale.value);

    // Uses the entity's angles rather than r_viewdef's, so the offsets do not swing with the kick
    // or idle sway.
    const Vector3 axes_angles = {-ent->angles[PITCH], ent->angles[YAW], ent->angles[ROLL]};
    Vector3 forward, right, up;
    Math_AnglesToAxes(axes_angles, &forward, &right, &up);
    r_viewdef.origin = Math_MultiplyAdd(r_viewdef.origin, scr_ofsx.value, forward);
    r_viewdef.origin = Math_MultiplyAdd(r_viewdef.origin, scr_ofsy.value, right);
    r_viewdef.origin = Math_MultiplyAdd(r_viewdef.origin, scr_ofsz.value, up);
    View_BoundViewOrigin();

    // The weapon follows the eye without the idle sway.
    weapon->angles = cl.viewangles;
    weapon->angles[YAW] = r_viewdef.angles[YAW];
    weapon->angles[PITCH] = -r_viewdef.angles[PITCH];
    weapon->angles[ROLL] -= Sway(v_idlescale.value, v_iroll_cycle, v_iroll_level);
    weapon->angles[PITCH] -= Sway(v_idlescale.value, v_ipitch_cycle, v_ipitch_level);
    weapon->angles[YAW] -= Sway(v_idlescale.value, v_iyaw_cycle, v_iyaw_level);
    // Starts from the entity rather than the finished eye, so the scr_ofs offsets move the eye
    // relative to the weapon.
    weapon->origin = ent->origin;
    weapon->origin.z += viewheight;
    // The weapon also moves forward with the bob: a bob of 4 pushes it 1.6 units forward and 4 up.
    weapon->origin = Math_MultiplyAdd(weapon->origin, bob * 0.4f, forward);
    weapon->origin.z += bob;

    // Must run before modes 3 and 4 below, because mode 3 copies the swayed weapon angles into the
    // view.
    if (cl_bob.value != 0 && cl_bobk2.value != 0)
        ApplySecondBob(weapon, bob);

    if (cl_bobk2.value == 3) {
        r_viewdef.angles[YAW] = weapon->angles[YAW];
        r_viewdef.angles[ROLL] = weapon->angles[ROLL];
    } else if (cl_bobk2.value == 4) {
        // Mode 4 takes yaw and roll from the entity, which drops the strafe roll, kick roll and
        // idle sway from them; pitch keeps its effects.
        r_viewdef.angles[YAW] = ent->angles[YAW];
        r_viewdef.angles[ROLL] = ent->angles[ROLL];
    }

    const int model = cl.stats[STAT_WEAPON];
    // A stat outside the model table shows no weapon instead of reading past the table.
    weapon->model = model >= 0 && model < MAX_MODELS ? cl.model_precache[model] : nullptr;
    weapon->frame = cl.stats[STAT_WEAPONFRAME];
    weapon->colormap = host_colormap_data;

    // Added after the weapon angles are taken from the view, so the punch turns the view but not
    // the weapon.
    r_viewdef.angles = Math_Add(r_viewdef.angles, Finite(cl.punchangle));

    // Steps: the eye rises over them at a fixed speed instead of jumping.
    const float height = ent->origin.z;
    if (cl.onground && height - view_step_height > 0) {
        float steptime = static_cast<float>(cl.time - cl.oldtime);
        // A clock that went back would otherwise lower the eye further.
        if (steptime < 0)
            steptime = 0;
        view_step_height += steptime * STEP_RISE_SPEED;
        if (view_step_height > height)
            view_step_height = height;
        // Climbing 16 units in a 0.02 second frame raises the eye 1.6 and leaves it 14.4 behind,
        // so it jumps to 12 behind. The remaining 12 then take 12 / 80 = 0.15 seconds.
        if (height - view_step_height > STEP_CATCH_UP) {
            if (cl_stepsound.value != 0) {
                const float volume = 1.0f / float(8 + Rng_Next() % 18);
                S_StartSound(-1, 0, LandingSound(), ent->origin, volume, 1);
            }
            view_step_height = height - STEP_CATCH_UP;
        }
        // The difference is zero or negative. Eye and weapon are lowered together so that the
        // weapon stays put on screen during the climb.
        r_viewdef.origin.z += view_step_height - height;
        weapon->origin.z += view_step_height - height;
    } else {
        // In the air, on level ground or going down, the height is followed at once; smoothing
        // applies to rises on the ground.
        view_step_height = height;
    }

    if (chase_active.value != 0)
        ChaseCam_PlaceCamera();
}

// Looks straight out of the view entity, with no view height, bob, roll or weapon, and with the
// idle sway at scale 1 whatever v_idlescale says.
void View_IntermissionView()
{
    const RenderEntity* ent = ViewEntity();
    if (!ent)
        return;
    r_viewdef.origin = Finite(ent->origin);
    r_viewdef.angles = Finite(ent->angles);
    cl.viewent.model = nullptr;
    View_AddIdleSway(1);
}

void View_RenderFrame()
{
    if (console_fullscreen)
        return;
    // Intermission is tested before the pause, so its view keeps swaying. In a paused game
    // r_viewdef is left as it was and the same view is drawn again.
    if (cl.intermission)
        View_IntermissionView();
    else if (!cl.paused)
        View_ComputeView();
    R_RenderView();
}

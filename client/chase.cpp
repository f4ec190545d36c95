// Chase camera and the shared line traces. See chase.h.

#include "client/chase.h"

#include <cmath>

#include "client/cl_trace.h"
#include "client/client_state.h"
#include "common/collision.h"
#include "common/model_table.h"
#include "foundation/cmd.h"
#include "foundation/cvar.h"
#include "foundation/mathlib.h"
#include "render/render_state.h"

// Places the third-person eye and cycles the view modes through cvars, which also set the camera's
// offsets. The placement takes the player's eye from r_viewdef.origin and overwrites it with the
// camera position, so the view must hold the player's eye again before the next call. It traces
// twice through the world hull: once for the aim point, once for obstacles behind the player.
ConsoleVar chase_back = {"chase_back", "100"};
ConsoleVar chase_up = {"chase_up", "16"};
ConsoleVar chase_right = {"chase_right", "0"};
ConsoleVar chase_active = {"chase_active", "0"};
ConsoleVar firstperson = {"firstperson", "0"};
CvarBinding chase_trans{"chase_trans"};

// How far ahead the camera looks for the point the player aims at.
constexpr float CHASE_AIM_DISTANCE = 4096;

void ChaseCam_Startup()
{
    Cvar_RegisterVariable(&chase_back);
    Cvar_RegisterVariable(&chase_up);
    Cvar_RegisterVariable(&chase_right);
    Cvar_RegisterVariable(&chase_active);
    Cvar_RegisterVariable(&firstperson);
    Cmd_AddCommand("toggleviewmode", ChaseCam_ToggleViewMode_f);
}

float ChaseCam_TraceWorld(const Vector3& start, const Vector3& end, Vector3* impact, Vector3* normal)
{
    TraceResult trace{};
    // Preset to a clear line: with no world loaded the caller gets 1, the end point as impact and
    // a zero normal.
    trace.fraction = 1;
    trace.endpos = end;
    const ModelRecord* world = cl.worldmodel;
    if (world && world->hulls[0].clipnodes)
        SV_RecursiveHullCheck(&world->hulls[0], world->hulls[0].firstclipnode, 0, 1, start, end, &trace);
    if (impact)
        *impact = trace.endpos;
    if (normal)
        *normal = trace.plane_normal;
    return trace.fraction;
}

float ChaseCam_TraceAll(const Vector3& start, const Vector3& end, Vector3* impact, Vector3* normal)
{
    return CL_TraceSegment(start, end, impact, normal, 0, 1);
}

void ChaseCam_PlaceCamera()
{
    Vector3 forward, right, up;
    Math_AnglesToAxes(cl.viewangles, &forward, &right, &up);
    const Vector3 eye = r_viewdef.origin;

    Vector3 destination = Math_MultiplyAdd(eye, -chase_back.value, forward);
    destination = Math_MultiplyAdd(destination, -chase_right.value, right);
    // Height is set from the eye rather than added, so looking up or down does not raise or lower
    // the camera. With the default offsets, a level view along +x from the origin puts it at
    // (-100, 0, 16).
    destination.z = eye.z + chase_up.value;

    // Aim the camera at the point the player looks at, seen from the player's eye.
    Vector3 impact, normal;
    ChaseCam_TraceWorld(eye, Math_MultiplyAdd(eye, CHASE_AIM_DISTANCE, forward), &impact, &normal);
    float distance = Math_Dot(Math_Subtract(impact, eye), forward);
    // Keeps the division below from blowing up when the player stands against a wall.
    if (distance < 1)
        distance = 1;
    // Positive pitch looks down, hence the minus. An impact 200 units along the view and 100 below
    // the eye gives about 26.6 degrees. Yaw and roll keep their values.
    r_viewdef.angles[PITCH] = static_cast<float>(-atan((impact.z - eye.z) / distance) * 180.0 / M_PI);

    // Pulled in to where the map is in the way.
    ChaseCam_TraceWorld(eye, destination, &impact, &normal);
    // An impact at exactly the map origin counts as none and leaves the destination as it was. On
    // a clear line the impact equals the destination anyway.
    if (impact.x != 0 || impact.y != 0 || impact.z != 0)
        destination = impact;
    r_viewdef.origin = destination;
}

// Cycles normal, first-person body, chase, then normal again. The body view is tested first, so if
// both cvars are on the next mode is chase. Each branch also sets the view model, and the sideways
// screen offset of 9 is taken back on leaving the body view.
void ChaseCam_ToggleViewMode_f()
{
    if (firstperson.value != 0) {
        // First-person body -> chase.
        Cvar_Set("firstperson", "0");
        Cvar_Set("scr_ofsx", "0");
        Cvar_Set("r_drawviewmodel", "1");
        Cvar_Set("chase_active", "1");
    } else if (chase_active.value != 0) {
        // Chase -> normal.
        Cvar_Set("r_drawviewmodel", "1");
        Cvar_Set("chase_active", "0");
    } else {
        // Normal -> first-person body.
        Cvar_Set("firstperson", "1");
        Cvar_Set("scr_ofsx", "9");
        Cvar_Set("r_drawviewmodel", "0");
    }
}

// Chase camera: a third-person eye placed behind and above the player, pulled in where the
// map is in the way, and the three-way view-mode switch (first-person body, chase, normal).
// Also the two line traces other modules share: through the world alone (hull 0 of the
// client's world model) and through the world and the brush entities the client shows.
// Depends on: the client records, the client trace, world collision, cvars and commands,
// the view (the eye it moves).
#pragma once

struct ConsoleVar;
struct CvarBinding;
struct Vector3;

// Registered by ChaseCam_Startup in this order.
extern ConsoleVar chase_back;
extern ConsoleVar chase_up;
extern ConsoleVar chase_right;
extern ConsoleVar chase_active;
extern ConsoleVar firstperson;
// The alpha of the player's own model in the chase view (0: its own). No module registers it:
// only a script's "set" creates it, so it is read through a binding.
extern CvarBinding chase_trans;

void ChaseCam_Startup();
// Moves the eye of r_viewdef behind the player and turns its pitch onto the point the player
// looks at.
void ChaseCam_PlaceCamera();
void ChaseCam_ToggleViewMode_f();

// The fraction of start..end that is clear (1: nothing in between), with the impact point and
// the plane normal. TraceAll meets the world and the brush entities, TraceWorld hull 0 of the
// client's world model only; with no world loaded both report a clear line.
float ChaseCam_TraceAll(const Vector3& start, const Vector3& end, Vector3* impact, Vector3* normal);
float ChaseCam_TraceWorld(const Vector3& start, const Vector3& end, Vector3* impact, Vector3* normal);

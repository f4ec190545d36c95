// View effects and chase camera (placeholder header: holds only what other modules need so
// far).
#pragma once

void View_Startup();
void ChaseCam_Startup();

// The damage message (svc_damage) and the pitch drift.
struct DamageMsg;
void View_ReadDamage(const DamageMsg& damage);
void View_HaltPitchDrift();

// The roll of the view while strafing (the server's player movement uses it too).
struct Vector3;
float View_StrafeRoll(const Vector3& angles, const Vector3& velocity);

// The fraction of the way from start to end that is clear of hull 0 of the client's world
// model (1: nothing in between), with the impact point and the plane normal.
float ChaseCam_TraceWorld(const Vector3& start, const Vector3& end, Vector3* impact, Vector3* normal);

// The 3-D view of a frame, and the screen's colour blend, from the screen update.
void View_RenderFrame();
void View_RefreshPalette();

// The fraction of the way from start to end that is clear of hull 0 of the client's world
// model (1: nothing in between), with the impact point and the plane normal.
float ChaseCam_TraceWorld(const Vector3& start, const Vector3& end, Vector3* impact, Vector3* normal);

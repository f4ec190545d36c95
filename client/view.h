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

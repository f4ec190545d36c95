// Physics: one server frame moves every entity by its movetype and runs the program's think,
// touch and blocked functions.
#include "server/server.h"

void SV_Physics() {}
void SV_Physics_client(Edict*, int) {}
int SV_RunEdictThink(Edict*) { return 1; }
void SV_RunImpact(Edict*, Edict*) {}
int SV_DeflectVelocity(const Vector3&, const Vector3&, Vector3*, float) { return 0; }
int SV_FlyMove(Edict*, float, TraceResult*) { return 0; }
void SV_ClampVelocity(Edict*) {}
void SV_ApplyGravity(Edict*) {}
void SV_PullTowardPoint(Edict*) {}
void SV_PullTowardEntity(Edict*) {}
int SV_ProbeWaterLevel(Edict*) { return 0; }
void SV_WaterTransition(Edict*) {}
void SV_RunUnstick(Edict*) {}
void SV_WalkWithSteps(Edict*) {}
void SV_PusherPhysics(Edict*) {}
void SV_TossPhysics(Edict*) {}
void SV_StepPhysics(Edict*) {}
void SV_AttachPhysics(Edict*) {}
void SV_FollowPhysics(Edict*) {}
void SV_NoclipPhysics(Edict*) {}
int SV_PointContents(const Vector3&) { return -1; }

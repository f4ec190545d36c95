// Monster movement: steps that follow floors and stairs, flying and swimming heights, ledges,
// and the choice of a new chase direction.
#include "server/server.h"

void SV_StepTowardGoal() {}
int SV_StepInDirection(Edict*, float, float) { return 0; }
int SV_TryMonsterStep(Edict*, const Vector3&, int) { return 0; }
int SV_HasFooting(Edict*) { return 0; }
void SV_PickChaseDirection(Edict*, Edict*, float) {}
int SV_WithinReach(Edict*, Edict*, float) { return 0; }
void SV_SetPartialGround(Edict*) {}

// Placeholders for this subsystem's entry points that other subsystems call before it is
// built. Each one does nothing and returns the neutral value.

#include "fx/corona.h"
#include "fx/gl_part2.h"
#include "fx/haze.h"

// Satisfies calls to the haze effects and to the Part2 particle set with empty bodies, so callers
// link and run while no effect is spawned. No body reads an argument, keeps state or calls
// another, so calls may come in any order and number. Parameter types are part of a C++ function's
// identity: changing one here defines a separate overload and leaves calls to the declared form
// unresolved.
void HazeFx_SpawnDriftBox(const Vector3&, const Vector3&, int) {}
void HazeFx_SpawnSmokeBox(const Vector3&, const Vector3&, int) {}
void HazeFx_SpawnWhiteCloudBox(const Vector3&, const Vector3&, int) {}
void HazeFx_SpawnBlackCloudBox(const Vector3&, const Vector3&, int) {}
void HazeFx_SpawnBlueSparks(const Vector3&) {}
void HazeFx_SpawnFocusSparks(const Vector3&) {}
// The entity pointer is never dereferenced, so null gives the same result as a real entity.
void HazeFx_SpawnFlies(RenderEntity*) {}
void HazeFx_SpawnYellowField(RenderEntity*) {}
void HazeFx_SpawnTinyFlame(RenderEntity*, float) {}
void HazeFx_FlameTrail(RenderEntity*, float) {}
void HazeFx_SpawnFireJet(RenderEntity*, float) {}
void HazeFx_BoltTrail(const Vector3&, const Vector3&, RenderEntity*) {}
void HazeFx_SpawnBigFlame(RenderEntity*, float) {}
void HazeFx_SpawnBigFountain(const Vector3&) {}
void HazeFx_SpawnFountain(const Vector3&) {}
void HazeFx_SpawnFallingBigFlame(RenderEntity*, float) {}
void HazeFx_SpawnBubbleCube(RenderEntity*) {}
void HazeFx_SpawnSmokeBall(RenderEntity*) {}
void HazeFx_SpawnRainJet(RenderEntity*, float) {}
// Both vectors are const references, so a trail call hands no advanced position back to its
// caller.
void HazeFx_DarkTrail(const Vector3&, const Vector3&, RenderEntity*, int) {}
void HazeFx_SpawnSmallFireJet(RenderEntity*, float) {}
void HazeFx_RingTrail(const Vector3&, const Vector3&, RenderEntity*) {}
void HazeFx_SpawnFallingFlame(RenderEntity*, float) {}
void HazeFx_SpawnEntitySmoke(RenderEntity*) {}
void HazeFx_SpawnEntitySmokeDense(RenderEntity*) {}
void HazeFx_SpawnEntitySmokeWide(RenderEntity*) {}
void HazeFx_SpawnSmallFlame(RenderEntity*, float) {}
void HazeFx_SpawnBlueJet(RenderEntity*, float) {}
void HazeFx_TracerTrail(const Vector3&, const Vector3&, RenderEntity*, int) {}
void HazeFx_SideTracerTrail(const Vector3&, const Vector3&, RenderEntity*, int) {}
void HazeFx_RocketSmokeTrail(RenderEntity*, float) {}
void HazeFx_GrenadeTrail(const Vector3&, const Vector3&, RenderEntity*) {}
void HazeFx_BloodTrail(const Vector3&, const Vector3&, RenderEntity*) {}
void Part2_Spawn(const Vector3&, int, float, float, int) {}
void Part2_SpawnExplosion(const Vector3&) {}
void Part2_SpawnPaleBlueSparks(const Vector3&) {}
void Part2_SpawnBlueSparks(const Vector3&) {}
// Nothing is allocated or recorded here, so Part2_Clear and Part2_Frame do not depend on this
// having run.
void Part2_Init() {}
void Part2_Clear() {}
void Part2_Frame() {}

// Placeholders for this subsystem's entry points that other subsystems call before it is
// built. Each one does nothing and returns the neutral value.

#include "fx/corona.h"
#include "fx/gl_part2.h"
#include "fx/haze.h"

void HazeFx_ReadParticleMessage(const ParticleMsg&) {}
void HazeFx_SpawnSpikeImpact(const Vector3&, const Vector3&) {}
void HazeFx_SpawnSpikeImpactDark(const Vector3&, const Vector3&) {}
void HazeFx_SpawnSparkStreaks(const Vector3&) {}
void HazeFx_SpawnDebrisEmitter(const Vector3&) {}
void HazeFx_SpawnFocusImplosionLarge(const Vector3&) {}
void HazeFx_SpawnBulletImpact(const Vector3&, const Vector3&) {}
void HazeFx_SpawnSpinningDebris(const Vector3&) {}
void HazeFx_SpawnDebrisExplosion(const Vector3&) {}
void HazeFx_SpawnExplosionCloud(const Vector3&) {}
void HazeFx_SpawnExplosionFire(const Vector3&) {}
void HazeFx_SpawnFlame(const Vector3&, float, float) {}
void HazeFx_SpawnTintedExplosion(const Vector3&) {}
void HazeFx_SpawnGenericEffect(const Vector3&, const Vector3&, int, int) {}
void HazeFx_SpawnLavaBurst(const Vector3&) {}
void HazeFx_SpawnTeleportBurst(const Vector3&) {}
void HazeFx_SpawnPaletteExplosion(const Vector3&, int, int) {}
void HazeFx_SpawnSnowBox(const Vector3&, const Vector3&, int) {}
void HazeFx_SpawnRainBox(const Vector3&, const Vector3&, int) {}
void HazeFx_SpawnDriftBox(const Vector3&, const Vector3&, int) {}
void HazeFx_SpawnSmokeBox(const Vector3&, const Vector3&, int) {}
void HazeFx_SpawnWhiteCloudBox(const Vector3&, const Vector3&, int) {}
void HazeFx_SpawnBlackCloudBox(const Vector3&, const Vector3&, int) {}
void HazeFx_SpawnHelixBeam(const Vector3&, const Vector3&, const Vector3&) {}
void HazeFx_SpawnHelixTrail(const Vector3&, const Vector3&, const Vector3&) {}
void HazeFx_SpawnCustom(const Vector3&, const Vector3&, const Vector3&, int, int, int, int, int, int) {}
void HazeFx_SpawnDarkExplosion(const Vector3&) {}
void HazeFx_SpawnGreyExplosion(const Vector3&) {}
void HazeFx_SpawnGreenDebrisExplosion(const Vector3&) {}
void HazeFx_SpawnFlareImplosion(const Vector3&) {}
void HazeFx_SpawnFogPuffs(const Vector3&) {}
void HazeFx_SpawnPuffCloud(const Vector3&, const Vector3&, int, const Vector3&, int) {}
void HazeFx_SpawnFireBurst(const Vector3&, float) {}
void HazeFx_SpawnBigFire(const Vector3&, float) {}
void HazeFx_SpawnRipples(const Vector3&, float) {}
void HazeFx_SpawnRing(const Vector3&, float) {}
void HazeFx_SpawnSmokeRise(const Vector3&, float) {}
void HazeFx_SpawnBlueSparks(const Vector3&) {}
void HazeFx_SpawnFocusSparks(const Vector3&) {}
void HazeFx_SpawnElectricStreak(const Vector3&, const Vector3&) {}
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
void HazeFx_SpawnImpactPuffs(const Vector3&) {}
void HazeFx_DebugLine(const Vector3&, const Vector3&) {}
void HazeFx_ColouredLine(const Vector3&, const Vector3&, const Vector3&) {}
void HazeFx_SpawnEmberPuff(const Vector3&, int) {}
void HazeFx_SpawnBloodMist(const Vector3&, int) {}
void HazeFx_SpawnGreenWisp(const Vector3&) {}
void HazeFx_SpawnBlueWisp(const Vector3&) {}
void HazeFx_SpawnSparkGlint(const Vector3&, int) {}
void HazeFx_SpawnBubble(const Vector3&) {}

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
void HazeFx_SpawnElectricStreak(const Vector3&, const Vector3&) {}
void HazeFx_SpawnImpactPuffs(const Vector3&) {}
void HazeFx_DebugLine(const Vector3&, const Vector3&) {}
void HazeFx_ColouredLine(const Vector3&, const Vector3&, const Vector3&) {}
void HazeFx_SpawnEmberPuff(const Vector3&, int) {}
void HazeFx_SpawnBloodMist(const Vector3&, int) {}
void HazeFx_SpawnGreenWisp(const Vector3&) {}
void HazeFx_SpawnBlueWisp(const Vector3&) {}
void HazeFx_SpawnSparkGlint(const Vector3&, int) {}
void HazeFx_SpawnBubble(const Vector3&) {}

// Haze particle system: the spawners of effects, trails and flames (placeholder header: holds only what other modules need so far).
#pragma once

#include "foundation/mathlib.h"

struct RenderEntity;
struct ParticleMsg;

void HazeFx_ReadParticleMessage(const ParticleMsg& particle);
void HazeFx_SpawnSpikeImpact(const Vector3& point, const Vector3& push);
void HazeFx_SpawnSpikeImpactDark(const Vector3& point, const Vector3& push);
void HazeFx_SpawnSparkStreaks(const Vector3& point);
void HazeFx_SpawnDebrisEmitter(const Vector3& point);
void HazeFx_SpawnFocusImplosionLarge(const Vector3& point);
void HazeFx_SpawnBulletImpact(const Vector3& point, const Vector3& velocity);
void HazeFx_SpawnSpinningDebris(const Vector3& point);
void HazeFx_SpawnDebrisExplosion(const Vector3& point);
void HazeFx_SpawnExplosionCloud(const Vector3& point);
void HazeFx_SpawnExplosionFire(const Vector3& point);
void HazeFx_SpawnFlame(const Vector3& point, float speed, float size);
void HazeFx_SpawnTintedExplosion(const Vector3& point);
void HazeFx_SpawnGenericEffect(const Vector3& point, const Vector3& direction, int colour, int count);
void HazeFx_SpawnLavaBurst(const Vector3& point);
void HazeFx_SpawnTeleportBurst(const Vector3& point);
void HazeFx_SpawnPaletteExplosion(const Vector3& point, int colour_start, int colour_count);
void HazeFx_SpawnSnowBox(const Vector3& mins, const Vector3& maxs, int count);
void HazeFx_SpawnRainBox(const Vector3& mins, const Vector3& maxs, int count);
void HazeFx_SpawnDriftBox(const Vector3& mins, const Vector3& maxs, int count);
void HazeFx_SpawnSmokeBox(const Vector3& mins, const Vector3& maxs, int count);
void HazeFx_SpawnWhiteCloudBox(const Vector3& mins, const Vector3& maxs, int count);
void HazeFx_SpawnBlackCloudBox(const Vector3& mins, const Vector3& maxs, int count);
void HazeFx_SpawnHelixBeam(const Vector3& start, const Vector3& end, const Vector3& angles);
void HazeFx_SpawnHelixTrail(const Vector3& start, const Vector3& end, const Vector3& angles);
void HazeFx_SpawnCustom(const Vector3& origin, const Vector3& colour, const Vector3& velocity, int count, int texture,
                        int bounce, int size, int life, int flags);
void HazeFx_SpawnDarkExplosion(const Vector3& point);
void HazeFx_SpawnGreyExplosion(const Vector3& point);
void HazeFx_SpawnGreenDebrisExplosion(const Vector3& point);
void HazeFx_SpawnFlareImplosion(const Vector3& point);
void HazeFx_SpawnFogPuffs(const Vector3& point);
void HazeFx_SpawnPuffCloud(const Vector3& origin, const Vector3& velocity, int count, const Vector3& third, int spread);
void HazeFx_SpawnFireBurst(const Vector3& point, float scale);
void HazeFx_SpawnBigFire(const Vector3& point, float scale);
void HazeFx_SpawnRipples(const Vector3& point, float scale);
void HazeFx_SpawnRing(const Vector3& point, float scale);
void HazeFx_SpawnSmokeRise(const Vector3& point, float scale);
void HazeFx_SpawnBlueSparks(const Vector3& point);
void HazeFx_SpawnFocusSparks(const Vector3& point);
void HazeFx_SpawnElectricStreak(const Vector3& from, const Vector3& to);
void HazeFx_SpawnFlies(RenderEntity* ent);
void HazeFx_SpawnYellowField(RenderEntity* ent);
void HazeFx_SpawnTinyFlame(RenderEntity* ent, float scale);
void HazeFx_FlameTrail(RenderEntity* ent, float scale);
void HazeFx_SpawnFireJet(RenderEntity* ent, float scale);
void HazeFx_BoltTrail(const Vector3& start, const Vector3& end, RenderEntity* ent);
void HazeFx_SpawnBigFlame(RenderEntity* ent, float scale);
void HazeFx_SpawnBigFountain(const Vector3& origin);
void HazeFx_SpawnFountain(const Vector3& origin);
void HazeFx_SpawnFallingBigFlame(RenderEntity* ent, float scale);
void HazeFx_SpawnBubbleCube(RenderEntity* ent);
void HazeFx_SpawnSmokeBall(RenderEntity* ent);
void HazeFx_SpawnRainJet(RenderEntity* ent, float scale);
void HazeFx_DarkTrail(const Vector3& origin, const Vector3& previous, RenderEntity* ent, int variant);
void HazeFx_SpawnSmallFireJet(RenderEntity* ent, float scale);
void HazeFx_RingTrail(const Vector3& origin, const Vector3& previous, RenderEntity* ent);
void HazeFx_SpawnFallingFlame(RenderEntity* ent, float scale);
void HazeFx_SpawnEntitySmoke(RenderEntity* ent);
void HazeFx_SpawnEntitySmokeDense(RenderEntity* ent);
void HazeFx_SpawnEntitySmokeWide(RenderEntity* ent);
void HazeFx_SpawnSmallFlame(RenderEntity* ent, float scale);
void HazeFx_SpawnBlueJet(RenderEntity* ent, float scale);
void HazeFx_TracerTrail(const Vector3& start, const Vector3& end, RenderEntity* ent, int colour);
void HazeFx_SideTracerTrail(const Vector3& start, const Vector3& end, RenderEntity* ent, int colour);
void HazeFx_RocketSmokeTrail(RenderEntity* ent, float scale);
void HazeFx_GrenadeTrail(const Vector3& start, const Vector3& end, RenderEntity* ent);
void HazeFx_BloodTrail(const Vector3& start, const Vector3& end, RenderEntity* ent);
// The server's effects on the local client of a listen server: impact puffs where things meet
// and the one-frame red lines of an entity's box.
void HazeFx_SpawnImpactPuffs(const Vector3& point);
void HazeFx_DebugLine(const Vector3& start, const Vector3& end);
// A one-frame line particle between two points in a colour (components truncated to bytes):
// the game program's local line built-in and the automap's links.
void HazeFx_ColouredLine(const Vector3& start, const Vector3& end, const Vector3& colour);

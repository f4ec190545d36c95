// Sound front end and output back-ends (placeholder header: holds only what other modules
// need so far).
#pragma once

#include "foundation/mathlib.h"

void S_InitSystem();
void S_ShutdownSystem();
// Once per frame, with the listener's position and axes.
void S_FrameUpdate(const Vector3& origin, const Vector3& forward, const Vector3& right, const Vector3& up);
// Silence and restore waveOut output while the window is inactive.
void SNDDMA_Block();
void SNDDMA_Unblock();

// Plays a sound effect for the local player only.
void S_LocalSound(const char* name);

// The sound-effect table and playback on entity channels (used by the client).
struct sfx_t;
sfx_t* S_PreloadSound(const char* name);
void S_RefreshCached(const char* name);
void S_StartSound(int entity, int channel, sfx_t* sfx, const Vector3& origin, float volume, float attenuation);
void S_StopEntitySound(int entity, int channel);
void S_StopAllChannels(int clear);
void S_StartStaticSound(sfx_t* sfx, const Vector3& origin, float volume, float attenuation);
void S_PrecacheBegin();
void S_PrecacheEnd();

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

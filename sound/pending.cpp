// Placeholders for this subsystem's entry points that other subsystems call before it is
// built. Each one does nothing and returns the neutral value.

#include "sound/cdaudio.h"
#include "sound/sound.h"

void S_InitSystem() {}
void S_ShutdownSystem() {}
void S_FrameUpdate(const Vector3&, const Vector3&, const Vector3&, const Vector3&) {}
void SNDDMA_Block() {}
void SNDDMA_Unblock() {}
void CDAudio_Init() {}
void CDAudio_Frame() {}
void CDAudio_Shutdown() {}

void S_LocalSound(const char*) {}

sfx_t* S_PreloadSound(const char*) { return nullptr; }
void S_RefreshCached(const char*) {}
void S_StartSound(int, int, sfx_t*, const Vector3&, float, float) {}
void S_StopEntitySound(int, int) {}
void S_StopAllChannels(int) {}
void S_StartStaticSound(sfx_t*, const Vector3&, float, float) {}
void S_PrecacheBegin() {}
void S_PrecacheEnd() {}
void CDAudio_PlayTrack(int, int) {}

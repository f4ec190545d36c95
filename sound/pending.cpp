// Placeholders for this subsystem's entry points that other subsystems call before it is
// built. Each one does nothing and returns the neutral value.

#include "sound/cdaudio.h"
#include "sound/music.h"
#include "sound/sound.h"

void CDAudio_Init() {}
void CDAudio_Frame() {}
void CDAudio_Shutdown() {}
void CDAudio_PlayTrack(int, int) {}

// Tracker music: until it lands no module ever plays.
void Music_Init() {}
void Music_Update() {}
void Music_Stop() {}
void Music_Shutdown() {}
void Music_PlayMod_f() {}
void Music_SetModVolume_f() {}
void Music_StopMod_f() {}

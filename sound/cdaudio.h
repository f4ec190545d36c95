// CD audio (placeholder header: holds only what other modules need so far).
#pragma once

void CDAudio_Init();
void CDAudio_Frame();
void CDAudio_Shutdown();

// Plays a CD track, looping or once.
void CDAudio_PlayTrack(int track, int looping);

// CD audio: tracks of an audio CD played through a CD drive, with a remap table, looping
// requests and a pause/resume toggle driven by `bgmvolume`, and the "cd" command.
// The drive is reached through a CDAudioDevice. This platform has no CD-audio device (the
// one this module was made for is a Windows multimedia service), so the built-in device
// reports every open as failed: CDAudio_Init says so and carries on without CD music, and
// "cd" stays registered so that scripts using it still run ("No CD in player.").
// Depends on: commands, cvars (`bgmvolume`, registered by the sound front end), the console,
// the command line (-nocdaudio), the client state (dedicated server).
#pragma once

#include <cstdint>

// Entries of the remap table: track i plays disc track remap[i].
constexpr int CD_MAX_TRACKS = 100;
// The track type the drive reports for an audio track.
constexpr int CD_TRACK_TYPE_AUDIO = 0x440;
// The error number the built-in device gives: no such device here.
constexpr int CD_ERROR_NO_DEVICE = 263;

// Positions in the drive's track/minute/second/frame format, one byte each from the low end;
// a track length is minutes, seconds and frames from the low end.
constexpr uint32_t CD_MakeTmsf(int track, int minutes, int seconds, int frames)
{
    return uint32_t(track & 0xff) | uint32_t(minutes & 0xff) << 8 | uint32_t(seconds & 0xff) << 16 |
           uint32_t(frames & 0xff) << 24;
}
constexpr uint32_t CD_MakeMsf(int minutes, int seconds, int frames)
{
    return uint32_t(minutes & 0xff) | uint32_t(seconds & 0xff) << 8 | uint32_t(frames & 0xff) << 16;
}
// Play "from" this value starts where the drive stands (a resume).
constexpr uint32_t CD_FROM_CURRENT = 0xffffffffu;

// What the module asks of a drive. Every call returns 0 or the drive's error number.
struct CDAudioDevice {
    int (*open)();             // open the drive, shareable
    // Positions from now on in the track/minute/second/frame format.
    int (*set_time_format)();
    int (*close)();
    int (*media_present)(int* present);
    int (*track_count)(int* count);
    int (*track_type)(int track, int* type);
    int (*track_length)(int track, uint32_t* msf_length);
    int (*play)(uint32_t from, uint32_t to);  // from may be CD_FROM_CURRENT
    int (*pause)();
    int (*stop)();
    int (*set_door)(int open);
};

struct CDAudioState {
    int enabled;
    int initialized;
    int disc_valid;
    int playing;
    int was_playing;
    int looping;
    uint8_t current_track;
    uint8_t remap[CD_MAX_TRACKS];
    int track_count;
    float volume;  // the remembered CD volume: 0 at start, then 0 or 1
};

extern CDAudioState cd_state;

// The drive CDAudio_Init opens; null restores the built-in one (no device).
void CDAudio_SetDevice(const CDAudioDevice* device);

// 0 when a drive was opened, -1 otherwise (dedicated server, -nocdaudio, no device).
int CDAudio_Init();
void CDAudio_PlayTrack(int track, int looping);
void CDAudio_StopTrack();
void CDAudio_PauseTrack();
void CDAudio_ResumeTrack();
// Once per host frame: follows `bgmvolume`.
void CDAudio_Frame();
void CDAudio_Shutdown();
// 0 when a disc with tracks is in the drive, -1 otherwise.
int CDAudio_ProbeDisc();
void CDAudio_OpenDoor();
void CDAudio_ShutDoor();
// The "cd" command.
void CDAudio_Cd_f();

// Sound: the sound-effect table, the mixing channels and their spatialisation (snd_dma.cpp),
// WAV loading and resampling into the cache (snd_mem.cpp), the integer mixer that paints
// ahead of the play position into the output ring (snd_mix.cpp), and the output back-end
// over the platform audio device (snd_out.cpp). Everything runs on the main thread.
// Switches: -nosound (no sound at all), -simsound (a silent output in memory), -wavonly,
// -snoforceformat, -primarysound, -sndspeed (see snd_out.cpp).
// Depends on: memory (hunk, cache), the file system, commands and cvars, the console, the
// model table (the listener's leaf), the client (world model, view entity), the chase-camera
// world trace, tracker music, the platform audio device.
#pragma once

#include "foundation/mathlib.h"
#include "foundation/zone.h"

#include <cstdint>

struct ConsoleVar;

// ---------------------------------------------------------------------------------------------
// Sound effects and channels.

constexpr int SFX_NAME_SIZE = 256;
constexpr int SFX_NAME_MAX_LENGTH = 254;  // longer names are refused
constexpr int MAX_SFX = 4096;

struct sfx_t {
    char name[SFX_NAME_SIZE];
    CacheHandle cache;  // the SoundSample, null when not loaded or evicted
};

struct SoundChannel {
    sfx_t* sound;        // null: the channel is free
    int left_volume;     // 0..255 after spatialisation (more for merged static channels)
    int right_volume;
    int end;             // mixed-sample time at which the sound's data ends
    int position;        // sample offset in the sound
    int looping;
    int entity;
    int entity_channel;
    Vector3 origin;
    float distance_mult;
    int master_volume;   // 0..255
};

constexpr int NUM_AMBIENT_CHANNELS = 4;
constexpr int MAX_DYNAMIC_CHANNELS = 128;
constexpr int MAX_STATIC_CHANNELS = 384;
constexpr int MAX_CHANNELS = NUM_AMBIENT_CHANNELS + MAX_DYNAMIC_CHANNELS + MAX_STATIC_CHANNELS;  // 516
constexpr int FIRST_DYNAMIC_CHANNEL = NUM_AMBIENT_CHANNELS;                                    // 4
constexpr int FIRST_STATIC_CHANNEL = NUM_AMBIENT_CHANNELS + MAX_DYNAMIC_CHANNELS;              // 132
// Entity channels a game program or the server can name; -1 ("any channel of the entity")
// is the local sounds' own.
constexpr int MAX_ENTITY_CHANNEL = 7;
// Sounds that nothing makes quieter with distance are heard up to this far.
constexpr float SOUND_NOMINAL_CLIP_DIST = 1000.0f;
// The entity numbers of the "play" commands, counting up from these.
constexpr int SOUND_PLAY_FIRST_ENTITY = 345;
constexpr int SOUND_PLAYVOL_FIRST_ENTITY = 543;

struct SoundListener {
    Vector3 origin, forward, right, up;
};

// What the sound asks of the world it plays in. The client and the renderer sit above the
// sound and answer through this table, which the engine fills at start-up (Host_InstallHooks
// in host/engine.h); an entry left null answers as a process without a client would: view
// entity 0, no world loaded (no ambient leaf, nothing between a sound and the listener), no
// mouse to read.
struct SoundWorld {
    int (*view_entity)();  // the entity the local player sees from
    int (*has_world)();    // the client holds a world model
    // The ambient levels (NUM_AMBIENT_CHANNELS bytes) of the world leaf holding point; null
    // when no leaf holds it.
    const uint8_t* (*ambient_levels)(const Vector3& point);
    // Sound blocking ("sound_block") is on and the world lies between from and to.
    int (*blocked)(const Vector3& from, const Vector3& to);
    void (*gather_mouse)();  // mouse motion, read while the mixer fills ahead
};
extern SoundWorld sound_world;

extern sfx_t* sfx_table;  // MAX_SFX entries in the hunk
extern int sfx_count;
extern SoundChannel sound_channels[MAX_CHANNELS];
extern int total_channels;
extern SoundListener sound_listener;
extern int sound_initialized;
extern int sound_started;
extern int sound_fake_output;
extern int sound_block_count;
extern sfx_t* ambient_sfx[NUM_AMBIENT_CHANNELS];

// Cvars, registered by S_InitSystem in this order.
extern ConsoleVar smodvolume;
extern ConsoleVar smodname;
extern ConsoleVar nosound;
extern ConsoleVar volume;
extern ConsoleVar precache;
extern ConsoleVar loadas8bit;
extern ConsoleVar bgmvolume;
extern ConsoleVar bgmbuffer;
extern ConsoleVar ambient_level;
extern ConsoleVar ambient_fade;
extern ConsoleVar snd_noextraupdate;
extern ConsoleVar snd_show;
extern ConsoleVar _snd_mixahead;

// The sound interface.
void S_InitSystem();
// Returns what the output shutdown gives (1: it was running).
int S_ShutdownSystem();
sfx_t* S_FindName(const char* name);
sfx_t* S_PreloadSound(const char* name);
void S_RefreshCached(const char* name);
void S_StartSound(int entity, int channel, sfx_t* sfx, const Vector3& origin, float volume, float attenuation);
void S_StopEntitySound(int entity, int channel);
void S_StopAllChannels(int clear);
void S_StartStaticSound(sfx_t* sfx, const Vector3& origin, float volume, float attenuation);
// Plays a sound effect for the local player only.
void S_LocalSound(const char* name);
// Once per frame, with the listener's position and axes.
void S_FrameUpdate(const Vector3& origin, const Vector3& forward, const Vector3& right, const Vector3& up);
void S_MixExtra();
void S_PrecacheBegin();
void S_PrecacheEnd();
int S_OpenOutput();

// Front-end steps, open for the tests.
SoundChannel* S_ChooseChannel(int entity, int entity_channel);
void S_SpatialiseChannel(SoundChannel* channel);
void S_UpdateAmbientChannels();

// Console commands.
void S_Play_f();
void S_Play2_f();
void S_PlayVol_f();
void S_StopSound_f();
void S_SoundList_f();
void S_ShowSoundInfo_f();

// ---------------------------------------------------------------------------------------------
// Samples and mixing.

// The cached sample: this header, then length samples of width bytes (signed).
struct SoundSample {
    int length;      // samples at the output rate
    int loop_start;  // -1: not looped
    int rate;
    int width;       // 1 or 2
    int stereo;      // always 0
};
constexpr int SOUND_SAMPLE_HEADER_SIZE = static_cast<int>(sizeof(SoundSample));
// The samples right after the header.
inline uint8_t* S_SampleData(SoundSample* sample) { return reinterpret_cast<uint8_t*>(sample + 1); }

struct WavFileInfo {
    int rate;
    int width;
    int channels;
    int loop_start;  // -1: none
    int samples;
    int data_offset;  // bytes from the start of the file
};

// Stereo pairs painted per mixing pass.
constexpr int PAINT_BUFFER_SIZE = 2048;
struct PaintPair {
    int32_t left, right;
};
// Longest converted sample we keep in the cache (bytes): a larger sound is refused rather
// than letting the cache's out-of-memory stop the program.
constexpr int64_t SOUND_MAX_SAMPLE_BYTES = 0x400000;

extern PaintPair paint_buffer[PAINT_BUFFER_SIZE];
extern int snd_volume_table[32][256];
extern int mixed_sample_time;
extern int output_sample_time;

SoundSample* S_LoadSample(sfx_t* sfx);
// Parses a whole file; every field is checked against its length. A refused file gives a
// console message and channels 0 (samples 0).
WavFileInfo S_WavParse(const char* name, const uint8_t* data, int length);
void S_ConvertSample(sfx_t* sfx, SoundSample* sample, float input_rate, int input_width, const uint8_t* data);
void S_BuildVolumeTable();
void S_MixAhead();
void S_AdvanceSoundTime();
void S_MixChannels(int end);
void S_MixChannel8(SoundChannel* channel, SoundSample* sample, int offset, int count);
void S_MixChannel16(SoundChannel* channel, SoundSample* sample, int offset, int count);
void S_TransferPaintBuffer(int end);
void S_TransferStereo16(int end);
void S_ClearBuffer();

// ---------------------------------------------------------------------------------------------
// Output.

struct SoundOutput {
    int active;
    int ready;
    int split_buffer;      // 0
    int channels;          // 2 for stereo
    int samples;           // ring size in samples, both channels counted
    int submission_chunk;  // 1
    int sample_position;
    int sample_bits;       // 8 or 16
    int speed;             // samples per second per channel
    uint8_t* buffer;       // the ring
};

extern SoundOutput* sound_output;

constexpr int SNDDMA_RING_BYTES = 0x10000;
constexpr int SNDDMA_WAVE_BLOCKS = 64;
constexpr int SNDDMA_WAVE_BLOCK_BYTES = 1024;
constexpr int SNDDMA_DIRECT_RATE = 22050;
constexpr int SNDDMA_WAVE_DEFAULT_RATE = 22100;
// The rates -sndspeed may ask for.
constexpr int SNDDMA_MIN_RATE = 4000;
constexpr int SNDDMA_MAX_RATE = 96000;

int SNDDMA_Open();
// 0 running, 1 failed, 2 not available.
int SNDDMA_InitDirect();
// 1 running, 0 failed.
int SNDDMA_InitWaveOut();
int SNDDMA_GetPosition();
void SNDDMA_SubmitBlocks();
// Silence and restore the block-fed output while the window is inactive.
void SNDDMA_Block();
void SNDDMA_Unblock();
void SNDDMA_Release();
void SNDDMA_Close();
// Which back-end runs: 0 none, 1 the ring device, 2 the block-fed device.
int SNDDMA_RunningBackEnd();
// The ring device: the write window around a transfer (the device reads nothing meanwhile).
void SNDDMA_LockRing();
void SNDDMA_UnlockRing();
// Whether the ring device plays; starts it when it does not.
void SNDDMA_EnsurePlaying();

// Audio output: stands in for both DirectSound (a looping buffer the program writes ahead
// into while the device reports its play cursor) and waveOut (fixed blocks queued to the
// device, counted as they are played). On Linux both are one SDL2 audio device opened in one
// of two modes:
// - ring: the device's callback plays the ring endlessly; the play cursor is the number of
//   bytes it has taken, modulo the ring. Plat_AudioLock/Unlock keep the callback out while
//   the program writes (the DirectSound Lock/Unlock pair).
// - queue: nothing plays unless queued; Plat_AudioQueue hands the device a copy of a block
//   and Plat_AudioQueuedBytes tells how much of what was handed over is still unplayed.
// Cannot do here: tell "the device is held by another program" from other failures (SDL
// gives one error for both), offer a primary buffer to write into, or lose a buffer (SDL
// never takes the memory away, so there is nothing to restore).
// Honours SDL_AUDIODRIVER (the tests use "dummy", which plays into nothing at real speed).
#pragma once

#include <cstdint>

enum PlatAudioMode {
    PLAT_AUDIO_RING = 0,
    PLAT_AUDIO_QUEUE = 1,
};

struct PlatAudioFormat {
    int rate;      // frames per second
    int channels;  // 1 or 2
    int bits;      // 8 (unsigned) or 16 (signed, native order)
};

// Opens the default output device. wanted is asked for; with allow_changes the device may
// choose another rate or channel count (it is then converted by nothing: the program mixes
// for what the device takes). ring_bytes (a power of two) is the ring of ring mode, zeroed
// (silence for 16 bits, 0x80 for 8); queue mode keeps no ring. The device starts paused.
// 0 on success with *obtained filled in, -1 on failure (Plat_AudioError says why).
int Plat_AudioOpen(PlatAudioMode mode, const PlatAudioFormat* wanted, int allow_changes, int ring_bytes,
                   PlatAudioFormat* obtained);
void Plat_AudioClose();
int Plat_AudioIsOpen();
const char* Plat_AudioError();
// The SDL driver in use ("dummy", "pulseaudio", ...), "" when closed.
const char* Plat_AudioDriverName();

// Playing and pausing (paused: the ring cursor stands still and queued blocks wait).
void Plat_AudioPause(int paused);
int Plat_AudioIsPaused();

// Ring mode.
uint8_t* Plat_AudioRing();
int Plat_AudioRingBytes();
// Bytes the device has played, modulo the ring.
int Plat_AudioRingPosition();
void Plat_AudioLock();
void Plat_AudioUnlock();

// Queue mode. 0 on success, -1 on failure.
int Plat_AudioQueue(const uint8_t* data, int bytes);
int Plat_AudioQueuedBytes();
// Drops everything queued and not yet played.
void Plat_AudioClearQueue();

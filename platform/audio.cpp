// Audio output over one SDL2 audio device, in ring mode (the DirectSound buffer's stand-in)
// or queue mode (waveOut's). See audio.h for what cannot be done here.
#include "platform/audio.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Frames the device asks for per callback: small enough that the mixer's tenth of a second
// ahead always stays ahead of it.
static constexpr int AUDIO_DEVICE_PERIOD = 512;

// Plays sound through one SDL device in one of two ways. In ring mode a callback on SDL's thread
// loops over a shared buffer that the program writes into; in queue mode the program hands over
// blocks and SDL drains them. Plat_AudioOpen fixes the mode, and the device starts paused, so
// Plat_AudioPause(0) must follow before anything is heard. Plat_AudioLock holds the callback off
// while the ring is being changed, and Plat_AudioClose resets the state so that another open can
// follow.
static SDL_AudioDeviceID audio_device = 0;
static PlatAudioMode audio_mode = PLAT_AUDIO_RING;
static int audio_paused = 1;
static uint8_t* audio_ring = nullptr;
static int audio_ring_bytes = 0;
// Written by the device thread, read by the program: the one value the two share without
// the device lock.
static std::atomic<int> audio_ring_cursor{0};
static char audio_error[256] = "";
static char audio_driver[64] = "";

// Call this right after the failing SDL call, before another one can replace SDL's error text.
static void Audio_SetError(const char* what)
{
    snprintf(audio_error, sizeof audio_error, "%s: %s", what, SDL_GetError());
}

// Runs on SDL's audio thread with the device lock held.
static void Audio_RingCallback(void*, Uint8* stream, int length)
{
    // Relaxed order is enough, since only this thread moves the cursor while the device is open.
    int cursor = audio_ring_cursor.load(std::memory_order_relaxed);
    while (length > 0) {
        // Copies up to the ring's end, then goes on from its start. With a 4096-byte ring, cursor
        // 3840 and length 1024, the first run is 256 bytes and the second 768, leaving the cursor
        // at 768.
        int run = audio_ring_bytes - cursor;
        if (run > length)
            run = length;
        memcpy(stream, audio_ring + cursor, static_cast<size_t>(run));
        stream += run;
        length -= run;
        // The mask acts as a remainder only because Plat_AudioOpen insists on a power of two.
        cursor = (cursor + run) & (audio_ring_bytes - 1);
    }
    audio_ring_cursor.store(cursor, std::memory_order_release);
}

static SDL_AudioDeviceID Audio_OpenDevice(const PlatAudioFormat* wanted, int changes, SDL_AudioSpec* have)
{
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = wanted->rate;
    want.format = wanted->bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(wanted->channels);
    want.samples = AUDIO_DEVICE_PERIOD;
    // A null callback is what puts SDL in queue mode. audio_mode must therefore be set before this
    // runs.
    want.callback = audio_mode == PLAT_AUDIO_RING ? Audio_RingCallback : nullptr;
    return SDL_OpenAudioDevice(nullptr, 0, &want, have, changes);
}

// Each failure undoes the steps before it, so a failed open leaves no ring and no SDL subsystem
// reference behind. The obtained format is written only on success.
int Plat_AudioOpen(PlatAudioMode mode, const PlatAudioFormat* wanted, int allow_changes, int ring_bytes,
                   PlatAudioFormat* obtained)
{
    audio_error[0] = 0;
    if (audio_device) {
        snprintf(audio_error, sizeof audio_error, "the audio device is already open");
        return -1;
    }
    if ((wanted->bits != 8 && wanted->bits != 16) || wanted->channels < 1 || wanted->channels > 2 ||
        wanted->rate <= 0) {
        snprintf(audio_error, sizeof audio_error, "unsupported format");
        return -1;
    }
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 3000 & 2999
    // is not.
    if (mode == PLAT_AUDIO_RING && (ring_bytes <= 0 || (ring_bytes & (ring_bytes - 1)) != 0)) {
        snprintf(audio_error, sizeof audio_error, "the ring must be a power of two");
        return -1;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Audio_SetError("SDL audio");
        return -1;
    }
    audio_mode = mode;
    if (mode == PLAT_AUDIO_RING) {
        // The ring has to exist, filled with silence, before the device opens, because the
        // callback reads it without a check.
        audio_ring = static_cast<uint8_t*>(malloc(static_cast<size_t>(ring_bytes)));
        if (!audio_ring) {
            snprintf(audio_error, sizeof audio_error, "out of memory");
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return -1;
        }
        // Silence is the midpoint 0x80 in unsigned 8-bit samples and 0 in signed 16-bit ones.
        memset(audio_ring, wanted->bits == 8 ? 0x80 : 0, static_cast<size_t>(ring_bytes));
        audio_ring_bytes = ring_bytes;
        audio_ring_cursor.store(0);
    }

    // The sample format is never allowed to change, which is why the obtained bits can be copied
    // from the wanted ones below.
    const int changes = allow_changes ? (SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) : 0;
    SDL_AudioSpec have;
    SDL_zero(have);
    audio_device = Audio_OpenDevice(wanted, changes, &have);
    // The mixer writes only mono or stereo: a device that chose more channels is asked again
    // for the wanted count.
    if (audio_device && (have.channels < 1 || have.channels > 2)) {
        SDL_CloseAudioDevice(audio_device);
        // With the channel flag removed, SDL converts to the wanted count itself; the rate may
        // still differ.
        audio_device = Audio_OpenDevice(wanted, changes & ~SDL_AUDIO_ALLOW_CHANNELS_CHANGE, &have);
    }
    if (!audio_device) {
        Audio_SetError("SDL_OpenAudioDevice");
        // In queue mode the pointer is null, which free accepts.
        free(audio_ring);
        audio_ring = nullptr;
        audio_ring_bytes = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return -1;
    }
    // The rate and channels may differ from those asked for when changes are allowed, so the
    // caller must mix to these values.
    obtained->rate = have.freq;
    obtained->channels = have.channels;
    obtained->bits = wanted->bits;
    audio_paused = 1;
    const char* driver = SDL_GetCurrentAudioDriver();
    snprintf(audio_driver, sizeof audio_driver, "%s", driver ? driver : "");
    return 0;
}

void Plat_AudioClose()
{
    if (!audio_device)
        return;
    SDL_CloseAudioDevice(audio_device);  // waits for the callback to return
    audio_device = 0;
    // Freed only after the device is closed, as the callback could otherwise still be reading it.
    free(audio_ring);
    audio_ring = nullptr;
    audio_ring_bytes = 0;
    audio_ring_cursor.store(0);
    audio_paused = 1;
    audio_driver[0] = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int Plat_AudioIsOpen()
{
    return audio_device != 0;
}

const char* Plat_AudioError()
{
    return audio_error;
}

const char* Plat_AudioDriverName()
{
    return audio_driver;
}

void Plat_AudioPause(int paused)
{
    if (!audio_device)
        return;
    audio_paused = paused ? 1 : 0;
    SDL_PauseAudioDevice(audio_device, audio_paused);
}

int Plat_AudioIsPaused()
{
    return audio_device ? audio_paused : 1;
}

// Null in queue mode and while closed.
uint8_t* Plat_AudioRing()
{
    return audio_ring;
}

int Plat_AudioRingBytes()
{
    return audio_ring_bytes;
}

// A byte offset into the ring, always below its size. It advances once per callback, so it moves
// in steps.
int Plat_AudioRingPosition()
{
    return audio_ring_cursor.load(std::memory_order_acquire);
}

// Lock and unlock test the same condition, so a pair stays balanced only if the device is not
// opened or closed in between.
void Plat_AudioLock()
{
    if (audio_device && audio_mode == PLAT_AUDIO_RING)
        SDL_LockAudioDevice(audio_device);
}

void Plat_AudioUnlock()
{
    if (audio_device && audio_mode == PLAT_AUDIO_RING)
        SDL_UnlockAudioDevice(audio_device);
}

// SDL copies the data, so the caller may reuse its buffer at once.
int Plat_AudioQueue(const uint8_t* data, int bytes)
{
    if (!audio_device || audio_mode != PLAT_AUDIO_QUEUE || bytes < 0) {
        snprintf(audio_error, sizeof audio_error, "no queued audio device is open");
        return -1;
    }
    if (SDL_QueueAudio(audio_device, data, static_cast<Uint32>(bytes)) != 0) {
        Audio_SetError("SDL_QueueAudio");
        return -1;
    }
    return 0;
}

// Counts bytes SDL has not yet passed to the device, so the caller can tell when to queue more.
int Plat_AudioQueuedBytes()
{
    if (!audio_device || audio_mode != PLAT_AUDIO_QUEUE)
        return 0;
    return static_cast<int>(SDL_GetQueuedAudioSize(audio_device));
}

void Plat_AudioClearQueue()
{
    if (audio_device && audio_mode == PLAT_AUDIO_QUEUE)
        SDL_ClearQueuedAudio(audio_device);
}

// Output back-end: opens the device the mixer writes into and reports its play position,
// described by one SoundOutput record. Two ways, both over the platform audio device:
// - the ring (tried first): a 64 KB looping ring the device plays endlessly; the mixer
//   writes ahead of its play cursor. 16-bit stereo at 22050 Hz.
// - blocks (the fallback, or the only choice with -wavonly): the same 64 KB ring cut into 64
//   blocks of 1024 bytes, each handed to the device when the mixer is past it; the play
//   position counts the blocks handed over. Blocked while the window is inactive.
// Switches: -wavonly (blocks only); -sndspeed N (the blocks' rate, default 22100);
// -snoforceformat (the ring takes the device's own rate and channel count instead of
// having them converted); -primarysound has no counterpart: there is no primary buffer to
// write straight into, so the ring is always used and a developer line says so.
// Cannot do here: the "hardware in use" box (the platform cannot tell that failure from
// others), lost buffers (never happen here).
// Depends on: the platform audio device, the command line, the console.
#include "sound/sound.h"

#include "foundation/common.h"
#include "foundation/console.h"
#include "platform/audio.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

SoundOutput* sound_output = nullptr;
int sound_block_count = 0;

// How far ahead of the blocks the device has played the blocks may be handed over,
// in blocks of 16-bit samples (shifted by the position shift like the count).
static constexpr int WAVE_BLOCKS_AHEAD = 4;

static SoundOutput output_record;
static int direct_running = 0;
static int wave_running = 0;
static int direct_worked = 0;
static int wave_worked = 0;
static int first_open = 1;
static int position_shift = 0;  // bytes per sample - 1
static int ring_start_cursor = 0;
// Counted without sign: they keep counting for the whole run.
static uint32_t blocks_sent = 0;
static uint32_t blocks_completed = 0;
static uint8_t wave_ring[SNDDMA_RING_BYTES];

// Start-up messages go out without redrawing the screen.
static void SNDDMA_Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void SNDDMA_Printf(const char* fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    if (first_open)
        Console_PrintfNoRedraw("%s", text);
    else
        Console_Printf("%s", text);
}

int SNDDMA_Open()
{
    const int wave_only = Args_Find("-wavonly") != 0;
    int direct_result = 1;
    if (!wave_only && (first_open || direct_worked)) {
        direct_result = SNDDMA_InitDirect();
        if (direct_result == 0) {
            direct_worked = 1;
            if (first_open)
                SNDDMA_Printf("DirectSound initialized\n");
        } else {
            direct_worked = 0;
            SNDDMA_Printf("DirectSound failed to init\n");
        }
    }
    if (!direct_running && direct_result != 2 && (first_open || wave_worked)) {
        wave_worked = SNDDMA_InitWaveOut();
        if (!wave_worked)
            SNDDMA_Printf("Wave sound failed to init\n");
        else if (first_open)
            SNDDMA_Printf("Wave sound initialized\n");
    }
    first_open = 0;
    return direct_running || wave_running;
}

static void SNDDMA_DescribeOutput(int channels, int bits, int speed, uint8_t* ring)
{
    memset(&output_record, 0, sizeof output_record);
    output_record.active = 1;
    output_record.ready = 1;
    output_record.split_buffer = 0;
    output_record.channels = channels;
    output_record.sample_bits = bits;
    output_record.speed = speed;
    output_record.samples = SNDDMA_RING_BYTES / (bits / 8);
    output_record.sample_position = 0;
    output_record.submission_chunk = 1;
    output_record.buffer = ring;
    position_shift = bits / 8 - 1;
    sound_output = &output_record;
}

int SNDDMA_InitDirect()
{
    const PlatAudioFormat wanted = {SNDDMA_DIRECT_RATE, 2, 16};
    const int keep_device_format = Args_Find("-snoforceformat") != 0;
    PlatAudioFormat obtained{};
    if (Plat_AudioOpen(PLAT_AUDIO_RING, &wanted, keep_device_format, SNDDMA_RING_BYTES, &obtained) != 0) {
        SNDDMA_Printf("DirectSound create failed\n");
        Console_DevPrintf("%s\n", Plat_AudioError());
        return 1;
    }
    if (first_open && !keep_device_format)
        SNDDMA_Printf("Set primary sound buffer format: yes\n");
    if (Args_Find("-primarysound"))
        Console_DevPrintf("-primarysound: no primary buffer here, the ring is used\n");
    if (first_open)
        SNDDMA_Printf("Using secondary sound buffer\n");
    if (first_open)
        SNDDMA_Printf("   %d channel(s)\n   %d bits/sample\n   %d bytes/sec\n", obtained.channels, obtained.bits,
                      obtained.rate);

    // The device opened paused on a silent ring: its cursor now is where playing starts.
    ring_start_cursor = Plat_AudioRingPosition();
    SNDDMA_DescribeOutput(obtained.channels, obtained.bits, obtained.rate, Plat_AudioRing());
    direct_running = 1;
    Plat_AudioPause(0);
    return 0;
}

// The rate of -sndspeed, or the default when it is absent or not a usable rate.
static int SNDDMA_WaveRate()
{
    const int index = Args_Find("-sndspeed");
    if (!index)
        return SNDDMA_WAVE_DEFAULT_RATE;
    const char* text = args_values[index + 1];
    char* end = nullptr;
    const long rate = strtol(text, &end, 10);
    if (end == text || *end || rate < SNDDMA_MIN_RATE || rate > SNDDMA_MAX_RATE) {
        SNDDMA_Printf("-sndspeed %s: not a rate from %d to %d, using %d\n", text, SNDDMA_MIN_RATE, SNDDMA_MAX_RATE,
                      SNDDMA_WAVE_DEFAULT_RATE);
        return SNDDMA_WAVE_DEFAULT_RATE;
    }
    return static_cast<int>(rate);
}

int SNDDMA_InitWaveOut()
{
    blocks_sent = 0;
    blocks_completed = 0;
    const PlatAudioFormat wanted = {SNDDMA_WaveRate(), 2, 16};
    PlatAudioFormat obtained{};
    if (Plat_AudioOpen(PLAT_AUDIO_QUEUE, &wanted, 0, 0, &obtained) != 0) {
        SNDDMA_Printf("waveOutOpen failed\n");
        Console_DevPrintf("%s\n", Plat_AudioError());
        return 0;
    }
    memset(wave_ring, 0, sizeof wave_ring);
    SNDDMA_DescribeOutput(obtained.channels, obtained.bits, obtained.rate, wave_ring);
    wave_running = 1;
    // Blocks play as soon as they are handed over.
    Plat_AudioPause(0);
    return 1;
}

int SNDDMA_GetPosition()
{
    if (!sound_output || sound_output->samples <= 0)
        return 0;
    int64_t bytes;
    if (direct_running) {
        const int ring_bytes = Plat_AudioRingBytes();
        bytes = ring_bytes > 0 ? ((Plat_AudioRingPosition() - ring_start_cursor) % ring_bytes + ring_bytes) % ring_bytes
                               : 0;
    } else if (wave_running) {
        bytes = int64_t(blocks_sent) * SNDDMA_WAVE_BLOCK_BYTES;
    } else {
        // The silent output of -simsound: its position moves only when someone moves it.
        return sound_output->sample_position & (sound_output->samples - 1);
    }
    const int position = static_cast<int>((bytes >> position_shift) & (sound_output->samples - 1));
    sound_output->sample_position = position;
    return position;
}

void SNDDMA_SubmitBlocks()
{
    if (!wave_running)
        return;
    // A block is done once the device has played all of it: what is still queued is the
    // unplayed tail of the blocks sent.
    const uint32_t queued = static_cast<uint32_t>(Plat_AudioQueuedBytes());
    const uint32_t unplayed = (queued + SNDDMA_WAVE_BLOCK_BYTES - 1) / SNDDMA_WAVE_BLOCK_BYTES;
    const uint32_t done = blocks_sent - (unplayed < blocks_sent - blocks_completed ? unplayed : blocks_sent - blocks_completed);
    if (done > blocks_completed)
        blocks_completed = done;
    if (blocks_completed == blocks_sent)
        Console_DevPrintf("Sound overrun\n");

    while (((blocks_sent - blocks_completed) >> position_shift) < uint32_t(WAVE_BLOCKS_AHEAD)) {
        const uint8_t* block = wave_ring + (blocks_sent & (SNDDMA_WAVE_BLOCKS - 1)) * SNDDMA_WAVE_BLOCK_BYTES;
        if (Plat_AudioQueue(block, SNDDMA_WAVE_BLOCK_BYTES) != 0) {
            Console_Printf("Failed to write block to device\n");
            SNDDMA_Release();
            return;
        }
        blocks_sent++;
    }
}

void SNDDMA_Block()
{
    if (!wave_running)
        return;
    if (++sound_block_count == 1) {
        // Everything handed over is dropped at once: the device stops playing.
        Plat_AudioClearQueue();
        blocks_completed = blocks_sent;
    }
}

void SNDDMA_Unblock()
{
    if (!wave_running)
        return;
    // More unblocks than blocks must not leave the count below zero.
    if (sound_block_count > 0)
        sound_block_count--;
}

void SNDDMA_Release()
{
    Plat_AudioClose();
    direct_running = 0;
    wave_running = 0;
    blocks_sent = blocks_completed = 0;
    // Nothing is left to block, and nothing may write into a ring that is gone: the front end
    // sees that no output runs.
    sound_block_count = 0;
    if (sound_output == &output_record) {
        output_record.active = 0;
        output_record.buffer = nullptr;
        sound_output = nullptr;
        sound_started = 0;
    }
}

void SNDDMA_Close()
{
    SNDDMA_Release();
}

int SNDDMA_RunningBackEnd()
{
    return direct_running ? 1 : wave_running ? 2 : 0;
}

void SNDDMA_LockRing()
{
    if (direct_running)
        Plat_AudioLock();
}

void SNDDMA_UnlockRing()
{
    if (direct_running)
        Plat_AudioUnlock();
}

void SNDDMA_EnsurePlaying()
{
    if (direct_running && Plat_AudioIsPaused())
        Plat_AudioPause(0);
}

// Mixer: every frame the active channels are painted into a 32-bit stereo paint buffer in
// passes of at most 2048 pairs, from the last mixed sample up to a little ahead of the
// output's play position, then scaled by the master volume, clipped and written into the
// output ring in its own format. Integer arithmetic only; 8-bit samples go through a
// precomputed volume table.
// Depends on: the front end's channels, sample loading, cvars (volume, _snd_mixahead), the
// output back-end (position, ring lock, block submission), tracker music.
#include "sound/sound.h"

#include "foundation/cvar.h"
#include "sound/music.h"

#include <climits>
#include <cstring>

// Sample times restart before they could overflow.
static constexpr int SOUND_TIME_GUARD = 0x40000000;

PaintPair paint_buffer[PAINT_BUFFER_SIZE];
int snd_volume_table[32][256];
int mixed_sample_time = 0;
int output_sample_time = 0;
static int previous_position = 0;
static int wrap_count = 0;

void S_BuildVolumeTable()
{
    for (int v = 0; v < 32; v++)
        for (int b = 0; b < 256; b++)
            snd_volume_table[v][b] = v * static_cast<int8_t>(static_cast<uint8_t>(b)) * 8;
}

// ---------------------------------------------------------------------------------------------
// Time.

void S_AdvanceSoundTime()
{
    const int ring_pairs = sound_output->samples / sound_output->channels;
    const int position = SNDDMA_GetPosition();
    if (position < previous_position) {
        wrap_count++;
        if (mixed_sample_time > SOUND_TIME_GUARD) {
            wrap_count = 0;
            mixed_sample_time = ring_pairs;
            S_StopAllChannels(1);
        }
    }
    previous_position = position;
    output_sample_time = static_cast<int>(int64_t(wrap_count) * ring_pairs + position / sound_output->channels);
}

void S_MixAhead()
{
    if (!sound_started || !sound_output || sound_block_count > 0)
        return;
    Music_Update();
    if (!sound_output)
        return;  // the music restart may have stopped the sound
    S_AdvanceSoundTime();
    // What could not be mixed in time is skipped, not played late.
    if (mixed_sample_time < output_sample_time)
        mixed_sample_time = output_sample_time;
    int64_t end = int64_t(output_sample_time) +
                  Math_FloatToInt(double(_snd_mixahead.value) * double(sound_output->speed));
    const int ring_pairs = sound_output->samples >> (sound_output->channels - 1);
    if (end - output_sample_time > ring_pairs)
        end = int64_t(output_sample_time) + ring_pairs;
    SNDDMA_EnsurePlaying();
    S_MixChannels(static_cast<int>(end));
    SNDDMA_SubmitBlocks();
}

// ---------------------------------------------------------------------------------------------
// Painting.

static inline int32_t S_AddSaturated(int32_t a, int64_t b)
{
    const int64_t sum = int64_t(a) + b;
    if (sum > INT32_MAX)
        return INT32_MAX;
    if (sum < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(sum);
}

// Samples left to read from the channel's position: a channel never reads past its sample,
// whatever its end time says.
static int S_PaintableCount(const SoundChannel* channel, const SoundSample* sample, int count)
{
    const int left = sample->length - channel->position;
    if (channel->position < 0 || left <= 0)
        return 0;
    return count < left ? count : left;
}

void S_MixChannel8(SoundChannel* channel, SoundSample* sample, int offset, int count)
{
    const int left_volume = channel->left_volume < 0 ? 0 : channel->left_volume > 255 ? 255 : channel->left_volume;
    const int right_volume =
        channel->right_volume < 0 ? 0 : channel->right_volume > 255 ? 255 : channel->right_volume;
    const int* left_table = snd_volume_table[left_volume >> 3];
    const int* right_table = snd_volume_table[right_volume >> 3];
    const uint8_t* data = S_SampleData(sample) + channel->position;
    const int n = S_PaintableCount(channel, sample, count);
    for (int i = 0; i < n; i++) {
        PaintPair* p = &paint_buffer[offset + i];
        p->left = S_AddSaturated(p->left, left_table[data[i]]);
        p->right = S_AddSaturated(p->right, right_table[data[i]]);
    }
    channel->position += count;
}

void S_MixChannel16(SoundChannel* channel, SoundSample* sample, int offset, int count)
{
    // Merged static channels carry the volume of many: the product is taken in 64 bits.
    const int64_t left_volume = channel->left_volume;
    const int64_t right_volume = channel->right_volume;
    const int16_t* data = reinterpret_cast<const int16_t*>(S_SampleData(sample)) + channel->position;
    const int n = S_PaintableCount(channel, sample, count);
    for (int i = 0; i < n; i++) {
        PaintPair* p = &paint_buffer[offset + i];
        p->left = S_AddSaturated(p->left, (left_volume * data[i]) >> 8);
        p->right = S_AddSaturated(p->right, (right_volume * data[i]) >> 8);
    }
    channel->position += count;
}

// Paints one channel over [mixed_sample_time, pass_end), looping or ending it on the way.
static void S_PaintChannel(SoundChannel* channel, SoundSample* sample, int pass_end)
{
    int t = mixed_sample_time;
    while (t < pass_end) {
        const int stop = channel->end < pass_end ? channel->end : pass_end;
        const int count = stop - t;
        if (count > 0) {
            if (sample->width == 1)
                S_MixChannel8(channel, sample, t - mixed_sample_time, count);
            else
                S_MixChannel16(channel, sample, t - mixed_sample_time, count);
            t += count;
        }
        if (t >= channel->end) {
            if (sample->loop_start >= 0 && sample->loop_start < sample->length) {
                channel->position = sample->loop_start;
                channel->end = t + sample->length - sample->loop_start;
            } else {
                channel->sound = nullptr;
                break;
            }
        }
    }
}

void S_MixChannels(int end)
{
    while (mixed_sample_time < end) {
        int pass_end = end;
        if (end - mixed_sample_time > PAINT_BUFFER_SIZE)
            pass_end = mixed_sample_time + PAINT_BUFFER_SIZE;
        memset(paint_buffer, 0, size_t(pass_end - mixed_sample_time) * sizeof(PaintPair));
        for (int i = 0; i < total_channels; i++) {
            SoundChannel* channel = &sound_channels[i];
            if (!channel->sound || (!channel->left_volume && !channel->right_volume))
                continue;
            SoundSample* sample = S_LoadSample(channel->sound);
            if (!sample)
                continue;
            S_PaintChannel(channel, sample, pass_end);
        }
        S_TransferPaintBuffer(pass_end);
        mixed_sample_time = pass_end;
    }
}

// ---------------------------------------------------------------------------------------------
// Transfer into the ring.

static int S_MasterScale()
{
    return Math_FloatToInt(double(volume.value) * 256.0);
}

static inline int S_ClipScaled(int32_t value, int scale)
{
    const int64_t v = (int64_t(value) * scale) >> 8;
    if (v > 32767)
        return 32767;
    if (v < -32768)
        return -32768;
    return static_cast<int>(v);
}

// Writes pairs into a 16-bit stereo ring in runs up to the ring's end.
void S_TransferStereo16(int end)
{
    const int scale = S_MasterScale();
    const int ring_pairs = sound_output->samples >> 1;
    int16_t* ring = reinterpret_cast<int16_t*>(sound_output->buffer);
    SNDDMA_LockRing();
    int t = mixed_sample_time;
    while (t < end) {
        const int ring_position = t & (ring_pairs - 1);
        int count = ring_pairs - ring_position;
        if (t + count > end)
            count = end - t;
        const PaintPair* p = &paint_buffer[t - mixed_sample_time];
        int16_t* out = ring + 2 * ring_position;
        for (int i = 0; i < count; i++) {
            out[2 * i] = static_cast<int16_t>(S_ClipScaled(p[i].left, scale));
            out[2 * i + 1] = static_cast<int16_t>(S_ClipScaled(p[i].right, scale));
        }
        t += count;
    }
    SNDDMA_UnlockRing();
}

void S_TransferPaintBuffer(int end)
{
    if (!sound_output->buffer)
        return;
    if (sound_output->sample_bits == 16 && sound_output->channels == 2) {
        S_TransferStereo16(end);
        return;
    }
    const int channels = sound_output->channels;
    const int count = (end - mixed_sample_time) * channels;
    const int mask = sound_output->samples - 1;
    int index = static_cast<int>((int64_t(mixed_sample_time) * channels) & mask);
    const int scale = S_MasterScale();
    SNDDMA_LockRing();
    for (int i = 0; i < count; i++) {
        // Stereo takes every value of the pairs in turn; mono only the left ones.
        const PaintPair& pair = paint_buffer[channels == 2 ? i >> 1 : i];
        const int32_t value = (channels == 2 && (i & 1)) ? pair.right : pair.left;
        const int v = S_ClipScaled(value, scale);
        if (sound_output->sample_bits == 16)
            reinterpret_cast<int16_t*>(sound_output->buffer)[index] = static_cast<int16_t>(v);
        else
            sound_output->buffer[index] = static_cast<uint8_t>((v >> 8) + 128);
        index = (index + 1) & mask;
    }
    SNDDMA_UnlockRing();
}

void S_ClearBuffer()
{
    if (!sound_started || !sound_output || !sound_output->buffer)
        return;
    const int fill = sound_output->sample_bits == 8 ? 0x80 : 0;
    SNDDMA_LockRing();
    memset(sound_output->buffer, fill, size_t(sound_output->samples) * size_t(sound_output->sample_bits / 8));
    SNDDMA_UnlockRing();
}

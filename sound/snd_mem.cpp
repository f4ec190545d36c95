// Sample loading: WAV files ("RIFF"/"WAVE", PCM "fmt ", "data", and the loop point of a
// "cue " chunk with its length from a following "LIST"/"mark") are parsed with one chunk
// walk over the byte reader, then resampled once to the output rate into the cache.
// Every field the file gives is checked before it is used: a bad file gives a console
// message and no sound.
// Depends on: the byte reader, the file system, the cache, cvars (loadas8bit), the console,
// the output record.
#include "sound/sound.h"

#include "foundation/bytereader.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Files this small are read into a buffer on the stack instead of the temporary hunk block.
static constexpr int SOUND_STACK_BUFFER = 1024;
static constexpr int WAV_FORMAT_PCM = 1;

// The chunk walk over one file.
struct WavCursor {
    ByteReader file;
    int64_t chunks_start;  // where S_WavFindChunk restarts
    int64_t next_chunk;    // where S_WavFindNextChunk goes on
    int64_t chunk;         // start (identifier) of the chunk found last
    int64_t chunk_length;  // its length field
};

// `bytes` bytes of the chunk found last from `offset` (counted from its identifier), as a
// reader; bad unless they lie inside the chunk both by its length field and by the file.
static ByteReader S_WavChunkPart(const WavCursor* cursor, int64_t offset, int64_t bytes)
{
    const int64_t end = std::min(cursor->chunk + 8 + cursor->chunk_length, cursor->file.size);
    return cursor->file.sub(cursor->chunk, end - cursor->chunk).sub(offset, bytes);
}

static int S_WavFindNextChunk(WavCursor* cursor, const char* name)
{
    for (;;) {
        const int64_t at = cursor->next_chunk;
        ByteReader head = cursor->file.sub(at, 8);
        const uint8_t* identifier = head.take(4);
        const int32_t chunk_length = head.i32();
        if (head.bad || chunk_length < 0) {
            cursor->chunk = -1;
            return 0;
        }
        cursor->chunk = at;
        cursor->chunk_length = chunk_length;
        cursor->next_chunk = at + 8 + ((int64_t(chunk_length) + 1) & ~int64_t(1));
        if (memcmp(identifier, name, 4) == 0)
            return 1;
    }
}

static int S_WavFindChunk(WavCursor* cursor, const char* name)
{
    cursor->next_chunk = cursor->chunks_start;
    return S_WavFindNextChunk(cursor, name);
}

static WavFileInfo S_WavRefuse(const char* fmt, const char* name)
{
    Console_Printf(fmt, name);
    return WavFileInfo{};
}

// The "fmt " chunk: format word, channels, rate, then (after 6 bytes) the bits per sample.
static int S_WavReadFormat(WavCursor* cursor, const char* name, WavFileInfo* info)
{
    if (!S_WavFindChunk(cursor, "fmt ")) {
        Console_Printf("Missing fmt chunk\n");
        return -1;
    }
    ByteReader fmt = S_WavChunkPart(cursor, 8, 16);
    if (fmt.bad) {
        Console_Printf("%s has a short fmt chunk\n", name);
        return -1;
    }
    const int format = fmt.u16();
    const int channels = fmt.u16();
    const int rate = fmt.i32();
    fmt.skip(6);  // bytes a second and block alignment
    const int bits = fmt.u16();
    if (format != WAV_FORMAT_PCM) {
        Console_Printf("Microsoft PCM format only\n");
        return -1;
    }
    if (channels < 1) {
        Console_Printf("%s has no channels\n", name);
        return -1;
    }
    if (rate <= 0) {
        Console_Printf("%s has a bad sample rate %i\n", name, rate);
        return -1;
    }
    if (bits != 8 && bits != 16) {
        Console_Printf("%s has %i-bit samples: only 8 and 16 are played\n", name, bits);
        return -1;
    }
    info->channels = channels;
    info->rate = rate;
    info->width = bits / 8;
    return 0;
}

// The loop point: "cue " gives the start; a "LIST" after it with "mark" gives the length.
// *loop_end is the end of the loop in samples, -1 when no length was given.
static int S_WavReadLoop(WavCursor* cursor, const char* name, WavFileInfo* info, int64_t* loop_end)
{
    info->loop_start = -1;
    *loop_end = -1;
    if (!S_WavFindChunk(cursor, "cue "))
        return 0;
    ByteReader cue = S_WavChunkPart(cursor, 32, 4);
    if (cue.bad) {
        Console_Printf("%s has a short cue chunk\n", name);
        return -1;
    }
    const int loop_start = cue.i32();
    if (loop_start < 0) {
        Console_Printf("%s has a bad loop start %i\n", name, loop_start);
        return -1;
    }
    info->loop_start = loop_start;
    if (!S_WavFindNextChunk(cursor, "LIST"))
        return 0;
    // The loop length, then the "mark" that says it is one.
    ByteReader mark = S_WavChunkPart(cursor, 24, 8);
    const int loop_length = mark.i32();
    const uint8_t* label = mark.take(4);
    if (label && memcmp(label, "mark", 4) == 0) {
        if (loop_length < 0) {
            Console_Printf("Sound %s has a bad loop length\n", name);
            return -1;
        }
        *loop_end = int64_t(loop_start) + loop_length;
    }
    return 0;
}

WavFileInfo S_WavParse(const char* name, const uint8_t* data, int length)
{
    WavFileInfo info{};
    if (!data || length <= 0)
        return info;
    WavCursor cursor{ByteReader(data, length), 0, 0, -1, 0};
    if (!S_WavFindChunk(&cursor, "RIFF"))
        return S_WavRefuse("Missing RIFF/WAVE chunks\n", name);
    const uint8_t* form = S_WavChunkPart(&cursor, 8, 4).take(4);
    if (!form || memcmp(form, "WAVE", 4) != 0)
        return S_WavRefuse("Missing RIFF/WAVE chunks\n", name);
    cursor.chunks_start = cursor.chunk + 12;

    if (S_WavReadFormat(&cursor, name, &info) != 0)
        return WavFileInfo{};
    int64_t loop_end;
    if (S_WavReadLoop(&cursor, name, &info, &loop_end) != 0)
        return WavFileInfo{};

    if (!S_WavFindChunk(&cursor, "data"))
        return S_WavRefuse("Missing data chunk\n", name);
    info.data_offset = static_cast<int>(cursor.chunk + 8);
    if (cursor.file.sub(cursor.chunk + 8, cursor.chunk_length).bad)
        return S_WavRefuse("%s has a data chunk longer than the file\n", name);
    const int64_t data_samples = cursor.chunk_length / info.width;
    int64_t samples = data_samples;
    if (loop_end >= 0) {
        // A loop that runs past the data would be played from beyond the file.
        if (data_samples < loop_end)
            return S_WavRefuse("Sound %s has a bad loop length\n", name);
        samples = loop_end;
    }
    if (samples <= 0)
        return S_WavRefuse("%s has no samples\n", name);
    if (info.loop_start >= samples)
        return S_WavRefuse("%s has its loop start past its end\n", name);
    info.samples = static_cast<int>(samples);
    return info;
}

// Samples at the output rate for samples at the input rate: the loader sizes the cache entry
// and the converter fills it with this one formula, so the two never disagree.
static int64_t S_ResampledLength(int samples, float step)
{
    double length = double(float(samples) / step);
    if (!(length < 1e12))
        length = 1e12;
    return static_cast<int64_t>(length);
}

// The input's sample as 16 bits: little-endian 16-bit, or unsigned 8-bit re-centred.
static int S_InputSample(const uint8_t* data, int width, int index)
{
    if (width == 2)
        return static_cast<int16_t>(uint16_t(data[2 * index] | (data[2 * index + 1] << 8)));
    return (int(data[index]) - 128) * 256;
}

void S_ConvertSample(sfx_t* /*sfx*/, SoundSample* sample, float input_rate, int input_width, const uint8_t* data)
{
    const float step = input_rate / float(sound_output->speed);
    const int input_samples = sample->length;
    const int output_samples = static_cast<int>(S_ResampledLength(input_samples, step));
    sample->length = output_samples;
    if (sample->loop_start != -1) {
        sample->loop_start = static_cast<int>(float(sample->loop_start) / step);
        // Shrinking can round a loop start near the end onto the end: the loop would be empty
        // and the mixer would restart it forever without moving on.
        if (sample->loop_start >= output_samples)
            sample->loop_start = output_samples - 1;
    }
    sample->rate = sound_output->speed;
    sample->width = loadas8bit.value != 0 ? 1 : input_width;
    sample->stereo = 0;

    uint8_t* out = S_SampleData(sample);
    if (step == 1.0f && input_width == 1 && sample->width == 1) {
        for (int i = 0; i < output_samples; i++)
            out[i] = static_cast<uint8_t>(int(data[i]) - 128);
        return;
    }
    const int fraction_step = static_cast<int>(step * 256.0f);
    int64_t position = 0;
    int16_t* out16 = reinterpret_cast<int16_t*>(out);
    for (int i = 0; i < output_samples; i++) {
        int source = static_cast<int>(position >> 8);
        position += fraction_step;
        // Rounding of the step must never read past the last input sample.
        if (source >= input_samples)
            source = input_samples - 1;
        const int value = S_InputSample(data, input_width, source);
        if (sample->width == 2)
            out16[i] = static_cast<int16_t>(value);
        else
            out[i] = static_cast<uint8_t>(static_cast<int8_t>(value >> 8));
    }
}

SoundSample* S_LoadSample(sfx_t* sfx)
{
    SoundSample* cached = static_cast<SoundSample*>(Cache_Lookup(&sfx->cache));
    if (cached)
        return cached;
    if (!sound_output || sound_output->speed <= 0)
        return nullptr;

    char path[SFX_NAME_SIZE + 8];
    snprintf(path, sizeof path, "sound/%s", sfx->name);
    uint8_t stack_buffer[SOUND_STACK_BUFFER];
    const uint8_t* data = COM_LoadToBuffer(path, stack_buffer, sizeof stack_buffer);
    if (!data) {
        Console_Printf("Couldn't load %s\n", path);
        return nullptr;
    }
    const WavFileInfo info = S_WavParse(sfx->name, data, com_filesize);
    if (info.channels > 1) {
        Console_Printf("%s is a stereo sample\n", sfx->name);
        return nullptr;
    }
    if (info.channels != 1)
        return nullptr;  // refused by the parser, which said why

    const float step = float(info.rate) / float(sound_output->speed);
    const int64_t length = S_ResampledLength(info.samples, step);
    const double bytes = double(length) * info.width * info.channels;
    if (length < 1) {
        Console_Printf("%s is too short to play at %i Hz\n", sfx->name, sound_output->speed);
        return nullptr;
    }
    if (bytes > double(SOUND_MAX_SAMPLE_BYTES)) {
        Console_Printf("%s is too long: %.0f bytes at %i Hz\n", sfx->name, bytes, sound_output->speed);
        return nullptr;
    }
    SoundSample* sample = static_cast<SoundSample*>(
        Cache_Alloc(&sfx->cache, SOUND_SAMPLE_HEADER_SIZE + static_cast<int64_t>(bytes), sfx->name));
    if (!sample)
        return nullptr;
    sample->length = info.samples;
    sample->loop_start = info.loop_start;
    sample->rate = info.rate;
    sample->width = info.width;
    sample->stereo = info.channels;
    S_ConvertSample(sfx, sample, static_cast<float>(info.rate), info.width, data + info.data_offset);
    return sample;
}

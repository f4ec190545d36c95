// Sound front end: the sound-effect table, the 516 mixing channels (4 ambient, 128 dynamic,
// 384 static), the listener, spatialisation into left and right volumes, the per-frame
// update (ambient levels of the listener's leaf, merging equal static sounds, mixing ahead),
// and the sound console commands and cvars.
// Depends on: memory (hunk, cache), commands, cvars, the console, tracker music, the mixer and
// the output; the client's view entity and world (ambient leaf levels, sound blocking) and the
// mouse come through `sound_world`.
#include "sound/sound.h"

#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/rng.h"
#include "foundation/sys.h"
#include "sound/music.h"

#include <cinttypes>
#include <cstring>

// Below this much host memory every sound is stored with 8-bit samples.
static constexpr int SOUND_LOW_MEMORY = 0x800000;
// Ambient levels below this are not heard at all.
static constexpr int AMBIENT_MIN_LEVEL = 8;
// The silent output of -simsound.
static constexpr int FAKE_OUTPUT_RATE = 22050;
// Counts single channel values, not stereo pairs: at 2 bytes each the ring takes 65536 bytes, and
// 32768 / 2 = 16384 pairs last about 0.74 s at 22050 Hz.
static constexpr int FAKE_OUTPUT_SAMPLES = 32768;

ConsoleVar smodvolume = {"smodvolume", "1", CVAR_FLAG_ARCHIVE};
ConsoleVar smodname = {"smodname", "grimtune.uni", CVAR_FLAG_ARCHIVE};
ConsoleVar nosound = {"nosound", "0"};
ConsoleVar volume = {"volume", "0.7", CVAR_FLAG_ARCHIVE};
// With 0, S_PreloadSound only makes the table entry, and the sample is loaded when the sound is
// first started.
ConsoleVar precache = {"precache", "1"};
ConsoleVar loadas8bit = {"loadas8bit", "0"};
ConsoleVar bgmvolume = {"bgmvolume", "1", CVAR_FLAG_ARCHIVE};
ConsoleVar bgmbuffer = {"bgmbuffer", "4096"};
ConsoleVar ambient_level = {"ambient_level", "0.3"};
// Volume units per second by which an ambient channel moves towards its target level.
ConsoleVar ambient_fade = {"ambient_fade", "100"};
ConsoleVar snd_noextraupdate = {"snd_noextraupdate", "0"};
ConsoleVar snd_show = {"snd_show", "0"};
ConsoleVar _snd_mixahead = {"_snd_mixahead", "0.1", CVAR_FLAG_ARCHIVE};

// Stays null under -nosound. The whole table is allocated at once, so the entry pointers handed
// out stay valid while it fills.
sfx_t* sfx_table = nullptr;
int sfx_count = 0;
// The index decides the kind: ambient channels first, dynamic ones from FIRST_DYNAMIC_CHANNEL,
// static ones from FIRST_STATIC_CHANNEL. A null `sound` marks a channel that plays nothing.
SoundChannel sound_channels[MAX_CHANNELS];
// One past the last channel in use. It never drops below FIRST_STATIC_CHANNEL; static channels are
// only appended, and they are given up together in S_StopAllChannels.
int total_channels = FIRST_STATIC_CHANNEL;
SoundListener sound_listener;
// Stays 1 after a shutdown, which is what lets S_OpenOutput start the output again;
// `sound_started` follows the output itself.
int sound_initialized = 0;
int sound_started = 0;
int sound_fake_output = 0;
sfx_t* ambient_sfx[NUM_AMBIENT_CHANNELS];

static const char* const ambient_sound_names[NUM_AMBIENT_CHANNELS] = {"ambience/water1.wav", "ambience/wind2.wav",
                                                                     nullptr, nullptr};
// Kept across a shutdown so that reopening the silent output finds its ring again.
static SoundOutput* fake_output_record = nullptr;

// Each callback here may be null and is tested before its call, so the sound code also runs with
// no client attached.
SoundWorld sound_world;

static int ViewEntity()
{
    return sound_world.view_entity ? sound_world.view_entity() : 0;
}

static bool HasWorld()
{
    return sound_world.has_world && sound_world.has_world();
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown.

static void S_RegisterCommandsAndVars()
{
    Cmd_AddCommand("play", S_Play_f);
    Cmd_AddCommand("play2", S_Play2_f);
    Cmd_AddCommand("playvol", S_PlayVol_f);
    Cmd_AddCommand("stopsound", S_StopSound_f);
    Cmd_AddCommand("soundlist", S_SoundList_f);
    Cmd_AddCommand("soundinfo", S_ShowSoundInfo_f);
    Cmd_AddCommand("playmod", Music_PlayMod_f);
    Cmd_AddCommand("setmodvolume", Music_SetModVolume_f);
    // Music_Stop halts the player but keeps the module, so the next Music_Update finds it inactive
    // and starts `smodname`'s module from the beginning. "stopmod" empties `smodname` first, so
    // that same step loads nothing and the music stays off.
    Cmd_AddCommand("resetmod", Music_Stop);
    Cmd_AddCommand("stopmod", Music_StopMod_f);

    Cvar_RegisterVariable(&smodvolume);
    Cvar_RegisterVariable(&smodname);
    Cvar_RegisterVariable(&nosound);
    Cvar_RegisterVariable(&volume);
    Cvar_RegisterVariable(&precache);
    Cvar_RegisterVariable(&loadas8bit);
    Cvar_RegisterVariable(&bgmvolume);
    Cvar_RegisterVariable(&bgmbuffer);
    Cvar_RegisterVariable(&ambient_level);
    Cvar_RegisterVariable(&ambient_fade);
    Cvar_RegisterVariable(&snd_noextraupdate);
    Cvar_RegisterVariable(&snd_show);
    Cvar_RegisterVariable(&_snd_mixahead);
}

static void S_SetupFakeOutput()
{
    // The record and its ring are allocated from the hunk on the first call only; later calls just
    // mark them ready again.
    if (!fake_output_record) {
        fake_output_record = static_cast<SoundOutput*>(Hunk_AllocName(sizeof(SoundOutput), "shm"));
        fake_output_record->split_buffer = 0;
        fake_output_record->sample_bits = 16;
        fake_output_record->speed = FAKE_OUTPUT_RATE;
        fake_output_record->channels = 2;
        fake_output_record->samples = FAKE_OUTPUT_SAMPLES;
        fake_output_record->sample_position = 0;
        fake_output_record->submission_chunk = 1;
        fake_output_record->buffer =
            static_cast<uint8_t*>(Hunk_AllocName(FAKE_OUTPUT_SAMPLES * 2, "shmbuf"));
    }
    // S_ShutdownSystem clears `active` and `sound_output`, so these are set on every call, not
    // only when the record is made.
    fake_output_record->ready = 1;
    fake_output_record->active = 1;
    sound_output = fake_output_record;
}

int S_OpenOutput()
{
    // Returns 1 when an output is running. Before S_InitSystem has got far enough, or under
    // -nosound, it refuses.
    if (!sound_initialized)
        return 0;
    if (sound_fake_output) {
        // During the first start `sound_started` is 1 while `sound_output` is still null, so code
        // that reads the output's fields has to test both.
        sound_started = 1;
        // The first opening happens before the record exists: S_InitSystem makes it next.
        if (fake_output_record)
            S_SetupFakeOutput();
        return 1;
    }
    sound_started = SNDDMA_Open();
    return sound_started;
}

void S_InitSystem()
{
    Console_Printf("\nSound Initialization\n");
    if (Args_Find("-nosound"))
        return;
    if (Args_Find("-simsound"))
        sound_fake_output = 1;

    // Comes before the Cvar_Set below, which addresses `loadas8bit` by name. Under -nosound this
    // point is not reached and none of the commands or cvars is registered.
    S_RegisterCommandsAndVars();
    Music_Init();

    // 0x800000 is 8388608 bytes, or 8 MiB.
    if (host_startup.memsize < SOUND_LOW_MEMORY) {
        Cvar_Set("loadas8bit", "1");
        Console_Printf("loading all sounds as 8bit\n");
    }

    // Must be set before S_OpenOutput, which returns 0 without it.
    sound_initialized = 1;
    S_OpenOutput();
    S_BuildVolumeTable();
    // Made even when the output did not open. It has to exist before the ambient sounds are
    // preloaded below, since S_FindName gives null without it.
    sfx_table = static_cast<sfx_t*>(Hunk_AllocName(int64_t(MAX_SFX) * int64_t(sizeof(sfx_t)), "sfx_t"));
    sfx_count = 0;

    if (sound_fake_output)
        S_SetupFakeOutput();

    // Without a running output there is no rate to tell, nor anything to preload into.
    if (!sound_started || !sound_output)
        return;
    Console_Printf("Sound sampling rate: %i\n", sound_output->speed);
    // Ambient channels without a name keep a null sound and so play nothing.
    for (int i = 0; i < NUM_AMBIENT_CHANNELS; i++)
        ambient_sfx[i] = ambient_sound_names[i] ? S_PreloadSound(ambient_sound_names[i]) : nullptr;
    S_StopAllChannels(1);
}

int S_ShutdownSystem()
{
    // Returns 1 only when there was a running output to shut down, so a second call in a row does
    // nothing.
    if (!sound_started)
        return 0;
    Music_Shutdown();
    if (sound_output)
        sound_output->active = 0;
    sound_output = nullptr;
    sound_started = 0;
    // The silent output never went through SNDDMA_Open, so there is no device to close; its record
    // stays for the next S_OpenOutput.
    if (!sound_fake_output)
        SNDDMA_Close();
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The sound-effect table.

sfx_t* S_FindName(const char* name)
{
    // Finds the entry by exact, case-sensitive name, or appends a new one. The name checks come
    // before the table check, so a null or overlong name is fatal even when sound was never set
    // up.
    if (!name)
        SysWin_FatalError("S_FindName: NULL\n");
    if (strlen(name) > size_t(SFX_NAME_MAX_LENGTH))
        SysWin_FatalError("Sound name too long: %s", name);
    if (!sfx_table)
        return nullptr;  // sound was never set up (-nosound)
    for (int i = 0; i < sfx_count; i++)
        if (strcmp(sfx_table[i].name, name) == 0)
            return &sfx_table[i];
    if (sfx_count >= MAX_SFX)
        SysWin_FatalError("S_FindName: out of sfx_t");
    sfx_t* sfx = &sfx_table[sfx_count++];
    snprintf(sfx->name, sizeof sfx->name, "%s", name);
    // A null `data` marks the sample as not loaded yet; the entry exists before its file has been
    // read.
    sfx->cache.data = nullptr;
    return sfx;
}

sfx_t* S_PreloadSound(const char* name)
{
    if (!sound_started || nosound.value != 0)
        return nullptr;
    sfx_t* sfx = S_FindName(name);
    // The load result is not looked at: the entry is returned even if its sample could not be
    // loaded, and S_StartSound tries again and gives up there.
    if (sfx && precache.value != 0)
        S_LoadSample(sfx);
    return sfx;
}

void S_RefreshCached(const char* name)
{
    if (!sound_started)
        return;
    // An unknown name gets a new table entry here, but its sample is not loaded.
    sfx_t* sfx = S_FindName(name);
    if (sfx)
        Cache_Lookup(&sfx->cache);
}

// S_PreloadSound does its loading at once, so there is no batch to open or close around a run of
// calls.
void S_PrecacheBegin() {}
void S_PrecacheEnd() {}

// ---------------------------------------------------------------------------------------------
// Channels.

SoundChannel* S_ChooseChannel(int entity, int entity_channel)
{
    // Picks the dynamic channel a new sound takes over. A nonzero `entity_channel` first replaces
    // the same entity's sound on that channel, with -1 matching any of its channels; 0 never
    // replaces on purpose. Otherwise the channel with the least time left goes, the lowest index
    // winning a tie.
    int first_to_die = -1;
    int64_t life_left = INT64_MAX;
    const int view_entity = ViewEntity();
    for (int i = FIRST_DYNAMIC_CHANNEL; i < FIRST_STATIC_CHANNEL; i++) {
        SoundChannel* ch = &sound_channels[i];
        if (entity_channel != 0 && ch->entity == entity &&
            (ch->entity_channel == entity_channel || entity_channel == -1)) {
            first_to_die = i;
            break;
        }
        // Monsters never cut off the player's own sounds.
        if (ch->entity == view_entity && entity != view_entity && ch->sound)
            continue;
        // A cleared channel has `end` 0, so it sorts before those still playing. With the mixer at
        // 5000 and ends of 0, 6000 and 9000 the times left are -5000, 1000 and 4000, and the first
        // is taken. The 64-bit subtraction cannot overflow.
        const int64_t left = int64_t(ch->end) - int64_t(mixed_sample_time);
        if (left < life_left) {
            life_left = left;
            first_to_die = i;
        }
    }
    // Happens when every dynamic channel holds a sound of the view entity and another entity asks
    // for one.
    if (first_to_die == -1)
        return nullptr;
    // The old sound ends here, even if the caller then finds the new one inaudible or cannot load
    // it.
    sound_channels[first_to_die].sound = nullptr;
    return &sound_channels[first_to_die];
}

static int S_ScaledVolume(int master, float distance_scale, float side_scale)
{
    // Beyond hearing range the distance scale is negative, and the clamp turns that into silence.
    // There is no upper limit here: a master of 255 at scales 0.75 and 1.5 gives about 287.
    const int v = Math_FloatToInt(double(master) * double(distance_scale) * double(side_scale));
    return v < 0 ? 0 : v;
}

void S_SpatialiseChannel(SoundChannel* ch)
{
    // The view entity's own sounds have no distance or direction: both sides get the full master
    // volume.
    if (ch->entity == ViewEntity()) {
        ch->left_volume = ch->master_volume;
        ch->right_volume = ch->master_volume;
        return;
    }
    Vector3 direction = Math_Subtract(ch->origin, sound_listener.origin);
    // Math_Normalize returns the length and leaves a unit vector for the dot product below. `dist`
    // is then a fraction of the hearing range: with attenuation 1, a source at half of
    // SOUND_NOMINAL_CLIP_DIST gives 0.5, and a wall between makes it 1, which is silent.
    // Attenuation 0 gives no falloff at all.
    float dist = Math_Normalize(&direction) * ch->distance_mult;
    // A sound behind a wall sounds twice as far away.
    if (sound_world.blocked && sound_world.blocked(ch->origin, sound_listener.origin))
        dist *= 2.0f;
    const float dot = Math_Dot(sound_listener.right, direction);
    float right_scale = 1.0f;
    float left_scale = 1.0f;
    // A source directly to the right has a dot product of 1, so right gets 2 and left 0; one
    // straight ahead has 0 and both get 1. Mono output keeps both at 1.
    if (sound_output && sound_output->channels != 1) {
        right_scale = 1.0f + dot;
        left_scale = 1.0f - dot;
    }
    ch->right_volume = S_ScaledVolume(ch->master_volume, 1.0f - dist, right_scale);
    ch->left_volume = S_ScaledVolume(ch->master_volume, 1.0f - dist, left_scale);
}

// The first copy of a sound started in the same frame as another plays from the start; later
// copies skip up to a tenth of a second so that they do not phase against it.
static void S_OffsetDuplicate(SoundChannel* target, sfx_t* sfx, const SoundSample* sample)
{
    for (int i = FIRST_DYNAMIC_CHANNEL; i < FIRST_STATIC_CHANNEL; i++) {
        SoundChannel* check = &sound_channels[i];
        // The target itself already holds this sound at position 0 and would match.
        if (check == target)
            continue;
        if (check->sound == sfx && check->position == 0) {
            // At 22050 Hz the range is 2205, so the skip lies between 0 and 2204 samples. For a
            // sample of 1000 a skip of 1500 becomes 999, which leaves one sample to play.
            const int range = Math_FloatToInt(0.1 * double(sound_output->speed));
            int skip = range > 0 ? Rng_Next() % range : 0;
            if (skip >= sample->length)
                skip = sample->length - 1;
            // Position and end move together, so `end` still tells when the samples run out:
            // skipping 300 of 1000 leaves an end 700 after the current mixing time.
            if (skip > 0) {
                target->position += skip;
                target->end -= skip;
            }
            return;
        }
    }
}

void S_StartSound(int entity, int entity_channel, sfx_t* sfx, const Vector3& origin, float vol, float attenuation)
{
    if (!sound_started || !sound_output || !sfx || nosound.value != 0)
        return;
    // The server's channel numbers are 3 bits; -1 is the local sounds' "any channel".
    if (entity_channel < -1 || entity_channel > MAX_ENTITY_CHANNEL) {
        Console_DevPrintf("S_StartSound: bad entity channel %i\n", entity_channel);
        return;
    }
    SoundChannel* target = S_ChooseChannel(entity, entity_channel);
    if (!target)
        return;
    // Leaves `sound` null until the sample is known to be loaded, so the early returns below leave
    // an idle channel behind.
    memset(target, 0, sizeof *target);
    target->origin = origin;
    target->distance_mult = attenuation / SOUND_NOMINAL_CLIP_DIST;
    // `vol` runs from 0 to 1 here and becomes 0 to 255; S_StartStaticSound takes its volume
    // already in the larger units.
    target->master_volume = Math_FloatToInt(double(vol) * 255.0);
    target->entity = entity;
    target->entity_channel = entity_channel;
    S_SpatialiseChannel(target);
    // Audibility is judged once, at the start: a sound begun out of range is dropped, not held
    // until the listener comes closer. It also spares loading the sample.
    if (!target->left_volume && !target->right_volume)
        return;

    SoundSample* sample = S_LoadSample(sfx);
    if (!sample)
        return;
    target->sound = sfx;
    target->position = 0;
    target->end = mixed_sample_time + sample->length;
    S_OffsetDuplicate(target, sfx, sample);
}

void S_StopEntitySound(int entity, int entity_channel)
{
    // Channel numbers are compared literally, so 0 and -1 are no wildcards here. A positive
    // channel of an entity occurs at most once, since S_ChooseChannel reuses it, so the first
    // match is enough.
    for (int i = FIRST_DYNAMIC_CHANNEL; i < FIRST_STATIC_CHANNEL; i++) {
        SoundChannel* ch = &sound_channels[i];
        if (ch->entity == entity && ch->entity_channel == entity_channel) {
            ch->end = 0;
            ch->sound = nullptr;
            return;
        }
    }
}

void S_StopAllChannels(int clear)
{
    if (!sound_started)
        return;
    // The module stays loaded, so the next Music_Update starts `smodname`'s module again.
    Music_Stop();
    // Drops the static sounds too; they are heard again only after new S_StartStaticSound calls.
    total_channels = FIRST_STATIC_CHANNEL;
    memset(sound_channels, 0, sizeof sound_channels);
    if (clear)
        S_ClearBuffer();
}

void S_StartStaticSound(sfx_t* sfx, const Vector3& origin, float vol, float attenuation)
{
    if (!sfx || !sound_started || !sound_output)
        return;
    if (total_channels >= MAX_CHANNELS) {
        Console_Printf("total_channels == MAX_CHANNELS\n");
        return;
    }
    SoundChannel* ch = &sound_channels[total_channels];
    total_channels++;
    SoundSample* sample = S_LoadSample(sfx);
    if (!sample)
        return;
    // A loop start of -1 means the sample does not loop. Static sounds are started once and meant
    // to go on, so one that would run out is turned away.
    if (sample->loop_start == -1) {
        Console_Printf("Sound %s not looped\n", sfx->name);
        return;
    }
    ch->sound = sfx;
    ch->origin = origin;
    // Taken as it is, without the factor 255 of S_StartSound. The attenuation below comes in
    // 64ths: 64 means 1.0, 192 means 3.0.
    ch->master_volume = Math_FloatToInt(double(vol));
    ch->distance_mult = (attenuation / 64.0f) / SOUND_NOMINAL_CLIP_DIST;
    ch->end = mixed_sample_time + sample->length;
    S_SpatialiseChannel(ch);
}

void S_LocalSound(const char* name)
{
    if (nosound.value != 0 || !sound_started)
        return;
    sfx_t* sfx = S_PreloadSound(name);
    if (!sfx) {
        Console_Printf("S_LocalSound: can't cache %s\n", name);
        return;
    }
    const Vector3 origin = {0, 0, 0};
    // As the view entity's sound it plays at full volume on both sides, so the zero origin does
    // not matter. Channel -1 makes it replace the first dynamic channel that belongs to that
    // entity, if there is one.
    S_StartSound(ViewEntity(), -1, sfx, origin, 1.0f, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// The frame.

static void S_SilenceAmbients()
{
    // Only the sound is cleared; the master volume stays, so a returning ambient fades on from its
    // last level.
    for (int i = 0; i < NUM_AMBIENT_CHANNELS; i++)
        sound_channels[i].sound = nullptr;
}

void S_UpdateAmbientChannels()
{
    if (!HasWorld())
        return;
    const uint8_t* leaf_levels =
        sound_world.ambient_levels ? sound_world.ambient_levels(sound_listener.origin) : nullptr;
    if (!leaf_levels || ambient_level.value == 0) {
        S_SilenceAmbients();
        return;
    }
    // With `ambient_fade` at 100, a frame of 0.05 s moves the volume by about 5.
    const int step = Math_FloatToInt(double(ambient_fade.value) * host_delta);
    for (int i = 0; i < NUM_AMBIENT_CHANNELS; i++) {
        SoundChannel* ch = &sound_channels[i];
        ch->sound = ambient_sfx[i];
        // At an `ambient_level` of 0.3 a leaf level of 100 gives a target of 30, while 20 gives 6,
        // which is under the minimum and becomes 0.
        int target = Math_FloatToInt(double(ambient_level.value) * double(leaf_levels[i]));
        if (target < AMBIENT_MIN_LEVEL)
            target = 0;
        if (ch->master_volume < target) {
            // The clamp after the step keeps the level from swinging around its target: 28 with a
            // step of 5 would reach 33 and is held at 30.
            ch->master_volume += step;
            if (ch->master_volume > target)
                ch->master_volume = target;
        } else if (ch->master_volume > target) {
            ch->master_volume -= step;
            if (ch->master_volume < target)
                ch->master_volume = target;
        }
        // Ambients have no position, so both sides are equal, and S_SpatialiseAndMerge starts its
        // loop after them.
        ch->left_volume = ch->right_volume = ch->master_volume;
    }
}

// Many torches of one sound become one voice: an audible static channel adds its volumes to
// the first earlier static channel of the same sound. The one found last is tried first.
static void S_SpatialiseAndMerge()
{
    SoundChannel* combine = nullptr;
    for (int i = FIRST_DYNAMIC_CHANNEL; i < total_channels; i++) {
        SoundChannel* ch = &sound_channels[i];
        if (!ch->sound)
            continue;
        // Recomputes both volumes from scratch each frame, so sums added by the last merge do not
        // pile up.
        S_SpatialiseChannel(ch);
        if (!ch->left_volume && !ch->right_volume)
            continue;
        if (i < FIRST_STATIC_CHANNEL)
            continue;
        // Three static channels of one sound at 40/20, 30/30 and 10/50 end as 80/100 on the first
        // and 0/0 on the other two. The silenced ones keep their sound and are weighed again next
        // frame.
        if (combine && combine != ch && combine->sound == ch->sound) {
            combine->left_volume += ch->left_volume;
            combine->right_volume += ch->right_volume;
            ch->left_volume = ch->right_volume = 0;
            continue;
        }
        // If no earlier static channel has this sound, the channel keeps its own volumes and
        // becomes the one later copies are added to.
        combine = ch;
        for (int j = FIRST_STATIC_CHANNEL; j < i; j++) {
            if (sound_channels[j].sound == ch->sound) {
                combine = &sound_channels[j];
                combine->left_volume += ch->left_volume;
                combine->right_volume += ch->right_volume;
                ch->left_volume = ch->right_volume = 0;
                break;
            }
        }
    }
}

void S_FrameUpdate(const Vector3& origin, const Vector3& forward, const Vector3& right, const Vector3& up)
{
    if (!sound_started || !sound_output || sound_block_count > 0)
        return;
    // The listener has to be in place first, since the ambient lookup and the spatialisation both
    // read it; mixing comes last so that it uses this frame's volumes.
    sound_listener.origin = origin;
    sound_listener.forward = forward;
    sound_listener.right = right;
    sound_listener.up = up;
    S_UpdateAmbientChannels();
    S_SpatialiseAndMerge();
    if (snd_show.value != 0) {
        int audible = 0;
        // Counts ambient channels as well, but not the static ones whose volumes were merged into
        // another.
        for (int i = 0; i < total_channels; i++)
            if (sound_channels[i].sound && (sound_channels[i].left_volume || sound_channels[i].right_volume))
                audible++;
        Console_Printf("----(%i)----\n", audible);
    }
    S_MixAhead();
}

void S_MixExtra()
{
    // The mouse is gathered even when `snd_noextraupdate` turns the extra mixing off.
    if (sound_world.gather_mouse)
        sound_world.gather_mouse();
    if (snd_noextraupdate.value == 0)
        S_MixAhead();
}

// ---------------------------------------------------------------------------------------------
// Console commands.

// Starts each named sound at the listener on entity numbers counting up from *counter.
static void S_PlayNamed(int first_index, int stride, int* counter, float attenuation, int with_volume)
{
    for (int i = first_index; i < Cmd_ArgCount(); i += stride) {
        const char* arg = Cmd_ArgAt(i);
        char name[SFX_NAME_SIZE];
        // "misc/hit" becomes "misc/hit.wav", while an argument with a dot anywhere in it is used
        // unchanged.
        const char* suffix = strchr(arg, '.') ? "" : ".wav";
        const int length = snprintf(name, sizeof name, "%s%s", arg, suffix);
        if (length < 0 || length > SFX_NAME_MAX_LENGTH) {
            // A typed name must not reach the table's fatal length check.
            Console_Printf("Sound name too long: %s\n", arg);
            continue;
        }
        sfx_t* sfx = S_PreloadSound(name);
        const float vol = with_volume ? static_cast<float>(COM_ParseFloat(Cmd_ArgAt(i + 1))) : 1.0f;
        // A null `sfx` is ignored by S_StartSound, though the number is still used up. Channel 0
        // keeps these sounds from deliberately replacing one another.
        S_StartSound((*counter)++, 0, sfx, sound_listener.origin, vol, attenuation);
    }
}

void S_Play_f()
{
    static int play_entity = SOUND_PLAY_FIRST_ENTITY;
    S_PlayNamed(1, 1, &play_entity, 1.0f, 0);
}

void S_Play2_f()
{
    static int play2_entity = SOUND_PLAY_FIRST_ENTITY;
    // Attenuation 0 means no falloff, so unlike "play" the sound does not fade as the listener
    // moves away.
    S_PlayNamed(1, 1, &play2_entity, 0.0f, 0);
}

void S_PlayVol_f()
{
    static int playvol_entity = SOUND_PLAYVOL_FIRST_ENTITY;
    // Arguments come in pairs of name and volume, hence the stride of 2.
    S_PlayNamed(1, 2, &playvol_entity, 1.0f, 1);
}

void S_StopSound_f()
{
    // Stops the tracker music as well, through S_StopAllChannels.
    S_StopAllChannels(1);
}

void S_SoundList_f()
{
    int total = 0;
    for (int i = 0; i < sfx_count; i++) {
        // Sounds whose samples are not in the cache at the moment are left out of the list and the
        // total.
        SoundSample* sample = static_cast<SoundSample*>(Cache_Lookup(&sfx_table[i].cache));
        if (!sample)
            continue;
        // Size in bytes: 11025 samples of 2 bytes in mono take 22050, and twice that when `stereo`
        // is 1.
        const int size = sample->length * sample->width * (sample->stereo + 1);
        total += size;
        Console_Printf("%s", sample->loop_start >= 0 ? "L" : " ");
        Console_Printf("(%2db) %6i : %s\n", sample->width * 8, size, sfx_table[i].name);
    }
    Console_Printf("Total resident: %i\n", total);
}

void S_ShowSoundInfo_f()
{
    if (!sound_started || !sound_output) {
        Console_Printf("sound system not started\n");
        return;
    }
    // Prints 1 for two channels and 0 for one.
    Console_Printf("%5d stereo\n", sound_output->channels - 1);
    Console_Printf("%5d samples\n", sound_output->samples);
    Console_Printf("%5d samplepos\n", sound_output->sample_position);
    Console_Printf("%5d samplebits\n", sound_output->sample_bits);
    Console_Printf("%5d submission_chunk\n", sound_output->submission_chunk);
    Console_Printf("%5d speed\n", sound_output->speed);
    Console_Printf("0x%" PRIxPTR " dma buffer\n", reinterpret_cast<uintptr_t>(sound_output->buffer));
    Console_Printf("%5d total_channels\n", total_channels);
}

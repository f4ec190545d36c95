// CD audio: start-up, track play with the remap table, stop, pause and resume, the per-frame
// `bgmvolume` toggle, shutdown and the "cd" command, over a CDAudioDevice.
// The built-in device stands in for the Windows multimedia "cdaudio" device. Linux has no
// such service here, so every open fails with CD_ERROR_NO_DEVICE: start-up prints
// "CDAudio_Init: MCI_OPEN failed (263)" and the engine runs without CD music. The "cd"
// command is registered all the same, and answers "No CD in player." to what needs a disc.
// Nothing acts on the drive's end-of-play notice: a track asked to loop plays once.
// Depends on: commands, cvars (`bgmvolume`), the console, the command line, the client state.
#include "sound/cdaudio.h"

#include "common/local_client.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "sound/sound.h"

// Console commands, start-up and the per-frame check all act on this one state record and reach
// the drive through the cd_device table. A play request passes through the enabled flag, the disc
// probe, the remap table and the drive's own type and length queries before anything plays.
// `playing` and `was_playing` together tell playing, paused and stopped apart, and pause and
// resume hand a track from one to the other. CDAudio_Init must succeed before a probe can find a
// disc, so without it play requests end before the drive is asked.
CDAudioState cd_state;

// ---------------------------------------------------------------------------------------------
// The built-in device: none.

static int CD_NoDeviceOpen() { return CD_ERROR_NO_DEVICE; }
static int CD_NoDevice() { return CD_ERROR_NO_DEVICE; }
static int CD_NoDeviceValue(int*) { return CD_ERROR_NO_DEVICE; }
static int CD_NoDeviceTrackValue(int, int*) { return CD_ERROR_NO_DEVICE; }
static int CD_NoDeviceTrackLength(int, uint32_t*) { return CD_ERROR_NO_DEVICE; }
static int CD_NoDevicePlay(uint32_t, uint32_t) { return CD_ERROR_NO_DEVICE; }
static int CD_NoDeviceDoor(int) { return CD_ERROR_NO_DEVICE; }

// Entries are positional and must follow the field order of CDAudioDevice; one stub serves several
// fields where the signatures match.
static const CDAudioDevice cd_no_device = {
    CD_NoDeviceOpen,       CD_NoDevice,     CD_NoDevice,     CD_NoDeviceValue,
    CD_NoDeviceValue,      CD_NoDeviceTrackValue, CD_NoDeviceTrackLength, CD_NoDevicePlay,
    CD_NoDevice,           CD_NoDevice,     CD_NoDeviceDoor,
};

// Not null from the start, and CDAudio_SetDevice keeps it so; the calls below rely on this and do
// not test it.
static const CDAudioDevice* cd_device = &cd_no_device;

// Only the pointer is kept, so the table must outlive its use here. Swapping neither opens nor
// closes a drive and leaves cd_state as it was, so the swap belongs before CDAudio_Init.
void CDAudio_SetDevice(const CDAudioDevice* device)
{
    cd_device = device ? device : &cd_no_device;
}

// ---------------------------------------------------------------------------------------------
// Disc and door.

static void CD_ResetRemap()
{
    for (int i = 0; i < CD_MAX_TRACKS; i++)
        cd_state.remap[i] = static_cast<uint8_t>(i);
}

// Validity is cleared first, so each early return leaves the disc marked invalid. track_count is
// written only on success; after a failure it may hold an older disc's count, which is why
// CDAudio_PlayTrack checks disc_valid before using it.
int CDAudio_ProbeDisc()
{
    cd_state.disc_valid = 0;
    // Without an open drive there is nothing to ask.
    if (!cd_state.initialized)
        return -1;
    int present = 0;
    if (cd_device->media_present(&present) != 0) {
        Console_DevPrintf("CDAudio: drive ready test - get status failed\n");
        return -1;
    }
    if (!present) {
        Console_DevPrintf("CDAudio: drive not ready\n");
        return -1;
    }
    int count = 0;
    if (cd_device->track_count(&count) != 0) {
        Console_DevPrintf("CDAudio: get tracks - status failed\n");
        return -1;
    }
    if (count < 1) {
        Console_DevPrintf("CDAudio: no music tracks\n");
        return -1;
    }
    cd_state.disc_valid = 1;
    cd_state.track_count = count;
    return 0;
}

void CDAudio_OpenDoor()
{
    if (!cd_state.initialized)
        return;
    const int error = cd_device->set_door(1);
    if (error != 0)
        Console_DevPrintf("MCI_SET_DOOR_OPEN failed (%i)\n", error);
}

void CDAudio_ShutDoor()
{
    if (!cd_state.initialized)
        return;
    const int error = cd_device->set_door(0);
    if (error != 0)
        Console_DevPrintf("MCI_SET_DOOR_CLOSED failed (%i)\n", error);
}

// ---------------------------------------------------------------------------------------------
// Playing.

void CDAudio_PlayTrack(int track, int looping)
{
    if (!cd_state.enabled)
        return;
    if (!cd_state.disc_valid) {
        // A disc inserted since the last probe is picked up here, at the first play request.
        CDAudio_ProbeDisc();
        if (!cd_state.disc_valid)
            return;
    }
    // The number comes from a server message or the console: only the table's own entries
    // are looked up.
    if (track < 0 || track >= CD_MAX_TRACKS) {
        Console_DevPrintf("CDAudio: Bad track number %u.\n", static_cast<unsigned>(track));
        return;
    }
    // From here on `track` is the disc's number, not the one asked for. An entry remapped to 0
    // fails the range test below, which is how a track is silenced.
    track = cd_state.remap[track];
    if (track < 1 || track > cd_state.track_count) {
        Console_DevPrintf("CDAudio: Bad track number %u.\n", static_cast<unsigned>(track));
        return;
    }

    int type = 0;
    int error = cd_device->track_type(track, &type);
    if (error != 0) {
        Console_DevPrintf("MCI_STATUS failed (%i)\n", error);
        return;
    }
    if (type != CD_TRACK_TYPE_AUDIO) {
        Console_Printf("CDAudio: track %i is not audio\n", track);
        return;
    }
    uint32_t length = 0;
    error = cd_device->track_length(track, &length);
    if (error != 0) {
        Console_DevPrintf("MCI_STATUS failed (%i)\n", error);
        return;
    }

    // The comparison uses disc numbers, so two requests remapped to the same track count as one
    // and the music runs on without a restart; `looping` then keeps its earlier value. A paused
    // track has `playing` at 0 and starts again from its beginning.
    if (cd_state.playing) {
        if (cd_state.current_track == track)
            return;
        CDAudio_StopTrack();
    }

    const uint32_t from = CD_MakeTmsf(track, 0, 0, 0);
    // The length has minutes in its low byte, while a position has the track there, so each part
    // moves up one byte. Track 5 with length 3:20 and 10 frames (0x0A1403) ends at 0x0A140305.
    const uint32_t to = CD_MakeTmsf(track, int(length & 0xff), int(length >> 8 & 0xff), int(length >> 16 & 0xff));
    error = cd_device->play(from, to);
    if (error != 0) {
        Console_DevPrintf("CDAudio: MCI_PLAY failed (%i)\n", error);
        return;
    }
    cd_state.looping = looping;
    cd_state.current_track = static_cast<uint8_t>(track);
    cd_state.playing = 1;
    // With the music switched off the track is started and paused at once, which sets was_playing;
    // switching it on later lets CDAudio_Frame resume it.
    if (cd_state.volume == 0.0f)
        CDAudio_PauseTrack();
}

void CDAudio_StopTrack()
{
    if (!cd_state.enabled || !cd_state.playing)
        return;
    const int error = cd_device->stop();
    if (error != 0)
        Console_DevPrintf("MCI_STOP failed (%i)", error);
    // Both flags are cleared even when the drive reports an error, so a later resume does not
    // bring the stopped track back.
    cd_state.was_playing = 0;
    cd_state.playing = 0;
}

void CDAudio_PauseTrack()
{
    if (!cd_state.enabled || !cd_state.playing)
        return;
    const int error = cd_device->pause();
    if (error != 0)
        Console_DevPrintf("MCI_PAUSE failed (%i)", error);
    // The guard above means this stores 1, the mark CDAudio_ResumeTrack needs.
    cd_state.was_playing = cd_state.playing;
    cd_state.playing = 0;
}

void CDAudio_ResumeTrack()
{
    if (!cd_state.enabled || !cd_state.disc_valid || !cd_state.was_playing)
        return;
    // The end is the start of the next track, so the rest of the current one plays: resuming track
    // 5 gives an end of 0x00000006. On failure was_playing stays set and resume can be tried
    // again.
    const int error = cd_device->play(CD_FROM_CURRENT, CD_MakeTmsf(cd_state.current_track + 1, 0, 0, 0));
    if (error != 0) {
        Console_DevPrintf("CDAudio: MCI_PLAY failed (%i)\n", error);
        return;
    }
    cd_state.playing = 1;
}

// ---------------------------------------------------------------------------------------------
// The "cd" command.

static void CD_Remap()
{
    // The words "cd" and "remap" are not counted. "cd remap 3 0 7" gives 3, so entries 1, 2 and 3
    // become 3, 0 and 7 and the others keep their values.
    const int count = Cmd_ArgCount() - 2;
    if (count <= 0) {
        for (int i = 1; i < CD_MAX_TRACKS; i++)
            if (cd_state.remap[i] != i)
                Console_Printf("  %u -> %u\n", unsigned(i), unsigned(cd_state.remap[i]));
        return;
    }
    // Numbers past the table's last entry have no track to remap.
    for (int n = 1; n <= count && n < CD_MAX_TRACKS; n++) {
        const int value = COM_ParseInt(Cmd_ArgAt(n + 1));
        // Anything outside 0 to 99 becomes 0, which CDAudio_PlayTrack refuses, instead of being
        // cut to a byte and naming another track.
        cd_state.remap[n] = static_cast<uint8_t>(value >= 0 && value < CD_MAX_TRACKS ? value : 0);
    }
}

static void CD_Info()
{
    Console_Printf("%u tracks\n", unsigned(cd_state.track_count));
    const char* how = cd_state.looping ? "looping" : "playing";
    // `playing` is tested first because was_playing stays set after a resume.
    if (cd_state.playing)
        Console_Printf("Currently %s track %u\n", how, unsigned(cd_state.current_track));
    else if (cd_state.was_playing)
        Console_Printf("Paused %s track %u\n", how, unsigned(cd_state.current_track));
    Console_Printf("Volume is %f\n", cd_state.volume);
}

// Commands handled before the disc check work with an empty or unopened drive; the rest, unknown
// words included, first need a valid disc.
void CDAudio_Cd_f()
{
    if (Cmd_ArgCount() < 2)
        return;
    const char* command = Cmd_ArgAt(1);

    if (COM_CompareNoCase(command, "on") == 0) {
        cd_state.enabled = 1;
        return;
    }
    if (COM_CompareNoCase(command, "off") == 0) {
        // Stopping must come before `enabled` is cleared, since CDAudio_StopTrack does nothing
        // once it is 0.
        if (cd_state.playing)
            CDAudio_StopTrack();
        cd_state.enabled = 0;
        return;
    }
    if (COM_CompareNoCase(command, "reset") == 0) {
        cd_state.enabled = 1;
        if (cd_state.playing)
            CDAudio_StopTrack();
        CD_ResetRemap();
        CDAudio_ProbeDisc();
        return;
    }
    if (COM_CompareNoCase(command, "remap") == 0) {
        CD_Remap();
        return;
    }
    if (COM_CompareNoCase(command, "close") == 0) {
        CDAudio_ShutDoor();
        return;
    }

    if (!cd_state.disc_valid) {
        CDAudio_ProbeDisc();
        if (!cd_state.disc_valid) {
            Console_Printf("No CD in player.\n");
            return;
        }
    }

    if (COM_CompareNoCase(command, "play") == 0) {
        CDAudio_PlayTrack(COM_ParseInt(Cmd_ArgAt(2)), 0);
    } else if (COM_CompareNoCase(command, "loop") == 0) {
        CDAudio_PlayTrack(COM_ParseInt(Cmd_ArgAt(2)), 1);
    } else if (COM_CompareNoCase(command, "stop") == 0) {
        CDAudio_StopTrack();
    } else if (COM_CompareNoCase(command, "pause") == 0) {
        CDAudio_PauseTrack();
    } else if (COM_CompareNoCase(command, "resume") == 0) {
        CDAudio_ResumeTrack();
    } else if (COM_CompareNoCase(command, "eject") == 0) {
        if (cd_state.playing)
            CDAudio_StopTrack();
        CDAudio_OpenDoor();
        // The disc may be changed while the door is open, so the next command that needs one
        // probes again.
        cd_state.disc_valid = 0;
    } else if (COM_CompareNoCase(command, "info") == 0) {
        CD_Info();
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up, frame and shutdown.

int CDAudio_Init()
{
    if (!LocalClient_Present())
        return -1;
    // Scripts that use "cd" run whether or not a drive opens.
    if (!Cmd_IsDefined("cd"))
        Cmd_AddCommand("cd", CDAudio_Cd_f);
    // Done before the early returns below, so "cd remap" works on a filled table even when no
    // drive is opened.
    CD_ResetRemap();
    if (Args_Find("-nocdaudio"))
        return -1;

    int error = cd_device->open();
    if (error != 0) {
        Console_Printf("CDAudio_Init: MCI_OPEN failed (%i)\n", error);
        return -1;
    }
    // CDAudio_PlayTrack passes packed track, minute, second and frame positions, so a drive that
    // refuses this format is closed again and not used.
    error = cd_device->set_time_format();
    if (error != 0) {
        Console_Printf("MCI_SET_TIME_FORMAT failed (%i)\n", error);
        cd_device->close();
        return -1;
    }

    // Must be set before the probe, which gives up at once while it is 0. A missing disc is only
    // reported: start-up still succeeds, and later commands probe again.
    cd_state.initialized = 1;
    cd_state.enabled = 1;
    if (CDAudio_ProbeDisc() != 0)
        Console_Printf("CDAudio_Init: No CD in player.\n");
    Console_Printf("CD Audio Initialized\n");
    return 0;
}

void CDAudio_Frame()
{
    if (!cd_state.enabled)
        return;
    if (bgmvolume.value == cd_state.volume)
        return;
    // Any change of `bgmvolume` flips the CD music between off and on.
    if (cd_state.volume != 0.0f) {
        Cvar_SetNumber(bgmvolume.name, 0.0f);
        cd_state.volume = 0.0f;
        CDAudio_PauseTrack();
    } else {
        Cvar_SetNumber(bgmvolume.name, 1.0f);
        cd_state.volume = 1.0f;
        CDAudio_ResumeTrack();
    }
}

void CDAudio_Shutdown()
{
    if (!cd_state.initialized)
        return;
    // Needs `enabled` still set and the drive still open, so it comes before both the close and
    // the clearing of the flags.
    CDAudio_StopTrack();
    if (cd_device->close() != 0)
        Console_DevPrintf("CDAudio_Shutdown: MCI_CLOSE failed\n");
    // A closed drive is asked nothing more.
    cd_state.initialized = 0;
    cd_state.enabled = 0;
    cd_state.disc_valid = 0;
}

// Demos and time demos: the demo file's writer and reader, the "record", "stop", "playdemo"
// and "timedemo" commands, and CL_GetMessage, the one place the client takes its next server
// message from, the demo file or the connection.
// Playback reads through one reader that counts the bytes left in the file (a demo may be a
// member of a pak archive, whose stream goes on into the next member), so no length taken
// from the file can reach past its end or past net_inmessage.
// Depends on: the client records, the net layer, the file system, the byte reader, commands,
// cvars, the host.
#include "client/cl_demo.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "client/client.h"
#include "common/protocol.h"
#include "foundation/bytereader.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "net/net.h"

ConsoleVar demopause = {"demopause", "0"};

// Bytes of the playback file not read yet (the stream may go on beyond the demo).
static int64_t demo_bytes_left;
// The time-demo start in full precision: the connection record keeps it as a float, which
// loses milliseconds once the host clock has run for a few hours.
static double demo_td_starttime;

// ---------------------------------------------------------------------------------------------
// Small helpers.

static int CL_DemoPaused()
{
    return demopause.value != 0;
}

static void PutLong(uint8_t* out, uint32_t value)
{
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
    out[2] = uint8_t(value >> 16);
    out[3] = uint8_t(value >> 24);
}

static void PutFloat(uint8_t* out, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    PutLong(out, bits);
}

// Reads up to length bytes of the playback file; the count actually read.
static int CL_ReadDemoBytes(void* out, int length)
{
    if (!client_conn.demofile || length <= 0)
        return 0;
    const int64_t wanted = length < demo_bytes_left ? length : demo_bytes_left;
    const size_t got = fread(out, 1, size_t(wanted), client_conn.demofile);
    demo_bytes_left -= int64_t(got);
    return int(got);
}

// Whether a demo name given by the user (or stuffed by a server) stays inside the game
// directories; prints why when it does not.
static int CL_DemoNameAllowed(const char* name)
{
    if (strstr(name, "..")) {
        Console_Printf("Relative pathnames are not allowed.\n");
        return 0;
    }
    if (COM_IsSafeName(name) != 0 || !name[0]) {
        Console_Printf("Refused demo name %s: it leaves the game directory\n", name);
        return 0;
    }
    return 1;
}

// name with ".dem" appended when it has no extension, into out; 0 when it does not fit (a
// name cut short would name a different file).
static int CL_DemoFileName(char* out, int out_size, const char* prefix, const char* name)
{
    const int written = prefix ? snprintf(out, size_t(out_size), "%s/%s", prefix, name)
                               : snprintf(out, size_t(out_size), "%s", name);
    if (written < 0 || written >= out_size)
        return 0;
    const char* last_part = COM_PathFileName(name);
    if (!strchr(last_part, '.')) {
        if (written + 4 >= out_size)
            return 0;
        COM_EnsureExtension(out, out_size, ".dem");
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Recording.

// Ends the recording with a message. The file is closed so nothing more is lost.
static void CL_AbandonRecording()
{
    Console_Printf("ERROR: couldn't write the demo file; recording stopped.\n");
    if (client_conn.demofile)
        fclose(client_conn.demofile);
    client_conn.demofile = nullptr;
    client_conn.recording = 0;
}

// One record; 0 when the file refused it (the recording is then abandoned).
static int CL_WriteDemoRecord(const uint8_t* data, int length, const Vector3& angles)
{
    if (!client_conn.demofile) {
        client_conn.recording = 0;
        return 0;
    }
    uint8_t header[DEMO_RECORD_HEADER];
    PutLong(header, uint32_t(length));
    for (int i = 0; i < 3; i++)
        PutFloat(header + 4 + 4 * i, angles[i]);
    FILE* file = client_conn.demofile;
    if (fwrite(header, 1, sizeof header, file) != sizeof header ||
        (length > 0 && fwrite(data, 1, size_t(length), file) != size_t(length)) || fflush(file) != 0) {
        CL_AbandonRecording();
        return 0;
    }
    return 1;
}

void CL_RecordDemoMessage()
{
    if (CL_DemoPaused() || !client_conn.recording)
        return;
    CL_WriteDemoRecord(net_inmessage.data, net_inmessage.cursize, cl.viewangles);
}

// Writes the closing disconnect record and closes the file. The closing record is written
// even while `demopause` holds the recording: without it a demo loop would stall at the end
// of this demo instead of going on to the next one. The incoming message is left alone (the
// record is written from its own byte), so a message being parsed is not replaced under it.
static void CL_FinishRecording()
{
    if (!client_conn.recording) {
        Console_Printf("Not recording a demo.\n");
        return;
    }
    const uint8_t closing = svc_disconnect;
    if (!CL_WriteDemoRecord(&closing, 1, cl.viewangles))
        return;
    fclose(client_conn.demofile);
    client_conn.demofile = nullptr;
    client_conn.recording = 0;
    Console_Printf("Completed demo\n");
}

void CL_StopRecording_f()
{
    if (cmd_origin != CMDORIGIN_LOCAL)
        return;
    CL_FinishRecording();
}

void CL_RecordDemo_f()
{
    if (cmd_origin != CMDORIGIN_LOCAL)
        return;
    const int argc = Cmd_ArgCount();
    if (argc < 2 || argc > 4) {
        Console_Printf("record <demoname> [<map> [cd track]]\n");
        return;
    }
    // The words are copied now: running "map" below tokenizes its own line.
    char name[MAX_OSPATH];
    char map_name[MAX_OSPATH];
    snprintf(name, sizeof name, "%s", Cmd_ArgAt(1));
    snprintf(map_name, sizeof map_name, "%s", Cmd_ArgAt(2));
    if (!CL_DemoNameAllowed(name))
        return;
    if (argc == 2 && client_conn.state == CONN_CONNECTED) {
        Console_Printf("Can not record - already connected to server\nClient demo recording must be started "
                       "before connecting\n");
        return;
    }

    int track = -1;
    if (argc == 4) {
        track = COM_ParseInt(Cmd_ArgAt(3));
        Console_Printf("Forcing CD track to %i\n", track);
    }

    char path[MAX_OSPATH];
    if (!CL_DemoFileName(path, sizeof path, com_game_path, name)) {
        Console_Printf("ERROR: couldn't open.\n");
        return;
    }
    if (argc > 2) {
        char line[MAX_OSPATH + 8];
        snprintf(line, sizeof line, "map %s", map_name);
        Cmd_RunLine(line, CMDORIGIN_LOCAL);
    }
    Console_Printf("recording to %s.\n", path);

    // A recording already running is finished first: opening the new file over it would lose
    // its handle and its closing record.
    if (client_conn.recording)
        CL_FinishRecording();
    FILE* file = fopen(path, "wb");
    if (!file) {
        Console_Printf("ERROR: couldn't open.\n");
        return;
    }
    client_conn.demofile = file;
    client_conn.forcetrack = track;
    if (fprintf(file, "%i\n", track) < 0 || fflush(file) != 0) {
        CL_AbandonRecording();
        return;
    }
    client_conn.recording = 1;
}

// ---------------------------------------------------------------------------------------------
// Playback.

int CL_EndDemoPlayback()
{
    if (!client_conn.playback)
        return 0;
    if (client_conn.demofile)
        fclose(client_conn.demofile);
    client_conn.demofile = nullptr;
    demo_bytes_left = 0;
    client_conn.playback = 0;
    client_conn.state = CONN_DISCONNECTED;
    if (client_conn.timedemo)
        CL_ReportTimedemo();
    return 1;
}

// A damaged file ends the playback with a message instead of a guess at its contents.
static int CL_DamagedDemo(const char* why)
{
    Console_Printf("Demo file damaged: %s; playback ended.\n", why);
    CL_EndDemoPlayback();
    return 0;
}

// Whether the next record may be read now (a time demo takes one per host frame, a normal
// playback waits until the client time passes the previous record's server time).
static int CL_DemoRecordDue()
{
    if (client_conn.signon != SIGNON_COMPLETE)
        return 1;  // the whole sign-on is read in one frame
    if (CL_DemoPaused())
        return 0;
    if (client_conn.timedemo) {
        if (host_frames == client_conn.td_lastframe)
            return 0;
        client_conn.td_lastframe = host_frames;
        // The frame that reads the first record after the start is where the clock starts.
        if (host_frames == client_conn.td_startframe + 1) {
            demo_td_starttime = host_clock;
            client_conn.td_starttime = float(host_clock);
        }
        return 1;
    }
    return cl.time > cl.mtime[0];
}

static int CL_ReadDemoRecord()
{
    if (!CL_DemoRecordDue())
        return 0;

    uint8_t header[DEMO_RECORD_HEADER];
    const int got = CL_ReadDemoBytes(header, DEMO_RECORD_HEADER);
    if (got == 0) {  // the end of the file between records: the demo is over
        CL_EndDemoPlayback();
        return 0;
    }
    if (got < DEMO_RECORD_HEADER)
        return CL_DamagedDemo("the last record is cut short");

    ByteReader fields(header, sizeof header);
    const int32_t length = fields.i32();
    Vector3 angles;
    for (int i = 0; i < 3; i++)
        angles[i] = fields.f32();
    if (length > MAX_MSGLEN)
        Host_Error("Demo message > MAX_MSGLEN");
    if (length < 0)
        Host_Error("Demo message has a negative length (%i)", int(length));
    if (length > net_inmessage.maxsize || !net_inmessage.data)
        Host_Error("Demo message of %i bytes does not fit the %i-byte message buffer", int(length),
                   net_inmessage.maxsize);
    for (int i = 0; i < 3; i++)
        if (!std::isfinite(angles[i]))
            Host_Error("Demo message has a view angle that is not a number");

    cl.mviewangles[1] = cl.mviewangles[0];
    cl.mviewangles[0] = angles;
    if (CL_ReadDemoBytes(net_inmessage.data, length) != length) {
        net_inmessage.cursize = 0;
        return CL_DamagedDemo("the last record is cut short");
    }
    net_inmessage.cursize = length;
    return 1;
}

// The first line: the forced CD track. Read character by character up to the line end: '-'
// makes the number negative and every other character adds its value less '0' to ten times
// the number. The line is bounded and must end, so a file that is not a demo cannot spin the
// reader or overflow the number.
static int CL_ReadDemoHeader(int* track)
{
    int64_t number = 0;
    int negative = 0;
    for (int count = 0;; count++) {
        uint8_t c;
        if (count > DEMO_HEADER_LINE_MAX || CL_ReadDemoBytes(&c, 1) != 1)
            return 0;
        if (c == '\n')
            break;
        if (c == '-')
            negative = 1;
        else
            number = number * 10 + (int(c) - '0');
    }
    if (negative)
        number = -number;
    if (number > INT32_MAX)
        number = INT32_MAX;
    if (number < INT32_MIN)
        number = INT32_MIN;
    *track = int(number);
    return 1;
}

// Starts the playback of a demo named by the first word; 1 when it runs.
static int CL_StartDemoPlayback()
{
    CL_CloseConnection();
    // A recording made before connecting is still running while disconnected: the file
    // record is shared with the playback, so the recording is finished first.
    if (client_conn.recording)
        CL_FinishRecording();

    char name[MAX_OSPATH];
    const int fits = CL_DemoFileName(name, sizeof name, nullptr, Cmd_ArgAt(1));
    Console_Printf("Playing demo from %s.\n", fits ? name : Cmd_ArgAt(1));
    FILE* file = nullptr;
    const int length = fits && CL_DemoNameAllowed(name) ? COM_OpenStream(name, &file) : -1;
    if (length < 0 || !file) {
        if (file)
            fclose(file);
        Console_Printf("ERROR: couldn't open.\n");
        client_conn.demo_loop_index = -1;
        return 0;
    }

    client_conn.demofile = file;
    demo_bytes_left = length;
    client_conn.playback = 1;
    client_conn.state = CONN_CONNECTED;
    client_conn.signon = 0;
    int track = -1;
    if (!CL_ReadDemoHeader(&track)) {
        CL_DamagedDemo("no track line at its start");
        client_conn.demo_loop_index = -1;
        return 0;
    }
    client_conn.forcetrack = track;
    return 1;
}

void CL_PlayDemoFile_f()
{
    if (cmd_origin != CMDORIGIN_LOCAL)
        return;
    if (Cmd_ArgCount() < 2) {
        Console_Printf("playdemo <demoname> : plays a demo\n");
        return;
    }
    CL_StartDemoPlayback();
}

void CL_RunTimedemo_f()
{
    if (cmd_origin != CMDORIGIN_LOCAL)
        return;
    if (Cmd_ArgCount() < 2) {
        Console_Printf("timedemo <demoname> : gets demo speeds\n");
        Console_Printf("timedemo <demoname> <profile>: gets demo speeds, setting fps_<profile> var to frames\n");
        return;
    }
    char profile[MAX_OSPATH];
    snprintf(profile, sizeof profile, "%s", Cmd_ArgAt(2));
    Cvar_Set("timedemo_profile", profile);
    // Only a playback that started is timed: a flag left set by a missing file would keep the
    // host frame unlimited and interpolation off until the next disconnect.
    if (!CL_StartDemoPlayback())
        return;
    client_conn.timedemo = 1;
    client_conn.td_startframe = host_frames;
    client_conn.td_lastframe = -1;
    // Until the first timed frame the clock starts now, so a demo that ends at once reports
    // its own short run rather than the whole uptime.
    demo_td_starttime = host_clock;
    client_conn.td_starttime = float(host_clock);
}

void CL_ReportTimedemo()
{
    client_conn.timedemo = 0;
    const int frames = host_frames - client_conn.td_startframe - 1;
    double time = host_clock - demo_td_starttime;
    if (time == 0)
        time = 1;
    const double fps = frames / time;
    Console_Printf("%i frames %5.7f seconds %5.7f fps\n", frames, time, fps);

    // The profile names a cvar inside a command line: only name characters may reach it, so
    // a profile word (or a `timedemo_profile` set by anyone) cannot add commands of its own.
    const char* text = timedemo_profile.text;
    char profile[64];
    int n = 0;
    for (; text && *text && n < int(sizeof profile) - 1; text++) {
        const unsigned char c = static_cast<unsigned char>(*text);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            profile[n++] = char(c);
    }
    profile[n] = 0;
    char line[128];
    snprintf(line, sizeof line, "set fps_%s \"%5.7f\";OnTimedemoEnd\n", profile, fps);
    Cbuf_AddText(line);
}

// ---------------------------------------------------------------------------------------------
// The next message.

int CL_GetMessage()
{
    if (client_conn.playback)
        return CL_ReadDemoRecord();

    for (;;) {
        if (!client_conn.connection)
            return 0;
        const int result = NET_GetMessage(client_conn.connection);
        if (result != 1 && result != 2)
            return result;
        // A lone svc_nop is the server keeping a slow sign-on alive: not a message to parse.
        if (net_inmessage.cursize == 1 && net_inmessage.data[0] == svc_nop) {
            Console_Printf("<-- server to client keepalive\n");
            continue;
        }
        if (client_conn.recording)
            CL_RecordDemoMessage();
        return result;
    }
}

// ---------------------------------------------------------------------------------------------
// The names the client's start-up and disconnect use.

void CL_StopPlayback()
{
    CL_EndDemoPlayback();
}

// Registered as "stop" and also called by the disconnect to end a recording. A disconnect can
// happen while a connected client's command runs (an error it causes): the recording must
// still be closed then, so only the typed "stop" itself is held to the local origin.
void CL_Stop_f()
{
    if (!COM_CompareNoCase(Cmd_ArgAt(0), "stop"))
        CL_StopRecording_f();
    else if (client_conn.recording)
        CL_FinishRecording();
}

void CL_Record_f()
{
    CL_RecordDemo_f();
}

void CL_PlayDemo_f()
{
    CL_PlayDemoFile_f();
}

void CL_TimeDemo_f()
{
    CL_RunTimedemo_f();
}

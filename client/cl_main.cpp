// Client connection, sign-on and frame: the client's commands, connecting and disconnecting,
// the sign-on replies, and the client's two steps of the host frame (read and parse every
// waiting message, send the move and the reliable text). Its records, entity arrays
// and cvars are defined in client_state.cpp.
// Depends on: the net layer, the parser (cl_parse.cpp), input (cl_input.cpp), temporary
// entities (cl_tent.cpp), the relink (cl_relink.cpp), the host, the command and cvar tables.
#include "client/client.h"

#include <cstring>

#include "client/cl_input.h"
#include "client/cl_tent.h"
#include "client/cl_trace.h"
#include "client/input.h"
#include "client/keys.h"
#include "common/model_table.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/zone.h"
#include "net/net.h"
#include "render/gl_fog.h"
#include "render/gl_screen.h"
#include "render/render.h"
#include "server/server.h"
#include "sound/sound.h"

static_assert(MAX_CLIENT_ENTITIES == PROTO_MAX_ENTITY_NUMBER + 1, "entity numbers and the entity table agree");

static uint8_t client_reliable_data[CLIENT_RELIABLE_SIZE];

static ConsoleVar* const client_cvars[] = {
    &cl_name, &cl_color, &cl_upspeed, &cl_forwardspeed, &cl_backspeed, &cl_sidespeed,
    &cl_movespeedkey, &cl_yawspeed, &cl_pitchspeed, &cl_anglespeedkey, &cl_shownet, &cl_nolerp,
    &cl_grenclassic, &lookspring, &lookstrafe, &sensitivity, &in_mlook, &m_pitch, &m_yaw,
    &m_forward, &m_side, &autofovmax, &mod_predator, &r_efflies, &mod_hdigits, &mod_kiu,
    &mod_prydon, &mod_handicap, &mod_lsig, &mod_showbbox, &mod_showspeed, &mousehud,
    &centerprint_blend, &r_aspect, &r_cloudplane, &r_cloudimage, &r_cloudz, &r_cloudscale,
    &mod_focus, &mod_extendedparticle, &mod_showlight, &mod_cityofangels, &r_autofluor,
    &mod_progs, &timedemo_profile,
};

// ---------------------------------------------------------------------------------------------
// Start-up.

// The local mouse as the server's mouse-HUD picking reads it: the button keys as the key
// layer holds them, and the pointer where the HUD cursor is drawn.
static int LocalMouseButtonHeld(int key)
{
    const int button = key - K_MOUSE1;
    return button >= 0 && button < int(sizeof key_mouse_buttons / sizeof key_mouse_buttons[0]) &&
           key_mouse_buttons[button];
}

static void LocalMousePointer(int* x, int* y)
{
    *x = mouse_cursor_pos.x;
    *y = mouse_cursor_pos.y;
}

void CL_ConnectLocalMouse()
{
    sv_local_mouse = {LocalMouseButtonHeld, LocalMousePointer};
}

void CL_Startup()
{
    CL_ConnectLocalMouse();
    client_conn.message = {0, 0, client_reliable_data, CLIENT_RELIABLE_SIZE, 0};
    CL_RegisterButtonCommands();
    CL_BuildBoxHull();
    CL_PrecacheTempEntityMedia();
    for (ConsoleVar* var : client_cvars)
        Cvar_RegisterVariable(var);

    Cmd_AddCommand("entities", CL_ListEntities_f);
    Cmd_AddCommand("disconnect", CL_LeaveServer_f);
    Cmd_AddCommand("record", CL_Record_f);
    Cmd_AddCommand("stop", CL_Stop_f);
    Cmd_AddCommand("playdemo", CL_PlayDemo_f);
    Cmd_AddCommand("timedemo", CL_TimeDemo_f);
    Cmd_AddCommand("fog", CL_SetFog_f);
    Cmd_AddCommand("tracepos", CL_ShowTracePos_f);
    Cmd_AddCommand("viewpos", CL_ShowViewPos_f);
    Cmd_AddCommand("mapname", CL_ShowMapName_f);
}

MessageBuffer* CL_ReliableMessage()
{
    return client_conn.message.data ? &client_conn.message : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Level reset.

void CL_ResetLevelState()
{
    if (!server_state.active)
        Host_ClearLevelMemory();

    memset(&cl, 0, sizeof cl);
    SZ_Reset(&client_conn.message);
    memset(cl_efrags, 0, sizeof cl_efrags);
    memset(client_entities, 0, sizeof client_entities);
    memset(dynamic_lights, 0, sizeof dynamic_lights);
    memset(light_styles, 0, sizeof light_styles);
    memset(effect_entities, 0, sizeof effect_entities);
    num_effect_entities = 0;
    memset(client_beams, 0, sizeof client_beams);
    // Emitters belong to the level they were spawned in: a remote client or a demo never
    // sees the local server's level start, so the client clears them itself.
    CL_ClearStaticFx();
    num_visible_entities = 0;
    R_ResetRskybox();

    for (int i = 0; i < MAX_EFRAGS - 1; i++)
        cl_efrags[i].entnext = &cl_efrags[i + 1];
    cl_efrags[MAX_EFRAGS - 1].entnext = nullptr;
    cl.free_efrags = cl_efrags;
}

// ---------------------------------------------------------------------------------------------
// Connecting and disconnecting.

void CL_EstablishConnection(const char* host)
{
    if (client_conn.state == CONN_DEDICATED || client_conn.playback)
        return;
    CL_CloseConnection();
    client_conn.connection = NET_OpenConnection(host);
    if (!client_conn.connection)
        Host_Error("CL_Connect: connect failed\n");
    Console_DevPrintf("CL_EstablishConnection: connected to %s\n", host);
    client_conn.demo_loop_index = -1;
    client_conn.state = CONN_CONNECTED;
    client_conn.signon = 0;
}

void CL_CloseConnection()
{
    if (client_conn.state == CONN_DEDICATED)
        return;
    S_StopAllChannels(1);

    if (client_conn.playback) {
        CL_StopPlayback();
    } else if (client_conn.state == CONN_CONNECTED) {
        if (client_conn.recording)
            CL_Stop_f();
        Console_DevPrintf("Sending clc_disconnect\n");
        if (client_conn.message.data) {
            SZ_Reset(&client_conn.message);
            SZ_PutByte(&client_conn.message, clc_disconnect);
            if (client_conn.connection)
                NET_SendUnreliable(client_conn.connection, &client_conn.message);
            SZ_Reset(&client_conn.message);
        }
        if (client_conn.connection)
            NET_CloseConnection(client_conn.connection);
        client_conn.connection = nullptr;
        client_conn.state = CONN_DISCONNECTED;
        if (server_state.active)
            Host_ShutdownServer(0);
    }
    client_conn.timedemo = 0;
    client_conn.playback = 0;
    client_conn.signon = 0;
}

void CL_LeaveServer_f()
{
    CL_CloseConnection();
    if (server_state.active)
        Host_ShutdownServer(0);
}

// ---------------------------------------------------------------------------------------------
// Sign-on replies.

// One clc_command with its text. The reliable message is small (1024 bytes) while the spawn
// parameters may be twice as long: a reply that does not fit ends the game cleanly instead of
// overflowing the buffer.
static void CL_QueueCommand(const char* text)
{
    MessageBuffer* message = &client_conn.message;
    const int needed = 1 + COM_StringLength(text) + 1;
    if (!message->data || message->cursize + needed > message->maxsize)
        Host_Error("CL_AnswerSignon: reply of %i bytes does not fit the reliable message", needed);
    SZ_PutByte(message, clc_command);
    SZ_PutString(message, text);
}

void CL_AnswerSignon()
{
    SCR_ResetFpsCount();
    static char text[CLIENT_SPAWN_PARMS + 16];
    switch (client_conn.signon) {
    case 1:
        CL_QueueCommand("prespawn");
        break;
    case 2: {
        snprintf(text, sizeof text, "name \"%s\"\n", cl_name.text ? cl_name.text : "");
        CL_QueueCommand(text);
        const int colour = Math_FloatToInt(cl_color.value);
        snprintf(text, sizeof text, "color %i %i\n", colour >> 4, colour & 15);
        CL_QueueCommand(text);
        snprintf(text, sizeof text, "spawn %s", client_conn.spawn_parms);
        CL_QueueCommand(text);
        break;
    }
    case 3:
        CL_QueueCommand("begin");
        Cache_ReportFree();
        break;
    case 4:
        SCR_HideLoadingPlaque();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// The client's frame steps.

int CL_ReadFromServer()
{
    cl.oldtime = cl.time;
    cl.time += host_delta;

    for (;;) {
        const int result = CL_GetMessage();
        if (result == -1)
            Host_Error("CL_ReadFromServer: lost server connection");
        if (result == 0)
            break;
        cl.last_received_message = static_cast<float>(host_clock);
        CL_ParseServerMessage();
        if (client_conn.state != CONN_CONNECTED)
            break;
    }

    CL_LinkFrameEntities();
    CL_RefreshTempEntities();
    return 0;
}

void CL_WriteToServer()
{
    if (client_conn.state != CONN_CONNECTED)
        return;
    if (client_conn.signon == SIGNON_COMPLETE) {
        MoveCommand cmd;
        CL_BuildKeyMove(&cmd);
        Input_AddMovement(&cmd);
        CL_SendMove(&cmd);
    }
    // The move may have failed and closed the connection.
    if (client_conn.state != CONN_CONNECTED)
        return;

    if (client_conn.playback) {
        SZ_Reset(&client_conn.message);
        return;
    }
    if (!client_conn.message.cursize)
        return;
    if (!client_conn.connection)
        return;
    if (!NET_ReliableReady(client_conn.connection)) {
        Console_DevPrintf("CL_WriteToServer: can't send\n");
        return;
    }
    if (NET_SendMessage(client_conn.connection, &client_conn.message) == -1)
        Host_Error("CL_WriteToServer: lost server connection");
    SZ_Reset(&client_conn.message);
}

// ---------------------------------------------------------------------------------------------
// Commands.

void CL_ListEntities_f()
{
    for (int i = 0; i < cl.num_entities && i < MAX_CLIENT_ENTITIES; i++) {
        const RenderEntity* ent = &client_entities[i];
        Console_Printf("%3i:", i);
        if (!ent->model) {
            Console_Printf("EMPTY\n");
            continue;
        }
        Console_Printf("%s:%2i  (%5.1f,%5.1f,%5.1f) [%5.1f %5.1f %5.1f]\n", ent->model->name, ent->frame,
                       ent->origin.x, ent->origin.y, ent->origin.z, ent->angles.x, ent->angles.y, ent->angles.z);
    }
}

void CL_SetFog_f()
{
    if (Cmd_ArgCount() < 2) {
        Console_Printf("\"fog\" is \"%f %f %f\"\n", gl_fogred.value, gl_foggreen.value, gl_fogblue.value);
        return;
    }
    // Only the numbers change: the texts, and with them the saved configuration, stay.
    gl_fogenable.value = 1;
    gl_fogred.value = static_cast<float>(COM_ParseFloat(Cmd_ArgAt(1)));
    gl_foggreen.value = static_cast<float>(COM_ParseFloat(Cmd_ArgAt(2)));
    gl_fogblue.value = static_cast<float>(COM_ParseFloat(Cmd_ArgAt(3)));
}

void CL_ShowTracePos_f() {}

void CL_ShowViewPos_f()
{
    Vector3 origin = {0, 0, 0};
    if (cl.viewentity >= 0 && cl.viewentity < MAX_CLIENT_ENTITIES)
        origin = client_entities[cl.viewentity].origin;
    Console_Printf("Viewpos: (%i %i %i) %i %i %i\n", Math_FloatToInt(origin.x), Math_FloatToInt(origin.y),
                   Math_FloatToInt(origin.z), Math_FloatToInt(cl.viewangles.x), Math_FloatToInt(cl.viewangles.y),
                   Math_FloatToInt(cl.viewangles.z));
}

void CL_ShowMapName_f()
{
    // Without a map there is no name to show: the value is then empty.
    char name[MAX_MOD_NAME] = "";
    if (cl.worldmodel) {
        const char* full = cl.worldmodel->name;
        const char* base = COM_StringLength(full) > 5 ? full + 5 : "";
        COM_CopyWithoutExtension(base, name, sizeof name);
    }
    Console_Printf("\"mapname\" is \"%s\"\n", name);
}

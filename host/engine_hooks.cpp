// The engine's answers to the lower layers' calls up (see engine.h): every entry of
// host_hooks, of the renderer's render_hooks and of the local-client bridge, each a one-line
// link to the module that owns the answer.
#include "host/engine.h"

#include "client/chase.h"
#include "client/cl_tent.h"
#include "client/cl_trace.h"
#include "client/cl_worldspawn.h"
#include "client/client.h"
#include "client/hudpic.h"
#include "client/input.h"
#include "client/keys.h"
#include "client/menu.h"
#include "client/menuscript.h"
#include "client/sbar.h"
#include "client/view.h"
#include "common/local_client.h"
#include "foundation/hooks.h"
#include "fx/corona.h"
#include "fx/haze.h"
#include "render/draw.h"
#include "render/gl_model.h"
#include "render/gl_screen.h"
#include "render/render_cvars.h"
#include "render/render_hooks.h"
#include "render/vid.h"
#include "server/progs/progs.h"
#include "server/server.h"
#include "sound/sound.h"

#include <cstdio>
#include <cstring>

namespace {

// Grades how idle the window is: 0 while the application is active, 1 when it is in the
// background, 2 when it is minimized or when the game is paused in the background.
int WindowIdle()
{
    // Tested first, so a minimized window answers 2 even if the application still counts as
    // active. A pause alone is not enough: paused but active falls through to 0.
    if ((cl.paused && !vid_app_active) || vid_app_minimized)
        return 2;
    return vid_app_active ? 0 : 1;
}

// Returns 1 when the error struck while a level was starting, otherwise 0. A running server is
// shut down on the way.
int StopServerForError()
{
    // Read before the shutdown, so the answer describes the moment of the error whatever the
    // shutdown changes.
    const int loading = sv_level_starting != 0;
    if (server_state.active)
        Host_ShutdownServer(0);
    return loading;
}

// Leaves the client's game in one of three ways. With end_of_game 0 the connection closes and the
// demo loop is cancelled. With end_of_game 1 and a loop index of, say, 2, the next demo plays;
// with an index of -1, which means no loop, the connection just closes.
void EndClientGame(int level_failed, int end_of_game)
{
    // Wiping the whole state also sets active to 0, so the later tests of server_state.active see
    // no running server.
    if (level_failed)
        memset(&server_state, 0, sizeof server_state);
    if (!end_of_game) {
        CL_CloseConnection();
        // Without this the loop would still count as running, and a later end of game would start
        // a demo.
        client_conn.demo_loop_index = -1;
    } else if (client_conn.demo_loop_index != -1) {
        CL_PlayNextDemo();
    } else {
        CL_CloseConnection();
    }
}

char* EditLine()
{
    // The remainder of a negative number is negative in C++, so it is taken twice. With N lines,
    // index -1 gives -1, then N - 1 after the addition, which is the last line; an index that is
    // already in range comes back unchanged.
    return key_lines[((key_edit_line % KEY_EDIT_LINES) + KEY_EDIT_LINES) % KEY_EDIT_LINES];
}

// Hands out the live edit buffer, not a copy, so the text is valid only until the next key changes
// it. Both pointers are written without a test and must not be null.
const char* ConsoleEditLine(int* cursor, int* insert)
{
    *cursor = key_linepos;
    *insert = key_insert;
    return EditLine();
}

void ClearConsoleEditLine()
{
    // Character 0 of the line is kept; the text proper begins at index 1, so the terminator goes
    // there and the cursor is put on the same place.
    EditLine()[1] = 0;
    key_linepos = 1;
}

// Tells the connected clients about a changed variable; with no running server there is nobody to
// tell and the change passes silently.
void ServerCvarChanged(const ConsoleVar* var)
{
    if (server_state.active)
        Host_TellAllClients("\"%s\" changed to \"%s\"\n", var->name, var->text);
}

// Without a running server the visitor is not called at all, so callers must cope with an empty
// result.
void ForEachTargetName(void (*visit)(int number, const char* targetname))
{
    if (server_state.active)
        ED_ForEachTargetName(visit);
}

// The local-client bridge (common/local_client.h): the client of this process answers for
// the server, the server for the client's screen.
void InstallLocalClientBridge()
{
    // None of the lambdas captures anything, so each call reads the client state as it is at that
    // moment, not as it was at installation.
    LocalClientBridge& bridge = local_client_bridge;
    bridge.present = [] { return int(client_conn.state != CONN_DEDICATED); };
    bridge.recording = [] { return client_conn.recording; };
    // The index is used as it comes: the caller must keep it inside the precache table. The same
    // holds for set_model and for sound below.
    bridge.model = [](int index) { return cl.model_precache[index]; };
    bridge.set_model = [](int index, ModelRecord* model) { cl.model_precache[index] = model; };
    bridge.extra_effects = [] { return extra_fx.value; };
    bridge.impact_puffs = HazeFx_SpawnImpactPuffs;
    bridge.ricochet_sound = CL_RicochetSound;
    bridge.particle_effect = HazeFx_SpawnGenericEffect;
    bridge.coloured_line = HazeFx_ColouredLine;
    bridge.center_text = SCR_ShowCenterText;
    // Returns 1 with the origin filled in, or 0 with the caller's vector left untouched when the
    // view entity is outside the entity table.
    bridge.view_origin = [](Vector3* origin) {
        if (cl.viewentity < 0 || cl.viewentity >= MAX_CLIENT_ENTITIES)
            return 0;
        *origin = client_entities[cl.viewentity].origin;
        return 1;
    };
    bridge.sound = [](int index) { return cl.sound_precache[index]; };
    bridge.point_contents = CL_PointContents;
    bridge.menu_item_cvars = MenuScript_ItemCvars;
    bridge.strafe_roll = View_StrafeRoll;
    bridge.debug_line = HazeFx_DebugLine;
    bridge.clear_coronas = R_ClearCoronas;
    bridge.load_map_shots = Draw_LoadMapShots;
    // Acts only in the connected state, so a dedicated process or an idle client keeps its state.
    bridge.close_connection = [] {
        if (client_conn.state == CONN_CONNECTED)
            CL_CloseConnection();
    };
    // The sign-on stage lives in client_conn and not in cl, so it needs its own reset. Clearing cl
    // also drops the world model, after which has_world below answers 0.
    bridge.clear_level = [] {
        client_conn.signon = 0;
        memset(&cl, 0, sizeof cl);
    };
    bridge.refresh_screen = SCR_RefreshScreen;
    bridge.connect_failed = [](const char* reason) {
        // The reason is passed as an argument and not as the format, so a percent sign in it is
        // printed as it stands; a long reason is cut to the buffer.
        snprintf(menu_return_reason, sizeof menu_return_reason, "%s", reason);
    };
    // A refused connection brings back the remembered menu screen, if a return was asked for. The
    // request is dropped on success too, so it serves one attempt only.
    bridge.connect_ended = [](int accepted) {
        if (!accepted && menu_return_on_error) {
            key_dest = KEYDEST_MENU;
            menu_screen = menu_return_screen;
        }
        menu_return_on_error = 0;
    };
    bridge.turn_player = SV_TurnLocalPlayer;
}

// What the sound asks of the client's world (sound/sound.h).
void InstallSoundWorld()
{
    SoundWorld& world = sound_world;
    world.view_entity = [] { return cl.viewentity; };
    world.has_world = [] { return int(cl.worldmodel != nullptr); };
    // Gives the leaf's ambient levels, or null when the point has no leaf. The world model is
    // passed on as it is; has_world is the entry that tells whether there is one.
    world.ambient_levels = [](const Vector3& point) -> const uint8_t* {
        BrushLeaf* leaf = Mod_PointInLeaf(point, cl.worldmodel);
        return leaf ? leaf->ambient_sound_level : nullptr;
    };
    // sound_block is the renderer set-up's: without a renderer it stays 0.
    world.blocked = [](const Vector3& from, const Vector3& to) {
        if (sound_block.value == 0 || !cl.worldmodel)
            return 0;
        Vector3 impact, normal;
        // A fraction of 1.0 means the trace reached its end, so anything else counts as blocked.
        // The impact point and normal are outputs the trace needs and are dropped here.
        return int(ChaseCam_TraceWorld(from, to, &impact, &normal) != 1.0f);
    };
    world.gather_mouse = Input_GatherMouseMotion;
}

// What the renderer asks of the client (render/render_hooks.h).
void InstallRenderHooks()
{
    RenderHooks& hooks = render_hooks;
    hooks.render_view = View_RenderFrame;
    hooks.refresh_palette = View_RefreshPalette;
    hooks.draw_status_bar = StatusBar_Draw;
    hooks.draw_intermission = StatusBar_DrawIntermission;
    hooks.draw_finale = StatusBar_DrawFinale;
    // One hook drives two drawers; the scripted menu is drawn second and so lands on top of the
    // pictures.
    hooks.draw_hud_pictures = [] {
        HudPic_DrawAll();
        MenuScript_Draw();
    };
    hooks.draw_menu = Menu_DrawCurrent;

    hooks.contents_shift = View_ContentsShift;
    hooks.mix_blend = View_MixBlend;
    hooks.add_entity_picture = HudPic_AddEntityPicture;
    hooks.clear_hud_pictures = HudPic_ClearAll;
    hooks.apply_entity_effects = CL_ApplyEntityEffects;
    hooks.claim_dynamic_light = CL_ClaimDynamicLight;
    hooks.add_temp_entity = CL_AddTempEntity;

    hooks.spawn_electric_bolt = CL_SpawnElectricBolt;
    hooks.spawn_fire_pair = CL_SpawnFireEmitterPair;
    hooks.worldspawn_keys = CL_ParseWorldspawnKeys;

    hooks.key_event = Keys_HandleKey;
    hooks.release_keys = Keys_ReleaseAll;
    hooks.mouse_buttons = Input_MouseButtons;
    hooks.grab_mouse = Input_GrabMouse;
    hooks.release_mouse = Input_ReleaseMouse;
    hooks.show_cursor = Input_ShowCursor;
    hooks.hide_cursor = Input_HideCursor;
    hooks.reclip_cursor = Input_ReclipCursor;
    hooks.reset_mouse = Input_ResetMouse;
}

} // namespace

// Only stores addresses and calls none of the modules, so it can run before they are started, and
// running it again leaves the same tables.
void Host_InstallHooks()
{
    InstallLocalClientBridge();
    InstallRenderHooks();
    // The renderer's model formats behind the model table (common/model_table.h).
    model_formats.build_path = Mod_BuildPath;
    model_formats.placeholder = Mod_Placeholder;
    model_formats.load = Mod_LoadFormat;
    InstallSoundWorld();
    HostHooks& hooks = host_hooks;
    hooks.start_host = Host_Init;
    hooks.run_timed_frame = Host_TimedFrame;
    hooks.shut_down_all = Host_ShutdownAll;
    hooks.quit = Host_Quit;
    // The "quit" command in host_cmd.cpp goes through this entry, whereas the one above ends the
    // process without asking.
    hooks.quit_request = Host_QuitRequest_f;
    hooks.pump_window = VID_PumpMessages;
    hooks.release_mouse = VID_ReleaseMouse;
    hooks.block_sound_output = SNDDMA_Block;
    hooks.window_idle = WindowIdle;

    hooks.hide_loading_plaque = SCR_HideLoadingPlaque;
    hooks.stop_server_for_error = StopServerForError;
    hooks.end_client_game = EndClientGame;

    // Answered through the bridge filled at the top of this function, so both tables must be in
    // place before it is called.
    hooks.has_local_client = [] { return int(LocalClient_Present()); };
    hooks.client_connected = [] { return int(client_conn.state == CONN_CONNECTED); };
    hooks.play_local_sound = S_LocalSound;
    hooks.screen_width = [] { return vid_info.width; };
    hooks.console_toggle_allowed = [] { return vid_console_enabled; };
    hooks.console_fullscreen = [] { return console_fullscreen; };
    hooks.open_main_menu = Menu_Main_f;
    hooks.draw_console_backdrop = Draw_ConsoleBackdrop;
    hooks.draw_glyph = Draw_Glyph;
    hooks.draw_colour = Draw_SetColour;
    hooks.draw_modulate = Draw_SetModulate;
    hooks.edit_line = ConsoleEditLine;
    hooks.clear_edit_line = ClearConsoleEditLine;
    // The cast fixes the lambda's return type as a pointer to const; left to deduction it would be
    // the array's own pointer type.
    hooks.chat_line = [] { return static_cast<const char*>(chat_buffer); };

    hooks.server_command_message = CL_ReliableMessage;
    hooks.client_plays_demo = [] { return client_conn.playback; };
    hooks.server_cvar_changed = ServerCvarChanged;
    hooks.for_each_target_name = ForEachTargetName;
    hooks.touch_as_host_player = ED_TouchAsHostPlayer;
    hooks.show_disc = Draw_ShowDisc;
}

// The client's state: defines the records, entity arrays, pools and cvars that
// client/client_state.h declares, and nothing else, so that reading them reaches no client code.
// The cvars are registered by CL_Startup (cl_main.cpp), in the order of its table.
// Depends on: the client's state header only.
#include "client/client_state.h"

// A fresh client's demo loop is on (index 0), so "startdemos" plays the list at once; a
// connection, a "map" or an error turns it off.
ClientConnection client_conn = {.state = CONN_DISCONNECTED, .demo_loop_index = 0, .forcetrack = -1};
ClientLevelState cl;
RenderEntity client_entities[MAX_CLIENT_ENTITIES];
RenderEntity static_entities[MAX_STATIC_ENTITIES];
RenderEntity* visible_entities[MAX_VISIBLE_ENTITIES];
int num_visible_entities;
DynamicLight dynamic_lights[MAX_DLIGHTS];
LightStyle light_styles[MAX_LIGHTSTYLES];
Efrag cl_efrags[MAX_EFRAGS];
int noclip_view;
// Written by the key layer (keys.cpp) and the mouse code (input.cpp).
int key_mouse_buttons[3];
MouseCursorPos mouse_cursor_pos = {0, 0};
int input_mouse_grabbed = 0;
int key_last_pressed;
int key_event_gate;
// Mixed by the view, drawn by the renderer.
float screen_blend[4];

ConsoleVar cl_name = {"_cl_name", "player", CVAR_FLAG_ARCHIVE};
ConsoleVar cl_color = {"_cl_color", "0", CVAR_FLAG_ARCHIVE};
ConsoleVar cl_upspeed = {"cl_upspeed", "200", CVAR_FLAG_ARCHIVE};
ConsoleVar cl_forwardspeed = {"cl_forwardspeed", "200", CVAR_FLAG_ARCHIVE};
ConsoleVar cl_backspeed = {"cl_backspeed", "200", CVAR_FLAG_ARCHIVE};
ConsoleVar cl_sidespeed = {"cl_sidespeed", "350", CVAR_FLAG_ARCHIVE};
ConsoleVar cl_movespeedkey = {"cl_movespeedkey", "2.0"};
ConsoleVar cl_yawspeed = {"cl_yawspeed", "140"};
ConsoleVar cl_pitchspeed = {"cl_pitchspeed", "150"};
ConsoleVar cl_anglespeedkey = {"cl_anglespeedkey", "1.5"};
ConsoleVar cl_shownet = {"cl_shownet", "0"};
ConsoleVar cl_nolerp = {"cl_nolerp", "0"};
ConsoleVar cl_grenclassic = {"cl_grenclassic", "0", CVAR_FLAG_ARCHIVE};
ConsoleVar lookspring = {"lookspring", "0", CVAR_FLAG_ARCHIVE};
ConsoleVar lookstrafe = {"lookstrafe", "0", CVAR_FLAG_ARCHIVE};
ConsoleVar sensitivity = {"sensitivity", "3", CVAR_FLAG_ARCHIVE};
ConsoleVar in_mlook = {"in_mlook", "1", CVAR_FLAG_ARCHIVE};
ConsoleVar m_pitch = {"m_pitch", "0.022", CVAR_FLAG_ARCHIVE};
ConsoleVar m_yaw = {"m_yaw", "0.022", CVAR_FLAG_ARCHIVE};
ConsoleVar m_forward = {"m_forward", "1", CVAR_FLAG_ARCHIVE};
ConsoleVar m_side = {"m_side", "0.8", CVAR_FLAG_ARCHIVE};
ConsoleVar autofovmax = {"autofovmax", "50", CVAR_FLAG_ARCHIVE};
ConsoleVar mod_predator = {"mod_predator", "0"};
ConsoleVar mod_hdigits = {"mod_hdigits", "3"};
ConsoleVar mod_kiu = {"mod_kiu", "0"};
ConsoleVar mod_prydon = {"mod_prydon", "0"};
ConsoleVar mod_lsig = {"mod_lsig", "0"};
ConsoleVar mod_showspeed = {"mod_showspeed", "0"};
ConsoleVar mousehud = {"mousehud", "0"};
ConsoleVar centerprint_blend = {"centerprint_blend", "1"};
ConsoleVar r_aspect = {"r_aspect", "0"};
ConsoleVar r_cloudplane = {"r_cloudplane", "0"};
ConsoleVar r_cloudimage = {"r_cloudimage", "textures/clouds.tga"};
ConsoleVar r_cloudz = {"r_cloudz", "0"};
ConsoleVar r_cloudscale = {"r_cloudscale", "32000"};
ConsoleVar mod_focus = {"mod_focus", "0"};
ConsoleVar mod_extendedparticle = {"mod_extendedparticle", "1", CVAR_FLAG_ARCHIVE};
ConsoleVar r_autofluor = {"r_autofluor", "2"};
ConsoleVar timedemo_profile = {"timedemo_profile", "normal"};
ConsoleVar crosshair = {"crosshair", "0", CVAR_FLAG_ARCHIVE};
ConsoleVar gl_fademodels = {"gl_fademodels", "0"};

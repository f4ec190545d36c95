// Every cvar the options screens read or write, with the engine's defaults: the menu tests
// register them, because the modules that own them do not start there, and give them their
// defaults again before each test.
#pragma once

#include "foundation/cvar.h"

namespace menu_test {

inline const char* const option_cvars[][2] = {
    {"sensitivity", "3"}, {"cl_forwardspeed", "200"}, {"cl_backspeed", "200"},
    {"m_pitch", "0.022"}, {"lookspring", "0"}, {"lookstrafe", "0"}, {"bgmvolume", "1"},
    {"volume", "0.7"}, {"viewsize", "100"}, {"brightness", "1"}, {"r_shadows", "1"},
    {"r_wateralpha", "1"}, {"con_alpha", "0.5"}, {"sbar_alpha", "0"}, {"gl_glows", "1"},
    {"gl_fbr", "1"}, {"gl_envmap", "0"}, {"gl_caustics", "1"}, {"centerfade", "0"},
    {"gl_fogenable", "0"}, {"gl_fogstart", "50"}, {"gl_fogend", "800"}, {"gl_fogred", "0.6"},
    {"gl_foggreen", "0.5"}, {"gl_fogblue", "0.4"}, {"crosshair", "0"}, {"gl_geocaustics", "0"},
    {"r_autolava", "2"}, {"r_autotele", "1"}, {"r_autofogwater", "1"}, {"extra_fx", "1"},
    {"gl_particle_limiter", "5"}, {"cl_bobk2", "2"}, {"sv_skyflattern", "16"},
    {"sv_skyspeedscale", "2"}, {"sv_skydim", "32"}, {"sv_skyvalue", "1"}, {"impaim", "0"},
    {"chase_active", "0"}, {"gl_clear", "1"}, {"r_drawviewmodel", "1"}, {"in_mlook", "1"},
    {"show_fps", "0"}, {"r_bobbing", "1"}, {"r_wave", "8"}, {"mapshots", "0"},
};

// Registers those not registered yet.
inline void RegisterOptionCvars()
{
    for (const auto& cvar : option_cvars)
        Cvar_FindOrCreate(cvar[0], cvar[1], 0);
}

// Sets every one to its default.
inline void ResetOptionCvars()
{
    for (const auto& cvar : option_cvars)
        Cvar_Set(cvar[0], cvar[1]);
}

}  // namespace menu_test

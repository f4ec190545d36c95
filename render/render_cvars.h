// The renderer's cvars that other modules read (the set-up in gl_rmisc.cpp and the 2-D
// drawing start-up register them, in their own order), declared without code: reading one
// reaches none of the renderer's code. Defined in render/render_cvars.cpp, which holds nothing
// else.
// Depends on: the cvar record.
#pragma once

#include "foundation/cvar.h"

// Registered by the renderer set-up (R_Startup).
extern ConsoleVar r_norefresh, r_drawviewmodel, r_shadows, r_drawflares, r_speeds;
extern ConsoleVar gl_finish, gl_clear, gl_nocolors, gl_doubleeys;
extern ConsoleVar centerfade, sbar_alpha, sbar_weaponsalpha, centeryoffset, con_alpha, r_wave, gl_glows,
    r_bobbing, gl_envmap, gl_nodrawrscript;
extern ConsoleVar skybox_spin, mapshots, gl_particles, print_center_to_console,
    gl_particledumb, r_staticfx, watermap, fpscroak, gl_cull;
extern ConsoleVar gl_sun_x, gl_sun_y, gl_sun_z, gl_sun, r_ambient2, gl_xrayblast, gl_emulatesoftwaremode,
    gl_smallparticles, gl_themefolder, gl_decalfolder, gl_fontalt, gl_detailscale;
extern ConsoleVar extra_fx, softshadow, sound_block, mod_zwater;
// Registered by the 2-D drawing start-up, read by the texture manager, the skin builder and
// the particles: gl_max_size is set from the driver's largest texture at start-up (0 until
// then: no limit).
extern ConsoleVar gl_max_size, gl_particle_limiter;

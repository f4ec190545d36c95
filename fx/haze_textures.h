// The haze particle textures, with no code: their order (HazeTexture) and the handles the
// particle system loads into `haze_textures`, which the coronas draw with too. Defined in
// fx/haze_textures.cpp, which holds nothing else, so reading a handle reaches none of the
// particle code.
// Depends on: nothing.
#pragma once

// The particle textures in load order (a pick past the end of a group lands on the next
// entry, so the order matters).
enum HazeTexture {
    HAZE_TEX_PARTICLE,
    HAZE_TEX_BPARTICLE,
    HAZE_TEX_FLY0, HAZE_TEX_FLY1, HAZE_TEX_FLY2,
    HAZE_TEX_FGLOW,
    HAZE_TEX_SMOKE1, HAZE_TEX_SMOKE2, HAZE_TEX_SMOKE3, HAZE_TEX_SMOKE4,
    HAZE_TEX_B_SMOKE1, HAZE_TEX_B_SMOKE2, HAZE_TEX_B_SMOKE3, HAZE_TEX_B_SMOKE4,
    HAZE_TEX_BLOOD,
    HAZE_TEX_BUBBLE,
    HAZE_TEX_SNOW, HAZE_TEX_SNOW1, HAZE_TEX_SNOW2,
    HAZE_TEX_RAIN,
    HAZE_TEX_FIRE,
    HAZE_TEX_FCYCLE0, HAZE_TEX_FCYCLE1, HAZE_TEX_FCYCLE2, HAZE_TEX_FCYCLE3, HAZE_TEX_FCYCLE4,
    HAZE_TEX_FCYCLE5,
    HAZE_TEX_FLARE, HAZE_TEX_BOLT,
    HAZE_TEX_MONEY,
    HAZE_TEX_FLAMA,
    HAZE_TEX_CIRCLE,
    HAZE_TEX_FOCUS, HAZE_TEX_ZING1, HAZE_TEX_ZING2, HAZE_TEX_ZING3, HAZE_TEX_ZING4,
    HAZE_TEX_COUNT
};
// Texture handles by HazeTexture (0 before HazeFx_LoadTextures).
extern int haze_textures[HAZE_TEX_COUNT];

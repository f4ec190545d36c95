// Renderer set-up and new-map reset: registers every renderer cvar and command, starts both
// particle systems, reserves the player-skin textures, builds the placeholder wall texture,
// resets the renderer for a new map and rebuilds player skins in their shirt and pants colours.
// Depends on: cvars and commands, memory (hunk), the texture manager, the model table, the
// client state (entities, scores, world model), light styles, lightmaps, the particle systems,
// the HUD pictures (through the renderer's call-up table), the fog zones, the scene renderer
// (timerefresh).
#pragma once

#include <cstdint>

#include "common/shared_cvars.h"  // gl_particle_fire
#include "render/render.h"
#include "render/render_cvars.h"

struct ConsoleVar;
struct RenderEntity;

constexpr int PLAYER_SKIN_TEXTURES = 16;
// The first of the 16 reserved player-skin texture numbers (texture n - 1 is player n's).
extern int r_playertextures;

// The entity that carries the world model (set for every new map).
extern RenderEntity world_render_entity;

// The placeholder texture's size and the palette indexes of its checkerboard.
constexpr int NOTEXTURE_SIZE = 16;

// The cvars registered here that other modules read are declared in render/render_cvars.h.

// The colour translation of a player's colours (shirt in the high nibble, pants in the low one).
void R_BuildSkinTranslation(int colours, uint8_t table[256]);
// Resamples a translated 8-bit skin to out_width x out_height RGBA pixels (row i from source
// row i * height / out_height; columns by a 16.16 step starting half a step in).
void R_ResampleSkin(const uint8_t* pixels, int width, int height, const uint8_t table[256], uint32_t* out,
                    int out_width, int out_height);

void R_TimeRefresh_f();

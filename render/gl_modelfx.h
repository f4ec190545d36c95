// Model effects: the flames, smoke, sparks, coronas, lights, beams and footstep sounds that
// some models carry, chosen by the model's built-in effect kind or by the flags its model
// script set. Every drawn entity whose model has an effect kind runs them before it is drawn.
// Also the effect number that hides an entity, which these effects, the distance fade and the
// server set and every drawer reads.
// Depends on: the model table and model scripts, the client state (entities, cvars), the
// client's traces, its lights and entity effects (through the renderer's call-up table), the
// particle systems and coronas, sound, the random generator, OpenGL (the laser band, drawn at
// once).
#pragma once

struct RenderEntity;

// An entity with this effect number is not drawn; its effects (and a sprite's halo) still run.
constexpr int EFFECTNUM_HIDDEN = 54;

// Runs the effects of the entity's model; nothing for a missing entity or model.
void R_RunModelEffects(RenderEntity* ent);
// A random footstep volume, 0.90 .. 1.00.
float R_FootstepVolume();
// The frames of the monster index's walk on which a step sounds (count out), null when that
// index never steps.
const int* R_FootstepFrames(int monster_index, int* count);

// Entity fragments: links the client's static and moving entities into every world leaf their
// box touches (fragments from the client's pool of 640), so that the world walk can hand the
// entities of the visible leaves to the entity passes.
// Depends on: the model table and brush records, the client's entity and fragment tables, the
// scene's frame counter and visible-entity list.
#pragma once

struct Efrag;
struct RenderEntity;

void R_PlaceEfrags(RenderEntity* ent);
void R_ReleaseEfrags(RenderEntity* ent);
// Appends the chain's entities not yet added this frame to the visible-entity list.
void R_StoreEfrags(Efrag* chain);

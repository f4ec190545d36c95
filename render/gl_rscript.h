// Texture and model scripts (placeholder header: holds only what other modules need so far).
#pragma once

struct ModelRecord;

// The texture script of that name (case-blind), 0 when none.
int RScript_FindTexture(const char* name);
// Copies the model script of that name into the model; its record index, 0 when none.
int RScript_ApplyModelScript(const char* name, ModelRecord* model);

struct PicRecord;
// Read "scripts/textures.txt" and "scripts/models.txt" (the 2-D start-up calls both).
void RScript_LoadTextureScripts();
void RScript_LoadModelScripts();
// Draws a 2-D picture through the stages of the texture script it carries.
void RScript_DrawTexturePasses(int x, int y, PicRecord* picture);

// Sprites and picture models (work in progress).
#include "render/gl_sprite.h"

#include "render/gl_model.h"

void Mod_LoadSpriteModel(ModelRecord* model, const uint8_t*, int) { model->type = ModelSprite; }
void Mod_LoadPicModel(ModelRecord* model, const uint8_t*, int) { model->type = ModelPicture; }

// Classic alias models (work in progress).
#include "render/gl_mdl.h"

#include "render/gl_model.h"

void Mod_LoadAliasModel(ModelRecord* model, const uint8_t*, int) { model->type = ModelAlias; }
void Mod_FillSkinBackground(uint8_t*, int, int) {}
void Mod_ApplyBuiltinEffects(ModelRecord*) {}

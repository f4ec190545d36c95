// Brush-map loader (work in progress).
#include "render/gl_model.h"

void Mod_LoadBrushModel(ModelRecord* model, const uint8_t*, int) { model->type = ModelBrush; }

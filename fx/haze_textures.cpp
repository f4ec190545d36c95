// The haze particle texture handles: defines what fx/haze_textures.h declares, nothing else.
// Depends on: the texture list header only.
#include "fx/haze_textures.h"

int haze_textures[HAZE_TEX_COUNT];
